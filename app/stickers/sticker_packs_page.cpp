#include "stickers/sticker_packs_page.h"

#include "stickers/edit_pack_page.h"
#include "stickers/publish_pack_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/sticker_store.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/emoji_panel.h"
#include "widgets/image_loader.h"
#include "widgets/text.h"
#include "widgets/underline_tabs.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>

namespace sticker_packs {

std::function<QCoro::Task<bool>(QWidget *context)> openPublish;
std::function<QCoro::Task<bool>(QWidget *context, QString id, QString name)> openEdit;

QCoro::Task<PackDownload> downloadPack(QString id, QString name, QStringList storedNames, QString ext)
{
    PackDownload out;
    const QString staging = co_await emoji_panel::beginStagedPack(id);
    if (staging.isEmpty()) {
        out.failed = true;
        co_return out;
    }
    for (const QString &stored : std::as_const(storedNames)) {
        if (stored.isEmpty())
            continue;
        const auto reply = co_await api::get(api::uploadUrl(stored));
        if (!reply) {
            out.failed = true;
            break;
        }
        if (!reply.ok())
            continue; // a sticker the server no longer has: the others still make the pack
        const QString saveAs = ext.isEmpty() ? stored.mid(stored.lastIndexOf(u'.') + 1).toLower() : ext;
        const auto result = co_await emoji_panel::saveStagedSticker(reply->body, saveAs, id);
        if (!result.ok()) {
            out.failed = true;
            break;
        }
        ++out.saved;
    }
    bool committed = false;
    if (!out.failed && out.saved > 0)
        committed = co_await emoji_panel::commitStagedPack(id);
    if (!committed) {
        if (out.saved > 0)
            out.failed = true;
        co_await emoji_panel::dropStagedPack(id);
        co_return out;
    }
    co_await emoji_panel::registerStickerPack(id, name);
    co_return out;
}

QCoro::Task<bool> addCommunityPack(QString id, QString name)
{
    const auto list = co_await api::get(QStringLiteral("/sticker_packs/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
    if (!list.ok())
        co_return false;
    const auto body = json_body::objectOf(list->body);
    if (!body)
        co_return false;
    QStringList files;
    for (const QJsonValue &file : body->value(QStringLiteral("files")).toArray())
        files.append(file.toString());
    const auto result = co_await downloadPack(QStringLiteral("k_") + id, name, files);
    co_return !result.failed && result.saved > 0;
}

void installRoute()
{
    emoji_panel::openStickerPacks = [](QWidget *context) -> QCoro::Task<> {
        auto *navigator = tk::Navigator::of(context);
        if (!navigator)
            co_return;
        co_await navigator->push(new StickerPacksPage);
    };
    openPublish = [](QWidget *context) -> QCoro::Task<bool> {
        auto *navigator = tk::Navigator::of(context);
        if (!navigator)
            co_return false;
        const auto saved = co_await navigator->pushFor<bool>(new PublishPackPage);
        co_return saved.value_or(false);
    };
    openEdit = [](QWidget *context, QString id, QString name) -> QCoro::Task<bool> {
        auto *navigator = tk::Navigator::of(context);
        if (!navigator)
            co_return false;
        const auto saved = co_await navigator->pushFor<bool>(new EditPackPage(id, name));
        co_return saved.value_or(false);
    };
}

} // namespace sticker_packs

namespace {

QToolButton *iconButton(const QString &icon, const QString &tip, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    tk::bindIcon(b, icon);
    b->setToolTip(i18n::tr(tip));
    b->setAccessibleName(i18n::tr(tip));
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

CommunityTab::CommunityTab(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto *searchRow = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("packSearch"));
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("Search sticker packs")));
    m_field->setAccessibleName(i18n::tr(QStringLiteral("Search sticker packs")));
    auto *go = iconButton(QStringLiteral("search"), QStringLiteral("Search"), QStringLiteral("packSearchButton"), this);
    searchRow->addWidget(m_field, 1);
    searchRow->addWidget(go);
    outer->addLayout(searchRow);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(go, &QToolButton::clicked, this, [this] { search(); });

    m_spinner = new Text(QStringLiteral("Loading..."), this);
    m_spinner->hide();
    outer->addWidget(m_spinner);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);

