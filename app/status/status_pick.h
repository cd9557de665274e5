#pragma once
// Picking a photo or video for a status post, over the file selection facility. The
// Standard photo comes back downscaled and re-encoded as JPEG off the UI thread; a video is
// measured before anything is read. Each step is a settable slot, so a test can stand in
// for the picker.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace status_pick {

struct Picked {
    enum class Outcome { Chosen, Cancelled, Failed };
    Outcome outcome = Outcome::Cancelled;
    QString name;       // the file's name (a re-encoded photo is named ".jpg")
    qint64 length = 0;  // its length in bytes
    QString path;       // where it is (videos are read after the size check)
    QByteArray bytes;   // photos: the bytes to post
};

/// A gallery photo; with the Standard width and quality (media_pick) it is re-encoded, without
/// both it comes back as stored (HD).
using PickPhoto = std::function<QCoro::Task<Picked>(QWidget *context, std::optional<int> maxWidth,
                                                    std::optional<int> quality)>;
/// A gallery video (path and length; no bytes read).
using PickVideo = std::function<QCoro::Task<Picked>(QWidget *context)>;
/// The whole file at path, read off the UI thread; nothing when it cannot be read.
using ReadFile = std::function<QCoro::Task<std::optional<QByteArray>>(QString path)>;

struct Slots {
    PickPhoto pickPhoto;
    PickVideo pickVideo;
    ReadFile readFile;
};

Slots &picker();
Slots defaults();

} // namespace status_pick
