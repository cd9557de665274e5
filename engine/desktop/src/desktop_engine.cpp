/*
 * Implements the desktop engine behind the header's C-style functions. DesktopEngineCreate
 * resolves paths against the program folder, loads the application library and looks up its entry
 * and its shutdown symbol, which may be absent. DesktopViewControllerCreate pairs the engine with
 * a DesktopView and queues the entry for a later loop turn. The engine serves the application as
 * its PalvoHost, merges frame requests into one queued draw, and offers window messages to plug-in
 * delegates before mapping them to lifecycle states. Destroying the controller runs the ordered
 * teardown.
 */
#include "engine/desktop_engine.h"

#include "engine_services.h"
#include "palvo/fonts.h"
#include "palvo/host.h"
#include "palvo/plugin_registrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include <sys/mman.h>

Q_LOGGING_CATEGORY(lcEngine, "palvo.engine")

namespace {

// Time in milliseconds after a successful entry before warning that no root widget exists.
constexpr int kNoRootWarningMs = 10000;

/// Memory of its own mapping, asked for in huge pages, unmapped with the image.
struct FrameMapping {
    // The exact start and length mapAligned kept, handed to the image's cleanup function so it
    // unmaps precisely that range.
    void *start = nullptr;
    size_t bytes = 0;
};

/// bytes (a multiple of alignment) mapped at an aligned address, or nullptr.
void *mapAligned(size_t bytes, size_t alignment)
{
    // Mapping one extra alignment ensures an aligned start followed by bytes fits inside, after
    // which the unused head and tail are unmapped. Example: 4 MiB at 2 MiB alignment maps 6 MiB;
    // if raw lies 4 KiB past a boundary, the head is 2 MiB−4 KiB and the tail 4 KiB.
    const size_t span = bytes + alignment;
    void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto first = reinterpret_cast<uintptr_t>(raw);
    // Rounding up with a mask requires alignment to be a power of two.
    const uintptr_t start = (first + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (start > first)
        munmap(raw, start - first);
    if (const uintptr_t end = start + bytes; first + span > end)
        munmap(reinterpret_cast<void *>(end), first + span - end);
    return reinterpret_cast<void *>(start);
}

/// A transparent frame of this many device pixels, for the one frame drawn while the window
/// is hidden. Its memory is a mapping of its own in huge pages where the system grants them:
/// touching a window's worth of fresh small pages (some nine hundred faults) costs more than
/// the whole drawing of the first screen, two huge pages almost nothing. Unmapped with the
/// image, so none of it stays with the process.
QImage hiddenFrame(const QSize &pixels)
{
    constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
    // Four bytes per pixel with rows packed, so bytesPerLine is also the stride given to QImage.
    const qsizetype bytesPerLine = qsizetype(pixels.width()) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(pixels.height());
#ifdef MADV_HUGEPAGE
    constexpr size_t kHugePage = size_t(2) << 20;
    // Rounded up to whole huge pages. Example: 1920×1080 takes 8,294,400 bytes, which becomes four
    // 2 MiB pages (8,388,608 bytes).
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (void *memory = mapAligned(rounded, kHugePage)) {
        madvise(memory, rounded, MADV_HUGEPAGE); // advice only: small pages when refused
        auto *mapping = new FrameMapping{memory, rounded};
        // The image borrows the memory; Qt calls the cleanup function with mapping when the last
        // image sharing this data is destroyed, releasing both the range and its descriptor.
        QImage image(static_cast<uchar *>(memory), pixels.width(), pixels.height(), bytesPerLine, kFormat,
                     [](void *info) {
                         auto *m = static_cast<FrameMapping *>(info);
                         munmap(m->start, m->bytes);
                         delete m;
                     },
                     mapping);
        image.fill(Qt::transparent);
        return image;
    }
#endif
    // Used when huge-page advice is not available or the mapping failed: an ordinary heap-backed
    // image.
    QImage image(pixels, kFormat);
    image.fill(Qt::transparent);
    return image;
}

std::function<void(const QString &)> &traceHook()
{
    // One hook for the whole process, shared by every engine.
    static std::function<void(const QString &)> hook;
    return hook;
}

void trace(const QString &event)
{
    // An empty function means no hook, so events are dropped.
    if (const auto &hook = traceHook())
        hook(event);
}

QString fromProgramFolder(const QString &path)
{
    // Empty and absolute paths pass through unchanged; a relative "assets" becomes the program
    // folder's "assets", with "." and ".." segments resolved.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(path));
}

} // namespace

namespace palvo::engine {

class DesktopEngine;

/// The view: a plain child widget that fills the host window and holds the app's root.
class DesktopView final : public QWidget {
public:
    // A zero-margin, zero-spacing layout lets the root fill the view; strong focus lets the view
    // take focus and hand it to the root.
    DesktopView()
    {
        setObjectName(QStringLiteral("engineView"));
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    void setRoot(QWidget *root)
    {
        // Replacing the root schedules the old one for deletion on a later loop turn.
        if (m_root && m_root != root)
            m_root->deleteLater();
        m_root = root;
        root->setParent(this);
        layout()->addWidget(root);
        root->show();
        // Focus given to the view goes to the root.
        setFocusProxy(root);
    }
    QWidget *root() const { return m_root; }

private:
    // Guarded, so root() reads null once the root widget is destroyed elsewhere.
    QPointer<QWidget> m_root;
};

// One handle per plug-in name: forwards every service to its engine and keeps a single destruction
// handler.
class Registrar final : public DesktopPluginRegistrar {
public:
    Registrar(DesktopEngine *engine, QString name) : m_engine(engine), m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    palvo::Messenger *messenger() override;
    palvo::TextureRegistry *textures() override;
    void publishFacility(const QString &channel, QObject *facility) override;
    void publishFacilityOnDemand(const QString &channel, std::function<void()> load,
                                 std::function<void()> prefetch = {}) override;
    void setDestructionHandler(DestructionHandler handler) override { m_onDestroy = std::move(handler); }
    void addTopLevelWindowProcDelegate(WindowProcDelegate delegate) override;
    QWidget *view() override;

