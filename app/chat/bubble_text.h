#pragma once
// The texts of a message bubble: the fonts it sets them in, and TextBlock, one text broken
// into lines once for the room it has and drawn where the layout placed it.
//
// A list measures every message of a conversation before its first frame, so lines are
// broken here from the widths of whole words, kept per font: words repeat from message to
// message, while shaping a text again costs as much the thousandth time as the first. The
// lines drawn are exactly the lines measured.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QColor;
class QPainter;
class QRect;

namespace bubble_paint {

/// base at px logical pixels (12.5 and the like in points at 96 dpi), with a weight and
/// an optional slant. Made once per base font and kept.
QFont fontOf(const QFont &base, double px, QFont::Weight weight = QFont::Normal, bool italic = false);
/// The height of one line in that font.
double lineHeightOf(const QFont &font);

/// One text of a bubble. Lines break at blanks; a word wider than the line breaks where it
/// must. A text that had to be wrapped or cut takes the whole width it was given.
class TextBlock {
public:
    /// maxLines 0: no limit; otherwise the last allowed line is cut with an ellipsis.
    /// followText: lines stand at the side of the text's own direction; otherwise (and for
    /// a text without one: digits, a time) at the row's start side.
    TextBlock(const QString &text, const QFont &font, int maxLines, bool followText);

    /// The height the text would take, laid out at width (without the lines themselves).
    static int heightOf(const QString &text, const QFont &font, int maxLines, double width);

    void layout(double width);
    int width() const;
    int height() const;
    int lineCount() const { return int(m_lines.size()); }
    /// The text as shown, its lines joined by "\n".
    QString shown() const { return m_lines.join(QLatin1Char('\n')); }

    /// Draws the lines into box (visual coordinates) in a row of direction dir.
    void draw(QPainter *p, const QRect &box, Qt::LayoutDirection dir, const QColor &colour) const;

private:
    /// Shapes the lines once: drawing a text shapes it again each time, and a colour emoji
    /// costs a picture decoded for its advance at every shaping.
    void shape() const;

    QString m_text;
    QFont m_font;
    int m_maxLines = 0;
    bool m_followText = false;
    bool m_rtl = false;
    double m_lineHeight = 0;
    double m_ascent = 0;
    QSizeF m_size;
    QStringList m_lines;
    QList<double> m_widths;
    struct Shaped {
        QList<QGlyphRun> runs;
        double ascent = 0; ///< of the line as shaped (a fallback font may stand taller)
    };
    mutable QList<Shaped> m_shaped; ///< per line, made at the first draw after a layout
};

} // namespace bubble_paint