    auto *create = new QPushButton(i18n::tr(QStringLiteral("Create new pack")), this);
    tk::bindIcon(create, QStringLiteral("add"));
    create->setObjectName(QStringLiteral("createPack"));
    create->setAccessibleName(i18n::tr(QStringLiteral("Create new pack")));
    create->hide();
    connect(create, &QPushButton::clicked, this, [this] { publish(); });
    outer->addWidget(create, 0, Qt::AlignRight);
    m_create = create;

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
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

QCoro::Task<> CommunityTab::search()
{
    auto self = tk::guard(this);
    m_loading = true;
    m_spinner->show();
    const auto reply = co_await api::get(QStringLiteral("/sticker_packs?q=") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(m_field->text().trimmed())));
    if (!self)
        co_return;
    m_loading = false;
    m_spinner->hide();
    if (!reply) {
        showMessage(QStringLiteral("Could not connect to the server"));
        co_return;
    }
    if (reply->status != 200)
        co_return;
    const auto doc = QJsonDocument::fromJson(reply->body);
    if (!doc.isArray())
        co_return;
    m_packs = doc.array();
    rebuildRows();
    emit packsChanged();
}

QCoro::Task<> CommunityTab::checkAdmin()
{
    auto self = tk::guard(this);
    const auto reply = co_await api::get(QStringLiteral("/sticker_packs_admin"));
    if (!self || !reply.ok())
        co_return;
    const auto body = json_body::objectOf(reply->body);
    m_isAdmin = body && body->value(QStringLiteral("admin")) == QJsonValue(true);
    m_create->setVisible(m_isAdmin && bool(sticker_packs::openPublish));
    emit packsChanged();
}

QCoro::Task<> CommunityTab::addPack(QJsonObject pack)
{
    auto self = tk::guard(this);
    const QString id = json_body::idText(pack.value(QStringLiteral("id")));
    const QString name = json_body::asText(pack.value(QStringLiteral("name")));
    m_addingId = id;
    rebuildRows();
    const bool added = co_await sticker_packs::addCommunityPack(id, name);
    if (!self)
        co_return;
    showMessage(added ? QStringLiteral("Added \"%1\" to your sticker packs").arg(name)
                      : QStringLiteral("Could not add the pack"));
    m_addingId.clear();
    rebuildRows();
}

QCoro::Task<> CommunityTab::deletePack(QJsonObject pack)
{
    auto self = tk::guard(this);
    const QString id = json_body::idText(pack.value(QStringLiteral("id")));
    const auto reply = co_await api::post(QStringLiteral("/sticker_packs/") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(id)) +
                                          QStringLiteral("/delete"));
    if (!self || !reply)
        co_return;
    co_await search();
}

QCoro::Task<> CommunityTab::editPack(QJsonObject pack)
{
    auto self = tk::guard(this);
    if (!sticker_packs::openEdit)
        co_return;
    const bool saved = co_await sticker_packs::openEdit(this, json_body::idText(pack.value(QStringLiteral("id"))),
                                                        json_body::asText(pack.value(QStringLiteral("name"))));
    if (!self)
        co_return;
    if (saved)
        co_await search();
}

QCoro::Task<> CommunityTab::publish()
{
    auto self = tk::guard(this);
    if (!sticker_packs::openPublish)
        co_return;
    const bool saved = co_await sticker_packs::openPublish(this);
    if (!self)
        co_return;
    if (saved)
        co_await search();
}

void CommunityTab::rebuildRows()
{
    while (m_rows->count() > 1) {
        auto *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const QJsonValue &v : std::as_const(m_packs))
        m_rows->insertWidget(at++, rowFor(v.toObject()));
}

