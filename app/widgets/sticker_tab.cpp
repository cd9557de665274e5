/*
 * Builds the Stickers tab and refills it from the pack list the panel hands to showPacks. The
 * shown pack is picked by id, its files become grid cells, and the pack bar is rebuilt only when
 * the packs differ in id, name or first file. Pack buttons paint their first sticker from
 * StickerThumbs, which decodes in the background; its ready signal repaints every button, so a
 * picture appears once it is decoded. Taps, long presses and button clicks only emit signals.
 */
#include "widgets/sticker_tab.h"

#include "core/i18n.h"
#include "widgets/cell_grid.h"
#include "widgets/gif_animations.h"
#include "widgets/sticker_thumbs.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace emoji_panel {

// An unknown or empty selectedId falls back to the first pack, so whenever there are packs one of
// them is shown.
int shownPackIndex(const QList<StickerPackInfo> &packs, const QString &selectedId)
{
    if (packs.isEmpty())
        return -1;
    for (int i = 0; i < packs.size(); ++i) {
        if (packs[i].id == selectedId)
            return i;
    }
    return 0;
}

StickerPackInfo shownPack(const QList<StickerPackInfo> &packs, const QString &selectedId)
{
    const int at = shownPackIndex(packs, selectedId);
    // With no packs the tab still shows a My stickers pack, with no id and no files.
    return at < 0 ? StickerPackInfo{{}, QStringLiteral("My stickers"), {}} : packs[at];
}

} // namespace emoji_panel

namespace {

const QColor kAccent{0xFF19A35B};

/// One pack of the pack bar: its first sticker (or a heart), tinted while shown.
class PackButton : public QToolButton {
public:
    /// mine: My stickers, which always shows the heart.
    PackButton(const emoji_panel::StickerPackInfo &pack, bool mine, QWidget *parent)
        : QToolButton(parent), m_pack(pack), m_mine(mine)
    {
        setCheckable(true);
        tk::setAccessibleRole(this, QAccessible::PageTab); // the packs are the tabs of the grid
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        onLanguageChange(this, [this] {
            setToolTip(i18n::tr(m_pack.name));
            setAccessibleName(i18n::tr(m_pack.name));
        });
    }

    const emoji_panel::StickerPackInfo &pack() const { return m_pack; }

protected:
    // The layers go tint, then picture, then focus ring, so the ring stays above the sticker.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            QColor tint = kAccent;
            // A quarter-opaque accent under the picture marks the checked pack.
            tint.setAlphaF(0.25);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(r, 8, 8);
        }
        const QRect inner = rect().adjusted(5, 5, -5, -5);
        const qreal dpr = devicePixelRatioF();
        QImage image;
        // The size asked for is in device pixels: a 40-pixel button leaves a 30-pixel inner
        // square, which is 60 pixels at a ratio of 2. A null image comes back while the file
        // decodes, and the ready signal then repaints the button.
        if (!m_mine && !m_pack.files.isEmpty())
            image = StickerThumbs::instance()->get(m_pack.files.first(), qRound(inner.width() * dpr));
        if (!image.isNull()) {
            // Fits the picture inside inner, keeping its proportions, and centres it. A 60×30
            // picture becomes 30×15, drawn 7.5 pixels from the top and the bottom.
            const QSizeF shown = QSizeF(image.size()).scaled(QSizeF(inner.size()), Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(inner.left() + (inner.width() - shown.width()) / 2,
                               inner.top() + (inner.height() - shown.height()) / 2, shown.width(),
                               shown.height()),
                        image);
        } else if (m_mine || m_pack.files.isEmpty()) {
            // This branch is reached only for My stickers or a pack without files; a pack whose
            // picture is still loading or unreadable draws no icon.
            p.drawPixmap(inner.adjusted(3, 3, -3, -3),
                         tk::iconPixmap(QStringLiteral("favorite"), kAccent, 24, dpr));
        }
        if (hasFocus()) {
            p.setPen(QPen(tk::currentTheme().scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 8, 8);
        }
    }

private:
    emoji_panel::StickerPackInfo m_pack;
    bool m_mine;
};

} // namespace

