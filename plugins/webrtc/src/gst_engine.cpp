/*
 * Runs local capture and remote playback inside one shared GStreamer pipeline, which GstEngine
 * builds on first use. Captures are built on the calling thread, then started, switched and
 * retired on a worker pool with one thread, so jobs that change the pipeline run one after another
 * in submission order, and drain() waits for all of them. Each GstLocalTrack shares its Capture
 * with those jobs by shared_ptr, so a job outlives the track that queued it. Bus messages are
 * handled synchronously on the posting thread; latency recalculation is forwarded through a
 * CallbackGate to the engine's thread until the engine closes the gate.
 */
#include "gst_engine.h"

#include "gst_common.h"
#include "gst_peer_connection.h"
#include "media_start/media_start.h"

#include <QCoroFuture>
#include <QSemaphore>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

// GLib headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#pragma pop_macro("signals")

namespace palvo::rtc {

namespace {

// RTP caps the payloaders emit; webrtcbin puts them into the SDP as they are, so they
// carry what browsers expect: Opus with two channels (on 111), VP8 (on 96).
GstCaps *opusCaps(int payload)
{
    // Payload 111 gives
    // "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";
    // the caller owns the returned caps.
    return gst_caps_from_string(
        QByteArray("application/x-rtp,media=audio,encoding-name=OPUS,payload=" + QByteArray::number(payload) +
                   ",clock-rate=48000,encoding-params=(string)2")
            .constData());
}

GstCaps *vp8Caps(int payload)
{
    // Payload 96 gives
    // "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000"; the caller
    // owns the returned caps.
    return gst_caps_from_string(QByteArray("application/x-rtp,media=video,encoding-name=VP8,payload=" +
                                           QByteArray::number(payload) + ",clock-rate=90000")
                                    .constData());
}

// Test camera index modulo 2 picks the pattern, so two test cameras show different pictures.
constexpr int kTestPatterns[] = {0 /* smpte */, 6 /* blue */};

QString envValue(const char *name)
{
    // Values are compared trimmed and lower-cased, so " Test " counts as "test".
    return qEnvironmentVariable(name).trimmed().toLower();
}

GstCaps *rawVideoCaps(const GstEngineOptions &o)
{
    // Fixed I420 at the configured size, with the frame rate as the fraction fps/1.
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, o.width, "height",
                               G_TYPE_INT, o.height, "framerate", GST_TYPE_FRACTION, o.fps, 1, nullptr);
}

GstElement *capsFilter(GstCaps *caps)
{
    // Takes ownership of caps: they are released even when capsfilter is missing, so callers may
    // pass freshly made caps inline.
    GstElement *f = makeElement("capsfilter");
    if (f)
        g_object_set(f, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return f;
}

bool addGhost(GstElement *bin, GstElement *inner, const char *padName, const char *ghostName)
{
    GstPad *pad = gst_element_get_static_pad(inner, padName);
    if (!pad)
        return false;
    GstPad *ghost = gst_ghost_pad_new(ghostName, pad);
    gst_object_unref(pad);
    // The ghost is activated before it is added; adding fails, and false is returned, when bin
    // already has a pad of that name.
    gst_pad_set_active(ghost, TRUE);
    return gst_element_add_pad(bin, ghost);
}

struct BlankData {
    // Shared with the Capture: set from the UI thread by applyEnabled, read here on the streaming
    // thread.
    std::shared_ptr<std::atomic<bool>> blank;
    GstVideoInfo info;
};

// Disabled video keeps flowing as black I420 frames, so the far side keeps its stream
// and nothing is renegotiated.
GstPadProbeReturn blankProbe(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *d = static_cast<BlankData *>(data);
    if (!d->blank->load())
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    // A buffer shared with other holders is copied before writing; the probe's data must then
    // point at the copy, otherwise the pad would push the unchanged original.
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &d->info, buffer, GST_MAP_WRITE)) {
        for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
            auto *p = static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
            const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane);
            // Y at 16 and chroma at 128 give black in limited-range YUV; stride times rows also
            // covers the row padding. At 640x480 that is 480 luma rows and 240 rows per chroma
            // plane.
            memset(p, plane == 0 ? 16 : 128, gsize(stride) * rows);
        }
        gst_video_frame_unmap(&frame);
    }
    return GST_PAD_PROBE_OK;
}

GstBusSyncReply busSync(GstBus *, GstMessage *message, gpointer data)
{
    // Messages are handled here and dropped: nothing pops this bus, and the UI thread has
    // no GLib loop on every platform.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
        // Branches come and go while the pipeline plays; without a new latency the RTP
        // sessions cannot time their packets. Recalculated on the worker, not on this
        // (possibly streaming) thread.
        (*static_cast<std::shared_ptr<CallbackGate> *>(data))->post([](QObject *ctx) {
            // ctx is the engine the gate was made for.
            static_cast<GstEngine *>(ctx)->recalculateLatency();
        });
        return GST_BUS_DROP;
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
        GError *err = nullptr;
        gchar *debug = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &err, &debug);
        else
            gst_message_parse_warning(message, &err, &debug);
        qCWarning(lcRtc) << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << (err ? err->message : "") << (debug ? debug : "");
        if (err)
            g_error_free(err);
        g_free(debug);
    }
    // Other message types are dropped without logging.
    return GST_BUS_DROP;
}

