#pragma once
// The sheets that ask what to attach: the "Send" sheet of the chat composers (photo,
// video, document, audio, HD photo) and the source sheet of the status editor (camera or
// gallery). Each answers with a short value, or nothing when the sheet was closed or the
// screen that asked has gone meanwhile.
//
//   const auto choice = co_await attach_sheet::showAttachSheet(this, false);
//   if (!self || !choice) co_return;             // "photo_gallery", "doc", ...

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace attach_sheet {

/// One tile of a sheet: a toolkit icon, an English label (shown translated), the value.
struct Opt {
    QString icon;
    QString label;
    QString value;
};

/// The "Send" sheet: "photo_gallery", "video_gallery", "doc", "audio" or "photodoc"; with
/// the camera step a photo or video asks "Camera" or "Gallery" next ("photo_back",
/// "video_back" for the camera).
QCoro::Task<std::optional<QString>> showAttachSheet(QWidget *context, bool withCamera);
/// Where a picture or video comes from: "gallery" at once without the camera step (no
/// sheet), else "gallery" or "back".
QCoro::Task<std::optional<QString>> showSourceSheet(QWidget *context, bool withCamera, bool isVideo);

/// The attachment options, in order.
QList<Opt> attachOptions();

} // namespace attach_sheet
