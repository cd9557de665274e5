/*
 * Runs one peer connection on a webrtcbin element that sits in its own bin inside the engine's
 * pipeline. GStreamer signals and probes (ICE candidates, state notifies, new remote pads, promise
 * replies) fire on streaming threads; each gets its own heap-held shared_ptr to a ConnectionShared
 * and posts what it copied through the shared CallbackGate to the connection on the UI thread. For
 * sending, addTrack has the worker link a queue from a capture's tee into a webrtcbin sink pad. A
 * probe on that queue drops buffers until the branch is opened, and rewrites payload numbers when
 * the peer's offer uses others. For receiving, each new webrtcbin src pad gets a decoding branch
 * and an arrival stamp that the stall watchdog reads. close() shuts the gate, disconnects the
 * handlers and hands the bin to the worker to retire, in that order.
 */
#include "gst_peer_connection.h"

#include "gst_common.h"
#include "sdp_logic.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

// GLib headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#ifdef PALVO_HAVE_NICE
#include <nice/agent.h>
#endif
#pragma pop_macro("signals")

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace palvo::rtc {

namespace {

// Caps for the receive-only video transceiver: VP8 at payload 96 with the 90 kHz RTP video clock.
constexpr const char *kRecvVideoCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";

// True only when no interface that is up and not loopback has an IPv4 or IPv6 address. For
// example, lo plus an eth0 that is down gives true; lo plus a Wi-Fi interface with an address
// gives false.
bool hostHasOnlyLoopback()
{
    ifaddrs *list = nullptr;
    // When the interfaces cannot be listed, the host is treated as having others, so normal
    // gathering and STUN stay on.
    if (getifaddrs(&list) != 0)
        return false;
    bool other = false;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        // Entries without an address, interfaces that are down and loopback interfaces never count
        // as "other".
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        if (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6)
            other = true;
    }
    freeifaddrs(list);
    return !other;
}

// Loopback only: libnice skips loopback interfaces when it gathers by itself, so the
// address is given explicitly, which also keeps every other interface out.
void configureIce(GstElement *webrtc, bool loopbackOnly)
{
    GObject *ice = nullptr;
    // g_object_get hands back a new reference to the ICE object, which is released at the end.
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    // Only an ICE object that exposes a libnice "agent" property is tuned; any other
    // implementation is left with its defaults.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            // Binding requests as keepalives time out when the peer is gone, so a vanished
            // peer drives the connection to "failed" instead of "connected" for ever.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "keepalive-conncheck"))
                g_object_set(agent, "keepalive-conncheck", TRUE, nullptr);
            // No UPnP port mapping: it multicasts discovery to the local network, which
            // browsers never do and tests must not.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
#ifdef PALVO_HAVE_NICE
            if (loopbackOnly) {
                NiceAddress address;
                nice_address_init(&address);
                if (nice_address_set_from_string(&address, "127.0.0.1"))
                    nice_agent_add_local_address(NICE_AGENT(agent), &address);
                // In loopback mode TCP candidates are switched off as well, when the property
                // exists.
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
                    g_object_set(ice, "ice-tcp", FALSE, nullptr);
            }
#else
            // Without the libnice headers the address cannot be given to the agent, so loopback
            // mode only logs.
            if (loopbackOnly)
                qCWarning(lcRtc) << "built without libnice headers: loopback candidates unavailable";
#endif
            g_object_unref(agent);
        }
    }
    g_object_unref(ice);
}

// Copies the shared_ptr stored behind a callback's user data, so the ConnectionShared stays alive
// for the whole callback even if the connection drops its own reference meanwhile.
std::shared_ptr<ConnectionShared> sharedOf(gpointer data)
{
    return *static_cast<std::shared_ptr<ConnectionShared> *>(data);
}

// Each signal connection or probe gets its own heap-allocated shared_ptr. It is freed by the
// matching destroy function when the handler is disconnected or the probe is removed.
gpointer holdShared(const std::shared_ptr<ConnectionShared> &s)
{
    return new std::shared_ptr<ConnectionShared>(s);
}

// GClosureNotify for handlers connected in build(); it runs when a handler is disconnected and
// deletes that handler's shared_ptr.
void releaseShared(gpointer data, GClosure *)
{
    delete static_cast<std::shared_ptr<ConnectionShared> *>(data);
}

// Runs on a GStreamer thread. The candidate text and index are copied into the lambda because the
// string belongs to the emitter and is gone once the signal returns.
void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    if (!candidate || !*candidate)
        return; // the end-of-candidates marker is never sent
    const QString text = QString::fromUtf8(candidate);
    const int index = int(mline);
    sharedOf(data)->gate->post([index, text](QObject *ctx) {
        static_cast<GstPeerConnection *>(ctx)->onLocalCandidate(index, text);
    });
}

// One handler serves both notify signals; the property name tells them apart. The enum value is
// read on the emitting thread and posted as a plain int, which the receivers range-check.
void onStateNotify(GstElement *webrtc, GParamSpec *spec, gpointer data)
{
    const bool ice = strcmp(spec->name, "ice-connection-state") == 0;
    gint value = 0;
    g_object_get(webrtc, spec->name, &value, nullptr);
    sharedOf(data)->gate->post([ice, value](QObject *ctx) {
        auto *pc = static_cast<GstPeerConnection *>(ctx);
        if (ice)
            pc->onIceState(value);
        else
            pc->onConnectionState(value);
    });
}

// Buffer probe on every remote src pad. It stores the arrival time in monotonic milliseconds,
// which checkStall compares with the present; 0 means nothing has arrived yet.
GstPadProbeReturn stampInbound(GstPad *, GstPadProbeInfo *, gpointer data)
{
    (*static_cast<std::shared_ptr<ConnectionShared> *>(data))->lastInboundMs.store(g_get_monotonic_time() / 1000);
    return GST_PAD_PROBE_OK;
}

