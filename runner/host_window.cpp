#include "host_window.h"

#include "plugin_registrant.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHostWindow, "palvo.runner.window")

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
        engine, [](void *self) { static_cast<HostWindow *>(self)->RevealWindow(); }, this);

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
