#pragma once
// MyApp: the root of the user interface. It installs the one navigator key, applies the
// light or dark theme (again whenever the mode or, in "system" mode, the desktop
// changes), keeps the whole window's direction on the language's, and starts on the
// splash, which leads to the welcome screen or the home screen.

#include "toolkit/app_root.h"

#include <QPointer>
#include <QString>

#include <optional>

class AppLockGate;

class MyApp : public tk::AppRoot {
    Q_OBJECT
public:
    MyApp(std::optional<QString> phone, std::optional<QString> name, QWidget *parent = nullptr);
    ~MyApp() override;

    std::optional<QString> phone() const { return m_phone; }
    std::optional<QString> name() const { return m_name; }

    /// Applies the theme of the current mode to the whole application.
    static void applyCurrentTheme();
    /// Sets the application's direction from AppLang::rtl().
    static void applyDirection();

    static constexpr int kThemeFadeMs = 200;

private:
    /// Applies the new theme with a short cross-fade from the old look.
    void changeTheme();
    QWidget *buildNext() const;

    std::optional<QString> m_phone;
    std::optional<QString> m_name;
    QPointer<AppLockGate> m_lockGate;
};