// A remote stream arrived on a src pad: link a decoding branch at once (on the streaming
// thread, before data reaches an unlinked pad) and tell the UI thread about the track.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    // webrtcbin also announces sink pads this way; only src pads carry remote media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    const auto shared = sharedOf(data);
    // Current caps may not be set yet when the pad appears, so the pad is queried instead. Caps
    // without a structure leave the stream as neither audio nor video, and it is discarded.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const gchar *media = s ? gst_structure_get_string(s, "media") : nullptr;
    const bool video = media && strcmp(media, "video") == 0;
    const bool audio = media && strcmp(media, "audio") == 0;
    gst_caps_unref(caps);
    // The branch goes into the connection's own bin, so retiring that bin at close removes it with
    // the connection.
    GstBin *bin = GST_BIN(shared->bin);
    QList<GstElement *> chain;
    std::shared_ptr<FrameSlot> slot;
    std::shared_ptr<LevelMeter> level;
    GstElement *volume = nullptr;
    if (video) {
        // The frame sink fills this slot, which is later handed to the remote track so it can
        // publish the decoded frames.
        slot = std::make_shared<FrameSlot>();
        chain << makeElement("queue") << makeElement("rtpvp8depay") << makeElement("vp8dec")
              << makeElement("videoconvert") << makeFrameSink(slot);
    } else if (audio) {
        level = std::make_shared<LevelMeter>();
        volume = makeElement("volume");
        // Every remote audio branch is brought to the same raw format (S16LE, 48 kHz, stereo,
        // interleaved) before the volume element, whether it then goes to the mixer or to a
        // fakesink.
        GstElement *caps = makeElement("capsfilter");
        if (caps) {
            GstCaps *c = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved");
            g_object_set(caps, "caps", c, nullptr);
            gst_caps_unref(c);
        }
        chain << makeElement("queue") << makeElement("rtpopusdepay") << makeElement("opusdec")
              << makeElement("audioconvert") << makeElement("audioresample") << caps << volume;
        // Without a mixer each audio branch ends in its own fakesink. With sync and async off it
        // neither waits on the clock nor holds up state changes of the running bin.
        if (!shared->mixer) {
            GstElement *sink = makeElement("fakesink");
            if (sink)
                g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            chain << sink;
        }
    } else {
        // Streams of any other media are still drained into a sink, so data never reaches an
        // unlinked pad.
        GstElement *sink = makeElement("fakesink");
        if (sink)
            g_object_set(sink, "async", FALSE, nullptr);
        chain << sink;
    }
    // makeElement can return nullptr. One missing element discards the whole chain: ref_sink then
    // unref frees each floating element, because none of them has been added to a bin yet.
    if (chain.contains(nullptr)) {
        qCWarning(lcRtc) << "cannot decode the remote" << (media ? media : "?") << "stream";
        for (GstElement *e : chain)
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return;
    }
    // Extra reference on the volume element, since the bin takes over the floating one. This one
    // travels to the remote track so it can mute later, and the shared_ptr deleter below releases
    // it.
    if (volume)
        gst_object_ref(volume);
    for (GstElement *e : chain)
        gst_bin_add(bin, e);
    bool ok = true;
    // Because of the short-circuit, linking stops at the first failure and ok stays false.
    for (int i = 0; i + 1 < chain.size(); ++i)
        ok = ok && gst_element_link(chain[i], chain[i + 1]);
    if (audio) {
        // The level probe sits on the volume's output, so the measured peak comes after muting.
        GstPad *out = gst_element_get_static_pad(volume, "src");
        addLevelProbe(out, level);
        if (shared->mixer) {
            // The mixer lives outside this bin, so linking to its request pad uses
            // gst_pad_link_maybe_ghosting, which creates ghost pads across the bin boundary. The
            // request pad's own reference is dropped once the link is made.
            GstPad *mix = gst_element_request_pad_simple(shared->mixer, "sink_%u");
            ok = ok && mix && gst_pad_link_maybe_ghosting(out, mix);
            if (mix)
                gst_object_unref(mix);
        }
        gst_object_unref(out);
    }
    // The new elements are brought to the running bin's state before webrtcbin's pad is linked to
    // them.
    for (GstElement *e : chain)
        gst_element_sync_state_with_parent(e);
    // The stamp probe holds its own shared_ptr copy, which is deleted when the probe goes away.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, stampInbound, holdShared(shared),
                      [](gpointer p) { delete static_cast<std::shared_ptr<ConnectionShared> *>(p); });
    GstPad *in = gst_element_get_static_pad(chain.first(), "sink");
    // webrtcbin's pad is linked last, so the first buffer finds a complete branch that is already
    // running.
    ok = ok && gst_pad_link(pad, in) == GST_PAD_LINK_OK;
    gst_object_unref(in);
    if (!ok)
        qCWarning(lcRtc) << "could not link the remote" << (media ? media : "?") << "stream";
    Q_UNUSED(webrtc);
    // Only audio and video become tracks; any other stream just runs into its discarding sink.
    if (!video && !audio) {
        return;
    }
    const TrackKind kind = video ? TrackKind::Video : TrackKind::Audio;
    // The reference goes with the posted call when the connection is gone by then.
    std::shared_ptr<GstElement> vol(volume, [](GstElement *e) {
        if (e)
            gst_object_unref(e);
    });
    // The slot, meter and volume ride in the posted lambda. If the gate drops the call, the
    // lambda's destruction still releases the volume reference through the deleter, and the
    // deleter also accepts the null volume of video branches.
    shared->gate->post([kind, slot, level, vol](QObject *ctx) {
        static_cast<GstPeerConnection *>(ctx)->onRemoteBranch(kind, slot, level, vol);
    });
}

