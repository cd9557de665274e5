#pragma once
// What the one-to-one call page shows for a state of the call service. Pure.

#include "calls/call_phase.h"

#include <QColor>
#include <QList>
#include <QString>

namespace call_page {

inline const QColor kRed{0xFFE5484D};   // end and decline
inline const QColor kGreen{0xFF19A35B}; // accept
inline const QColor kScreen{0xFF0B3D2E};
inline const QColor kGradientTop{0xFF0E7A55};
inline const QColor kGradientBottom{0xFF06261D};

/// What a control does; also its objectName ("call:" + name).
enum class Action { Decline, Accept, Mic, Camera, Flip, End, Leave };
QString actionName(Action action);

/// How a round button is painted.
enum class Look {
    Red,   ///< end, decline
    Green, ///< accept
    On,    ///< a translucent white circle, white icon
    Off,   ///< a white circle, dark icon
};

struct Control {
    Action action;
    QString caption; ///< English
    QString icon;
    Look look;
    friend bool operator==(const Control &, const Control &) = default;
};

/// The state the page reads.
struct View {
    CallPhase phase = CallPhase::idle;
    bool video = false;
    bool micOn = true;
    bool camOn = true;
    int seconds = 0;
    QString endReason;
    bool renderersReady = false;
    bool hasLocalStream = false;
    bool hasRemoteStream = false;
};

/// "Mic" / "Muted"; with showCamera "Camera" / "Camera off", and "Flip" while the camera is
/// on. Both call pages start their row with these.
QList<Control> mediaControls(bool micOn, bool showCamera, bool camOn);

/// Ended: none (an empty strip keeps the layout). Incoming: Decline, Accept. Otherwise
/// Mic; in a video call Camera, and Flip while the camera is on; End.
QList<Control> controls(const View &view);
/// English (or the mm:ss of a connected call, or the end reason); the page translates it.
QString statusLine(const View &view);
/// The remote video fills the screen: ready renderers, a video call, a remote stream, connected.
bool showsRemoteVideo(const View &view);
/// The local camera in its corner box: ready renderers, a video call, a local stream, not
/// while the invitation rings here.
bool showsLocalPreview(const View &view);

} // namespace call_page
