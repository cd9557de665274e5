#include "host_window.h"

#include "plugin_registrant.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <link.h>
#include <string>
#include <vector>

Q_LOGGING_CATEGORY(lcHostWindow, "palvo.runner.window")

namespace {

/// For the start-up benchmark (tests/bench/start_bench.cpp): with PALVO_BENCH_FIRST_FRAME
/// set, the program prints what its first frame cost (the process's CPU time since it was
/// started, the shared objects loaded by then) and quits. Set to "objects", it then prints
/// each of those objects' files too, one "loaded: <file>" line each.
void reportFirstFrameIfAsked()
{
    if (!qEnvironmentVariableIsSet("PALVO_BENCH_FIRST_FRAME"))
        return;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::vector<std::string> objects;
    dl_iterate_phdr([](dl_phdr_info *info, size_t, void *files) {
        if (info->dlpi_name && *info->dlpi_name)
            static_cast<std::vector<std::string> *>(files)->emplace_back(info->dlpi_name);
        return 0;
    }, &objects);
    std::printf("first frame: process CPU %.1f ms, %d shared objects\n",
                double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, int(objects.size()));
    if (qgetenv("PALVO_BENCH_FIRST_FRAME") == "objects") {
        for (const std::string &file : objects)
            std::printf("loaded: %s\n", file.c_str());
    }
    std::fflush(stdout);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

} // namespace

HostWindow::HostWindow(const EngineProject &project) : m_engineProject(project) {}

HostWindow::~HostWindow()
{
    // The engine goes before the base class tears the window down.
    m_viewController.reset();
}

bool HostWindow::AfterWindowCreated()
{
    if (!Win32Window::AfterWindowCreated())
        return false;

    const plat::Rect frame = ClientBounds();

    // An earlier controller goes first, so two applications never run side by side.
    m_viewController.reset();
    std::vector<const char *> argv;
    DesktopEngineRef engine = DesktopEngineCreate(engineProperties(m_engineProject, argv));
    m_viewController.reset(DesktopViewControllerCreate(frame.width(), frame.height(), engine));
    if (!m_viewController || !DesktopViewControllerGetEngine(m_viewController.get())
        || !DesktopViewControllerGetView(m_viewController.get())) {
        qCCritical(lcHostWindow) << "the engine or its view could not be created";
        return false;
    }
    engine = DesktopViewControllerGetEngine(m_viewController.get());

    RegisterAllPlugins(engine);
    AttachContent(DesktopViewGetHWND(DesktopViewControllerGetView(m_viewController.get())));

    // The window shows once the application has drawn its first frame. The engine drops this
    // callback with the controller, so `this` is never called after it is gone.
    DesktopEngineSetNextFrameCallback(
        engine,
        [](void *self) {
            static_cast<HostWindow *>(self)->RevealWindow();
            reportFirstFrameIfAsked();
        },
        this);

    DesktopViewControllerForceRedraw(m_viewController.get());
    return true;
}

plat::LResult HostWindow::HandleWindowMessage(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                              plat::LParam lparam)
{
    if (m_viewController) {
        plat::LResult result = 0;
        if (DesktopViewControllerHandleTopLevelWindowProc(m_viewController.get(), window, message, wparam, lparam,
                                                          &result))
            return result;
    }
    if (message == plat::Msg::FontChange && m_viewController)
        DesktopEngineReloadSystemFonts(DesktopViewControllerGetEngine(m_viewController.get()));
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}

void HostWindow::BeforeWindowDestroyed()
{
    // Cleared before the release: the engine's teardown may send messages back here.
    if (auto controller = std::move(m_viewController))
        controller.reset();
}
