#pragma once
// One account of the end-to-end call tests and benchmarks: its sign-in on the development
// server, its socket, its own GStreamer engine (test sources, loopback ICE, no audio
// output) and its call service (CallService or GroupCallService; a group call service
// opens no page).

#include "bench_timing.h"
#include "core/facilities.h"
#include "dev_server.h"
#include "fake_player.h"
#include "gst_engine.h"
#include "prefs_sandbox.h"

#include <socketio/client.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace calltest {

inline palvo::rtc::GstEngineOptions gstTestOptions()
{
    palvo::rtc::GstEngineOptions o;
    o.testSources = true;
    o.loopbackOnly = true;
    o.audioSink = QStringLiteral("fakesink");
    return o;
}

// Steps wait with the benchmarks' event-waking wait (QTest::qWaitFor sleeps 10 ms between
// its looks, which would add up to tens of milliseconds to every step a benchmark measures).
using palvo::bench::waitUntil;

template <class Service> struct GstPerson {
    palvo::test::SignedIn account;
    std::unique_ptr<palvo::rtc::GstEngine> engine = std::make_unique<palvo::rtc::GstEngine>(gstTestOptions());
    std::unique_ptr<Service> calls = std::make_unique<Service>();
    QPointer<sio::Client> socket;

    ~GstPerson()
    {
        calls.reset();
        delete socket.data();
    }

    /// Signs in as phone and connects the service's socket.
    bool join(palvo::test::DevServer &server, const QString &phone, const QString &name)
    {
        account = server.signIn(phone, name);
        if (!account.isValid())
            return false;
        account.phone = phone;
        sio::Options o;
        o.url = server.baseUrl();
        o.auth = QJsonObject{{QStringLiteral("token"), account.token}};
        o.reconnection = false;
        socket = new sio::Client(o);
        calls->setEngineForTesting(engine.get());
        if constexpr (requires { calls->setPageHostForTesting(nullptr); })
            calls->setPageHostForTesting(nullptr);
        calls->attach(socket);
        return waitUntil([this] { return socket->connected(); }, 10000);
    }
};

/// What an end-to-end call suite sets up once: its own preferences, the development
/// server and a silent playback facility (the ring sounds).
struct GstSuite {
    palvo::test::PrefsSandbox prefs;
    std::unique_ptr<palvo::test::DevServer> server;
    FakePlayback playback;

    /// The GStreamer WebRTC elements are installed (else the suite is skipped).
    static bool available()
    {
        if (qEnvironmentVariableIsEmpty("GST_DEBUG"))
            qputenv("GST_DEBUG", "0");
        return palvo::rtc::GstEngine::elementsAvailable();
    }
    /// Starts the server; the reason when it does not start (empty: running).
    QString start()
    {
        if (!prefs.isValid())
            return QStringLiteral("no preferences sandbox");
        server = std::make_unique<palvo::test::DevServer>();
        if (!server->isRunning())
            return server->errorText();
        facilities::setForTesting(&playback);
        return {};
    }
};

} // namespace calltest
