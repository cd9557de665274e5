#pragma once
// The engine's host as a suite of the app library stands it in (setAppHost): facilities
// by channel name, every blocking lookup recorded, and, when asked, requests made without
// waiting held back as a facility whose module is still loading would hold them.

#include <palvo/host.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace palvo::test {

class FakeHost : public PalvoHost {
public:
    /// What each channel answers (a channel missing here has none).
    QMap<QString, QObject *> published;
    /// Every blocking lookup (facility()), in order: on the real engine the first one of a
    /// media facility loads its module on the calling thread.
    QStringList asked;
    /// Held requests are answered only by answerHeld(), as if their module were loading.
    bool holdRequests = false;

    void setRoot(QWidget *) override {}
    palvo::Messenger *messenger() override { return nullptr; }
    QObject *facility(const QString &name) override
    {
        asked << name;
        return published.value(name);
    }
    void requestFacility(const QString &name, QObject *context, std::function<void(QObject *)> ready) override
    {
        if (!holdRequests) {
            ready(published.value(name));
            return;
        }
        m_held.append(Held{name, context, std::move(ready)});
    }
    QString assetPath(const QString &relative) const override { return relative; }
    void onLifecycle(QObject *, std::function<void(palvo::Lifecycle)>) override {}
    palvo::Lifecycle lifecycle() const override { return palvo::Lifecycle::Resumed; }
    palvo::TextureRegistry *textures() override { return nullptr; }
    void requestFrame() override {}

    qsizetype heldCount() const { return m_held.size(); }
    /// The module has loaded: every held request gets its channel's facility now (those
    /// whose context went are dropped), and later ones are answered at once.
    void answerHeld()
    {
        holdRequests = false;
        const QList<Held> held = std::exchange(m_held, {});
        for (const Held &request : held) {
            if (request.context)
                request.ready(published.value(request.name));
        }
    }

private:
    struct Held {
        QString name;
        QPointer<QObject> context;
        std::function<void(QObject *)> ready;
    };
    QList<Held> m_held;
};

} // namespace palvo::test
