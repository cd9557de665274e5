/*
 * Size limits, extension rules and document naming are pure functions. readNow and
 * reencodeStandardNow do the blocking file and image work. readPicked and reencodeStandard run
 * them on the Qt thread pool, and their QCoro tasks resume the caller when the worker finishes.
 * Failures come back in Picked::failure or as nullopt, not as exceptions.
 */
#include "core/media_pick.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace media_pick {

namespace {

QString afterLastDot(const QString &name)
{
    // A name without a dot gives a null string. "a.tar.gz" gives "gz", and a trailing dot gives an
    // empty extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

Picked readNow(const QString &path, qint64 limit)
{
    Picked out;
    const QFileInfo info(path);
    out.fileName = info.fileName();
    // A missing path or a directory counts as Unreadable before anything is opened.
    if (!info.isFile()) {
        out.failure = Picked::Failure::Unreadable;
        return out;
    }
    out.size = info.size();
    if (out.size > limit) {
        out.failure = Picked::Failure::TooLarge;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.failure = Picked::Failure::Unreadable;
        return out;
    }
    // Never more than the limit, even when the file grew since it was measured.
    out.bytes = file.read(limit + 1);
    // Reading limit + 1 bytes shows whether the file grew past the limit. With a 25 MiB limit at
    // most 26214401 bytes are read, and getting all of them means TooLarge.
    if (out.bytes.size() > limit) {
        out.failure = Picked::Failure::TooLarge;
        // size then records the bytes actually read (limit + 1), not the whole file.
        out.size = out.bytes.size();
        out.bytes.clear();
    } else if (file.error() != QFileDevice::NoError) {
        out.failure = Picked::Failure::Unreadable;
        out.bytes.clear();
    }
    return out;
}

} // namespace

qint64 limitOf(Kind kind)
{
    // Widened to qint64 before multiplying; Video gives 60 * 1048576 = 62914560 bytes.
    return qint64(limitMbOf(kind)) * kMiB;
}

int limitMbOf(Kind kind)
{
    switch (kind) {
    case Kind::Photo:
        return 25;
    case Kind::Video:
        return 60;
    case Kind::Audio:
        return 30;
    case Kind::Document:
        return 50;
    }
    return 0;
}

QString tooLargeText(Kind kind)
{
    if (kind == Kind::Photo)
        return QStringLiteral("Image is too large (must be under 25 MB)");
    return QStringLiteral("File is too large (must be under %1 MB)").arg(limitMbOf(kind));
}

QString photoExtension(const QString &fileName)
{
    const QString base = QFileInfo(fileName).fileName();
    // Only the folder-less name is checked, so a dot in a folder does not count: "a.b/photo" gives
    // "jpg".
    return base.contains(QLatin1Char('.')) ? afterLastDot(base) : QStringLiteral("jpg");
}

QString manyPhotoExtension(const QString &path)
{
    // Cuts after whichever separator comes last. lastIndexOf gives -1 when neither is present, so
    // cut + 1 is 0 and the whole path is used.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString ext = afterLastDot(path.mid(cut + 1));
    return ext.isEmpty() ? QStringLiteral("jpg") : ext;
}

QString fileExtension(const QString &fileName)
{
    return afterLastDot(QFileInfo(fileName).fileName()).toLower();
}

bool isDocumentType(const QString &extension)
{
    static const QSet<QString> types = {
        QStringLiteral("pdf"), QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("txt"),
        QStringLiteral("csv"), QStringLiteral("zip"),  QStringLiteral("rar"),  QStringLiteral("7z"),
        QStringLiteral("rtf"), QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),
        QStringLiteral("md"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("mp4"),  QStringLiteral("mov"),
        QStringLiteral("mp3"), QStringLiteral("m4a"),  QStringLiteral("wav")};
    return types.contains(extension);
}

QString documentName(const QString &fileName)
{
    QString name = fileName;
    name.replace(QLatin1Char('|'), QLatin1Char('_'));
    name.replace(QLatin1Char('\r'), QLatin1Char(' '));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Counted in characters (code points), not in UTF-16 units.
    const QList<uint> points = name.toUcs4();
    constexpr qsizetype kKeep = 80;
    // A name of exactly 80 code points is kept whole. A longer one keeps its end, so the extension
    // survives.
    if (points.size() <= kKeep)
        return name;
    const QList<uint> tail = points.mid(points.size() - kKeep);
    // fromUcs4 rebuilds surrogate pairs from whole code points, which is how the cut avoids
    // splitting one.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(tail.constData()), tail.size());
}

QString documentSuffix(const QString &fileName, qint64 size)
{
    return QLatin1Char('|') + documentName(fileName) + QLatin1Char('|') + QString::number(size);
}

QCoro::Task<Picked> readPicked(QString path, qint64 limit)
{
    co_return co_await QtConcurrent::run(readNow, path, limit);
}

std::optional<Photo> reencodeStandardNow(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    // With auto-transform on, a 90-degree rotation swaps width and height in the result, so the
    // size is transposed to compare against the upright width.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    // Scaling while decoding: a large JPEG decodes at a fraction of its cost.
    if (size.width() > kStandardWidth) {
        // The height is computed in 64 bits so the product cannot overflow. 4000x3000 becomes
        // 1280x960, and a very thin picture keeps at least one row.
        QSize target(kStandardWidth, std::max(1, int(qint64(size.height()) * kStandardWidth / size.width())));
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            target.transpose();
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: lay the picture on white instead of black.
        const QImage flat = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage onWhite(flat.size(), QImage::Format_RGB32);
        onWhite.fill(Qt::white);
        for (int y = 0; y < flat.height(); ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(flat.constScanLine(y));
            QRgb *dst = reinterpret_cast<QRgb *>(onWhite.scanLine(y));
            for (int x = 0; x < flat.width(); ++x) {
                const int a = qAlpha(src[x]);
                // Lays the premultiplied colour over white: c + 255·(1 − a/255) = c + 255 − a. A
                // half-transparent black pixel (a = 128, c = 0) becomes 127.
                dst[x] = qRgb(qRed(src[x]) + 255 - a, qGreen(src[x]) + 255 - a, qBlue(src[x]) + 255 - a);
            }
        }
        image = onWhite;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(kStandardQuality);
    if (!writer.write(image))
        return std::nullopt;
    // completeBaseName keeps inner dots: "holiday.v2.png" becomes "holiday.v2.jpg".
    return Photo{bytes, QFileInfo(path).completeBaseName() + QStringLiteral(".jpg")};
}

QCoro::Task<std::optional<Photo>> reencodeStandard(QString path)
{
    co_return co_await QtConcurrent::run(reencodeStandardNow, path);
}

} // namespace media_pick
