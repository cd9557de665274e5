/*
 * Lets the user pick media through the attach sheet or the file dialogs and turns each choice into
 * an upload and a send. The sheet's value selects a picker. A single photo becomes the pending
 * preview that send() uploads later. Several photos, a video, an audio file or a document are read
 * and passed straight to uploadAndSend. Each path checks its size limit before and after reading.
 * The paths that send hold busy across the read and the upload, so entry points that check busy
 * return at once meanwhile, and the guard is checked after every await so a composer that went
 * away is never touched.
 */
#include "chat/composer.h"

#include "core/facilities.h"
#include "core/i18n.h"
#include "core/media_pick.h"
#include "widgets/attach_sheet.h"

#include "palvo/facilities.h"
#include "toolkit/helpers.h"
#include "toolkit/overlays.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

// The composer's attach menu and file pickers: a photo (one to preview, several sent at
// once), a video, an audio file or a document, each checked against its size limit first.

using media_pick::Kind;
using media_pick::Picked;

namespace {

/// The picture types the photo dialogs offer.
QList<palvo::FileFilter> imageFilter()
{
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Images")),
                             {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                              QStringLiteral("gif"), QStringLiteral("webp")}}};
}

QList<palvo::FileFilter> videoFilter()
{
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Videos")),
                             {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("mkv"),
                              QStringLiteral("webm"), QStringLiteral("3gp"), QStringLiteral("avi")}}};
}

QList<palvo::FileFilter> audioFilter()
{
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Audio")),
                             {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
                              QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("flac")}}};
}

QList<palvo::FileFilter> documentFilter()
{
    // No extensions are listed for documents; the type is checked after the pick, with
    // isDocumentType.
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Documents")), {}}};
}

tk::DialogSpec qualityDialog()
{
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Choose quality"));
    spec.objectName = QStringLiteral("qualityDialog");
    // pickImage compares the action value with "standard" only, so "hd" or any other value sends
    // the original bytes without re-encoding.
    spec.actions = {{i18n::tr(QStringLiteral("Standard (smaller, sends faster)")), QStringLiteral("standard"),
                     tk::ActionRole::Normal, QStringLiteral("qualityStandard")},
                    {i18n::tr(QStringLiteral("HD (original quality)")), QStringLiteral("hd"), tk::ActionRole::Normal,
                     QStringLiteral("qualityHd")}};
    return spec;
}

} // namespace

QCoro::Task<> Composer::attachMenu()
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return;
    // The sheet gives one of the keys compared below, or nothing when dismissed; a key matching no
    // branch does nothing.
    const std::optional<QString> value = co_await attach_sheet::showAttachSheet(this, false);
    if (!self || !value)
        co_return;
    if (*value == QLatin1String("photo_gallery"))
        co_await pickImage();
    else if (*value == QLatin1String("video_gallery"))
        co_await pickVideoFile();
    else if (*value == QLatin1String("doc"))
        co_await pickDocument(false);
    else if (*value == QLatin1String("photodoc"))
        co_await pickDocument(true);
    else if (*value == QLatin1String("audio"))
        co_await pickAudioFile();
}

