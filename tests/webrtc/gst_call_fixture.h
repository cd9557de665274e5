/*
 * Builds test peers for the call tests. Each Peer owns a GstEngine made from testOptions. open
 * obtains local media, creates one connection, adds every local track, and logs the track,
 * candidate and state signals into the Peer's lists. negotiate wires candidate trickling and then
 * runs offer, local description, remote description and answer in that order, blocking on each
 * step with QCoro::waitFor. connected, centreColour and peakOver read the values the tests assert
 * on.
 */
#pragma once
// Two GStreamer engines in one process, each with its own pipeline and ICE agent, joined
// over loopback host candidates with test sources. No STUN, no other interface.

#include "gst_engine.h"
#include "gst_peer_connection.h"

#include <QCoroTask>
#include <QTest>

#include <memory>

namespace calltest {

using namespace palvo::rtc;

inline GstEngineOptions testOptions()
{
    GstEngineOptions o;
    o.testSources = true;
    o.loopbackOnly = true;
    o.audioSink = QStringLiteral("fakesink"); // the playback mixer path, without a sound card
    return o;
}

struct Peer {
    std::unique_ptr<GstEngine> engine = std::make_unique<GstEngine>(testOptions());
    QPointer<MediaStream> stream;
    QPointer<PeerConnection> pc;
    QList<TrackEvent> tracks;
    QList<IceCandidate> candidates;
    QList<PeerConnectionState> states;
    std::unique_ptr<VideoRenderer> remoteView = std::make_unique<VideoRenderer>();

    // Teardown order: the view goes first, then the connection is closed and deleted, then the
    // stream. engine is declared first, so it is destroyed last among the members, after
    // everything it produced.
    ~Peer()
    {
        remoteView.reset();
        if (pc)
            pc->close();
        // delete on a null pointer does nothing, so this also holds when open failed before a
        // connection existed.
        delete pc.data();
        if (stream)
            delete stream.data();
    }

    // Precondition: pc came from this Peer's GstEngine; a cleared pc gives null.
    GstPeerConnection *gst() const { return static_cast<GstPeerConnection *>(pc.data()); }

    Track *local(TrackKind kind) const
    {
        // Dereferences stream, so open must have succeeded first. Returns null when the stream
        // lacks the kind, e.g. video after opening with {true, false}.
        const auto list = kind == TrackKind::Audio ? stream->audioTracks() : stream->videoTracks();
        return list.isEmpty() ? nullptr : list.first();
    }

    GstRemoteTrack *remote(TrackKind kind) const
    {
        // Null until a remote track of that kind has arrived, which is why tests poll this with
        // QTRY.
        for (auto *t : gst()->remoteTracks())
            if (t->kind() == kind)
                return t;
        return nullptr;
    }

    /// Local media and a connection with every track added.
    bool open(MediaConstraints constraints)
    {
        auto media = QCoro::waitFor(engine->getUserMedia(constraints));
        if (!media.ok()) {
            qWarning() << "getUserMedia:" << media.error;
            return false;
        }
        // The Peer takes the stream pointer, and the destructor deletes it.
        stream = *media.value;
        pc = engine->createPeerConnection({}, nullptr);
        if (!pc)
            return false;
        // Each handler uses pc as its context, so it is disconnected when the connection is
        // deleted in the destructor, before the lists it appends to are destroyed.
        QObject::connect(pc, &PeerConnection::track, pc, [this](const TrackEvent &e) {
            tracks.append(e);
            // The view is attached only for video tracks that arrive with a stream, using the
            // event's first stream.
            if (!e.streams.isEmpty() && e.track && e.track->kind() == TrackKind::Video)
                remoteView->setSrcObject(e.streams.first());
        });
        QObject::connect(pc, &PeerConnection::iceCandidate, pc,
                         [this](const IceCandidate &c) { candidates.append(c); });
        QObject::connect(pc, &PeerConnection::connectionStateChanged, pc,
                         [this](PeerConnectionState s) { states.append(s); });
        // Stops at the first track that fails to add and returns false; the destructor still
        // cleans up pc and stream.
        for (auto *t : stream->tracks())
            if (!QCoro::waitFor(pc->addTrack(t, stream)).ok)
                return false;
        return true;
    }
};

/// Trickles candidates both ways (early ones wait in the connection's queue).
inline void wireCandidates(Peer &a, Peer &b)
{
    // The receiving connection is the context, so the link goes when that connection is deleted.
    // Both Peers are captured by reference and must outlive the connections.
    QObject::connect(a.pc, &PeerConnection::iceCandidate, b.pc, [&b](const IceCandidate &c) {
        if (b.pc)
            b.pc->addCandidate(c);
    });
    QObject::connect(b.pc, &PeerConnection::iceCandidate, a.pc, [&a](const IceCandidate &c) {
        if (a.pc)
            a.pc->addCandidate(c);
    });
}

/// a offers, b answers. Returns the offer's SDP, empty on failure.
inline QString negotiate(Peer &a, Peer &b)
{
    wireCandidates(a, b);
    // Any failing step returns an empty string, and steps already done are not undone, so callers
    // only check isEmpty.
    auto offer = QCoro::waitFor(a.pc->createOffer());
    if (!offer.ok())
        return {};
    if (!QCoro::waitFor(a.pc->setLocalDescription(*offer.value)).ok)
        return {};
    if (!QCoro::waitFor(b.pc->setRemoteDescription(*offer.value)).ok)
        return {};
    auto answer = QCoro::waitFor(b.pc->createAnswer());
    if (!answer.ok())
        return {};
    if (!QCoro::waitFor(b.pc->setLocalDescription(*answer.value)).ok)
        return {};
    if (!QCoro::waitFor(a.pc->setRemoteDescription(*answer.value)).ok)
        return {};
    return offer.value->sdp;
}

inline bool connected(const Peer &p)
{
    // False once pc is cleared, and in any state other than Connected.
    return p.pc && p.pc->connectionState() == PeerConnectionState::Connected;
}

/// Mean colour of the middle of a frame.
inline QColor centreColour(const QImage &img)
{
    if (img.isNull())
        return {};
    long r = 0, g = 0, b = 0, n = 0;
    // Samples every fourth pixel in the middle third of each axis. For 320x240, x runs 106..210
    // (27 columns) and y runs 80..156 (20 rows), so n = 540.
    for (int y = img.height() / 3; y < img.height() * 2 / 3; y += 4)
        for (int x = img.width() / 3; x < img.width() * 2 / 3; x += 4) {
            const QColor c = img.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

/// The highest remote audio peak seen over ms.
inline int peakOver(const GstRemoteTrack *track, int ms)
{
    int peak = 0;
    // qWait runs the event loop between samples. ms = 500 takes 10 samples; a value that is not a
    // multiple of 50 rounds up, e.g. 120 takes 3 samples over 150 ms.
    for (int t = 0; t < ms; t += 50) {
        QTest::qWait(50);
        peak = std::max(peak, track->peak());
    }
    return peak;
}

} // namespace calltest
