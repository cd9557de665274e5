/*
 * Maps Windows-style window handles onto Qt widgets through one static registry holding classes by
 * name, window records by handle, and widget addresses back to handles. createWindow builds a
 * NativeWindow, records it, binds it to its handle and sends NcCreate. From then on the widget's
 * Qt events become Size, Activate, ShowWindow, Close, DpiChanged and ColorizationChanged messages,
 * delivered synchronously to the class procedure through sendMessage. Coordinates cross this layer
 * in physical pixels and are converted with the window's device pixel ratio. A record leaves the
 * registry through destroyWindow, or when Qt deletes the widget itself; handles come from a
 * counter that only increases.
 */
#include "plat/window.h"

#include "plat/system.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QIcon>
#include <QLoggingCategory>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

Q_LOGGING_CATEGORY(lcPlatWindow, "palvo.plat.window")

namespace plat {
namespace {

struct ClassRecord {
    WindowClass windowClass;
};

struct WindowRecord {
    QPointer<QWidget> widget;
    const QWidget *key = nullptr; // the widget's address, the key in byWidget even once it is gone
    QString className; // empty for child windows that only got a handle
    void *userData = nullptr;
    // Set by the first destroyWindow, so a nested destroyWindow from the Destroy handler returns
    // false instead of sending Destroy again.
    bool destroying = false;
    // Filled only by setWindowAttribute and read back only by windowAttribute; nothing here
    // applies these values to the widget.
    QHash<int, bool> attributes;
};

struct Registry {
    QHash<QString, ClassRecord> classes;
    QHash<WindowHandle, WindowRecord> windows;
    QHash<const QWidget *, WindowHandle> byWidget;
    // Starting at 1 keeps 0 free as "no window", and post-increment in addRecord never hands out a
    // value twice.
    WindowHandle nextHandle = 1;
    QPointer<QObject> themeWatchOwner; // the QApplication the theme watch was installed for
};

Registry &registry()
{
    static Registry r;
    return r;
}

// The returned pointer points into the hash and is valid only until a window is added or removed,
// so callers look the record up again after sending a message.
WindowRecord *record(WindowHandle window)
{
    auto &windows = registry().windows;
    const auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it.value();
}

// Prefers the top-level's platform window, then the widget's screen, and falls back to 1.0 when
// neither is known, for example before the widget has a screen.
qreal ratioOf(const QWidget *w)
{
    if (!w)
        return 1.0;
    if (const QWindow *handle = w->window()->windowHandle())
        return handle->devicePixelRatio();
    if (const QScreen *s = w->screen())
        return s->devicePixelRatio();
    return 1.0;
}

// Width and height are divided on their own, not the right and bottom edges: at ratio 1.5,
// Rect{150, 300, 1050, 900} becomes QRect(100, 200, 600, 400).
QRect toLogical(const Rect &r, qreal ratio)
{
    return QRect(qRound(r.left / ratio), qRound(r.top / ratio), qRound(r.width() / ratio),
                 qRound(r.height() / ratio));
}

// Right and bottom are the rounded origin plus the rounded size: QRect(100, 200, 600, 400) at
// ratio 1.5 gives {150, 300, 1050, 900}.
Rect toPhysical(const QRect &r, qreal ratio)
{
    const int left = qRound(r.x() * ratio);
    const int top = qRound(r.y() * ratio);
    return {left, top, left + qRound(r.width() * ratio), top + qRound(r.height() * ratio)};
}

// The origin is scaled by the screen's own ratio: a 1920x1080 screen at (1920, 0) with ratio 2
// becomes 3840x2160 at (3840, 0).
QRect physicalGeometry(const QScreen *screen)
{
    const QRect g = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                 qRound(g.height() * ratio));
}

// Drops both the handle record and the reverse entry; an unknown handle is ignored, so the
// destroyed() connection may run after destroyWindow has already forgotten the window.
void forget(WindowHandle window)
{
    auto &r = registry();
    const auto it = r.windows.find(window);
    if (it == r.windows.end())
        return;
    r.byWidget.remove(it->key);
    r.windows.erase(it);
}

WindowHandle addRecord(QWidget *w, const QString &className)
{
    auto &r = registry();
    const WindowHandle handle = r.nextHandle++;
    WindowRecord rec;
    rec.widget = w;
    rec.key = w;
    rec.className = className;
    r.windows.insert(handle, rec);
    r.byWidget.insert(w, handle);
    // A widget Qt deletes on its own (a child going with its parent) drops its handle.
    // (QPointer is already null when destroyed() is emitted, hence the stored key.)
    QObject::connect(w, &QObject::destroyed, [handle] { forget(handle); });
    return handle;
}

// Installs both watches once per application object. Comparing with qApp through a QPointer
// installs them again when a new QApplication follows a destroyed one. The ids are not kept, so
// the callbacks stay for the application's lifetime.
void ensureThemeWatch()
{
    auto &r = registry();
    if (r.themeWatchOwner == qApp)
        return;
    r.themeWatchOwner = qApp;
    watchUserSettings([] { broadcastMessage(Msg::ColorizationChanged); });
    // The font change message of this platform: a font added to or removed from the user's folders.
    watchUserFonts([] { broadcastMessage(Msg::FontChange); });
}

/// The top-level widget behind a window created by createWindow: turns Qt's events into
/// messages for the class procedure.
class NativeWindow final : public QWidget {
public:
    // With WA_DeleteOnClose off, a close never deletes the widget by itself; deletion goes through
    // destroyWindow only.
    NativeWindow() { setAttribute(Qt::WA_DeleteOnClose, false); }