StickerTab::StickerTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stickerTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 4, 4, 0);
    headerRow->setSpacing(4);
    m_title = new Text(QString(), header);
    m_title->setObjectName(QStringLiteral("stickerPackTitle"));
    m_title->setMaxLines(1);
    QFont f = m_title->font();
    f.setPixelSize(13);
    f.setBold(true);
    m_title->setFont(f);
    headerRow->addWidget(m_title, 1);
    m_remove = new QToolButton(header);
    m_remove->setObjectName(QStringLiteral("removePack"));
    tk::setRole(m_remove, "iconButton");
    tk::bindIcon(m_remove, QStringLiteral("delete"), std::nullopt, 20);
    onLanguageChange(m_remove, [this] {
        m_remove->setToolTip(i18n::tr(QStringLiteral("Remove this pack")));
        m_remove->setAccessibleName(i18n::tr(QStringLiteral("Remove this pack")));
    });
    // Reads m_shown at the moment of the click, so the request names whatever pack is shown then.
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removePackRequested(m_shown); });
    headerRow->addWidget(m_remove);
    header->setFixedHeight(36);
    column->addWidget(header);

    CellGrid::Look look;
    look.maxCell = 84;
    look.spacing = 8;
    look.margin = 8;
    look.imageRadius = 10;
    m_grid = new CellGrid(look, this);
    m_grid->setObjectName(QStringLiteral("stickerGrid"));
    // Saved GIF stickers move here as they did in the search.
    m_grid->setAnimations(new GifAnimations(m_grid));
    onLanguageChange(m_grid, [this] { m_grid->setAccessibleName(i18n::tr(QStringLiteral("Stickers"))); });
    column->addWidget(m_grid, 1);
    // Only the Add sticker cell carries an icon name, which tells it apart from a sticker.
    connect(m_grid, &CellGrid::tapped, this, [this](const Cell &c) {
        if (!c.iconName.isEmpty())
            emit addStickerRequested();
        else
            emit sendRequested(c.imagePath);
    });
    // A long press on the Add cell does nothing; on a sticker it asks to delete that file.
    connect(m_grid, &CellGrid::longPressed, this, [this](const Cell &c, QPoint) {
        if (c.iconName.isEmpty())
            emit deleteRequested(c.imagePath);
    });

    auto *divider = new QFrame(this);
    tk::setRole(divider, "divider");
    column->addWidget(divider);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("packBar"));
    bar->setFixedHeight(48);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 4, 4);
    barRow->setSpacing(4);
    m_addPacks = new QToolButton(bar);
    m_addPacks->setObjectName(QStringLiteral("addStickerPacks"));
    m_addPacks->setFixedSize(40, 40);
    tk::setRole(m_addPacks, "iconButton");
    tk::bindIcon(m_addPacks, QStringLiteral("add_circle"), kAccent, 26);
    onLanguageChange(m_addPacks, [this] {
        m_addPacks->setToolTip(i18n::tr(QStringLiteral("Add sticker packs")));
        m_addPacks->setAccessibleName(i18n::tr(QStringLiteral("Add sticker packs")));
    });
    connect(m_addPacks, &QToolButton::clicked, this, &StickerTab::addPacksRequested);
    barRow->addWidget(m_addPacks);
    m_packScroll = new QScrollArea(bar);
    m_packScroll->setFrameShape(QFrame::NoFrame);
    m_packScroll->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the packs
    m_packScroll->setWidgetResizable(true);
    m_packScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_packScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *strip = new QWidget(m_packScroll);
    tk::setAccessibleRole(strip, QAccessible::PageTabList);
    m_packRow = new QHBoxLayout(strip);
    m_packRow->setContentsMargins(0, 0, 0, 0);
    m_packRow->setSpacing(4);
    // The stretch stays last; rebuildPackBar inserts the buttons before it, so the packs sit at
    // the start of the strip.
    m_packRow->addStretch(1);
    m_packScroll->setWidget(strip);
    // The bar's own colour shows through (the panel's card).
    m_packScroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    barRow->addWidget(m_packScroll, 1);
    column->addWidget(bar);

    // Any finished decode repaints every pack button, and each button takes its picture from the
    // cache again.
    connect(StickerThumbs::instance(), &StickerThumbs::ready, this, [this] { refreshPackIcons(); });
}

QAbstractButton *StickerTab::packButton(int index) const
{
    return index >= 0 && index < m_packButtons.size() ? m_packButtons[index] : nullptr;
}

QAbstractButton *StickerTab::addPacksButton() const
{
    return m_addPacks;
}

