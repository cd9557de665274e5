/*
 * Lets screen tests find and operate the overlays open on an app root. rootOf picks the root, and
 * openOverlays gathers the root's direct Overlay children that are not closed, ordered by layer,
 * so the last is on top. Every other function acts on topOverlay and scans afresh on each call;
 * nothing is kept between calls.
 */
#include "toolkit/testing/overlay_driver.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QThread>

namespace tk::testing {

namespace {

// Without a root, the one reached from the global navigator key's context is used; that can be
// null, so callers check.
QWidget *rootOf(QWidget *root)
{
    if (root)
        return root;
    return AppRoot::of(navigatorKey().context());
}

QString plain(QString text)
{
    // Removes every '&', so "&Save" and "Save" compare equal.
    return text.remove(QLatin1Char('&'));
}

} // namespace

QList<Overlay *> openOverlays(QWidget *root)
{
    QList<Overlay *> out;
    auto *r = rootOf(root);
    if (!r)
        return out;
    // Only direct children are overlays here; stable_sort keeps the child order among overlays of
    // the same layer.
    for (auto *overlay : r->findChildren<Overlay *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!overlay->isClosed())
            out.append(overlay);
    }
    // Children are kept in stacking order by the root.
    std::stable_sort(out.begin(), out.end(),
                     [](Overlay *a, Overlay *b) { return AppRoot::layerOf(a) < AppRoot::layerOf(b); });
    return out;
}

Overlay *topOverlay(QWidget *root)
{
    const auto all = openOverlays(root);
    return all.isEmpty() ? nullptr : all.last();
}

bool waitForOverlay(int timeoutMs, QWidget *root)
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls by running up to 20 ms of events, then sleeping 5 ms, until an overlay appears or the
    // deadline passes; with a timeout of 0 there is a single check.
    while (!topOverlay(root)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString overlayTitle(QWidget *root)
{
    auto *overlay = topOverlay(root);
    return overlay ? overlay->title() : QString();
}

QStringList overlayActions(QWidget *root)
{
    QStringList out;
    if (auto *overlay = topOverlay(root)) {
        // findChildren searches the whole subtree, so buttons nested inside panels count; buttons
        // with empty text are left out.
        for (auto *button : overlay->findChildren<QAbstractButton *>()) {
            if (!button->text().isEmpty())
                out.append(plain(button->text()));
        }
    }
    return out;
}

QAbstractButton *findAction(const QString &key, QWidget *root)
{
    auto *overlay = topOverlay(root);
    if (!overlay)
        return nullptr;
    const auto buttons = overlay->findChildren<QAbstractButton *>();
    // A match on objectName wins over a match on text; text is compared only in the second pass.
    for (auto *button : buttons) {
        if (!button->objectName().isEmpty() && button->objectName() == key)
            return button;
    }
    for (auto *button : buttons) {
        if (plain(button->text()) == plain(key))
            return button;
    }
    return nullptr;
}

bool press(const QString &key, QWidget *root)
{
    auto *button = findAction(key, root);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

bool dismiss(QWidget *root)
{
    auto *overlay = topOverlay(root);
    if (!overlay || !overlay->dismissible())
        return false;
    // A press at the corner lies outside every panel.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), overlay->mapToGlobal(QPointF(1, 1)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &press);
    return overlay->isClosed();
}

QString bottomMessage(QWidget *root)
{
    auto *r = rootOf(root);
    return r ? currentBottomMessage(r) : QString();
}

} // namespace tk::testing
