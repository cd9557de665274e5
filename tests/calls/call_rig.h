#pragma once
// A call service wired as in the application, for one test: a real Socket.IO client on
// the scripted fixture server (tests/socketio), the fake WebRTC engine behind the
// facility seam, a fake audio player, a window with the real navigator, and short timings.
// Events "from the peer" are sent by the fixture server; what the service emits is read
// back from the server's reports.

#include "calls/call_service.h"
#include "core/facilities.h"
#include "core/prefs.h"
#include "core/sound_service.h"
#include "fake_player.h"
#include "fixture_server.h"
#include "prefs_sandbox.h"
#include "rtc/fake_engine.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <socketio/client.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <memory>

namespace calltest {

inline const QString kPeer = QStringLiteral("4915550002");
inline const QString kPeerName = QStringLiteral("Bea");

/// The WebRTC facility with a fake engine; counts how often the engine was asked for.
class FakeRtcFacility : public palvo::rtc::WebRtcFacility {
public:
    palvo::rtc::FakeEngine fake;
    int asked = 0;
    palvo::rtc::Engine *engine() override
    {
        ++asked;
        return &fake;
    }
};

inline CallTimings shortTimings()
{
    CallTimings t;
    t.outgoingRingMs = 1200;
    t.incomingRingMs = 1300;
    t.tickMs = 40;
    t.endedWithReasonMs = 300;
    t.endedQuietMs = 60;
    return t;
}

class Rig {
public:
    explicit Rig(palvo::test::PrefsSandbox &prefs, bool withWindow = true)
    {
        prefs.fresh();
        facilities::setForTesting(&playback);
        facilities::setForTesting(&rtc);
        auto *sounds = SoundService::instance();
        sounds->resetForTesting();
        sounds->setAssetResolver(
            [](const QString &relative) { return QUrl::fromLocalFile(QStringLiteral("/a/") + relative); });
        sounds->loaded = true;
        CallService::inGroupCall = false;
        if (withWindow) {
            root = std::make_unique<tk::AppRoot>();
            root->resize(420, 760);
            tk::navigatorKey().install(root->navigator());
            root->navigator()->push(home = new QWidget, tk::Transition::None);
            root->show();
        }
        service = std::make_unique<CallService>();
        service->setTimingsForTesting(shortTimings());
        clock.start();
        QObject::connect(service.get(), &CallService::changed, service.get(), [this] {
            const CallPhase now = service->phase();
            if (phases.isEmpty() || phases.last().phase != now)
                phases.append({now, clock.nsecsElapsed()});
        });
    }

    ~Rig()
    {
        service.reset();
        delete client.data();
        root.reset();
        facilities::resetForTesting();
        CallService::inGroupCall = false;
    }

    /// Starts the server, connects a client and attaches the service to it.
    bool connect()
    {
        if (!server.start())
            return false;
        sio::Options o;
        o.url = server.url();
        o.auth = QJsonObject{{QStringLiteral("token"), QStringLiteral("good")}};
        o.reconnection = false;
        client = new sio::Client(o);
        service->attach(client);
        // A probe after the service's handlers: when it sees an event, the service has too.
        for (const char *event : {"call_incoming", "call_accepted", "call_rejected", "call_ended",
                                  "call_unavailable", "call_signal"}) {
            const QString name = QString::fromLatin1(event);
            client->on(name, client, [this, name](const QJsonArray &) { ++delivered[name]; });
        }
        return QTest::qWaitFor([this] { return client->connected(); }, 5000) &&
               server.waitForReports(QStringLiteral("connection"), 1);
    }

    /// The peer's event, returned once the service has handled it.
    bool deliver(const QString &event, const QJsonValue &payload)
    {
        const int before = delivered.value(event);
        if (!server.emitToClients(event, QJsonArray{payload}))
            return false;
        return QTest::qWaitFor([&] { return delivered.value(event) > before; }, 5000);
    }
    bool deliverRaw(const QString &event, const QJsonArray &args)
    {
        const int before = delivered.value(event);
        return server.emitToClients(event, args) &&
               QTest::qWaitFor([&] { return delivered.value(event) > before; }, 5000);
    }