QWidget *CommunityTab::rowFor(const QJsonObject &pack)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("packRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 6, 0, 6);
    auto *cover = new QLabel(row);
    cover->setFixedSize(52, 52);
    cover->setAlignment(Qt::AlignCenter);
    const QString coverName = json_body::asText(pack.value(QStringLiteral("cover")));
    if (!coverName.isEmpty()) {
        ImageLoader::instance()->load({coverName, QSize(104, 104), Qt::KeepAspectRatio}, cover,
                                      [cover](const QImage &image) {
                                          if (image.isNull()) {
                                              cover->setPixmap(tk::iconPixmap(QStringLiteral("broken_image"),
                                                                              cover->palette().color(QPalette::Mid), 28));
                                              return;
                                          }
                                          QPixmap p = QPixmap::fromImage(image);
                                          p.setDevicePixelRatio(2.0);
                                          cover->setPixmap(p);
                                      });
    }
    h->addWidget(cover);
    auto *texts = new QVBoxLayout;
    const QString name = json_body::asText(pack.value(QStringLiteral("name")));
    auto *title = new Text(name, row);
    title->setTranslate(false);
    title->setMaxLines(1);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto *sub = new Text(QStringLiteral("%1 stickers · by %2")
                             .arg(json_body::asText(pack.value(QStringLiteral("count"))),
                                  json_body::asText(pack.value(QStringLiteral("owner")))),
                         row);
    sub->setMaxLines(1);
    texts->addWidget(title);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    const QString id = json_body::idText(pack.value(QStringLiteral("id")));
    if (pack.value(QStringLiteral("edit")) == QJsonValue(true) && sticker_packs::openEdit) {
        auto *edit = iconButton(QStringLiteral("edit"), QStringLiteral("Edit pack"), QStringLiteral("editPack"), row);
        connect(edit, &QToolButton::clicked, this, [this, pack] { editPack(pack); });
        h->addWidget(edit);
    }
    if (pack.value(QStringLiteral("mine")) == QJsonValue(true)) {
        auto *del = iconButton(QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("deletePack"), row);
        connect(del, &QToolButton::clicked, this, [this, pack] { deletePack(pack); });
        h->addWidget(del);
    }
    auto *add = new QPushButton(i18n::tr(m_addingId == id ? QStringLiteral("Loading...") : QStringLiteral("Add")), row);
    add->setObjectName(QStringLiteral("addPack"));
    add->setAccessibleName(i18n::tr(QStringLiteral("Add")) + QLatin1Char(' ') + name);
    add->setEnabled(m_addingId != id);
    connect(add, &QPushButton::clicked, this, [this, pack] { addPack(pack); });
    h->addWidget(add);
    return row;
}

TelegramTab::TelegramTab(QWidget *parent)
    : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    auto *hint = new Text(QStringLiteral("Paste a Telegram sticker pack link (t.me/addstickers/NAME) or just the pack name"), this);
    hint->setWordWrap(true);
    v->addWidget(hint);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("telegramInput"));
    m_input->setPlaceholderText(QStringLiteral("t.me/addstickers/..."));
    m_input->setAccessibleName(i18n::tr(QStringLiteral("Telegram")));
    connect(m_input, &QLineEdit::returnPressed, this, [this] { importPack(); });
    v->addWidget(m_input);
    m_button = new QPushButton(i18n::tr(QStringLiteral("Import")), this);
    m_button->setObjectName(QStringLiteral("telegramImport"));
    tk::bindIcon(m_button, QStringLiteral("link"));
    connect(m_button, &QPushButton::clicked, this, [this] { importPack(); });
    v->addWidget(m_button, 0, Qt::AlignLeft);
    m_status = new Text(QString(), this);
    m_status->setObjectName(QStringLiteral("telegramStatus"));
    m_status->setWordWrap(true);
    v->addWidget(m_status);
    v->addStretch(1);
}

void TelegramTab::setInput(const QString &text)
{
    m_input->setText(text);
}

void TelegramTab::setStatus(const QString &text)
{
    m_statusText = text;
    m_status->setData(text);
    emit statusChanged(text);
}

