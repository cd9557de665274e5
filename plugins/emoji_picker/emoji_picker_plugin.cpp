#include "emoji_picker/emoji_picker_plugin.h"

#include "palvo/plugin_registrar.h"

// The application's emoji panel is a widget of its own and never addresses this channel;
// the plug-in only keeps its place in the registration order and serves nothing.
void RegisterEmojiPickerPlugin(DesktopPluginRegistrar *registrar)
{
    if (registrar)
        registrar->setDestructionHandler([] {});
}
