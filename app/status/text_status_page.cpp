/*
 * Builds and runs the screen that composes a text status, where the page itself is the preview:
 * paintEvent fills it with m_bg, and applyStyle gives the field the chosen font and text colour.
 * Style changes arrive as TextStyleBar signals; handlers store them in the page's fields, reapply
 * the style and tell the bar what to mark as current. The emoji and symbol panels share one slot
 * under the toolbar, and at most one exists at a time. Posting and custom colour picking are
 * coroutines that test a guard on the page after each await before touching members.
 */
#include "status/text_status_page.h"

#include "core/i18n.h"
#include "status/status_api.h"
#include "status/status_logic.h"
#include "status/status_text_field.h"
#include "status/text_style_bar.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/keyboard.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"
#include "widgets/emoji_insert.h"
#include "widgets/emoji_keyboard.h"
#include "widgets/spinner.h"
#include "widgets/symbol_picker.h"
#include "widgets/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Height handed to both the emoji keyboard and the symbol picker, so switching between them keeps
// the screen's layout steady.
constexpr int kPanelHeight = 280;

} // namespace

// These forward to TextStyleBar, which owns the lists, so the page and its bar read the same
// swatch and font order.
const QList<QRgb> &TextStatusPage::backgroundSwatches()
{
    return TextStyleBar::backgroundSwatches();
}

const QList<QRgb> &TextStatusPage::textSwatches()
{
    return TextStyleBar::textSwatches();
}

const QStringList &TextStatusPage::fontLabels()
{
    return TextStyleBar::fontLabels();
}

// The toolbar must exist before applyStyle runs, because applyStyle calls m_toolbar->showSize; the
// panel box comes last, so panels open below the toolbar.
TextStatusPage::TextStatusPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("textStatusPage"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildTopBar());

    auto *middle = new QWidget(this);
    auto *mid = new QVBoxLayout(middle);
    mid->setContentsMargins(24, 8, 24, 8);
    m_field = new StatusTextField(middle);
    m_field->setObjectName(QStringLiteral("statusTextField"));
    emoji_panel::TextFieldController::of(m_field);
    // Mouse presses on a QTextEdit arrive at its viewport, so both objects are filtered to catch a
    // tap on the text.
    m_field->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    onLanguageChange(m_field, [this] {
        m_field->setAccessibleName(i18n::tr(QStringLiteral("Type a status")));
        // The hint takes the text colour at half opacity, read from m_color when the lambda runs.
        QColor hint = m_color;
        hint.setAlphaF(0.5);
        m_field->setHint(i18n::tr(QStringLiteral("Type a status")), hint);
    });
    mid->addWidget(m_field, 1);
    m_counter = new QLabel(middle);
    m_counter->setObjectName(QStringLiteral("statusCounter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mid->addWidget(m_counter);
    // The count is in UTF-16 units of the plain text, matching status_logic::kMaxTextUnits; for
    // example, five letters show "5/" followed by that limit.
    connect(m_field, &QTextEdit::textChanged, this, [this] {
        m_counter->setText(QStringLiteral("%1/%2").arg(m_field->toPlainText().size()).arg(status_logic::kMaxTextUnits));
    });
    col->addWidget(middle, 1);
    m_toolbar = buildToolbar();
    col->addWidget(m_toolbar);

    m_panelBox = new QVBoxLayout;
    m_panelBox->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_panelBox);

    // Set by hand because the field starts empty and no textChanged has fired yet.
    m_counter->setText(QStringLiteral("0/%1").arg(status_logic::kMaxTextUnits));
    applyStyle();
    refreshIcons();
    refreshSwatches();
    refreshChips();
    tk::setFirstFocus(m_field);
}

QTextEdit *TextStatusPage::field() const
{
    return m_field;
}