    // Must follow addRecord: the handle stored here is what event() sends every message to, and
    // the starting ratio is taken so followScreen can tell a change.
    void bind(WindowHandle handle)
    {
        m_handle = handle;
        // The platform window exists from here on, so a screen change can be followed
        // before the window is ever shown.
        create();
        if (QWindow *w = windowHandle()) {
            m_ratio = w->devicePixelRatio();
            connect(w, &QWindow::screenChanged, this, [this] { followScreen(); });
        }
    }
    // With the handle at 0, event() hands every event straight to QWidget and followScreen returns
    // early, so nothing reaches a handle that destroyWindow has forgotten.
    void unbind() { m_handle = 0; }
    /// Re-reads the ratio (a screen's own ratio changed, or the window moved).
    void followScreen()
    {
        const QWindow *w = windowHandle();
        if (!m_handle || !w)
            return;
        const qreal ratio = w->devicePixelRatio();
        // A move between screens with equal ratios sends nothing; a change to 1.25 sends a DPI of
        // 120.
        if (qFuzzyCompare(ratio, m_ratio))
            return;
        m_ratio = ratio;
        // The suggested rectangle lives on this stack frame; the procedure gets only its address
        // and must copy it before returning.
        const Rect suggested = toPhysical(geometry(), ratio);
        sendMessage(m_handle, Msg::DpiChanged, static_cast<WParam>(std::lround(96 * ratio)),
                    reinterpret_cast<LParam>(&suggested));
    }

protected:
    bool event(QEvent *e) override
    {
        // The handle is read once, so one event goes to a single handle even if a handler unbinds
        // the window meanwhile.
        const WindowHandle h = m_handle;
        if (!h)
            return QWidget::event(e);
        switch (e->type()) {
        case QEvent::Close:
            // The procedure decides: its default destroys the window (deferred delete).
            e->ignore();
            sendMessage(h, Msg::Close);
            return true;
        case QEvent::Resize: {
            const auto *re = static_cast<QResizeEvent *>(e);
            const qreal ratio = ratioOf(this);
            const bool handled = QWidget::event(e);
            // A plain resize reports only Minimized or Restored: 800x600 logical at ratio 1.5 is
            // sent as packSize(1200, 900); Maximized comes from the state change below.
            sendMessage(h, Msg::Size, static_cast<WParam>(isMinimized() ? SizeKind::Minimized : SizeKind::Restored),
                        packSize(qRound(re->size().width() * ratio), qRound(re->size().height() * ratio)));
            return handled;
        }
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate: {
            const bool handled = QWidget::event(e);
            sendMessage(h, Msg::Activate, e->type() == QEvent::WindowActivate ? 1 : 0);
            return handled;
        }
        case QEvent::WindowStateChange: {
            // The base handler runs first, so isMinimized and isMaximized already reflect the new
            // state when Size is sent.
            const bool handled = QWidget::event(e);
            const qreal ratio = ratioOf(this);
            const SizeKind kind = isMinimized() ? SizeKind::Minimized
                : isMaximized()                 ? SizeKind::Maximized
                                                : SizeKind::Restored;
            sendMessage(h, Msg::Size, static_cast<WParam>(kind),
                        packSize(qRound(width() * ratio), qRound(height() * ratio)));
            return handled;
        }
        case QEvent::Show:
        case QEvent::Hide: {
            const bool handled = QWidget::event(e);
            sendMessage(h, Msg::ShowWindow, e->type() == QEvent::Show ? 1 : 0);
            return handled;
        }
        case QEvent::ThemeChange: {
            const bool handled = QWidget::event(e);
            sendMessage(h, Msg::ColorizationChanged);
            return handled;
        }
        default:
            return QWidget::event(e);
        }
    }

private:
    WindowHandle m_handle = 0;
    qreal m_ratio = 1.0;
};

} // namespace

