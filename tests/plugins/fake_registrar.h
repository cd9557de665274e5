/*
 * Stands in for the engine's registrar so a test can register one plug-in, fetch what it published
 * by channel name, and later run its destruction handler; everything else it serves is null or
 * ignored.
 */
#pragma once
// A registrar of our own for driving one plug-in without the engine.

#include "palvo/plugin_registrar.h"

#include <QHash>
#include <QPointer>

class FakeRegistrar final : public DesktopPluginRegistrar {
public:
    ~FakeRegistrar() override { destroy(); }
    QString name() const override { return QStringLiteral("TestRegistrar"); }
    palvo::Messenger *messenger() override { return nullptr; }
    palvo::TextureRegistry *textures() override { return nullptr; }
    void publishFacility(const QString &channel, QObject *facility) override { facilities.insert(channel, facility); }
    void setDestructionHandler(DestructionHandler handler) override { onDestroy = std::move(handler); }
    void addTopLevelWindowProcDelegate(WindowProcDelegate) override {}
    QWidget *view() override { return nullptr; }

    template <typename T>
    T *facility(const char *channel) const
    {
        return static_cast<T *>(facilities.value(QString::fromLatin1(channel)).data());
    }
    void destroy()
    {
        // Moves the handler out before calling it, so a second destroy, including the one in the
        // destructor, runs nothing.
        if (auto handler = std::move(onDestroy))
            handler();
        onDestroy = nullptr;
    }

    QHash<QString, QPointer<QObject>> facilities;
    DestructionHandler onDestroy;
};
