#pragma once
// The emoji panel's Stickers tab as it shows: the shown pack's name (with a remove button
// for any pack but My stickers), the grid of its stickers (My stickers starts with an
// "Add sticker" cell), and under a divider the pack bar: "Add sticker packs" (when that
// route exists) and one button per pack. It only shows and reports; the panel decides.

#include "core/sticker_store.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class CellGrid;
class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class Text;

namespace emoji_panel {

/// Where the shown pack is in packs: the one with the selected id, else the first (0);
/// -1 when there are no packs.
int shownPackIndex(const QList<StickerPackInfo> &packs, const QString &selectedId);
/// The pack the tab shows: an empty My stickers when there are no packs, else the one
/// with the selected id, else the first.
StickerPackInfo shownPack(const QList<StickerPackInfo> &packs, const QString &selectedId);

} // namespace emoji_panel

class StickerTab : public QWidget {
    Q_OBJECT
public:
    explicit StickerTab(QWidget *parent = nullptr);

    void showPacks(const QList<emoji_panel::StickerPackInfo> &packs, const QString &selectedId,
                   bool canAddPacks);

    QString shownPackId() const { return m_shown.id; }
    bool showsMyStickers() const { return m_shownIsFirst; }
    CellGrid *grid() const { return m_grid; }
    /// The pack button of the index-th pack (0 = My stickers).
    QAbstractButton *packButton(int index) const;
    QAbstractButton *addPacksButton() const;
    QAbstractButton *removePackButton() const;

signals:
    void addStickerRequested();
    void sendRequested(const QString &path);
    void deleteRequested(const QString &path);
    void packChosen(const QString &id);
    void removePackRequested(const emoji_panel::StickerPackInfo &pack);
    void addPacksRequested();

private:
    void rebuildPackBar(const QList<emoji_panel::StickerPackInfo> &packs);
    void refreshPackIcons();

    Text *m_title = nullptr;
    QToolButton *m_remove = nullptr;
    CellGrid *m_grid = nullptr;
    QToolButton *m_addPacks = nullptr;
    QScrollArea *m_packScroll = nullptr;
    QHBoxLayout *m_packRow = nullptr;
    QList<QToolButton *> m_packButtons;
    QList<emoji_panel::StickerPackInfo> m_packs;
    emoji_panel::StickerPackInfo m_shown;
    bool m_shownIsFirst = true;
};
