#include "core_services/core_services_plugin.h"

#include "palvo/plugin_registrar.h"

// The vendor SDK these core services stand for does not exist on this platform, and the
// application never calls them: the plug-in only keeps its place in the registration
// order and serves nothing.
void RegisterCoreServicesPlugin(DesktopPluginRegistrar *registrar)
{
    if (registrar)
        registrar->setDestructionHandler([] {});
}
