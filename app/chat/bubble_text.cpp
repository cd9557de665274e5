#include "chat/bubble_text.h"

#include "core/text_direction.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRect>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bubble_paint {

namespace {

// Word widths are looked up by a view into the text: no string is made for a word that
// was measured before.
struct WordHash {
    using is_transparent = void;
    size_t operator()(QStringView word) const noexcept { return qHash(word); }
    size_t operator()(const QString &word) const noexcept { return qHash(QStringView(word)); }
};
struct WordEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

/// A font of the bubbles with what measuring it needs, made once and never dropped (a few
/// dozen at most), so nothing that keeps one can see it go.
struct FontData {
    QFont font;
    QFontMetricsF metrics;
    double space = 0;
    std::unordered_map<QString, double, WordHash, WordEqual> words; // widths of whole words
};

constexpr size_t kMaxWords = 100000; // then the word widths start again

std::vector<std::unique_ptr<FontData>> &allFonts()
{
    static std::vector<std::unique_ptr<FontData>> fonts;
    return fonts;
}

FontData &dataOf(const QFont &font)
{
    // The few fonts in use are found by comparing; the last one found is tried first.
    static FontData *last = nullptr;
    if (last && last->font == font)
        return *last;
    for (const auto &data : allFonts()) {
        if (data->font == font) {
            last = data.get();
            return *last;
        }
    }
    auto data = std::make_unique<FontData>(FontData{font, QFontMetricsF(font), 0, {}});
    data->space = data->metrics.horizontalAdvance(QLatin1Char(' '));
    last = data.get();
    allFonts().push_back(std::move(data));
    return *last;
}

double widthOf(FontData &data, QStringView word)
{
    if (word.isEmpty())
        return 0;
    const auto it = data.words.find(word);
    if (it != data.words.end())
        return it->second;
    if (data.words.size() >= kMaxWords)
        data.words.clear();
    const QString key = word.toString();
    const double width = data.metrics.horizontalAdvance(key);
    data.words.emplace(key, width);
    return width;
}

/// The longest start of word that fits width (at least one character, so lines advance;
/// never half a surrogate pair).
qsizetype fittingPrefix(FontData &data, QStringView word, double width)
{
    qsizetype low = 1;
    qsizetype high = word.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (data.metrics.horizontalAdvance(word.left(mid).toString()) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    if (low < word.size() && low > 1 && word.at(low - 1).isHighSurrogate())
        --low;
    return low;
}

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

/// Breaks text into lines no wider than width, greedily at blanks, each paragraph on lines
/// of its own; a word wider than a line is split where it must. Calls line(start, length,
/// width) for every line in order.
template <typename Line> void breakText(FontData &data, QStringView text, double width, Line line)
{
    qsizetype paragraph = 0;
    while (true) {
        qsizetype end = paragraph;
        while (end < text.size() && !isBreak(text.at(end)))
            ++end;
        // One paragraph: [paragraph, end).
        qsizetype lineStart = paragraph;
        double lineWidth = 0;
        bool lineEmpty = true;
        qsizetype word = paragraph;
        while (word <= end) {
            qsizetype wordEnd = word;
            while (wordEnd < end && text.at(wordEnd) != QLatin1Char(' '))
                ++wordEnd;
            QStringView piece = text.mid(word, wordEnd - word);
            double w = widthOf(data, piece);
            if (!lineEmpty) {
                if (lineWidth + data.space + w <= width) {
                    lineWidth += data.space + w;
                    word = wordEnd + 1;
                    continue;
                }
                line(lineStart, word - 1 - lineStart, lineWidth);
            }
            lineStart = word;
            while (w > width && piece.size() > 1) {
                const qsizetype n = fittingPrefix(data, piece, width);
                line(lineStart, n, data.metrics.horizontalAdvance(piece.left(n).toString()));
                lineStart += n;
                piece = piece.mid(n);
                w = widthOf(data, piece);
            }
            lineWidth = w;
            lineEmpty = false;
            word = wordEnd + 1;
        }
        line(lineStart, end - lineStart, lineWidth);
        if (end >= text.size())
            break;
        // "\r\n" is one break.
        paragraph = end + ((text.at(end) == QLatin1Char('\r') && end + 1 < text.size() &&
                            text.at(end + 1) == QLatin1Char('\n'))
                               ? 2
                               : 1);
    }
}

} // namespace

QFont fontOf(const QFont &base, double px, QFont::Weight weight, bool italic)
{
    // One table per base font; a new base (the application font changed) starts it again.
    static QFont cachedBase;
    static QHash<int, QFont> fonts;
    if (!(base == cachedBase)) {
        cachedBase = base;
        fonts.clear();
    }
    const int key = (static_cast<int>(px * 4) << 12) | (static_cast<int>(weight) << 1) | (italic ? 1 : 0);
    auto it = fonts.constFind(key);
    if (it != fonts.constEnd())
        return *it;
    QFont f = base;
    if (std::floor(px) == px)
        f.setPixelSize(static_cast<int>(px));
    else
        f.setPointSizeF(px * 72.0 / 96.0);
    f.setWeight(weight);
    f.setItalic(italic);
    fonts.insert(key, f);
    return f;
}

double lineHeightOf(const QFont &font)
{
    return dataOf(font).metrics.height();
}

int TextBlock::heightOf(const QString &text, const QFont &font, int maxLines, double width)
{
    FontData &data = dataOf(font);
    int lines = 0;
    if (maxLines == 1)
        lines = 1;
    else
        breakText(data, text, std::max(1.0, width), [&](qsizetype, qsizetype, double) { ++lines; });
    if (maxLines > 0)
        lines = std::min(lines, maxLines);
    return static_cast<int>(std::ceil(data.metrics.height() * lines));
}

TextBlock::TextBlock(const QString &text, const QFont &font, int maxLines, bool followText)
    : m_text(text), m_font(font), m_maxLines(maxLines), m_followText(followText && text_direction::hasOwn(text)),
      m_rtl(text.isRightToLeft())
{
}

void TextBlock::layout(double width)
{
    width = std::max(1.0, width);
    FontData &data = dataOf(m_font);
    m_lineHeight = data.metrics.height();
    m_ascent = data.metrics.ascent();
    m_lines.clear();
    m_shaped.clear();
    m_widths.clear();
    bool cut = false;
    if (m_maxLines == 1) {
        QString line = m_text;
        for (QChar &c : line) {
            if (isBreak(c))
                c = QLatin1Char(' ');
        }
        m_lines << line;
        m_widths << data.metrics.horizontalAdvance(line);
    } else {
        breakText(data, m_text, width, [&](qsizetype start, qsizetype length, double w) {
            m_lines << m_text.mid(start, length);
            m_widths << w;
        });
    }
    if (m_maxLines > 1 && m_lines.size() > m_maxLines) {
        const QString rest = m_lines.mid(m_maxLines - 1).join(QLatin1Char(' '));
        m_lines.resize(m_maxLines);
        m_widths.resize(m_maxLines);
        m_lines.last() = data.metrics.elidedText(rest, Qt::ElideRight, width);
        m_widths.last() = data.metrics.horizontalAdvance(m_lines.last());
        cut = true;
    } else if (m_maxLines == 1 && m_widths.first() > width) {
        m_lines.first() = data.metrics.elidedText(m_lines.first(), Qt::ElideRight, width);
        m_widths.first() = data.metrics.horizontalAdvance(m_lines.first());
        cut = true;
    }
    double widest = 0;
    for (const double w : std::as_const(m_widths))
        widest = std::max(widest, w);
    // A text of more than one line (or cut to fit) takes the whole width it was given, so
    // a bubble that wraps is as wide as bubbles grow.
    const bool full = cut || m_lines.size() > 1;
    m_size = QSizeF(full ? width : std::min(width, widest), m_lineHeight * double(m_lines.size()));
}

int TextBlock::width() const
{
    return static_cast<int>(std::ceil(m_size.width()));
}

int TextBlock::height() const
{
    return static_cast<int>(std::ceil(m_size.height()));
}

void TextBlock::shape() const
{
    m_shaped.clear();
    m_shaped.reserve(m_lines.size());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // As a text drawn at a point: it starts there, whatever its direction.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(m_rtl ? Qt::RightToLeft : Qt::LeftToRight);
    for (const QString &text : m_lines) {
        QTextLayout layout(text, m_font);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        Shaped shaped;
        if (line.isValid()) {
            shaped.runs = line.glyphRuns();
            shaped.ascent = line.ascent();
        }
        m_shaped.append(std::move(shaped));
    }
}

void TextBlock::draw(QPainter *p, const QRect &box, Qt::LayoutDirection dir, const QColor &colour) const
{
    const bool right = m_followText ? m_rtl : dir == Qt::RightToLeft;
    if (m_shaped.size() != m_lines.size())
        shape();
    p->save();
    p->setPen(colour);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const double x = right ? box.right() + 1 - m_widths.at(i) : box.left();
        const double baseline = box.top() + m_ascent + m_lineHeight * double(i);
        const Shaped &shaped = m_shaped.at(i);
        for (const QGlyphRun &run : shaped.runs)
            p->drawGlyphRun(QPointF(x, baseline - shaped.ascent), run);
    }
    p->restore();
}

} // namespace bubble_paint