void warmUp()
{
    qCDebug(lcRtcSteps) << "warming up";
    // Making and dropping each element loads its plug-in and registers its types; ref_sink then
    // unref destroys the floating element at once.
    if (GstElement *dtls = gst_element_factory_make("dtlsdec", nullptr))
        gst_object_unref(gst_object_ref_sink(dtls));
    for (const char *factory : {"rtpbin", "nicesrc", "nicesink", "dtlssrtpenc", "dtlssrtpdec", "rtpvp8depay",
                                "vp8dec", "rtpopusdepay", "opusdec"}) {
        if (GstElement *e = gst_element_factory_make(factory, nullptr))
            gst_object_unref(gst_object_ref_sink(e));
    }
    // An offer on a connection of its own, never applied: it makes what webrtcbin makes
    // for its first description (its transports with their DTLS and ICE parts).
    GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!webrtc)
        return;
    gst_object_ref_sink(webrtc);
    // The offer is asked only once webrtcbin has reached READY; a failed state change skips it.
    if (gst_element_set_state(webrtc, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        GstCaps *caps = gst_caps_from_string(
            "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        // A send-receive VP8 transceiver gives the offer a media section, so the transport parts
        // are made.
        g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, caps,
                              &transceiver);
        gst_caps_unref(caps);
        if (transceiver)
            gst_object_unref(transceiver);
        // Bounded, so a warm-up never holds its thread (and the process's exit) for long.
        auto answered = std::make_shared<QSemaphore>();
        // The promise may answer on any thread; its boxed shared_ptr keeps the semaphore alive
        // even after a timed-out wait has returned from warmUp.
        GstPromise *promise = gst_promise_new_with_change_func(
            [](GstPromise *, gpointer data) {
                (*static_cast<std::shared_ptr<QSemaphore> *>(data))->release();
            },
            new std::shared_ptr<QSemaphore>(answered),
            [](gpointer data) { delete static_cast<std::shared_ptr<QSemaphore> *>(data); });
        g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
        gst_promise_unref(promise);
        // Waits at most 5000 ms for the answer.
        if (!answered->tryAcquire(1, 5000))
            qCDebug(lcRtcSteps) << "the warm-up offer did not come";
    }
    gst_element_set_state(webrtc, GST_STATE_NULL);
    gst_object_unref(webrtc);
    qCDebug(lcRtcSteps) << "warmed up";
}

bool isSourceFactory(GstElement *e)
{
    // Counts elements whose class metadata names a source of audio or video: "Source/Video"
    // counts, "Sink/Video" or "Source/Network" do not.
    GstElementFactory *f = gst_element_get_factory(e);
    if (!f)
        return false;
    const gchar *klass = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS);
    return klass && strstr(klass, "Source") && (strstr(klass, "Audio") || strstr(klass, "Video"));
}

} // namespace

GstEngineOptions GstEngineOptions::fromEnvironment()
{
    GstEngineOptions o;
    // Only "test" selects test sources; any other value, or none, uses the devices.
    o.testSources = envValue("PALVO_RTC_SOURCES") == QLatin1String("test");
    o.loopbackOnly = envValue("PALVO_RTC_ICE_LOOPBACK") == QLatin1String("1");
    const QString sink = envValue("PALVO_RTC_AUDIO_SINK");
    // "fake", or no value with test sources, gives fakesink; "none" clears audioSink, which skips
    // the playback mixer; other values leave GstEngineOptions' default audioSink.
    if (sink == QLatin1String("fake") || (sink.isEmpty() && o.testSources))
        o.audioSink = QStringLiteral("fakesink");
    else if (sink == QLatin1String("none"))
        o.audioSink.clear();
    return o;
}

// --- CallbackGate ------------------------------------------------------------

void CallbackGate::close()
{
    // After close(), post() queues nothing; ~GstEngine closes the gate before waiting for its
    // worker.
    QMutexLocker lock(&m_mutex);
    m_context = nullptr;
}

void CallbackGate::post(std::function<void(QObject *)> fn)
{
    // The lock is held while queuing, so close() cannot clear the context between the check and
    // the queued call.
    QMutexLocker lock(&m_mutex);
    if (!m_context)
        return;
    QObject *ctx = m_context;
    QMetaObject::invokeMethod(ctx, [ctx, fn = std::move(fn)] { fn(ctx); }, Qt::QueuedConnection);
}

