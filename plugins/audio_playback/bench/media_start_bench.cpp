// Prints how long the UI thread is blocked by the first message tone of a process: with the
// media objects on the UI thread (as the playback plug-in had them), and through the
// plug-in, cold and after prepare(). Each case runs in a fresh process of its own, since
// only the first start in a process pays for GStreamer. Not a test.
//
//   palvo_media_bench [sound.wav]

#include "audio_playback/audio_playback_plugin.h"
#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QHash>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

class BenchRegistrar final : public DesktopPluginRegistrar {
public:
    ~BenchRegistrar() override
    {
        if (onDestroy)
            onDestroy();
    }
    QString name() const override { return QStringLiteral("Bench"); }
    // The playback plug-in's registration, as shown, calls only publishFacility and
    // setDestructionHandler, so the other members return null or do nothing.
    palvo::Messenger *messenger() override { return nullptr; }
    palvo::TextureRegistry *textures() override { return nullptr; }
    void publishFacility(const QString &channel, QObject *facility) override { facilities.insert(channel, facility); }
    void setDestructionHandler(DestructionHandler handler) override { onDestroy = std::move(handler); }
    void addTopLevelWindowProcDelegate(WindowProcDelegate) override {}
    QWidget *view() override { return nullptr; }

    // QPointer values turn null if a facility is deleted elsewhere, so a lookup never yields a
    // dangling pointer.
    QHash<QString, QPointer<QObject>> facilities;
    DestructionHandler onDestroy;
};

/// The longest gap between the ticks of a 1 ms timer: how long the UI thread was busy.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // A tick that comes late because the UI thread was blocked gives a long gap: a 120 ms
            // block makes the next tick's gap about 120 ms, which then becomes m_longest.
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        // Zeroed right after the clock restarts, so the first gap counts from start() and includes
        // any block that begins straight after it.
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// One case in this process: the call's own time and the longest stall in the 1.5 s after.
int runCase(const QString &mode, const QUrl &sound)
{
    BenchRegistrar registrar;
    RegisterAudioPlaybackPlugin(&registrar);
    // The lookup uses the channel the plug-in publishes under; the cast assumes the published
    // object is an AudioPlaybackFacility.
    auto *facility = static_cast<palvo::AudioPlaybackFacility *>(
        registrar.facilities.value(QString::fromLatin1(palvo::facility::kAudioPlayback)).data());
    // prepare() posts the plug-in preload and the probe output to the media thread; the 1.5 s of
    // event processing gives that work time to run before measuring starts.
    if (mode == u"prepared") {
        facility->prepare();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    StallMeter meter;
    meter.start();
    QElapsedTimer call;
    call.start();
    // Holds whatever the case built, so its media objects stay alive through the measuring window.
    std::unique_ptr<QObject> keep;
    if (mode == u"ui-thread") {
        auto output = std::make_unique<QAudioOutput>();
        // The player is a child of the output, so keeping the output keeps both.
        auto *player = new QMediaPlayer(output.get());
        player->setAudioOutput(output.get());
        player->setSource(sound);
        player->play();
        keep = std::move(output);
    } else {
        // With no parent the player is owned only by keep; resetting keep before the registrar
        // goes lets it release its core while the facility still exists.
        palvo::AudioPlayer *player = facility->createPlayer(nullptr);
        player->play(sound, false);
        keep.reset(player);
    }
    // Taken before the event loop runs, so this is just the time the play call itself blocks.
    const double callMs = double(call.nsecsElapsed()) / 1e6;
    QElapsedTimer window;
    window.start();
    // Running the loop lets queued reports, the meter's ticks and any stall they reveal happen
    // within the 1.5 s window.
    while (window.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Prints two space-separated figures for the parent to parse; the stall is at least the call
    // time, since no tick can fire during the call.
    std::printf("%.1f %.1f\n", callMs, std::max(callMs, meter.longestMs()));
    keep.reset();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Forces the GStreamer backend, and uses the offscreen platform unless one is set, so the
    // bench runs without a display.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == u"--case")
        return runCase(args.at(2), QUrl::fromLocalFile(args.at(3)));

    const QString sound = args.size() >= 2 ? args.at(1)
                                           : QStringLiteral(PALVO_SOURCE_DIR "/assets/sounds/msg_1.wav");
    std::printf("First message tone of a process, UI thread (median of 3 runs):\n");
    std::printf("%-34s %12s %14s\n", "", "call (ms)", "longest stall");
    const QList<QPair<QString, const char *>> cases{
        {QStringLiteral("ui-thread"), "media objects on the UI thread"},
        {QStringLiteral("cold"), "plug-in, first tone at once"},
        {QStringLiteral("prepared"), "plug-in, after prepare()"}};
    for (const auto &[mode, label] : cases) {
        QList<QPair<double, double>> runs;
        // Three fresh processes per mode, since only the first start in a process pays the cost
        // being measured.
        for (int i = 0; i < 3; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), mode, sound});
            child.waitForFinished(30000);
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            // A child that timed out, crashed or printed anything but two figures adds no run.
            if (figures.size() == 2)
                runs.append({figures.at(0).toDouble(), figures.at(1).toDouble()});
        }
        if (runs.isEmpty()) {
            std::printf("%-34s %12s\n", label, "failed");
            continue;
        }
        // Sorted by longest stall; index size/2 is the middle of three runs, and of two runs the
        // higher one.
        std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        const auto median = runs.at(runs.size() / 2);
        std::printf("%-34s %12.1f %14.1f\n", label, median.first, median.second);
    }
    return 0;
}