QWidget *TextStatusPage::buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("textStatusBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    // Shared look for the top bar's icon buttons: a transparent round button, a grey hover and a
    // blue ring when focused.
    const auto button = [bar](const QString &name) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setIconSize(QSize(24, 24));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 20px; padding: 8px; }"
                                        "QToolButton:hover { background: rgba(127,127,127,60); }"
                                        "QToolButton:focus { border: 2px solid #3B9EE6; }"));
        return b;
    };
    m_back = button(QStringLiteral("textStatusBack"));
    tk::setEscapeRole(m_back, tk::EscapeRole::Back);
    // Closes only when a navigator holds this page and reports it open; otherwise the click does
    // nothing.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (tk::Navigator *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->close(this);
    });
    row->addWidget(m_back);
    row->addStretch(1);
    m_spinner = new Spinner(24, bar);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_send = button(QStringLiteral("postTextStatus"));
    connect(m_send, &QToolButton::clicked, this, [this] { post(); });
    row->addWidget(m_send);
    m_emoji = button(QStringLiteral("emojiButton"));
    // Toggles: with panel 0 or 2 open, a click opens the emoji panel (1); with it already open, a
    // click closes it (0).
    connect(m_emoji, &QToolButton::clicked, this, [this] { setPanel(m_panel == 1 ? 0 : 1); });
    row->addWidget(m_emoji);
    m_symbols = button(QStringLiteral("symbolsButton"));
    connect(m_symbols, &QToolButton::clicked, this, [this] { setPanel(m_panel == 2 ? 0 : 2); });
    row->addWidget(m_symbols);
    onLanguageChange(bar, [this] {
        tk::setTip(m_back, i18n::tr(QStringLiteral("Back")));
        tk::setTip(m_send, i18n::tr(QStringLiteral("Post status")));
        tk::setTip(m_emoji, i18n::tr(QStringLiteral("Emoji")));
        tk::setTip(m_symbols, i18n::tr(QStringLiteral("Symbols")));
    });
    return bar;
}

TextStyleBar *TextStatusPage::buildToolbar()
{
    // The bar's slider starts at the page's current size, 30 by default.
    auto *bar = new TextStyleBar(m_size, this);
    connect(bar, &TextStyleBar::backgroundPicked, this, &TextStatusPage::setBackground);
    connect(bar, &TextStyleBar::textColourPicked, this, &TextStatusPage::setTextColour);
    connect(bar, &TextStyleBar::customAsked, this, [this](bool background) { custom(background); });
    // Slider values arrive as hundredths, so the size stays fractional here and is rounded only
    // for display.
    connect(bar, &TextStyleBar::sizeChanged, this, [this](double size) {
        m_size = size;
        applyStyle();
    });
    // refreshChips re-checks exactly the picked chip, so a click that unchecks an already chosen
    // font chip is undone.
    connect(bar, &TextStyleBar::fontPicked, this, [this](int font) {
        m_font = font;
        applyStyle();
        refreshChips();
    });
    connect(bar, &TextStyleBar::boldToggled, this, [this](bool on) {
        m_bold = on;
        applyStyle();
    });
    connect(bar, &TextStyleBar::italicToggled, this, [this](bool on) {
        m_italic = on;
        applyStyle();
    });
    return bar;
}

bool TextStatusPage::darkIcons() const
{
    // Depends on the background alone, so only setBackground needs to refresh the icons.
    return status_logic::darkIconsOn(m_bg);
}

void TextStatusPage::paintEvent(QPaintEvent *)
{
    // The fill is the post's background, so the transparent field and top bar show the colour the
    // viewer will see.
    QPainter(this).fillRect(rect(), m_bg);
}

// Rebuilds the field's look from every style field at once, so each handler only has to change one
// field and call this.
void TextStatusPage::applyStyle()
{
    status_logic::TextStyle style;
    style.bold = m_bold;
    style.colour = m_color;
    style.font = m_font;
    style.italic = m_italic;
    style.size = m_size;
    m_field->setFont(status_logic::fontOf(style));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, m_color);
    QColor hint = m_color;
    hint.setAlphaF(0.5);
    pal.setColor(QPalette::PlaceholderText, hint);
    m_field->setPalette(pal);
    // No frame, no fill, no focus border: the screen itself is the preview. The caret
    // takes the text colour.
    m_field->setStyleSheet(QStringLiteral("QTextEdit, QTextEdit:focus { background: transparent; border: none; color: %1; }")
                               .arg(m_color.name()));
    // The hint is set again because its colour follows the text colour at half opacity.
    m_field->setHint(i18n::tr(QStringLiteral("Type a status")), hint);
    m_field->setAlignmentAll();
    QColor counter = m_color;
    counter.setAlphaF(0.7);
    // HexArgb keeps the 0.7 alpha in the stylesheet; the default name() format would drop it.
    m_counter->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(counter.name(QColor::HexArgb)));
    m_toolbar->showSize(m_size);
}

