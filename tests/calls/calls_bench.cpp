// Not a test: prints what calls cost.
//  - the start: GStreamer stays uninitialised through the application's start, its socket's
//    hand-over to the call service and the first frame;
//  - accept -> connected: two accounts on the development server, each with its own
//    GStreamer engine (test sources, loopback ICE); the time from the callee's accept (after
//    two seconds of ringing) until both sides are connected, over several calls.
//
//   build/tests/bin/calls_bench [--calls N]
#include "calls/call_service.h"
#include "core/facilities.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "dev_server.h"
#include "fake_player.h"
#include "gst_person.h"
#include "prefs_sandbox.h"
#include "rtc/gst_facility.h"
#include "start/main.h"
#include "start/my_app.h"
#include "toolkit/navigator.h"

#include <socketio/client.h>

#include <gst/gst.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <memory>

using palvo::test::DevServer;
using namespace palvo::rtc;

namespace {

constexpr int kRingMs = 2000;

using calltest::waitUntil;

struct Person : calltest::GstPerson<CallService> {
    bool join(DevServer &server, const QString &phone)
    {
        return GstPerson::join(server, phone, phone.right(4));
    }
};

void startCosts(DevServer &server, palvo::test::PrefsSandbox &prefs)
{
    auto *facility = qobject_cast<WebRtcFacility *>(createWebRtcFacility(qApp));
    facilities::setForTesting(facility);
    const auto account = server.signIn(QStringLiteral("4915550901"), QStringLiteral("Ada"));
    QFile f(prefs.fresh());
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(QJsonDocument(QJsonObject{{"server_url", server.baseUrl()},
                                      {"token", account.token},
                                      {"phone", "4915550901"},
                                      {"name", "Ada"}})
                .toJson());
    f.close();
    QElapsedTimer t;
    t.start();
    MyApp *app = appMain({});
    app->resize(420, 760);
    app->show();
    (void)app->grab(); // the first frame
    const qint64 firstFrame = t.elapsed();
    (void)waitUntil([] { return SocketService::instance()->socket()->connected(); }, 10000);
    std::printf("start: first frame after %lld ms; socket handed to the call service: %s; "
                "GStreamer initialised before the first call: %s\n",
                firstFrame,
                CallService::instance()->socket() == SocketService::instance()->socket() ? "yes" : "no",
                gst_is_initialized() ? "yes (fault)" : "no");
    delete app;
    SocketService::instance()->dispose();
    facilities::setForTesting(static_cast<WebRtcFacility *>(nullptr));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("GST_DEBUG"))
        qputenv("GST_DEBUG", "0");
    QApplication app(argc, argv);
    int calls = 5;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--calls")));
    if (at >= 0 && at + 1 < args.size())
        calls = std::max(1, args.at(at + 1).toInt());

    palvo::test::PrefsSandbox prefs;
    tk::Navigator::setAnimationsEnabled(false);
    FakePlayback playback;
    facilities::setForTesting(&playback);
    DevServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "development server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    startCosts(server, prefs);
    facilities::setForTesting(&playback);

    Person ada, bea;
    if (!ada.join(server, QStringLiteral("4915550911")) || !bea.join(server, QStringLiteral("4915550912"))) {
        std::fprintf(stderr, "could not sign in\n");
        return 1;
    }
    QList<qint64> times;
    for (int i = 0; i < calls; ++i) {
        const bool video = i % 2 == 0;
        ada.calls->startCall(bea.account.phone, QStringLiteral("Bea"), video);
        if (!waitUntil([&] { return bea.calls->phase() == CallPhase::incoming; }, 10000))
            break;
        // Someone takes a moment to answer; the engine's warm-up runs meanwhile.
        (void)waitUntil([] { return false; }, kRingMs);
        QElapsedTimer t;
        t.start();
        bea.calls->accept();
        const bool up = waitUntil(
            [&] {
                return ada.calls->phase() == CallPhase::connected &&
                       bea.calls->phase() == CallPhase::connected;
            },
            20000);
        const qint64 ms = t.elapsed();
        std::printf("call %d (%s): accept -> both connected %s %lld ms\n", i + 1, video ? "video" : "voice",
                    up ? "in" : "NOT within", ms);
        if (up)
            times.append(ms);
        ada.calls->hangUp();
        (void)waitUntil(
            [&] { return ada.calls->phase() == CallPhase::idle && bea.calls->phase() == CallPhase::idle; });
    }
    if (!times.isEmpty()) {
        // The first call of a process also waits for the process's DTLS key when the
        // ringing was shorter than its making (an RSA key: 0.3 to 1.5 s on a busy machine).
        std::printf("first call of the process: %lld ms\n", times.first());
        std::sort(times.begin(), times.end());
        std::printf("accept -> connected over %lld calls: median %lld ms, max %lld ms (target <= 200 ms)\n",
                    qint64(times.size()), times.at(times.size() / 2), times.last());
    }
    return 0;
}
