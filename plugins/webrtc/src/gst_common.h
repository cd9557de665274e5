#pragma once
// Small GStreamer helpers shared by the engine and its peer connections.

#include "gst_engine.h"

#include <QImage>
#include <QLoggingCategory>
#include <QMutex>

// GLib headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/gst.h>
#pragma pop_macro("signals")

Q_DECLARE_LOGGING_CATEGORY(lcRtc)
/// Each negotiation step of each connection, timed (debug; off unless enabled).
Q_DECLARE_LOGGING_CATEGORY(lcRtcSteps)

namespace palvo::rtc {

struct FrameSlot {
    QMutex mutex;
    GstMediaTrack *target = nullptr; // cleared by the track's destructor, under mutex
    QImage pending;
    bool posted = false;
    bool suppressed = false;

    /// Any thread: keeps frame as the newest and queues one delivery when none is queued.
    void offer(const QImage &frame);
    void detach();
};

/// Makes an element; logs and answers nullptr when its plug-in is missing.
GstElement *makeElement(const char *factory, const char *name = nullptr);
bool hasFactory(const char *factory);

/// appsink (BGRx, newest buffer only, no clock sync) feeding slot.
GstElement *makeFrameSink(const std::shared_ptr<FrameSlot> &slot);
/// Measures the peak of S16 buffers passing pad into meter.
void addLevelProbe(GstPad *pad, const std::shared_ptr<LevelMeter> &meter);

/// Releases the links of bin's pads to request pads of elements outside it (tees, mixers).
void releaseOuterLinks(GstElement *bin);

} // namespace palvo::rtc
