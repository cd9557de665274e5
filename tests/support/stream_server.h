#pragma once
// Answers one request by hand, for the suites of size limits: a declared length with no
// body after it, or a body streamed without a declared length (4 KiB every 5 ms), noting
// how much was sent and whether the client hung up.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class StreamServer : public QTcpServer {
public:
    enum class Mode { AnnounceOnly, StreamWithoutLength };
    StreamServer(Mode mode, qint64 total) : m_mode(mode), m_total(total)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    ~StreamServer() override
    {
        // The sockets are children, and closing one reports to this: they go while this is
        // still whole, not in QObject's destructor after it.
        qDeleteAll(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
    qint64 sent = 0;
    bool clientLeft = false;

private:
    void answer(QTcpSocket *socket)
    {
        socket->readAll();
        connect(socket, &QTcpSocket::disconnected, socket, [this] { clientLeft = true; });
        if (m_mode == Mode::AnnounceOnly) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(m_total) + "\r\n\r\n");
            return; // the body never comes
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            if (sent >= m_total || socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(QByteArray(4096, 'x'));
            sent += 4096;
        });
        timer->start(5);
    }
    Mode m_mode;
    qint64 m_total;
};

