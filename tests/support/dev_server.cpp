/*
 * Runs the development server as a node child process and reads its merged output until a
 * "listening on" line gives the base URL and port; output keeps being collected afterwards.
 * start() is shared by the constructor and restart(), and kill() stops the process without
 * touching the data folder. HTTP goes through httpExchange, a blocking exchange run in a local
 * event loop. send() guards it on a known base URL and backs get, post and postRaw, which in turn
 * back devOtp, signIn and emitTo.
 */
#include "dev_server.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <signal.h>
#include <sys/prctl.h>

namespace palvo::test {

namespace {

// When node is not on PATH, the bare name is passed on, and start() then reports QProcess's own
// error text.
QString nodeProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("node"));
    return found.isEmpty() ? QStringLiteral("node") : found;
}

} // namespace

// Lookup order is the environment variable, then the build-time default, then the current working
// directory.
QString DevServer::sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("PALVO_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
#ifdef PALVO_SOURCE_DIR_DEFAULT
    return QStringLiteral(PALVO_SOURCE_DIR_DEFAULT);
#else
    return QDir::currentPath();
#endif
}

DevServer::DevServer(const QStringList &extraArgs, int startTimeoutMs) : m_extraArgs(extraArgs)
{
    m_echo = qEnvironmentVariableIsSet("PALVO_DEVSERVER_ECHO");
    // With no data folder the server is never started: m_error says why and isRunning() stays
    // false.
    if (!m_dataDir.isValid()) {
        m_error = QStringLiteral("could not create a data folder");
        return;
    }
    // Port 0 lets the server choose a port; the real one is read from its listening line.
    start(0, startTimeoutMs);
}

bool DevServer::start(int port, int startTimeoutMs)
{
    // Each start gets a fresh process and clears the URL and error, so a failed start leaves
    // isRunning() false and only the new reason in errorText().
    m_process = std::make_unique<QProcess>();
    m_output.clear();
    m_baseUrl.clear();
    m_error.clear();
    const QString script = QDir(sourceDir()).filePath(QStringLiteral("server/src/main.js"));
    if (!QFileInfo::exists(script)) {
        m_error = QStringLiteral("server not found at ") + script;
        return false;
    }
    QStringList args{script,
                     QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QString::number(port),
                     QStringLiteral("--dev"),
                     QStringLiteral("--data"), m_dataDir.path(),
                     // Tests sign the same number in more than once.
                     QStringLiteral("--otp-interval"), QStringLiteral("0")};
    // Extra arguments follow the fixed ones.
    args += m_extraArgs;
    // Merged channels put the listening line and any errors on the one stream that readOutput()
    // collects.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(QDir(sourceDir()).filePath(QStringLiteral("server")));
    // A suite that crashes or is killed at its time limit never runs our destructor: have
    // the kernel end the server with the test process, so no server outlives its suite.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(nodeProgram(), args);
    if (!m_process->waitForStarted(startTimeoutMs)) {
        m_error = QStringLiteral("node did not start: ") + m_process->errorString();
        return false;
    }

    static const QRegularExpression listening(
        QStringLiteral("^listening on (http://[^\\s:]+:(\\d+))\\s*$"), QRegularExpression::MultilineOption);
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        const auto match = listening.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            m_port = match.captured(2).toInt();
            break;
        }
        // A server that exits before listening fails at once, with everything it printed as the
        // error.
        if (m_process->state() != QProcess::Running) {
            readOutput();
            m_error = QStringLiteral("server exited: ") + QString::fromUtf8(m_output);
            return false;
        }
        // Each wait lasts at most 200 ms and at least 1 ms, so the deadline and the process state
        // are checked often; with 50 ms left, it waits 50.
        m_process->waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 200))));
        readOutput();
    }
    if (m_baseUrl.isEmpty()) {
        m_error = QStringLiteral("server did not report listening: ") + QString::fromUtf8(m_output);
        return false;
    }
    // Keep collecting output (codes, errors) while the test runs.
    QObject::connect(m_process.get(), &QProcess::readyRead, m_process.get(), [this] { readOutput(); });
    return true;
}

void DevServer::kill()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // Detached first, so no output handler runs while the process is being killed.
    QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
    m_process->kill();
    m_process->waitForFinished(3000);
}

