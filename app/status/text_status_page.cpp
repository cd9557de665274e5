#include "status/text_status_page.h"

#include "core/i18n.h"
#include "status/status_api.h"
#include "status/status_logic.h"
#include "widgets/emoji_insert.h"
#include "widgets/emoji_keyboard.h"
#include "widgets/spinner.h"
#include "widgets/symbol_picker.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QConicalGradient>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kSliderScale = 100;
constexpr int kPanelHeight = 280;

/// A round colour swatch (or, without a colour, the custom colour's rainbow button).
class Swatch : public QAbstractButton {
public:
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
        const QRectF disc = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 50)); // a light shadow
        p.drawEllipse(disc.translated(0, 1.2));
        if (m_colour) {
            p.setBrush(*m_colour);
        } else {
            QConicalGradient sweep(disc.center(), 90);
            const QList<QColor> stops = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(0xFF8E24AA), Qt::red};
            for (int i = 0; i < stops.size(); ++i)
                sweep.setColorAt(double(i) / (stops.size() - 1), stops[i]);
            p.setBrush(sweep);
        }
        p.setPen(m_current ? QPen(Qt::white, 3) : QPen(QColor(255, 255, 255, 110), 1));
        p.drawEllipse(m_current ? disc.adjusted(1.5, 1.5, -1.5, -1.5) : disc.adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_colour)
            tk::icon(QStringLiteral("palette"), QColor(Qt::white)).paint(&p, disc.adjusted(7, 7, -7, -7).toRect());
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
        p.setPen(isChecked() ? Qt::NoPen : QPen(QColor(255, 255, 255, 140), 1));
        p.setBrush(isChecked() ? m_onColour : QColor(255, 255, 255, 25));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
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

QLabel *rowLabel(const QString &english, QWidget *parent)
{
    auto *label = new Text(english, parent);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 600;"));
    label->setMinimumWidth(86);
    return label;
}

QWidget *scrollingRow(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"
                                       "QScrollBar:horizontal { height: 4px; background: transparent; }"
                                       "QScrollBar::handle:horizontal { background: rgba(255,255,255,90); border-radius: 2px; }"));
    area->viewport()->setAutoFillBackground(false);
    content->setAttribute(Qt::WA_TranslucentBackground);
    area->setFixedHeight(content->sizeHint().height() + 6);
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

} // namespace

/// The text field: centred lines, centred in its height, without frame or fill, at most
/// 700 UTF-16 units (a paste is cut where it overflows, never inside a surrogate pair).
class StatusTextField : public QTextEdit {
public:
    explicit StatusTextField(QWidget *parent) : QTextEdit(parent)
    {
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setTabChangesFocus(true);
        connect(document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) { limit(pos, added); });
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { centre(); });
    }
    void setAlignmentAll()
    {
        QTextOption option = document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        document()->setDefaultTextOption(option);
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignHCenter);
        all.mergeBlockFormat(block);
    }

    /// The hint, drawn centred where the first line will be (Qt's own starts at the left).
    void setHint(const QString &hint, const QColor &colour)
    {
        m_hint = hint;
        m_hintColour = colour;
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        centre();
    }
    void paintEvent(QPaintEvent *event) override
    {
        QTextEdit::paintEvent(event);
        if (!document()->isEmpty() || m_hint.isEmpty())
            return;
        QPainter p(viewport());
        p.setPen(m_hintColour);
        p.setFont(font());
        const int line = QFontMetrics(font()).lineSpacing() + int(document()->documentMargin() * 2);
        p.drawText(QRect(0, 0, viewport()->width(), line), Qt::AlignCenter, m_hint);
    }

