#pragma once
// A window for the settings screens: a root with its navigator (installed as the global
// key), an opener page at the bottom, and a preferences file of the test's own.

#include "core/api.h"
#include "core/config.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "core/socket_service.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class SettingsWindow {
public:
    SettingsWindow()
    {
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(412, 800);
        tk::navigatorKey().install(m_root->navigator());
        m_opener = new QWidget;
        m_opener->setObjectName(QStringLiteral("opener"));
        m_root->navigator()->push(m_opener, tk::Transition::None);
        m_root->show();
    }

    tk::AppRoot *root() const { return m_root.get(); }
    tk::Navigator *nav() const { return m_root->navigator(); }
    QWidget *opener() const { return m_opener; }

    /// Pushes page over the opener and returns it.
    template <typename Page> Page *open(Page *page)
    {
        nav()->push(page, tk::Transition::None);
        return page;
    }

private:
    std::unique_ptr<tk::AppRoot> m_root;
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
