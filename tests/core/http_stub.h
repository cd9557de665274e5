/*
 * Runs an HTTP/1.1 server on a free loopback port. It buffers each connection's bytes until the
 * headers and the body declared by Content-Length have arrived, then records the request in
 * m_requests and asks the handler what to do. A response is written at once and the connection
 * closed. nullopt parks the socket in m_held until respondHeld answers every held socket with one
 * shared response. Without a handler every request gets an empty 200.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the REST tests: records every request and
// answers through a handler, or never (to test time limits).

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

// method and path are the first two space-separated words of the request line. The path keeps its
// query string and percent encoding exactly as the client sent them.
struct StubRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// write always sends the reason phrase "X" and adds Content-Length and Connection: close itself,
// so headers need only the extra ones.
struct StubResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

class HttpStub : public QObject {
public:
    /// nullopt: hold the request (answer later with respond(), or never).
    using Handler = std::function<std::optional<StubResponse>(const StubRequest &)>;

    explicit HttpStub(QObject *parent = nullptr)
        : QObject(parent)
    {
        // No port is given, so the system picks a free one; url() reads it back from serverPort().
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (auto *socket = m_server.nextPendingConnection()) {
                // Parented to the stub, so every accepted socket is deleted with it.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<StubRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }
    /// Answers the held requests in the order they came.
    void respondHeld(const StubResponse &response)
    {
        // Copies and clears the list first, so heldCount() is zero afterwards. QPointer entries
        // whose socket has already gone are skipped.
        const auto held = m_held;
        m_held.clear();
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
        // Until the blank line ending the headers has arrived, it returns and waits for the next
        // readyRead.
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
        // A missing or non-numeric content-length reads as 0, so such a request is complete at the
        // headers. For example, with headers ending at 100 and a length of 7, it waits for 104 + 7
        // = 111 bytes.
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
        // Builds the status line, the given headers, a Content-Length from the body's size and
        // Connection: close. It disconnects after writing, so the client sees the reply end.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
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