QCoro::Task<> TelegramTab::importPack()
{
    auto self = tk::guard(this);
    const QString input = m_input->text().trimmed();
    if (input.isEmpty() || m_importing)
        co_return;
    m_importing = true;
    m_button->setEnabled(false);
    m_button->setText(i18n::tr(QStringLiteral("Importing...")));
    setStatus(QStringLiteral("Importing..."));
    const auto reply = co_await api::get(QStringLiteral("/sticker_import/telegram?name=") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(input)));
    if (!self)
        co_return;
    QString status;
    if (!reply) {
        status = QStringLiteral("Could not connect to the server");
    } else if (reply->status != 200) {
        status = ErrorReply::textOr(reply->body, QStringLiteral("Could not import"));
    } else if (const auto body = json_body::objectOf(reply->body); !body) {
        status = QStringLiteral("Could not connect to the server");
    } else {
        const QString name = input.mid(input.lastIndexOf(u'/') + 1).section(u'?', 0, 0);
        const QString title = body->value(QStringLiteral("title")).isString()
                                  ? body->value(QStringLiteral("title")).toString()
                                  : name;
        QStringList files;
        for (const QJsonValue &f : body->value(QStringLiteral("files")).toArray())
            files.append(f.toString());
        const auto result = co_await sticker_packs::downloadPack(QStringLiteral("tg_") + name, title, files,
                                                                 QStringLiteral("webp"));
        if (!self)
            co_return;
        if (result.failed)
            status = QStringLiteral("Could not connect to the server");
        else if (result.saved == 0)
            status = QStringLiteral("Could not import");
        else
            status = QStringLiteral("Added %1 stickers from \"%2\" to your sticker packs").arg(result.saved).arg(title);
    }
    m_importing = false;
    m_button->setEnabled(true);
    m_button->setText(i18n::tr(QStringLiteral("Import")));
    setStatus(status);
}

namespace {

/// Only addresses on the web are fetched: the network layer would also read file: and
/// qrc: addresses, which would copy local files into a pack.
bool isWebAddress(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace

GifTab::GifTab(QWidget *parent)
    : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    auto *row = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("gifSearch"));
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("Search stickers (love, hello, funny...)")));
    m_field->setAccessibleName(i18n::tr(QStringLiteral("Search stickers (love, hello, funny...)")));
    auto *go = iconButton(QStringLiteral("search"), QStringLiteral("Search"), QStringLiteral("gifSearchButton"), this);
    row->addWidget(m_field, 1);
    row->addWidget(go);
    v->addLayout(row);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(go, &QToolButton::clicked, this, [this] { search(); });
    m_line = new Text(QStringLiteral("Tap a sticker to add it. Powered by GIPHY"), this);
    m_line->setWordWrap(true);
    v->addWidget(m_line);
    m_grid = new QListWidget(this);
    m_grid->setObjectName(QStringLiteral("gifGrid"));
    m_grid->setAccessibleName(i18n::tr(QStringLiteral("GIF stickers")));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(112, 112));
    m_grid->setGridSize(QSize(120, 120));
    m_grid->setSpacing(8);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(true);
    auto tapped = [this](QListWidgetItem *item) { save(item->data(Qt::UserRole).toString()); };
    connect(m_grid, &QListWidget::itemActivated, this, tapped);
    // A click activates on styles that activate on one click; save once either way.
    connect(m_grid, &QListWidget::itemClicked, this, [this, tapped](QListWidgetItem *item) {
        if (!m_grid->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, m_grid))
            tapped(item);
    });
    v->addWidget(m_grid, 1);
    search();
}

void GifTab::setQuery(const QString &text)
{
    m_field->setText(text);
}

