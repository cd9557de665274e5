#include "toolkit/theme.h"

#include "toolkit/icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QPalette>
#include <QPen>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextCharFormat>
#include <QStyle>
#include <QWidget>

static void initToolkitResources()
{
    Q_INIT_RESOURCE(toolkit);
}

namespace tk {

namespace {

/// A colour of the seed's hue at a tone (0 black .. 100 white). HSL lightness stands in
/// for perceptual tone; saturation falls off towards the ends like a tonal palette.
QColor tone(const QColor &seed, double chroma, int t)
{
    const double hue = qMax(0.0, seed.hslHueF());
    const double l = t / 100.0;
    const double edge = 1.0 - qAbs(l - 0.5) * 0.9;
    return QColor::fromHslF(hue, qBound(0.0, chroma * edge, 1.0), qBound(0.0, l, 1.0));
}

QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 2);
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

Theme makeDefault()
{
    Theme t;
    t.scheme = ColorScheme::fromSeed(QColor(0xFF0E7A55), false);
    t.background = Qt::white;
    t.canvas = Qt::white;
    t.text = t.scheme.onSurface;
    t.secondaryText = t.scheme.onSurfaceVariant;
    t.icon = t.scheme.onSurfaceVariant;
    t.fab = t.filledButton = t.scheme.primary;
    t.onFab = t.onFilledButton = t.scheme.onPrimary;
    t.tonalButton = t.scheme.secondaryContainer;
    t.onTonalButton = t.scheme.onSecondaryContainer;
    t.textButton = t.scheme.primary;
    t.card = t.dialog = t.sheet = t.menu = Qt::white;
    t.cardBorder = t.divider = t.scheme.outlineVariant;
    t.inputFill = t.scheme.surfaceVariant;
    t.inputFocusBorder = t.scheme.primary;
    t.appBar = t.scheme.primary;
    t.onAppBar = Qt::white;
    return t;
}

/// Draws the link the keyboard is on inside a label or text view with the ring and a tint
/// in the palette's highlight colour; the style's own mark is a faint dotted frame.
class FocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_TextControl_FocusIndicatorTextCharFormat && option) {
            if (auto *variant = qstyleoption_cast<QStyleHintReturnVariant *>(returned)) {
                const QColor ring = option->palette.color(QPalette::Highlight);
                QColor tint = ring;
                tint.setAlphaF(0.16);
                QTextCharFormat format;
                format.setBackground(tint);
                format.setProperty(QTextFormat::OutlinePen, QPen(ring, 2));
                variant->variant = format;
            }
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

Theme &current()
{
    static Theme theme = makeDefault();
    return theme;
}

} // namespace

ColorScheme ColorScheme::fromSeed(const QColor &seed, bool dark)
{
    const double chroma = qMax(0.35, seed.hslSaturationF());
    const double neutral = 0.08;
    ColorScheme s;
    s.dark = dark;
    s.primary = tone(seed, chroma, dark ? 78 : 32);
    s.onPrimary = dark ? tone(seed, chroma, 12) : QColor(Qt::white);
    s.primaryContainer = tone(seed, chroma, dark ? 24 : 88);
    s.onPrimaryContainer = tone(seed, chroma, dark ? 90 : 10);
    s.secondary = tone(seed, chroma * 0.45, dark ? 76 : 36);
    s.onSecondary = dark ? tone(seed, chroma * 0.45, 14) : QColor(Qt::white);
    s.secondaryContainer = tone(seed, chroma * 0.45, dark ? 26 : 90);
    s.onSecondaryContainer = tone(seed, chroma * 0.45, dark ? 90 : 12);
    s.surface = tone(seed, neutral, dark ? 7 : 98);
    s.onSurface = tone(seed, neutral, dark ? 90 : 10);
    s.surfaceVariant = tone(seed, neutral * 2, dark ? 20 : 93);
    s.onSurfaceVariant = tone(seed, neutral * 2, dark ? 76 : 34);
    s.surfaceContainer = tone(seed, neutral, dark ? 12 : 95);
    s.outline = tone(seed, neutral * 2, dark ? 58 : 52);
    s.outlineVariant = tone(seed, neutral * 2, dark ? 28 : 84);
    s.error = dark ? QColor(0xFFF2B8B5) : QColor(0xFFB3261E);
    s.onError = dark ? QColor(0xFF601410) : QColor(Qt::white);
    return s;
}

