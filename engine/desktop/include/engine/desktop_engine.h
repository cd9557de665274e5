#pragma once
// Our desktop engine: loads the application library, hosts its root widget in a view,
// schedules frames, and owns the messenger, the facility registry, the textures and the
// plug-in registrars. The runner reaches it only through the operations below; the
// application only through the PalvoHost the engine hands its entry. UI thread only.

#include "plat/window.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <functional>

class DesktopPluginRegistrar;
class PalvoHost;

namespace palvo {
class Messenger;
class TextureRegistry;
enum class Lifecycle;
} // namespace palvo

namespace palvo::engine {
class DesktopEngine;
class DesktopViewController;
class DesktopView;
} // namespace palvo::engine

using DesktopEngineRef = palvo::engine::DesktopEngine *;
using DesktopViewControllerRef = palvo::engine::DesktopViewController *;
using DesktopViewRef = palvo::engine::DesktopView *;

/// What an engine is created from. Relative paths are taken from the program's folder.
struct DesktopEngineProperties {
    QString assetsPath;
    QString icuDataPath;  // kept for the record: Qt uses the system's ICU, so it may be absent
    QString appLibraryPath;
    QString entryPoint;   // empty: the default entry symbol
    int entryArgumentCount = 0;
    const char *const *entryArguments = nullptr; // UTF-8, without the program path
    std::array<int, 5> engineSettings{};
};

/// nullptr when the asset folder, the library or its entry is missing.
DesktopEngineRef DesktopEngineCreate(const DesktopEngineProperties &properties);
/// Frees an engine that no controller took over.
void DesktopEngineDestroy(DesktopEngineRef engine);
/// Takes the engine over; nullptr without an engine. The application entry is started from
/// the event loop afterwards, so plug-ins and the next-frame callback are in place first.
DesktopViewControllerRef DesktopViewControllerCreate(int width, int height, DesktopEngineRef engine);
DesktopEngineRef DesktopViewControllerGetEngine(DesktopViewControllerRef controller);
DesktopViewRef DesktopViewControllerGetView(DesktopViewControllerRef controller);
plat::WindowHandle DesktopViewGetHWND(DesktopViewRef view);
/// Offers a top-level window message to the plug-ins' delegates and the lifecycle mapper.
/// True when one claimed it; *result then holds its result.
bool DesktopViewControllerHandleTopLevelWindowProc(DesktopViewControllerRef controller, plat::WindowHandle window,
                                                  plat::Msg message, plat::WParam wparam, plat::LParam lparam,
                                                  plat::LResult *result);
/// Asks for a frame; before the application has a root it stays pending.
void DesktopViewControllerForceRedraw(DesktopViewControllerRef controller);
/// Stops frames, runs the application's shutdown entry, deletes the view (deferred), runs the
/// plug-ins' destruction handlers in reverse order and drops the messenger. The application
/// library stays loaded.
void DesktopViewControllerDestroy(DesktopViewControllerRef controller);

using DesktopNextFrameCallback = void (*)(void *userData);
/// Runs once after the next frame is drawn.
void DesktopEngineSetNextFrameCallback(DesktopEngineRef engine, DesktopNextFrameCallback callback, void *userData);
/// Re-applies the application font and lays the view out again. Qt 6.4 has no public way to
/// rescan the system's fonts, so fonts installed while the program runs appear after a restart.
void DesktopEngineReloadSystemFonts(DesktopEngineRef engine);
DesktopPluginRegistrar *DesktopEngineGetPluginRegistrar(DesktopEngineRef engine, const char *pluginName);
palvo::Messenger *DesktopEngineGetMessenger(DesktopEngineRef engine);
palvo::TextureRegistry *DesktopEngineGetTextures(DesktopEngineRef engine);

int DesktopGetDpiForMonitor(plat::MonitorHandle monitor);
/// Flushes the standard streams after they were reopened on a new console.
void DesktopResyncOutputStreams();

// --- observation (diagnostics and tests) -------------------------------------------------

/// Receives "registrar:<name>", "entry", "fonts_reloaded", "app_shutdown", "destroy:<name>" and
/// "messenger_dropped" as they happen. An empty function removes the hook.
void DesktopEngineSetTraceHook(std::function<void(const QString &event)> hook);
int DesktopEngineFontReloadCount(DesktopEngineRef engine);
palvo::Lifecycle DesktopEngineLifecycle(DesktopEngineRef engine);
/// The host the application's entry is handed: what the application asks the engine.
PalvoHost *DesktopEngineHost(DesktopEngineRef engine);
/// The view's widget (it fills the host window's client area).
QWidget *DesktopViewWidget(DesktopViewRef view);