QCoro::Task<> GifTab::search()
{
    auto self = tk::guard(this);
    m_loading = true;
    const auto reply = co_await api::get(QStringLiteral("/sticker_search?q=") +
                                         QString::fromLatin1(QUrl::toPercentEncoding(m_field->text().trimmed())));
    if (!self)
        co_return;
    m_loading = false;
    if (!reply) {
        m_message = QStringLiteral("Could not connect to the server");
        m_line->setData(m_message);
    } else if (reply->status != 200) {
        m_message = ErrorReply::textOr(reply->body, QStringLiteral("Search failed"));
        m_line->setData(m_message);
        m_results.clear();
        rebuildGrid();
    } else {
        m_message.clear();
        m_line->setData(QStringLiteral("Tap a sticker to add it. Powered by GIPHY"));
        m_results.clear();
        for (const QJsonValue &v : QJsonDocument::fromJson(reply->body).array()) {
            const QString url = v.toObject().value(QStringLiteral("url")).toString();
            if (isWebAddress(url))
                m_results.append(url);
        }
        rebuildGrid();
    }
    emit resultsChanged();
}

void GifTab::rebuildGrid()
{
    ImageLoader::instance()->cancel(m_grid);
    m_grid->clear();
    for (const QString &url : std::as_const(m_results)) {
        auto *item = new QListWidgetItem(m_grid);
        item->setData(Qt::UserRole, url);
        item->setData(Qt::AccessibleTextRole, i18n::tr(QStringLiteral("GIF stickers")));
        const int row = m_grid->row(item);
        QPointer<QListWidget> grid = m_grid;
        ImageLoader::instance()->load({url, QSize(224, 224), Qt::KeepAspectRatio}, m_grid, [grid, row](const QImage &image) {
            if (grid && !image.isNull() && row < grid->count())
                grid->item(row)->setIcon(QIcon(QPixmap::fromImage(image)));
        });
    }
}

QCoro::Task<> GifTab::save(QString url)
{
    auto self = tk::guard(this);
    bool added = false;
    if (isWebAddress(url)) {
        const auto reply = co_await api::get(url, api::Options{30000, {}});
        if (!self)
            co_return;
        if (reply.ok() && reply->body.size() <= ImageLoader::instance()->maxBodyBytes()) {
            co_await emoji_panel::registerStickerPack(QStringLiteral("gif"), QStringLiteral("GIF stickers"));
            const auto saved = co_await emoji_panel::saveSticker(reply->body, QStringLiteral("gif"), QStringLiteral("gif"));
            if (!self)
                co_return;
            added = saved.ok();
        }
    }
    const QString text = added ? QStringLiteral("Added to your sticker packs") : QStringLiteral("Could not add the sticker");
    tk::showBottomMessage(this, i18n::tr(text));
    emit messageShown(text);
}

StickerPacksPage::StickerPacksPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stickerPacksPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Sticker packs")), this);
    v->addWidget(bar);
    UnderlineTabs::Look look;
    look.selected = QColor(0xFF0E7A55);
    m_tabs = new UnderlineTabs(look, this);
    m_tabs->addIconTab(QStringLiteral("forward"), QStringLiteral("Palvo packs"), QStringLiteral("tabCommunity"));
    m_tabs->addIconTab(QStringLiteral("link"), QStringLiteral("Telegram"), QStringLiteral("tabTelegram"));
    m_tabs->addIconTab(QStringLiteral("search"), QStringLiteral("GIF stickers"), QStringLiteral("tabGifs"));
    v->addWidget(m_tabs);
    m_body = new QVBoxLayout;
    v->addLayout(m_body, 1);
    connect(m_tabs, &UnderlineTabs::chosen, this, &StickerPacksPage::showTab);
    showTab(Community);
}

int StickerPacksPage::currentTab() const
{
    return m_tabs->current();
}

void StickerPacksPage::showTab(int index)
{
    if (m_current && index == m_tabs->current())
        return;
    m_tabs->setCurrent(index);
    delete m_current.data();
    QWidget *tab = nullptr;
    if (index == Community) {
        tab = new CommunityTab(this);
    } else if (index == Telegram) {
        tab = new TelegramTab(this);
    } else {
        tab = new GifTab(this);
    }
    m_current = tab;
    m_body->addWidget(tab);
}
