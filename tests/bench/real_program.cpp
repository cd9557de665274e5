/*
 * Prepares the real program's benchmarks: it finds the source tree and the program, builds an
 * environment confined to a profile folder, writes that profile's preferences, and runs a seeded
 * development server. SeededServer::start runs the seeding script under node and keeps the account
 * it prints as JSON. It then starts the server on a freshly probed port and polls the server's log
 * until it announces it is listening. signedInPreferences merges the server URL with that account
 * into values for writePreferences. The destructor kills a server that is still running.
 */
#include "real_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace palvo::bench {

QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("PALVO_SOURCE_DIR");
    // An empty variable counts as unset, so the build's default path is used.
    return fromEnv.isEmpty() ? QStringLiteral(PALVO_SOURCE_DIR_DEFAULT) : fromEnv;
}

QString programPath(const QString &path)
{
    if (!path.isEmpty())
        return QFileInfo(path).absoluteFilePath();
    // This resolves relative to this executable's folder, so it assumes the tests/bin layout.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/Palvo"));
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The probe stops listening when it goes out of scope, so the port is only known to have been
    // free. If listen failed, this returns 0.
    return probe.serverPort();
}

QProcessEnvironment profileEnvironment(const QString &profile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform the caller already chose is kept.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), profile);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), profile + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;*.info=false"));
    return env;
}

bool writePreferences(const QString &profile, const QJsonObject &values)
{
    const QString folder = profile + QStringLiteral("/data/Palvo Labs/Palvo");
    QDir().mkpath(folder);
    QDir().mkpath(profile + QStringLiteral("/runtime"));
    // Qt expects XDG_RUNTIME_DIR to be owner-only (0700) and warns otherwise.
    QFile(profile + QStringLiteral("/runtime"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile file(folder + QStringLiteral("/preferences.json"));
    // Even an empty object serialises to "{}", so this is false only when the open or write fails.
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(values).toJson()) > 0;
}

SeededServer::~SeededServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool SeededServer::start(const QString &dataDir, const QStringList &seedArgs, QString *error)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QProcess seed;
    seed.start(node, QStringList{QDir(sourceDir()).filePath(QStringLiteral("server/bench/seed_chats.js")),
                                 QStringLiteral("--data"), dataDir} +
                         seedArgs);
    // Output is read only after exit, within up to five minutes.
    seed.waitForFinished(300000);
    m_me = QJsonDocument::fromJson(seed.readAllStandardOutput()).object();
    // Output that is not a JSON object parses to an empty object, so a failed seed also lands here
    // with no token.
    if (m_me.value(QStringLiteral("token")).toString().isEmpty()) {
        *error = QStringLiteral("seeding failed: ") + QString::fromUtf8(seed.readAllStandardError());
        return false;
    }
    const int port = freePort();
    // Its log goes to a file: a pipe nobody reads while the benchmark waits would fill and
    // stall the server.
    const QString logPath = QDir(dataDir).filePath(QStringLiteral("server.log"));
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(logPath);
    m_server.start(node,
                   {QDir(sourceDir()).filePath(QStringLiteral("server/src/main.js")), QStringLiteral("--dev"),
                    QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QString::number(port), QStringLiteral("--data"), dataDir});
    QByteArray log;
    QElapsedTimer waited;
    waited.start();
    // The loop stops on the announcement, after 20 s, or when the server exits, re-reading the
    // whole log every 50 ms.
    while (!log.contains("listening on") && waited.elapsed() < 20000 &&
           m_server.state() != QProcess::NotRunning) {
        QThread::msleep(50);
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly))
            log = file.readAll();
    }
    // A timeout and an early exit both end here, and the error carries the log so far.
    if (!log.contains("listening on")) {
        *error = QStringLiteral("the development server did not start: ") + QString::fromUtf8(log);
        return false;
    }
    m_url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return true;
}

QJsonObject SeededServer::signedInPreferences(const QJsonObject &extra) const
{
    QJsonObject values{{QStringLiteral("server_url"), m_url},
                       {QStringLiteral("token"), m_me.value(QStringLiteral("token"))},
                       {QStringLiteral("phone"), m_me.value(QStringLiteral("phone"))},
                       {QStringLiteral("name"), m_me.value(QStringLiteral("name"))}};
    // Keys in extra replace the signed-in ones, for example server_url.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

} // namespace palvo::bench