private:
    void centre()
    {
        const int docHeight = int(document()->size().height());
        const int free = qMax(0, (height() - docHeight) / 2);
        if (free != m_top) {
            m_top = free;
            setViewportMargins(0, free, 0, 0);
        }
    }
    void limit(int pos, int added)
    {
        if (m_limiting)
            return;
        const QString text = toPlainText();
        const int over = int(text.size()) - status_logic::kMaxTextUnits;
        if (over <= 0 || added <= 0)
            return;
        // Drop the end of what came in, as much as overflows.
        int end = qMin(pos + added, int(text.size()));
        int start = qMax(pos, end - over);
        if (start > 0 && start < text.size() && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
        m_limiting = true;
        QTextCursor cut(document());
        cut.setPosition(start);
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        m_limiting = false;
        QTextCursor caret = textCursor();
        caret.setPosition(start);
        setTextCursor(caret);
    }

    bool m_limiting = false;
    int m_top = -1;
    QString m_hint;
    QColor m_hintColour;
};

const QList<QRgb> &TextStatusPage::backgroundSwatches()
{
    static const QList<QRgb> list = {0xFF0E7A55, 0xFF19A35B, 0xFF1F6FEB, 0xFF3B9EE6, 0xFF00897B, 0xFF8E44AD,
                                     0xFFAD1457, 0xFFC0392B, 0xFFD35400, 0xFFF5A524, 0xFFB8860B, 0xFF6D4C41,
                                     0xFF2C3E50, 0xFF212121, 0xFF607D8B, 0xFFFFFFFF};
    return list;
}

const QList<QRgb> &TextStatusPage::textSwatches()
{
    static const QList<QRgb> list = {0xFFFFFFFF, 0xFF000000, 0xFFFFEB3B, 0xFFFF8A80,
                                     0xFF80D8FF, 0xFFB9F6CA, 0xFFEA80FC, 0xFFFFB74D};
    return list;
}

const QStringList &TextStatusPage::fontLabels()
{
    static const QStringList list = {QStringLiteral("Normal"), QStringLiteral("Serif"), QStringLiteral("Mono"),
                                     QStringLiteral("Script"), QStringLiteral("Rounded")};
    return list;
}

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
    m_field->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    onLanguageChange(m_field, [this] {
        m_field->setAccessibleName(i18n::tr(QStringLiteral("Type a status")));
        QColor hint = m_color;
        hint.setAlphaF(0.5);
        m_field->setHint(i18n::tr(QStringLiteral("Type a status")), hint);
    });
    mid->addWidget(m_field, 1);
    m_counter = new QLabel(middle);
    m_counter->setObjectName(QStringLiteral("statusCounter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mid->addWidget(m_counter);
    connect(m_field, &QTextEdit::textChanged, this, [this] {
        m_counter->setText(QStringLiteral("%1/%2").arg(m_field->toPlainText().size()).arg(status_logic::kMaxTextUnits));
    });
    col->addWidget(middle, 1);
    col->addWidget(buildToolbar());

    m_panelBox = new QVBoxLayout;
    m_panelBox->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_panelBox);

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

QWidget *TextStatusPage::swatches(const QList<QRgb> &colours, bool background, QWidget *parent)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QList<QAbstractButton *> &list = background ? m_bgSwatches : m_textSwatches;
    for (int i = 0; i < colours.size(); ++i) {
        auto *s = new Swatch(QColor::fromRgba(colours[i]), content);
        s->setObjectName((background ? QStringLiteral("bgSwatch") : QStringLiteral("textSwatch")) + QString::number(i));
        const QColor colour = QColor::fromRgba(colours[i]);
        onLanguageChange(s, [s, colour] { s->setAccessibleName(i18n::tr(status_logic::colourName(colour))); });
        connect(s, &QAbstractButton::clicked, this,
                [this, background, colour] { background ? setBackground(colour) : setTextColour(colour); });
        row->addWidget(s);
        list.append(s);
    }
    auto *custom = new Swatch(std::nullopt, content);
    custom->setObjectName(background ? QStringLiteral("customBg") : QStringLiteral("customText"));
    onLanguageChange(custom, [custom] { tk::setTip(custom, i18n::tr(QStringLiteral("Pick a colour"))); });
    connect(custom, &QAbstractButton::clicked, this, [this, background] { this->custom(background); });
    row->addWidget(custom);
    content->adjustSize();
    return scrollingRow(content, parent);
}