void TextStatusPage::refreshIcons()
{
    // Black at 87%, as an opaque colour: the icons are drawn from SVG, where a colour with
    // alpha is not read the same way.
    const QColor tint = darkIcons() ? QColor(0xFF212121) : QColor(Qt::white);
    // Under a right-to-left layout the back button points the other way, so it uses the "forward"
    // icon.
    m_back->setIcon(tk::icon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("forward") : QStringLiteral("back"), tint));
    m_send->setIcon(tk::icon(QStringLiteral("send"), tint));
    // While a panel is open, its button shows a keyboard icon, meaning a second click returns to
    // typing.
    m_emoji->setIcon(tk::icon(m_panel == 1 ? QStringLiteral("keyboard") : QStringLiteral("emoji"), tint));
    m_symbols->setIcon(tk::icon(m_panel == 2 ? QStringLiteral("keyboard") : QStringLiteral("star"), tint));
    m_spinner->setColour(tint);
}

void TextStatusPage::refreshSwatches()
{
    m_toolbar->showColours(m_bg, m_color);
}

void TextStatusPage::refreshChips()
{
    m_toolbar->showFont(m_font);
}

// Only icons and swatch rings change; update() repaints the background through paintEvent.
void TextStatusPage::setBackground(const QColor &colour)
{
    m_bg = colour;
    refreshIcons();
    refreshSwatches();
    update();
}

// applyStyle recolours the field, hint and counter; icons are left alone because they depend only
// on m_bg.
void TextStatusPage::setTextColour(const QColor &colour)
{
    m_color = colour;
    applyStyle();
    refreshSwatches();
}

// Panel 0 is none, 1 the emoji keyboard, 2 the symbol picker; any other value leaves the slot
// empty while still storing it in m_panel.
void TextStatusPage::setPanel(int panel)
{
    // Stops a repeated request from deleting and rebuilding the same panel.
    if (panel == m_panel)
        return;
    m_panel = panel;
    // A panel is built when it opens and dropped when it closes.
    delete m_panelWidget;
    m_panelWidget = nullptr;
    if (panel == 1) {
        EmojiKeyboard::Config config;
        config.height = kPanelHeight;
        config.gridColor = QColor(); // the theme's card colour
        auto *keyboard = new EmojiKeyboard(config, this);
        keyboard->setObjectName(QStringLiteral("statusEmojiKeyboard"));
        connect(keyboard, &EmojiKeyboard::emojiSelected, this, [this](const QString &emoji) {
            emoji_panel::pickEmoji(emoji_panel::TextFieldController::of(m_field), m_field, emoji);
        });
        m_panelWidget = keyboard;
    } else if (panel == 2) {
        auto *symbols = new SymbolPicker(
            [this](const QString &symbol) {
                emoji_panel::pickEmoji(emoji_panel::TextFieldController::of(m_field), m_field, symbol);
            },
            kPanelHeight, this);
        symbols->setObjectName(QStringLiteral("statusSymbolPicker"));
        m_panelWidget = symbols;
    }
    if (m_panelWidget) {
        // The panel stands on the theme's card colour, not on the post's background.
        m_panelWidget->setAutoFillBackground(true);
        QPalette pal = m_panelWidget->palette();
        pal.setColor(QPalette::Window, tk::currentTheme().card);
        m_panelWidget->setPalette(pal);
        m_panelBox->addWidget(m_panelWidget);
    }
    refreshIcons();
}

