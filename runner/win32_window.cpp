/*
 * Base of the program's top-level window: it registers one shared window class, creates a
 * DPI-scaled window, routes its messages to a virtual handler and tears it down. OpenWindow tears
 * down any earlier window, registers the class if needed, creates the window with this object as
 * creation data, applies the title-bar theme and ends with the AfterWindowCreated hook.
 * WindowProcedure ties the handle to the object at NcCreate and sends later messages to
 * HandleWindowMessage. TearDownWindow runs the BeforeWindowDestroyed hook, destroys any held
 * handle, and unregisters the class once g_liveWindowCount, shared by every instance, reaches
 * zero.
 */
#include "win32_window.h"

#include "engine/desktop_engine.h"
#include "plat/system.h"

namespace {

/// Created on first use and never freed: whether the window class is registered.
struct WindowClassKeeper {
    bool registered = false;
    static WindowClassKeeper &instance()
    {
        static auto *keeper = new WindowClassKeeper;
        return *keeper;
    }
};

int g_liveWindowCount = 0;

constexpr auto kPersonalizeKey = "Personalize";
constexpr auto kLightThemeValue = "AppsUseLightTheme";

} // namespace

Win32Window::Win32Window()
{
    // Counted so the class outlives every window object.
    ++g_liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Decrement first: with the last object going, the teardown unregisters the class.
    --g_liveWindowCount;
    TearDownWindow();
}

int Win32Window::liveWindowCount()
{
    return g_liveWindowCount;
}

QString Win32Window::windowClassName()
{
    return QStringLiteral("PALVO_RUNNER_WINDOW");
}

bool Win32Window::OpenWindow(const QString &title, const Point &origin, const Size &size)
{
    // Reopening destroys the previous window first; the class stays registered because this object
    // still counts.
    TearDownWindow();

    auto &keeper = WindowClassKeeper::instance();
    if (!keeper.registered) {
        plat::WindowClass windowClass;
        windowClass.name = windowClassName();
        windowClass.procedure = &Win32Window::WindowProcedure;
        windowClass.cursor = plat::Cursor::Arrow;
        plat::registerClass(windowClass);
        keeper.registered = true;
    }

    const plat::MonitorHandle monitor = plat::monitorFromPoint(origin.x, origin.y, plat::MonitorDefault::Nearest);
    // At 144 dpi the scale is 1.5, so origin 10,10 and size 1280×720 become 15,15 and 1920×1080.
    const double scale = DesktopGetDpiForMonitor(monitor) / 96.0;

    // Truncated after scaling; the layer divides by the screen's ratio again before Qt sees it.
    const plat::WindowHandle window = plat::createWindow(
        windowClassName(), title, plat::kStyleOverlappedWindow, static_cast<int>(origin.x * scale),
        static_cast<int>(origin.y * scale), static_cast<int>(size.width * scale),
        static_cast<int>(size.height * scale), this);
    // On failure the AfterWindowCreated hook never runs.
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return AfterWindowCreated();
}

void Win32Window::TearDownWindow()
{
    BeforeWindowDestroyed();
    if (m_windowHandle) {
        const plat::WindowHandle window = m_windowHandle;
        // Zeroed before destruction, so any pass through here while the window is dying finds no
        // handle to destroy.
        m_windowHandle = 0;
        plat::destroyWindow(window);
    }
    // Reached with zero only from the destructor of the last Win32Window object.
    if (g_liveWindowCount == 0) {
        plat::unregisterClass(windowClassName());
        WindowClassKeeper::instance().registered = false;
    }
}

plat::Rect Win32Window::ClientBounds() const
{
    return plat::clientRect(m_windowHandle);
}

void Win32Window::AttachContent(plat::WindowHandle content)
{
    // Kept so Size and Activate messages resize and focus it.
    m_contentWindow = content;
    plat::setParent(content, m_windowHandle);
    plat::moveWindow(content, ClientBounds(), true);
    plat::setFocus(content);
}

void Win32Window::SetExitOnClose(bool exitOnClose)
{
    m_exitOnClose = exitOnClose;
}

bool Win32Window::RevealWindow()
{
    return plat::showWindow(m_windowHandle);
}

void Win32Window::ApplyTitleBarTheme(plat::WindowHandle window)
{
    // Missing value: the title bar keeps the window manager's default.
    const auto light = plat::readUserDword(QString::fromLatin1(kPersonalizeKey), QString::fromLatin1(kLightThemeValue));
    if (light)
        plat::setWindowAttribute(window, plat::kAttributeImmersiveDarkMode, *light == 0);
}

plat::LResult Win32Window::WindowProcedure(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                           plat::LParam lparam)
{
    if (message == plat::Msg::NcCreate) {
        const auto *params = reinterpret_cast<const plat::CreateParams *>(lparam);
        // With no creation data, user data stays null and every later message goes to the default
        // procedure.
        auto *that = params ? static_cast<Win32Window *>(params->param) : nullptr;
        plat::setUserData(window, that);
        // Non-client DPI scaling exists only on some systems; skipped when absent.
        using EnableScaling = bool (*)(plat::WindowHandle);
        if (auto *fn = reinterpret_cast<EnableScaling>(plat::findOptionalSystemFunction(
                QStringLiteral("User32"), QStringLiteral("EnableNonClientDpiScaling"))))
            fn(window);
        if (that)
            that->m_windowHandle = window;
        return plat::defWindowProc(window, message, wparam, lparam);
    }
    // Messages before NcCreate, or for a window with no object attached, get default handling.
    if (auto *that = static_cast<Win32Window *>(plat::userData(window)))
        return that->HandleWindowMessage(window, message, wparam, lparam);
    return plat::defWindowProc(window, message, wparam, lparam);
}

plat::LResult Win32Window::HandleWindowMessage(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                               plat::LParam lparam)
{
    switch (message) {
    case plat::Msg::Destroy:
        // Cleared first, so the teardown below does not destroy the window a second time.
        m_windowHandle = 0;
        TearDownWindow();
        // Only windows marked exit-on-close end the message loop.
        if (m_exitOnClose)
            plat::postQuit(0);
        return 0;
    case plat::Msg::DpiChanged:
        // The lparam holds the system's suggested rectangle; a null one is ignored.
        if (const auto *suggested = reinterpret_cast<const plat::Rect *>(lparam))
            plat::setWindowPos(window, *suggested);
        return 0;
    case plat::Msg::Size:
        // Keeps the content filling the client area after each resize.
        if (m_contentWindow)
            plat::moveWindow(m_contentWindow, ClientBounds(), true);
        return 0;
    case plat::Msg::Activate:
        if (m_contentWindow)
            plat::setFocus(m_contentWindow);
        return 0;
    case plat::Msg::ColorizationChanged:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        return plat::defWindowProc(window, message, wparam, lparam);
    }
}

bool Win32Window::AfterWindowCreated()
{
    return true;
}

void Win32Window::BeforeWindowDestroyed() {}
