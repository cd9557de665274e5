#include "home_fixture.h"

#include "core/api.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace home_test {

Peer::Peer(const QString &baseUrl, const palvo::test::SignedIn &who) : account(who)
{
    sio::Options options;
    options.url = baseUrl;
    options.auth = QJsonObject{{QStringLiteral("token"), who.token}};
    options.reconnectionDelayMs = 100;
    m_client = std::make_unique<sio::Client>(options);
    m_client->on(QStringLiteral("new_message"), m_client.get(), [this](const QJsonArray &args) {
        m_received.append(args.at(0).toObject().value(QStringLiteral("text")).toString());
    });
}

Peer::~Peer()
{
    m_client->dispose();
}

bool Peer::waitConnected(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_client->connected(); }, timeoutMs);
}

void Peer::send(const QString &to, const QString &text)
{
    m_client->emitEvent(QStringLiteral("send_message"), QJsonObject{{QStringLiteral("from"), account.phone},
                                                                    {QStringLiteral("to"), to},
                                                                    {QStringLiteral("text"), text}});
}

void Peer::sendGroup(const QString &groupId, const QString &text)
{
    m_client->emitEvent(QStringLiteral("send_group_message"),
                        QJsonObject{{QStringLiteral("from"), account.phone},
                                    {QStringLiteral("groupId"), groupId},
                                    {QStringLiteral("text"), text}});
}

RequestLog::RequestLog()
{
    m_connection =
        QObject::connect(api::network(), &QNetworkAccessManager::finished, [this](QNetworkReply *reply) {
            const QString verb = reply->operation() == QNetworkAccessManager::PostOperation
                                     ? QStringLiteral("POST")
                                     : QStringLiteral("GET");
            m_lines.append(verb + QLatin1Char(' ') + reply->request().url().path());
        });
}

RequestLog::~RequestLog()
{
    QObject::disconnect(m_connection);
}

int RequestLog::countPrefix(const QString &prefix) const
{
    int n = 0;
    for (const auto &line : m_lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace home_test
