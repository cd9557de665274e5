/*
 * Runs the Node Socket.IO fixture as a child process and talks to it in JSON lines: commands go to
 * its stdin, each tagged with a sequence number, and every JSON object it prints on stdout is kept
 * as a report. start launches server.mjs on port 0 and reads the chosen port from the listening
 * report; command waits for the done or failed report with its own number. Reports pile up for the
 * object's whole life and are filtered by type, and they only arrive while the Qt event loop runs,
 * which qWaitFor does. Stderr output is forwarded as warnings.
 */
#include "fixture_server.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

namespace {

QString fixtureDir()
{
    // SOCKETIO_FIXTURE_DIR comes from the build as a preprocessor definition.
    return QStringLiteral(SOCKETIO_FIXTURE_DIR);
}

QString nodeProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Falls back to the bare name, so QProcess searches PATH itself and reports a failure through
    // errorString.
    return found.isEmpty() ? QStringLiteral("node") : found;
}

} // namespace

FixtureServer::FixtureServer(QObject *parent) : QObject(parent)
{
    m_process.setProgram(nodeProgram());
    m_process.setWorkingDirectory(fixtureDir());
    // Separate channels keep stderr text out of the JSON stream read from stdout.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &FixtureServer::readLines);
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
        const auto text = m_process.readAllStandardError();
        if (!text.trimmed().isEmpty())
            qWarning("fixture: %s", text.trimmed().constData());
    });
}

FixtureServer::~FixtureServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing stdin asks the server to stop; kill it if it does not.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            // Gives the killed process a last second to be reaped.
            m_process.waitForFinished(1000);
        }
    }
}

QString FixtureServer::missingReason()
{
    // Checks for the installed socket.io package before node; an empty result means both are
    // present.
    if (!QFileInfo::exists(fixtureDir() + QStringLiteral("/node_modules/socket.io/package.json")))
        return QStringLiteral("the fixture's packages are not installed (tools/setup.sh runs npm ci in %1)")
            .arg(fixtureDir());
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed (tools/setup.sh installs it)");
    return {};
}

bool FixtureServer::start(const QStringList &extraArgs)
{
    // Port 0 lets the fixture pick a free port, which it prints in a listening report.
    m_process.setArguments(
        QStringList{QStringLiteral("server.mjs"), QStringLiteral("--port"), QStringLiteral("0")} + extraArgs);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("node did not start: ") + m_process.errorString();
        return false;
    }
    if (!waitForReports(QStringLiteral("listening"), 1, 10000)) {
        m_error = QStringLiteral("the fixture did not report its port");
        return false;
    }
    m_port = quint16(reports(QStringLiteral("listening")).first().value(u"port").toInt());
    // A listening report without a usable port yields 0 and counts as a failure.
    return m_port != 0;
}

QString FixtureServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool FixtureServer::command(const QString &cmd, const QJsonObject &fields)
{
    QJsonObject message = fields;
    // Sequence numbers start at 1 and pair each command with its done or failed report.
    const int seq = ++m_seq;
    message.insert(QStringLiteral("cmd"), cmd);
    message.insert(QStringLiteral("seq"), seq);
    m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    const auto answered = [this, seq] {
        for (const auto &r : m_reports) {
            const auto type = r.value(u"type").toString();
            if ((type == u"done" || type == u"failed") && r.value(u"seq").toInt() == seq)
                return true;
        }
        return false;
    };
    // qWaitFor runs the event loop, which feeds readLines and so m_reports while waiting; false
    // after 10 s without an answer.
    if (!QTest::qWaitFor(answered, 10000))
        return false;
    for (const auto &r : reports(QStringLiteral("failed")))
        if (r.value(u"seq").toInt() == seq) {
            qWarning("fixture command %s failed: %s", qPrintable(cmd),
                     qPrintable(r.value(u"message").toString()));
            return false;
        }
    return true;
}

bool FixtureServer::emitToClients(const QString &event, const QJsonArray &args)
{
    return command(QStringLiteral("emit"),
                   {{QStringLiteral("event"), event}, {QStringLiteral("args"), args}});
}

QList<QJsonObject> FixtureServer::reports(const QString &type) const
{
    QList<QJsonObject> result;
    for (const auto &r : m_reports)
        if (r.value(u"type").toString() == type)
            result.append(r);
    return result;
}

bool FixtureServer::waitForReports(const QString &type, int count, int timeoutMs)
{
    // Counts every report received so far, including ones from before the call, so count has to
    // include earlier reports of the same type.
    return QTest::qWaitFor([&] { return reports(type).size() >= count; }, timeoutMs);
}

void FixtureServer::readLines()
{
    // Output can arrive split in the middle of a line; the incomplete tail stays in m_partial
    // until its newline comes.
    m_partial += m_process.readAllStandardOutput();
    qsizetype newline = 0;
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(newline);
        m_partial.remove(0, newline + 1);
        const auto doc = QJsonDocument::fromJson(line);
        // Lines that are not JSON objects are logged rather than kept.
        if (doc.isObject())
            m_reports.append(doc.object());
        else if (!line.trimmed().isEmpty())
            qWarning("fixture said: %s", line.constData());
    }
}