    void runDestructionHandler()
    {
        // The handler is moved out before it runs, so it runs at most once even if it is called
        // again.
        auto handler = std::move(m_onDestroy);
        m_onDestroy = nullptr;
        if (handler)
            handler();
    }

private:
    DesktopEngine *m_engine;
    QString m_name;
    DestructionHandler m_onDestroy;
};

class DesktopEngine final : public QObject, public PalvoHost {
public:
    DesktopEngine(const DesktopEngineProperties &properties, PalvoAppMainFn entry, PalvoAppShutdownFn shutdown)
        : m_assetsPath(properties.assetsPath), m_entry(entry), m_shutdown(shutdown)
    {
        // Arguments are copied into owned byte arrays; null entries become empty strings, and a
        // null array means no arguments.
        for (int i = 0; i < properties.entryArgumentCount && properties.entryArguments; ++i)
            m_arguments.emplace_back(properties.entryArguments[i] ? properties.entryArguments[i] : "");
    }
    ~DesktopEngine() override = default;

    // --- PalvoHost -------------------------------------------------------------------
    void setRoot(QWidget *root) override
    {
        // A null root, a missing view or a stopped engine makes this a no-op.
        if (!root || !m_view || m_stopped)
            return;
        m_view->setRoot(root);
        scheduleFrame();
    }
    palvo::Messenger *messenger() override { return &m_messenger; }
    QObject *facility(const QString &name) override { return m_facilities.find(name); }
    void requestFacility(const QString &name, QObject *context, std::function<void(QObject *)> ready) override
    {
        m_facilities.request(name, context, std::move(ready));
    }
    QString assetPath(const QString &relative) const override { return QDir(m_assetsPath).filePath(relative); }
    void onLifecycle(QObject *context, std::function<void(palvo::Lifecycle)> callback) override
    {
        // hasContext tells a listener whose context later died (the guarded pointer reads null)
        // apart from one registered without a context.
        m_lifecycleListeners.push_back({context, context != nullptr, std::move(callback)});
    }
    palvo::Lifecycle lifecycle() const override { return m_lifecycle; }
    palvo::TextureRegistry *textures() override { return &m_textures; }
    void requestFrame() override { scheduleFrame(); }

