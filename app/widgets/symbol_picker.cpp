/*
 * Builds a picker with a horizontally scrolling strip of checkable chips, one per entry of
 * kSymbolGroups(), above a CellGrid that shows the chosen group's symbols. Clicking a chip calls
 * showGroup with that group's English name. showGroup checks the chip whose object name matches
 * and refills the grid with one cell per symbol. Tapping a cell passes the cell's key to the
 * onPick callback. The chips and the grid's accessible name refresh on every language change, and
 * the constructor ends by showing m_group.
 */
#include "widgets/symbol_picker.h"

#include "core/i18n.h"
#include "widgets/cell_grid.h"
#include "widgets/symbol_groups.h"
#include "widgets/text.h"

#include "toolkit/accessibility.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A fixed pale fill that does not follow the theme, so the label painted on a chosen chip is
// always dark.
const QColor kChosenChip{0xFFD9F5CB};

/// A choice chip: a stadium with its translated label, pale green while chosen.
class SymbolChip : public QAbstractButton {
public:
    SymbolChip(const QString &english, QWidget *parent) : QAbstractButton(parent), m_english(english)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // showGroup and chip() find a chip by this "symbolChip:" prefix plus its English group
        // name.
        setObjectName(QStringLiteral("symbolChip:") + english);
        tk::setAccessibleRole(this, QAccessible::PageTab); // one group of symbols shown at a time
        // Runs once now and again after each language change; updateGeometry is needed because the
        // translated label's width changes sizeHint.
        onLanguageChange(this, [this] {
            setAccessibleName(i18n::tr(m_english));
            updateGeometry();
            update();
        });
    }

    // The label's width in the 12 px font plus 14 px of padding on each side, by a fixed 32 px
    // height; a 40 px label gives 68x32.
    QSize sizeHint() const override { return {labelFont().horizontalAdvance(i18n::tr(m_english)) + 28, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = tk::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by 1 px so the 1 px border is not clipped; a corner radius of half the height
        // makes the ends round.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(isChecked() ? QPen(Qt::NoPen) : QPen(t.divider, 1));
        p.setBrush(isChecked() ? kChosenChip : Qt::transparent);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (hasFocus()) {
            p.setPen(QPen(t.scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        p.setFont(labelFont().font);
        // The chosen chip is pale in both themes: dark text on it.
        p.setPen(isChecked() ? QColor(0xFF111B21) : t.text);
        p.drawText(rect(), Qt::AlignCenter, i18n::tr(m_english));
    }

private:
    struct LabelFont {
        QFont font;
        int horizontalAdvance(const QString &s) const { return QFontMetrics(font).horizontalAdvance(s); }
    };
    // The same 12 px font serves sizeHint and painting, so the measured width and the drawn width
    // agree.
    LabelFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(12);
        return {f};
    }
    QString m_english;
};

} // namespace

SymbolPicker::SymbolPicker(std::function<void(const QString &)> onPick, int height, QWidget *parent)
    : QWidget(parent), m_onPick(std::move(onPick))
{
    setObjectName(QStringLiteral("symbolPicker"));
    setFixedHeight(height);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("symbolChips"));
    scroll->setFixedHeight(44);
    scroll->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the chips
    scroll->setFrameShape(QFrame::NoFrame);
    // The strip takes the viewport's size, and the stretch added after the chips keeps them at the
    // start of the row when they all fit.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *strip = new QWidget(scroll);
    tk::setAccessibleRole(strip, QAccessible::PageTabList);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    for (const auto &g : emoji_panel::kSymbolGroups()) {
        auto *chip = new SymbolChip(g.name, strip);
        // The group name is copied so the click handler carries its own string.
        const QString name = g.name;
        connect(chip, &QAbstractButton::clicked, this, [this, name] { showGroup(name); });
        m_chips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    // Neither the viewport nor the strip fills its background, so the card colour from paintEvent
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    column->addWidget(scroll);

    CellGrid::Look look;
    look.maxCell = 44;
    look.spacing = 0;
    look.margin = 6;
    look.glyphPx = 24;
    // Symbols are drawn at 24 px in the ordinary font, not the emoji font, in cells of at most 44
    // px.
    look.emojiFont = false;
    m_grid = new CellGrid(look, this);
    m_grid->setObjectName(QStringLiteral("symbolGrid"));
    m_grid->setAccessibleName(QStringLiteral("Symbols"));
    onLanguageChange(m_grid, [this] { m_grid->setAccessibleName(i18n::tr(QStringLiteral("Symbols"))); });
    column->addWidget(m_grid, 1);
    connect(m_grid, &CellGrid::tapped, this, [this](const Cell &c) {
        // A cell's key is the symbol itself, because showGroup sets the key and the glyph alike;
        // an empty callback ignores taps.
        if (m_onPick)
            m_onPick(c.key);
    });
    // A chip reached by Tab scrolls into view.
    connect(qApp, &QApplication::focusChanged, this, [scroll, this](QWidget *, QWidget *now) {
        // focusChanged fires for the whole application; only one of this picker's own chips
        // scrolls the strip, with an 8 px horizontal margin.
        auto *chip = qobject_cast<QAbstractButton *>(now);
        if (chip && m_chips.contains(chip))
            scroll->ensureWidgetVisible(now, 8, 0);
    });
    // m_group starts as "Popular"; if no group has that name, showGroup returns and the grid stays
    // empty.
    showGroup(m_group);
}

void SymbolPicker::showGroup(const QString &name)
{
    const auto &groups = emoji_panel::kSymbolGroups();
    const auto it =
        std::find_if(groups.begin(), groups.end(), [&name](const auto &g) { return g.name == name; });
    // An unknown name changes nothing: m_group, the checked chip and the grid keep their previous
    // state.
    if (it == groups.end())
        return;
    m_group = name;
    for (auto *chip : std::as_const(m_chips))
        chip->setChecked(chip->objectName() == QStringLiteral("symbolChip:") + name);
    QList<Cell> cells;
    cells.reserve(it->symbols.size());
    for (const QString &s : it->symbols) {
        Cell c;
        c.key = s;
        c.glyph = s;
        cells.append(std::move(c));
    }
    m_grid->setCells(std::move(cells));
    // Each group switch starts at the top of the grid.
    m_grid->scrollToTop();
}

QStringList SymbolPicker::shownSymbols() const
{
    QStringList out;
    // Reads back from the grid's model, so the list reflects whatever setCells last received.
    for (const auto &c : m_grid->cellModel()->cells())
        out << c.key;
    return out;
}

QAbstractButton *SymbolPicker::chip(const QString &group) const
{
    for (auto *c : m_chips) {
        if (c->objectName() == QStringLiteral("symbolChip:") + group)
            return c;
    }
    return nullptr;
}

void SymbolPicker::paintEvent(QPaintEvent *)
{
    // Paints the theme's card colour behind the chip strip and the grid.
    QPainter(this).fillRect(rect(), tk::currentTheme().card);
}
