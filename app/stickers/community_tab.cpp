/*
 * Builds the community tab of the sticker packs page: a search field with an arrow button, a
 * spinner, a delegate-painted list fed by a RecordModel, an empty-state caption and a floating
 * create button. search() fetches the server's packs for the trimmed query, keeps the raw array in
 * m_packs and reloads the model. showState() then picks whether the spinner, the list or the
 * caption shows, from m_loading and the row count. Row clicks, activation, long presses and the
 * menu all lead into addPack, editPack or deletePack, and deletes, saved edits and saved publishes
 * end in a fresh search. m_addingId marks the row whose add is in flight, drives the delegate's
 * busy state and starts or stops the m_turn timer that animates it.
 */
#include "stickers/community_tab.h"

#include "stickers/pack_form.h"
#include "stickers/pack_row_delegate.h"
#include "stickers/sticker_packs_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/spinner.h"
#include "widgets/text.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Side of the square floating create button in pixels; kFabMargin is its gap from the column's end
// edge and from the tab's bottom.
constexpr int kFab = 56;
constexpr int kFabMargin = 16;

// The pack's "id" value as text through json_body::idText; the busy check, the add and the delete
// path all use this same text, so they compare alike.
QString idOf(const QJsonObject &pack)
{
    return json_body::idText(pack.value(QLatin1String("id")));
}

} // namespace

CommunityTab::CommunityTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("communityTab"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // centredColumn returns the layout of the width-capped column widget; that widget is kept in
    // m_column so placeCreateButton aligns the button to the column rather than to the whole tab.
    auto *outer = pack_form::centredColumn(this, root);
    m_column = outer->parentWidget();
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(6);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("packSearch"));
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("Search sticker packs")));
    tk::makeSearchField(m_field, i18n::tr(QStringLiteral("Search sticker packs")));
    auto *go = pack_form::searchArrow(QStringLiteral("packSearchButton"), this);
    searchRow->addWidget(m_field, 1);
    searchRow->addWidget(go);
    outer->addLayout(searchRow);
    // Enter in the field and the arrow button both start a new search; setQuery only changes the
    // text and does not search.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(go, &QToolButton::clicked, this, [this] { search(); });

    m_spinner = new Spinner(32, this);
    m_spinner->setObjectName(QStringLiteral("packsLoading"));
    outer->addWidget(m_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);

    m_model = new RecordModel(QStringLiteral("id"), this);
    // RecordModel keys records by "id" and takes this text for each row: the pack name, a comma,
    // then the translated line that pack_row::lineOf gives.
    m_model->setTextOf([](const QJsonObject &pack) {
        return json_body::asText(pack.value(QLatin1String("name"))) + QStringLiteral(", ") +
               i18n::tr(pack_row::lineOf(pack));
    });
    m_list = new RecordListView(this);
    m_list->setObjectName(QStringLiteral("packList"));
    m_list->setAccessibleName(i18n::tr(QStringLiteral("Sticker packs")));
    m_delegate = new pack_row::Delegate(m_list);
    // A row is busy only while its id equals m_addingId; the emptiness check keeps a pack with an
    // empty id from counting as busy when nothing is being added.
    m_delegate->setBusy([this](const QString &id) { return !m_addingId.isEmpty() && id == m_addingId; });
    m_list->setItemDelegate(m_delegate);
    m_list->setRecords(m_model);
    m_list->setActivatesOnClick(false);
    // When the delegate reports a loaded cover, only that pack's row rectangle is repainted, not
    // the whole viewport.
    connect(m_delegate, &pack_row::Delegate::coverReady, m_list->viewport(),
            [this](const QString &id) { m_list->viewport()->update(m_list->rowRect(id)); });
    // Clicks do not activate rows; pack_row::actionAt maps the click position inside the row's
    // rectangle, given font, direction and busy state, to one of the row's buttons, and a click
    // outside them does nothing.
    connect(m_list, &RecordListView::rowClicked, this, [this](const QModelIndex &index, QPoint pos) {
        const QJsonObject pack = RecordDelegate::recordOf(index);
        const auto action = pack_row::actionAt(m_list->visualRect(index), m_list->font(), m_list->layoutDirection(),
                                               pack, m_delegate->isBusy(pack), pos);
        switch (action) {
        case pack_row::Action::Add: addPack(pack); break;
        case pack_row::Action::Edit: editPack(pack); break;
        case pack_row::Action::Delete: deletePack(pack); break;
        case pack_row::Action::None: break;
        }
    });
    // Activation adds the pack unless its add is already running, so repeated Enter presses on one
    // row start only one add.
    connect(m_list, &RecordListView::rowActivated, this, [this](const QModelIndex &index) {
        const QJsonObject pack = RecordDelegate::recordOf(index);
        if (!m_delegate->isBusy(pack))
            addPack(pack);
    });
    // A hold opens the row's action menu at the global position where it happened.
    connect(m_list, &RecordListView::rowLongPressed, this, [this](const QModelIndex &index, QPoint globalPos) {
        openMenu(RecordDelegate::recordOf(index), globalPos);
    });
    // The delegate paints rows itself, so a theme change needs an explicit repaint of the
    // viewport.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
    outer->addWidget(m_list, 1);

    m_empty = new Text(QStringLiteral("No sticker packs found"), this);
    m_empty->setObjectName(QStringLiteral("packsEmpty"));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    tk::setRole(m_empty, "caption");
    outer->addWidget(m_empty, 1);

    // Every 30 ms while a pack is added, the turn advances by 0.03 and wraps below 1.0, so a full
    // turn takes 34 ticks, about one second; only the adding row is repainted.
    m_turn.setInterval(30);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        static double turn = 0;
        turn = std::fmod(turn + 0.03, 1.0);
        m_delegate->setTurn(turn);
        m_list->viewport()->update(m_list->rowRect(m_addingId));
    });

    // Stays hidden until checkAdmin finds an administrator and a publish screen is registered; a
    // click runs publish().
    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("createPack"));
    tk::setRole(m_create, "fab");
    m_create->setFixedSize(kFab, kFab);
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setToolTip(i18n::tr(QStringLiteral("Create new pack")));
    m_create->setAccessibleName(i18n::tr(QStringLiteral("Create new pack")));
    tk::bindIcon(m_create, QStringLiteral("add"), tk::currentTheme().onFab, 26);
    connect(m_create, &QPushButton::clicked, this, [this] { publish(); });
    m_create->hide();

    // The spinner state is set first, then the first search runs with the still-empty query and
    // the admin check runs alongside it; neither waits for the other.
    showState();
    search();
    checkAdmin();
}