    // --- engine --------------------------------------------------------------------------
    void attachView(DesktopView *view)
    {
        m_view = view;
        // Queued: the runner registers the plug-ins and installs the next-frame callback
        // right after the controller exists; the entry must not run (and draw) before that.
        QMetaObject::invokeMethod(this, [this] { startApp(); }, Qt::QueuedConnection);
    }
    DesktopView *view() const { return m_view; }

    DesktopPluginRegistrar *registrar(const QString &name)
    {
        // Repeated names return the same registrar. Creation order matters because shutdown
        // destroys registrars in reverse.
        for (const auto &r : m_registrars) {
            if (r->name() == name)
                return r.get();
        }
        m_registrars.push_back(std::make_unique<Registrar>(this, name));
        trace(QStringLiteral("registrar:") + name);
        return m_registrars.back().get();
    }
    FacilityRegistry &facilities() { return m_facilities; }
    void addDelegate(DesktopPluginRegistrar::WindowProcDelegate d) { m_delegates.push_back(std::move(d)); }

    void addNextFrameCallback(DesktopNextFrameCallback cb, void *data)
    {
        // A null callback is ignored.
        if (cb)
            m_nextFrame.push_back({cb, data});
    }
    void scheduleFrame()
    {
        if (m_stopped)
            return;
        // Without a root, the request is only remembered: startApp, or the next scheduleFrame call
        // after setRoot, turns it into a real frame.
        if (!m_view || !m_view->root()) {
            m_framePending = true;
            return;
        }
        // Requests made before the queued draw runs merge into that one frame.
        if (m_frameScheduled)
            return;
        m_frameScheduled = true;
        // Frames happen on loop turns only, never inside the caller.
        QMetaObject::invokeMethod(this, [this] { drawFrame(); }, Qt::QueuedConnection);
    }

    bool handleWindowMessage(plat::WindowHandle window, plat::Msg message, plat::WParam wparam, plat::LParam lparam,
                             plat::LResult *result)
    {
        for (const auto &d : m_delegates) {
            // The first delegate returning a value claims the message, and later delegates never
            // see it.
            if (const auto r = d(window, static_cast<int>(message), wparam, lparam)) {
                if (result)
                    *result = *r;
                return true;
            }
        }
        // Only unclaimed messages reach the lifecycle mapping.
        observeLifecycle(message, wparam);
        return false;
    }

    void reloadFonts()
    {
        ++m_fontReloads;
        trace(QStringLiteral("fonts_reloaded"));
        palvo::applyApplicationFonts();
        if (m_view) {
            // A posted layout request makes the layout recompute with the new font metrics on a
            // later turn.
            QCoreApplication::postEvent(m_view, new QEvent(QEvent::LayoutRequest));
            m_view->update();
        }
    }
    int fontReloads() const { return m_fontReloads; }

    void shutdown()
    {
        // Once stopped, setRoot, scheduleFrame, startApp and drawFrame return early; next-frame
        // callbacks still waiting are dropped without running.
        m_stopped = true;
        m_nextFrame.clear();
        // A plug-in nobody used is not loaded for the teardown.
        m_facilities.dropOnDemand();
        // Listeners learn of Detached before the application's shutdown entry runs.
        setLifecycle(palvo::Lifecycle::Detached);
        // The shutdown entry runs only for an application whose entry was started.
        if (m_started && m_shutdown) {
            // The app's singletons (sockets, players, pipelines) go here, while QApplication
            // and the plug-ins still live.
            try {
                m_shutdown();
            } catch (...) {
                qCCritical(lcEngine) << "the application's shutdown threw";
            }
            trace(QStringLiteral("app_shutdown"));
        }
        if (m_view) {
            // Deferred: the teardown may run inside one of the view's own event handlers.
            m_view->hide();
            m_view->deleteLater();
        }
        // Registrars are destroyed in reverse creation order, so a plug-in registered later is
        // torn down first.
        for (auto it = m_registrars.rbegin(); it != m_registrars.rend(); ++it) {
            (*it)->runDestructionHandler();
            trace(QStringLiteral("destroy:") + (*it)->name());
        }
        // From here on, window messages reach no delegate and lifecycle changes reach no listener.
        m_delegates.clear();
        m_lifecycleListeners.clear();
    }

private:
    struct LifecycleListener {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(palvo::Lifecycle)> callback;
    };
    struct FrameCallback {
        DesktopNextFrameCallback callback;
        void *data;
    };

