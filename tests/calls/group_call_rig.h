#pragma once
// A group call service wired as in the application, beside the one-to-one rig's service:
// the same socket on the scripted fixture server, the same fake engine and sound fake, the
// window with the real navigator. Events "from the server" are sent by the fixture server;
// what the service emits is read back from the server's reports.

#include "call_rig.h"
#include "calls/group_call_service.h"

namespace calltest {

inline const QString kGroup = QStringLiteral("17");
inline const QString kAda = QStringLiteral("4915550011");
inline const QString kBea = QStringLiteral("4915550022");
inline const QString kCem = QStringLiteral("4915550033");

inline GroupCallTimings shortGroupTimings()
{
    GroupCallTimings t;
    t.tickMs = 40;
    t.endedWithReasonMs = 300;
    t.endedQuietMs = 60;
    t.releaseMs = 150;
    return t;
}

class GroupRig : public Rig {
public:
    explicit GroupRig(palvo::test::PrefsSandbox &prefs, bool withWindow = true) : Rig(prefs, withWindow)
    {
        group = std::make_unique<GroupCallService>();
        group->setTimingsForTesting(shortGroupTimings());
        group->setCallServiceForTesting(service.get());
    }
    ~GroupRig() { group.reset(); }

    bool connectGroup()
    {
        if (!connect())
            return false;
        group->attach(client);
        for (const char *event : {"gcall_state", "gcall_joined", "gcall_peer_joined", "gcall_peer_left",
                                  "gcall_signal", "gcall_error", "group_removed"}) {
            const QString name = QString::fromLatin1(event);
            client->on(name, client, [this, name](const QJsonArray &) { ++delivered[name]; });
        }
        return true;
    }

    /// The events the service emitted whose name is event, their payloads.
    QList<QJsonObject> sentOf(const QString &event) const
    {
        QList<QJsonObject> out;
        for (const auto &e : sent())
            if (e.value(QStringLiteral("event")).toString() == event)
                out.append(e.value(QStringLiteral("payload")).toObject());
        return out;
    }
    /// The signals sent to phone, by their "type".
    QStringList signalTypesTo(const QString &phone) const
    {
        QStringList types;
        for (const auto &p : sentOf(QStringLiteral("gcall_signal")))
            if (p.value(QStringLiteral("to")).toString() == phone)
                types.append(p.value(QStringLiteral("data")).toObject().value(QStringLiteral("type")).toString());
        return types;
    }
    bool waitSentOf(const QString &event, int count, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return sentOf(event).size() >= count; }, ms);
    }

    /// start() until "gcall_start" went out.
    bool startGroup(bool video, const QString &name = QStringLiteral("Hikers"))
    {
        const int before = int(sentOf(QStringLiteral("gcall_start")).size());
        group->start(kGroup, name, video);
        return waitSentOf(QStringLiteral("gcall_start"), before + 1);
    }
    /// The server's confirmation, with these members already in the call.
    bool confirm(bool video, const QJsonArray &peers = {})
    {
        return deliver(QStringLiteral("gcall_joined"),
                       QJsonObject{{"groupId", kGroup}, {"video", video}, {"peers", peers}});
    }
    /// A started call that the server confirmed.
    bool inCall(bool video, const QJsonArray &peers = {}) { return startGroup(video) && confirm(video, peers); }

    bool groupSignal(const QString &from, const QJsonObject &data)
    {
        return deliver(QStringLiteral("gcall_signal"), QJsonObject{{"groupId", kGroup}, {"from", from}, {"data", data}});
    }
    bool peerEvent(const QString &event, const QString &phone, const QString &name = {})
    {
        QJsonObject p{{"groupId", kGroup}, {"phone", phone}};
        if (!name.isEmpty())
            p.insert(QStringLiteral("name"), name);
        return deliver(event, p);
    }
    bool state(const QString &groupId, bool active, int count = 1, bool video = false)
    {
        return deliver(QStringLiteral("gcall_state"),
                       QJsonObject{{"groupId", groupId}, {"active", active}, {"video", video}, {"count", count}});
    }
    bool waitGroupPhase(GroupCallPhase phase, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return group->phase() == phase; }, ms);
    }
    palvo::rtc::FakePeerConnection *pcOf(const QString &phone) const
    {
        GroupPeer *p = group->peer(phone);
        return p ? static_cast<palvo::rtc::FakePeerConnection *>(p->peerConnection.data()) : nullptr;
    }

    std::unique_ptr<GroupCallService> group;
};

inline QJsonObject member(const QString &phone, const QString &name)
{
    return {{"phone", phone}, {"name", name}};
}

} // namespace calltest
