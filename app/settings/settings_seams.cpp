/*
 * Fills the slots with their fallbacks and keeps the set in use in one function-local static,
 * built on the first call to seams(); a feature replaces a slot by assigning into that struct.
 * Image work (the centre crop, and reading and re-encoding a gallery file) runs through
 * QtConcurrent::run and is awaited, so the UI thread is not blocked. The photo fallback builds a
 * label, starts loading into it and shows it in a dialog with one Close action.
 */
#include "settings/settings_seams.h"

#include "core/facilities.h"
#include "core/i18n.h"
#include "core/status_records.h"
#include "widgets/image_loader.h"
#include "toolkit/overlays.h"

#include "palvo/facilities.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QtConcurrent/QtConcurrentRun>

namespace settings_seams {

namespace {

constexpr int kCropSide = 800;
constexpr int kPhotoViewSide = 360;

// Decoding and encoding run on a worker: a photo of several megabytes takes longer than
// a frame.
std::optional<QByteArray> centreSquarePng(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    // Bytes that do not decode give nothing, the same result as a cancelled crop.
    if (image.isNull())
        return std::nullopt;
    // Example: a 1200 by 900 image gives side 900 and a crop from x 150, y 0, which is then scaled
    // to 800 by 800.
    const int side = qMin(image.width(), image.height());
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
                              .scaled(kCropSide, kCropSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG"))
        return std::nullopt;
    return out;
}

QCoro::Task<std::optional<QByteArray>> fallbackCrop(QWidget *, QByteArray bytes, QString)
{
    // QtConcurrent::run stores its own copy of the arguments, so the bytes stay valid on the
    // worker while the coroutine is suspended.
    co_return co_await QtConcurrent::run(centreSquarePng, bytes);
}

tk::DialogSpec photoSpec(QLabel *picture)
{
    tk::DialogSpec spec;
    spec.content = picture;
    tk::DialogAction close;
    close.text = i18n::tr(QStringLiteral("Close"));
    close.objectName = QStringLiteral("photoClose");
    close.role = tk::ActionRole::Primary;
    spec.actions = {close};
    spec.objectName = QStringLiteral("photoDialog");
    return spec;
}

// Hands the picture to label once decoded (at once when the loader has it), never after
// the label went. Outside the coroutine: braced temporaries inside one trip GCC 12.
void loadInto(QLabel *label, const QString &url, qreal ratio)
{
    // The request is in device pixels: at ratio 2 the loader is asked for up to 720 by 720, and
    // the pixmap is tagged with that ratio so it shows at 360 logical pixels.
    const int side = qRound(kPhotoViewSide * ratio);
    ImageLoader::instance()->load(ImageRequest{url, QSize(side, side), Qt::KeepAspectRatio}, label,
                                  [label, ratio](const QImage &image) {
                                      if (image.isNull())
                                          return;
                                      QPixmap pixmap = QPixmap::fromImage(image);
                                      pixmap.setDevicePixelRatio(ratio);
                                      label->setPixmap(pixmap);
                                  });
}

QCoro::Task<> fallbackViewPhoto(QWidget *context, QString url)
{
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("photoPicture"));
    picture->setAlignment(Qt::AlignCenter);
    // A minimum of half the view side (180 px) gives the dialog room before the picture arrives.
    picture->setMinimumSize(kPhotoViewSide / 2, kPhotoViewSide / 2);
    picture->setAccessibleName(i18n::tr(QStringLiteral("Profile photo")));
    // Without a context widget the device pixel ratio falls back to 1.
    loadInto(picture, url, context ? context->devicePixelRatioF() : 1.0);
    co_await tk::showDialog(context, photoSpec(picture));
}

QCoro::Task<tk::Result> nothingOpens()
{
    co_return std::nullopt;
}

std::optional<QByteArray> readScaledJpeg(const QString &path, int maxWidth, int quality)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Only images wider than maxWidth are scaled, keeping their aspect ratio, and the height is at
    // least 1. Example: 4000 by 3000 with maxWidth 1280 is read as 1280 by 960.
    if (size.isValid() && size.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, qMax(1, size.height() * maxWidth / size.width())));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality))
        return std::nullopt;
    return out;
}

QList<palvo::FileFilter> imageFilters()
{
    return {palvo::FileFilter{QStringLiteral("Images"),
                              {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                               QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")}}};
}

} // namespace

Seams defaults()
{
    Seams s;
    s.cropImage = [](QWidget *context, QByteArray bytes, QString title) {
        return fallbackCrop(context, std::move(bytes), std::move(title));
    };
    s.viewPhoto = [](QWidget *context, QString url) { return fallbackViewPhoto(context, std::move(url)); };
    s.fetchStatusUser = [](QString phone) { return status_records::fetchStatusUser(std::move(phone)); };
    s.openStatusViewer = [](QWidget *, StatusViewerArgs) { return nothingOpens(); };
    s.openMyStatus = [](QWidget *, QString, std::optional<QString>) { return nothingOpens(); };
    return s;
}

Seams &seams()
{
    // This is built once on first use, so slots assigned later by features keep their values for
    // the rest of the run.
    static Seams current = defaults();
    return current;
}

QCoro::Task<std::optional<QByteArray>> pickGalleryImage(QWidget *context, int maxWidth, int quality)
{
    auto *files = facilities::fileSelection();
    // Without a file selection facility the task finishes with nothing, without asking the user.
    if (!files)
        co_return std::nullopt;
    const QStringList chosen = co_await files->openFiles(context, i18n::tr(QStringLiteral("Choose a photo")),
                                                         imageFilters(), false);
    if (chosen.isEmpty())
        co_return std::nullopt;
    // Only the first chosen path is read.
    co_return co_await QtConcurrent::run(readScaledJpeg, chosen.first(), maxWidth, quality);
}

} // namespace settings_seams
