#include "palvo/palvo_assets.h"

#include "core/app_host.h"
#include "palvo/host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

namespace palvo_assets {

QString path(const QString &relative)
{
    if (auto *host = appHost())
        return host->assetPath(relative);
    const QString source = qEnvironmentVariable("PALVO_SOURCE_DIR");
    if (!source.isEmpty()) {
        const QString candidate = QDir(source).filePath(QStringLiteral("assets/") + relative);
        if (QFile::exists(candidate))
            return candidate;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/palvo_assets/") + relative;
}

QImage readImage(const QString &file)
{
    // Read in the format its name gives. Left to guess, the reader loads every image format
    // plug-in (about twenty libraries) to ask each one whether it knows the file, and the
    // first frame would wait for that. A missing file is a null picture, as a QPixmap of
    // it was, without the reader's warning.
    if (!QFileInfo::exists(file))
        return {};
    QImageReader reader(file, QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

namespace {

/// Touched on the UI thread only.
QHash<QString, QPixmap> &cache()
{
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

/// In the pixmap's own format already, so QPixmap::fromImage on the UI thread only wraps it.
QImage readForPixmap(const QString &file)
{
    QImage image = readImage(file);
    if (!image.isNull() && image.hasAlphaChannel())
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

QPixmap pixmap(const QString &relative)
{
    auto it = cache().find(relative);
    if (it == cache().end())
        it = cache().insert(relative, QPixmap::fromImage(readForPixmap(path(relative))));
    return *it;
}

void pixmapLater(const QString &relative, QObject *context, std::function<void(QPixmap)> done)
{
    if (!context || !done)
        return;
    if (const auto it = cache().constFind(relative); it != cache().constEnd()) {
        done(*it);
        return;
    }
    // The path is resolved here: the host is asked on the UI thread only.
    const QString file = path(relative);
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([file, relative, guard, done = std::move(done)] {
        const QImage image = readForPixmap(file);
        // Back on the UI thread through the application; the guard is read there only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relative, image, guard, done] {
                if (!guard)
                    return;
                auto it = cache().find(relative);
                if (it == cache().end())
                    it = cache().insert(relative, QPixmap::fromImage(image));
                done(*it);
            },
            Qt::QueuedConnection);
    });
}

} // namespace palvo_assets
