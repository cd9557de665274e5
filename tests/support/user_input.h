#pragma once
// Input as a user gives it. Every event goes to the top-level window through the window
// system's path (QWindowSystemInterface, as QTest does for a QWindow), so it reaches
// whatever widget really lies under the point: an overlay over a button takes the click,
// a list under the pointer takes the wheel. Widgets are found the way a user or a screen
// reader finds them: by the accessible name, or by the point on screen.
//
//   using namespace palvo::test;
//   QVERIFY(input::click(window, "Send"));
//   input::wheelAt(list->viewport(), list->viewport()->rect().center(), -120, 3);
//   input::type(window, "hello");
//   input::key(window, Qt::Key_Return);
//   QVERIFY(input::looksRendered(window));   // what the window holds == a fresh paint

#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace palvo::test::input {

/// The visible widgets under root (root included) whose accessible name is name, in
/// creation order. Hidden widgets and widgets of hidden parents are left out.
QList<QWidget *> findAllByName(QWidget *root, const QString &name);
/// The first of findAllByName, or nullptr (with a warning naming what was looked for).
QWidget *findByName(QWidget *root, const QString &name);

/// The widget that a pointer at pos (in w's coordinates) is over, as the window system
/// decides it: the deepest visible child of w's window at that point.
QWidget *widgetAt(QWidget *w, QPoint pos);

/// Wheels the scroll areas that hold w (innermost first, the pointer at their centres; down
/// or up, right or left as w lies) until w lies whole in their views, as a user scrolls to
/// what they want to reach; false when w is hidden or cannot be brought into view.
bool reveal(QWidget *w);
/// Scrolls w into view (reveal) and clicks its centre through the window; false (and no
/// click) when w is missing, cannot be brought into view, or lies under something else.
bool clickOn(QWidget *w, Qt::MouseButton button = Qt::LeftButton);
/// Clicks the field, selects all it holds (Ctrl+A) and types text over it.
bool retype(QWidget *field, const QString &text);

/// Press and release at pos in w's coordinates (the centre when pos is null).
void clickAt(QWidget *w, QPoint pos = {}, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = {});
void doubleClickAt(QWidget *w, QPoint pos = {}, Qt::MouseButton button = Qt::LeftButton);
void rightClickAt(QWidget *w, QPoint pos = {});
/// Clicks the centre of w through the window; false (and no click) when w is null, hidden
/// or disabled, as a user cannot press what is not there.
bool tap(QWidget *w);
/// Finds the widget by accessible name under root and clicks its centre through the window;
/// false when no visible widget has that name.
bool click(QWidget *root, const QString &name, Qt::MouseButton button = Qt::LeftButton);

/// A press held at pos (a hold: check what it opens, then release), and its release.
void pressAt(QWidget *w, QPoint pos = {}, Qt::MouseButton button = Qt::LeftButton);
void releaseAt(QWidget *w, QPoint pos = {}, Qt::MouseButton button = Qt::LeftButton);

/// Press at from, move in steps to to, release there (all in w's coordinates).
void drag(QWidget *w, QPoint from, QPoint to, int steps = 8);

/// Wheel turns at pos in w's coordinates: steps events of angleDelta each (120 is one
/// notch; negative scrolls down), each followed by processing of the events it caused.
/// Sent to the window, so the widget under the point takes it, as with a real mouse.
void wheelAt(QWidget *w, QPoint pos, int angleDelta, int steps = 1,
             Qt::Orientation orientation = Qt::Vertical);
/// A touchpad flick: pixel deltas of pixelDelta each, in steps events without pauses.
void flickAt(QWidget *w, QPoint pos, int pixelDelta, int steps);

/// Key presses to the focus widget of w's window, as typed (any script: a character
/// without a key code comes as text, as from an input method; "\n" is Return).
void type(QWidget *w, const QString &text);
void key(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = {});

/// What w's window holds on screen (its backing store), cut to w.
QImage shown(QWidget *w);
/// w painted afresh.
QImage rendered(QWidget *w);
/// True when what the window shows of w matches a fresh paint of it: a stale repaint (old
/// pixels left after a scroll) makes them differ. On failure, the two pictures are saved
/// to $PALVO_SHOTS_DIR (or /tmp/shots) as <tag>-shown.png and <tag>-rendered.png.
bool looksRendered(QWidget *w, const QString &tag = QStringLiteral("repaint"));

/// True when w's window goes quiet within withinMs and then stays quiet for quietMs: no
/// layout request, resize, move or paint of any of its widgets (the caret of the focused
/// field aside). A layout that loops (a scroll bar that shows and hides, a label that
/// grows and shrinks) never does; what then names the events seen last, by widget.
bool goesIdle(QWidget *w, int withinMs = 500, int quietMs = 300, QString *what = nullptr);

} // namespace palvo::test::input
