/*
 * Builds the emoji keyboard and keeps its grid in step with what is being browsed. The constructor
 * lays out a category bar, a stacked body that holds the grid or a "nothing here" label, and a
 * search row. showCategory and onSearchEdited set m_category and m_searching, and refreshGrid then
 * rebuilds the cells from the model and picks grid or label. A tap goes to pick, which records the
 * recent and then emits emojiSelected. A long press opens a ToneStrip through offerTones, and the
 * strip's callback closes it and picks the chosen tone.
 */
#include "widgets/emoji_keyboard.h"

#include "core/i18n.h"

#include "widgets/cell_grid.h"
#include "widgets/text.h"
#include "widgets/glyph_cache.h"
#include "widgets/underline_tabs.h"

#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

EmojiKeyboard::EmojiKeyboard(Config config, QWidget *parent)
    : QWidget(parent), m_config(config), m_model(std::make_unique<EmojiKeyboardModel>())
{
    setObjectName(QStringLiteral("emojiKeyboard"));
    setFixedHeight(config.height);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    UnderlineTabs::Look barLook;
    barLook.height = 40;
    barLook.iconSize = 20;
    m_categories = new UnderlineTabs(barLook, this);
    m_categories->setObjectName(QStringLiteral("emojiCategories"));
    const QStringList names = m_model->categoryNames();
    // Tab i is model category i, so the index that UnderlineTabs::chosen sends can go straight to
    // showCategory.
    for (int i = 0; i < names.size(); ++i) {
        // The keyboard speaks English: its category names are not translated.
        m_categories->addGlyphTab(m_model->symbolOf(i), names[i], QStringLiteral("emojiCategory:%1").arg(i),
                                  false);
        // Finds the tab just added by the object name given to addGlyphTab; if no child has that
        // name, the property is simply not set.
        if (QWidget *tab = m_categories->findChild<QWidget *>(QStringLiteral("emojiCategory:%1").arg(i)))
            tab->setProperty("accessibleNameAsShown", true);
    }
    column->addWidget(m_categories);
    connect(m_categories, &UnderlineTabs::chosen, this, &EmojiKeyboard::showCategory);

    m_body = new QStackedWidget(this);
    CellGrid::Look gridLook;
    gridLook.columns = config.columns;
    gridLook.glyphPx = config.emojiSize;
    gridLook.background = config.gridColor;
    m_grid = new CellGrid(gridLook, m_body);
    m_grid->setObjectName(QStringLiteral("emojiGrid"));
    m_grid->setAccessibleName(QStringLiteral("Emoji"));
    m_grid->setProperty("accessibleNameAsShown", true);
    m_body->addWidget(m_grid);
    auto *placeholder = new QLabel(m_body);
    placeholder->setObjectName(QStringLiteral("emojiNoRecents"));
    placeholder->setAlignment(Qt::AlignCenter);
    tk::setRole(placeholder, "caption");
    placeholder->setAutoFillBackground(true);
    QPalette pal = placeholder->palette();
    // Matches the placeholder's fill to the grid; an invalid gridColor means the theme's card
    // colour, as Config documents.
    pal.setColor(QPalette::Window, config.gridColor.isValid() ? config.gridColor : tk::currentTheme().card);
    placeholder->setPalette(pal);
    m_placeholder = placeholder;
    // Re-translates from the kept English text. The check covers a language change that comes
    // before the first refreshGrid has set the text.
    onLanguageChange(placeholder, [this] {
        if (!m_placeholderText.isEmpty())
            static_cast<QLabel *>(m_placeholder)->setText(i18n::tr(m_placeholderText));
    });
    m_body->addWidget(m_placeholder);
    column->addWidget(m_body, 1);
    // A tap picks the cell's key as it is. A long press ignores the press position and offers that
    // cell's tones.
    connect(m_grid, &CellGrid::tapped, this, [this](const Cell &cell) { pick(cell.key); });
    connect(m_grid, &CellGrid::longPressed, this, [this](const Cell &cell, QPoint) { offerTones(cell); });

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("emojiSearchBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(4);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(QStringLiteral("emojiSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setProperty("accessibleNameAsShown", true); // the keyboard speaks English
    m_search->setClearButtonEnabled(false);
    row->addWidget(m_search, 1);
    m_backspace = new QToolButton(bar);
    m_backspace->setObjectName(QStringLiteral("emojiBackspace"));
    m_backspace->setAccessibleName(QStringLiteral("Backspace"));
    m_backspace->setToolTip(QStringLiteral("Backspace"));
    m_backspace->setProperty("accessibleNameAsShown", true);
    tk::setRole(m_backspace, "iconButton");
    tk::bindIcon(m_backspace, QStringLiteral("backspace"), std::nullopt, 22);
    row->addWidget(m_backspace);
    m_searchButton = new QToolButton(bar);
    m_searchButton->setObjectName(QStringLiteral("emojiSearchButton"));
    m_searchButton->setAccessibleName(QStringLiteral("Search"));
    m_searchButton->setToolTip(QStringLiteral("Search"));
    m_searchButton->setProperty("accessibleNameAsShown", true);
    tk::setRole(m_searchButton, "iconButton");
    tk::bindIcon(m_searchButton, QStringLiteral("search"), std::nullopt, 22);
    row->addWidget(m_searchButton);
    column->addWidget(bar);

    connect(m_search, &QLineEdit::textEdited, this, &EmojiKeyboard::onSearchEdited);
    // Return moves to the grid only when it shows something to move through; an empty grid or the
    // placeholder keeps the focus in the field.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!shownEmoji().isEmpty())
            m_grid->setFocus(Qt::TabFocusReason);
    });
    connect(m_backspace, &QToolButton::clicked, this, &EmojiKeyboard::onBackspace);
    // Reruns the search with the field's current text; with an empty field and no search running,
    // onSearchEdited returns at once.
    connect(m_searchButton, &QToolButton::clicked, this, [this] {
        m_search->setFocus(Qt::OtherFocusReason);
        onSearchEdited(m_search->text());
    });

    setTabOrder(m_categories->tab(0), m_grid);
    setTabOrder(m_grid, m_search);
    // Opens on Recent, which also reads the recents afresh and fills the grid for the first time.
    showCategory(0);
}

