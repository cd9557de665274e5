/*
 * Builds the style band of the text status editor and turns clicks into signals without storing
 * any style itself. Each colour row is a list of Swatch buttons from a static palette, followed by
 * a colourless Swatch that asks for a custom colour. The size row maps a slider in hundredths to a
 * fractional size, and the chip row holds one Chip per font label plus bold and italic chips. The
 * editor keeps the chosen style and calls showColours, showFont and showSize to mark what is
 * current.
 */
#include "status/text_style_bar.h"

#include "core/i18n.h"
#include "status/status_logic.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"

#include <QAbstractButton>
#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

// Slider steps per unit of size: value 3000 stands for size 30.00.
constexpr int kSliderScale = 100;

/// A round colour swatch (or, without a colour, the custom colour's rainbow button).
class Swatch : public QAbstractButton {
public:
    // Without a colour, the swatch draws the rainbow sweep and a palette icon and acts as the
    // custom colour button.
    Swatch(std::optional<QColor> colour, QWidget *parent) : QAbstractButton(parent), m_colour(colour)
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setCheckable(false);
    }
    void setCurrent(bool current)
    {
        m_current = current;
        setProperty("current", current);
        update();
    }
    bool current() const { return m_current; }
    std::optional<QColor> colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The disc is inset 4 pixels so the shadow, ring and focus outline fit inside the 40 by 40
        // button.
        const QRectF disc = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50)); // a light shadow
        // The shadow is the same disc drawn 1.2 pixels lower, under the fill.
        p.drawEllipse(disc.translated(0, 1.2));
        if (m_colour) {
            p.setBrush(*m_colour);
        } else {
            // The sweep starts at 90 degrees, and its seven stops are spaced evenly as i/6; for
            // example, cyan (i = 3) sits at 0.5, and red closes the circle at both ends.
            QConicalGradient sweep(disc.center(), 90);
            const QList<QColor> stops = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(0xFF8E24AA), Qt::red};
            for (int i = 0; i < stops.size(); ++i)
                sweep.setColorAt(double(i) / (stops.size() - 1), stops[i]);
            p.setBrush(sweep);
        }
        // The current swatch gets a 3-pixel white ring, inset 1.5 pixels so the thick stroke stays
        // on the disc; the others get a faint 1-pixel edge.
        p.setPen(m_current ? QPen(Qt::white, 3) : QPen(QColor(255, 255, 255, 110), 1));
        p.drawEllipse(m_current ? disc.adjusted(1.5, 1.5, -1.5, -1.5) : disc.adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_colour)
            tk::icon(QStringLiteral("palette"), QColor(Qt::white)).paint(&p, disc.adjusted(7, 7, -7, -7).toRect());
        // The dashed focus ring circles the whole button, outside the disc.
        if (hasFocus()) {
            p.setPen(QPen(QColor(0xFF3B9EE6), 2, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    std::optional<QColor> m_colour;
    bool m_current = false;
};

/// A chip of the font row: a label in its own font, green when chosen (B and I amber).
class Chip : public QAbstractButton {
public:
    // Checkable, so a click flips its checked state before the signal is handled; the label is
    // drawn in the chip's own font.
    Chip(QString label, QFont font, QColor onColour, QWidget *parent)
        : QAbstractButton(parent), m_label(std::move(label)), m_onColour(onColour)
    {
        setFont(font);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(m_label);
    }
    void setLabel(const QString &label)
    {
        m_label = label;
        setAccessibleName(label);
        updateGeometry();
        update();
    }
    // The width is the label's advance plus 28 pixels of padding, and the height is fixed at 34,
    // so translated labels resize the chip.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(m_label) + 28, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // An unchecked chip is a faint outlined pill; a checked chip fills with its on colour.
        p.setPen(isChecked() ? Qt::NoPen : QPen(QColor(255, 255, 255, 140), 1));
        p.setBrush(isChecked() ? m_onColour : QColor(255, 255, 255, 25));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // On a light on colour, the letter is drawn in near-black, using the same test as the
        // editor's icons.
        const bool darkLetter = isChecked() && status_logic::darkIconsOn(m_onColour);
        p.setPen(darkLetter ? QColor(0, 0, 0, 222) : QColor(Qt::white));
        p.setFont(font());
        p.drawText(r, Qt::AlignCenter, m_label);
        if (hasFocus()) {
            p.setPen(QPen(QColor(0xFF3B9EE6), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r.height() / 2, r.height() / 2);
        }
    }

private:
    QString m_label;
    QColor m_onColour;
};

// The minimum width of 86 lines up the content of the labelled rows.
QLabel *rowLabel(const QString &english, QWidget *parent)
{
    auto *label = new Text(english, parent);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 600;"));
    label->setMinimumWidth(86);
    return label;
}

// Wraps a row so it scrolls sideways when wider than the bar, with no vertical scrolling.
QWidget *scrollingRow(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    // Not resizable, so the content keeps its own width; callers must size it, as adjustSize does,
    // before wrapping it.
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"
                                       "QScrollBar:horizontal { height: 4px; background: transparent; }"
                                       "QScrollBar::handle:horizontal { background: rgba(255,255,255,90); border-radius: 2px; }"));
    area->viewport()->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    // The extra 6 pixels leave room for the 4-pixel horizontal scroll bar under the content.
    area->setFixedHeight(content->sizeHint().height() + 6);
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

} // namespace

