/*
 * Maps a call_page::View to what the one-to-one page shows: the control row, the status line, and
 * whether each video layer appears. Every function is pure and reads only its arguments.
 * mediaControls also opens the other call page's row.
 */
#include "calls/call_page_logic.h"

#include "calls/call_format.h"

namespace call_page {

QString actionName(Action action)
{
    switch (action) {
    case Action::Decline: return QStringLiteral("decline");
    case Action::Accept: return QStringLiteral("accept");
    case Action::Mic: return QStringLiteral("mic");
    case Action::Camera: return QStringLiteral("camera");
    case Action::Flip: return QStringLiteral("flip");
    case Action::End: return QStringLiteral("end");
    case Action::Leave: return QStringLiteral("leave");
    }
    return {};
}

QList<Control> mediaControls(bool micOn, bool showCamera, bool camOn)
{
    QList<Control> list;
    list.append(micOn ? Control{Action::Mic, QStringLiteral("Mic"), QStringLiteral("mic"), Look::On}
                      : Control{Action::Mic, QStringLiteral("Muted"), QStringLiteral("mic_off"), Look::Off});
    if (showCamera) {
        list.append(camOn ? Control{Action::Camera, QStringLiteral("Camera"), QStringLiteral("videocam"), Look::On}
                          : Control{Action::Camera, QStringLiteral("Camera off"), QStringLiteral("videocam_off"),
                                    Look::Off});
        if (camOn)
            list.append({Action::Flip, QStringLiteral("Flip"), QStringLiteral("flip_camera"), Look::On});
    }
    return list;
}

QList<Control> controls(const View &view)
{
    switch (view.phase) {
    // An empty list: CallControls removes its buttons but keeps its height.
    case CallPhase::ended: return {};
    case CallPhase::incoming:
        return {{Action::Decline, QStringLiteral("Decline"), QStringLiteral("call_end"), Look::Red},
                {Action::Accept, QStringLiteral("Accept"),
                 view.video ? QStringLiteral("videocam") : QStringLiteral("call"), Look::Green}};
    // Outgoing, connecting, connected and idle all fall through to the media row with End.
    default: break;
    }
    // For example, a video call with the camera on gives Mic, Camera, Flip, End; a voice call
    // gives Mic, End.
    QList<Control> list = mediaControls(view.micOn, view.video, view.camOn);
    list.append({Action::End, QStringLiteral("End"), QStringLiteral("call_end"), Look::Red});
    return list;
}

QString statusLine(const View &view)
{
    switch (view.phase) {
    case CallPhase::idle: return {};
    case CallPhase::outgoing: return QStringLiteral("Ringing...");
    case CallPhase::incoming:
        return view.video ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call");
    case CallPhase::connecting: return QStringLiteral("Connecting...");
    // For example, 75 seconds shows "01:15".
    case CallPhase::connected: return call_format::minutesSeconds(view.seconds);
    case CallPhase::ended: return view.endReason;
    }
    return {};
}

bool showsRemoteVideo(const View &view)
{
    // Connected only: while connecting, the avatar block still shows even if a remote stream
    // exists.
    return view.renderersReady && view.video && view.hasRemoteStream && view.phase == CallPhase::connected;
}

bool showsLocalPreview(const View &view)
{
    // Unlike the remote video, the preview also shows while ringing out and connecting.
    return view.renderersReady && view.video && view.hasLocalStream && view.phase != CallPhase::incoming;
}

} // namespace call_page
