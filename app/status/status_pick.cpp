/*
 * Default implementations of the picker slots. Each picker opens the file selection facility with
 * an image or a video filter, takes the first chosen path and fills a Picked as Chosen, Cancelled
 * (the default when nothing was chosen) or Failed. Photos are either re-encoded through media_pick
 * or read whole on a worker thread. Videos are only measured with QFileInfo, so their bytes are
 * read later through readFile. defaults() wraps these coroutines in std::function slots, and
 * picker() holds one static copy that the screens call and a test can overwrite.
 */
#include "status/status_pick.h"

#include "core/facilities.h"
#include "core/i18n.h"
#include "core/media_pick.h"

#include "palvo/facilities.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace status_pick {

namespace {

QList<palvo::FileFilter> photoFilters()
{
    return {palvo::FileFilter{QStringLiteral("Images"),
                              {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                               QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")}}};
}

QList<palvo::FileFilter> videoFilters()
{
    return {palvo::FileFilter{QStringLiteral("Videos"),
                              {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                               QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("3gp")}}};
}

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A missing facility is reported through failed and not through the result, because an empty list
// already means the user cancelled; callers must check failed before the list.
QCoro::Task<QStringList> choose(QWidget *context, QString title, QList<palvo::FileFilter> filters, bool *failed)
{
    palvo::FileSelectionFacility *files = facilities::fileSelection();
    if (!files) {
        *failed = true;
        co_return QStringList{};
    }
    co_return co_await files->openFiles(context, title, filters, false);
}

QCoro::Task<Picked> pickPhotoDefault(QWidget *context, std::optional<int> maxWidth, std::optional<int> quality)
{
    bool failed = false;
    const QStringList chosen = co_await choose(context, i18n::tr(QStringLiteral("Choose a photo")), photoFilters(), &failed);
    Picked out;
    if (failed) {
        out.outcome = Picked::Outcome::Failed;
        co_return out;
    }
    // No selection returns the default Picked, whose outcome is Cancelled.
    if (chosen.isEmpty())
        co_return out;
    const QFileInfo info(chosen.first());
    std::optional<QByteArray> bytes;
    // Only both options set selects the re-encode; one without the other reads the file as stored.
    // A failed re-encode leaves bytes and name unset, so it ends as Failed below.
    if (maxWidth && quality) {
        // The Standard photo is the one the chats send (the shared re-encode).
        Q_ASSERT(*maxWidth == media_pick::kStandardWidth && *quality == media_pick::kStandardQuality);
        const std::optional<media_pick::Photo> photo = co_await media_pick::reencodeStandard(info.filePath());
        if (photo) {
            bytes = photo->bytes;
            out.name = photo->fileName;
        }
    } else {
        // Read on a QtConcurrent worker so a large file does not block the UI thread; a file that
        // cannot be opened yields nullopt and so Failed.
        bytes = co_await QtConcurrent::run(readAll, info.filePath());
        out.name = info.fileName();
    }
    if (!bytes) {
        out.outcome = Picked::Outcome::Failed;
        co_return out;
    }
    out.outcome = Picked::Outcome::Chosen;
    out.path = info.filePath();
    out.bytes = *bytes;
    // The length comes from the bytes, so a re-encoded photo reports its encoded size, not the
    // size of the file on disk.
    out.length = bytes->size();
    co_return out;
}

QCoro::Task<Picked> pickVideoDefault(QWidget *context)
{
    bool failed = false;
    const QStringList chosen = co_await choose(context, i18n::tr(QStringLiteral("Choose a video")), videoFilters(), &failed);
    Picked out;
    if (failed) {
        out.outcome = Picked::Outcome::Failed;
        co_return out;
    }
    if (chosen.isEmpty())
        co_return out;
    const QFileInfo info(chosen.first());
    // Only a regular file counts; a directory or a path that no longer exists is Failed. length is
    // the size on disk, which a caller can check before reading anything.
    if (!info.isFile()) {
        out.outcome = Picked::Outcome::Failed;
        co_return out;
    }
    out.outcome = Picked::Outcome::Chosen;
    out.name = info.fileName();
    out.path = info.filePath();
    out.length = info.size();
    co_return out;
}

QCoro::Task<std::optional<QByteArray>> readFileDefault(QString path)
{
    co_return co_await QtConcurrent::run(readAll, path);
}

} // namespace

Slots defaults()
{
    Slots s;
    s.pickPhoto = [](QWidget *context, std::optional<int> maxWidth, std::optional<int> quality) {
        return pickPhotoDefault(context, maxWidth, quality);
    };
    s.pickVideo = [](QWidget *context) { return pickVideoDefault(context); };
    s.readFile = [](QString path) { return readFileDefault(std::move(path)); };
    return s;
}

Slots &picker()
{
    // Built once on the first call and shared afterwards; assigning to its members changes the
    // behaviour for every later caller.
    static Slots current = defaults();
    return current;
}

} // namespace status_pick