// Built once on first call; the order here is the order of the buttons and of their bgSwatch and
// textSwatch numbers.
const QList<QRgb> &TextStyleBar::backgroundSwatches()
{
    static const QList<QRgb> list = {0xFF0E7A55, 0xFF19A35B, 0xFF1F6FEB, 0xFF3B9EE6, 0xFF00897B, 0xFF8E44AD,
                                     0xFFAD1457, 0xFFC0392B, 0xFFD35400, 0xFFF5A524, 0xFFB8860B, 0xFF6D4C41,
                                     0xFF2C3E50, 0xFF212121, 0xFF607D8B, 0xFFFFFFFF};
    return list;
}

const QList<QRgb> &TextStyleBar::textSwatches()
{
    static const QList<QRgb> list = {0xFFFFFFFF, 0xFF000000, 0xFFFFEB3B, 0xFFFF8A80,
                                     0xFF80D8FF, 0xFFB9F6CA, 0xFFEA80FC, 0xFFFFB74D};
    return list;
}

const QStringList &TextStyleBar::fontLabels()
{
    static const QStringList list = {QStringLiteral("Normal"), QStringLiteral("Serif"), QStringLiteral("Mono"),
                                     QStringLiteral("Script"), QStringLiteral("Rounded")};
    return list;
}

// Rows are built top to bottom: background, text colour, size, then the chip row, which has no row
// label.
TextStyleBar::TextStyleBar(double size, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("textStatusToolbar"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 110));
    setPalette(pal);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(4);

    // Puts a fixed-width label to the left of a row that takes the remaining width.
    const auto labelled = [this, col](const QString &label, QWidget *content) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(rowLabel(label, this));
        row->addWidget(content, 1);
        col->addLayout(row);
    };
    labelled(QStringLiteral("Background"), swatches(backgroundSwatches(), true));
    labelled(QStringLiteral("Text colour"), swatches(textSwatches(), false));
    labelled(QStringLiteral("Size"), sizeRow(size));
    col->addWidget(scrollingRow(chips(), this));
}

// For the 16 background colours this makes bgSwatch0 to bgSwatch15, followed by customBg.
QWidget *TextStyleBar::swatches(const QList<QRgb> &colours, bool background)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Selects which list showColours will scan later; the custom swatch is never added to it, so
    // it is never ringed.
    QList<QAbstractButton *> &list = background ? m_bgSwatches : m_textSwatches;
    for (int i = 0; i < colours.size(); ++i) {
        auto *s = new Swatch(QColor::fromRgba(colours[i]), content);
        s->setObjectName((background ? QStringLiteral("bgSwatch") : QStringLiteral("textSwatch")) + QString::number(i));
        const QColor colour = QColor::fromRgba(colours[i]);
        onLanguageChange(s, [s, colour] { s->setAccessibleName(i18n::tr(status_logic::colourName(colour))); });
        // The colour is captured by value, so each swatch emits its own palette entry.
        connect(s, &QAbstractButton::clicked, this, [this, background, colour] {
            background ? emit backgroundPicked(colour) : emit textColourPicked(colour);
        });
        row->addWidget(s);
        list.append(s);
    }
    auto *custom = new Swatch(std::nullopt, content);
    custom->setObjectName(background ? QStringLiteral("customBg") : QStringLiteral("customText"));
    onLanguageChange(custom, [custom] { tk::setTip(custom, i18n::tr(QStringLiteral("Pick a colour"))); });
    connect(custom, &QAbstractButton::clicked, this, [this, background] { emit customAsked(background); });
    row->addWidget(custom);
    // Sizes the content before scrollingRow, which reads its size hint for the row height.
    content->adjustSize();
    return scrollingRow(content, this);
}