QCoro::Task<> Composer::pickImage()
{
    auto self = tk::guard(this);
    // The quality is asked before the file dialog, so cancelling it opens no picker.
    const tk::Result quality = co_await tk::showDialog(this, qualityDialog());
    if (!self || !quality)
        co_return;
    const bool standard = quality->toString() == QLatin1String("standard");
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the camera (is permission granted?)"));
        co_return;
    }
    // The last argument allows several files; in this file only the photo dialog passes true.
    const QStringList paths = co_await files->openFiles(
        window(), i18n::tr(QStringLiteral("Choose photos")),
        imageFilter(),
        true);
    if (!self || paths.isEmpty())
        co_return;
    // Several photos skip the preview and go at once, each as its own message, with the quality
    // chosen above.
    if (paths.size() > 1) {
        co_await sendManyPhotos(paths, standard);
        co_return;
    }
    media_pick::Photo photo;
    // Standard re-encodes first and checks the limit only on the result, so an original over the
    // limit still goes when its re-encoding fits.
    if (standard) {
        const auto encoded = co_await media_pick::reencodeStandard(paths.first());
        if (!self)
            co_return;
        if (!encoded) {
            snack(QStringLiteral("This file cannot be sent"));
            co_return;
        }
        photo = *encoded;
        if (photo.bytes.size() > media_pick::limitOf(Kind::Photo)) {
            snack(media_pick::tooLargeText(Kind::Photo));
            co_return;
        }
    } else {
        const Picked read = co_await media_pick::readPicked(paths.first(), media_pick::limitOf(Kind::Photo));
        if (!self)
            co_return;
        // TooLarge is tested before the general failure so that its own message is shown instead
        // of the generic one.
        if (read.failure == Picked::Failure::TooLarge) {
            snack(media_pick::tooLargeText(Kind::Photo));
            co_return;
        }
        if (!read) {
            snack(QStringLiteral("Could not open the camera (is permission granted?)"));
            co_return;
        }
        photo = media_pick::Photo{read.bytes, read.fileName};
    }
    // Decoding here both builds the preview and rejects bytes that Qt cannot read as an image,
    // before anything becomes pending.
    QImage shown;
    shown.loadFromData(photo.bytes);
    if (shown.isNull()) {
        snack(QStringLiteral("This file cannot be sent"));
        co_return;
    }
    // Only now does the photo become pending; it replaces any earlier pending photo and waits for
    // send().
    m_pendingImage = photo.bytes;
    m_pendingExt = media_pick::photoExtension(photo.fileName);
    const qreal dpr = devicePixelRatioF();
    // Scaled in device pixels and then tagged with the ratio, so the preview is 140 logical px
    // tall and stays sharp: at ratio 2 the image is 280 px tall and shows as 140.
    QPixmap pix = QPixmap::fromImage(shown.scaledToHeight(int(140 * dpr), Qt::SmoothTransformation));
    pix.setDevicePixelRatio(dpr);
    m_preview->setPixmap(pix);
    // The width follows the scaled image but is capped at 320 logical px; a 300 px wide pixmap at
    // ratio 2 gives 150.
    m_preview->setFixedWidth(std::min(int(pix.width() / dpr), 320));
    // The close button sits 4 px in from the preview's top right corner, so it is placed only
    // after the width is set.
    m_previewClose->move(m_preview->width() - m_previewClose->width() - 4, 4);
    refresh();
    emit heightChanged();
}

QCoro::Task<> Composer::sendManyPhotos(QStringList paths, bool standard)
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return;
    // Busy stays on for the whole batch and goes off only after the last photo or the first failed
    // send.
    setBusy(true);
    for (const QString &path : paths) {
        QByteArray bytes;
        QString name;
        if (standard) {
            const auto encoded = co_await media_pick::reencodeStandard(path);
            if (!self)
                co_return;
            // A photo that cannot be re-encoded is skipped silently and the batch goes on.
            if (!encoded)
                continue;
            bytes = encoded->bytes;
            name = encoded->fileName;
        } else {
            const Picked read = co_await media_pick::readPicked(path, media_pick::limitOf(Kind::Photo));
            if (!self)
                co_return;
            // Unreadable files are skipped silently and too large ones with a note; the remaining
            // photos still go.
            if (read.failure == Picked::Failure::Unreadable)
                continue;
            if (read.failure == Picked::Failure::TooLarge) {
                snack(QString::fromLatin1(media_pick::kPhotoSkipped));
                continue;
            }
            bytes = read.bytes;
            name = read.fileName;
        }
        // This check covers the re-encoded bytes, which were not measured against the limit above.
        if (bytes.size() > media_pick::limitOf(Kind::Photo)) {
            snack(QString::fromLatin1(media_pick::kPhotoSkipped));
            continue;
        }
        // Standard takes the extension from the re-encoded file's name, HD from the original path.
        const bool ok = co_await uploadAndSend(bytes, media_pick::manyPhotoExtension(standard ? name : path),
                                               QStringLiteral("[img]"));
        if (!self)
            co_return;
        // A failed upload or queue ends the batch after its own message; photos already sent stay
        // sent, and later ones are not tried.
        if (!ok)
            break;
    }
    setBusy(false);
}

