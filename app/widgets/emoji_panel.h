#pragma once
// The panel the chat screens show under their message input: four tabs, Emoji (our emoji
// keyboard), Favourites (the user's own favourite emoji), Stickers (the local sticker
// store, pack by pack) and Symbols. It hands a chosen emoji or symbol, or a chosen
// sticker's bytes, to the screen's callbacks and sends nothing itself.
//
// A panel that is built anew starts on Emoji with My stickers and reloads favourites and
// packs. A tab's content is built when it is chosen and dropped when another is, so the
// Symbols tab opens on "Popular" and the keyboard on Recent each time.

#include "core/sticker_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class CellGrid;
class EmojiKeyboard;
class StickerTab;
class SymbolPicker;
class UnderlineTabs;
struct Cell;

namespace emoji_panel {

/// Opens the sticker packs page over the screen of context and finishes when it has closed.
/// Empty until the sticker packs screens fill it; while empty the panel offers no
/// "Add sticker packs" button.
extern std::function<QCoro::Task<>(QWidget *context)> openStickerPacks;

} // namespace emoji_panel

class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    enum Tab { EmojiTab = 0, FavouritesTab = 1, StickersTab = 2, SymbolsTab = 3 };
    static constexpr int kHeight = 300;

    using OnEmoji = std::function<void(const QString &text)>;
    /// Sends a sticker: its bytes and lower-case extension. Finishes with false when the
    /// sticker could not be sent and nobody told the user yet (the panel says "Could not
    /// send"); the panel waits for it but takes further taps meanwhile.
    using OnSticker = std::function<QCoro::Task<bool>(QByteArray bytes, QString extension)>;

    explicit EmojiPanel(OnEmoji onEmoji, OnSticker onSticker = {}, QWidget *parent = nullptr);
    ~EmojiPanel() override;

    int tab() const { return m_tab; }
    void selectTab(int tab);

    const QStringList &favourites() const { return m_favs; }
    const QList<emoji_panel::StickerPackInfo> &packs() const { return m_packs; }
    QString selectedPack() const { return m_selectedPack; }

    UnderlineTabs *tabBar() const { return m_tabs; }
    /// The shown tab's content (only one exists at a time).
    EmojiKeyboard *keyboard() const;
    CellGrid *favouritesGrid() const;
    StickerTab *stickerTab() const;
    SymbolPicker *symbolPicker() const;

    /// Loads the sticker packs again (errors keep the old list).
    QCoro::Task<> loadStickers();

signals:
    /// A load of the sticker packs has finished (whether or not it changed anything).
    void stickersLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadFavs();
    void saveFavs();
    void buildTab();
    void refreshFavourites();
    void refreshStickers();

    QCoro::Task<> addFav();
    QCoro::Task<> removeFav(QString emoji);
    QCoro::Task<> sendSticker(QString path);
    QCoro::Task<> addSticker();
    QCoro::Task<> deleteSticker(QString path);
    QCoro::Task<> removePack(emoji_panel::StickerPackInfo pack);
    QCoro::Task<> openPacks();

    OnEmoji m_onEmoji;
    OnSticker m_onSticker;
    int m_tab = EmojiTab;
    QStringList m_favs;
    QList<emoji_panel::StickerPackInfo> m_packs;
    QString m_selectedPack;
    quint64 m_loadTicket = 0;

    UnderlineTabs *m_tabs = nullptr;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_content;
};