/// Sets the payload type of one RTP packet from `from` to `to`; other packets stay.
void rewritePayloadType(GstBuffer *buffer, int from, int to)
{
    // Maps the buffer's first memory block for writing. It must hold at least the 12-byte fixed
    // RTP header with version 2, and the payload type in the low 7 bits of byte 1 must equal
    // `from`. The marker bit is kept: byte 0xE0 (marker set, PT 96) rewritten to 100 becomes 0xE4.
    GstMapInfo map;
    if (!gst_buffer_map_range(buffer, 0, 1, &map, GST_MAP_READWRITE))
        return;
    if (map.size >= 12 && (map.data[0] >> 6) == 2 && (map.data[1] & 0x7f) == from)
        map.data[1] = guint8((map.data[1] & 0x80) | (to & 0x7f));
    gst_buffer_unmap(buffer, &map);
}

// Probe on the queue's src pad of a send branch. While the branch is closed, buffers are dropped
// but events pass, so caps still reach webrtcbin. With no target (`to` of 0 or less) or a target
// equal to `from`, everything passes unchanged.
GstPadProbeReturn rewritePayload(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    const auto &branch = *static_cast<std::shared_ptr<SendBranch> *>(data);
    const bool buffers = info->type & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
    if (buffers && !branch->open.load())
        return GST_PAD_PROBE_DROP;
    const int to = branch->to.load();
    if (to <= 0 || to == branch->from)
        return GST_PAD_PROBE_OK;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        // A tee hands the same buffers to every branch. make_writable copies a buffer that is
        // shared, so renumbering here leaves the other connections' packets as they were, and the
        // possibly new buffer must replace the probe's data.
        GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        rewritePayloadType(buffer, branch->from, to);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList *list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            rewritePayloadType(gst_buffer_list_get_writable(list, i), branch->from, to);
        GST_PAD_PROBE_INFO_DATA(info) = list;
    } else if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
            return GST_PAD_PROBE_OK;
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        GstCaps *renumbered = gst_caps_copy(caps);
        gst_caps_set_simple(renumbered, "payload", G_TYPE_INT, to, nullptr);
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_caps(renumbered);
        gst_caps_unref(renumbered);
    }
    return GST_PAD_PROBE_OK;
}

/// The payload number in a pad's current caps, or -1.
int currentPayload(GstPad *pad)
{
    // Returns -1 for a null pad, for missing caps, or when the caps have no payload field
    // (gst_structure_get_int then leaves the -1 in place).
    GstCaps *caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
    if (!caps)
        return -1;
    int payload = -1;
    if (const GstStructure *s = gst_caps_get_structure(caps, 0))
        gst_structure_get_int(s, "payload", &payload);
    gst_caps_unref(caps);
    return payload;
}

// Forwards each sticky event of the tee pad (stream-start, caps, segment…) to the new queue,
// except EOS. send_event takes a reference the tee pad keeps its own of; returning TRUE continues
// the iteration.
gboolean forwardSticky(GstPad *, GstEvent **event, gpointer sink)
{
    if (GST_EVENT_TYPE(*event) != GST_EVENT_EOS)
        gst_pad_send_event(GST_PAD(sink), gst_event_ref(*event));
    return TRUE;
}

// User data of a GstPromise: where to post the reply and which pending operation it completes. It
// is deleted by the promise's destroy function.
struct PromiseData {
    std::shared_ptr<CallbackGate> gate;
    std::shared_ptr<PendingPromise> pending;
};

// Runs on whichever thread replies. A result other than replied gives "operation interrupted"; an
// error field gives its message, or "refused"; any other reply is copied, because the promise owns
// the original. A promise replied without a structure posts neither reply nor error.
void onPromise(GstPromise *promise, gpointer data)
{
    auto *d = static_cast<PromiseData *>(data);
    // The promise has its answer when this runs, so waiting does not block.
    const GstPromiseResult result = gst_promise_wait(promise);
    QString error;
    std::shared_ptr<GstStructure> reply;
    if (result != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("operation interrupted");
    } else if (const GstStructure *r = gst_promise_get_reply(promise)) {
        if (gst_structure_has_field(r, "error")) {
            GError *err = nullptr;
            gst_structure_get(r, "error", G_TYPE_ERROR, &err, nullptr);
            error = err ? QString::fromUtf8(err->message) : QStringLiteral("refused");
            if (err)
                g_error_free(err);
        } else {
            reply.reset(gst_structure_copy(r), gst_structure_free);
        }
    }
    const auto pending = d->pending;
    d->gate->post([pending, reply, error](QObject *ctx) {
        static_cast<GstPeerConnection *>(ctx)->completePromise(pending, reply, error);
    });
}

} // namespace

// Releases the pad references that the addTrack job stored in the branch.
SendBranch::~SendBranch()
{
    if (queueSink)
        gst_object_unref(queueSink);
    if (webrtcSink)
        gst_object_unref(webrtcSink);
}

// Releases the bin and mixer references taken in build().
ConnectionShared::~ConnectionShared()
{
    if (bin)
        gst_object_unref(bin);
    if (mixer)
        gst_object_unref(mixer);
}

// --- awaiting a promise --------------------------------------------------------

class GstPeerConnection::PromiseAwaitable {
public:
    // If the operation is already done (closed connection, or a reply that came before the
    // co_await), await_ready skips suspending. Otherwise the handle is stored, and completePromise
    // or close() resumes it.
    explicit PromiseAwaitable(std::shared_ptr<PendingPromise> pending) : m_pending(std::move(pending)) {}
    bool await_ready() const noexcept { return m_pending->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_pending->handle = handle; }
    std::shared_ptr<PendingPromise> await_resume() const noexcept { return m_pending; }

private:
    std::shared_ptr<PendingPromise> m_pending;
};

