/*
 * Shared helpers for delegates that paint record rows. Rectangles are placed from a start or end
 * edge and mirrored for right-to-left rows, and fonts are resized from the option's font. Single
 * lines are elided on rounded-up fractional widths and drawn at the font's own baseline. Rows get
 * a hover wash and a focus ring inside a centred column. By default a row has no accessible parts
 * and editorEvent declines every event.
 */
#include "widgets/record_delegate.h"

#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/user_avatar.h"

#include "toolkit/theme.h"

#include <QFontMetrics>

#include <cmath>
#include <QPainter>

namespace {

// Blends each channel linearly: t = 0 gives a, t = 1 gives b; the result is opaque whatever the
// inputs' alpha.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

} // namespace

RecordDelegate::RecordDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QJsonObject RecordDelegate::recordOf(const QModelIndex &index)
{
    return index.data(RecordModel::RecordRole).toJsonObject();
}

const tk::Theme &RecordDelegate::theme()
{
    return tk::currentTheme();
}

// Example: a 1001 px row with a maximum of 600 gets side 200 on the left and 201 on the right, the
// odd pixel going right.
QRect RecordDelegate::columnRect(const QRect &rowRect) const
{
    if (m_maxColumnWidth <= 0 || rowRect.width() <= m_maxColumnWidth)
        return rowRect;
    const int side = (rowRect.width() - m_maxColumnWidth) / 2;
    return rowRect.adjusted(side, 0, -(rowRect.width() - m_maxColumnWidth - side), 0);
}

QRect RecordDelegate::fromStart(const QRect &within, Qt::LayoutDirection direction, int start, int top, int width,
                                int height)
{
    // QRect::right() is left + width - 1, hence the + 1: in a row from 0 to 299, start 16 and
    // width 40 in right-to-left give x = 244, 16 px in from the right edge.
    const int x = direction == Qt::RightToLeft ? within.right() + 1 - start - width : within.left() + start;
    return {x, within.top() + top, width, height};
}

QRect RecordDelegate::fromEnd(const QRect &within, Qt::LayoutDirection direction, int end, int top, int width,
                              int height)
{
    // The end edge is the start edge of the other direction, so fromStart is called with the
    // direction flipped.
    return fromStart(within, direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft, end, top, width,
                     height);
}

void RecordDelegate::drawTitleOverSubtitle(QPainter *painter, const QStyleOptionViewItem &option, const QRect &row,
                                           int start, int width, int titlePixels, const QString &title,
                                           const QString &subtitle)
{
    const QFont titleFont = sized(option.font, titlePixels, QFont::DemiBold);
    const QFont subFont = sized(option.font, 13);
    const int titleH = QFontMetrics(titleFont).height() + 1;
    const int subH = QFontMetrics(subFont).height();
    // The title line has 1 px added, with 2 px between the lines: a 21 px title and 16 px subtitle
    // in a 72 px row give top 16 and the subtitle at 39.
    const int top = (row.height() - titleH - subH - 2) / 2;
    const auto &t = theme();
    drawLine(painter, fromStart(row, option.direction, start, top, width, titleH), title, titleFont, t.text,
             Side::Start, option.direction);
    drawLine(painter, fromStart(row, option.direction, start, top + titleH + 2, width, subH), subtitle, subFont,
             t.secondaryText, Side::Start, option.direction);
}

QFont RecordDelegate::sized(const QFont &base, int pixelSize)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    return font;
}

QFont RecordDelegate::sized(const QFont &base, int pixelSize, QFont::Weight weight)
{
    QFont font = sized(base, pixelSize);
    font.setWeight(weight);
    return font;
}

qreal RecordDelegate::pixelRatio(const QPainter *painter)
{
    // With no paint device the ratio falls back to 1.
    return painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
}

