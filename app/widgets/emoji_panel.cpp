/*
 * Holds the four-tab panel (emoji, favourites, stickers, symbols) and sends picks to the m_onEmoji
 * and m_onSticker callbacks. Only the current tab's content exists: buildTab deletes the old one
 * and makes the new one in m_content. Favourites are a list kept in the preferences. Sticker packs
 * come from an asynchronous load and feed StickerTab through m_packs and m_selectedPack. Each
 * coroutine holds a tk::guard and stops after any co_await that outlives the panel.
 */
#include "widgets/emoji_panel.h"

#include "core/facilities.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "widgets/cell_grid.h"
#include "widgets/emoji_keyboard.h"
#include "widgets/sticker_tab.h"
#include "widgets/sticker_thumbs.h"
#include "widgets/symbol_picker.h"
#include "widgets/text.h"
#include "widgets/underline_tabs.h"

#include "palvo/facilities.h"
#include "toolkit/helpers.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace emoji_panel {

// An optional hook; while it is empty, the sticker tab is told not to offer adding packs and
// openPacks does nothing.
std::function<QCoro::Task<>(QWidget *context)> openStickerPacks;

} // namespace emoji_panel

namespace {

constexpr int kStickerMaxWidth = 512;

QString favouritesKey()
{
    // The favourites key goes through Store::k, unlike the keyboard's recents key.
    return Store::k(QStringLiteral("fav_emojis"));
}

/// The extension of a path as the store and the upload take it: after the last ".",
/// lower-cased; fallback when there is no ".".
QString extensionOf(const QString &name, const QString &fallback)
{
    const int dot = name.lastIndexOf(u'.');
    // "Photo.JPG" gives "jpg", "a.tar.gz" gives "gz" and "noext" gives the fallback.
    return dot < 0 ? fallback : name.mid(dot + 1).toLower();
}

struct PickedSticker {
    QByteArray bytes;
    QString error;
};

/// The picked image's bytes, made at most kStickerMaxWidth wide. Runs on a worker thread
/// (a photo from the gallery can be large). An image that is narrow enough, animated (a
/// re-encode would keep only its first frame) or not decodable here is taken as it is.
PickedSticker readPicked(const QString &path)
{
    QFile file(path);
    // Only a file that cannot be opened is an error; every later failure falls back to the
    // original bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    const QByteArray bytes = file.readAll();
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (format.isEmpty() || format == "gif" || reader.imageCount() > 1 || !size.isValid() ||
        size.width() <= kStickerMaxWidth)
        return {bytes, {}};
    // Keeps the aspect ratio: 2048×1536 becomes 512×384. The 1 stops a very flat image, such as
    // 4000×3, from getting height 0.
    reader.setScaledSize(QSize(kStickerMaxWidth, qMax(1, size.height() * kStickerMaxWidth / size.width())));
    const QImage image = reader.read();
    if (image.isNull())
        return {bytes, {}};
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    // Written back in the source's own format.
    QImageWriter writer(&sink, format);
    if (!writer.write(image))
        return {bytes, {}};
    return {out, {}};
}

QCoro::Task<bool> askRemove(QWidget *context, QString title, QString message)
{
    tk::DialogSpec spec;
    spec.title = std::move(title);
    spec.message = std::move(message);
    spec.objectName = QStringLiteral("removeDialog");
    spec.actions = {
        tk::DialogAction{
            i18n::tr(QStringLiteral("No")), false, tk::ActionRole::Normal, QStringLiteral("no"), {}},
        tk::DialogAction{i18n::tr(QStringLiteral("Remove")),
                         true,
                         tk::ActionRole::Destructive,
                         QStringLiteral("remove"),
                         {}},
    };
    const auto result = co_await tk::showDialog(context, std::move(spec));
    // A dialog closed with no answer counts as No.
    co_return result && result->toBool();
}

} // namespace