bool registerClass(const WindowClass &windowClass)
{
    // An empty name or a missing procedure is refused, and a name already registered is refused
    // rather than replaced.
    if (windowClass.name.isEmpty() || !windowClass.procedure)
        return false;
    auto &classes = registry().classes;
    if (classes.contains(windowClass.name))
        return false;
    classes.insert(windowClass.name, ClassRecord{windowClass});
    return true;
}

bool unregisterClass(const QString &name)
{
    // Existing windows of the class are left alone; sendMessage then routes their messages to
    // defWindowProc.
    return registry().classes.remove(name) > 0;
}

bool isClassRegistered(const QString &name)
{
    return registry().classes.contains(name);
}

WindowHandle createWindow(const QString &className, const QString &title, quint32 style, int x, int y,
                          int width, int height, void *param)
{
    const auto it = registry().classes.constFind(className);
    if (it == registry().classes.constEnd()) {
        qCWarning(lcPlatWindow) << "no window class" << className;
        return 0;
    }
    // The class is copied out of the hash, so this call keeps using it whatever happens to the
    // hash later on.
    const WindowClass windowClass = it->windowClass;
    ensureThemeWatch();

    auto *w = new NativeWindow;
    w->setWindowTitle(title);
    // Every window starts as a plain top-level window; each style bit adds its hints, and
    // kStyleThickFrame adds no flag here.
    Qt::WindowFlags flags = Qt::Window;
    if (style & kStyleCaption)
        flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (style & kStyleSysMenu)
        flags |= Qt::WindowSystemMenuHint;
    if (style & kStyleMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & kStyleMaximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    w->setWindowFlags(flags);
    if (!windowClass.iconResource.isEmpty())
        w->setWindowIcon(QIcon(windowClass.iconResource));
    w->setCursor(Qt::ArrowCursor);

    const WindowHandle handle = addRecord(w, className);
    // The screen is picked by the requested top-left corner in physical pixels, falling back to
    // the primary screen when no screen contains it.
    QScreen *screen = static_cast<QScreen *>(const_cast<void *>(monitorFromPoint(x, y, MonitorDefault::Primary)));
    w->bind(handle);
    if (screen && w->windowHandle())
        w->windowHandle()->setScreen(screen);
    // Qt multiplies logical pixels by the screen's ratio itself; divide the physical
    // request back so the window is not scaled twice.
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // For x 300, y 150 and 1200x900 on a ratio 1.5 screen, the widget gets the logical QRect(200,
    // 100, 800, 600).
    w->setGeometry(toLogical(Rect{x, y, x + width, y + height}, ratio));

    // The parameters live on this stack frame and are valid only while NcCreate is handled.
    const CreateParams params{param};
    sendMessage(handle, Msg::NcCreate, 0, reinterpret_cast<LParam>(&params));
    // The NcCreate handler may destroy the window; the caller then gets 0 rather than a dead
    // handle.
    if (!isWindow(handle))
        return 0;
    return handle;
}

bool destroyWindow(WindowHandle window)
{
    WindowRecord *rec = record(window);
    if (!rec || rec->destroying)
        return false;
    rec->destroying = true;
    // Destroy is sent while the record and widget still exist, so the handler can still read its
    // user data; the record is then looked up again, since the handler may have removed it.
    sendMessage(window, Msg::Destroy);
    rec = record(window);
    if (!rec)
        return true;
    QPointer<QWidget> w = rec->widget;
    forget(window);
    // Unbinding before hide keeps the Hide event from sending ShowWindow to the handle just
    // forgotten.
    if (auto *native = dynamic_cast<NativeWindow *>(w.data()))
        native->unbind();
    if (w) {
        w->hide();
        // Deferred: the destroy can come from inside one of this window's own event handlers.
        w->deleteLater();
    }
    return true;
}

bool isWindow(WindowHandle window)
{
    const WindowRecord *rec = record(window);
    // A handle counts only while its record exists and its widget is alive.
    return rec && rec->widget;
}

LResult sendMessage(WindowHandle window, Msg message, WParam wparam, LParam lparam)
{
    const WindowRecord *rec = record(window);
    if (!rec)
        return 0;
    const auto it = registry().classes.constFind(rec->className);
    // A window with no class name, or one whose class was unregistered, falls to defWindowProc, so
    // Close still destroys it.
    if (it == registry().classes.constEnd() || !it->windowClass.procedure)
        return defWindowProc(window, message, wparam, lparam);
    return it->windowClass.procedure(window, message, wparam, lparam);
}

LResult defWindowProc(WindowHandle window, Msg message, WParam, LParam)
{
    // Close is the only message with a default action; every message returns 0.
    if (message == Msg::Close)
        destroyWindow(window);
    return 0;
}

void setUserData(WindowHandle window, void *data)
{
    if (WindowRecord *rec = record(window))
        rec->userData = data;
}

void *userData(WindowHandle window)
{
    const WindowRecord *rec = record(window);
    return rec ? rec->userData : nullptr;
}

QWidget *widget(WindowHandle window)
{
    const WindowRecord *rec = record(window);
    return rec ? rec->widget.data() : nullptr;
}

WindowHandle handleOf(QWidget *w)
{
    if (!w)
        return 0;
    const auto it = registry().byWidget.constFind(w);
    if (it != registry().byWidget.constEnd())
        return it.value();
    // A widget not made by createWindow gets a record without a class: broadcasts skip it and its
    // messages go to defWindowProc.
    return addRecord(w, QString());
}

bool showWindow(WindowHandle window)
{
    QWidget *w = widget(window);
    if (!w)
        return false;
    const bool wasVisible = w->isVisible();
    // showNormal also restores a minimized or maximized window; a second call on a visible window
    // returns false.
    w->showNormal();
    return !wasVisible;
}

bool isWindowVisible(WindowHandle window)
{
    const QWidget *w = widget(window);
    return w && w->isVisible();
}

bool setWindowPos(WindowHandle window, const Rect &physical)
{
    QWidget *w = widget(window);
    if (!w)
        return false;
    w->setGeometry(toLogical(physical, ratioOf(w)));
    return true;
}

Rect windowRect(WindowHandle window)
{
    const QWidget *w = widget(window);
    return w ? toPhysical(w->geometry(), ratioOf(w)) : Rect{};
}

Rect clientRect(WindowHandle window)
{
    const QWidget *w = widget(window);
    if (!w)
        return {};
    const qreal ratio = ratioOf(w);
    return {0, 0, qRound(w->width() * ratio), qRound(w->height() * ratio)};
}

bool moveWindow(WindowHandle child, const Rect &physical, bool repaint)
{
    QWidget *w = widget(child);
    if (!w)
        return false;
    w->setGeometry(toLogical(physical, ratioOf(w)));
    if (repaint)
        w->update();
    return true;
}

bool setParent(WindowHandle child, WindowHandle parent)
{
    QWidget *c = widget(child);
    QWidget *p = widget(parent);
    if (!c)
        return false;
    // A null or unknown parent handle makes the child a top-level widget again.
    c->setParent(p);
    // setParent hides a widget; a child window keeps its visible style, so it shows with its parent.
    c->setVisible(true);
    return true;
}

bool setFocus(WindowHandle window)
{
    QWidget *w = widget(window);
    if (!w)
        return false;
    // As with a native child window, the keyboard focus inside it survives: a field within
    // that had the focus keeps it when the window is activated again. Only focus outside
    // the window (or none) moves to the window itself.
    QWidget *current = w->window()->focusWidget();
    // A focus widget is only kept when it lies inside the window itself, not merely inside the
    // same top-level.
    if (current && current != w && w->isAncestorOf(current)) {
        current->setFocus(Qt::ActiveWindowFocusReason);
        return true;
    }
    w->setFocus(Qt::OtherFocusReason);
    return true;
}

bool setWindowAttribute(WindowHandle window, int attribute, bool value)
{
    WindowRecord *rec = record(window);
    if (!rec)
        return false;
    // The value replaces any earlier one and is discarded with the record when the window is
    // forgotten.
    rec->attributes.insert(attribute, value);
    return true;
}

std::optional<bool> windowAttribute(WindowHandle window, int attribute)
{
    const WindowRecord *rec = record(window);
    if (!rec || !rec->attributes.contains(attribute))
        return std::nullopt;
    return rec->attributes.value(attribute);
}

MonitorHandle monitorFromPoint(int x, int y, MonitorDefault fallback)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QPoint point(x, y);
    // The point is physical and screens are tried in Qt's order, so when scaled rectangles overlap
    // the first screen listed wins.
    for (QScreen *s : screens) {
        if (physicalGeometry(s).contains(point))
            return s;
    }
    switch (fallback) {
    case MonitorDefault::Null:
        return nullptr;
    case MonitorDefault::Primary:
        return QGuiApplication::primaryScreen();
    case MonitorDefault::Nearest: {
        QScreen *best = nullptr;
        qint64 bestDistance = 0;
        for (QScreen *s : screens) {
            const QRect g = physicalGeometry(s);
            // Distance to the nearest edge, 0 inside; QRect::right() is the last column. For the
            // point (-10, 5) and a screen at (0, 0), dx is 10, dy is 0, and d is 100.
            const qint64 dx = std::max({g.left() - x, 0, x - g.right()});
            const qint64 dy = std::max({g.top() - y, 0, y - g.bottom()});
            const qint64 d = dx * dx + dy * dy;
            // The strict comparison keeps the earlier screen on a tie; with no screens this
            // returns null.
            if (!best || d < bestDistance) {
                best = s;
                bestDistance = d;
            }
        }
        return best;
    }
    }
    return nullptr;
}

