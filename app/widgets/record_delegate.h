#pragma once
// RecordDelegate: the base of every delegate that paints a row of a RecordModel. It gives
// the row's record, the theme, the centred column rows are drawn in, the hover and focus
// look, and the right-to-left helpers a row needs: rectangles laid out from the start
// edge, and single lines drawn at a side with the baseline of the row's own font, so a
// name in another script (a taller fallback font) sits where a Latin one does.

#include <QFont>
#include <QJsonObject>
#include <QStyledItemDelegate>

class QPainter;
namespace tk {
struct Theme;
}

class RecordDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RecordDelegate(QObject *parent = nullptr);

    static QJsonObject recordOf(const QModelIndex &index);
    static const tk::Theme &theme();

    /// Rows are drawn in a column at most this wide, centred in the view (0: full width).
    void setMaxColumnWidth(int width) { m_maxColumnWidth = width; }
    int maxColumnWidth() const { return m_maxColumnWidth; }
    QRect columnRect(const QRect &rowRect) const;

    /// The rectangle of width × height whose start edge is `start` px in from the start edge
    /// of `within` (its left, or its right in a right-to-left row), `top` px down.
    static QRect fromStart(const QRect &within, Qt::LayoutDirection direction, int start, int top, int width,
                           int height);
    /// Same, measured from the end edge.
    static QRect fromEnd(const QRect &within, Qt::LayoutDirection direction, int end, int top, int width,
                         int height);

    /// The measures a row is laid out by (in px).
    struct Metrics {
        int start = 0, end = 0; ///< what the row holds keeps this far from its start and end edges
        int vertical = 0;       ///< and this far from its top
        int lead = 0;           ///< the side of the leading square (an avatar, a cover, a star button)
        int gap = 0;            ///< between the leading square and the texts
        /// Where the texts after the leading square begin, from the start edge.
        constexpr int textStart() const { return start + lead + gap; }
    };

    /// fromStart and fromEnd within one rectangle in one direction: the rectangles of a row.
    class Edges {
    public:
        Edges(const QRect &within, Qt::LayoutDirection direction) : m_within(within), m_direction(direction)
        {
        }
        QRect fromStart(int start, int top, int width, int height) const
        {
            return RecordDelegate::fromStart(m_within, m_direction, start, top, width, height);
        }
        QRect fromEnd(int end, int top, int width, int height) const
        {
            return RecordDelegate::fromEnd(m_within, m_direction, end, top, width, height);
        }

    private:
        QRect m_within;
        Qt::LayoutDirection m_direction;
    };

    /// base at pixelSize px (and weight): the fonts of a row's lines.
    static QFont sized(const QFont &base, int pixelSize);
    static QFont sized(const QFont &base, int pixelSize, QFont::Weight weight);
    /// The device pixel ratio painter paints at (1 when it has no device).
    static qreal pixelRatio(const QPainter *painter);
    /// The avatar of the person a row shows, in rect: the record's "photo" (none when it is
    /// empty), else name's initial (see UserAvatar::paint).
    static void paintAvatar(QPainter *painter, const QRect &rect, const QJsonObject &record,
                            const QString &name);

    enum class Side { Start, End, Centre };
    /// One line of text in rect at a side, cut with an ellipsis when it does not fit.
    /// Its baseline is where `font` puts it in a line centred in rect, whatever the script.
    /// The paragraph direction follows the text, the side follows the row.
    static void drawLine(QPainter *painter, const QRect &rect, const QString &text, const QFont &font,
                         const QColor &colour, Side side, Qt::LayoutDirection direction);
    /// A title (demi-bold, titlePixels high, the text colour) over a subtitle (13 px, the
    /// secondary colour), the pair centred in row's height, from start px in from its start
    /// edge and width wide; each line drawn as drawLine draws it.
    static void drawTitleOverSubtitle(QPainter *painter, const QStyleOptionViewItem &option, const QRect &row,
                                      int start, int width, int titlePixels, const QString &title,
                                      const QString &subtitle);
    /// The text as drawLine shows it in width px.
    static QString elided(const QString &text, const QFont &font, int width);
    /// The advance drawLine gives text (for placing what follows it).
    static int advance(const QString &text, const QFont &font);

    /// The hover wash and the keyboard focus ring of a row, inside column (the ring only
    /// while the keyboard leads, see RecordListView::focusVisible).
    static void paintState(QPainter *painter, const QStyleOptionViewItem &option, const QRect &column);

    /// A part of a row painted as a control of its own (a ⋮ menu), in the row's coordinates
    /// as option.rect places it: a screen reader is offered it as a child of the row, named,
    /// and pressing it clicks its centre.
    struct Part {
        QString name;
        QRect rect;
        bool menu = false; ///< it opens a menu
    };
    /// The parts of the row at index (none by default).
    virtual QList<Part> accessibleParts(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    /// Rows are activated by their view (click, Enter, Space), not edited.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    int m_maxColumnWidth = 0;
};
