#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace palvo::test {

/// An account signed in through the real one-time-code flow.
struct SignedIn {
    QString phone;
    QString name;
    QString token;
    bool isValid() const { return !token.isEmpty(); }
};

/// A finished HTTP exchange with the server.
struct HttpReply {
    int status = 0;            ///< 0 when the request failed at the network level
    QByteArray body;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonObject object() const { return json().object(); }
};

/// One HTTP exchange with the server at baseUrl, waited for in a local event loop (tests
/// only). token may be empty (no Authorization header); status 0 when it failed.
HttpReply httpExchange(const QString &baseUrl, const QByteArray &verb, const QString &path, const QByteArray &body,
                       const QByteArray &contentType, const QString &token, int timeoutMs);

/// Runs the development server (`node server/src/main.js --dev`) on a free
/// loopback port with a fresh data folder, for the lifetime of the object.
/// The helpers are synchronous (they spin a local event loop), so they are
/// for tests only. The server is killed in the destructor. The server inherits the test's
/// environment (e.g. PALVO_GIF_API_BASE for a local fake); set it before constructing.
class DevServer {
public:
    /// Starts the server and waits until it listens (see isRunning()).
    /// extraArgs go to the server's command line, e.g. {"--sticker-admin", "4915100000001"}.
    explicit DevServer(const QStringList &extraArgs = {}, int startTimeoutMs = 20000);
    ~DevServer();

    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    bool isRunning() const;
    /// Kills the server at once (SIGKILL: nothing is flushed or closed cleanly), as a crash
    /// or an out-of-memory kill does. The data folder stays.
    void kill();
    /// Starts the server again on the same port with the same data folder and arguments;
    /// false (see errorText()) when it did not come up.
    bool restart(int startTimeoutMs = 20000);
    /// "http://127.0.0.1:PORT" (no trailing slash), empty when not running.
    QString baseUrl() const { return m_baseUrl; }
    int port() const { return m_port; }
    /// The server's data folder (SQLite file, uploads/).
    QString dataDir() const { return m_dataDir.path(); }
    /// Everything the server printed so far (one-time codes included).
    QString output() const;
    /// Why start-up failed, empty otherwise.
    QString errorText() const { return m_error; }

    /// The latest one-time code for phone (GET /dev/otp/<phone>), empty when none.
    QString devOtp(const QString &phone);
    /// Requests a code, reads it from the dev route and verifies it.
    /// An invalid result (empty token) means a step failed.
    SignedIn signIn(const QString &phone, const QString &name);

    /// Raw REST helpers; token may be empty (no Authorization header).
    HttpReply get(const QString &path, const QString &token = {}, int timeoutMs = 10000);
    HttpReply post(const QString &path, const QJsonObject &body, const QString &token = {},
                   int timeoutMs = 10000);
    HttpReply postRaw(const QString &path, const QByteArray &bytes, const QString &token,
                      int timeoutMs = 30000);

    /// Path of the repository checkout the server is started from.
    static QString sourceDir();

private:
    bool start(int port, int startTimeoutMs);
    HttpReply send(const QByteArray &verb, const QString &path, const QByteArray &body,
                   const QByteArray &contentType, const QString &token, int timeoutMs);
    void readOutput();

    QTemporaryDir m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QString m_baseUrl;
    int m_port = 0;
    QString m_error;
    QStringList m_extraArgs;
    QByteArray m_output;
    bool m_echo = false;

public:
    /// Emits one socket event to every socket of phone's account (POST /dev/emit). An undefined
    /// payload sends the event without one. Returns the number of sockets reached, -1 when refused.
    int emitTo(const QString &phone, const QString &event, const QJsonValue &payload = QJsonValue(QJsonValue::Undefined));
};

} // namespace palvo::test
