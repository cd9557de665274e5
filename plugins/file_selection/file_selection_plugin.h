#pragma once

#include "palvo/facilities.h"

#include <QStringList>

class DesktopPluginRegistrar;

void RegisterFileSelectionPlugin(DesktopPluginRegistrar *registrar);

namespace palvo::plugins {
/// Name filters for the open-file dialog: "Images (*.png *.jpg)"; no extensions = "(*)".
QStringList fileDialogNameFilters(const QList<palvo::FileFilter> &filters);
} // namespace palvo::plugins
