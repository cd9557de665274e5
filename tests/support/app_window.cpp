/*
 * Builds the test window and puts the application back afterwards. The constructor turns off
 * navigator animations, applies the program's font, theme and direction, then creates, sizes and
 * shows a root and waits for it to appear. The destructor deletes the root, runs the deferred
 * deletions, and restores the theme, language, direction and saved font. The page, theme and
 * language helpers each end by processing events, so a later image() or grab() sees the settled
 * result.
 */
#include "app_window.h"

#include "core/i18n.h"
#include "start/main.h"
#include "start/my_app.h"
#include "start/theme_controller.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTest>

namespace palvo::test {

// The font is copied here, before setFont below replaces it, so the destructor can restore it.
AppWindow::AppWindow(QSize size) : m_font(std::make_unique<QFont>(QApplication::font()))
{
    tk::Navigator::setAnimationsEnabled(false);
    QApplication::setFont(appFont());
    MyApp::applyCurrentTheme();
    MyApp::applyDirection();
    m_root = new tk::AppRoot;
    // Code that navigates through tk::navigatorKey() now acts on this window's navigator.
    tk::navigatorKey().install(m_root->navigator());
    m_root->resize(size);
    m_root->show();
    // A window that is never exposed only logs a warning; construction goes on and the tests run
    // anyway.
    if (!QTest::qWaitForWindowExposed(m_root))
        qWarning("the test window was not exposed");
}

AppWindow::~AppWindow()
{
    delete m_root.data();
    // Pages and overlays closed meanwhile go with deleteLater(): run those now, so nothing
    // of this window outlives it into the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Theme and language are reset only when they differ from light and the empty choice. The
    // theme and direction are then reapplied either way, so the next window starts from the
    // program's defaults.
    if (ThemeController::mode() != ThemeMode::Light)
        ThemeController::set(ThemeMode::Light);
    if (!AppLang::choice().isEmpty())
        AppLang::set(QString());
    MyApp::applyCurrentTheme();
    MyApp::applyDirection();
    QApplication::setFont(*m_font);
}

tk::AppRoot *AppWindow::root() const
{
    return m_root;
}

tk::Navigator *AppWindow::nav() const
{
    // m_root is a QPointer, so this returns null once the root has been deleted rather than a
    // dangling pointer.
    return m_root ? m_root->navigator() : nullptr;
}

void AppWindow::showPage(QWidget *page, bool only)
{
    if (only)
        nav()->replaceAll(page, tk::Transition::None);
    else
        nav()->push(page, tk::Transition::None);
    QApplication::processEvents();
}

bool AppWindow::resize(QSize size)
{
    m_root->resize(size);
    // Waits up to 2000 ms for the window system to apply the size. Events are processed even on
    // timeout, and false reports that the size was not reached.
    const bool done = QTest::qWaitFor([&] { return m_root->size() == size; }, 2000);
    QApplication::processEvents();
    return done;
}

void AppWindow::setDark(bool dark)
{
    // As the program's root does on a change of mode.
    ThemeController::set(dark ? ThemeMode::Dark : ThemeMode::Light);
    MyApp::applyCurrentTheme();
    QApplication::processEvents();
}

void AppWindow::setLanguage(const QString &code)
{
    // Every Text retranslates itself; the direction is the root's to set.
    AppLang::set(code);
    MyApp::applyDirection();
    QApplication::processEvents();
}

QImage AppWindow::image() const
{
    return m_root->grab().toImage();
}

QString AppWindow::grab(const QString &name) const
{
    const QString folder = qEnvironmentVariableIsSet("PALVO_SHOTS_DIR") ? qEnvironmentVariable("PALVO_SHOTS_DIR")
                                                                          : QStringLiteral("/tmp/shots");
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The result is empty when the folder could not be made or the PNG could not be saved.
    return image().save(path) ? path : QString();
}

} // namespace palvo::test
