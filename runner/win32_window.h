#pragma once
// The top-level window base: registers the window class, creates and tears down the
// window scaled to its monitor, follows the per-user light/dark setting for the title bar
// and hosts one child window that fills the client area.

#include "plat/window.h"

#include <QString>

class Win32Window {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    /// Creates the (hidden) window; origin and size are logical pixels, scaled to the monitor.
    bool OpenWindow(const QString &title, const Point &origin, const Size &size);
    void TearDownWindow();
    /// The client rectangle of the window, physical pixels.
    plat::Rect ClientBounds() const;
    void AttachContent(plat::WindowHandle content);
    /// When set, destroying the window ends the message loop.
    void SetExitOnClose(bool exitOnClose);
    bool RevealWindow();
    static void ApplyTitleBarTheme(plat::WindowHandle window);

    plat::WindowHandle windowHandle() const { return m_windowHandle; }
    plat::WindowHandle contentWindow() const { return m_contentWindow; }
    bool exitOnClose() const { return m_exitOnClose; }

    static plat::LResult WindowProcedure(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                         plat::LParam lparam);
    /// Process-wide: Win32Window objects alive.
    static int liveWindowCount();
    static QString windowClassName();

protected:
    virtual plat::LResult HandleWindowMessage(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                              plat::LParam lparam);
    virtual bool AfterWindowCreated();
    virtual void BeforeWindowDestroyed();

private:
    bool m_exitOnClose = false;
    plat::WindowHandle m_windowHandle = 0;
    plat::WindowHandle m_contentWindow = 0;
};
