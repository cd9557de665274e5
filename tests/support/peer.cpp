#include "peer.h"

#include <socketio/client.h>

#include <QTest>

namespace palvo::test {

Peer::Peer(DevServer &server, const QString &phone, const QString &name)
    : m_baseUrl(server.baseUrl()), m_account(server.signIn(phone, name))
{
    // With a failed sign-in no client is ever made, so client() stays null, waitConnected()
    // returns false at once and emitEvent() does nothing.
    if (m_account.isValid())
        connectSocket();
}

Peer::Peer(const QString &baseUrl, const SignedIn &account) : m_baseUrl(baseUrl), m_account(account)
{
    // Unlike the other constructor there is no validity check, so a suite can watch a refused
    // token end in connect_error.
    connectSocket();
}

Peer::~Peer()
{
    // Leaves the namespace properly; the listeners go with m_context after the client.
    if (m_client)
        m_client->dispose();
}

void Peer::connectSocket()
{
    sio::Options options;
    options.url = m_baseUrl;
    options.auth = QJsonObject{{QStringLiteral("token"), m_account.token}};
    // Short reconnection delays, 100 ms rising to at most 400 ms, retry a dropped connection well
    // inside the 5000 ms default of the waits.
    options.reconnectionDelayMs = 100;
    options.reconnectionDelayMaxMs = 400;
    m_client = std::make_unique<sio::Client>(options);
    for (const char *name : {"connect", "connect_error", "disconnect"}) {
        const QString event = QString::fromLatin1(name);
        // The name is copied into each listener because the listener outlives this loop iteration.
        m_client->on(event, &m_context, [this, event](const QJsonArray &args) { m_events.append({event, args}); });
    }
    m_client->onAny(&m_context,
                    [this](const QString &event, const QJsonArray &args) { m_events.append({event, args}); });
}

bool Peer::waitConnected(int timeoutMs)
{
    // The null check covers a peer whose sign-in failed. Otherwise connected() is polled while
    // events are processed, until timeoutMs runs out.
    return m_client && QTest::qWaitFor([this] { return m_client->connected(); }, timeoutMs);
}

void Peer::send(const QString &to, const QString &text, const std::optional<QString> &replyTo)
{
    QJsonObject payload{{QStringLiteral("from"), m_account.phone}, {QStringLiteral("to"), to},
                        {QStringLiteral("text"), text}};
    // A replyTo key is sent only when one is given, so a plain message carries none.
    if (replyTo)
        payload.insert(QStringLiteral("replyTo"), *replyTo);
    emitEvent(QStringLiteral("send_message"), payload);
}

void Peer::sendGroup(const QString &groupId, const QString &text)
{
    emitEvent(QStringLiteral("send_group_message"), QJsonObject{{QStringLiteral("from"), m_account.phone},
                                                                {QStringLiteral("groupId"), groupId},
                                                                {QStringLiteral("text"), text}});
}

void Peer::emitEvent(const QString &event, const QJsonObject &payload)
{
    // Without a client (failed sign-in) the event is dropped without any error.
    if (m_client)
        m_client->emitEvent(event, payload);
}

HttpReply Peer::get(const QString &path, int timeoutMs) const
{
    // A GET carries no body and no content type; every REST call sends the account's token.
    return httpExchange(m_baseUrl, "GET", path, {}, {}, m_account.token, timeoutMs);
}

HttpReply Peer::post(const QString &path, const QJsonObject &body, int timeoutMs) const
{
    return httpExchange(m_baseUrl, "POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact),
                        "application/json", m_account.token, timeoutMs);
}

HttpReply Peer::postRaw(const QString &path, const QByteArray &bytes, int timeoutMs) const
{
    // Raw bytes go as application/octet-stream, with a longer default limit of 30000 ms than the
    // JSON calls.
    return httpExchange(m_baseUrl, "POST", path, bytes, "application/octet-stream", m_account.token, timeoutMs);
}

QList<QJsonArray> Peer::events(const QString &event) const
{
    QList<QJsonArray> out;
    for (const auto &e : m_events) {
        if (e.first == event)
            out.append(e.second);
    }
    return out;
}

int Peer::count(const QString &event) const
{
    return int(events(event).size());
}

QJsonObject Peer::last(const QString &event) const
{
    // Scans from the newest end, so the latest matching event wins.
    for (auto it = m_events.crbegin(); it != m_events.crend(); ++it) {
        if (it->first == event)
            return it->second.at(0).toObject();
    }
    return {};
}

QStringList Peer::order() const
{
    QStringList names;
    for (const auto &e : m_events)
        names.append(e.first);
    return names;
}

QStringList Peer::received() const
{
    QStringList texts;
    for (const auto &args : events(QStringLiteral("new_message")))
        texts.append(args.at(0).toObject().value(QStringLiteral("text")).toString());
    return texts;
}

bool Peer::waitFor(const QString &event, int n, int timeoutMs) const
{
    // count() rescans the whole list on each poll. With n = 2, the wait ends at the second
    // matching event, however many other events arrived in between.
    return QTest::qWaitFor([&] { return count(event) >= n; }, timeoutMs);
}

} // namespace palvo::test