bool DevServer::restart(int startTimeoutMs)
{
    kill();
    const QString before = m_baseUrl;
    // The port was just freed; a moment may pass before it can be bound again.
    const QDeadlineTimer deadline(startTimeoutMs);
    // Retries on the same port until the deadline, sleeping 100 ms between tries. Each try gets at
    // least 1000 ms, even when the deadline is nearly spent.
    while (!start(m_port, int(qMax<qint64>(1000, deadline.remainingTime())))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    // True only when the server came back at the base URL that clients already hold.
    return m_baseUrl == before;
}

DevServer::~DevServer()
{
    if (!m_process)
        return;
    // The output handler touches members destroyed before m_process: detach it first.
    QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
    // A polite SIGTERM first, given 3 s; then SIGKILL, given 2 s more.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    // The process is gone before its data folder is removed (m_dataDir goes last).
    m_process.reset();
}

bool DevServer::isRunning() const
{
    // After kill() the base URL is still set, so the process state decides.
    return !m_baseUrl.isEmpty() && m_process && m_process->state() == QProcess::Running;
}

void DevServer::readOutput()
{
    const QByteArray chunk = m_process->readAll();
    if (chunk.isEmpty())
        return;
    m_output += chunk;
    if (m_echo)
        qDebug().noquote() << "[dev server]" << QString::fromUtf8(chunk).trimmed();
}

QString DevServer::output() const
{
    // Pending bytes are drained first, so the text includes output not yet delivered through
    // readyRead.
    const_cast<DevServer *>(this)->readOutput();
    return QString::fromUtf8(m_output);
}

HttpReply DevServer::send(const QByteArray &verb, const QString &path, const QByteArray &body,
                          const QByteArray &contentType, const QString &token, int timeoutMs)
{
    // Without a base URL nothing is sent and the reply has status 0.
    if (m_baseUrl.isEmpty())
        return {};
    return httpExchange(m_baseUrl, verb, path, body, contentType, token, timeoutMs);
}

HttpReply httpExchange(const QString &baseUrl, const QByteArray &verb, const QString &path, const QByteArray &body,
                       const QByteArray &contentType, const QString &token, int timeoutMs)
{
    HttpReply result;
    QNetworkAccessManager manager;
    // No proxy, so loopback requests are not routed through one set in the environment.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(baseUrl + path));
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // The loop ends on whichever comes first: the reply finishing or the timer expiring.
    loop.exec();
    // On timeout the reply is abandoned and an empty result with status 0 is returned.
    if (!reply->isFinished()) {
        // abort() finishes the reply; it is then deleted with the manager.
        reply->abort();
        delete reply;
        return result;
    }
    // A reply with no HTTP status, as on a network error, reads as 0 here.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    delete reply;
    return result;
}

HttpReply DevServer::get(const QString &path, const QString &token, int timeoutMs)
{
    return send("GET", path, {}, {}, token, timeoutMs);
}

HttpReply DevServer::post(const QString &path, const QJsonObject &body, const QString &token, int timeoutMs)
{
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", token,
                timeoutMs);
}

HttpReply DevServer::postRaw(const QString &path, const QByteArray &bytes, const QString &token, int timeoutMs)
{
    return send("POST", path, bytes, "application/octet-stream", token, timeoutMs);
}

QString DevServer::devOtp(const QString &phone)
{
    const HttpReply reply = get(QStringLiteral("/dev/otp/") + phone);
    // Any status other than 200 gives an empty code, which signIn treats as failure.
    if (reply.status != 200)
        return {};
    return reply.object().value(QStringLiteral("code")).toString();
}

SignedIn DevServer::signIn(const QString &phone, const QString &name)
{
    const HttpReply asked = post(QStringLiteral("/otp/request"), QJsonObject{{QStringLiteral("phone"), phone}});
    if (asked.status != 200)
        return {};
    // Later steps use the phone as the server returned it, which may differ in form from the one
    // given.
    const QString normalised = asked.object().value(QStringLiteral("phone")).toString();
    const QString code = devOtp(normalised);
    if (code.isEmpty())
        return {};
    const HttpReply verified = post(QStringLiteral("/otp/verify"),
                                    QJsonObject{{QStringLiteral("phone"), normalised},
                                                {QStringLiteral("code"), code},
                                                {QStringLiteral("name"), name}});
    if (verified.status != 200)
        return {};
    const QJsonObject o = verified.object();
    // A missing token field leaves the token empty, so isValid() is false.
    return SignedIn{o.value(QStringLiteral("phone")).toString(), o.value(QStringLiteral("name")).toString(),
                    o.value(QStringLiteral("token")).toString()};
}

int DevServer::emitTo(const QString &phone, const QString &event, const QJsonValue &payload)
{
    QJsonObject body{{QStringLiteral("to"), phone}, {QStringLiteral("event"), event}};
    // Only an undefined payload is left out; null and other values are sent.
    if (!payload.isUndefined())
        body.insert(QStringLiteral("payload"), payload);
    const HttpReply reply = post(QStringLiteral("/dev/emit"), body);
    if (reply.status != 200)
        return -1;
    // Gives -1 too when the reply lacks the sockets field.
    return reply.object().value(QStringLiteral("sockets")).toInt(-1);
}

} // namespace palvo::test
