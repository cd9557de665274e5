#pragma once
// Windows-shaped window layer over Qt Widgets: opaque window handles, window classes
// with a procedure, synchronous message dispatch and a message loop that is Qt's own
// event loop. Everything here runs on the UI thread.

#include <QString>
#include <QtGlobal>
#include <optional>

class QIcon;
class QWidget;

namespace plat {

/// An opaque window id; 0 is "no window". Ids are never reused within a process.
using WindowHandle = quintptr;
/// An opaque monitor id (a QScreen underneath); nullptr is "no monitor".
using MonitorHandle = const void *;
using WParam = quintptr;
using LParam = qintptr;
using LResult = qintptr;

enum class Msg {
    NcCreate,             // lparam: const CreateParams *
    Destroy,
    Close,
    Size,                 // wparam: SizeKind; lparam: packSize(w, h) in physical pixels
    Activate,             // wparam: 0 deactivated, 1 activated
    ShowWindow,           // wparam: 0 hidden, 1 shown
    DpiChanged,           // wparam: new DPI; lparam: const Rect * suggested, physical pixels
    ColorizationChanged,
    FontChange,
};

enum class SizeKind : WParam { Restored = 0, Minimized = 1, Maximized = 2 };

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect &, const Rect &) = default;
};

struct CreateParams {
    void *param = nullptr; // the creation parameter given to createWindow
};

inline LParam packSize(int width, int height)
{
    return static_cast<LParam>((static_cast<quint64>(static_cast<quint32>(height)) << 32)
                               | static_cast<quint32>(width));
}
inline int sizeWidth(LParam l) { return static_cast<int>(static_cast<quint32>(static_cast<quint64>(l))); }
inline int sizeHeight(LParam l) { return static_cast<int>(static_cast<quint32>(static_cast<quint64>(l) >> 32)); }

using WindowProc = LResult (*)(WindowHandle window, Msg message, WParam wparam, LParam lparam);

// --- window classes ------------------------------------------------------------

enum class Cursor { Arrow };

struct WindowClass {
    QString name;
    WindowProc procedure = nullptr;
    QString iconResource; // a resource or file path; empty = the application's icon
    Cursor cursor = Cursor::Arrow;
};

bool registerClass(const WindowClass &windowClass);
bool unregisterClass(const QString &name);
bool isClassRegistered(const QString &name);

// --- windows -------------------------------------------------------------------

enum WindowStyle : quint32 {
    kStyleCaption = 0x1,
    kStyleSysMenu = 0x2,
    kStyleThickFrame = 0x4,
    kStyleMinimizeBox = 0x8,
    kStyleMaximizeBox = 0x10,
    kStyleOverlappedWindow = kStyleCaption | kStyleSysMenu | kStyleThickFrame | kStyleMinimizeBox
        | kStyleMaximizeBox,
};

/// Creates a hidden top-level window of a registered class. Position and size are physical
/// pixels; they are divided by the target screen's device pixel ratio before they reach Qt,
/// which scales by that ratio itself. NcCreate reaches the procedure before this returns.
WindowHandle createWindow(const QString &className, const QString &title, quint32 style, int x, int y,
                          int width, int height, void *param);
/// Sends Destroy, invalidates the handle and deletes the widget on a later loop turn.
bool destroyWindow(WindowHandle window);
bool isWindow(WindowHandle window);

/// Calls the window's class procedure at once.
LResult sendMessage(WindowHandle window, Msg message, WParam wparam = 0, LParam lparam = 0);
/// What a message does when the procedure does not handle it (Close destroys the window).
LResult defWindowProc(WindowHandle window, Msg message, WParam wparam, LParam lparam);

void setUserData(WindowHandle window, void *data);
void *userData(WindowHandle window);

QWidget *widget(WindowHandle window);
/// The handle of a widget, giving one to a widget that has none yet (child windows).
WindowHandle handleOf(QWidget *widget);

/// Shows the window in its normal state; true when it was hidden before.
bool showWindow(WindowHandle window);
bool isWindowVisible(WindowHandle window);
/// Moves a top-level window (physical pixels, like createWindow).
bool setWindowPos(WindowHandle window, const Rect &physical);
/// The window's geometry in physical pixels (frame excluded).
Rect windowRect(WindowHandle window);
/// The client rectangle in physical pixels, origin (0, 0).
Rect clientRect(WindowHandle window);
/// Moves a child window inside its parent (physical pixels).
bool moveWindow(WindowHandle child, const Rect &physical, bool repaint);
bool setParent(WindowHandle child, WindowHandle parent);
bool setFocus(WindowHandle window);

// --- window attributes -----------------------------------------------------------

inline constexpr int kAttributeImmersiveDarkMode = 20;
/// Stores a window attribute. On X11 and Wayland the window manager draws the title bar,
/// so the dark-mode attribute is recorded but changes nothing on screen.
bool setWindowAttribute(WindowHandle window, int attribute, bool value);
std::optional<bool> windowAttribute(WindowHandle window, int attribute);

// --- monitors ----------------------------------------------------------------------

enum class MonitorDefault { Null, Nearest, Primary };
MonitorHandle monitorFromPoint(int x, int y, MonitorDefault fallback);
MonitorHandle monitorFromWindow(WindowHandle window);
/// 96 x the screen's device pixel ratio, rounded; 96 when the monitor is unknown.
int dpiForMonitor(MonitorHandle monitor);

// --- loop ------------------------------------------------------------------------

/// Runs the message loop (Qt's event loop) until postQuit; returns the quit code.
int runMessageLoop();
void postQuit(int code);
/// Asks every live top-level window to recolour (the per-user theme changed).
void broadcastMessage(Msg message, WParam wparam = 0, LParam lparam = 0);

/// Looks up an optional system function by library and name; none exist on this platform.
void *findOptionalSystemFunction(const QString &library, const QString &name);

} // namespace plat