QString CommunityTab::query() const
{
    return m_field->text();
}

void CommunityTab::setQuery(const QString &query)
{
    m_field->setText(query);
}

void CommunityTab::showMessage(const QString &text)
{
    // The bottom message shows the translated text, while messageShown carries the untranslated
    // one.
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

void CommunityTab::showState()
{
    // Exactly one of the three shows: the spinner while loading, otherwise the list when it has
    // rows or the caption when it has none.
    m_spinner->setVisible(m_loading);
    m_list->setVisible(!m_loading && m_model->count() > 0);
    m_empty->setVisible(!m_loading && m_model->count() == 0);
}

void CommunityTab::resizeEvent(QResizeEvent *event)
{
    // The floating button is placed by hand, not by a layout, so every resize must place it again.
    QWidget::resizeEvent(event);
    placeCreateButton();
}

void CommunityTab::placeCreateButton()
{
    // At the end side of the column, above its bottom.
    const QRect column = m_column ? m_column->geometry() : rect();
    // Right-to-left puts the button kFabMargin inside the column's left edge; otherwise a column
    // spanning x 0..759 gives 760 - 56 - 16 = 688. It always sits 72 px above the bottom, and
    // raise keeps it over the list.
    const int x = isRightToLeft() ? column.left() + kFabMargin : column.right() + 1 - kFab - kFabMargin;
    m_create->move(x, height() - kFab - kFabMargin);
    m_create->raise();
}

void CommunityTab::setAddingId(const QString &id)
{
    // Both the row that loses the busy state and the one that gains it are repainted; an empty id
    // stops the timer, and a non-empty one starts it if it is idle.
    const QString before = m_addingId;
    m_addingId = id;
    if (m_addingId.isEmpty())
        m_turn.stop();
    else if (!m_turn.isActive())
        m_turn.start();
    m_list->viewport()->update(m_list->rowRect(before));
    m_list->viewport()->update(m_list->rowRect(id));
}

QCoro::Task<> CommunityTab::search()
{
    auto self = tk::guard(this);
    // The spinner shows before the request; the query is trimmed and percent-encoded into q, so "
    // cat pack " is sent as q=cat%20pack.
    m_loading = true;
    showState();
    const auto reply = co_await api::get(QStringLiteral("/sticker_packs?q=") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(m_field->text().trimmed())));
    // The guard is checked after the await so nothing touches a tab destroyed while the request
    // ran.
    if (!self)
        co_return;
    m_loading = false;
    // With no reply at all, the previous rows stay in the model and the list shows them again
    // alongside the message.
    if (!reply) {
        showState();
        showMessage(QStringLiteral("Could not connect to the server"));
        co_return;
    }
    const auto doc = QJsonDocument::fromJson(reply->body);
    // A non-200 status or a body that is not an array keeps the previous rows with no message; an
    // array replaces m_packs and the model, and elements that are not objects become empty
    // objects.
    if (reply->status == 200 && doc.isArray()) {
        m_packs = doc.array();
        QList<QJsonObject> rows;
        rows.reserve(m_packs.size());
        for (const QJsonValue &v : std::as_const(m_packs))
            rows.append(v.toObject());
        m_model->reload(rows);
    }
    showState();
    // Emitted after every search that got a reply, whether or not the rows changed.
    emit packsChanged();
}

