#pragma once
// Small look helpers shared by the home screen, the member picker and the starred page.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <Qt>

class QLabel;

namespace styles {

inline const QColor kGreen{0xFF19A35B}; // times with unread messages, badges, titles
inline const QColor kAmber{0xFFFFB300}; // favourite and starred marks

/// The widest the chat list (chips, rows, tabs) grows: on a wide desktop window it stays a
/// readable column in the middle instead of pulling names and times to opposite edges.
inline constexpr int kListMaxWidth = 720;

/// Keeps a label's text at the start side of its parent's layout (left, or right in a
/// right-to-left layout) whatever the text's own direction, now and after every direction
/// change of the parent; the label's own direction follows its text (set the text first).
/// QLabel on its own aligns plain text by the text's direction, so English names would
/// stick to the far side of an Arabic row.
void alignStart(QLabel *label, Qt::Alignment vertical = Qt::AlignVCenter);

/// A toolkit icon as a pixmap, rendered once per name, colour, size and pixel ratio and
/// then taken from the pixmap cache: rows paint their icons on every frame.
QPixmap iconPixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio);

} // namespace styles