// On a closed connection, or one without webrtcbin, the result is complete at once with an error
// and no signal is emitted. Otherwise the pending operation is tracked in m_pending so close() can
// fail it. Our reference to the GstPromise is dropped right after the emit.
GstPeerConnection::PromiseAwaitable GstPeerConnection::promise(const char *signal, void *argument)
{
    auto pending = std::make_shared<PendingPromise>();
    if (m_closed || !m_webrtc) {
        pending->done = true;
        pending->error = QStringLiteral("connection closed");
        return PromiseAwaitable(pending);
    }
    m_pending.append(pending);
    GstPromise *p = gst_promise_new_with_change_func(onPromise, new PromiseData{m_shared->gate, pending},
                                                     [](gpointer d) { delete static_cast<PromiseData *>(d); });
    // The reply is posted to the UI thread: never gst_promise_wait here.
    g_signal_emit_by_name(m_webrtc, signal, argument, p);
    gst_promise_unref(p);
    return PromiseAwaitable(pending);
}

// Runs on the UI thread through the gate. An operation that close() already failed stays as it is
// and the late reply is dropped. Otherwise the stored coroutine is resumed directly from here.
void GstPeerConnection::completePromise(const std::shared_ptr<PendingPromise> &pending,
                                        std::shared_ptr<GstStructure> reply, QString error)
{
    m_pending.removeAll(pending);
    if (pending->done)
        return;
    pending->done = true;
    pending->reply = std::move(reply);
    pending->error = std::move(error);
    if (pending->handle)
        pending->handle.resume();
}

// --- GstPeerConnection ---------------------------------------------------------

GstPeerConnection::GstPeerConnection(GstEngine *engine, QObject *parent)
    : PeerConnection(parent), m_engine(engine), m_shared(std::make_shared<ConnectionShared>()), m_id([] {
          // A process-wide atomic counter gives each connection a distinct id, starting at 1, for
          // the log lines.
          static std::atomic<int> next{0};
          return ++next;
      }())
{
    // Every GStreamer callback of this connection posts to it through this gate, until close()
    // shuts it.
    m_shared->gate = std::make_shared<CallbackGate>(this);
    // The stall watchdog ticks once a second; updateStates starts it when the connection first
    // reports connected.
    m_watchdog.setInterval(1000);
    connect(&m_watchdog, &QTimer::timeout, this, &GstPeerConnection::checkStall);
}

// close() first stops callbacks and retires the bin. The remote tracks are deleted here because
// they are created without a parent; webrtcbin's own reference goes last.
GstPeerConnection::~GstPeerConnection()
{
    close();
    qDeleteAll(m_remoteTracks.begin(), m_remoteTracks.end());
    if (m_webrtc)
        gst_object_unref(m_webrtc);
}

// Fails when webrtcbin is missing or the new bin does not reach the pipeline's state. Ownership:
// m_webrtc holds a sunk reference of its own, the bin holds another, and ConnectionShared holds
// the bin and, if present, the mixer.
bool GstPeerConnection::build(const Configuration &configuration)
{
    const auto &o = m_engine->options();
    m_webrtc = makeElement("webrtcbin");
    if (!m_webrtc)
        return false;
    gst_object_ref_sink(m_webrtc);
    // Max-bundle puts all media on one transport, so one set of candidates serves every m-line.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    // With only the loopback address there is nothing a STUN server could reflect; its
    // name would only be looked up (on a host without DNS, for seconds) before gathering.
    const bool loopbackOnly = o.loopbackOnly || hostHasOnlyLoopback();
    const QString stun = loopbackOnly ? QString() : sdp::stunServer(configuration);
    if (!stun.isEmpty())
        g_object_set(m_webrtc, "stun-server", stun.toUtf8().constData(), nullptr);
    configureIce(m_webrtc, loopbackOnly);

    GstElement *bin = gst_bin_new(nullptr);
    // The new bin is floating; ref_sink gives ConnectionShared the owning reference, and the
    // pipeline gets its own when the bin is added below.
    m_shared->bin = GST_ELEMENT(gst_object_ref_sink(bin));
    if (GstElement *mixer = m_engine->playbackMixer())
        m_shared->mixer = GST_ELEMENT(gst_object_ref(mixer));
    gst_bin_add(GST_BIN(bin), GST_ELEMENT(gst_object_ref(m_webrtc)));

    // Each handler gets its own shared_ptr, freed by releaseShared on disconnect. The handler ids
    // are kept so close() can disconnect them.
    const auto connect = [this](const char *signal, GCallback cb) {
        m_handlers.append(g_signal_connect_data(m_webrtc, signal, cb, holdShared(m_shared), releaseShared,
                                                GConnectFlags(0)));
    };
    connect("on-ice-candidate", G_CALLBACK(onIceCandidate));
    connect("notify::connection-state", G_CALLBACK(onStateNotify));
    connect("notify::ice-connection-state", G_CALLBACK(onStateNotify));
    connect("pad-added", G_CALLBACK(onPadAdded));

    gst_bin_add(GST_BIN(m_engine->pipeline()), GST_ELEMENT(gst_object_ref(bin)));
    // The bin is brought to the running pipeline's state; if that fails, build() reports failure
    // to the caller.
    if (!gst_element_sync_state_with_parent(bin)) {
        qCWarning(lcRtc) << "the connection does not start";
        return false;
    }
    qCDebug(lcRtcSteps) << "pc" << m_id << "created";
    return true;
}

