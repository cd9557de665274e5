#include "runner_main.h"

#include "host_window.h"
#include "plat/system.h"
#include "palvo/fonts.h"
#include "utils.h"

#include <QApplication>
#include <QIcon>
#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef PALVO_COMPANY
#error "PALVO_COMPANY must name the organisation"
#endif

namespace {
// How long a thread of Qt's shared pool waits for work before it ends.
constexpr int kPoolThreadIdleMs = 3000;
} // namespace

static void initRunnerResources()
{
    // A static library's resources are registered by hand.
    Q_INIT_RESOURCE(runner);
}

namespace {

/// The SVG icon engine draws the icon at the sizes the window system asks for, when it
/// asks: nothing is drawn before the first frame.
QIcon programIcon()
{
    return QIcon(QStringLiteral(":/palvo/app_icon.svg"));
}

int runWindow(const RunnerOptions &options)
{
    const plat::ConsoleProbes &probes = plat::consoleProbes();
    if (!probes.attachParentConsole() && probes.debuggerPresent())
        OpenDebugConsole();

    plat::comInitialize(plat::Apartment::SingleThreaded);

    EngineProject project(options.dataFolder);
    project.entryArguments = CommandLineArgsUtf8();

    HostWindow window(project);
    if (!window.OpenWindow(QStringLiteral("Palvo"), {10, 10}, {1280, 720}))
        return 1;
    window.SetExitOnClose(true);

    // Qt's own loop: a processEvents() loop would never run deferred deletes.
    const int code = plat::runMessageLoop();
    // Objects the loop's last turn deleted later go now, before the window object does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    plat::comUninitialize();
    return code;
}

} // namespace

void prepareEnvironment()
{
    // Qt 6.4's ffmpeg media backend crashes without a sound card; GStreamer plays silently.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
#if defined(__GLIBC__)
    // Before any thread: each thread that allocates would get a heap arena of its own (up to
    // eight per core), and an arena keeps its pages after the thread ends. The pool's
    // painting helpers and the media framework's streaming threads allocate little and
    // briefly; two shared arenas serve them with far less held memory.
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
#endif
}

void prepareApplication()
{
    initRunnerResources();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Palvo"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0+1"));
    // Also names the per-user folder the application keeps its preferences in.
    QApplication::setOrganizationName(QStringLiteral(PALVO_COMPANY));
    // Qt's raster engine fills large areas on the shared pool, one thread per core; left at
    // Qt's 30 s, those threads outlast every paint of a program that sits idle.
    QThreadPool::globalInstance()->setExpiryTimeout(kPoolThreadIdleMs);
    QApplication::setWindowIcon(programIcon());
    palvo::applyApplicationFonts();
}

int runnerMain(const RunnerOptions &options)
{
    const int code = runWindow(options);
    // The window and the view were deleted later by the teardown: none outlives the entry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