EmojiPanel::EmojiPanel(OnEmoji onEmoji, OnSticker onSticker, QWidget *parent)
    : QWidget(parent), m_onEmoji(std::move(onEmoji)), m_onSticker(std::move(onSticker))
{
    setObjectName(QStringLiteral("emojiPanel"));
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabs = new UnderlineTabs(UnderlineTabs::Look{}, this);
    m_tabs->setObjectName(QStringLiteral("emojiPanelTabs"));
    // Tabs are added in the order EmojiTab to SymbolsTab, because the index that chosen sends is
    // compared with those values.
    m_tabs->addIconTab(QStringLiteral("emoji"), QStringLiteral("Emoji"), QStringLiteral("tab:emoji"));
    m_tabs->addIconTab(QStringLiteral("star"), QStringLiteral("Favourites"),
                       QStringLiteral("tab:favourites"));
    m_tabs->addIconTab(QStringLiteral("sticker"), QStringLiteral("Stickers"), QStringLiteral("tab:stickers"));
    m_tabs->addIconTab(QStringLiteral("symbols"), QStringLiteral("Symbols"), QStringLiteral("tab:symbols"));
    column->addWidget(m_tabs);
    connect(m_tabs, &UnderlineTabs::chosen, this, &EmojiPanel::selectTab);

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    column->addWidget(m_body, 1);

    // Favourites are loaded before buildTab, which refreshes them. loadStickers then runs on its
    // own as a coroutine that is not awaited.
    loadFavs();
    buildTab();
    loadStickers();
}

EmojiPanel::~EmojiPanel() = default;

void EmojiPanel::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), tk::currentTheme().card);
}

EmojiKeyboard *EmojiPanel::keyboard() const
{
    return qobject_cast<EmojiKeyboard *>(m_content.data());
}

CellGrid *EmojiPanel::favouritesGrid() const
{
    // The check on m_tab makes this null on every tab but Favourites.
    return m_tab == FavouritesTab ? qobject_cast<CellGrid *>(m_content.data()) : nullptr;
}

StickerTab *EmojiPanel::stickerTab() const
{
    return qobject_cast<StickerTab *>(m_content.data());
}

SymbolPicker *EmojiPanel::symbolPicker() const
{
    return qobject_cast<SymbolPicker *>(m_content.data());
}

void EmojiPanel::selectTab(int tab)
{
    if (tab < EmojiTab || tab > SymbolsTab)
        return;
    m_tabs->setCurrent(tab);
    // The bar always shows the tab; content is rebuilt only on a real change, or when there is
    // none.
    if (tab == m_tab && m_content)
        return;
    m_tab = tab;
    buildTab();
}

