#pragma once
// Named method channels between the application and the plug-ins.

#include <QString>
#include <QVariant>
#include <functional>

namespace palvo {

struct MethodResult {
    bool ok = false;
    QVariant value;
    QString errorCode;    // "not_implemented" when nobody handles the channel
    QString errorMessage;

    static MethodResult success(const QVariant &v) { return {true, v, {}, {}}; }
    static MethodResult failure(const QString &code, const QString &message = {})
    {
        return {false, {}, code, message};
    }
};

class Messenger {
public:
    using Reply = std::function<void(const MethodResult &)>;
    using Handler = std::function<void(const QString &method, const QVariant &arguments, Reply reply)>;

    virtual ~Messenger() = default;
    /// Calls a method; the reply always comes, asynchronously or at once.
    /// A channel nobody handles fails at once with "not_implemented".
    virtual void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                              Reply reply) = 0;
    /// Installs (or with an empty handler removes) the handler of a channel.
    virtual void setMethodHandler(const QString &channel, Handler handler) = 0;
};

} // namespace palvo
