#pragma once
// What the status suites share: the development server, the client signed in on it (its
// socket straight to the server, its REST through a relay that counts and can replace
// answers), a Peer as the other person who has chatted with the client (posts reach only
// one-to-one partners), and a window with an opener page at the bottom.

#include "app_window.h"
#include "dev_server.h"
#include "peer.h"
#include "prefs_sandbox.h"
#include "relay_server.h"

#include "core/api.h"
#include "core/config.h"
#include "core/socket_service.h"
#include "signin/sign_in.h"
#include "status/status_logic.h"
#include "status/status_viewer.h"
#include "toolkit/navigator.h"

#include <socketio/client.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

#include <memory>

namespace status_test {

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

class StatusRig {
public:
    StatusRig() : m_server(std::make_unique<DevServer>()) {}

    bool isRunning() const { return m_server->isRunning(); }
    DevServer &server() { return *m_server; }
    RelayServer &relay() { return *m_relay; }
    palvo::test::AppWindow &window() { return *m_window; }
    QWidget *opener() const { return m_opener; }
    tk::Navigator *nav() const { return m_window->nav(); }
    const SignedIn &me() const { return m_me; }

    QString nextPhone() { return QStringLiteral("4915170%1").arg(++m_phones, 5, 10, QLatin1Char('0')); }

    /// Per test: fresh preferences, the client signed in, a relay in front of the server.
    bool start(QSize size = {412, 800})
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_prefs.fresh();
        m_me = m_server->signIn(nextPhone(), QStringLiteral("Ann"));
        if (!m_me.isValid())
            return false;
        config::setServerUrl(m_server->baseUrl());
        sign_in::startSession(m_me.phone, m_me.name, m_me.token);
        if (!QTest::qWaitFor([] { return SocketService::instance()->socket() && SocketService::instance()->socket()->connected(); },
                             5000))
            return false;
        m_relay = std::make_unique<RelayServer>(m_server->baseUrl());
        if (!m_relay->listen())
            return false;
        config::setServerUrl(m_relay->baseUrl());
        m_window = std::make_unique<palvo::test::AppWindow>(size);
        m_opener = m_window->show(new QWidget);
        m_opener->setObjectName(QStringLiteral("opener"));
        return true;
    }

    void stop()
    {
        m_window.reset();
        m_peers.clear();
        Session::token.reset();
        SocketService::instance()->disconnect();
        m_relay.reset();
        status_logic::setNowForTesting({});
        StatusViewer::setItemDurationForTesting(0);
        QCoreApplication::processEvents();
    }

    /// Another account that has exchanged a message with the client, both ways (the posts
    /// of each reach the other only once they have written to them).
    Peer *chattingPeer(const QString &name)
    {
        auto peer = std::make_unique<Peer>(*m_server, nextPhone(), name);
        if (!peer->isValid() || !peer->waitConnected())
            return nullptr;
        {
            Peer mine(m_server->baseUrl(), m_me);
            if (!mine.waitConnected())
                return nullptr;
            mine.send(peer->phone(), QStringLiteral("hello"));
            if (!mine.waitFor(QStringLiteral("message_sent")))
                return nullptr;
        }
        peer->send(m_me.phone, QStringLiteral("hi"));
        const QString phone = peer->phone();
        if (!QTest::qWaitFor(
                [&] {
                    for (const QJsonValue &chat :
                         m_server->get(QStringLiteral("/chats/") + m_me.phone, m_me.token).json().array()) {
                        if (chat.toObject().value(QStringLiteral("phone")).toString() == phone)
                            return true;
                    }
                    return false;
                },
                5000))
            return nullptr;
        m_peers.push_back(std::move(peer));
        return m_peers.back().get();
    }

    /// A text post of peer; its id.
    static QString postText(Peer *peer, const QString &text)
    {
        const auto reply = peer->post(QStringLiteral("/status"),
                                      QJsonObject{{"kind", "text"}, {"content", text}, {"bg", "#1F6FEB"}});
        return json_id(reply.object().value(QStringLiteral("id")));
    }
    QString postOwnText(const QString &text)
    {
        const auto reply = m_server->post(QStringLiteral("/status"),
                                          QJsonObject{{"kind", "text"}, {"content", text}, {"bg", "#8E44AD"}}, m_me.token);
        return json_id(reply.object().value(QStringLiteral("id")));
    }
    /// The client's feed as the server gives it now.
    QJsonObject feed() { return m_server->get(QStringLiteral("/status/feed"), m_me.token).object(); }
    /// The items of one other user in the client's feed.
    QList<QJsonObject> itemsOf(const QString &phone)
    {
        QList<QJsonObject> out;
        for (const QJsonValue &entry : feed().value(QStringLiteral("others")).toArray()) {
            if (entry.toObject().value(QStringLiteral("phone")).toString() == phone) {
                for (const QJsonValue &item : entry.toObject().value(QStringLiteral("items")).toArray())
                    out.append(item.toObject());
            }
        }
        return out;
    }

    template <typename Page> Page *top() const { return qobject_cast<Page *>(m_window->nav()->top()); }

    static QString json_id(const QJsonValue &v)
    {
        return v.isString() ? v.toString() : QString::number(qint64(v.toDouble()));
    }

private:
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<RelayServer> m_relay;
    std::unique_ptr<palvo::test::AppWindow> m_window;
    std::vector<std::unique_ptr<Peer>> m_peers;
    palvo::test::PrefsSandbox m_prefs;
    QPointer<QWidget> m_opener;
    SignedIn m_me;
    int m_phones = 0;
};

} // namespace status_test
