/*
 * A local HTTP relay in front of m_upstream. Each request read from a client is logged and counted
 * as in flight for its path. It is then answered from a plan, or forwarded through
 * QNetworkAccessManager and answered with the upstream's status and body; a plan can also hold or
 * delay the answer. A WebSocket upgrade turns its connection into a raw byte tunnel to the
 * upstream host. holdAll() freezes the link: incoming bytes stay in their sockets and finished
 * answers wait in m_heldByLink until restore() pumps them, while dropAll() aborts every
 * connection.
 */
#include "relay_server.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

QJsonObject RelayRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

RelayServer::RelayServer(QString upstream, QObject *parent) : QObject(parent), m_upstream(std::move(upstream))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            // Removes entries whose sockets were already deleted, so the list only grows with live
            // connections.
            m_clients.removeAll(nullptr);
            m_clients.append(s);
            // While the link holds, the bytes stay in the socket; restore() reads them.
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                // While holding, readyRead is ignored; pump() reads the bytes still in the socket
                // later.
                if (!m_holding)
                    onReadable(s);
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

RelayServer::~RelayServer()
{
    // The sockets die with the members below (the accepted ones with m_server): none of
    // their signals may reach this half-destroyed relay.
    for (const QPointer<QTcpSocket> &s : std::as_const(m_clients)) {
        if (s)
            s->disconnect(this);
    }
    for (const auto &t : std::as_const(m_tunnels)) {
        if (t->client)
            t->client->disconnect(this);
        if (t->upstream)
            t->upstream->disconnect(this);
    }
    m_server.close();
}