QAbstractButton *StickerTab::removePackButton() const
{
    return m_remove;
}

void StickerTab::showPacks(const QList<emoji_panel::StickerPackInfo> &packs, const QString &selectedId,
                           bool canAddPacks)
{
    // shownAt is -1 with no packs; m_shownIsFirst still holds then, because the placeholder is My
    // stickers.
    const int shownAt = emoji_panel::shownPackIndex(packs, selectedId);
    m_shown = emoji_panel::shownPack(packs, selectedId);
    m_shownIsFirst = shownAt <= 0;
    m_title->setData(m_shown.name);
    // My stickers cannot be removed, so its header has no remove button.
    m_remove->setVisible(!m_shownIsFirst);
    m_addPacks->setVisible(canAddPacks);

    QList<Cell> cells;
    if (m_shownIsFirst) {
        Cell add;
        add.key = QStringLiteral("+");
        add.iconName = QStringLiteral("add");
        add.label = QStringLiteral("Add sticker");
        cells.append(add);
    }
    for (int i = 0; i < m_shown.files.size(); ++i) {
        Cell c;
        c.key = m_shown.files[i];
        c.imagePath = m_shown.files[i];
        c.accessibleName = stickerName(i + 1, i18n::tr(m_shown.name));
        cells.append(std::move(c));
    }
    m_grid->setCells(std::move(cells));

    // The bar is rebuilt only when an id, a name or a first file differs. Calls that change only
    // the selection, or stickers beyond the first, keep the buttons and their focus. value(0)
    // gives an empty string for a pack without files.
    bool samePacks = packs.size() == m_packs.size();
    for (int i = 0; samePacks && i < packs.size(); ++i)
        samePacks = packs[i].id == m_packs[i].id && packs[i].name == m_packs[i].name &&
                    packs[i].files.value(0) == m_packs[i].files.value(0);
    // With no packs, the bar holds a single button for the placeholder pack.
    if (!samePacks || m_packButtons.isEmpty())
        rebuildPackBar(packs.isEmpty() ? QList<emoji_panel::StickerPackInfo>{m_shown} : packs);
    m_packs = packs;
    // Checks the shown pack's button, or the first one when there are no packs.
    for (int i = 0; i < m_packButtons.size(); ++i)
        m_packButtons[i]->setChecked(i == qMax(0, shownAt));
}

void StickerTab::rebuildPackBar(const QList<emoji_panel::StickerPackInfo> &packs)
{
    // Keep the keyboard on the pack bar when its buttons are made again.
    const bool hadFocus =
        std::any_of(m_packButtons.begin(), m_packButtons.end(), [](QToolButton *b) { return b->hasFocus(); });
    // deleteLater defers deletion to the event loop, so a button whose own click led here is not
    // destroyed while its signal is still being delivered.
    for (auto *b : std::as_const(m_packButtons))
        b->deleteLater();
    m_packButtons.clear();
    for (int i = 0; i < packs.size(); ++i) {
        // Index 0 is My stickers: it shows the heart and gets no long press, so no removal can be
        // asked for it.
        auto *b = new PackButton(packs[i], i == 0, m_packScroll->widget());
        b->setObjectName(QStringLiteral("pack:%1").arg(i));
        // Each button gets its own copy, so the lambdas keep their pack after the list passed in
        // is gone.
        const auto pack = packs[i];
        const bool first = i == 0;
        connect(b, &QToolButton::clicked, this, [this, pack] { emit packChosen(pack.id); });
        if (!first) {
            // The guard turns null if the button is deleted before the long press fires.
            QPointer<PackButton> guard(b);
            tk::onLongPress(b, [this, guard, pack](QPoint) {
                // The hold is not also a tap on release.
                if (guard)
                    guard->setDown(false);
                emit removePackRequested(pack);
            });
        }
        m_packRow->insertWidget(i, b);
        m_packButtons.append(b);
    }
    // Focus goes to the shown pack's button in the new bar, or to the first button when that pack
    // is not among them.
    if (hadFocus && !m_packButtons.isEmpty())
        m_packButtons[qMax(0, emoji_panel::shownPackIndex(packs, m_shown.id))]->setFocus(
            Qt::OtherFocusReason);
}

void StickerTab::refreshPackIcons()
{
    // Only repaints; the buttons fetch their pictures in paintEvent.
    for (auto *b : std::as_const(m_packButtons))
        b->update();
}
