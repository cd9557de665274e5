/*
 * Publishes a user-verification facility that reports itself unavailable and fails every
 * verification without prompting. The registrar also gets a destruction handler that deletes the
 * facility.
 */
#include "local_auth/local_auth_plugin.h"

#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QPointer>

namespace {

/// There is no system sign-in prompt on this platform: never available, never passes.
class UnavailableVerification final : public palvo::UserVerificationFacility {
public:
    using palvo::UserVerificationFacility::UserVerificationFacility;
    bool available() const override { return false; }
    QCoro::Task<bool> verify(QString) override { co_return false; }
};

} // namespace

void RegisterLocalAuthenticationPlugin(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
    // Held by QPointer, so the handler deletes nothing once the facility is already gone.
    QPointer<QObject> facility = new UnavailableVerification;
    registrar->publishFacility(QString::fromLatin1(palvo::facility::kLocalAuthentication), facility);
    registrar->setDestructionHandler([facility] { delete facility.data(); });
}