MonitorHandle monitorFromWindow(WindowHandle window)
{
    const QWidget *w = widget(window);
    return w ? w->screen() : nullptr;
}

int dpiForMonitor(MonitorHandle monitor)
{
    const auto *screen = static_cast<const QScreen *>(monitor);
    if (!screen)
        return 96;
    // A ratio of 1.25 gives 120 and 1.5 gives 144.
    return static_cast<int>(std::lround(96.0 * screen->devicePixelRatio()));
}

int runMessageLoop()
{
    return QApplication::exec();
}

void postQuit(int code)
{
    // The loop started by runMessageLoop returns this code.
    QCoreApplication::exit(code);
}

void broadcastMessage(Msg message, WParam wparam, LParam lparam)
{
    // Handles are gathered before any send, because a procedure that creates or destroys a window
    // changes the hash under a live iterator.
    QList<WindowHandle> targets;
    for (auto it = registry().windows.cbegin(); it != registry().windows.cend(); ++it) {
        // Only windows with a class, those made by createWindow, receive the broadcast.
        if (!it->className.isEmpty())
            targets << it.key();
    }
    // A handler may destroy windows; each target is looked up again when its turn comes.
    for (const WindowHandle h : targets)
        sendMessage(h, message, wparam, lparam);
}

void *findOptionalSystemFunction(const QString &, const QString &)
{
    // No lookup is made: every call returns null.
    return nullptr;
}

} // namespace plat