// --- GstMediaTrack -----------------------------------------------------------

GstMediaTrack::GstMediaTrack(TrackKind kind, QString id, bool remote) : Track(kind, std::move(id))
{
    // A video track gets a FrameSlot for its frames and an audio track a LevelMeter; never both.
    setRemote(remote);
    if (kind == TrackKind::Video) {
        m_slot = std::make_shared<FrameSlot>();
        m_slot->target = this;
    } else {
        m_level = std::make_shared<LevelMeter>();
    }
}

GstMediaTrack::~GstMediaTrack()
{
    // Detaching first makes streaming threads stop queuing frames to this object.
    if (m_slot)
        m_slot->detach();
}

// --- Capture -----------------------------------------------------------------

struct Capture {
    GstEngineOptions options;
    TrackKind kind = TrackKind::Audio;
    // Holds its own reference, taken in GstLocalTrack's constructor; null when the engine had no
    // pipeline, and then startOnWorker fails.
    GstElement *pipeline = nullptr; // reference
    // bin, tee, volume, selector and cameraBin each hold a reference of the Capture's own,
    // released by the destructor, so they stay valid after retireOnWorker takes them out of the
    // pipeline.
    GstElement *bin = nullptr;
    GstElement *tee = nullptr;
    GstElement *volume = nullptr;
    GstElement *selector = nullptr;
    GstElement *cameraBin = nullptr;
    // Shared with the blanking probe's BlankData.
    std::shared_ptr<std::atomic<bool>> blank = std::make_shared<std::atomic<bool>>(false);
    // Read on the UI thread through cameraIndex(), written on the worker by switchOnWorker.
    std::atomic<int> camera{0};
    bool echoProbe = false;
    // Set once bin and tee are in the pipeline; switchOnWorker refuses to run before that.
    bool added = false;

    ~Capture()
    {
        // Runs when the last shared_ptr goes, which may be the track's or a worker job's.
        for (GstElement *e : {bin, tee, volume, selector, cameraBin, pipeline})
            if (e)
                gst_object_unref(e);
    }

    GstElement *makeCameraSource(int index) const;
    bool build(const std::shared_ptr<FrameSlot> &preview, QString *error);
    bool startOnWorker();
    bool switchOnWorker(int index);
    void retireOnWorker();
};