EmojiKeyboard::~EmojiKeyboard() = default;

QColor EmojiKeyboard::panelGridColor()
{
    // In a dark theme this returns an invalid colour, which Config takes as the theme's card
    // colour.
    return tk::currentTheme().dark ? QColor() : QColor(Qt::white);
}

void EmojiKeyboard::showCategory(int category)
{
    // Out-of-range values, the search's -1 among them, are ignored.
    if (category < 0 || category >= m_model->categoryCount())
        return;
    m_category = category;
    m_searching = false;
    // clear() emits no textEdited, so this does not re-enter onSearchEdited.
    m_search->clear();
    // Recents are read again each time Recent is shown, because another keyboard may have changed
    // them.
    if (category == 0)
        m_model->reloadRecents();
    m_categories->setCurrent(category);
    refreshGrid();
}

QStringList EmojiKeyboard::shownEmoji() const
{
    QStringList out;
    // Reads the grid's own cell model, so the list is what is on screen and in grid order.
    for (const auto &c : m_grid->cellModel()->cells())
        out << c.key;
    return out;
}

bool EmojiKeyboard::showsPlaceholder() const
{
    return m_body->currentWidget() == m_placeholder;
}

void EmojiKeyboard::refreshGrid()
{
    // Closes the strip first, because the cell it belongs to is about to be replaced.
    closeTones();
    const QStringList emoji = m_searching ? m_model->search(m_search->text()) : m_model->emojiOf(m_category);
    QList<Cell> cells;
    cells.reserve(emoji.size());
    for (const QString &e : emoji) {
        Cell c;
        c.key = e;
        c.glyph = e;
        c.accessibleName = m_model->nameOf(e);
        cells.append(std::move(c));
    }
    m_grid->setCells(std::move(cells));
    m_grid->scrollToTop();
    // An empty recents tab and a search that matched nothing say so instead of a blank grid.
    const bool nothing = emoji.isEmpty() && (m_searching || m_category == 0);
    // Sets the text even when the grid is shown, so a later language change and the accessible
    // name stay current.
    m_placeholderText = m_searching ? QStringLiteral("No emoji found") : QStringLiteral("No Recents");
    static_cast<QLabel *>(m_placeholder)->setText(i18n::tr(m_placeholderText));
    m_placeholder->setAccessibleName(i18n::tr(m_placeholderText));
    m_body->setCurrentWidget(nothing ? m_placeholder : static_cast<QWidget *>(m_grid));
}

