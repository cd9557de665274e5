/*
 * Builds the starred-messages page: an app bar, a RecordListView fed by a RecordModel keyed on
 * "id" and painted by starred_row::Delegate, and a centred caption shown instead of the list when
 * nothing is starred. load() copies StarStore::all() into m_items, and showItems() pushes that
 * copy into the model and picks whether the list or the caption is visible. Every unstar goes
 * through unstar(), which removes the star from the store and then reloads everything. shownRow()
 * reruns the delegate's layout for one visible row, so callers can see where its parts are drawn.
 */
#include "home/starred_page.h"

#include "core/i18n.h"
#include "home/starred_logic.h"
#include "home/starred_row_delegate.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/text.h"

#include "toolkit/app_bar.h"
#include "toolkit/theme.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStarred, "palvo.app.starred")

StarredPage::StarredPage(QString me, QWidget *parent) : QWidget(parent), m_me(std::move(me))
{
    setObjectName(QStringLiteral("starredPage"));
    tk::setRole(this, "page");
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(QString(), this);
    onLanguageChange(bar, [bar] { bar->setTitle(i18n::tr(QStringLiteral("Starred messages"))); });
    column->addWidget(bar);

    m_model = new RecordModel(QStringLiteral("id"), this);
    // The text lambda captures its own copy of the user's id rather than this.
    const QString mine = m_me;
    // Each row's text is the title, ": ", the preview, ", " and the date with its line break
    // turned into a space; for example, a two-line "date\ntime" becomes "date time".
    m_model->setTextOf([mine](const QJsonObject &r) {
        QString date = i18n::tr(starred::dateOf(r));
        date.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return i18n::tr(starred::titleOf(r, mine)) + QStringLiteral(": ") + i18n::tr(starred::previewOf(r)) +
               QStringLiteral(", ") + date;
    });
    m_list = new RecordListView(this, false);
    m_list->setObjectName(QStringLiteral("starredList"));
    auto *delegate = new starred_row::Delegate(m_me, m_list);
    m_list->setItemDelegate(delegate);
    m_list->setRecords(m_model, ScrollKeeper::Edge::Top);
    onLanguageChange(m_list, [this] { m_list->setAccessibleName(i18n::tr(QStringLiteral("Starred messages"))); });
    // The star is the row's one action: a click on it, Enter or Space, or a long press.
    m_list->setActivatesOnClick(false);
    connect(m_list, &RecordListView::rowClicked, this, [this, delegate](const QModelIndex &index, QPoint pos) {
        // A click unstars only when it lands inside that row's star square; clicks elsewhere on
        // the row do nothing.
        if (delegate->starRect(m_list->visualRect(index), m_list->layoutDirection()).contains(pos))
            unstar(RecordDelegate::recordOf(index).value(QLatin1String("id")));
    });
    // Enter, Space and long press skip the hit test and unstar the row's message directly.
    const auto unstarRow = [this](const QModelIndex &index) {
        unstar(RecordDelegate::recordOf(index).value(QLatin1String("id")));
    };
    connect(m_list, &RecordListView::rowActivated, this, unstarRow);
    connect(m_list, &RecordListView::rowLongPressed, this, unstarRow);
    // Rows are drawn in the theme's colours and the language in use: draw them again.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, m_list->viewport(),
            qOverload<>(&QWidget::update));
    // A new language can change text widths and wrapped line counts, so row heights are laid out
    // again rather than only repainted.
    connect(AppLang::instance(), &AppLang::languageChanged, m_list, [this] { m_list->doItemsLayout(); });
    column->addWidget(m_list, 1);

    m_empty = new Text(
        QStringLiteral("No starred messages yet.\nPress and hold a message, then choose Star."), this);
    m_empty->setObjectName(QStringLiteral("starredEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    tk::setRole(m_empty, "caption");
    column->addWidget(m_empty, 1);
    m_empty->hide();
    m_list->hide(); // an empty body until the first load

    load();
}

void StarredPage::load()
{
    m_items = StarStore::all();
    // This turns true even when the store is empty, so it tells a finished load apart from one
    // that has not run.
    m_loaded = true;
    showItems();
}

void StarredPage::unstar(const QJsonValue &id)
{
    // The page reloads even when storing fails, so it shows whatever the store now returns.
    if (!StarStore::remove(id))
        qCWarning(lcStarred) << "could not store the starred list";
    load();
}

void StarredPage::showItems()
{
    // The model is rebuilt from a full copy of m_items on every call; no row is updated in place.
    m_model->reload(QList<QJsonObject>(m_items.begin(), m_items.end()));
    const bool empty = m_items.isEmpty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

starred_row::Layout StarredPage::shownRow(const QString &id) const
{
    const QModelIndex index = m_list->indexOfKey(id);
    // With no row for the id, a default Layout comes back, with height 0 and null rects.
    if (!index.isValid())
        return {};
    const auto *delegate = static_cast<const starred_row::Delegate *>(m_list->itemDelegate());
    // These are the same inputs Delegate::paint uses: the row's column rect, its record, the user,
    // whether it is the last row (which decides the divider), and the list's font and direction.
    return starred_row::rowLayout(delegate->columnRect(m_list->visualRect(index)), m_model->recordOf(id), m_me,
                                  index.row() + 1 >= m_model->count(), m_list->font(), m_list->layoutDirection());
}