bool RelayServer::listen()
{
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString RelayServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

int RelayServer::count(const QString &pathPrefix) const
{
    int n = 0;
    for (const auto &entry : m_log)
        n += entry.first.startsWith(pathPrefix) ? 1 : 0;
    return n;
}

int RelayServer::maxInFlight(const QString &pathPrefix) const
{
    // The result is the largest peak of any single path, not a sum: if /a/1 peaked at 2 and /a/2
    // at 3, the prefix "/a" gives 3.
    int most = 0;
    for (auto it = m_maxOpen.cbegin(); it != m_maxOpen.cend(); ++it) {
        if (it.key().startsWith(pathPrefix))
            most = std::max(most, it.value());
    }
    return most;
}

QByteArray RelayServer::lastBody(const QString &pathPrefix) const
{
    // m_answers is filled only in answer(), so exchanges still held or in flight are not found
    // here.
    for (auto it = m_answers.crbegin(); it != m_answers.crend(); ++it) {
        if (it->first.startsWith(pathPrefix))
            return it->second;
    }
    return {};
}

void RelayServer::releaseHeld()
{
    // While the link holds, answer() moves these exchanges to m_heldByLink instead of writing
    // them.
    const QList<Exchange> held = std::exchange(m_held, {});
    for (const Exchange &ex : held)
        answer(ex);
}

void RelayServer::holdAll()
{
    m_holding = true;
}

void RelayServer::dropAll()
{
    // abort(), not disconnectFromHost(): nothing more may pass, not even what is queued.
    const QList<QPointer<QTcpSocket>> clients = m_clients;
    for (const QPointer<QTcpSocket> &s : clients) {
        if (s)
            s->abort();
    }
    // Works on a copy because closeTunnel() removes entries from m_tunnels.
    const QList<std::shared_ptr<Tunnel>> tunnels = m_tunnels;
    for (const auto &t : tunnels)
        closeTunnel(t);
    // Partial requests still being read are thrown away.
    m_buffers.clear();
    // Their sockets are closed: answer() only settles the bookkeeping.
    const QList<Exchange> held = std::exchange(m_heldByLink, {});
    for (const Exchange &ex : held)
        answer(ex);
}

void RelayServer::restore()
{
    m_holding = false;
    pump();
}

int RelayServer::tunnelCount() const
{
    return int(std::count_if(m_tunnels.cbegin(), m_tunnels.cend(), [](const auto &t) { return !t->closed; }));
}

void RelayServer::pump()
{
    // Parked answers go out first, then tunnels move their bytes, then plain connections with
    // unread bytes are parsed.
    const QList<Exchange> held = std::exchange(m_heldByLink, {});
    for (const Exchange &ex : held)
        answer(ex);
    const QList<std::shared_ptr<Tunnel>> tunnels = m_tunnels;
    for (const auto &t : tunnels)
        pumpTunnel(t);
    const QList<QPointer<QTcpSocket>> clients = m_clients;
    for (const QPointer<QTcpSocket> &s : clients) {
        // Uses the copy taken before pumping, so a client whose tunnel just closed is still not
        // parsed as HTTP.
        const bool tunnelled = std::any_of(tunnels.cbegin(), tunnels.cend(), [&](const auto &t) { return t->client == s; });
        if (s && !tunnelled && s->bytesAvailable() > 0)
            onReadable(s);
    }
}

void RelayServer::startTunnel(QTcpSocket *client, const QByteArray &request)
{
    ++m_tunnelsOpened;
    auto t = std::make_shared<Tunnel>();
    t->client = client;
    // The upgrade request that was already read is queued to reach the upstream before any later
    // client bytes.
    t->toUpstream = request;
    m_tunnels.append(t);
    // From now on the connection is a byte stream: no more HTTP parsing of it.
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    connect(client, &QTcpSocket::readyRead, this, [this, t] { pumpTunnel(t); });
    // While the link holds, the close waits; pumpTunnel() later finds the client disconnected and
    // closes the tunnel.
    connect(client, &QTcpSocket::disconnected, this, [this, t] {
        if (!m_holding)
            closeTunnel(t);
    });
    auto *up = new QTcpSocket(this);
    t->upstream = up;
    connect(up, &QTcpSocket::connected, this, [this, t] {
        t->upstreamOpen = true;
        pumpTunnel(t);
    });
    connect(up, &QTcpSocket::readyRead, this, [this, t] { pumpTunnel(t); });
    // The server went away (or never answered): the client's end follows, unless the link
    // holds; then restore() finds the upstream gone and closes it.
    connect(up, &QTcpSocket::disconnected, this, [this, t] {
        if (!m_holding)
            pumpTunnel(t);
    });
    connect(up, &QTcpSocket::errorOccurred, this, [this, t] {
        if (!m_holding)
            pumpTunnel(t);
    });
    const QUrl url(m_upstream);
    // Uses port 80 when the upstream URL names none.
    up->connectToHost(url.host(), quint16(url.port(80)));
}

void RelayServer::pumpTunnel(const std::shared_ptr<Tunnel> &t)
{
    if (m_holding || t->closed)
        return;
    QTcpSocket *client = t->client;
    QTcpSocket *up = t->upstream;
    // A client that is gone or no longer connected ends the tunnel at both ends.
    if (!client || client->state() != QAbstractSocket::ConnectedState) {
        closeTunnel(t);
        return;
    }
    // Nothing is written upstream before it connects; the queued request goes ahead of newer
    // client bytes.
    if (up && up->state() == QAbstractSocket::ConnectedState) {
        if (!t->toUpstream.isEmpty())
            up->write(std::exchange(t->toUpstream, {}));
        if (client->bytesAvailable() > 0)
            up->write(client->readAll());
    }
    // Bytes the upstream sent are still read after it disconnected.
    if (up && up->bytesAvailable() > 0)
        client->write(up->readAll());
    // An unconnected upstream counts as gone only if it had connected or failed with an error, so
    // a socket that has not connected yet and has no error keeps the tunnel open.
    const bool upstreamGone = !up || (up->state() == QAbstractSocket::UnconnectedState &&
                                      (t->upstreamOpen || up->error() != QAbstractSocket::UnknownSocketError));
    if (upstreamGone) {
        // What the server sent before it went reaches the client, then the close.
        t->closed = true;
        client->disconnectFromHost();
        if (up)
            up->deleteLater();
        m_tunnels.removeAll(t);
    }
}

void RelayServer::closeTunnel(const std::shared_ptr<Tunnel> &t)
{
    // The closed flag lets this run once per tunnel, however many signals lead here.
    if (t->closed)
        return;
    t->closed = true;
    if (t->client)
        t->client->abort();
    if (t->upstream) {
        t->upstream->abort();
        t->upstream->deleteLater();
    }
    m_tunnels.removeAll(t);
}

void RelayServer::onReadable(QTcpSocket *socket)
{
    QByteArray &buf = m_buffers[socket];
    buf += socket->readAll();
    const int end = int(buf.indexOf("\r\n\r\n"));
    if (end < 0)
        return;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    QHash<QByteArray, QByteArray> headers;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = int(lines.at(i).indexOf(':'));
        if (colon > 0)
            headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // A request without Content-Length has no body. With the header end at 120 and a length of 30,
    // the buffer must hold 154 bytes before the request is handled.
    const int length = headers.value("content-length", "0").toInt();
    if (buf.size() < end + 4 + length)
        return;
    // The header value is compared in lower case. The whole buffer, headers and any bytes after
    // them, becomes the tunnel's first upstream write.
    if (headers.value("upgrade").toLower() == "websocket") {
        const QByteArray request = std::exchange(buf, {});
        m_buffers.remove(socket);
        startTunnel(socket, request);
        return;
    }
    const QByteArray body = buf.mid(end + 4, length);
    m_buffers.remove(socket);
    handle(socket, first.value(0), QString::fromLatin1(first.value(1)), headers, body);
}

void RelayServer::handle(QTcpSocket *socket, const QByteArray &method, const QString &path,
                         const QHash<QByteArray, QByteArray> &headers, const QByteArray &body)
{
    m_log.append({path, 0});
    const int open = ++m_open[path];
    m_maxOpen[path] = std::max(m_maxOpen.value(path), open);
    // Identical requests (same method, path and body) are counted, so a plan can tell repeats
    // apart: the second identical POST is seen with a count of 2.
    const QByteArray key = method + ' ' + path.toUtf8() + '\n' + body;
    const RelayRequest seen{method, path, body, ++m_seen[key]};
    // planWithBody takes precedence over plan. With neither set, a default RelayPlan (status 0)
    // forwards the request.
    const RelayPlan p = planWithBody ? planWithBody(seen) : plan ? plan(method, path) : RelayPlan{};
    Exchange ex{socket, method, path, 0, {}};
    // A non-zero status answers without contacting the upstream, but hold and delay still apply.
    if (p.status != 0) {
        ex.status = p.status;
        ex.body = p.body;
        finish(ex, p);
        return;
    }
    QNetworkRequest request{QUrl(m_upstream + path)};
    // Only these two headers reach the upstream.
    for (const QByteArray &name : {QByteArray("authorization"), QByteArray("content-type")}) {
        if (headers.contains(name))
            request.setRawHeader(name, headers.value(name));
    }
    QNetworkReply *reply = method == "GET" ? m_net.get(request) : m_net.sendCustomRequest(request, method, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, ex, p]() mutable {
        ex.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means there was no HTTP reply at all, for example a refused connection, so the
        // client gets 502.
        if (ex.status == 0)
            ex.status = 502;
        ex.body = reply->readAll();
        reply->deleteLater();
        finish(ex, p);
    });
}

void RelayServer::finish(const Exchange &ex, const RelayPlan &p)
{
    // hold takes precedence over delayMs; a held exchange waits for releaseHeld().
    if (p.hold) {
        m_held.append(ex);
        return;
    }
    if (p.delayMs > 0) {
        QTimer::singleShot(p.delayMs, this, [this, ex] { answer(ex); });
        return;
    }
    answer(ex);
}

void RelayServer::answer(const Exchange &ex)
{
    // Only a live socket is parked; a closed one is settled at once.
    if (m_holding && ex.socket && ex.socket->state() == QAbstractSocket::ConnectedState) {
        m_heldByLink.append(ex);
        return;
    }
    // The count drops and the body is recorded even when the client has left.
    --m_open[ex.path];
    m_answers.append({ex.path, ex.body});
    if (!ex.socket || ex.socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Every answer is labelled JSON and closes its connection, so each connection carries one
    // exchange.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(ex.status) + " X\r\nContent-Type: application/json\r\n" +
                     "Content-Length: " + QByteArray::number(ex.body.size()) + "\r\nConnection: close\r\n\r\n" + ex.body;
    ex.socket->write(out);
    ex.socket->disconnectFromHost();
}