void EmojiKeyboard::onSearchEdited(const QString &text)
{
    // Whitespace alone counts as no search. For example, "  " ends a search just like "".
    const bool searching = !text.trimmed().isEmpty();
    // If there was no search and still is none, nothing changes, so typing spaces does not reset
    // the grid's scroll.
    if (!searching && !m_searching)
        return;
    m_searching = searching;
    // -1 removes the highlight from every category tab while matches are shown; clearing the
    // search highlights m_category again.
    m_categories->setCurrent(searching ? -1 : m_category);
    refreshGrid();
}

void EmojiKeyboard::onBackspace()
{
    QString text = m_search->text();
    if (text.isEmpty()) {
        // With nothing to delete in the search, the press is passed on as backspacePressed.
        emit backspacePressed();
        return;
    }
    // One character, not one code unit: an emoji pasted into the search is two.
    int cut = int(text.size()) - 1;
    // For "a" followed by one surrogate-pair emoji (size 3), cut starts at 2; at(2) is a low
    // surrogate and at(1) a high one, so cut becomes 1 and "a" is left. For "ab", cut is 1.
    if (cut > 0 && text.at(cut).isLowSurrogate() && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    m_search->setText(text);
    // setText emits no textEdited, so the search is rerun by hand; deleting the last character
    // ends it and brings back the category.
    onSearchEdited(text);
}

void EmojiKeyboard::pick(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    // The recent is stored before the signal, so a receiver that reads the recents already sees
    // this emoji first.
    m_model->addRecent(emoji);
    emit emojiSelected(emoji);
}

namespace {

/// The five toned forms of one emoji, over the grid next to its cell. Arrows move, Enter
/// or a click picks, Escape or a click elsewhere closes.
class ToneStrip : public QFrame {
public:
    // onPick gets the chosen tone, or an empty string when the strip is to close with no choice.
    ToneStrip(QWidget *parent, const QStringList &tones, const EmojiKeyboardModel &model, int emojiPx,
              std::function<void(const QString &)> onPick)
        : QFrame(parent), m_onPick(std::move(onPick))
    {
        setObjectName(QStringLiteral("emojiTones"));
        setAccessibleName(QStringLiteral("Skin tones"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 6, 6, 6);
        row->setSpacing(2);
        for (int i = 0; i < tones.size(); ++i) {
            auto *b = new QToolButton(this);
            b->setObjectName(QStringLiteral("emojiTone:%1").arg(i));
            b->setText(emojiForDrawing(tones[i]));
            b->setFont(emojiFont(emojiPx));
            b->setAccessibleName(model.nameOf(tones[i]));
            b->setToolTip(model.nameOf(tones[i]));
            b->setFixedSize(emojiPx + 16, emojiPx + 16);
            b->setAutoRaise(true);
            b->setCursor(Qt::PointingHandCursor);
            const QString tone = tones[i];
            // The tone is captured by value, so each button keeps its own text.
            connect(b, &QToolButton::clicked, this, [this, tone] { m_onPick(tone); });
            m_buttons.append(b);
            row->addWidget(b);
        }
        // The filter watches every object in the application while the strip lives; Qt drops it
        // when the strip is destroyed.
        qApp->installEventFilter(this);
    }

    void focusFirst()
    {
        if (!m_buttons.isEmpty())
            m_buttons.first()->setFocus(Qt::TabFocusReason);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = tk::currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.divider, 1));
        p.setBrush(t.menu);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The strip watches the whole application: its own buttons' keys, and a press
        // anywhere but on the strip, which closes it.
        if (event->type() == QEvent::KeyPress) {
            // Only key presses on the strip's own buttons are handled; anything else gives -1 and
            // passes through.
            const int at = int(m_buttons.indexOf(qobject_cast<QToolButton *>(watched)));
            if (at >= 0)
                return handleKey(at, static_cast<QKeyEvent *>(event)->key());
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto *w = qobject_cast<QWidget *>(watched);
            // A press on the strip or on one of its buttons keeps it open.
            if (w && w != this && !isAncestorOf(w))
                QMetaObject::invokeMethod(
                    this, [this] { m_onPick(QString()); }, Qt::QueuedConnection);
        }
        // No event is consumed here, so a press outside still reaches its target, for example
        // another cell.
        return false;
    }

private:
    bool handleKey(int at, int key)
    {
        // In right-to-left layout the arrows swap, so Left moves to the next button.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int next = -1;
        switch (key) {
        case Qt::Key_Escape: m_onPick(QString()); return true;
        case Qt::Key_Return:
        // Enter goes through the button's click, so it takes the same path as a mouse pick.
        case Qt::Key_Enter: m_buttons[at]->click(); return true;
        case Qt::Key_Left: next = rtl ? at + 1 : at - 1; break;
        case Qt::Key_Right: next = rtl ? at - 1 : at + 1; break;
        case Qt::Key_Home: next = 0; break;
        case Qt::Key_End: next = int(m_buttons.size()) - 1; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return true; // the strip keeps the keyboard until it closes
        default: return false;
        }
        // A move past either end is ignored but still consumed. For example, Left on button 0 in
        // left-to-right layout gives -1, and the focus stays put.
        if (next >= 0 && next < m_buttons.size())
            m_buttons[next]->setFocus(Qt::TabFocusReason);
        return true;
    }

    std::function<void(const QString &)> m_onPick;
    QList<QToolButton *> m_buttons;
};

} // namespace