QCoro::Task<> Composer::pickVideoFile()
{
    auto self = tk::guard(this);
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the camera (is permission granted?)"));
        co_return;
    }
    const QStringList paths = co_await files->openFiles(
        window(), i18n::tr(QStringLiteral("Choose video")),
        videoFilter(),
        false);
    if (!self || paths.isEmpty())
        co_return;
    co_await sendPickedFile(paths.first(), QStringLiteral("[vid]"), int(Kind::Video));
}

QCoro::Task<> Composer::pickAudioFile()
{
    auto self = tk::guard(this);
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the file picker"));
        co_return;
    }
    const QStringList paths = co_await files->openFiles(
        window(), i18n::tr(QStringLiteral("Choose audio")),
        audioFilter(),
        false);
    if (!self || paths.isEmpty())
        co_return;
    co_await sendPickedFile(paths.first(), QStringLiteral("[aud]"), int(Kind::Audio));
}

// kind is a media_pick::Kind passed as an int.
QCoro::Task<> Composer::sendPickedFile(QString path, QString prefix, int kind)
{
    auto self = tk::guard(this);
    const qint64 limit = media_pick::limitOf(Kind(kind));
    const QFileInfo info(path);
    // The size on disk is checked before reading, so an oversized file is refused without being
    // loaded; readPicked checks again with the same limit.
    if (info.size() > limit) {
        snack(media_pick::tooLargeText(Kind(kind)));
        co_return;
    }
    const QString ext = media_pick::fileExtension(info.fileName());
    // A name without a dot, or one whose extension comes back empty, is refused.
    if (!info.fileName().contains(QLatin1Char('.')) || ext.isEmpty()) {
        snack(QStringLiteral("This file cannot be sent"));
        co_return;
    }
    // Busy is checked only after the cheap checks, so their messages still show while another send
    // runs.
    if (m_busy)
        co_return;
    setBusy(true);
    const Picked read = co_await media_pick::readPicked(path, limit);
    if (!self)
        co_return;
    if (read.failure == Picked::Failure::TooLarge)
        snack(media_pick::tooLargeText(Kind(kind)));
    else if (!read)
        snack(QStringLiteral("This file cannot be sent"));
    else
        co_await uploadAndSend(read.bytes, ext, prefix);
    // uploadAndSend shows its own failures, so only busy is reset here, and only while the
    // composer exists.
    if (self)
        setBusy(false);
}

QCoro::Task<> Composer::pickDocument(bool imagesOnly)
{
    auto self = tk::guard(this);
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the file picker"));
        co_return;
    }
    // imagesOnly only narrows the dialog; the picked picture still goes through the document
    // checks and the [doc] prefix.
    const QList<palvo::FileFilter> filters = imagesOnly ? imageFilter() : documentFilter();
    const QStringList paths = co_await files->openFiles(window(), i18n::tr(QStringLiteral("Choose a file")), filters, false);
    if (!self || paths.isEmpty())
        co_return;
    const QFileInfo info(paths.first());
    const qint64 limit = media_pick::limitOf(Kind::Document);
    if (info.size() > limit) {
        snack(media_pick::tooLargeText(Kind::Document));
        co_return;
    }
    const QString ext = media_pick::fileExtension(info.fileName());
    // The extension must pass isDocumentType even when the dialog offered images only.
    if (!media_pick::isDocumentType(ext)) {
        snack(QStringLiteral("This file type cannot be sent"));
        co_return;
    }
    if (m_busy)
        co_return;
    setBusy(true);
    const Picked read = co_await media_pick::readPicked(paths.first(), limit);
    if (!self)
        co_return;
    if (read.failure == Picked::Failure::TooLarge)
        snack(media_pick::tooLargeText(Kind::Document));
    else if (!read)
        snack(QStringLiteral("This file cannot be sent"));
    else
        co_await uploadAndSend(read.bytes, ext, QStringLiteral("[doc]"),
                               media_pick::documentSuffix(read.fileName, read.bytes.size()));
    if (self)
        setBusy(false);
}