// Everything the job touches is referenced on the UI thread before it is queued, so it survives a
// track stop or a connection close while the job waits. `from` is the payload number our encoder
// uses for this kind, taken from the engine options.
QCoro::Task<Status> GstPeerConnection::addTrack(Track *track, MediaStream *stream)
{
    auto *local = qobject_cast<GstLocalTrack *>(track);
    if (m_closed || !m_engine)
        co_return Status::failure(QStringLiteral("connection closed"));
    if (!local || !local->rtpTee())
        co_return Status::failure(QStringLiteral("not a running local track"));
    GstElement *tee = GST_ELEMENT(gst_object_ref(local->rtpTee()));
    const auto capture = local->capture(); // keeps the tee's owner alive for the job
    GstElement *webrtc = GST_ELEMENT(gst_object_ref(m_webrtc));
    GstElement *bin = GST_ELEMENT(gst_object_ref(m_shared->bin));
    const QByteArray msid = stream ? stream->id().toUtf8() : QByteArray();
    auto branch = std::make_shared<SendBranch>();
    branch->kind = local->kind();
    branch->from =
        local->kind() == TrackKind::Audio ? m_engine->options().opusPayload : m_engine->options().vp8Payload;
    QPointer self(this);
    // A queue per connection decouples it from the others on the same tee, so one slow
    // peer never stalls the capture.
    // Named before co_await: GCC 12 destroys lambda temporaries of a co_await twice.
    std::function<bool()> job = [tee, capture, webrtc, bin, msid, branch] {
        GstPad *sink = gst_element_request_pad_simple(webrtc, "sink_%u");
        GstElement *queue = makeElement("queue");
        bool linked = sink && queue;
        if (linked) {
            // Zero means no limit on buffers or bytes; only 1 s of data is held. Leaky mode 2
            // drops the oldest data, so a slow peer loses old packets instead of blocking the tee.
            g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", guint64(GST_SECOND),
                         "leaky", 2, nullptr);
            // The msid is set only when the sink pad has such a property and the track belongs to
            // a stream.
            if (!msid.isEmpty() && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "msid"))
                g_object_set(sink, "msid", msid.constData(), nullptr);
            gst_bin_add(GST_BIN(bin), queue);
            GstPad *qsrc = gst_element_get_static_pad(queue, "src");
            // Before any data: every packet and caps event of the branch passes here.
            gst_pad_add_probe(qsrc,
                              GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                              GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                              rewritePayload, new std::shared_ptr<SendBranch>(branch),
                              [](gpointer p) { delete static_cast<std::shared_ptr<SendBranch> *>(p); });
            // queue→webrtcbin is linked before tee→queue, so data from the tee enters only a
            // branch that is already connected downstream.
            linked = gst_pad_link(qsrc, sink) == GST_PAD_LINK_OK;
            gst_object_unref(qsrc);
            // The branch keeps references to both ends of its queue: webrtcSink for reading the
            // caps that arrived, queueSink for injecting caps and key-unit requests. ~SendBranch
            // releases them.
            branch->webrtcSink = GST_PAD(gst_object_ref(sink));
            gst_element_sync_state_with_parent(queue);
            GstPad *teePad = gst_element_request_pad_simple(tee, "src_%u");
            GstPad *qsink = gst_element_get_static_pad(queue, "sink");
            linked = linked && teePad && gst_pad_link_maybe_ghosting(teePad, qsink);
            // A tee hands a new branch the stream's caps only with its next buffer (for video
            // up to a frame later). Given now, they reach webrtcbin at once, and an offer or
            // answer made right after this need not wait for the next frame.
            if (linked)
                gst_pad_sticky_events_foreach(teePad, forwardSticky, qsink);
            branch->queueSink = qsink; // takes the reference
            if (teePad)
                gst_object_unref(teePad);
        }
        // Releases the references the job itself took: the request sink pad here, then the tee,
        // webrtcbin and bin taken before the job was queued.
        if (sink)
            gst_object_unref(sink);
        gst_object_unref(tee);
        gst_object_unref(webrtc);
        gst_object_unref(bin);
        return linked;
    };
    // The branch is recorded only when linking succeeded and the connection still exists after the
    // wait.
    const bool ok = co_await m_engine->onWorker(job);
    if (!self)
        co_return Status::failure(QStringLiteral("connection closed"));
    qCDebug(lcRtcSteps) << "pc" << m_id << "track added" << kindName(branch->kind) << ok;
    if (ok)
        m_branches.append(branch);
    co_return ok ? Status::success() : Status::failure(QStringLiteral("could not add the track"));
}