QWidget *EmojiKeyboard::toneChoices() const
{
    // The QPointer turns null once the strip is deleted, so this returns nullptr after it closes.
    return m_tones.data();
}

void EmojiKeyboard::closeTones()
{
    if (!m_tones)
        return;
    // Reads the focus before hiding, because hiding moves the focus away from the strip.
    const bool hadFocus = m_tones->isAncestorOf(QApplication::focusWidget());
    m_tones->hide();
    // Deleted later, not now, because closeTones is called from inside the strip's own handlers (a
    // button's click, its key filter).
    m_tones->deleteLater();
    m_tones = nullptr;
    if (hadFocus)
        m_grid->setFocus(Qt::OtherFocusReason);
}

void EmojiKeyboard::offerTones(const Cell &cell)
{
    const QStringList tones = m_model->tonesOf(cell.key);
    // Any open strip closes even when the newly pressed cell has no tones.
    closeTones();
    if (tones.isEmpty())
        return;
    auto *strip = new ToneStrip(this, tones, *m_model, m_config.emojiSize, [this](const QString &tone) {
        closeTones();
        if (!tone.isEmpty())
            pick(tone);
    });
    m_tones = strip;
    strip->adjustSize();
    // Over the row above the cell when there is room, else below it; inside the keyboard.
    const int row = int(m_grid->cellModel()->cells().indexOf(cell));
    const QRect cellRect =
        m_grid->cellRect(qMax(0, row)).translated(m_grid->viewport()->mapTo(this, QPoint()));
    // If the cell's top is at 30 and the strip is 48 high, y is -18, so the strip goes under the
    // cell (bottom + 1) instead.
    int y = cellRect.top() - strip->height();
    if (y < 0)
        y = cellRect.bottom() + 1;
    y = qBound(0, y, height() - strip->height());
    // The strip is centred on the cell, then kept inside. For example, with width 400, a strip 220
    // wide and the cell's centre at 380, 270 is clamped to 180.
    const int x = qBound(0, cellRect.center().x() - strip->width() / 2, qMax(0, width() - strip->width()));
    strip->move(x, y);
    strip->show();
    strip->raise();
    // The keyboard focus moves into the strip so that its arrow and Enter keys work at once.
    strip->focusFirst();
}
