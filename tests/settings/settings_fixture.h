#pragma once
// A window for the settings screens: the suites' window with an opener page at the
// bottom, and a preferences file of the test's own.

#include "app_window.h"
#include "core/api.h"
#include "core/config.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "core/socket_service.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <memory>

/// The suite's window with an opener page at the bottom, which the screens return to.
class SettingsWindow : public palvo::test::AppWindow {
public:
    SettingsWindow() : AppWindow({412, 800})
    {
        m_opener = show(new QWidget);
        m_opener->setObjectName(QStringLiteral("opener"));
    }

    QWidget *opener() const { return m_opener; }

private:
    QPointer<QWidget> m_opener;
};

/// Per test: a fresh preferences file, the built-in address, signed out.
inline void resetAppState(palvo::test::PrefsSandbox &prefs)
{
    tk::Navigator::setAnimationsEnabled(false);
    prefs.fresh();
    config::setServerUrl(config::defaultServerUrl());
    Session::token.reset();
    SocketService::instance()->disconnect();
}
