// Not a test: what the real program holds in memory once it sits idle.
//   palvo_memory_bench [--chats 1000] [--idle 25] [--top 14] [--program build-rel/bin/Palvo]
// Starts bin/Palvo (of this build, or the program named) twice, each in a fresh profile
// under the platform QT_QPA_PLATFORM names (offscreen when unset): signed out, and signed in as an account
// with a long chat list (a data folder seeded by server/bench/seed_chats.js, served by the development server
// on a free loopback port, the session stored in the preferences as a sign-in leaves it). After the idle time
// it prints the resident size and the threads (/proc/PID/status) against their targets, the resident size
// split by mapping (/proc/PID/smaps: the heap, thread stacks and other anonymous memory, each library and
// font file) and the threads by name. Signed in, a peer then sends a message (server/bench/peer_send.js): the
// figures a few seconds after its tone (which loads the media module; the player goes 10 s after its sound)
// follow. Targets: signed out ≤ 65 MB and ≤ 11 threads; signed in with 1,000 chats ≤ 80 MB. Run an optimised
// build.
#include "bench_timing.h"
#include "real_program.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using palvo::bench::profileEnvironment;
using palvo::bench::programPath;
using palvo::bench::SeededServer;
using palvo::bench::sourceDir;
using palvo::bench::writePreferences;

void waitMs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QThread::msleep(50);
}

struct Figures {
    double rssMb = -1;
    int threads = -1;
    /// Resident kB by what is mapped: a file's name, "[heap]", "thread stacks" (anonymous
    /// regions of a stack's size with a guard page before them) or "other anonymous".
    QMap<QString, qint64> byMapping;
    QMap<QString, int> threadNames;
};

Figures readFigures(qint64 pid)
{
    Figures f;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QFile status(proc + QStringLiteral("status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                f.rssMb = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
            else if (line.startsWith("Threads:"))
                f.threads = line.mid(8).trimmed().toInt();
        }
    }
    QFile smaps(proc + QStringLiteral("smaps"));
    if (smaps.open(QIODevice::ReadOnly)) {
        QString name;
        qint64 size = 0;
        bool guardBefore = false, guard = false;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 5 && fields.first().contains('-') && !line.endsWith(':')) {
                // A mapping's head: range, permissions, offset, device, inode[, path].
                const QList<QByteArray> range = fields.at(0).split('-');
                size = (range.at(1).toULongLong(nullptr, 16) - range.at(0).toULongLong(nullptr, 16)) / 1024;
                guardBefore = guard;
                guard = fields.at(1) == "---p";
                const QString path = fields.size() >= 6 ? QString::fromUtf8(fields.at(5)) : QString();
                if (path.isEmpty())
                    name = guardBefore && size >= 1024 ? QStringLiteral("thread stacks")
                                                       : QStringLiteral("other anonymous");
                else if (path.startsWith(QLatin1Char('[')))
                    name = path;
                else
                    name = QFileInfo(path).fileName();
            } else if (fields.size() >= 2 && fields.first() == "Rss:") {
                f.byMapping[name] += fields.at(1).toLongLong();
            }
        }
    }
    for (const QFileInfo &task :
         QDir(proc + QStringLiteral("task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            ++f.threadNames[QString::fromUtf8(comm.readAll().trimmed())];
    }
    return f;
}

void printFigures(const char *title, const Figures &f, double rssTarget, int threadTarget, int top)
{
    std::printf("%s\n", title);
    std::printf("  RSS      %6.1f MB (target <= %.0f MB)%s\n", f.rssMb, rssTarget,
                f.rssMb <= rssTarget ? "" : "  OVER");
    if (threadTarget > 0)
        std::printf("  threads  %6d    (target <= %d)%s\n", f.threads, threadTarget,
                    f.threads <= threadTarget ? "" : "  OVER");
    else
        std::printf("  threads  %6d\n", f.threads);
    QList<QPair<qint64, QString>> parts;
    qint64 rest = 0;
    for (auto it = f.byMapping.cbegin(); it != f.byMapping.cend(); ++it)
        parts.append({it.value(), it.key()});
    std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("  resident by mapping:\n");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i < top)
            std::printf("    %7.1f MB  %s\n", double(parts.at(i).first) / 1024.0,
                        qPrintable(parts.at(i).second));
        else
            rest += parts.at(i).first;
    }
    std::printf("    %7.1f MB  the other %lld mappings\n", double(rest) / 1024.0,
                static_cast<long long>(std::max<qsizetype>(0, parts.size() - top)));
    QStringList names;
    for (auto it = f.threadNames.cbegin(); it != f.threadNames.cend(); ++it)
        names << (it.value() > 1 ? QStringLiteral("%1 ×%2").arg(it.key()).arg(it.value()) : it.key());
    std::printf("  threads: %s\n", qPrintable(names.join(QStringLiteral(", "))));
}

