#pragma once
// Runs fixture/server.mjs (a real Socket.IO server) for one test and reads its reports.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <functional>

class FixtureServer : public QObject {
    Q_OBJECT
public:
    explicit FixtureServer(QObject *parent = nullptr);
    ~FixtureServer() override;

    /// Where the fixture lives and whether its packages are installed; empty when ready.
    static QString missingReason();

    /// Starts the server on a free loopback port; false (with the reason in error()) on failure.
    bool start(const QStringList &extraArgs = {});
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString url() const;

    /// Sends a command and waits until the server carried it out.
    bool command(const QString &cmd, const QJsonObject &fields = {});
    bool emitToClients(const QString &event, const QJsonArray &args);

    /// Every report so far of a type ("handshake", "event", ...), in order.
    QList<QJsonObject> reports(const QString &type) const;
    /// Waits until at least `count` reports of `type` came.
    bool waitForReports(const QString &type, int count, int timeoutMs = 5000);
    /// The events the server received, as {event, args}.
    QList<QJsonObject> events() const { return reports(QStringLiteral("event")); }

private:
    void readLines();

    QProcess m_process;
    QList<QJsonObject> m_reports;
    QByteArray m_partial;
    QString m_error;
    quint16 m_port = 0;
    int m_seq = 0;
};