GstElement *Capture::makeCameraSource(int index) const
{
    GstElement *src = nullptr;
    if (options.testSources) {
        src = makeElement("videotestsrc");
        if (src)
            g_object_set(src, "is-live", TRUE, "pattern", kTestPatterns[index % 2], nullptr);
    } else {
        GstDeviceMonitor *monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        GList *devices = gst_device_monitor_get_devices(monitor);
        // An index past the monitored devices leaves src null, and nullptr is returned.
        if (GList *d = g_list_nth(devices, guint(index)))
            src = gst_device_create_element(GST_DEVICE(d->data), nullptr);
        g_list_free_full(devices, gst_object_unref);
        gst_object_unref(monitor);
    }
    GstElement *convert = makeElement("videoconvert");
    GstElement *scale = makeElement("videoscale");
    GstElement *rate = makeElement("videorate");
    GstElement *caps = capsFilter(rawVideoCaps(options));
    // If any element is missing, each one that exists is sunk and destroyed; capsFilter has
    // already released its caps.
    if (!src || !convert || !scale || !rate || !caps) {
        for (GstElement *e : {src, convert, scale, rate, caps})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return nullptr;
    }
    // The bin is ref-sunk so the caller owns a full reference; on a link failure unref destroys it
    // with its children.
    GstElement *bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    gst_bin_add_many(GST_BIN(bin), src, convert, scale, rate, caps, nullptr);
    if (!gst_element_link_many(src, convert, scale, rate, caps, nullptr) || !addGhost(bin, caps, "src", "src")) {
        gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

bool Capture::build(const std::shared_ptr<FrameSlot> &preview, QString *error)
{
    const auto &o = options;
    bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    tee = makeElement("tee");
    if (!tee) {
        *error = QStringLiteral("no tee element");
        return false;
    }
    // The tee is owned by the Capture and is not put into the bin; startOnWorker adds it to the
    // pipeline beside the bin.
    gst_object_ref_sink(tee);
    // A tee branch is added per connection; with none, data is dropped without error.
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    if (kind == TrackKind::Video) {
        // Starts from the stored index, 0 unless it was set earlier.
        cameraBin = makeCameraSource(camera.load());
        selector = makeElement("input-selector");
        // The extra reference is the Capture's; the bin sinks the floating one when the selector
        // is added.
        if (selector)
            gst_object_ref(selector);
        GstElement *raw = makeElement("tee");
        GstElement *encQueue = makeElement("queue");
        GstElement *enc = makeElement("vp8enc");
        GstElement *pay = makeElement("rtpvp8pay");
        GstElement *rtpCaps = capsFilter(vp8Caps(o.vp8Payload));
        GstElement *previewQueue = makeElement("queue");
        GstElement *previewConvert = makeElement("videoconvert");
        GstElement *sink = makeFrameSink(preview);
        const QList<GstElement *> all{raw, encQueue, enc, pay, rtpCaps, previewQueue, previewConvert, sink};
        if (!cameraBin || !selector || all.contains(nullptr)) {
            *error = cameraBin ? QStringLiteral("missing video elements") : QStringLiteral("camera not available");
            for (GstElement *e : all)
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            return false;
        }
        // At most three buffers wait for the encoder, and older buffers are the ones dropped, so a
        // slow encoder skips stale frames instead of falling behind.
        g_object_set(encQueue, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time", guint64(0), "leaky", 2,
                     nullptr);
        // The preview holds only the newest frame for the same reason.
        g_object_set(previewQueue, "max-size-buffers", 1u, "leaky", 2, nullptr);
        // Real-time VP8: no look-ahead, bounded bitrate, a key frame at least every 2 s
        // so a member who joins a running group call gets a picture soon.
        g_object_set(enc, "deadline", gint64(1), "cpu-used", 8, "lag-in-frames", 0, "end-usage", 1,
                     "target-bitrate", o.videoBitrateKbps * 1000, "keyframe-max-dist", o.fps * 2, "threads", 2,
                     "error-resilient", 1, nullptr);
        g_object_set(pay, "pt", guint(o.vp8Payload), "picture-id-mode", 2, nullptr);
        gst_bin_add_many(GST_BIN(bin), GST_ELEMENT(gst_object_ref(cameraBin)), selector, raw, encQueue, enc, pay,
                         rtpCaps, previewQueue, previewConvert, sink, nullptr);
        // The first requested selector pad is its active input until switchOnWorker picks another.
        GstPad *selPad = gst_element_request_pad_simple(selector, "sink_%u");
        GstPad *camPad = gst_element_get_static_pad(cameraBin, "src");
        const bool linked = gst_pad_link(camPad, selPad) == GST_PAD_LINK_OK;
        gst_object_unref(camPad);
        gst_object_unref(selPad);
        // The preview branch comes after the selector and the blanking, so it shows what is sent.
        if (!linked || !gst_element_link_many(selector, raw, encQueue, enc, pay, rtpCaps, nullptr) ||
            !gst_element_link_many(raw, previewQueue, previewConvert, sink, nullptr) ||
            !addGhost(bin, rtpCaps, "src", "src")) {
            *error = QStringLiteral("could not link the video capture");
            return false;
        }
        // The probe maps buffers with the info of the same raw caps the camera bin produces;
        // BlankData is freed by the probe's destroy notify.
        auto *blankData = new BlankData{blank, {}};
        GstCaps *rawCaps = rawVideoCaps(o);
        gst_video_info_from_caps(&blankData->info, rawCaps);
        gst_caps_unref(rawCaps);
        // The probe sits on the selector's output, so it blanks whichever camera is active, before
        // the split to encoder and preview.
        GstPad *selSrc = gst_element_get_static_pad(selector, "src");
        gst_pad_add_probe(selSrc, GST_PAD_PROBE_TYPE_BUFFER, blankProbe, blankData,
                          [](gpointer p) { delete static_cast<BlankData *>(p); });
        gst_object_unref(selSrc);
        return true;
    }

    QList<GstElement *> chain;
    GstElement *src = nullptr;
    if (o.testSources) {
        src = makeElement("audiotestsrc");
        if (src)
            g_object_set(src, "is-live", TRUE, "wave", 0, "freq", 440.0, "volume", 0.4, nullptr);
    } else {
        // pulsesrc is preferred when installed, autoaudiosrc otherwise.
        src = makeElement(hasFactory("pulsesrc") ? "pulsesrc" : "autoaudiosrc");
    }
    // A missing element enters the chain as nullptr and is caught by the check after it is
    // complete.
    chain << src << makeElement("audioconvert") << makeElement("audioresample")
          << capsFilter(gst_caps_from_string("audio/x-raw,rate=48000,channels=1"));
    if (echoProbe) {
        // Echo cancellation, noise suppression and gain control, as browsers apply them
        // by default; the probe on the playback mix is its reference.
        if (GstElement *dsp = makeElement("webrtcdsp")) {
            // The name must match the webrtcechoprobe that ensurePipeline names
            // "palvo-echo-probe".
            g_object_set(dsp, "probe", "palvo-echo-probe", nullptr);
            // Without webrtcdsp the chain goes on without echo cancellation.
            chain << dsp << makeElement("audioconvert");
        }
    }
    volume = makeElement("volume");
    if (volume)
        gst_object_ref(volume);
    GstElement *enc = makeElement("opusenc");
    if (enc)
        g_object_set(enc, "bitrate", 32000, nullptr);
    GstElement *pay = makeElement("rtpopuspay");
    if (pay)
        g_object_set(pay, "pt", guint(o.opusPayload), nullptr);
    chain << volume << enc << pay << capsFilter(opusCaps(o.opusPayload));
    if (chain.contains(nullptr)) {
        *error = QStringLiteral("missing audio elements");
        for (GstElement *x : chain)
            if (x && x != volume)
                gst_object_unref(gst_object_ref_sink(x));
        return false;
    }
    // gst_bin_add takes each element's floating reference.
    for (GstElement *e : chain)
        gst_bin_add(GST_BIN(bin), e);
    // Linked pairwise: without webrtcdsp the chain has eight elements and seven links.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        if (!gst_element_link(chain[i], chain[i + 1])) {
            *error = QStringLiteral("could not link the audio capture");
            return false;
        }
    }
    // The bin's ghost "src" comes from the final RTP caps filter.
    if (!addGhost(bin, chain.last(), "src", "src")) {
        *error = QStringLiteral("could not link the audio capture");
        return false;
    }
    return true;
}