/// Runs the program in profile for idleSeconds and reads its figures (-1 RSS when it
/// ended), then, when given, runs andThen and reads them again after afterSeconds.
QList<Figures> runIdle(const QString &program, const QString &profile, int idleSeconds,
                       const std::function<void()> &andThen = {}, int afterSeconds = 0)
{
    QProcess process;
    process.setProcessEnvironment(profileEnvironment(profile));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {});
    QList<Figures> figures;
    if (!process.waitForStarted(10000)) {
        std::printf("  %s did not start\n", qPrintable(program));
        return {Figures{}};
    }
    waitMs(idleSeconds * 1000);
    figures << (process.state() == QProcess::Running ? readFigures(process.processId()) : Figures{});
    if (andThen && process.state() == QProcess::Running) {
        andThen();
        waitMs(afterSeconds * 1000);
        figures << (process.state() == QProcess::Running ? readFigures(process.processId()) : Figures{});
    }
    if (process.state() != QProcess::Running)
        std::printf("  the program ended early (exit code %d)\n", process.exitCode());
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"chats", "Chats of the signed-in account.", "n", "1000"});
    parser.addOption({"idle", "Seconds the program sits idle before the figures are read.", "s", "25"});
    parser.addOption({"top", "Mappings listed by name.", "n", "14"});
    parser.addOption({"program", "The program to measure (an optimised build's).", "path"});
    parser.process(app);
    const int chats = std::max(1, parser.value("chats").toInt());
    const int idle = std::max(1, parser.value("idle").toInt());
    const int top = std::max(1, parser.value("top").toInt());

    const QString palvo = programPath(parser.value("program"));
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QTemporaryDir work;

    std::printf("%s, idle for %d s (%s)\n", qPrintable(palvo), idle, palvo::bench::machineLoad().c_str());
    {
        const QString profile = work.filePath(QStringLiteral("signed-out"));
        writePreferences(profile, {});
        printFigures("signed out", runIdle(palvo, profile, idle).first(), 65, 11, top);
    }

    SeededServer server;
    QString error;
    if (!server.start(work.filePath(QStringLiteral("server")),
                      {QStringLiteral("--chats"), QString::number(chats)}, &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    const QJsonObject me = server.me();
    const QString profile = work.filePath(QStringLiteral("signed-in"));
    writePreferences(profile, server.signedInPreferences());
    const QString serverUrl = server.url();
    const auto peerSends = [&] {
        QProcess send;
        send.start(node, {QDir(sourceDir()).filePath(QStringLiteral("server/bench/peer_send.js")),
                          QStringLiteral("--url"), serverUrl, QStringLiteral("--from"),
                          QStringLiteral("491700000001"), QStringLiteral("--to"),
                          me.value(QStringLiteral("phone")).toString()});
        if (!send.waitForFinished(30000) || send.exitCode() != 0)
            std::printf("  the peer's message failed: %s\n", send.readAllStandardError().constData());
    };
    const QList<Figures> signedIn = runIdle(palvo, profile, idle, peerSends, 15);
    const QByteArray title = QStringLiteral("signed in, %1 chats, on the chat list").arg(chats).toUtf8();
    printFigures(title.constData(), signedIn.first(), 80, 0, top);
    if (signedIn.size() > 1)
        printFigures("  15 s after a message's tone (the media module loaded, its player let go)",
                     signedIn.at(1), 80, 0, top);
    std::printf("(%s)\n", palvo::bench::machineLoad().c_str());
    return 0;
}
