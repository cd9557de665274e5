#pragma once
// The contract between the engine (inside the Palvo program) and the application
// library (data/app.so). Both sides are built by the same compiler against the same
// shared Qt, so the host is a C++ interface; the entry points themselves are extern "C"
// so the engine can resolve them by name. No exception crosses this boundary.

#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace palvo {

class Messenger;
class TextureRegistry;

/// Application lifecycle states as the engine reports them.
enum class Lifecycle { Resumed, Inactive, Hidden, Paused, Detached };

QString lifecycleName(Lifecycle state);

} // namespace palvo

/// What the engine hands the application's entry.
class PalvoHost {
public:
    virtual ~PalvoHost() = default;

    /// Hands over the application's root widget; the engine hosts it in its view.
    virtual void setRoot(QWidget *root) = 0;
    /// The named method channels shared with the plug-ins.
    virtual palvo::Messenger *messenger() = 0;
    /// A facility a plug-in published under its channel name, or nullptr.
    /// The caller static_casts to the interface that name stands for (facilities.h).
    virtual QObject *facility(const QString &name) = 0;
    /// The same facility without waiting for its plug-in to load: ready gets it (nullptr:
    /// none) on the UI thread, at once when it is there, else once the plug-in's slow part
    /// has loaded off the UI thread. ready is dropped when context goes first.
    virtual void requestFacility(const QString &name, QObject *context, std::function<void(QObject *)> ready)
    {
        if (context && ready)
            ready(facility(name));
    }
    /// Absolute path of a file inside the asset folder.
    virtual QString assetPath(const QString &relative) const = 0;
    /// Lifecycle changes; the callback goes away with its context.
    virtual void onLifecycle(QObject *context, std::function<void(palvo::Lifecycle)> callback) = 0;
    /// The current lifecycle state.
    virtual palvo::Lifecycle lifecycle() const = 0;
    /// Latest-frame textures (video renderers).
    virtual palvo::TextureRegistry *textures() = 0;
    /// Asks for a new frame of the view.
    virtual void requestFrame() = 0;
};

extern "C" {
/// The default entry. argv holds the UTF-8 arguments without the program path.
/// Returns 0 when the application started.
using PalvoAppMainFn = int (*)(PalvoHost *host, int argc, const char *const *argv);
/// Optional: drops the application's singletons while QApplication and the plug-ins live.
using PalvoAppShutdownFn = void (*)();
}

#define PALVO_APP_MAIN_SYMBOL "palvo_app_main"
#define PALVO_APP_SHUTDOWN_SYMBOL "palvo_app_shutdown"