QWidget *TextStatusPage::buildToolbar()
{
    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("textStatusToolbar"));
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 110));
    band->setPalette(pal);
    auto *col = new QVBoxLayout(band);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(4);

    const auto labelled = [band, col](const QString &label, QWidget *content) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(rowLabel(label, band));
        row->addWidget(content, 1);
        col->addLayout(row);
    };
    labelled(QStringLiteral("Background"), swatches(backgroundSwatches(), true, band));
    labelled(QStringLiteral("Text colour"), swatches(textSwatches(), false, band));

    auto *sizeRow = new QWidget(band);
    auto *sizeBox = new QHBoxLayout(sizeRow);
    sizeBox->setContentsMargins(0, 0, 0, 0);
    m_slider = new QSlider(Qt::Horizontal, sizeRow);
    m_slider->setObjectName(QStringLiteral("sizeSlider"));
    // Integer steps of a hundredth: the size stays continuous (30.5 shows and posts 31).
    m_slider->setRange(16 * kSliderScale, 56 * kSliderScale);
    m_slider->setSingleStep(kSliderScale);
    m_slider->setPageStep(4 * kSliderScale);
    m_slider->setValue(int(m_size * kSliderScale));
    onLanguageChange(m_slider, [this] { m_slider->setAccessibleName(i18n::tr(QStringLiteral("Size"))); });
    sizeBox->addWidget(m_slider, 1);
    m_sizeValue = new QLabel(sizeRow);
    m_sizeValue->setObjectName(QStringLiteral("sizeValue"));
    m_sizeValue->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    m_sizeValue->setMinimumWidth(28);
    sizeBox->addWidget(m_sizeValue);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_size = double(value) / kSliderScale;
        applyStyle();
    });
    labelled(QStringLiteral("Size"), sizeRow);

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 2, 0, 2);
    chipRow->setSpacing(6);
    for (int i = 0; i < fontLabels().size(); ++i) {
        status_logic::TextStyle style;
        style.font = i;
        style.size = 13;
        QFont font = status_logic::fontOf(style);
        font.setWeight(QFont::Normal);
        auto *chip = new Chip(i18n::tr(fontLabels()[i]), font, QColor(0xFF0E7A55), chips);
        chip->setObjectName(QStringLiteral("fontChip") + QString::number(i));
        onLanguageChange(chip, [chip, i] { chip->setLabel(i18n::tr(fontLabels()[i])); });
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            m_font = i;
            applyStyle();
            refreshChips();
        });
        chipRow->addWidget(chip);
        m_fontChips.append(chip);
    }
    QFont boldFont;
    boldFont.setPixelSize(14);
    boldFont.setWeight(QFont::Black);
    auto *boldChip = new Chip(QStringLiteral("B"), boldFont, QColor(0xFFF5A524), chips);
    boldChip->setObjectName(QStringLiteral("boldChip"));
    onLanguageChange(boldChip, [boldChip] { boldChip->setAccessibleName(i18n::tr(QStringLiteral("Bold"))); });
    connect(boldChip, &QAbstractButton::toggled, this, [this](bool on) {
        m_bold = on;
        applyStyle();
    });
    m_boldChip = boldChip;
    QFont italicFont;
    italicFont.setPixelSize(14);
    italicFont.setItalic(true);
    auto *italicChip = new Chip(QStringLiteral("I"), italicFont, QColor(0xFFF5A524), chips);
    italicChip->setObjectName(QStringLiteral("italicChip"));
    onLanguageChange(italicChip, [italicChip] { italicChip->setAccessibleName(i18n::tr(QStringLiteral("Italic"))); });
    connect(italicChip, &QAbstractButton::toggled, this, [this](bool on) {
        m_italic = on;
        applyStyle();
    });
    m_italicChip = italicChip;
    chipRow->addWidget(boldChip);
    chipRow->addWidget(italicChip);
    chips->adjustSize();
    col->addWidget(scrollingRow(chips, band));
    return band;
}

