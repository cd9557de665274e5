#pragma once
// The main window: hosts the engine's view in the content slot and passes window
// messages to the engine first.

#include "engine/desktop_engine.h"
#include "engine_project.h"
#include "win32_window.h"

#include <memory>

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject &project);
    ~HostWindow() override;

    DesktopViewControllerRef viewController() const { return m_viewController.get(); }

protected:
    bool AfterWindowCreated() override;
    plat::LResult HandleWindowMessage(plat::WindowHandle window, plat::Msg message, plat::WParam wparam,
                                      plat::LParam lparam) override;
    void BeforeWindowDestroyed() override;

private:
    struct ControllerDeleter {
        void operator()(palvo::engine::DesktopViewController *c) const { DesktopViewControllerDestroy(c); }
    };

    EngineProject m_engineProject;
    std::unique_ptr<palvo::engine::DesktopViewController, ControllerDeleter> m_viewController;
};
