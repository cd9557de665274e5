#pragma once
// Picking files to send and getting them ready: the size limits of each kind, the file
// extension each path sends, the document name and its suffix, reading a picked file only
// after its size was checked, and the "Standard" re-encode of a photo (JPEG quality 70, at
// most 1280 pixels wide, height in proportion). Reading and re-encoding run on a worker
// thread; the rest is pure. The chat composers and the status editor share these.
//
//   const media_pick::Picked file = co_await media_pick::readPicked(path, media_pick::limitOf(Kind::Video));
//   if (file.failure == media_pick::Picked::Failure::TooLarge) snack(media_pick::tooLargeText(Kind::Video));
//
// The refusal texts are English keys: show them through i18n::tr.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace media_pick {

inline constexpr qint64 kMiB = 1024 * 1024;

enum class Kind { Photo, Video, Audio, Document };

/// The largest file of a kind that is sent, in bytes (a file of exactly this size goes).
qint64 limitOf(Kind kind);
/// The limit in MB as the refusals name it (25, 60, 30, 50).
int limitMbOf(Kind kind);
/// "Image is too large (must be under 25 MB)" for a photo, else
/// "File is too large (must be under N MB)".
QString tooLargeText(Kind kind);
/// One of several photos over the limit.
inline constexpr const char *kPhotoSkipped = "A photo was skipped (over 25 MB)";

/// The extension of a single picked photo (of the name without its folder): after the last
/// ".", case kept; "jpg" without one.
QString photoExtension(const QString &fileName);
/// The extension of one of several photos: that of the name after the last "/" or "\",
/// after its last "." (case kept); "jpg" without one.
QString manyPhotoExtension(const QString &path);
/// The extension of a picked video, audio file or document (of the name without its
/// folder): after the last ".", lower
/// case; empty without one.
QString fileExtension(const QString &fileName);
/// Whether a document of that (lower-case) extension may be sent.
bool isDocumentType(const QString &extension);

/// The name a document is announced with: "|" becomes "_", CR and LF a blank, and only the
/// last 80 characters stay (never half of a surrogate pair).
QString documentName(const QString &fileName);
/// "|" + documentName(fileName) + "|" + size.
QString documentSuffix(const QString &fileName, qint64 size);

/// A picked file read for sending.
struct Picked {
    enum class Failure { None, TooLarge, Unreadable };
    Failure failure = Failure::None;
    QByteArray bytes;
    qint64 size = 0;  ///< on disk, also when it was too large (then not read)
    QString fileName; ///< the name without its folder

    explicit operator bool() const { return failure == Failure::None; }
};
/// The file's size is checked first; a file over limit is not read. The bytes are read on
/// a worker thread.
QCoro::Task<Picked> readPicked(QString path, qint64 limit);

/// A photo ready for the preview: its bytes and the name its extension comes from.
struct Photo {
    QByteArray bytes;
    QString fileName;
};
/// The "Standard" re-encode: decoded on a worker thread (turned upright, scaled down to
/// at most 1280 wide while decoding), encoded as JPEG at quality 70; named after the
/// original with ".jpg". Nothing when the file is no picture.
QCoro::Task<std::optional<Photo>> reencodeStandard(QString path);
/// The same on the calling thread (the worker's job; benchmarks time it).
std::optional<Photo> reencodeStandardNow(const QString &path);

inline constexpr int kStandardWidth = 1280;
inline constexpr int kStandardQuality = 70;

} // namespace media_pick