    void startApp()
    {
        if (m_stopped)
            return;
        // A null-terminated argv as for a C main; its pointers stay valid because m_arguments
        // outlives the call.
        std::vector<const char *> argv;
        argv.reserve(m_arguments.size() + 1);
        for (const QByteArray &a : m_arguments)
            argv.push_back(a.constData());
        argv.push_back(nullptr);
        // Set before the call, so teardown still runs the shutdown entry after an entry that threw
        // or failed.
        m_started = true;
        trace(QStringLiteral("entry"));
        // Starting at 1 makes a throwing entry count as a failure.
        int code = 1;
        try {
            code = m_entry(this, static_cast<int>(m_arguments.size()), argv.data());
        } catch (...) {
            qCCritical(lcEngine) << "the application's entry threw";
        }
        if (code != 0) {
            // The window only shows after a frame of the app's root; without a started app
            // nothing could ever be closed, so end the loop with a failure instead.
            qCCritical(lcEngine) << "the application's entry failed with" << code;
            QCoreApplication::exit(1);
            return;
        }
        // Serves a frame asked for before the entry ran; if there is still no root, it stays
        // pending.
        if (m_framePending)
            scheduleFrame();
        // The window stays hidden until the root's first frame: say so when none comes.
        QTimer::singleShot(kNoRootWarningMs, this, [this] {
            if (!m_stopped && m_view && !m_view->root())
                qCWarning(lcEngine) << "the application has not set a root yet: the window stays hidden";
        });
    }

    void drawFrame()
    {
        // Both flags are cleared first, so a request made during drawing or from a callback
        // schedules a fresh frame.
        m_frameScheduled = false;
        m_framePending = false;
        if (m_stopped || !m_view)
            return;
        if (!m_view->window()->isVisible()) {
            // A hidden widget never paints: draw the first frame offscreen.
            const qreal ratio = m_view->devicePixelRatioF();
            // Size in device pixels, at least 1×1, so a zero-sized view still yields a valid
            // image. Example: 800×600 at ratio 1.5 gives 1200×900.
            QImage image = hiddenFrame((m_view->size() * ratio).expandedTo(QSize(1, 1)));
            image.setDevicePixelRatio(ratio);
            m_view->render(&image);
        } else {
            m_view->repaint();
        }
        // Callbacks are taken out before any runs, so a callback registered now waits for the
        // following frame.
        auto callbacks = std::move(m_nextFrame);
        m_nextFrame.clear();
        for (const auto &cb : callbacks)
            cb.callback(cb.data);
    }

    void observeLifecycle(plat::Msg message, plat::WParam wparam)
    {
        switch (message) {
        case plat::Msg::Activate:
            // A non-zero wparam means activation (Resumed); zero means deactivation (Inactive).
            setLifecycle(wparam ? palvo::Lifecycle::Resumed : palvo::Lifecycle::Inactive);
            break;
        case plat::Msg::Size:
            // Minimizing hides; any other size change while Hidden counts as restored, and size
            // changes otherwise leave the state alone.
            if (wparam == static_cast<plat::WParam>(plat::SizeKind::Minimized))
                setLifecycle(palvo::Lifecycle::Hidden);
            else if (m_lifecycle == palvo::Lifecycle::Hidden)
                setLifecycle(palvo::Lifecycle::Resumed);
            break;
        case plat::Msg::ShowWindow:
            setLifecycle(wparam ? palvo::Lifecycle::Resumed : palvo::Lifecycle::Hidden);
            break;
        default:
            break;
        }
    }

    void setLifecycle(palvo::Lifecycle state)
    {
        // Re-entering the current state notifies no one.
        if (state == m_lifecycle)
            return;
        m_lifecycle = state;
        // Listeners may add listeners; iterate over a copy, drop those whose context died.
        std::erase_if(m_lifecycleListeners, [](const LifecycleListener &l) { return l.hasContext && !l.context; });
        const auto listeners = m_lifecycleListeners;
        for (const auto &l : listeners) {
            if (!l.hasContext || l.context)
                l.callback(state);
        }
    }

    QString m_assetsPath;
    PalvoAppMainFn m_entry;
    PalvoAppShutdownFn m_shutdown;
    // Owned copies of the entry arguments; argv built in startApp points into them.
    std::vector<QByteArray> m_arguments;

