#pragma once
// The cells of the sticker grids of the pack screens, painted over the shared CellGrid.
// A cell's picture is a local file (Cell::imagePath, decoded by StickerThumbs) or, when
// its state holds "remote", an upload's stored name or a web address (ImageLoader, no
// token). A picture that cannot load shows the broken-image icon.
//
// Looks, by the words in Cell::state:
// - Pick (create a pack): a thin light frame; "selected" gives a thick brand-green frame
//   and a green tick in the top corner at the end side.
// - Edit: a light frame and a red cancel mark in that corner; "removed" shows the picture
//   at a quarter of its strength with a green undo mark instead.
// - Plain (GIF results): the picture alone, moving when animations are given.

#include "widgets/cell_grid.h"

#include <QPointer>

class GifAnimations;

namespace sticker_cells {

enum class Look { Pick, Edit, Plain };

inline constexpr QRgb kBrandGreen = 0xFF0E7A55;
inline constexpr QRgb kCancelRed = 0xFFE5484D;

/// Makes grid paint its cells in look. animations (may be null) moves remote GIFs.
void install(CellGrid *grid, Look look, GifAnimations *animations = nullptr);

/// The side in device pixels of the pictures a cell cellWidth wide shows in look: they
/// are loaded, decoded and scaled at this size, so painting one copies it as it is.
int pictureSide(int cellWidth, qreal dpr, Look look);

/// Whether the words of state hold word.
bool has(const QString &state, QLatin1String word);

} // namespace sticker_cells