// Marks every branch open; exchange makes this happen once per branch. For each video branch
// opened just now, a force-key-unit event travels upstream from the queue toward the encoder, so
// the peer's first frames include a keyframe. The job is queued without being awaited.
void GstPeerConnection::openBranches()
{
    QList<std::shared_ptr<SendBranch>> opened;
    for (const auto &branch : std::as_const(m_branches)) {
        if (!branch->open.exchange(true) && branch->kind == TrackKind::Video)
            opened.append(branch);
    }
    if (opened.isEmpty() || !m_engine)
        return;
    std::function<bool()> job = [opened] {
        for (const auto &branch : opened)
            gst_pad_push_event(branch->queueSink,
                               gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        return true;
    };
    m_engine->onWorker(job);
}

// Compares the payload number the remote offer gives each kind with the one the branch now sends
// (`to` if set, else `from`). For example, our Opus 111 against an offer of 109 sets `to` to 109
// and marks the branch changed. A kind the offer does not name, or one already matching, is left
// alone.
QCoro::Task<> GstPeerConnection::adoptPayloads(QString offer)
{
    QPointer self(this);
    QList<std::shared_ptr<SendBranch>> changed;
    for (const auto &branch : std::as_const(m_branches)) {
        const auto wanted = sdp::offeredPayload(offer, branch->kind);
        const int current = branch->to.load() > 0 ? branch->to.load() : branch->from;
        if (!wanted || *wanted == current)
            continue;
        qCInfo(lcRtc) << "the peer numbers" << kindName(branch->kind) << *wanted << "instead of"
                      << branch->from;
        branch->to = *wanted;
        changed.append(branch);
    }
    // With nothing to renumber, the branches are simply opened.
    if (changed.isEmpty() || !m_engine) {
        openBranches();
        co_return;
    }
    // The renumbered caps go in behind the packets already queued, so webrtcbin sees them
    // in order. (Caps equal to the current ones would be dropped on the way.) A branch
    // whose caps have not come yet gets them renumbered when they come.
    std::function<bool()> job = [changed] {
        for (const auto &branch : changed) {
            GstCaps *caps = gst_pad_get_current_caps(branch->queueSink);
            if (!caps)
                continue;
            GstCaps *renumbered = gst_caps_copy(caps);
            gst_caps_unref(caps);
            gst_caps_set_simple(renumbered, "payload", G_TYPE_INT, branch->to.load(), nullptr);
            gst_pad_send_event(branch->queueSink, gst_event_new_caps(renumbered));
            gst_caps_unref(renumbered);
        }
        return true;
    };
    co_await m_engine->onWorker(job);
    // Bounded: a branch whose source sends nothing must not hold up the answer.
    QElapsedTimer waited;
    waited.start();
    // True once webrtcbin's sink pad of every changed branch shows the new payload in its current
    // caps.
    const auto arrived = [&] {
        for (const auto &branch : changed) {
            if (currentPayload(branch->webrtcSink) != branch->to.load())
                return false;
        }
        return true;
    };
    // Polls every 5 ms for up to 1000 ms; the branches are opened afterwards even if the caps did
    // not arrive in time.
    while (self && !m_closed && !arrived() && waited.elapsed() < 1000)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (!self || m_closed)
        co_return;
    if (!arrived())
        qCWarning(lcRtc) << "the renumbered caps did not reach the connection in time";
    openBranches();
}

QCoro::Task<Status> GstPeerConnection::addTransceiver(TrackKind kind, TransceiverDirection direction)
{
    if (m_closed || !m_webrtc)
        co_return Status::failure(QStringLiteral("connection closed"));
    // Only receive-only video is supported; any other kind or direction is refused before touching
    // webrtcbin.
    if (kind != TrackKind::Video || direction != TransceiverDirection::RecvOnly)
        co_return Status::failure(QStringLiteral("only receive-only video transceivers are supported"));
    GstCaps *caps = gst_caps_from_string(kRecvVideoCaps);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                          &transceiver);
    gst_caps_unref(caps);
    if (!transceiver)
        co_return Status::failure(QStringLiteral("transceiver refused"));
    // Drops the reference that the add-transceiver signal returned.
    gst_object_unref(transceiver);
    co_return Status::success();
}

QCoro::Task<Result<SessionDescription>> GstPeerConnection::create(bool offer)
{
    using R = Result<SessionDescription>;
    QPointer self(this);
    // addTrack completes once the pads are linked; the track's caps reach webrtcbin only
    // with its next buffer, through the connection's queue. Until then webrtcbin describes
    // the m-line from queried caps, which carry no ssrc, so the "a=ssrc:... msid:" line
    // naming our stream is missing and the peer cannot group the track. Bounded: a source
    // that never delivers must not hold up the call.
    openBranches();
    // A limit of 0 skips the wait entirely. With 3000 ms and a camera whose first frame arrives
    // after 150 ms, the loop runs about 15 times before the offer is made.
    const int limit = m_engine ? m_engine->options().trackCapsWaitMs : 0;
    QElapsedTimer waited;
    waited.start();
    while (!tracksHaveCaps() && waited.elapsed() < limit) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (!self || m_closed)
            co_return R::failure(QStringLiteral("connection closed"));
    }
    if (limit > 0 && !tracksHaveCaps())
        qCWarning(lcRtc) << "a track sent no caps within" << limit << "ms; the description lacks its stream id";
    qCDebug(lcRtcSteps) << "pc" << m_id << (offer ? "offer" : "answer") << "after waiting" << waited.elapsed()
                        << "ms for caps";
    // The coroutine may resume after the connection was closed or deleted, hence the QPointer
    // check that follows.
    const auto pending = co_await promise(offer ? "create-offer" : "create-answer", nullptr);
    if (!self || m_closed)
        co_return R::failure(QStringLiteral("connection closed"));
    qCDebug(lcRtcSteps) << "pc" << m_id << (offer ? "offer" : "answer") << "created";
    if (!pending->error.isEmpty())
        co_return R::failure(pending->error);
    GstWebRTCSessionDescription *desc = nullptr;
    // The reply carries the description under "offer" or "answer"; gst_structure_get hands back a
    // copy, which is freed once it has been turned into text.
    if (!pending->reply ||
        !gst_structure_get(pending->reply.get(), offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                           &desc, nullptr) ||
        !desc)
        co_return R::failure(QStringLiteral("no session description"));
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    SessionDescription out{offer ? QStringLiteral("offer") : QStringLiteral("answer"), QString::fromUtf8(text)};
    g_free(text);
    gst_webrtc_session_description_free(desc);
    co_return R::success(out);
}

QCoro::Task<Result<SessionDescription>> GstPeerConnection::createOffer()
{
    return create(true);
}

QCoro::Task<Result<SessionDescription>> GstPeerConnection::createAnswer()
{
    return create(false);
}

QCoro::Task<Status> GstPeerConnection::setDescription(bool local, SessionDescription description)
{
    if (m_closed)
        co_return Status::failure(QStringLiteral("connection closed"));
    if (!sdp::isKnownType(description.type))
        co_return Status::failure(QStringLiteral("unknown description type"));
    // For a remote offer the payload numbers are adopted and the branches opened before webrtcbin
    // gets the offer, so the answer created next describes the renumbered caps.
    if (!local && description.type == QLatin1String("offer")) {
        QPointer guard(this);
        co_await adoptPayloads(description.sdp);
        if (!guard || m_closed)
            co_return Status::failure(QStringLiteral("connection closed"));
    }
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = description.sdp.toUtf8();
    // Text that does not parse, or parses to no m-lines, is rejected before webrtcbin sees it.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()),
                                     message) != GST_SDP_OK ||
        gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        co_return Status::failure(QStringLiteral("unreadable session description"));
    }
    const auto type =
        description.type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    // The session description takes over the parsed message; freeing the description frees the
    // message too.
    GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(type, message);
    // Mids first: candidates of the local description can arrive before the promise.
    if (local)
        m_localMids = sdp::mediaMids(description.sdp);
    QPointer self(this);
    // The signal is emitted while the awaitable is built, so the description can be released
    // before the co_await.
    auto awaitable = promise(local ? "set-local-description" : "set-remote-description", desc);
    gst_webrtc_session_description_free(desc);
    const auto pending = co_await awaitable;
    if (!self || m_closed)
        co_return Status::failure(QStringLiteral("connection closed"));
    if (!pending->error.isEmpty())
        co_return Status::failure(pending->error);
    qCDebug(lcRtcSteps) << "pc" << m_id << (local ? "local" : "remote") << description.type << "set";
    // Only a remote description tells which m-line each mid names; candidates queued until now are
    // then applied.
    if (!local) {
        m_remoteMids = sdp::mediaMids(description.sdp);
        m_remoteSet = true;
        flushCandidates();
    }
    co_return Status::success();
}