    /// What the service emitted so far, as {event, payload}.
    QList<QJsonObject> sent() const
    {
        QList<QJsonObject> out;
        for (const auto &e : server.events())
            out.append(
                QJsonObject{{QStringLiteral("event"), e.value(QStringLiteral("event"))},
                            {QStringLiteral("payload"), e.value(QStringLiteral("args")).toArray().first()}});
        return out;
    }
    QStringList sentNames() const
    {
        QStringList names;
        for (const auto &e : sent())
            names.append(e.value(QStringLiteral("event")).toString());
        return names;
    }
    /// Waits until the service has emitted count events in all.
    bool waitSent(int count, int ms = 5000)
    {
        return server.waitForReports(QStringLiteral("event"), count, ms);
    }
    QJsonObject lastSent() const { return sent().isEmpty() ? QJsonObject() : sent().last(); }

    QJsonObject from(const QString &phone = kPeer) const { return {{QStringLiteral("from"), phone}}; }
    QJsonObject signal(const QJsonObject &data) const
    {
        return {{QStringLiteral("from"), kPeer}, {QStringLiteral("data"), data}};
    }

    palvo::rtc::FakeEngine &engine() { return rtc.fake; }
    palvo::rtc::FakeScript &script() { return *rtc.fake.script(); }
    palvo::rtc::FakePeerConnection *pc() { return rtc.fake.lastConnection(); }
    FakePlayer *callPlayer() { return static_cast<FakePlayer *>(SoundService::instance()->callPlayer()); }

    /// An outgoing call, invitation sent.
    bool placeCall(bool video)
    {
        const int before = int(server.events().size());
        service->startCall(kPeer, kPeerName, video);
        return waitSent(before + 1) && sentNames().last() == QLatin1String("call_invite");
    }
    /// An outgoing call, accepted and offered.
    bool placeAndAccept(bool video)
    {
        if (!placeCall(video))
            return false;
        const int before = int(server.events().size());
        return deliver(QStringLiteral("call_accepted"), from()) && waitSent(before + 1);
    }
    bool ring(bool video, const QString &name = kPeerName)
    {
        return deliver(QStringLiteral("call_incoming"), QJsonObject{{QStringLiteral("from"), kPeer},
                                                                    {QStringLiteral("name"), name},
                                                                    {QStringLiteral("video"), video}});
    }
    /// An incoming call, accepted here.
    bool ringAndAccept(bool video)
    {
        if (!ring(video))
            return false;
        const int before = int(server.events().size());
        service->accept();
        return waitSent(before + 1) && sentNames().last() == QLatin1String("call_accept");
    }
    bool connectMedia()
    {
        if (!pc())
            return false;
        pc()->setConnectionState(palvo::rtc::PeerConnectionState::Connected);
        return service->phase() == CallPhase::connected;
    }
    bool waitPhase(CallPhase phase, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return service->phase() == phase; }, ms);
    }
    /// Waits until the service has been in `phase` at least once since the rig began. The
    /// ended phase of a quiet end lasts only tens of milliseconds here: a test that a busy
    /// machine wakes late may never see it as the current phase, but it is in the log.
    bool reached(CallPhase phase, int ms = 5000)
    {
        const auto seen = [&] {
            return std::any_of(phases.cbegin(), phases.cend(), [&](const auto &p) { return p.phase == phase; });
        };
        return QTest::qWaitFor(seen, ms);
    }
    /// How long the last stay in `phase` lasted, in milliseconds, from the service's own
    /// reports; -1 while it lasts or when it never came.
    double lastStayMs(CallPhase phase) const
    {
        for (qsizetype i = phases.size() - 2; i >= 0; --i) {
            if (phases.at(i).phase == phase)
                return double(phases.at(i + 1).at - phases.at(i).at) / 1e6;
        }
        return -1;
    }

    FixtureServer server;
    QPointer<sio::Client> client;
    FakePlayback playback;
    FakeRtcFacility rtc;
    std::unique_ptr<tk::AppRoot> root;
    QPointer<QWidget> home;
    std::unique_ptr<CallService> service;
    QHash<QString, int> delivered;
    /// Every phase the service went through, with when it began (see reached()).
    struct PhaseAt {
        CallPhase phase;
        qint64 at; // ns on `clock`
    };
    QList<PhaseAt> phases;
    QElapsedTimer clock;
};

} // namespace calltest
