#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the REST suites: it records every request and
// answers through a handler (by default 200 with an empty body), with one canned answer
// (answer()), or never (beSilent(), to test time limits; respondHeld() answers later).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

struct StubRequest {
    QByteArray method;
    QByteArray path;                      // with its query, as on the request line
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct StubResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

class HttpStub : public QObject {
public:
    /// nullopt: hold the request (answer later with respondHeld(), or never).
    using Handler = std::function<std::optional<StubResponse>(const StubRequest &)>;

    explicit HttpStub(QObject *parent = nullptr) : QObject(parent)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (auto *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    bool isListening() const { return m_server.isListening(); }
    /// "http://127.0.0.1:PORT", no trailing slash.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    /// Every request from now on gets this status and JSON body.
    void answer(int status, const QByteArray &body)
    {
        m_handler = [status, body](const StubRequest &) {
            return std::optional<StubResponse>(
                StubResponse{status, body, {{"Content-Type", "application/json"}}});
        };
    }
    /// Every request from now on is accepted and held without an answer.
    void beSilent()
    {
        m_handler = [](const StubRequest &) { return std::optional<StubResponse>(); };
    }

    const QList<StubRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }
    /// Answers the held requests in the order they came.
    void respondHeld(const StubResponse &response)
    {
        const auto held = std::exchange(m_held, {});
        for (const auto &socket : held) {
            if (socket)
                write(socket, response);
        }
    }
    qsizetype heldCount() const { return m_held.size(); }

private:
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const auto end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        StubRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        m_requests.append(request);
        const auto response = m_handler ? m_handler(request) : std::optional<StubResponse>(StubResponse{});
        if (response)
            write(socket, *response);
        else
            m_held.append(socket);
    }

    static void write(QTcpSocket *socket, const StubResponse &r)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " Stub\r\n";
        for (const auto &h : r.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n" + r.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<StubRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};