bool Capture::startOnWorker()
{
    if (!pipeline || !bin || !tee)
        return false;
    // The extra references keep the Capture's own after the pipeline takes one each.
    gst_bin_add_many(GST_BIN(pipeline), GST_ELEMENT(gst_object_ref(bin)), GST_ELEMENT(gst_object_ref(tee)), nullptr);
    // Set before linking, so a failed link still counts as added for switchOnWorker.
    added = true;
    if (!gst_element_link(bin, tee))
        return false;
    // The tee plays before the bin, so the bin's first buffers reach a running tee.
    if (gst_element_set_state(tee, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    return gst_element_set_state(bin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool Capture::switchOnWorker(int index)
{
    // Needs a built video capture that startOnWorker has added to the pipeline.
    if (!bin || !selector || !cameraBin || !added)
        return false;
    GstElement *next = makeCameraSource(index);
    if (!next)
        return false;
    // The new source joins the selector first and becomes its active input; only then is
    // the old one stopped and removed, so the encoder sees no gap and nothing is renegotiated.
    gst_bin_add(GST_BIN(bin), GST_ELEMENT(gst_object_ref(next)));
    GstPad *newSel = gst_element_request_pad_simple(selector, "sink_%u");
    GstPad *nextSrc = gst_element_get_static_pad(next, "src");
    const bool linked = gst_pad_link(nextSrc, newSel) == GST_PAD_LINK_OK;
    gst_object_unref(nextSrc);
    // On failure the new source is stopped, removed and released, and its selector pad given back;
    // the old camera keeps running.
    if (!linked || gst_element_set_state(next, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(next, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(bin), next);
        gst_object_unref(next);
        gst_element_release_request_pad(selector, newSel);
        gst_object_unref(newSel);
        return false;
    }
    // Switching the active pad redirects the selector's output to the new source.
    g_object_set(selector, "active-pad", newSel, nullptr);
    gst_object_unref(newSel);

    GstElement *old = cameraBin;
    cameraBin = next;
    GstPad *oldSrc = gst_element_get_static_pad(old, "src");
    GstPad *oldSel = gst_pad_get_peer(oldSrc);
    // The old source stops before its link goes, so it never pushes into an unlinked pad.
    gst_element_set_state(old, GST_STATE_NULL);
    if (oldSel) {
        gst_pad_unlink(oldSrc, oldSel);
        gst_element_release_request_pad(selector, oldSel);
        gst_object_unref(oldSel);
    }
    gst_object_unref(oldSrc);
    gst_bin_remove(GST_BIN(bin), old);
    gst_object_unref(old);
    // The index is stored only after the switch succeeded, so a failed switch keeps the old index.
    camera.store(index);
    return true;
}

void Capture::retireOnWorker()
{
    // Source first, so the device goes off before anything downstream is torn down; each
    // stops before its links go, so a running source never pushes into an unlinked pad
    // (an error on the bus for every call that ends).
    for (GstElement *e : {bin, tee}) {
        if (!e)
            continue;
        gst_element_set_state(e, GST_STATE_NULL);
        releaseOuterLinks(e);
        // Only an element still in the pipeline is removed, so a capture that was never started
        // passes through without error.
        if (pipeline && GST_OBJECT_PARENT(e) == GST_OBJECT(pipeline))
            gst_bin_remove(GST_BIN(pipeline), e);
    }
    added = false;
}

// --- GstLocalTrack -----------------------------------------------------------

GstLocalTrack::GstLocalTrack(GstEngine *engine, TrackKind kind, QString id)
    : GstMediaTrack(kind, std::move(id), false), m_engine(engine), m_capture(std::make_shared<Capture>())
{
    // The options are copied at construction; later changes to the engine's options do not reach
    // this capture.
    m_capture->options = engine->options();
    m_capture->kind = kind;
    // The webrtcdsp stage is added only when the engine's echo probe is active and real devices
    // are used.
    m_capture->echoProbe = engine->echoCancellationActive() && !engine->options().testSources;
    if (engine->pipeline())
        m_capture->pipeline = GST_ELEMENT(gst_object_ref(engine->pipeline()));
}

GstLocalTrack::~GstLocalTrack()
{
    // A track deleted without stop() still releases its device.
    if (!ended() && m_engine)
        m_engine->retireCapture(m_capture);
}

bool GstLocalTrack::build(QString *error)
{
    return m_capture->build(frameSlot(), error);
}

GstElement *GstLocalTrack::rtpTee() const
{
    // An ended track offers no tee to new connections.
    return ended() ? nullptr : m_capture->tee;
}

int GstLocalTrack::cameraIndex() const
{
    return m_capture->camera.load();
}

void GstLocalTrack::applyEnabled(bool enabled)
{
    if (kind() == TrackKind::Audio) {
        if (m_capture->volume)
            g_object_set(m_capture->volume, "mute", !enabled, nullptr); // silence keeps flowing
    } else {
        // The blanking probe reads the flag on its next buffer.
        m_capture->blank->store(!enabled);
    }
}

QCoro::Task<Status> GstLocalTrack::stop()
{
    // A second stop() succeeds without doing anything.
    if (ended())
        co_return Status::success();
    // Marked ended first, so the destructor will not queue the retirement again.
    markEnded();
    if (!m_engine)
        co_return Status::success();
    QPointer<GstEngine> engine = m_engine;
    // The device is released on the worker, off the UI thread; stop() finishes after it.
    engine->retireCapture(m_capture);
    // drain() finishes after every job queued before it, including this retirement, because the
    // worker has one thread.
    co_await engine->drain();
    co_return Status::success();
}

// --- GstEngine ---------------------------------------------------------------

GstEngine::GstEngine(const GstEngineOptions &options, QObject *parent)
    : Engine(parent), m_options(options), m_gate(std::make_shared<CallbackGate>(this))
{
    // One thread keeps jobs in submission order; no expiry keeps that thread alive, so every job
    // runs on the same thread.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    palvo::media::initGStreamer();
    // The first offer of the process would pay for what is made once: the DTLS certificate
    // (an RSA key, a few hundred milliseconds) and the plug-ins and types of everything a
    // connection builds on its way (RTP, ICE, DTLS, SRTP, the remote media's decoders).
    // Every connection's first offer waits behind the one that loads them. Made now,
    // beside the worker, they are ready by the first offer instead.
    static std::once_flag warmed;
    std::call_once(warmed, [] { (void)QtConcurrent::run(&warmUp); });
}

GstEngine::~GstEngine()
{
    // The gate is closed so bus messages no longer queue work to the engine, then the worker's
    // remaining jobs are waited for before the pipeline is stopped.
    m_gate->close();
    m_worker.waitForDone();
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    if (m_mixer)
        gst_object_unref(m_mixer);
    if (m_echoProbe)
        gst_object_unref(m_echoProbe);
}

bool GstEngine::elementsAvailable()
{
    palvo::media::initGStreamer();
    // Each of these eight factories must be installed for the engine to be usable.
    for (const char *f : {"webrtcbin", "nicesrc", "vp8enc", "vp8dec", "opusenc", "opusdec", "rtpvp8pay", "rtpopuspay"})
        if (!hasFactory(f))
            return false;
    return true;
}

bool GstEngine::ensurePipeline()
{
    // The pipeline is built once; later calls return at once.
    if (m_pipeline)
        return true;
    if (!hasFactory("webrtcbin")) {
        qCWarning(lcRtc) << "webrtcbin is not installed";
        return false;
    }
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("palvo-rtc")));
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
    // The bus owns its boxed copy of the gate and deletes it through the destroy notify.
    gst_bus_set_sync_handler(bus, busSync, new std::shared_ptr<CallbackGate>(m_gate),
                             [](gpointer p) { delete static_cast<std::shared_ptr<CallbackGate> *>(p); });
    gst_object_unref(bus);

    if (!m_options.audioSink.isEmpty()) {
        // Remote audio of every connection is mixed and played once; the echo canceller
        // on the microphone hears that mix through the probe.
        GstElement *sink = makeElement(m_options.audioSink.toUtf8().constData());
        // A fakesink consumes at the clock's pace and does not hold the pipeline's state change
        // waiting for data.
        if (sink && m_options.audioSink == QLatin1String("fakesink"))
            g_object_set(sink, "sync", TRUE, "async", FALSE, nullptr);
        // READY checks that the output opens; a sink that fails is destroyed, no mixer is built,
        // and remote audio is discarded.
        if (sink && gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcRtc) << "no audio output; remote audio is discarded";
            gst_element_set_state(sink, GST_STATE_NULL);
            gst_object_unref(gst_object_ref_sink(sink));
            sink = nullptr;
        }
        GstElement *mixer = sink ? makeElement("audiomixer") : nullptr;
        GstElement *convert = sink ? makeElement("audioconvert") : nullptr;
        GstElement *resample = sink ? makeElement("audioresample") : nullptr;
        // The echo probe is made only when echo cancellation is asked for and webrtcdsp is
        // installed, under the name the capture's webrtcdsp looks for.
        GstElement *probe = (sink && m_options.echoCancellation && hasFactory("webrtcdsp"))
                                ? makeElement("webrtcechoprobe", "palvo-echo-probe")
                                : nullptr;
        if (sink && mixer && convert && resample) {
            gst_bin_add_many(GST_BIN(m_pipeline), mixer, convert, resample, sink, nullptr);
            // Mixed remote audio goes mixer, convert, resample, then through the echo probe when
            // there is one, to the sink.
            bool ok = gst_element_link_many(mixer, convert, resample, nullptr);
            if (probe) {
                gst_bin_add(GST_BIN(m_pipeline), probe);
                ok = ok && gst_element_link_many(resample, probe, sink, nullptr);
            } else {
                ok = ok && gst_element_link(resample, sink);
            }
            if (ok) {
                // References kept for the engine's lifetime and released in its destructor; when
                // linking fails both stay null.
                m_mixer = GST_ELEMENT(gst_object_ref(mixer));
                if (probe)
                    m_echoProbe = GST_ELEMENT(gst_object_ref(probe));
            } else {
                qCWarning(lcRtc) << "could not build the playback mixer";
            }
        } else {
            // When an element is missing nothing was added, and each element that exists is sunk
            // and destroyed.
            for (GstElement *e : {sink, mixer, convert, resample, probe})
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
        }
    }
    // The pipeline plays even with no branch; capture and connection bins join it while it plays.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcRtc) << "the media pipeline does not start";
        return false;
    }
    return true;
}

QCoro::Task<bool> GstEngine::onWorker(std::function<bool()> job)
{
    // The job runs on the single worker; the coroutine resumes with its result.
    auto future = QtConcurrent::run(&m_worker, std::move(job));
    co_return co_await future;
}

QCoro::Task<> GstEngine::drain()
{
    // An empty job: it completes once every job queued before it has run.
    std::function<bool()> job = [] { return true; };
    co_await onWorker(job);
}

void GstEngine::retireBin(GstElement *bin)
{
    if (!bin)
        return;
    // The job takes its own pipeline reference on the calling thread, and takes over the caller's
    // reference to bin, which it releases at the end.
    GstElement *pipeline = m_pipeline ? GST_ELEMENT(gst_object_ref(m_pipeline)) : nullptr;
    m_worker.start([bin, pipeline] {
        releaseOuterLinks(bin);
        gst_element_set_state(bin, GST_STATE_NULL);
        if (pipeline) {
            if (GST_OBJECT_PARENT(bin) == GST_OBJECT(pipeline))
                gst_bin_remove(GST_BIN(pipeline), bin);
            gst_object_unref(pipeline);
        }
        gst_object_unref(bin);
    });
}

void GstEngine::recalculateLatency()
{
    // m_latencyQueued folds the posts of one burst into a single worker job.
    if (!m_pipeline || m_latencyQueued)
        return;
    m_latencyQueued = true;
    GstElement *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    m_worker.start([pipeline] {
        gst_bin_recalculate_latency(GST_BIN(pipeline));
        gst_object_unref(pipeline);
    });
    // Several messages in one burst need one recalculation.
    QTimer::singleShot(0, this, [this] { m_latencyQueued = false; });
}

void GstEngine::retireCapture(const std::shared_ptr<Capture> &capture)
{
    // The job's copy of the shared_ptr keeps the Capture alive after its track is deleted; if that
    // copy is the last, the Capture's elements are released on the worker.
    m_worker.start([capture] { capture->retireOnWorker(); });
}

int GstEngine::sourceCount() const
{
    if (!m_pipeline)
        return 0;
    int n = 0;
    // Recursive, so sources inside capture and connection bins count too.
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(m_pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        // g_value_get_object borrows the element; no unref is needed.
        auto *e = GST_ELEMENT(g_value_get_object(&item));
        if (isSourceFactory(e))
            ++n;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return n;
}

QList<CameraInfo> GstEngine::listCameras() const
{
    QList<CameraInfo> out;
    // Two fixed test cameras, matching the two test patterns.
    if (m_options.testSources) {
        out.append({QStringLiteral("test-0"), QStringLiteral("Test camera 1")});
        out.append({QStringLiteral("test-1"), QStringLiteral("Test camera 2")});
        return out;
    }
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    int i = 0;
    // "device-N" follows the monitor's order, the same order makeCameraSource indexes with
    // g_list_nth.
    for (GList *d = devices; d; d = d->next, ++i) {
        gchar *name = gst_device_get_display_name(GST_DEVICE(d->data));
        out.append({QStringLiteral("device-%1").arg(i), QString::fromUtf8(name)});
        g_free(name);
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return out;
}

QCoro::Task<Result<MediaStream *>> GstEngine::getUserMedia(MediaConstraints constraints)
{
    using R = Result<MediaStream *>;
    // Checks run in order: an empty request fails first, then a missing pipeline, then video
    // without any camera.
    if (!constraints.audio && !constraints.video)
        co_return R::failure(QStringLiteral("nothing requested"));
    if (!ensurePipeline())
        co_return R::failure(QStringLiteral("media engine not available"));
    if (constraints.video && listCameras().isEmpty())
        co_return R::failure(QStringLiteral("no camera"));

    // One serial names the tracks and the stream: the third call gives "mic-3", "cam-3" and
    // "palvo-3".
    const int serial = ++m_serial;
    QList<GstLocalTrack *> tracks;
    QString error;
    if (constraints.audio)
        tracks.append(new GstLocalTrack(this, TrackKind::Audio, QStringLiteral("mic-%1").arg(serial)));
    if (constraints.video)
        tracks.append(new GstLocalTrack(this, TrackKind::Video, QStringLiteral("cam-%1").arg(serial)));
    bool built = true;
    QList<std::shared_ptr<Capture>> captures;
    for (auto *t : tracks) {
        // After the first failure later tracks are not built, but every capture is still
        // collected; error keeps the first failure's message.
        built = built && t->build(&error);
        captures.append(t->capture());
    }
    if (!built) {
        // Each deleted track's destructor queues a retirement, which for a capture that never
        // started only sets its elements to NULL.
        qDeleteAll(tracks);
        co_return R::failure(error);
    }
    // The QPointers show which tracks were deleted during the await.
    QList<QPointer<GstLocalTrack>> guarded(tracks.cbegin(), tracks.cend());
    QPointer self(this);
    // Named before co_await: GCC 12 destroys lambda temporaries of a co_await twice.
    std::function<bool()> job = [captures] {
        // Stops at the first capture that fails; with audio started and video failing, started is
        // false and both tracks are deleted, which retires both.
        for (const auto &c : captures)
            if (!c->startOnWorker())
                return false;
        return true;
    };
    const bool started = co_await onWorker(job);
    if (!self) {
        for (const auto &t : guarded)
            delete t.data();
        co_return R::failure(QStringLiteral("media engine gone"));
    }
    if (!started) {
        for (const auto &t : guarded)
            delete t.data(); // the destructor hands the elements to the worker
        co_return R::failure(QStringLiteral("the microphone or camera did not start"));
    }
    qCDebug(lcRtcSteps) << "capture started" << (constraints.video ? "with video" : "audio only");
    // The stream is created without a parent.
    auto *stream = new MediaStream(QStringLiteral("palvo-%1").arg(serial));
    // Tracks deleted during the await are skipped.
    for (const auto &t : guarded)
        if (t)
            stream->addTrack(t);
    co_return R::success(stream);
}

PeerConnection *GstEngine::createPeerConnection(const Configuration &configuration, QObject *parent)
{
    if (!ensurePipeline())
        return nullptr;
    auto *pc = new GstPeerConnection(this, parent);
    // A connection that fails to build is deleted, and nullptr is returned as when the pipeline is
    // missing.
    if (!pc->build(configuration)) {
        delete pc;
        return nullptr;
    }
    return pc;
}

QCoro::Task<Status> GstEngine::switchCamera(Track *track)
{
    auto *local = qobject_cast<GstLocalTrack *>(track);
    if (!local || local->kind() != TrackKind::Video || local->ended())
        co_return Status::failure(QStringLiteral("not a running local video track"));
    // listCameras() queries the device monitor on every call.
    const int cameras = int(listCameras().size());
    if (cameras < 2)
        co_return Status::failure(QStringLiteral("no other camera"));
    // Cycles through the cameras: with three cameras and the current index 2, next is 0.
    const int next = (local->cameraIndex() + 1) % cameras;
    QPointer<GstLocalTrack> guard(local);
    QPointer self(this);
    const auto capture = local->capture();
    // The job holds the Capture, so it runs safely even if the track is deleted meanwhile.
    std::function<bool()> job = [capture, next] { return capture->switchOnWorker(next); };
    const bool ok = co_await onWorker(job);
    // ok decides the answer only when both the engine and the track still exist.
    if (!self || !guard)
        co_return Status::failure(QStringLiteral("track gone"));
    co_return ok ? Status::success() : Status::failure(QStringLiteral("the camera did not start"));
}

} // namespace palvo::rtc
