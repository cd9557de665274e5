#pragma once
// The window of a screen suite: a tk::AppRoot as a sized top-level window, its navigator
// installed as the one navigator key, in the program's theme, direction and font; with
// switches for the dark theme and a language (Arabic turns the whole window right to
// left), a grab to PNG for a look with the eyes, and a teardown that deletes every page,
// dialog and message it held.

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class QFont;
class QWidget;

namespace tk {
class AppRoot;
class Navigator;
} // namespace tk

namespace palvo::test {

class AppWindow {
public:
    /// Shows an empty root at size and waits until it is exposed. Page transitions are off
    /// and the application font is the program's (sized in pixels) while the window lives.
    explicit AppWindow(QSize size = {420, 780});
    /// Deletes the root with everything in it, runs the deferred deletions, and goes back
    /// to the light theme, English and the font from before.
    ~AppWindow();

    AppWindow(const AppWindow &) = delete;
    AppWindow &operator=(const AppWindow &) = delete;

    tk::AppRoot *root() const;
    tk::Navigator *nav() const;

    /// Makes page the only route (no transition) and lets the layout settle.
    template <typename Page>
    Page *show(Page *page)
    {
        showPage(page, true);
        return page;
    }
    /// Pushes page over the current top (no transition).
    template <typename Page>
    Page *open(Page *page)
    {
        showPage(page, false);
        return page;
    }
    /// Resizes the window and waits until the root has that size.
    bool resize(QSize size);
    void setDark(bool dark);
    /// "" is English; "ar" turns the window right to left.
    void setLanguage(const QString &code);

    QImage image() const;
    /// Saves the window as <folder>/<name>.png, folder being $PALVO_SHOTS_DIR or /tmp/shots;
    /// returns the file's path, empty when it could not be written.
    QString grab(const QString &name) const;

private:
    void showPage(QWidget *page, bool only);

    QPointer<tk::AppRoot> m_root;
    std::unique_ptr<QFont> m_font; // the application font before the window
};

} // namespace palvo::test
