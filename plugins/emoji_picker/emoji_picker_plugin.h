/*
 * Registration entry for the emoji picker plug-in, given the application's registrar.
 */
#pragma once

class DesktopPluginRegistrar;

void RegisterEmojiPickerPlugin(DesktopPluginRegistrar *registrar);