bool TextStatusPage::darkIcons() const
{
    return status_logic::darkIconsOn(m_bg);
}

void TextStatusPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_bg);
}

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
    m_field->setHint(i18n::tr(QStringLiteral("Type a status")), hint);
    m_field->setAlignmentAll();
    QColor counter = m_color;
    counter.setAlphaF(0.7);
    m_counter->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(counter.name(QColor::HexArgb)));
    m_sizeValue->setText(QString::number(std::lround(m_size)));
}

void TextStatusPage::refreshIcons()
{
    // Black at 87%, as an opaque colour: the icons are drawn from SVG, where a colour with
    // alpha is not read the same way.
    const QColor tint = darkIcons() ? QColor(0xFF212121) : QColor(Qt::white);
    m_back->setIcon(tk::icon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("forward") : QStringLiteral("back"), tint));
    m_send->setIcon(tk::icon(QStringLiteral("send"), tint));
    m_emoji->setIcon(tk::icon(m_panel == 1 ? QStringLiteral("keyboard") : QStringLiteral("emoji"), tint));
    m_symbols->setIcon(tk::icon(m_panel == 2 ? QStringLiteral("keyboard") : QStringLiteral("star"), tint));
    m_spinner->setColour(tint);
}

void TextStatusPage::refreshSwatches()
{
    for (QAbstractButton *b : m_bgSwatches) {
        auto *s = static_cast<Swatch *>(b);
        s->setCurrent(s->colour() && s->colour()->rgb() == m_bg.rgb());
    }
    for (QAbstractButton *b : m_textSwatches) {
        auto *s = static_cast<Swatch *>(b);
        s->setCurrent(s->colour() && s->colour()->rgb() == m_color.rgb());
    }
}

void TextStatusPage::refreshChips()
{
    for (int i = 0; i < m_fontChips.size(); ++i)
        m_fontChips[i]->setChecked(i == m_font);
}

void TextStatusPage::setBackground(const QColor &colour)
{
    m_bg = colour;
    refreshIcons();
    refreshSwatches();
    update();
}

void TextStatusPage::setTextColour(const QColor &colour)
{
    m_color = colour;
    applyStyle();
    refreshSwatches();
}

void TextStatusPage::setPanel(int panel)
{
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
    if ((watched == m_field || watched == m_field->viewport()) && event->type() == QEvent::MouseButtonPress)
        setPanel(0);
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> TextStatusPage::custom(bool background)
{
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
        return QColor::fromHsvF(qMin(sliders[0]->value(), 359) / 360.0, sliders[1]->value() / 1000.0,
                                sliders[2]->value() / 1000.0);
    };
    const auto repaint = [preview, built] {
        preview->setStyleSheet(QStringLiteral("background: %1; border: 1px solid rgba(127,127,127,120); border-radius: 10px;")
                                   .arg(built().name()));
    };
    repaint();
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
    use.resolve = [built]() -> tk::Result { return QVariant(built()); };
    spec.actions = {cancel, use};
    const tk::Result answer = co_await tk::showDialog(this, spec);
    if (!answer || !answer->canConvert<QColor>() || answer->typeId() != QMetaType::QColor)
        co_return std::nullopt;
    co_return answer->value<QColor>();
}

QCoro::Task<> TextStatusPage::post()
{
    auto self = tk::guard(this);
    const QString t = m_field->toPlainText().trimmed();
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
        if (tk::Navigator *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->close(this, QVariant(true));
        co_return;
    }
    m_posting = false;
    m_spinner->hide();
    m_send->show();
    tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not post the status")));
}
