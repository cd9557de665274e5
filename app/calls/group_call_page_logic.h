#pragma once
// What the group call page shows for a state of the group call service. Pure.

#include "calls/call_page_logic.h"
#include "calls/group_call_phase.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace group_call_page {

inline const QColor kTile{0xFF12513C};
/// Between tiles and around them.
inline constexpr int kGap = 8;

/// The state the page reads.
struct View {
    GroupCallPhase phase = GroupCallPhase::idle;
    bool joined = false;
    int members = 0; ///< other people in the call
    int seconds = 0;
    QString endReason;
    bool video = false;
    bool micOn = true;
    bool camOn = true;
    bool hasCamera = false; ///< the local stream has a video track
};

/// Ended: the reason. Not joined: "Connecting...". Alone: "Waiting for others to join · "
/// and mm:ss. Else "N people · mm:ss" (N counts the user). English; the page translates it.
QString statusLine(const View &view);
/// Ended: none. Else Mic; Camera when the call has video and a camera; Flip while the
/// camera is on; Leave.
QList<call_page::Control> controls(const View &view);

/// n tiles: 2 columns when n > 1, else 1; rows enough for all.
struct Grid {
    int columns = 1;
    int rows = 1;
};
Grid gridFor(int tiles);
/// Each tile's width over height so all rows fill area; 1 when either side is not positive.
qreal tileRatio(int tiles, const QSize &area);
/// The tiles' rectangles in area, row by row, left to right (the page mirrors them for a
/// right-to-left language); 8 px between tiles and around them.
QList<QRect> tileRects(int tiles, const QSize &area);

/// The own tile shows the camera: a video call, the camera on, a camera track, a ready renderer.
bool showsOwnVideo(const View &view, bool localRendererReady);
/// A member tile shows its video: a video call, its renderer ready, a video track came, not closed.
bool showsMemberVideo(bool video, bool rendererReady, bool hasVideo, bool closed);
/// Under a member's avatar: "Connecting..." until connected, then "No camera" in a video
/// call and nothing in a voice call.
QString memberCaption(bool connected, bool video);

} // namespace group_call_page
