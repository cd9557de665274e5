// Not a test: prints what a four-person group video call costs on loopback: the time from
// the last join until every pair of the mesh is connected, and the processor time per
// remote 320x240@15 stream while pictures flow (all four engines run in this process, so
// their encoding is counted too).
//
//   build/tests/bin/group_calls_bench [--rounds N] [--seconds S]
//
// Each connection's negotiation steps, timed:
//   QT_LOGGING_RULES="palvo.rtc.steps.debug=true" QT_MESSAGE_PATTERN="%{time process} %{message}"
#include "calls/group_call_service.h"
#include "core/facilities.h"
#include "dev_server.h"
#include "fake_player.h"
#include "gst_person.h"
#include "prefs_sandbox.h"

#include <socketio/client.h>

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTest>

#include <algorithm>
#include <memory>

using palvo::test::DevServer;
using namespace palvo::rtc;

namespace {

// Its two messages mark a round's last join and the moment everyone is connected. They can then be
// set beside the step timings that the message pattern above timestamps.
Q_LOGGING_CATEGORY(lcBench, "palvo.bench")

constexpr int kPeople = 4;

using calltest::waitUntil;

// User plus system processor time of the whole process, in seconds. Seconds and microseconds are
// summed apart: 1 s 600000 µs user plus 0 s 500000 µs system gives 1 + 1.1 = 2.1 s. The figure is
// process-wide, so all four engines are counted.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Person : calltest::GstPerson<GroupCallService> {
    bool connect(DevServer &server, const QString &phone)
    {
        // The display name is "P" plus the phone's last two digits, for example 4915550310 gives
        // P10.
        return join(server, phone, QStringLiteral("P") + phone.right(2));
    }
    // Counts the peers whose connection this person's service has marked connected.
    int connectedPeers() const
    {
        return int(std::count_if(calls->peers().cbegin(), calls->peers().cend(),
                                 [](const GroupPeer *p) { return p->connected; }));
    }
    // Counts the peers whose renderer already holds a non-null frame, which means pictures are
    // flowing from them.
    int framedPeers() const
    {
        return int(std::count_if(calls->peers().cbegin(), calls->peers().cend(), [](const GroupPeer *p) {
            return p->renderer && !p->renderer->latestFrame().isNull();
        }));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qputenv("GST_DEBUG", "0");
    int rounds = 3;
    int seconds = 5;
    const QStringList args = app.arguments();
    // Arguments are read as flag and value pairs. A flag with no value after it is ignored and
    // keeps its default.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
    }
    if (!GstEngine::elementsAvailable()) {
        qWarning("GStreamer WebRTC elements are not installed");
        return 1;
    }
    palvo::test::PrefsSandbox prefs;
    FakePlayback playback;
    facilities::setForTesting(&playback);
    DevServer server;
    if (!server.isRunning()) {
        qWarning("%s", qPrintable(server.errorText()));
        return 1;
    }
    std::vector<std::unique_ptr<Person>> people;
    // Phones run 4915550310 to 4915550313 (i + 10). Any failed sign-in ends the program with 1.
    for (int i = 0; i < kPeople; ++i) {
        people.push_back(std::make_unique<Person>());
        if (!people.back()->connect(server, QStringLiteral("49155503%1").arg(i + 10)))
            return 1;
    }
    QJsonArray members;
    for (int i = 1; i < kPeople; ++i)
        members.append(people[i]->account.phone);
    // Person 0 creates the group with the other three as members. The id is read through a
    // variant, so a numeric or text id both become a string.
    const auto made = server.post(QStringLiteral("/groups"),
                                  QJsonObject{{"creator", people[0]->account.phone}, {"name", "Bench"}, {"members", members}},
                                  people[0]->account.token);
    const QString group = made.object().value(QStringLiteral("id")).toVariant().toString();
    if (made.status != 200 || group.isEmpty())
        return 1;