QCoro::Task<Status> GstPeerConnection::setLocalDescription(SessionDescription description)
{
    return setDescription(true, std::move(description));
}

QCoro::Task<Status> GstPeerConnection::setRemoteDescription(SessionDescription description)
{
    return setDescription(false, std::move(description));
}

// The mid or index is resolved against the remote mids. webrtcbin takes the candidate without the
// "a=" attribute prefix: "a=candidate:1 1 UDP …" is passed as "candidate:1 1 UDP …".
Status GstPeerConnection::applyCandidate(const IceCandidate &candidate)
{
    const auto mline = sdp::resolveMLine(candidate, m_remoteMids);
    if (!mline)
        return Status::failure(QStringLiteral("the candidate names no known m-line"));
    QByteArray text = candidate.candidate.toUtf8();
    if (text.startsWith("a="))
        text.remove(0, 2);
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(*mline), text.constData());
    return Status::success();
}

// True when every sink pad of webrtcbin has current caps; also true with no sink pads or no
// webrtcbin. A resync restarts the iteration and resets the flag, because pads seen before may
// have changed.
bool GstPeerConnection::tracksHaveCaps() const
{
    if (!m_webrtc)
        return true;
    bool all = true;
    GstIterator *it = gst_element_iterate_sink_pads(m_webrtc);
    GValue item = G_VALUE_INIT;
    for (bool done = false; !done;) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            if (!gst_pad_has_current_caps(GST_PAD(g_value_get_object(&item))))
                all = false;
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            all = true;
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return all;
}

// The queue is emptied before applying, so a candidate that fails is logged and dropped, never
// retried.
void GstPeerConnection::flushCandidates()
{
    const auto queued = std::exchange(m_queued, {});
    for (const auto &c : queued) {
        const auto status = applyCandidate(c);
        if (!status)
            qCDebug(lcRtc) << "dropped a queued candidate:" << status.error;
    }
}

QCoro::Task<Status> GstPeerConnection::addCandidate(IceCandidate candidate)
{
    if (m_closed || !m_webrtc)
        co_return Status::failure(QStringLiteral("connection closed"));
    // An empty candidate ends the candidates; it is accepted without reaching webrtcbin.
    if (candidate.candidate.trimmed().isEmpty())
        co_return Status::success(); // end of candidates: nothing to do
    const sdp::CandidateCheck check = sdp::checkCandidate(candidate.candidate);
    if (check.use == sdp::CandidateUse::Malformed)
        co_return Status::failure(check.reason);
    if (check.use == sdp::CandidateUse::Unsupported) {
        // Browsers offer these beside their UDP candidates; they are no reason to fail.
        qCInfo(lcRtc).noquote() << "skipped a remote candidate:" << check.reason;
        co_return Status::success();
    }
    // Until a remote description is set, valid candidates are queued rather than applied.
    if (!m_remoteSet) {
        // Kept until the remote description tells which m-line a mid names.
        m_queued.append(candidate);
        qCDebug(lcRtcSteps) << "pc" << m_id << "remote candidate queued";
        co_return Status::success();
    }
    qCDebug(lcRtcSteps) << "pc" << m_id << "remote candidate";
    co_return applyCandidate(candidate);
}

// Idempotent: a second call (for example from the destructor) does nothing.
void GstPeerConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Order: no more callbacks reach us, then the handlers go, then the bin stops on the
    // worker; only after that can the elements be freed.
    m_shared->gate->close();
    // Disconnecting each handler also frees its shared_ptr through releaseShared.
    if (m_webrtc)
        for (gulong id : std::as_const(m_handlers))
            g_signal_handler_disconnect(m_webrtc, id);
    m_handlers.clear();
    // retireBin takes over this extra reference; ConnectionShared keeps its own until it is
    // destroyed.
    if (m_engine && m_shared->bin)
        m_engine->retireBin(GST_ELEMENT(gst_object_ref(m_shared->bin)));
    m_watchdog.stop();
    m_state = PeerConnectionState::Closed;
    m_iceState = IceConnectionState::Closed;
    // Remote tracks are only marked ended here; they are deleted in the destructor.
    for (const auto &t : std::as_const(m_remoteTracks))
        if (t)
            t->markEnded();
    // Operations still waiting finish with an error on the next turn of the event loop,
    // not inside close(), so their callers never run re-entrantly here.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &p : pending) {
        if (p->done)
            continue;
        p->done = true;
        p->error = QStringLiteral("connection closed");
        QTimer::singleShot(0, QCoreApplication::instance(), [p] {
            if (p->handle)
                p->handle.resume();
        });
    }
}

// The mid is attached only when the local description named one at this index.
void GstPeerConnection::onLocalCandidate(int mline, const QString &candidate)
{
    if (m_closed)
        return;
    IceCandidate c;
    c.candidate = candidate;
    c.sdpMLineIndex = mline;
    if (mline >= 0 && mline < m_localMids.size() && !m_localMids[mline].isEmpty())
        c.sdpMid = m_localMids[mline];
    qCDebug(lcRtcSteps) << "pc" << m_id << "local candidate";
    emit iceCandidate(c);
}

