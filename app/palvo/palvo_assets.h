#pragma once
// Where the application's pictures are: the engine's asset folder, else (tests, tools)
// the source tree's assets/ folder, else the data folder beside the program.

#include <QPixmap>
#include <QString>

namespace palvo_assets {
/// The file of an asset, relative to the asset folder ("palvo/palvo_logo_round.png").
QString path(const QString &relative);
/// The picture, cached for the process; a null pixmap when missing.
QPixmap pixmap(const QString &relative);
} // namespace palvo_assets
