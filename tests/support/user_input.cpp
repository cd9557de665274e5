#include "user_input.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <QMap>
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

// The rectangle w covers in its window (its top-left corner is a point like any other,
// not "the centre" as a null pos means to inWindow).
QRect areaInWindow(QWidget *w)
{
    return {w->mapTo(w->window(), QPoint(0, 0)), w->size()};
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
    // A wheel event sent (not spontaneous) is not passed on by the application: pass it
    // on here, as the window system's would be.
    const QPoint windowPos = inWindow(w, pos);
    const QPointF global = w->window()->mapToGlobal(windowPos);
    for (QWidget *target = widgetAt(w, pos); target; target = target->parentWidget()) {
        const QPointF local = target->mapFrom(target->window(), windowPos);
        QWheelEvent event(local, global, pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, phase, false);
        event.ignore();
        QApplication::sendEvent(target, &event);
        if (event.isAccepted() || target->isWindow() || target->testAttribute(Qt::WA_NoMousePropagation))
            break;
    }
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

bool tap(QWidget *w)
{
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    clickAt(w);
    return true;
}

bool click(QWidget *root, const QString &name, Qt::MouseButton button)
{
    QWidget *w = findByName(root, name);
    if (!w)
        return false;
    clickAt(w, {}, button);
    return true;
}

void pressAt(QWidget *w, QPoint pos, Qt::MouseButton button)
{
    QTest::mousePress(windowOf(w), button, {}, inWindow(w, pos));
    settle();
}

void releaseAt(QWidget *w, QPoint pos, Qt::MouseButton button)
{
    QTest::mouseRelease(windowOf(w), button, {}, inWindow(w, pos));
    settle();
}

bool reveal(QWidget *w)
{
    if (!w || !w->isVisible())
        return false;
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        if (!area || !area->viewport()->isAncestorOf(w))
            continue;
        QWidget *view = area->viewport();
        // A notch scrolls a few rows; a long page takes many.
        for (int turn = 0; turn < 200; ++turn) {
            const QRect there(w->mapTo(view, QPoint(0, 0)), w->size());
            const QRect shown = view->rect();
            int direction = 0;
            Qt::Orientation orientation = Qt::Vertical;
            if (there.top() < shown.top())
                direction = 120; // up
            else if (there.bottom() > shown.bottom() && there.height() <= shown.height())
                direction = -120; // down
            else if (there.left() < shown.left())
                direction = 120, orientation = Qt::Horizontal;
            else if (there.right() > shown.right() && there.width() <= shown.width())
                direction = -120, orientation = Qt::Horizontal;
            if (direction == 0)
                break;
            const QRect before = there;
            wheelAt(view, view->rect().center(), direction, 1, orientation);
            if (QRect(w->mapTo(view, QPoint(0, 0)), w->size()) == before)
                return false; // the area did not move: nothing more to scroll
        }
    }
    // Whatever holds w shows it whole: no ancestor clips it away.
    const QRect inTop = areaInWindow(w);
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!QRect(p->mapTo(w->window(), QPoint(0, 0)), p->size()).intersects(inTop))
            return false;
    }
    return true;
}

bool clickOn(QWidget *w, Qt::MouseButton button)
{
    if (!reveal(w)) {
        qWarning("%s cannot be brought into view", w ? qPrintable(w->objectName()) : "nothing");
        return false;
    }
    // What lies under the point takes the click: an overlay over w would.
    QWidget *hit = widgetAt(w, {});
    if (hit != w && !w->isAncestorOf(hit)) {
        qWarning("a click on %s lands on %s %s", qPrintable(w->objectName()), hit->metaObject()->className(),
                 qPrintable(hit->objectName()));
        return false;
    }
    clickAt(w, {}, button);
    return true;
}