bool TextStatusPage::eventFilter(QObject *watched, QEvent *event)
{
    // A press in the text closes any open panel, and the event still goes on to the field.
    if ((watched == m_field || watched == m_field->viewport()) && event->type() == QEvent::MouseButtonPress)
        setPanel(0);
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> TextStatusPage::custom(bool background)
{
    // The guard is tested after the dialog because the page may be gone by the time it resolves; a
    // cancelled dialog changes nothing.
    auto self = tk::guard(this);
    const std::optional<QColor> picked = co_await pickCustom(background ? m_bg : m_color);
    if (!self || !picked)
        co_return;
    background ? setBackground(*picked) : setTextColour(*picked);
}

QCoro::Task<std::optional<QColor>> TextStatusPage::pickCustom(QColor current)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("colourPicker"));
    auto *col = new QVBoxLayout(content);
    col->setSpacing(8);
    auto *preview = new QLabel(content);
    preview->setObjectName(QStringLiteral("colourPreview"));
    preview->setFixedHeight(56);
    col->addWidget(preview);
    // Achromatic colours (the default white) have no hue: -1, read as 0.
    const double hue = qBound(0.0, current.hsvHueF(), 1.0) * 360.0;
    const double sat = qBound(0.0, current.hsvSaturationF(), 1.0);
    const double val = qBound(0.0, current.valueF(), 1.0);
    struct Spec {
        const char *label;
        const char *name;
        int max;
        int value;
    };
    const Spec specs[] = {{"Colour", "hueSlider", 360, int(std::lround(hue))},
                          {"Strength", "saturationSlider", 1000, int(std::lround(sat * 1000))},
                          {"Light", "valueSlider", 1000, int(std::lround(val * 1000))}};
    QList<QSlider *> sliders;
    for (const Spec &s : specs) {
        auto *label = new Text(QString::fromLatin1(s.label), content);
        col->addWidget(label);
        auto *slider = new QSlider(Qt::Horizontal, content);
        slider->setObjectName(QString::fromLatin1(s.name));
        slider->setRange(0, s.max);
        slider->setValue(s.value);
        slider->setAccessibleName(i18n::tr(QString::fromLatin1(s.label)));
        col->addWidget(slider);
        sliders.append(slider);
    }
    const auto built = [sliders] {
        // Converts the sliders back to HSV fractions; for example, hue 180, strength 500 and light
        // 1000 give fromHsvF(0.5, 0.5, 1.0). Hue is capped at 359 so its fraction stays below 1.0.
        return QColor::fromHsvF(qMin(sliders[0]->value(), 359) / 360.0, sliders[1]->value() / 1000.0,
                                sliders[2]->value() / 1000.0);
    };
    const auto repaint = [preview, built] {
        preview->setStyleSheet(QStringLiteral("background: %1; border: 1px solid rgba(127,127,127,120); border-radius: 10px;")
                                   .arg(built().name()));
    };
    repaint();
    // Every slider move repaints the preview from all three current values.
    for (QSlider *slider : sliders)
        connect(slider, &QSlider::valueChanged, preview, repaint);

    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Pick a colour"));
    spec.objectName = QStringLiteral("pickColourDialog");
    spec.content = content;
    tk::DialogAction cancel;
    cancel.text = i18n::tr(QStringLiteral("Cancel"));
    cancel.objectName = QStringLiteral("cancelColour");
    tk::DialogAction use;
    use.text = i18n::tr(QStringLiteral("Use"));
    use.role = tk::ActionRole::Primary;
    use.objectName = QStringLiteral("useColour");
    // Only the Use action resolves to a colour, read from the sliders at the moment it is chosen.
    use.resolve = [built]() -> tk::Result { return QVariant(built()); };
    spec.actions = {cancel, use};
    const tk::Result answer = co_await tk::showDialog(this, spec);
    // Only a result stored as a QColor is accepted; a value that merely converts to one gives no
    // colour.
    if (!answer || !answer->canConvert<QColor>() || answer->typeId() != QMetaType::QColor)
        co_return std::nullopt;
    co_return answer->value<QColor>();
}

QCoro::Task<> TextStatusPage::post()
{
    // Posts the trimmed text with the background hex and a style string; m_posting blocks a second
    // post while one is pending.
    auto self = tk::guard(this);
    const QString t = m_field->toPlainText().trimmed();
    // Blank text or a post already under way returns without doing anything.
    if (t.isEmpty() || m_posting)
        co_return;
    m_posting = true;
    m_send->hide();
    m_spinner->show();
    const QString style = status_logic::styleText(m_color, m_size, m_font, m_bold, m_italic);
    const bool ok = co_await status_api::postStatus(status_api::textBody(t, status_logic::toHex(m_bg), style));
    if (!self)
        co_return;
    if (ok) {
        // On success the page closes with true and keeps the spinner showing, since no further
        // input is expected.
        if (tk::Navigator *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->close(this, QVariant(true));
        co_return;
    }
    // A failed post restores the send button, keeps the text and style, and tells the user.
    m_posting = false;
    m_spinner->hide();
    m_send->show();
    tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not post the status")));
}
