/*
 * Publishes a URL launcher facility that passes valid URLs to the desktop's default handler and
 * refuses invalid ones without asking it. The registrar also gets a handler that deletes the
 * facility.
 */
#include "url_launcher/url_launcher_plugin.h"

#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QDesktopServices>
#include <QPointer>

namespace {

class DesktopUrlLauncher final : public palvo::UrlLauncherFacility {
public:
    using palvo::UrlLauncherFacility::UrlLauncherFacility;
    bool openUrl(const QUrl &url) override
    {
        // An invalid URL returns false at once.
        if (!url.isValid())
            return false;
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

void RegisterUrlLaunchingPlugin(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
    QPointer<QObject> facility = new DesktopUrlLauncher;
    registrar->publishFacility(QString::fromLatin1(palvo::facility::kUrlLaunching), facility);
    registrar->setDestructionHandler([facility] { delete facility.data(); });
}