const Theme &currentTheme()
{
    return current();
}

QString styleSheetFor(const Theme &t)
{
    const auto &s = t.scheme;
    const QString hover = css(withAlpha(t.text, 0.08));
    const QString pressed = css(withAlpha(t.text, 0.14));
    QString q;
    q += QStringLiteral(
             "QToolTip { color: %1; background: %2; border: none; padding: 6px 8px; border-radius: 6px; }\n")
             .arg(css(t.onBottomMessage), css(t.bottomMessage));
    q += QStringLiteral("*[tkRole=\"page\"] { background: %1; }\n").arg(css(t.background));
    // Buttons: stadium filled, tonal, outlined, text and icon buttons. A filled button names
    // its alignment: without it, right to left for the whole application, the style sheet
    // drew the text at the far edge and the icon alone in the middle.
    //
    // Keyboard focus shows as a 2 px ring. Every button keeps a transparent 2 px border, so
    // the ring takes no room of its own and nothing moves when the focus arrives; on a
    // filled button the ring is in the text colour, so it stands out from the fill.
    const QString ring = css(t.focusRing.isValid() ? t.focusRing : s.primary);
    const QString focusTint = css(withAlpha(t.focusRing.isValid() ? t.focusRing : s.primary, 0.14));
    // Our ring replaces the style's own dotted frame (drawn inside, and faint).
    q += QStringLiteral("QPushButton[tkRole], QToolButton[tkRole], QCheckBox, QRadioButton { outline: none; }\n");
    q +=
        QStringLiteral(
            "QPushButton[tkRole=\"filled\"] { background: %1; color: %2; border: 2px solid transparent;"
            " border-radius: 24px; padding: 0 22px; min-height: 44px; font-weight: 600; text-align: center; }\n"
            "QPushButton[tkRole=\"filled\"]:hover { background: %3; }\n"
            "QPushButton[tkRole=\"filled\"]:pressed { background: %4; }\n"
            "QPushButton[tkRole=\"filled\"]:focus { background: %4; border-color: %7; }\n"
            "QPushButton[tkRole=\"filled\"]:disabled { background: %5; color: %6; }\n")
            .arg(css(t.filledButton), css(t.onFilledButton), css(t.filledButton.lighter(110)),
                 css(t.filledButton.darker(t.dark ? 125 : 130)), css(withAlpha(t.text, 0.12)),
                 css(withAlpha(t.text, 0.38)), css(t.text));
    q += QStringLiteral(
             "QPushButton[tkRole=\"tonal\"] { background: %1; color: %2; border: 2px solid transparent;"
             " border-radius: 20px; padding: 0 16px; min-height: 36px; font-weight: 600; }\n"
             "QPushButton[tkRole=\"tonal\"]:hover { background: %3; }\n"
             "QPushButton[tkRole=\"tonal\"]:focus { border-color: %4; }\n")
             .arg(css(t.tonalButton), css(t.onTonalButton), css(t.tonalButton.darker(104)), ring);
    // The outline's own 1 px grows to the ring's 2 px inside the same box.
    q += QStringLiteral(
             "QPushButton[tkRole=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2;"
             " margin: 1px; border-radius: 19px; padding: 0 17px; min-height: 36px; font-weight: 600; }\n"
             "QPushButton[tkRole=\"outlined\"]:hover { background: %3; }\n"
             "QPushButton[tkRole=\"outlined\"]:focus { border: 2px solid %4; margin: 0; border-radius: 20px;"
             " background: %5; }\n")
             .arg(css(t.textButton), css(s.outline), hover, ring, focusTint);
    q += QStringLiteral(
             "QPushButton[tkRole=\"textButton\"], QPushButton[tkRole=\"dangerButton\"] { background: "
             "transparent;"
             " border: 2px solid transparent; border-radius: 18px; padding: 0 12px; min-height: 32px;"
             " font-weight: 600; }\n"
             "QPushButton[tkRole=\"textButton\"] { color: %1; }\n"
             "QPushButton[tkRole=\"dangerButton\"] { color: %2; }\n"
             "QPushButton[tkRole=\"textButton\"]:hover, QPushButton[tkRole=\"dangerButton\"]:hover { "
             "background: %3; }\n"
             "QPushButton[tkRole=\"textButton\"]:focus { border-color: %5; background: %6; }\n"
             "QPushButton[tkRole=\"dangerButton\"]:focus { border-color: %2; background: %3; }\n"
             "QPushButton[tkRole=\"textButton\"]:disabled { color: %4; }\n")
             .arg(css(t.textButton), css(s.error), hover, css(withAlpha(t.text, 0.38)), ring, focusTint);
    q +=
        QStringLiteral(
            "QToolButton[tkRole=\"iconButton\"] { background: transparent; border: 2px solid transparent;"
            " border-radius: 20px; padding: 6px; }\n"
            "QToolButton[tkRole=\"iconButton\"]:hover { background: %1; }\n"
            "QToolButton[tkRole=\"iconButton\"]:pressed { background: %2; }\n"
            "QToolButton[tkRole=\"iconButton\"]:focus { border-color: %3; background: %4; }\n")
            .arg(hover, pressed, ring, focusTint);
    q += QStringLiteral(
             "QPushButton[tkRole=\"fab\"] { background: %1; color: %2; border: 2px solid transparent;"
             " border-radius: 16px; min-width: 52px; min-height: 52px; }\n"
             "QPushButton[tkRole=\"fab\"]:focus { background: %3; border-color: %4; }\n")
             .arg(css(t.fab), css(t.onFab), css(t.fab.darker(t.dark ? 125 : 130)), css(t.text));
    // Cards and inputs.
    q += QStringLiteral(
             "*[tkRole=\"card\"] { background: %1; border: 1px solid %2; border-radius: %3px; }\n")
             .arg(css(t.card), css(t.cardBorder))
             .arg(t.cardRadius);
    q += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox { background: %1; color: %2;"
             " border: 2px solid transparent; border-radius: %3px; padding: 10px 12px;"
             " selection-background-color: %4; selection-color: %5; }\n"
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus"
             " { border: 2px solid %6; }\n")
             .arg(css(t.inputFill), css(t.text))
             .arg(t.inputRadius)
             .arg(css(s.primary), css(s.onPrimary), css(t.inputFocusBorder));
    // A ticked box is the filled buttons' green with the white tick: on the dark theme's
    // light primary the tick vanished. The focus ring goes round box and label.
    q += QStringLiteral(
             "QCheckBox, QRadioButton { color: %1; spacing: 10px; border: 2px solid transparent;"
             " border-radius: 6px; padding: 2px; }\n"
             "QCheckBox:focus, QRadioButton:focus { border-color: %4; }\n"
             "QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid %2; border-radius: 3px;"
             " background: transparent; }\n"
             "QCheckBox::indicator:checked { background: %3; border-color: %3; image: url(:/tk/check.svg); "
             "}\n")
             .arg(css(t.text), css(s.onSurfaceVariant), css(t.filledButton), ring);
    // List rows: the row the keyboard is on carries the ring (Qt's dotted frame is off).
    // The current row is tinted and keeps the text colour: the style's own highlight text
    // (white) stayed on a row whose highlight the item rule had taken away.
    q += QStringLiteral("QListView { outline: none; }\n"
                        "QListView::item { border: 2px solid transparent; border-radius: 10px; }\n"
                        "QListView::item:hover { background: %3; }\n"
                        "QListView::item:selected { background: %2; color: %4; }\n"
                        "QListView::item:focus { border-color: %1; }\n")
             .arg(ring, css(withAlpha(s.primary, t.dark ? 0.30 : 0.16)), hover, css(t.text));
    // A page of text that takes the keyboard to scroll shows it has it.
    q += QStringLiteral("QScrollArea[tkRole=\"document\"] { border: 2px solid transparent; }\n"
                        "QScrollArea[tkRole=\"document\"]:focus { border-color: %1; }\n")
             .arg(ring);
    // Overlays.
    q += QStringLiteral("QFrame[tkRole=\"dialogPanel\"] { background: %1; border-radius: %2px; }\n"
                        "QLabel[tkRole=\"dialogTitle\"] { color: %3; font-size: 20px; font-weight: 500; }\n"
                        "QLabel[tkRole=\"dialogMessage\"] { color: %4; font-size: 15px; }\n")
             .arg(css(t.dialog))
             .arg(t.dialogRadius)
             .arg(css(t.text), css(t.secondaryText));
    q += QStringLiteral("QFrame[tkRole=\"sheetPanel\"] { background: %1; border-top-left-radius: 20px;"
                        " border-top-right-radius: 20px; }\n"
                        "QFrame[tkRole=\"sheetHandle\"] { background: %2; border-radius: 2px; }\n"
                        "QLabel[tkRole=\"sheetTitle\"] { color: %3; font-size: 16px; font-weight: 600; "
                        "padding: 4px 24px 10px 24px; }\n")
             .arg(css(t.sheet), css(s.outlineVariant), css(t.text));
    q += QStringLiteral(
             "QFrame[tkRole=\"menuPanel\"] { background: %1; border-radius: 10px; border: 1px solid %2; }\n")
             .arg(css(t.menu), css(withAlpha(s.outline, 0.25)));
    q +=
        QStringLiteral("QPushButton[tkRole=\"menuItem\"], QPushButton[tkRole=\"menuItemDanger\"], "
                       "QPushButton[tkRole=\"sheetItem\"]"
                       " { background: transparent; border: 2px solid transparent; border-radius: 8px;"
                       " text-align: left; color: %1; font-size: 15px; }\n"
                       // An entry is a 48 px target: 28 px of content, the padding and the ring's border.
                       "QPushButton[tkRole=\"menuItem\"], QPushButton[tkRole=\"menuItemDanger\"] { padding: "
                       "8px 18px; min-height: 28px; }\n"
                       "QPushButton[tkRole=\"sheetItem\"] { padding: 12px 22px; }\n"
                       "QPushButton[tkRole=\"menuItemDanger\"] { color: %2; }\n"
                       "QPushButton[tkRole=\"menuItem\"]:hover, QPushButton[tkRole=\"menuItemDanger\"]:hover,"
                       " QPushButton[tkRole=\"sheetItem\"]:hover { background: %3; }\n"
                       "QPushButton[tkRole=\"menuItem\"]:disabled { color: %4; }\n"
                       "QPushButton[tkRole=\"menuItem\"]:focus, QPushButton[tkRole=\"menuItemDanger\"]:focus,"
                       " QPushButton[tkRole=\"sheetItem\"]:focus { border-color: %5; background: %6; }\n")
            .arg(css(t.text), css(s.error), hover, css(withAlpha(t.text, 0.38)), ring, focusTint);
    q += QStringLiteral("QFrame[tkRole=\"bottomMessage\"] { background: %1; border-radius: %2px; }\n"
                        "QLabel[tkRole=\"bottomMessageText\"] { color: %3; font-size: 14px; }\n")
             .arg(css(t.bottomMessage))
             .arg(t.bottomMessageRadius)
             .arg(css(t.onBottomMessage));
    // App bar and text roles.
    q += QStringLiteral("*[tkRole=\"appBar\"] { background: %1; }\n"
                        "QLabel[tkRole=\"appBarTitle\"] { color: %2; font-size: %3px; font-weight: 500; }\n"
                        "QLabel[tkRole=\"appBarSubtitle\"] { color: %4; font-size: 12px; }\n")
             .arg(css(t.appBar), css(t.onAppBar))
             .arg(t.appBarTitlePixelSize)
             .arg(css(withAlpha(t.onAppBar, 0.8)));
    // On the bar's own colour the ring is in the bar's text colour.
    q += QStringLiteral("QToolButton[tkRole=\"appBarButton\"] { background: transparent;"
                        " border: 2px solid transparent; border-radius: 20px; padding: 6px; }\n"
                        "QToolButton[tkRole=\"appBarButton\"]:hover { background: %1; }\n"
                        "QToolButton[tkRole=\"appBarButton\"]:focus { border-color: %2; background: %1; }\n")
             .arg(css(withAlpha(t.onAppBar, 0.12)), css(t.onAppBar));
    q += QStringLiteral("QLabel[tkRole=\"headline\"] { color: %1; font-size: 26px; font-weight: 500; }\n"
                        "QLabel[tkRole=\"title\"] { color: %1; font-size: 16px; font-weight: 600; }\n"
                        "QLabel[tkRole=\"caption\"] { color: %2; font-size: 13px; }\n"
                        "QLabel[tkRole=\"link\"] { color: %3; }\n")
             .arg(css(t.text), css(t.secondaryText), css(t.link));
    q += QStringLiteral("QFrame[tkRole=\"divider\"] { background: %1; border: none; min-height: 1px; "
                        "max-height: 1px; }\n")
             .arg(css(t.divider));
    q += QStringLiteral(
             "QScrollArea { background: transparent; border: none; }\n"
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(css(withAlpha(t.text, 0.25)));
    return q;
}

void applyTheme(const Theme &theme)
{
    static bool resources = false;
    if (!resources) {
        initToolkitResources();
        resources = true;
    }
    current() = theme;
    QPalette p;
    p.setColor(QPalette::Window, theme.background);
    p.setColor(QPalette::WindowText, theme.text);
    p.setColor(QPalette::Base, theme.inputFill);
    p.setColor(QPalette::AlternateBase, theme.scheme.surfaceContainer);
    p.setColor(QPalette::Text, theme.text);
    p.setColor(QPalette::Button, theme.scheme.surfaceContainer);
    p.setColor(QPalette::ButtonText, theme.text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, theme.scheme.primary);
    p.setColor(QPalette::HighlightedText, theme.scheme.onPrimary);
    p.setColor(QPalette::PlaceholderText, theme.secondaryText);
    p.setColor(QPalette::Link, theme.link);
    p.setColor(QPalette::ToolTipBase, theme.bottomMessage);
    p.setColor(QPalette::ToolTipText, theme.onBottomMessage);
    p.setColor(QPalette::Mid, theme.divider);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor c = theme.text;
        c.setAlphaF(0.38);
        p.setColor(QPalette::Disabled, role, c);
    }
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        static bool focusStyle = false;
        if (!focusStyle) {
            // Under the style sheet, which wraps whatever style the application has.
            focusStyle = true;
            QApplication::setStyle(new FocusStyle(QStyleFactory::create(QApplication::style()->name())));
        }
        QApplication::setPalette(p);
        app->setStyleSheet(styleSheetFor(theme));
    }
    emit ThemeNotifier::instance()->changed();
}

