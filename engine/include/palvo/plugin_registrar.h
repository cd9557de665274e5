#pragma once
// What the engine hands each native plug-in at registration. The engine owns the
// registrar; it lives until the engine's teardown has run the destruction handler.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace palvo {
class Messenger;
class TextureRegistry;
} // namespace palvo

class DesktopPluginRegistrar {
public:
    using DestructionHandler = std::function<void()>;
    /// Offered each top-level window message first; a value claims the message and is its result.
    /// `message` is the platform layer's message number (plat::Msg).
    using WindowProcDelegate =
        std::function<std::optional<qintptr>(quintptr window, int message, quintptr wparam, qintptr lparam)>;

    virtual ~DesktopPluginRegistrar() = default;

    /// The registrar name the plug-in was registered under.
    virtual QString name() const = 0;
    virtual palvo::Messenger *messenger() = 0;
    virtual palvo::TextureRegistry *textures() = 0;
    /// Publishes a facility under its channel name (facilities.h). The plug-in keeps ownership
    /// and deletes it in its destruction handler; the registry forgets it when it is deleted.
    virtual void publishFacility(const QString &channel, QObject *facility) = 0;
    /// Publishes a facility when the application first asks for it: load runs once, at the
    /// first lookup of channel, and publishes the facility (publishFacility) or nothing. A
    /// plug-in whose libraries the first frame does not need loads them then. A registrar
    /// without lookups of its own runs load at once. prefetch, when given, is the slow part
    /// of load that may run on any thread (loading the plug-in's module): an application
    /// that asks for the facility without waiting has it run on a worker before load.
    virtual void publishFacilityOnDemand(const QString &channel, std::function<void()> load,
                                         std::function<void()> prefetch = {})
    {
        Q_UNUSED(channel);
        Q_UNUSED(prefetch);
        if (load)
            load();
    }
    /// Runs once at engine teardown, after the application's shutdown entry, in reverse
    /// registration order.
    virtual void setDestructionHandler(DestructionHandler handler) = 0;
    virtual void addTopLevelWindowProcDelegate(WindowProcDelegate delegate) = 0;
    /// The engine's view (the parent for dialogs); nullptr before it exists.
    virtual QWidget *view() = 0;
};