    EngineMessenger m_messenger;
    FacilityRegistry m_facilities;
    EngineTextures m_textures;
    std::vector<std::unique_ptr<Registrar>> m_registrars;
    std::vector<DesktopPluginRegistrar::WindowProcDelegate> m_delegates;
    std::vector<LifecycleListener> m_lifecycleListeners;
    std::vector<FrameCallback> m_nextFrame;

    QPointer<DesktopView> m_view;
    // Resumed until a window message or shutdown says otherwise.
    palvo::Lifecycle m_lifecycle = palvo::Lifecycle::Resumed;
    bool m_started = false;
    bool m_stopped = false;
    // True while a draw is queued and has not yet run.
    bool m_frameScheduled = false;
    // True when a frame was asked for while no root existed.
    bool m_framePending = false;
    int m_fontReloads = 0;
};

palvo::Messenger *Registrar::messenger() { return m_engine->messenger(); }
palvo::TextureRegistry *Registrar::textures() { return m_engine->textures(); }
void Registrar::publishFacility(const QString &channel, QObject *facility)
{
    m_engine->facilities().publish(channel, facility);
}
void Registrar::publishFacilityOnDemand(const QString &channel, std::function<void()> load,
                                        std::function<void()> prefetch)
{
    m_engine->facilities().publishOnDemand(channel, std::move(load), std::move(prefetch));
}
void Registrar::addTopLevelWindowProcDelegate(WindowProcDelegate delegate)
{
    m_engine->addDelegate(std::move(delegate));
}
QWidget *Registrar::view() { return m_engine->view(); }

class DesktopViewController {
public:
    DesktopViewController(std::unique_ptr<DesktopEngine> engine, int width, int height)
        : m_engine(std::move(engine)), m_view(new DesktopView)
    {
        // Physical pixels in; the view is sized in logical pixels once it has a parent.
        const qreal ratio = m_view->devicePixelRatioF();
        // Example: 1280×720 physical pixels at ratio 2 give a 640×360 view.
        m_view->resize(qRound(width / ratio), qRound(height / ratio));
        m_handle = plat::handleOf(m_view);
        // Queues startApp, so the runner's plug-in registration and next-frame callback, done
        // right after this constructor, come first.
        m_engine->attachView(m_view);
    }
    ~DesktopViewController()
    {
        // Teardown runs while the engine and its messenger still exist; deleting the engine then
        // drops the messenger.
        m_engine->shutdown();
        m_engine.reset();
        trace(QStringLiteral("messenger_dropped"));
    }
    DesktopEngine *engine() const { return m_engine.get(); }
    DesktopView *view() const { return m_view; }
    plat::WindowHandle handle() const { return m_handle; }

private:
    std::unique_ptr<DesktopEngine> m_engine;
    QPointer<DesktopView> m_view;
    plat::WindowHandle m_handle = 0;
};

} // namespace palvo::engine

using palvo::engine::DesktopEngine;
using palvo::engine::DesktopViewController;

DesktopEngineRef DesktopEngineCreate(const DesktopEngineProperties &properties)
{
    // Copied so that the entry point, arguments and settings pass through while only the paths are
    // resolved.
    DesktopEngineProperties resolved = properties;
    resolved.assetsPath = fromProgramFolder(properties.assetsPath);
    resolved.icuDataPath = fromProgramFolder(properties.icuDataPath);
    resolved.appLibraryPath = fromProgramFolder(properties.appLibraryPath);

    if (!QFileInfo(resolved.assetsPath).isDir()) {
        qCCritical(lcEngine) << "asset folder missing:" << resolved.assetsPath;
        return nullptr;
    }
    // A missing ICU file is logged at debug level only and does not stop creation.
    if (!QFileInfo::exists(resolved.icuDataPath))
        qCDebug(lcEngine) << "no ICU data file (Qt uses the system's ICU):" << resolved.icuDataPath;

    // Never unloaded: the app's code and static data must outlive every object it made.
    QLibrary library(resolved.appLibraryPath);
    if (!library.load()) {
        qCCritical(lcEngine) << "cannot load the application:" << library.errorString();
        return nullptr;
    }
    const QByteArray entryName =
        resolved.entryPoint.isEmpty() ? QByteArrayLiteral(PALVO_APP_MAIN_SYMBOL) : resolved.entryPoint.toUtf8();
    const auto entry = reinterpret_cast<PalvoAppMainFn>(library.resolve(entryName.constData()));
    if (!entry) {
        qCCritical(lcEngine) << "no entry" << entryName << "in" << resolved.appLibraryPath;
        return nullptr;
    }
    // The shutdown symbol may be absent; the pointer is then null and teardown skips it.
    const auto shutdown = reinterpret_cast<PalvoAppShutdownFn>(library.resolve(PALVO_APP_SHUTDOWN_SYMBOL));
    return new DesktopEngine(resolved, entry, shutdown);
}

void DesktopEngineDestroy(DesktopEngineRef engine)
{
    // Deleting null is allowed.
    delete engine;
}

DesktopViewControllerRef DesktopViewControllerCreate(int width, int height, DesktopEngineRef engine)
{
    if (!engine)
        return nullptr;
    // The controller owns the engine from here on; it is freed through
    // DesktopViewControllerDestroy.
    return new DesktopViewController(std::unique_ptr<DesktopEngine>(engine), width, height);
}

DesktopEngineRef DesktopViewControllerGetEngine(DesktopViewControllerRef controller)
{
    return controller ? controller->engine() : nullptr;
}

DesktopViewRef DesktopViewControllerGetView(DesktopViewControllerRef controller)
{
    return controller ? controller->view() : nullptr;
}

plat::WindowHandle DesktopViewGetHWND(DesktopViewRef view)
{
    return view ? plat::handleOf(view) : 0;
}

bool DesktopViewControllerHandleTopLevelWindowProc(DesktopViewControllerRef controller, plat::WindowHandle window,
                                                  plat::Msg message, plat::WParam wparam, plat::LParam lparam,
                                                  plat::LResult *result)
{
    // A null controller leaves the message unclaimed.
    return controller && controller->engine()->handleWindowMessage(window, message, wparam, lparam, result);
}

void DesktopViewControllerForceRedraw(DesktopViewControllerRef controller)
{
    if (controller)
        controller->engine()->scheduleFrame();
}

void DesktopViewControllerDestroy(DesktopViewControllerRef controller)
{
    delete controller;
}

void DesktopEngineSetNextFrameCallback(DesktopEngineRef engine, DesktopNextFrameCallback callback, void *userData)
{
    if (engine)
        engine->addNextFrameCallback(callback, userData);
}

void DesktopEngineReloadSystemFonts(DesktopEngineRef engine)
{
    if (engine)
        engine->reloadFonts();
}

DesktopPluginRegistrar *DesktopEngineGetPluginRegistrar(DesktopEngineRef engine, const char *pluginName)
{
    // The name is taken as UTF-8; a null engine or name yields null.
    return engine && pluginName ? engine->registrar(QString::fromUtf8(pluginName)) : nullptr;
}

palvo::Messenger *DesktopEngineGetMessenger(DesktopEngineRef engine)
{
    return engine ? engine->messenger() : nullptr;
}

palvo::TextureRegistry *DesktopEngineGetTextures(DesktopEngineRef engine)
{
    return engine ? engine->textures() : nullptr;
}

int DesktopGetDpiForMonitor(plat::MonitorHandle monitor)
{
    return plat::dpiForMonitor(monitor);
}

void DesktopResyncOutputStreams()
{
    // Our output goes through stdio and Qt's message handler, which writes to stderr:
    // after the descriptors were reopened only the buffers need flushing.
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::cerr.flush();
}

void DesktopEngineSetTraceHook(std::function<void(const QString &)> hook)
{
    traceHook() = std::move(hook);
}

int DesktopEngineFontReloadCount(DesktopEngineRef engine)
{
    return engine ? engine->fontReloads() : 0;
}

palvo::Lifecycle DesktopEngineLifecycle(DesktopEngineRef engine)
{
    // A null engine reports Detached.
    return engine ? engine->lifecycle() : palvo::Lifecycle::Detached;
}

PalvoHost *DesktopEngineHost(DesktopEngineRef engine)
{
    // The engine converts to its PalvoHost base; null stays null.
    return engine;
}

QWidget *DesktopViewWidget(DesktopViewRef view)
{
    // The view is itself the widget, so a plain upcast suffices.
    return view;
}