void EmojiPanel::buildTab()
{
    // The old content may be running a dialog or a menu of its own: its guards see it go.
    if (m_content) {
        m_body->layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = nullptr;
    QWidget *content = nullptr;
    switch (m_tab) {
    case EmojiTab: {
        auto *keyboard =
            new EmojiKeyboard(EmojiKeyboard::Config{260, 10, 28, EmojiKeyboard::panelGridColor()}, m_body);
        connect(keyboard, &EmojiKeyboard::emojiSelected, this, [this](const QString &e) {
            if (m_onEmoji)
                m_onEmoji(e);
        });
        content = keyboard;
        break;
    }
    case FavouritesTab: {
        CellGrid::Look look;
        look.maxCell = 52;
        look.spacing = 6;
        look.margin = 8;
        look.glyphPx = 28;
        auto *grid = new CellGrid(look, m_body);
        grid->setObjectName(QStringLiteral("favouritesGrid"));
        onLanguageChange(grid, [grid] { grid->setAccessibleName(i18n::tr(QStringLiteral("Favourites"))); });
        // Only the "+" cell has an icon, so a tap on it opens the chooser and any other cell sends
        // its emoji.
        connect(grid, &CellGrid::tapped, this, [this](const Cell &c) {
            if (!c.iconName.isEmpty())
                addFav();
            else if (m_onEmoji)
                m_onEmoji(c.key);
        });
        connect(grid, &CellGrid::longPressed, this, [this](const Cell &c, QPoint) {
            // A long press on "+" is ignored; on a favourite it asks whether to remove it.
            if (c.iconName.isEmpty())
                removeFav(c.key);
        });
        content = grid;
        break;
    }
    case StickersTab: {
        auto *stickers = new StickerTab(m_body);
        connect(stickers, &StickerTab::addStickerRequested, this, [this] { addSticker(); });
        connect(stickers, &StickerTab::sendRequested, this,
                [this](const QString &path) { sendSticker(path); });
        connect(stickers, &StickerTab::deleteRequested, this,
                [this](const QString &path) { deleteSticker(path); });
        connect(stickers, &StickerTab::packChosen, this, [this](const QString &id) {
            m_selectedPack = id;
            refreshStickers();
        });
        connect(stickers, &StickerTab::removePackRequested, this,
                [this](const emoji_panel::StickerPackInfo &pack) { removePack(pack); });
        connect(stickers, &StickerTab::addPacksRequested, this, [this] { openPacks(); });
        content = stickers;
        break;
    }
    case SymbolsTab:
        content = new SymbolPicker(
            [this](const QString &s) {
                if (m_onEmoji)
                    m_onEmoji(s);
            },
            260, m_body);
        break;
    default: break;
    }
    m_content = content;
    m_body->layout()->addWidget(content);
    content->show();
    // Each refresh does nothing unless its own tab is the one just built.
    refreshFavourites();
    refreshStickers();
}

// --- favourites ----------------------------------------------------------------------------

void EmojiPanel::loadFavs()
{
    QStringList stored = prefs::freshPrefs().getStringList(favouritesKey()).value_or(QStringList());
    // Empty entries are dropped; duplicates are not removed here, but addFav never adds one.
    stored.removeAll(QString());
    m_favs = stored;
}

void EmojiPanel::saveFavs()
{
    prefs::freshPrefs().setStringList(favouritesKey(), m_favs);
}

void EmojiPanel::refreshFavourites()
{
    auto *grid = favouritesGrid();
    if (!grid)
        return;
    QList<Cell> cells;
    Cell add;
    add.key = QStringLiteral("+");
    add.iconName = QStringLiteral("add");
    add.label = QStringLiteral("Add");
    cells.append(add);
    for (const QString &e : std::as_const(m_favs)) {
        Cell c;
        c.key = e;
        c.glyph = e;
        cells.append(std::move(c));
    }
    const int current = grid->currentIndex().row();
    grid->setCells(std::move(cells));
    // Row 0 is the "+" cell, so only a favourite's position is restored, and only if that row
    // still exists after the change.
    if (current > 0 && current < grid->cellModel()->rowCount())
        grid->setCurrentIndex(grid->cellModel()->index(current));
}

QCoro::Task<> EmojiPanel::addFav()
{
    auto self = tk::guard(this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("favouritesChooser"));
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *title = new QLabel(i18n::tr(QStringLiteral("Choose emojis to add to favourites")), content);
    title->setObjectName(QStringLiteral("sheetTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setContentsMargins(16, 0, 16, 0);
    title->setFixedHeight(20);
    box->addWidget(title);
    auto *keyboard =
        new EmojiKeyboard(EmojiKeyboard::Config{280, 10, 28, EmojiKeyboard::panelGridColor()}, content);
    box->addWidget(keyboard);
    // The sheet's own handle and padding take the rest of its 340.
    content->setFixedHeight(300);
    // A pick closes the sheet with the emoji as its result; the keyboard's pick has already added
    // it to the recents.
    connect(keyboard, &EmojiKeyboard::emojiSelected, content,
            [content](const QString &e) { tk::closeOverlay(content, e); });
    tk::SheetSpec spec;
    spec.content = content;
    spec.objectName = QStringLiteral("favouritesSheet");
    const auto chosen = co_await tk::showSheet(this, spec);
    if (!self || !chosen)
        co_return;
    const QString emoji = chosen->toString();
    // Empty or already present: nothing changes. A new favourite goes in front and is saved at
    // once.
    if (emoji.isEmpty() || m_favs.contains(emoji))
        co_return;
    m_favs.prepend(emoji);
    saveFavs();
    refreshFavourites();
}

QCoro::Task<> EmojiPanel::removeFav(QString emoji)
{
    auto self = tk::guard(this);
    const bool remove = co_await askRemove(
        this, i18n::tr(QStringLiteral("Remove ") + emoji + QStringLiteral(" from favourites?")), {});
    if (!self || !remove)
        co_return;
    m_favs.removeAll(emoji);
    saveFavs();
    refreshFavourites();
}

// --- stickers ------------------------------------------------------------------------------

void EmojiPanel::refreshStickers()
{
    // The last argument says whether the pack hook is set.
    if (auto *stickers = stickerTab())
        stickers->showPacks(m_packs, m_selectedPack, bool(emoji_panel::openStickerPacks));
}

QCoro::Task<> EmojiPanel::loadStickers()
{
    auto self = tk::guard(this);
    // Each load takes a new ticket, and only the newest applies its result. If load 1 finishes
    // after load 2 began, it is ignored.
    const quint64 ticket = ++m_loadTicket;
    const auto result = co_await emoji_panel::loadStickerPacks();
    if (!self)
        co_return;
    // A later load answers for the panel; an error keeps what it showed.
    if (ticket == m_loadTicket && result.ok()) {
        m_packs = result.packs;
        const bool present = std::any_of(m_packs.begin(), m_packs.end(),
                                         [this](const auto &p) { return p.id == m_selectedPack; });
        // A selected pack that is no longer listed is deselected.
        if (!present)
            m_selectedPack.clear();
        refreshStickers();
    }
    // Emitted after every load, stale or failed ones too.
    emit stickersLoaded();
}

QCoro::Task<> EmojiPanel::sendSticker(QString path)
{
    auto self = tk::guard(this);
    QFile file(path);
    bool sent = false;
    if (m_onSticker && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        const auto send = m_onSticker; // the panel may go while the screen uploads
        // The extension comes from the file name, and is empty when the name has no dot.
        sent = co_await send(bytes, extensionOf(QFileInfo(path).fileName(), QString()));
        if (!self)
            co_return;
    }
    if (!sent)
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not send")));
}

QCoro::Task<> EmojiPanel::addSticker()
{
    auto self = tk::guard(this);
    auto *picker = facilities::fileSelection();
    if (!picker) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not add the sticker")));
        co_return;
    }
    const QList<palvo::FileFilter> filters{
        {i18n::tr(QStringLiteral("Images")),
         {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
          QStringLiteral("gif")}}};
    const QStringList paths =
        co_await picker->openFiles(window(), i18n::tr(QStringLiteral("Add sticker")), filters, false);
    if (!self || paths.isEmpty())
        co_return;
    // Only the first chosen file is used.
    const QString path = paths.first();
    // The reading and any scaling run on a worker thread.
    const PickedSticker picked = co_await QtConcurrent::run(readPicked, path);
    if (!self)
        co_return;
    bool added = false;
    if (picked.error.isEmpty()) {
        const auto saved = co_await emoji_panel::saveSticker(
            picked.bytes, extensionOf(QFileInfo(path).fileName(), QStringLiteral("png")));
        if (!self)
            co_return;
        added = saved.ok();
    }
    if (!added) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not add the sticker")));
        co_return;
    }
    // Reloads so that the new sticker shows.
    co_await loadStickers();
}

QCoro::Task<> EmojiPanel::deleteSticker(QString path)
{
    auto self = tk::guard(this);
    const bool remove = co_await askRemove(this, i18n::tr(QStringLiteral("Remove this sticker?")), {});
    if (!self || !remove)
        co_return;
    // Whether the file was removed is not checked; the thumbnail is forgotten and the list
    // reloaded either way.
    QFile::remove(path);
    StickerThumbs::instance()->forget(path);
    co_await loadStickers();
}

QCoro::Task<> EmojiPanel::removePack(emoji_panel::StickerPackInfo pack)
{
    auto self = tk::guard(this);
    const bool remove = co_await askRemove(
        this, i18n::tr(QStringLiteral("Remove pack \"") + pack.name + QStringLiteral("\"?")),
        i18n::tr(QStringLiteral("All its stickers are removed from this device.")));
    if (!self || !remove)
        co_return;
    co_await emoji_panel::clearStickerPack(pack.id);
    // Thumbnails are forgotten before the guard is checked; this does not touch the panel.
    for (const QString &f : std::as_const(pack.files))
        StickerThumbs::instance()->forget(f);
    if (!self)
        co_return;
    // The removed pack can no longer be selected.
    m_selectedPack.clear();
    co_await loadStickers();
}

QCoro::Task<> EmojiPanel::openPacks()
{
    auto self = tk::guard(this);
    // The hook is copied before awaiting it.
    const auto route = emoji_panel::openStickerPacks;
    if (!route)
        co_return;
    co_await route(this);
    if (!self)
        co_return;
    // Not awaited: the reload runs on its own.
    loadStickers();
}
