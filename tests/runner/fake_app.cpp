// A stand-in application library for the runner's tests. It records what it sees into
// the file named by FAKE_APP_RECORD (one "key=value" line each), sets a root widget and
// closes the window once it has been revealed.
//   FAKE_APP_ROOT_DELAY_MS  wait this long before setRoot (default 0)
//   FAKE_APP_STAY_OPEN=1    do not close the window after it was revealed
//   FAKE_APP_RESULT=n       return n from the entry without a root
//   FAKE_APP_QUIT=1         leave the event loop instead of closing the window
//   FAKE_APP_NO_LOOKUPS=1   look no facility up (as an application that plays nothing)
//   FAKE_APP_REQUEST=1      ask for the audio playback facility without waiting
#include "palvo/facilities.h"
#include "palvo/host.h"
#include "palvo/messenger.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <memory>

namespace {

/// Whether the media libraries (Qt Multimedia) are in the process now.
bool mediaLibrariesLoaded()
{
    void *library = dlopen("libQt6Multimedia.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

void record(const QString &line)
{
    const QString path = qEnvironmentVariable("FAKE_APP_RECORD");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(line.toUtf8() + '\n');
}

QWidget *mainWindow()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        if (w->windowTitle() == QLatin1String("Palvo"))
            return w;
    }
    return nullptr;
}

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QPointer<QWidget> g_root;

void watchForReveal(QWidget *root)
{
    auto *poll = new QTimer(root);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, root, [root, poll] {
        QWidget *window = root->window();
        if (window == root || !window->isVisible())
            return;
        poll->stop();
        record(QStringLiteral("visible_after_frame=1"));
        if (qEnvironmentVariable("FAKE_APP_QUIT") == QLatin1String("1"))
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        else if (qEnvironmentVariable("FAKE_APP_STAY_OPEN") != QLatin1String("1"))
            QTimer::singleShot(0, window, [window] { window->close(); });
    });
    poll->start();
}

/// Looks every facility up (loading the media plug-ins) and makes a player.
void lookUpEveryFacility(PalvoHost *host)
{
    const char *names[] = {palvo::facility::kAudioPlayback, palvo::facility::kEmojiPicker,
                           palvo::facility::kFileSelection, palvo::facility::kCoreServices,
                           palvo::facility::kWebRtc,        palvo::facility::kGeolocation,
                           palvo::facility::kLocalAuthentication, palvo::facility::kAudioRecording,
                           palvo::facility::kUrlLaunching};
    for (const char *name : names)
        record(QStringLiteral("facility:%1=%2").arg(QLatin1String(name), flag(host->facility(QLatin1String(name)))));
    record(QStringLiteral("media_libraries_after_lookup=") + flag(mediaLibrariesLoaded()));
    // Looked up by name and static_cast, as the application does: no RTTI across the library boundary.
    if (auto *playback = static_cast<palvo::AudioPlaybackFacility *>(
            host->facility(QLatin1String(palvo::facility::kAudioPlayback)))) {
        palvo::AudioPlayer *player = playback->createPlayer(nullptr);
        record(QStringLiteral("player_created=") + flag(player != nullptr));
        delete player;
    }
}

} // namespace

extern "C" Q_DECL_EXPORT int palvo_app_main(PalvoHost *host, int argc, const char *const *argv)
{
    for (int i = 0; i < argc; ++i)
        record(QStringLiteral("arg=") + QString::fromUtf8(argv[i]));
    const QWidget *window = mainWindow();
    record(QStringLiteral("window_found=") + flag(window));
    record(QStringLiteral("visible_at_entry=") + flag(window && window->isVisible()));

    record(QStringLiteral("media_libraries_at_entry=") + flag(mediaLibrariesLoaded()));
    if (qEnvironmentVariable("FAKE_APP_REQUEST") == QLatin1String("1")) {
        auto answered = std::make_shared<bool>(false);
        host->requestFacility(QLatin1String(palvo::facility::kAudioPlayback), qApp, [answered](QObject *facility) {
            *answered = true;
            record(QStringLiteral("requested_facility=") + flag(facility));
            record(QStringLiteral("answered_on_ui_thread=") + flag(QThread::currentThread() == qApp->thread()));
        });
        record(QStringLiteral("request_answered_at_once=") + flag(*answered));
    }
    if (qEnvironmentVariable("FAKE_APP_NO_LOOKUPS") != QLatin1String("1"))
        lookUpEveryFacility(host);

    bool answered = false;
    host->messenger()->invokeMethod(QStringLiteral("palvo/sim"), QStringLiteral("country"), {},
                                    [&answered](const palvo::MethodResult &r) {
                                        answered = true;
                                        record(QStringLiteral("sim_code=") + r.errorCode);
                                    });
    record(QStringLiteral("sim_immediate=") + flag(answered));

    const int result = qEnvironmentVariableIntValue("FAKE_APP_RESULT");
    if (result != 0)
        return result;

    const int delay = qEnvironmentVariableIntValue("FAKE_APP_ROOT_DELAY_MS");
    QTimer::singleShot(delay, qApp, [host] {
        const QWidget *w = mainWindow();
        record(QStringLiteral("visible_before_root=") + flag(w && w->isVisible()));
        auto *root = new QWidget;
        root->setObjectName(QStringLiteral("fakeRoot"));
        root->setFocusPolicy(Qt::StrongFocus);
        g_root = root;
        host->setRoot(root);
        record(QStringLiteral("visible_after_set_root=") + flag(root->window()->isVisible()));
        watchForReveal(root);
    });
    return 0;
}

extern "C" Q_DECL_EXPORT void palvo_app_shutdown()
{
    record(QStringLiteral("shutdown root_alive=") + flag(!g_root.isNull()));
}
