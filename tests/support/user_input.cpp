#include "user_input.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QWheelEvent>

namespace palvo::test::input {

namespace {

QString accessibleName(QWidget *w)
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w))
        return iface->text(QAccessible::Name);
    return w->accessibleName();
}

// The window that events for w go to, and pos of w in that window's coordinates.
QWindow *windowOf(QWidget *w)
{
    QWidget *top = w->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

QPoint inWindow(QWidget *w, QPoint pos)
{
    return w->mapTo(w->window(), pos.isNull() ? w->rect().center() : pos);
}

void settle()
{
    QApplication::processEvents();
}

QString shotsDir()
{
    const QString dir = qEnvironmentVariableIsSet("PALVO_SHOTS_DIR")
                            ? qEnvironmentVariable("PALVO_SHOTS_DIR")
                            : QStringLiteral("/tmp/shots");
    QDir().mkpath(dir);
    return dir;
}

void sendWheel(QWidget *w, QPoint pos, QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase)
{
    // As the window does with a wheel turn from the window system: to the widget under the
    // pointer, and on to its parents while nobody takes it.
    QWidget *target = widgetAt(w, pos);
    const QPoint windowPos = inWindow(w, pos);
    const QPointF local = target->mapFrom(target->window(), windowPos);
    const QPointF global = target->window()->mapToGlobal(windowPos);
    QWheelEvent event(local, global, pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(target, &event);
    settle();
}

} // namespace

QList<QWidget *> findAllByName(QWidget *root, const QString &name)
{
    QList<QWidget *> found;
    if (!root)
        return found;
    QList<QWidget *> all{root};
    all += root->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(all)) {
        if (w->isVisible() && accessibleName(w) == name)
            found.append(w);
    }
    return found;
}

QWidget *findByName(QWidget *root, const QString &name)
{
    const QList<QWidget *> found = findAllByName(root, name);
    if (found.isEmpty()) {
        qWarning("no visible widget is named \"%s\"", qPrintable(name));
        return nullptr;
    }
    return found.first();
}

QWidget *widgetAt(QWidget *w, QPoint pos)
{
    QWidget *top = w->window();
    const QPoint p = inWindow(w, pos);
    QWidget *child = top->childAt(p);
    return child ? child : top;
}

void clickAt(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    QTest::mouseClick(windowOf(w), button, mods, inWindow(w, pos));
    settle();
}

void doubleClickAt(QWidget *w, QPoint pos, Qt::MouseButton button)
{
    QWindow *window = windowOf(w);
    const QPoint p = inWindow(w, pos);
    // A press, release and the second press that the window system reports as a double click.
    QTest::mouseClick(window, button, {}, p);
    QTest::mouseDClick(window, button, {}, p);
    settle();
}

void rightClickAt(QWidget *w, QPoint pos)
{
    clickAt(w, pos, Qt::RightButton);
}

bool click(QWidget *root, const QString &name, Qt::MouseButton button)
{
    QWidget *w = findByName(root, name);
    if (!w)
        return false;
    clickAt(w, {}, button);
    return true;
}

void drag(QWidget *w, QPoint from, QPoint to, int steps)
{
    QWindow *window = windowOf(w);
    const QPoint a = inWindow(w, from);
    const QPoint b = inWindow(w, to);
    QTest::mousePress(window, Qt::LeftButton, {}, a);
    settle();
    steps = qMax(1, steps);
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(window, a + (b - a) * i / steps);
        settle();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, b);
    settle();
}

void wheelAt(QWidget *w, QPoint pos, int angleDelta, int steps, Qt::Orientation orientation)
{
    const QPoint delta = orientation == Qt::Vertical ? QPoint(0, angleDelta) : QPoint(angleDelta, 0);
    for (int i = 0; i < qMax(1, steps); ++i)
        sendWheel(w, pos, {}, delta, Qt::NoScrollPhase);
}

void flickAt(QWidget *w, QPoint pos, int pixelDelta, int steps)
{
    sendWheel(w, pos, {}, {}, Qt::ScrollBegin);
    for (int i = 0; i < qMax(1, steps); ++i)
        sendWheel(w, pos, QPoint(0, pixelDelta), QPoint(0, pixelDelta * 120 / 15), Qt::ScrollUpdate);
    sendWheel(w, pos, {}, {}, Qt::ScrollEnd);
}

void type(QWidget *w, const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClicks(focus ? focus : w->window(), text);
    settle();
}

void key(QWidget *w, Qt::Key k, Qt::KeyboardModifiers mods)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w->window(), k, mods);
    settle();
}

QImage shown(QWidget *w)
{
    QWidget *top = w->window();
    QScreen *screen = top->screen();
    if (!screen)
        return {};
    const QRect r(inWindow(w, QPoint(0, 0)), w->size());
    return screen->grabWindow(top->winId(), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage rendered(QWidget *w)
{
    // The window painted whole and cut to w: a transparent widget shows what lies under it.
    QWidget *top = w->window();
    const QRect r(inWindow(w, QPoint(0, 0)), w->size());
    return top->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

bool looksRendered(QWidget *w, const QString &tag)
{
    QApplication::processEvents();
    const QImage a = shown(w);
    const QImage b = rendered(w);
    bool same = !a.isNull() && a.size() == b.size();
    if (same) {
        // A blinking caret or an antialiased edge may differ by a few pixels; a stale
        // repaint differs in whole rows.
        qint64 differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
            const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const int d = qMax(qMax(qAbs(qRed(pa[x]) - qRed(pb[x])), qAbs(qGreen(pa[x]) - qGreen(pb[x]))),
                                   qAbs(qBlue(pa[x]) - qBlue(pb[x])));
                if (d > 24)
                    ++differing;
            }
        }
        same = differing <= qint64(a.width()) * a.height() / 500;
    }
    if (!same) {
        const QString dir = shotsDir();
        a.save(dir + QLatin1Char('/') + tag + QStringLiteral("-shown.png"));
        b.save(dir + QLatin1Char('/') + tag + QStringLiteral("-rendered.png"));
    }
    return same;
}

} // namespace palvo::test::input