QCoro::Task<> CommunityTab::checkAdmin()
{
    auto self = tk::guard(this);
    const auto reply = co_await api::get(QStringLiteral("/sticker_packs_admin"));
    // A failed request leaves m_isAdmin false and the button hidden; admin needs an object body
    // whose "admin" is exactly JSON true, so "true" or 1 does not count.
    if (!self || !reply.ok())
        co_return;
    const auto body = json_body::objectOf(reply->body);
    m_isAdmin = body && body->value(QStringLiteral("admin")) == QJsonValue(true);
    m_create->setVisible(m_isAdmin && bool(sticker_packs::openPublish));
    // The list gets 56 + 2 × 16 = 88 px of bottom space so its last row can scroll out from under
    // the button.
    if (m_isAdmin)
        m_list->setBottomSpace(kFab + 2 * kFabMargin);
    placeCreateButton();
    emit packsChanged();
}

QCoro::Task<> CommunityTab::addPack(QJsonObject pack)
{
    auto self = tk::guard(this);
    const QString id = idOf(pack);
    const QString name = json_body::asText(pack.value(QStringLiteral("name")));
    // The row turns busy before the await, so clicks, activation and the menu on it are ignored
    // while the add runs.
    setAddingId(id);
    const bool added = co_await sticker_packs::addCommunityPack(id, name);
    if (!self)
        co_return;
    showMessage(added ? QStringLiteral("Added \"%1\" to your sticker packs").arg(name)
                      : QStringLiteral("Could not add the pack"));
    // The latest add owns the spinner; whichever finishes first clears it.
    setAddingId(QString());
}

QCoro::Task<> CommunityTab::deletePack(QJsonObject pack)
{
    auto self = tk::guard(this);
    // Posts to /sticker_packs/<encoded id>/delete; any reply, whatever its status, triggers a new
    // search, and no reply ends without a message.
    const auto reply = co_await api::post(QStringLiteral("/sticker_packs/") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(idOf(pack))) +
                                          QStringLiteral("/delete"));
    if (!self || !reply)
        co_return;
    co_await search();
}

QCoro::Task<> CommunityTab::editPack(QJsonObject pack)
{
    auto self = tk::guard(this);
    // Without a registered edit screen nothing happens; a saved edit refreshes with a new search,
    // and a cancelled one leaves the list as it is.
    if (!sticker_packs::openEdit)
        co_return;
    const bool saved =
        co_await sticker_packs::openEdit(this, idOf(pack), json_body::asText(pack.value(QStringLiteral("name"))));
    if (!self)
        co_return;
    if (saved)
        co_await search();
}

QCoro::Task<> CommunityTab::publish()
{
    auto self = tk::guard(this);
    // Same pattern as editPack: no publish screen means nothing happens, and only a saved publish
    // searches again.
    if (!sticker_packs::openPublish)
        co_return;
    const bool saved = co_await sticker_packs::openPublish(this);
    if (!self)
        co_return;
    if (saved)
        co_await search();
}

void CommunityTab::openMenu(const QJsonObject &pack, QPoint globalPos)
{
    // A row whose add is running gets no menu at all.
    if (m_delegate->isBusy(pack))
        return;
    QList<tk::MenuItem> items;
    // "Add" is always offered; "Edit pack" only when the pack's "edit" is JSON true and an edit
    // screen exists, and "Delete" only when "mine" is JSON true.
    items.append({i18n::tr(QStringLiteral("Add")), QStringLiteral("add"), QStringLiteral("add"), QStringLiteral("menuAdd")});
    if (pack.value(QLatin1String("edit")) == QJsonValue(true) && sticker_packs::openEdit)
        items.append({i18n::tr(QStringLiteral("Edit pack")), QStringLiteral("edit"), QStringLiteral("edit"),
                      QStringLiteral("menuEdit")});
    if (pack.value(QLatin1String("mine")) == QJsonValue(true))
        items.append({i18n::tr(QStringLiteral("Delete")), QStringLiteral("delete"), QStringLiteral("delete"),
                      QStringLiteral("menuDelete"), true, true});
    auto self = tk::guard(this);
    // The callback captures the guard rather than this, so a choice made after the tab is gone is
    // dropped; the chosen value's string selects the action, and unknown values are ignored.
    auto choose = [self, pack](tk::Result chosen) {
        if (!self || !chosen)
            return;
        const QString what = chosen->toString();
        if (what == QLatin1String("add"))
            self->addPack(pack);
        else if (what == QLatin1String("edit"))
            self->editPack(pack);
        else if (what == QLatin1String("delete"))
            self->deletePack(pack);
    };
    // The menu is titled with the pack name, and choose runs when the menu's task delivers the
    // result.
    QCoro::connect(tk::showMenu(this, globalPos, items, json_body::asText(pack.value(QLatin1String("name")))), this,
                   choose);
}