QWidget *TextStyleBar::sizeRow(double size)
{
    auto *sizeRow = new QWidget(this);
    auto *sizeBox = new QHBoxLayout(sizeRow);
    sizeBox->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal, sizeRow);
    m_slider->setObjectName(QStringLiteral("sizeSlider"));
    // Integer steps of a hundredth: the size stays continuous (30.5 shows and posts 31).
    m_slider->setRange(16 * kSliderScale, 56 * kSliderScale);
    m_slider->setSingleStep(kSliderScale);
    m_slider->setPageStep(4 * kSliderScale);
    // The value is set before valueChanged is connected, so construction emits no sizeChanged.
    // int() truncates: size 30 gives 3000.
    m_slider->setValue(int(size * kSliderScale));
    onLanguageChange(m_slider, [this] { m_slider->setAccessibleName(i18n::tr(QStringLiteral("Size"))); });
    sizeBox->addWidget(m_slider, 1);
    m_sizeValue = new QLabel(sizeRow);
    m_sizeValue->setObjectName(QStringLiteral("sizeValue"));
    m_sizeValue->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    m_sizeValue->setMinimumWidth(28);
    sizeBox->addWidget(m_sizeValue);
    // For example, value 3050 emits 30.5; the label beside the slider updates only when showSize
    // is called.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { emit sizeChanged(double(value) / kSliderScale); });
    return sizeRow;
}

QWidget *TextStyleBar::chips()
{
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 2, 0, 2);
    chipRow->setSpacing(6);
    for (int i = 0; i < fontLabels().size(); ++i) {
        status_logic::TextStyle style;
        style.font = i;
        // Each chip previews its font at size 13, with the weight forced to normal so only the
        // family differs between chips.
        style.size = 13;
        QFont font = status_logic::fontOf(style);
        font.setWeight(QFont::Normal);
        auto *chip = new Chip(i18n::tr(fontLabels()[i]), font, QColor(0xFF0E7A55), chips);
        chip->setObjectName(QStringLiteral("fontChip") + QString::number(i));
        // Labels are kept in English in fontLabels and translated here, so a language change
        // relabels and resizes each chip.
        onLanguageChange(chip, [chip, i] { chip->setLabel(i18n::tr(fontLabels()[i])); });
        connect(chip, &QAbstractButton::clicked, this, [this, i] { emit fontPicked(i); });
        chipRow->addWidget(chip);
        m_fontChips.append(chip);
    }
    QFont boldFont;
    boldFont.setPixelSize(14);
    boldFont.setWeight(QFont::Black);
    auto *boldChip = new Chip(QStringLiteral("B"), boldFont, QColor(0xFFF5A524), chips);
    boldChip->setObjectName(QStringLiteral("boldChip"));
    onLanguageChange(boldChip, [boldChip] { boldChip->setAccessibleName(i18n::tr(QStringLiteral("Bold"))); });
    // Bold and italic chips forward toggled directly; they keep their own checked state, which
    // showFont never touches.
    connect(boldChip, &QAbstractButton::toggled, this, &TextStyleBar::boldToggled);
    QFont italicFont;
    italicFont.setPixelSize(14);
    italicFont.setItalic(true);
    auto *italicChip = new Chip(QStringLiteral("I"), italicFont, QColor(0xFFF5A524), chips);
    italicChip->setObjectName(QStringLiteral("italicChip"));
    onLanguageChange(italicChip, [italicChip] { italicChip->setAccessibleName(i18n::tr(QStringLiteral("Italic"))); });
    connect(italicChip, &QAbstractButton::toggled, this, &TextStyleBar::italicToggled);
    chipRow->addWidget(boldChip);
    chipRow->addWidget(italicChip);
    chips->adjustSize();
    return chips;
}

void TextStyleBar::showColours(const QColor &background, const QColor &text)
{
    for (QAbstractButton *b : std::as_const(m_bgSwatches)) {
        auto *s = static_cast<Swatch *>(b);
        // Compares rgb() values, ignoring alpha; a custom colour that equals a palette entry rings
        // that entry, and the colourless custom swatch never matches.
        s->setCurrent(s->colour() && s->colour()->rgb() == background.rgb());
    }
    for (QAbstractButton *b : std::as_const(m_textSwatches)) {
        auto *s = static_cast<Swatch *>(b);
        s->setCurrent(s->colour() && s->colour()->rgb() == text.rgb());
    }
}

void TextStyleBar::showFont(int font)
{
    // Any index outside the chip range leaves every font chip unchecked.
    for (int i = 0; i < m_fontChips.size(); ++i)
        m_fontChips[i]->setChecked(i == font);
}

void TextStyleBar::showSize(double size)
{
    // Rounds to the nearest whole number, so 30.5 is shown as 31.
    m_sizeValue->setText(QString::number(std::lround(size)));
}
