#pragma once
// What the profile and contact screens use from the conversation and status features:
// the photo crop, the photo viewer, one user's status posts, the status viewer and the
// own status list. Each is a replaceable slot with a plain fallback of its own until that
// feature sets it; tests swap a slot to see what a screen asks for.
//
// A slot is not itself a coroutine (a capturing lambda coroutine loses its captures while
// suspended): a slot calls a coroutine function with its arguments by value.

#include "toolkit/completion.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace settings_seams {

/// What the status viewer is opened with.
struct StatusViewerArgs {
    QList<QJsonObject> items;
    QString name;
    std::optional<QString> photo;
    bool mine = false;
    QString phone;
    /// Whether the viewer's header opens the contact screen (false from the contact screen).
    bool openContact = true;
};

using CropImage =
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context, QByteArray bytes, QString title)>;
using ViewPhoto = std::function<QCoro::Task<>(QWidget *context, QString url)>;
using FetchStatusUser = std::function<QCoro::Task<std::optional<QJsonObject>>(QString phone)>;
using OpenStatusViewer = std::function<QCoro::Task<tk::Result>(QWidget *from, StatusViewerArgs args)>;
using OpenMyStatus =
    std::function<QCoro::Task<tk::Result>(QWidget *from, QString name, std::optional<QString> photo)>;

struct Seams {
    /// A round, square crop 800 wide of an image; PNG bytes, or nothing when cancelled.
    /// Fallback: the centred square, scaled to 800, without asking.
    CropImage cropImage;
    /// The photo at url, enlarged, to zoom and pan; finishes when it closes.
    /// Fallback: a dialog with the picture fitted to it.
    ViewPhoto viewPhoto;
    /// GET "/status/user/" + phone: the reply's object on 200, nothing otherwise.
    FetchStatusUser fetchStatusUser;
    /// Plays status posts; finishes when the viewer closes. Fallback: nothing opens.
    OpenStatusViewer openStatusViewer;
    /// The own status posts. Fallback: nothing opens.
    OpenMyStatus openMyStatus;
};

/// The slots in use (UI thread only).
Seams &seams();
/// Every slot at its fallback.
Seams defaults();

/// A gallery image picked through the file selection facility, at most maxWidth wide
/// and re-encoded as JPEG of that quality off the UI thread; nothing when cancelled,
/// unreadable or without a file selection.
QCoro::Task<std::optional<QByteArray>> pickGalleryImage(QWidget *context, int maxWidth, int quality);

} // namespace settings_seams