void GstPeerConnection::onConnectionState(int state)
{
    // The value is cast straight to our enum; anything outside 0…Closed is ignored.
    if (m_closed || state < 0 || state > int(PeerConnectionState::Closed))
        return;
    m_rawState = PeerConnectionState(state);
    qCDebug(lcRtcSteps) << "pc" << m_id << m_rawState;
    updateStates();
}

void GstPeerConnection::onIceState(int state)
{
    if (m_closed || state < 0 || state > int(IceConnectionState::Closed))
        return;
    m_rawIceState = IceConnectionState(state);
    qCDebug(lcRtcSteps) << "pc" << m_id << "ice" << m_rawIceState;
    updateStates();
}

// Runs on each tick of the watchdog. Until a first remote buffer has arrived (stamp 0) the
// connection never counts as stalled. With a limit of 8000 ms, a last buffer at 10000 ms and a
// clock at 18500 ms, 8500 > 8000 makes it stalled. Only a change of the stalled flag recomputes
// the states.
void GstPeerConnection::checkStall()
{
    const int limit = m_engine ? m_engine->options().stallTimeoutMs : 0;
    const qint64 last = m_shared->lastInboundMs.load();
    if (m_closed || limit <= 0 || last == 0)
        return;
    const bool stalled = g_get_monotonic_time() / 1000 - last > limit;
    if (stalled == m_stalled)
        return;
    m_stalled = stalled;
    updateStates();
}

void GstPeerConnection::updateStates()
{
    if (m_closed)
        return;
    // ICE keeps a pair "connected" long after the peer went away (until its keepalive
    // checks time out); stalled media shows meanwhile as "disconnected", as browsers do.
    auto state = m_rawState;
    if (m_stalled && state == PeerConnectionState::Connected)
        state = PeerConnectionState::Disconnected;
    auto ice = m_rawIceState;
    if (m_stalled && (ice == IceConnectionState::Connected || ice == IceConnectionState::Completed))
        ice = IceConnectionState::Disconnected;
    // The watchdog starts on the first raw "connected" and runs until close(), so a later stall is
    // noticed even after ICE changes state.
    if (m_rawState == PeerConnectionState::Connected && !m_watchdog.isActive())
        m_watchdog.start();
    // A slot connected to the first signal may close or delete the connection, so the second is
    // emitted only if it still exists and is open.
    const QPointer self(this);
    if (ice != m_iceState) {
        m_iceState = ice;
        emit iceConnectionStateChanged(ice);
    }
    if (!self || m_closed)
        return;
    if (state != m_state) {
        m_state = state;
        emit connectionStateChanged(state);
    }
}

void GstPeerConnection::onRemoteBranch(TrackKind kind, std::shared_ptr<FrameSlot> slot,
                                       std::shared_ptr<LevelMeter> level, std::shared_ptr<GstElement> volume)
{
    if (m_closed)
        return;
    // webrtcbin has no stream objects: every remote track of a connection belongs to its
    // one remote stream, created with the first track.
    if (!m_remoteStream)
        m_remoteStream = new MediaStream(QStringLiteral("remote-%1").arg(quintptr(this), 0, 16), this);
    // The serial counts all remote tracks of the connection: the first gets 1, and the next gets 2
    // whatever its kind. With no parent, the track is deleted by the connection's destructor.
    auto *track = new GstRemoteTrack(kind, QStringLiteral("remote-%1-%2").arg(kindName(kind)).arg(++m_serial), slot,
                                     level, volume, nullptr);
    m_remoteTracks.append(track);
    m_remoteStream->addTrack(track);
    TrackEvent event;
    event.track = track;
    event.streams.append(m_remoteStream);
    emit this->track(event);
}

// Reports the payload now in webrtcbin's caps for the first send branch of that kind; -1 when
// there is no such branch or no caps yet.
int GstPeerConnection::sendPayload(TrackKind kind) const
{
    for (const auto &branch : m_branches) {
        if (branch->kind == kind)
            return currentPayload(branch->webrtcSink);
    }
    return -1;
}

QList<GstRemoteTrack *> GstPeerConnection::remoteTracks() const
{
    QList<GstRemoteTrack *> out;
    // Null entries in the list are skipped.
    for (const auto &t : m_remoteTracks)
        if (t)
            out.append(t);
    return out;
}

// --- GstRemoteTrack --------------------------------------------------------------

GstRemoteTrack::GstRemoteTrack(TrackKind kind, QString id, std::shared_ptr<FrameSlot> slot,
                               std::shared_ptr<LevelMeter> level, std::shared_ptr<GstElement> volume, QObject *parent)
    : GstMediaTrack(kind, std::move(id), true), m_branchSlot(std::move(slot)), m_level(std::move(level)),
      m_volume(std::move(volume))
{
    setParent(parent);
    if (m_branchSlot) {
        // The target is set under the slot's own mutex, since the slot is shared with the video
        // branch that fills it.
        QMutexLocker lock(&m_branchSlot->mutex);
        m_branchSlot->target = this;
    }
}

GstRemoteTrack::~GstRemoteTrack()
{
    // Detaches the slot so it no longer refers to this deleted track.
    if (m_branchSlot)
        m_branchSlot->detach();
}

// Audio is muted on the branch's volume element, so mixer and level meter both see silence. Video
// is held back through the slot's suppressed flag.
void GstRemoteTrack::applyEnabled(bool enabled)
{
    if (m_volume)
        g_object_set(m_volume.get(), "mute", !enabled, nullptr);
    if (m_branchSlot) {
        QMutexLocker lock(&m_branchSlot->mutex);
        m_branchSlot->suppressed = !enabled;
    }
}

} // namespace palvo::rtc
