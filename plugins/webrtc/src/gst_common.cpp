/*
 * Carries data from GStreamer streaming threads to Qt and tidies links between bins. Video frames
 * pass from an appsink callback into a FrameSlot, which keeps only the newest frame and queues at
 * most one delivery to its track's thread. A buffer probe stores the peak of 16-bit audio samples
 * in a LevelMeter. Each shared_ptr handed to GStreamer is boxed on the heap and freed by
 * GStreamer's destroy notify, so the slot or meter lives as long as the sink or probe that uses
 * it.
 */
#include "gst_common.h"

// GLib headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#pragma pop_macro("signals")

Q_LOGGING_CATEGORY(lcRtc, "palvo.rtc")
Q_LOGGING_CATEGORY(lcRtcSteps, "palvo.rtc.steps", QtInfoMsg)

namespace palvo::rtc {

void FrameSlot::offer(const QImage &frame)
{
    QMutexLocker lock(&mutex);
    // A detached slot (no target) or a suppressed one drops the frame.
    if (!target || suppressed)
        return;
    // The newest frame replaces any frame not yet taken; three frames offered before the track's
    // thread runs give one event that delivers the third.
    pending = frame;
    if (posted)
        return;
    // posted stays true until the queued call takes the frame; because it is cleared under the
    // mutex, a frame offered after that queues a new delivery.
    posted = true;
    GstMediaTrack *track = target;
    // The track is alive while we hold the mutex (its destructor detaches under it), and
    // Qt drops events queued to an object that is deleted before they run.
    QMetaObject::invokeMethod(
        track,
        [this, track] {
            QImage img;
            {
                QMutexLocker inner(&mutex);
                posted = false;
                img = std::move(pending);
                pending = QImage();
            }
            // pending is empty when detach() cleared it after the delivery was queued.
            if (!img.isNull())
                track->deliverFrame(img);
        },
        Qt::QueuedConnection);
}

void FrameSlot::detach()
{
    QMutexLocker lock(&mutex);
    target = nullptr;
    pending = QImage();
}

GstElement *makeElement(const char *factory, const char *name)
{
    // The factory call answers nullptr when no installed plug-in provides the factory.
    GstElement *e = gst_element_factory_make(factory, name);
    if (!e)
        qCWarning(lcRtc) << "missing GStreamer element" << factory;
    return e;
}

bool hasFactory(const char *factory)
{
    // The lookup returns a reference that must be released.
    GstElementFactory *f = gst_element_factory_find(factory);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

namespace {

struct SlotHolder {
    std::shared_ptr<FrameSlot> slot;
};

GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
{
    // data is the SlotHolder installed by makeFrameSink.
    auto *holder = static_cast<SlotHolder *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    // No sample (for instance while flushing) is not an error; GST_FLOW_OK keeps the sink running.
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    if (buffer && caps && gst_video_info_from_caps(&info, caps)) {
        GstVideoFrame frame;
        if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            // The view wraps plane 0 without copying; on a little-endian machine Format_RGB32 lays
            // out each pixel as B, G, R, x, which is the BGRx format the sink's caps ask for.
            const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                              GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                              GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
            holder->slot->offer(view.copy()); // the copy outlives the mapped buffer
            gst_video_frame_unmap(&frame);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstPadProbeReturn onLevelBuffer(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *meter = static_cast<std::shared_ptr<LevelMeter> *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        // Two bytes per S16 sample, so a 960-byte buffer gives 480 samples; an odd trailing byte
        // is ignored.
        const gsize n = map.size / 2;
        int peak = 0;
        for (gsize i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        (*meter)->peak.store(peak);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

GstElement *makeFrameSink(const std::shared_ptr<FrameSlot> &slot)
{
    GstElement *sink = makeElement("appsink");
    if (!sink)
        return nullptr;
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                 "async", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    // The SlotHolder keeps its own copy of the shared_ptr; the destroy notify deletes it when the
    // callbacks are replaced or the sink is finalised.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SlotHolder{slot},
                               [](gpointer p) { delete static_cast<SlotHolder *>(p); });
    return sink;
}

void addLevelProbe(GstPad *pad, const std::shared_ptr<LevelMeter> &meter)
{
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onLevelBuffer, new std::shared_ptr<LevelMeter>(meter),
                      [](gpointer p) { delete static_cast<std::shared_ptr<LevelMeter> *>(p); });
}

void releaseOuterLinks(GstElement *bin)
{
    GstIterator *it = gst_element_iterate_pads(bin);
    GValue item = G_VALUE_INIT;
    QList<GstPad *> pads;
    // Pads are collected first and unlinked afterwards, so the unlinking does not change the pad
    // list while it is iterated.
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        pads.append(GST_PAD(g_value_dup_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    for (GstPad *pad : pads) {
        if (GstPad *peer = gst_pad_get_peer(pad)) {
            // gst_pad_unlink takes the source pad first, whichever side belongs to bin.
            if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
                gst_pad_unlink(pad, peer);
            else
                gst_pad_unlink(peer, pad);
            GstPadTemplate *templ = gst_pad_get_pad_template(peer);
            // Only peers made from request templates (tee or mixer pads) are given back to their
            // owner; static peers are only unlinked.
            const bool requested = templ && GST_PAD_TEMPLATE_PRESENCE(templ) == GST_PAD_REQUEST;
            if (templ)
                gst_object_unref(templ);
            if (requested) {
                if (GstElement *owner = gst_pad_get_parent_element(peer)) {
                    gst_element_release_request_pad(owner, peer);
                    gst_object_unref(owner);
                }
            }
            gst_object_unref(peer);
        }
        gst_object_unref(pad);
    }
}

} // namespace palvo::rtc
