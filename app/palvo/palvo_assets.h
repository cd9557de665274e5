#pragma once
// Where the application's pictures are: the engine's asset folder, else (tests, tools)
// the source tree's assets/ folder, else the data folder beside the program.

#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>

class QObject;

namespace palvo_assets {
/// The file of an asset, relative to the asset folder ("palvo/palvo_logo_round.png").
QString path(const QString &relative);
/// A picture file read in the format its suffix names ("png"), no other tried; a null
/// image when it is missing or not of that format. Safe on any thread.
QImage readImage(const QString &file);
/// The picture, cached for the process; a null pixmap when missing.
QPixmap pixmap(const QString &relative);
/// The same picture without waiting for it: read and converted on a worker when not
/// cached yet, then cached and handed to done on the UI thread (at once when cached; never
/// once context is gone; a null pixmap when missing).
void pixmapLater(const QString &relative, QObject *context, std::function<void(QPixmap)> done);
} // namespace palvo_assets