    QList<qint64> connectMs;
    double perStream = 0;
    // Person 0 starts the call, then persons 1 and 2 join one at a time, each waited for. That way
    // the timer covers only the last person's join.
    for (int round = 0; round < rounds; ++round) {
        people[0]->calls->start(group, QStringLiteral("Bench"), true);
        if (!waitUntil([&] { return people[0]->calls->joined(); }))
            return 1;
        for (int i = 1; i < kPeople - 1; ++i) {
            people[i]->calls->join(group, QStringLiteral("Bench"), true);
            if (!waitUntil([&] { return people[i]->calls->joined(); }))
                return 1;
        }
        qCInfo(lcBench) << "round" << round + 1 << "last join";
        QElapsedTimer sinceLastJoin;
        sinceLastJoin.start();
        people[kPeople - 1]->calls->join(group, QStringLiteral("Bench"), true);
        // The mesh counts as complete when each of the four sees 3 connected peers. That is all 6
        // pairs, seen from both ends.
        const auto everyone = [&] {
            return std::all_of(people.cbegin(), people.cend(),
                               [](const auto &p) { return p->connectedPeers() == kPeople - 1; });
        };
        // The first wait is capped at 2 s so the pairs still missing can be logged. The second
        // wait uses waitUntil's own timeout. Either way the time still counts from the last join.
        bool all = waitUntil(everyone, 2000);
        if (!all) {
            // What is still missing two seconds in.
            for (const auto &p : people)
                for (const GroupPeer *m : p->calls->peers())
                    if (!m->connected)
                        qInfo("  round %d: %s -> %s not connected (pc %s, ice %s, remote description %d)", round + 1,
                              qPrintable(p->account.phone.right(2)), qPrintable(m->phone.right(2)),
                              m->peerConnection ? qPrintable(stateName(m->peerConnection->connectionState())) : "none",
                              m->peerConnection ? qPrintable(stateName(m->peerConnection->iceConnectionState())) : "none",
                              int(m->remoteDescriptionSet));
            all = waitUntil(everyone);
        }
        if (!all) {
            qWarning("round %d: the mesh did not connect", round + 1);
            return 1;
        }
        connectMs.append(sinceLastJoin.elapsed());
        qCInfo(lcBench) << "round" << round + 1 << "all connected";
        // Frames from all three remote peers, on every side, must arrive before the processor is
        // measured. The result of this wait is not checked.
        waitUntil([&] {
            return std::all_of(people.cbegin(), people.cend(),
                               [](const auto &p) { return p->framedPeers() == kPeople - 1; });
        });
        // Only the last round is measured, after the earlier rounds have run the engines. For
        // example, 6 s of processor time over 5 s of wall time is 120 %, and divided by 12 streams
        // that gives 10 % per stream.
        if (round == rounds - 1) {
            const double before = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            waitUntil([] { return false; }, seconds * 1000);
            const double cpu = cpuSeconds() - before;
            // Each of the four receives from the other three: 4 × 3 = 12.
            const int streams = kPeople * (kPeople - 1);
            perStream = 100.0 * cpu / (wall.elapsed() / 1000.0) / streams;
        }
        for (auto &p : people)
            p->calls->leave();
        // A round ends only when every service is idle and its engine has no sources left,
        // followed by a 300 ms pause.
        waitUntil([&] {
            return std::all_of(people.cbegin(), people.cend(), [](const auto &p) {
                return p->calls->phase() == GroupCallPhase::idle && p->engine->sourceCount() == 0;
            });
        });
        QTest::qWait(300);
    }
    QStringList times; // in round order: the first is the first call of fresh engines
    for (qint64 t : connectMs)
        times << QString::number(t);
    // The median is at index size / 2. With 3 rounds that is the middle value, and with an even
    // count it is the upper of the two middle values.
    std::sort(connectMs.begin(), connectMs.end());
    qInfo("four-person mesh on loopback, %d rounds", rounds);
    qInfo(
        "  all connected after the last join: median %lld ms, max %lld ms (ms by round: %s; target <= 1000)",
        connectMs.at(connectMs.size() / 2), connectMs.last(), qPrintable(times.join(QLatin1Char(' '))));
    qInfo("  processor per remote 320x240@15 stream: %.1f %% of one core (12 streams, encoders included; target <= 60)",
          perStream);
    return 0;
}
