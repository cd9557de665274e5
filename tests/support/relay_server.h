#pragma once
// A loopback HTTP relay in front of the development server, for the cases the server
// cannot make on demand: slow answers, held answers released later, and answers
// replaced by another status or body. Every request is counted.
//
// It is also a fault on the link: a WebSocket upgrade (the realtime socket) is tunnelled
// byte for byte, and holdAll(), dropAll() and restore() act on every connection it carries,
// HTTP and WebSocket alike, as a network that goes silent or drops does.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>

class QTcpSocket;

struct RelayPlan {
    int delayMs = 0;       // wait this long before answering
    bool hold = false;     // keep the answer until releaseHeld()
    int status = 0;        // non-zero: answer this instead of asking the server
    QByteArray body = "{}"; // with status
};

/// One request as it reached the relay.
struct RelayRequest {
    QByteArray method;
    QString path;
    QByteArray body;
    /// How many requests with this method, path and body came so far, this one included.
    int nth = 1;
    /// The body as a JSON object; empty when it is none.
    QJsonObject json() const;
};

class RelayServer : public QObject {
    Q_OBJECT
public:
    explicit RelayServer(QString upstream, QObject *parent = nullptr);
    ~RelayServer() override;

    bool listen();
    QString baseUrl() const;

    /// Decides per request (method, path); the default relays at once.
    std::function<RelayPlan(const QByteArray &method, const QString &path)> plan;
    /// Decides per request from all it carried, the body too, e.g. refuse only the second
    /// delete of id 7:
    ///   relay.planWithBody = [](const RelayRequest &r) {
    ///       return r.json().value("id").toInt() == 7 && r.nth == 2 ? RelayPlan{0, false, 500} : RelayPlan{};
    ///   };
    /// Used instead of plan when set.
    std::function<RelayPlan(const RelayRequest &)> planWithBody;

    /// Requests seen per path prefix, counted when they arrive.
    int count(const QString &pathPrefix) const;
    /// Most requests of a path prefix open at the same time.
    int maxInFlight(const QString &pathPrefix) const;
    /// The last answer body given for a path prefix.
    QByteArray lastBody(const QString &pathPrefix) const;
    int heldCount() const { return int(m_held.size()); }
    /// Sends every held answer now, in arrival order.
    void releaseHeld();

    /// A black hole: connections stay open, new ones are accepted, and nothing passes in
    /// either direction (bytes are kept, as TCP keeps unacknowledged data) until restore().
    void holdAll();
    /// Closes every connection the relay carries now, both ends (a network change, a NAT
    /// time-out); bytes held for them are dropped. Holding, if on, stays on.
    void dropAll();
    /// Passes everything again, the bytes held meanwhile first, in order.
    void restore();
    bool isHolding() const { return m_holding; }
    /// WebSocket tunnels open now.
    int tunnelCount() const;
    /// WebSocket upgrades relayed so far (one per realtime connection the client made).
    int tunnelsOpened() const { return m_tunnelsOpened; }

private:
    struct Exchange {
        QPointer<QTcpSocket> socket;
        QByteArray method;
        QString path;
        int status = 0;
        QByteArray body;
    };
    void onReadable(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &method, const QString &path, const QHash<QByteArray, QByteArray> &headers,
                const QByteArray &body);
    void answer(const Exchange &ex);
    void finish(const Exchange &ex, const RelayPlan &p);
    void startTunnel(QTcpSocket *client, const QByteArray &request);
    void pump();

    struct Tunnel {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray toUpstream; // the upgrade request, until the upstream connection is up
        bool upstreamOpen = false;
        bool closed = false;
    };
    void pumpTunnel(const std::shared_ptr<Tunnel> &t);
    void closeTunnel(const std::shared_ptr<Tunnel> &t);

    QString m_upstream;
    QTcpServer m_server;
    QNetworkAccessManager m_net;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QString, int>> m_log;
    QHash<QString, int> m_open;
    QHash<QString, int> m_maxOpen;
    QList<QPair<QString, QByteArray>> m_answers;
    QList<Exchange> m_held;
    QHash<QByteArray, int> m_seen; // method, path and body -> how often
    QList<QPointer<QTcpSocket>> m_clients; // every connection accepted and not yet gone
    QList<std::shared_ptr<Tunnel>> m_tunnels;
    QList<Exchange> m_heldByLink; // answers ready while holdAll() was on
    bool m_holding = false;
    int m_tunnelsOpened = 0;
};
