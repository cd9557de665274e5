// Not a test: the signed-out program's first frame against a bare Qt window's.
//   palvo_start_bench [--runs 10] [--preload-media]
// Starts bin/Palvo (a fresh profile: signed out) and palvo_bare_window in turn, each under
// the platform QT_QPA_PLATFORM names (offscreen when unset), and prints for each the time
// from the start of the process to its first frame (wall clock, measured here) and the
// process's CPU time until then (measured by it), medians over the runs, the shared
// objects loaded by that frame, and the ratio of the program to the bare window. Target:
// the program's first frame ≤ 2× the bare window's. Run an optimised build.
// --preload-media loads the media plug-ins' module (and its libraries) with the program, as
// when they were linked into it: the start-up they cost.
#include "bench_timing.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Start {
    double wallMs = -1;
    double cpuMs = -1;
    int objects = -1;
};

/// One start of program: the time until it printed its first frame's line.
Start startOnce(const QString &program, const QString &profile, const QString &preload = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PALVO_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    if (!preload.isEmpty())
        env.insert(QStringLiteral("LD_PRELOAD"), preload);
    env.insert(QStringLiteral("HOME"), profile);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), profile + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), profile + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), profile + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;*.info=false"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Start start;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    while (process.waitForReadyRead(20000)) {
        out += process.readAllStandardOutput();
        if (out.contains('\n'))
            break;
    }
    start.wallMs = double(clock.nsecsElapsed()) / 1e6;
    static const QRegularExpression line(QStringLiteral("first frame: process CPU ([0-9.]+) ms, ([0-9]+) shared"));
    const auto match = line.match(QString::fromUtf8(out));
    if (!match.hasMatch()) {
        std::printf("  %s printed no first frame: %s\n", qPrintable(program), out.constData());
        start.wallMs = -1;
    } else {
        start.cpuMs = match.captured(1).toDouble();
        start.objects = match.captured(2).toInt();
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return start;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"runs", "Starts of each program.", "n", "10"});
    parser.addOption({"preload-media", "Load the media plug-ins with the program."});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());

    const QDir here(QCoreApplication::applicationDirPath());
    const QString palvo = here.absoluteFilePath(QStringLiteral("../../bin/Palvo"));
    const QString bare = here.absoluteFilePath(QStringLiteral("palvo_bare_window"));
    const QString preload = parser.isSet("preload-media")
                                ? here.absoluteFilePath(QStringLiteral("../../bin/lib/libpalvo_media_plugins.so"))
                                : QString();
    QTemporaryDir profiles;

    QList<double> palvoWall, palvoCpu, bareWall, bareCpu;
    int palvoObjects = -1, bareObjects = -1;
    // Alternating, so a change in the machine's load falls on both alike. The first start
    // of each only warms the file cache.
    for (int run = -1; run < runs; ++run) {
        const QString profile = profiles.filePath(QStringLiteral("run%1").arg(run + 1));
        QDir().mkpath(profile);
        const Start p = startOnce(palvo, profile, preload);
        const Start b = startOnce(bare, profile);
        if (run < 0 || p.wallMs < 0 || b.wallMs < 0)
            continue;
        palvoWall << p.wallMs;
        palvoCpu << p.cpuMs;
        bareWall << b.wallMs;
        bareCpu << b.cpuMs;
        palvoObjects = p.objects;
        bareObjects = b.objects;
    }
    std::printf("first frame, signed out, %lld starts each%s (%s)\n", static_cast<long long>(palvoWall.size()),
                preload.isEmpty() ? "" : ", the media plug-ins loaded with the program",
                palvo::bench::machineLoad().c_str());
    std::printf("  Palvo        %7.1f ms wall, %7.1f ms CPU, %d shared objects\n", median(palvoWall),
                median(palvoCpu), palvoObjects);
    std::printf("  bare window  %7.1f ms wall, %7.1f ms CPU, %d shared objects\n", median(bareWall),
                median(bareCpu), bareObjects);
    std::printf("  ratio        %7.2f× wall, %7.2f× CPU (target <= 2×) (%s)\n", median(palvoWall) / median(bareWall),
                median(palvoCpu) / median(bareCpu), palvo::bench::machineLoad().c_str());
    return 0;
}