void RecordDelegate::paintAvatar(QPainter *painter, const QRect &rect, const QJsonObject &record,
                                 const QString &name)
{
    // A missing or non-string "photo" reads as empty, and empty means no photo.
    const QString photo = record.value(QLatin1String("photo")).toString();
    UserAvatar::paint(painter, rect, photo.isEmpty() ? std::nullopt : std::optional(photo), name, {},
                      pixelRatio(painter));
}

QString RecordDelegate::elided(const QString &source, const QFont &font, int width)
{
    // One line: the breaks of a message of several lines read as spaces.
    QString text = source;
    // Each break becomes one space, so "\r\n" becomes two spaces.
    for (const QChar breakChar : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(breakChar, QLatin1Char(' '));
    // Measured in fractions and rounded up: a text exactly as wide as its room stays whole
    // (elidedText would cut a text whose rounded advance equals the width).
    if (advance(text, font) <= width)
        return text;
    // elidedText works in whole pixels: narrow it until the rounded-up advance fits too.
    const QFontMetrics fm(font);
    // A negative width is clamped to 0 before elidedText sees it.
    QString cut = fm.elidedText(text, Qt::ElideRight, std::max(0, width));
    // Tries one pixel less each pass until the rounded-up advance fits or the room reaches 0.
    for (int room = width - 1; room > 0 && advance(cut, font) > width; --room)
        cut = fm.elidedText(text, Qt::ElideRight, room);
    return cut;
}

int RecordDelegate::advance(const QString &text, const QFont &font)
{
    // Rounded up: an advance of 10.2 px counts as 11.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

void RecordDelegate::drawLine(QPainter *painter, const QRect &rect, const QString &text, const QFont &font,
                              const QColor &colour, Side side, Qt::LayoutDirection direction)
{
    // An empty text or a rect with no width draws nothing.
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetrics fm(font);
    const QString shown = elided(text, font, rect.width());
    // Capped at the rect's width, because the narrowing loop can stop at room 0 with the cut still
    // wider.
    const int width = std::min(rect.width(), advance(shown, font));
    // The absolute side: the start is the left in a left-to-right row.
    const bool left = side == Side::Start ? direction == Qt::LeftToRight
                                          : side == Side::End && direction == Qt::RightToLeft;
    // Centre splits the leftover width; the right side uses right() + 1 because right() is the
    // last pixel inside.
    const int x = side == Side::Centre ? rect.left() + (rect.width() - width) / 2
                  : left               ? rect.left()
                                       : rect.right() + 1 - width;
    // The font's own ascent and height place the baseline: laid out text would use the
    // tallest font of its glyphs instead, and an Arabic name would sit lower.
    const int baseline = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
    // save and restore keep this font, pen and direction from leaking into the caller's later
    // painting.
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    // The direction follows the text, so an Arabic name in a left-to-right row still reads right
    // to left, while x comes from the row's side.
    painter->setLayoutDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter->drawText(QPoint(x, baseline), shown);
    painter->restore();
}

void RecordDelegate::paintState(QPainter *painter, const QStyleOptionViewItem &option, const QRect &column)
{
    const auto &t = theme();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(column, mix(t.background, t.text, t.dark ? 0.06 : 0.035));
    const auto *list = qobject_cast<const RecordListView *>(option.widget);
    // A view that is not a RecordListView always gets the ring while the row has focus.
    if ((option.state & QStyle::State_HasFocus) && (!list || list->focusVisible())) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(t.inputFocusBorder, 2));
        painter->setBrush(Qt::NoBrush);
        // Inset by 2 px so the 2 px pen stays inside the column, with 8 px corners.
        painter->drawRoundedRect(QRectF(column).adjusted(2, 2, -2, -2), 8, 8);
        painter->restore();
    }
}

QList<RecordDelegate::Part> RecordDelegate::accessibleParts(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Subclasses override this to expose controls of their own.
    return {};
}

bool RecordDelegate::editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &)
{
    // Always false, so every mouse and key event is left to the view.
    return false;
}
