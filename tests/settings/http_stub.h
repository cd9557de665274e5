#pragma once
// A one-file HTTP server on 127.0.0.1 for the server address suites: it answers every
// request with one canned status and body, or, when silent, accepts and never answers.
// It records what was asked so tests can check the path and the headers.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class HttpStub : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray line;    // "GET /ping HTTP/1.1"
        QByteArray headers; // the raw header block, lower-cased
    };

    explicit HttpStub(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &HttpStub::accept);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    void answer(int status, const QByteArray &body)
    {
        m_silent = false;
        m_status = status;
        m_body = body;
    }
    void beSilent() { m_silent = true; }

    const QList<Request> &requests() const { return m_requests; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            m_open.append(socket);
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const qsizetype lineEnd = buffer->indexOf("\r\n");
                m_requests.append({buffer->left(lineEnd), buffer->mid(lineEnd + 2, end - lineEnd).toLower()});
                buffer->clear();
                if (m_silent)
                    return;
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) +
                                   " Stub\r\n"
                                   "Content-Type: application/json\r\nConnection: close\r\n"
                                   "Content-Length: " +
                                   QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body;
                socket->write(reply);
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_open;
    QList<Request> m_requests;
    bool m_silent = false;
    int m_status = 401;
    QByteArray m_body = "{\"error\":\"unauthorized\"}";
};
