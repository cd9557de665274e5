// Call set-up time and CPU cost of the GStreamer engine: two engines in this process call
// each other over loopback with test sources, the way the call service drives a call.
//   palvo_rtc_bench [--calls N] [--seconds S] [--voice]
// Prints, per call, the time from "accept" (the callee opens its media) to ICE connected
// on both sides, then the CPU used while the call runs (both peers, this process).

#include "gst_engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace palvo::rtc;

namespace {

// Process CPU time, user plus system, in seconds. Seconds and microseconds are summed separately:
// 1 s 600000 µs of user time and 0 s 500000 µs of system time give 1 + 1.1 = 2.1.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Both Connected and Completed count as the connection being up.
bool iceUp(const PeerConnection *pc)
{
    const auto s = pc->iceConnectionState();
    return s == IceConnectionState::Connected || s == IceConnectionState::Completed;
}

// One peer of a call: its own engine, its local stream and connection, and the clock time when ICE
// first came up, which stays -1 until then.
struct Side {
    std::unique_ptr<GstEngine> engine;
    MediaStream *stream = nullptr;
    PeerConnection *pc = nullptr;
    qint64 connectedAtMs = -1;
};

// Audio is always requested, video on request. The function creates the connection, records the
// first moment ICE comes up, and adds every local track. It returns false on the first failure.
QCoro::Task<bool> open(Side *side, bool video, QElapsedTimer *clock)
{
    auto media = co_await side->engine->getUserMedia({true, video});
    if (!media.ok())
        co_return false;
    side->stream = *media.value;
    side->pc = side->engine->createPeerConnection({}, nullptr);
    if (!side->pc)
        co_return false;
    // The connection is the context, so the handler goes away when the connection is deleted. Only
    // the first time ICE is up gets recorded.
    QObject::connect(side->pc, &PeerConnection::iceConnectionStateChanged, side->pc, [side, clock] {
        if (side->connectedAtMs < 0 && iceUp(side->pc))
            side->connectedAtMs = clock->elapsed();
    });
    for (auto *t : side->stream->tracks())
        if (!(co_await side->pc->addTrack(t, side->stream)).ok)
            co_return false;
    co_return true;
}

// Each candidate one side gathers goes straight to the other side. Both directions are wired
// before the offer, so no candidate is missed.
void trickle(PeerConnection *from, PeerConnection *to)
{
    QObject::connect(from, &PeerConnection::iceCandidate, to, [to](const IceCandidate &c) { to->addCandidate(c); });
}

QCoro::Task<int> run(int calls, int seconds, bool video)
{
    GstEngineOptions options;
    options.testSources = true;
    options.loopbackOnly = true;
    options.audioSink = QStringLiteral("fakesink");
    std::printf("%s calls, %dx%d@%d, loopback ICE, test sources\n", video ? "video" : "voice", options.width,
                options.height, options.fps);
    // Every call uses two fresh engines, so no state carries from one call into the next.
    for (int i = 1; i <= calls; ++i) {
        Side caller{std::make_unique<GstEngine>(options)};
        Side callee{std::make_unique<GstEngine>(options)};
        QElapsedTimer clock; // started at the accept; no ICE event comes before that
        if (!co_await open(&caller, video, &clock)) {
            std::printf("call %d: the caller's media did not open\n", i);
            co_return 1;
        }
        // The callee accepts now: media, connection, then the caller's offer and the answer.
        clock.start();
        if (!co_await open(&callee, video, &clock)) {
            std::printf("call %d: the callee's media did not open\n", i);
            co_return 1;
        }
        trickle(caller.pc, callee.pc);
        trickle(callee.pc, caller.pc);
        // This and the later times are measured from the accept, not from the start of the call.
        const qint64 mediaMs = clock.elapsed();
        auto offer = co_await caller.pc->createOffer();
        // The && chain stops at the first failed step, so later steps never run on a broken
        // negotiation.
        bool ok = offer.ok() && (co_await caller.pc->setLocalDescription(*offer.value)).ok &&
                  (co_await callee.pc->setRemoteDescription(*offer.value)).ok;
        auto answer = co_await callee.pc->createAnswer();
        ok = ok && answer.ok() && (co_await callee.pc->setLocalDescription(*answer.value)).ok &&
             (co_await caller.pc->setRemoteDescription(*answer.value)).ok;
        if (!ok) {
            std::printf("call %d: negotiation failed\n", i);
            co_return 1;
        }
        const qint64 negotiatedMs = clock.elapsed();
        // Polls every 5 ms while either side is still down, up to 30 s after the accept.
        while ((caller.connectedAtMs < 0 || callee.connectedAtMs < 0) && clock.elapsed() < 30000) {
            QTimer pause;
            pause.start(5);
            co_await pause;
        }
        if (caller.connectedAtMs < 0 || callee.connectedAtMs < 0) {
            std::printf("call %d: ICE did not connect within 30 s\n", i);
            co_return 1;
        }
        // Let the encoders settle, then measure a steady stretch of the call.
        QTimer settle;
        settle.start(2000);
        co_await settle;
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer steady;
        steady.start(seconds * 1000);
        co_await steady;
        // Percent of one core equals CPU seconds divided by wall seconds, times 100. For example,
        // 3 s of CPU in 10 s of wall time gives 30 %, or 15 % per peer.
        const double cpu = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;
        std::printf("call %d: accept->media %lld ms, ->negotiated %lld ms, ->ICE connected caller %lld ms, "
                    "callee %lld ms; CPU %.1f %% of one core for both peers (%.1f %% per peer)\n",
                    i, mediaMs, negotiatedMs, caller.connectedAtMs, callee.connectedAtMs, cpu, cpu / 2);
        std::fflush(stdout);
        // Connections are closed and streams disposed, and each engine is drained, before the
        // connections are deleted. The engines themselves are destroyed when the Side values leave
        // scope at the end of the iteration.
        caller.pc->close();
        callee.pc->close();
        caller.stream->dispose();
        callee.stream->dispose();
        co_await caller.engine->drain();
        co_await callee.engine->drain();
        delete caller.pc;
        delete callee.pc;
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption callsOpt(QStringLiteral("calls"), QStringLiteral("Number of calls."), QStringLiteral("n"),
                                QStringLiteral("3"));
    QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Seconds of CPU measurement per call."),
                                  QStringLiteral("s"), QStringLiteral("10"));
    QCommandLineOption voiceOpt(QStringLiteral("voice"), QStringLiteral("Voice calls (no video)."));
    parser.addOptions({callsOpt, secondsOpt, voiceOpt});
    parser.process(app);
    // Exit code 2 tells a missing install apart from a failed call, which returns 1.
    if (!GstEngine::elementsAvailable()) {
        std::printf("GStreamer WebRTC elements are not installed\n");
        return 2;
    }
    // Stays 1 unless the task reports its own status.
    int status = 1;
    // A value that is missing, unparsable or below 1 becomes 1, so at least one call runs for at
    // least one second.
    auto task = run(std::max(1, parser.value(callsOpt).toInt()), std::max(1, parser.value(secondsOpt).toInt()),
                    !parser.isSet(voiceOpt));
    // When the task finishes, its result becomes the exit status and the event loop stops.
    QCoro::connect(std::move(task), &app, [&status](int s) {
        status = s;
        QCoreApplication::quit();
    });
    app.exec();
    return status;
}