void setRole(QWidget *w, const char *role)
{
    if (!w)
        return;
    w->setProperty("tkRole", QString::fromLatin1(role));
    // A styled button takes the keyboard from Tab, not from a click: the ring then shows
    // where the keyboard is, and a click leaves typing in the field it was in.
    if (qobject_cast<QAbstractButton *>(w) && w->focusPolicy() == Qt::StrongFocus)
        w->setFocusPolicy(Qt::TabFocus);
    // A role set after the widget was polished needs a re-polish to take effect.
    if (w->style() && w->testAttribute(Qt::WA_WState_Polished)) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

void onThemeChange(QObject *context, std::function<void()> apply)
{
    if (!context || !apply)
        return;
    apply();
    QObject::connect(ThemeNotifier::instance(), &ThemeNotifier::changed, context, std::move(apply));
}

void makeSearchField(QLineEdit *edit, const QString &accessibleName)
{
    if (!edit)
        return;
    setRole(edit, "search");
    edit->setAccessibleName(accessibleName);
    if (edit->property("tkSearchIcon").toBool())
        return;
    edit->setProperty("tkSearchIcon", true);
    QAction *mark = edit->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    mark->setText(accessibleName);
    // The field makes a small button for the icon; it only marks the field.
    for (auto *button : edit->findChildren<QToolButton *>()) {
        if (button->defaultAction() == mark) {
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
    QObject::connect(ThemeNotifier::instance(), &ThemeNotifier::changed, mark,
                     [mark] { mark->setIcon(icon(QStringLiteral("search"))); });
}

ThemeNotifier *ThemeNotifier::instance()
{
    static ThemeNotifier notifier;
    return &notifier;
}

} // namespace tk