bool retype(QWidget *field, const QString &text)
{
    if (!clickOn(field))
        return false;
    if (QApplication::focusWidget() != field)
        return false;
    key(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        key(field, Qt::Key_Delete);
    else
        type(field, text);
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
    QWidget *target = focus ? focus : w->window();
    // QTest types ASCII by its keys; any other character (Arabic, an emoji) arrives as an
    // input method or a keyboard layout gives it: a key press that carries the text.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        if (one == QLatin1String("\n"))
            QTest::keyClick(target, Qt::Key_Return);
        else if (one.at(0).unicode() < 0x80)
            QTest::keyClick(target, one.at(0).toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, one, Qt::NoModifier);
        i += n;
    }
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
    const QRect r = areaInWindow(w);
    return screen->grabWindow(top->winId(), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage rendered(QWidget *w)
{
    // The window painted whole and cut to w: a transparent widget shows what lies under it.
    QWidget *top = w->window();
    const QRect r = areaInWindow(w);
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

namespace {

// Notes the events of a window that a settled screen no longer gets.
class Busy : public QObject {
public:
    explicit Busy(QWidget *top) : m_top(top) { QApplication::instance()->installEventFilter(this); }
    ~Busy() override { QApplication::instance()->removeEventFilter(this); }
    QElapsedTimer clock;
    qint64 lastMs = -1;
    qint64 stopAfterMs = -1;
    bool stopped = false;
    QMap<QString, int> recent; // "Type ClassName objectName" -> count, since the last quiet spell

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (stopAfterMs >= 0 && (type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::LayoutRequest)) {
            // A layout that loops may never let processEvents() return: once the verdict
            // is in, the window's timers, queued calls and layout requests are dropped.
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->window() == m_top && clock.elapsed() > stopAfterMs && clock.elapsed() - lastMs < 50) {
                stopped = true;
                return true;
            }
        }
        if (type != QEvent::LayoutRequest && type != QEvent::Resize && type != QEvent::Move &&
            type != QEvent::Paint)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w->window() != m_top)
            return false;
        if (type == QEvent::Paint) {
            // A blinking caret repaints the focused field (or its viewport) on a timer.
            QWidget *focus = QApplication::focusWidget();
            if (focus && (w == focus || w->parentWidget() == focus))
                return false;
        }
        const qint64 now = clock.elapsed();
        if (lastMs >= 0 && now - lastMs > 50)
            recent.clear();
        lastMs = now;
        const char *name = type == QEvent::LayoutRequest ? "LayoutRequest"
                           : type == QEvent::Resize      ? "Resize"
                           : type == QEvent::Move        ? "Move"
                                                         : "Paint";
        ++recent[QStringLiteral("%1 %2 %3").arg(QLatin1String(name), QLatin1String(w->metaObject()->className()),
                                                w->objectName())];
        return false;
    }

private:
    QWidget *m_top;
};

} // namespace

bool goesIdle(QWidget *w, int withinMs, int quietMs, QString *what)
{
    Busy busy(w->window());
    busy.stopAfterMs = withinMs + quietMs + 200;
    busy.clock.start();
    while (true) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(5);
        const qint64 now = busy.clock.elapsed();
        const qint64 quietSince = std::max<qint64>(busy.lastMs, 0);
        if (now - quietSince >= quietMs && busy.lastMs <= withinMs)
            return true;
        if (busy.stopped || (now > withinMs + quietMs + 200 && now - quietSince < quietMs)) {
            if (what) {
                QStringList lines;
                for (auto it = busy.recent.cbegin(); it != busy.recent.cend(); ++it)
                    lines << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
                *what = QStringLiteral("still busy after %1 ms: ").arg(now) + lines.join(QStringLiteral(", "));
            }
            return false;
        }
        if (now > withinMs + quietMs + 200 && busy.lastMs > withinMs) {
            if (what)
                *what = QStringLiteral("went quiet only after %1 ms").arg(busy.lastMs);
            return false;
        }
    }
}

} // namespace palvo::test::input
