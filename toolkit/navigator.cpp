#include "toolkit/navigator.h"

#include "toolkit/accessibility.h"

#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/keyboard.h"

#include <QAbstractButton>
#include <QApplication>

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcNav, "palvo.toolkit.navigator")

namespace tk {

namespace {
bool g_animations = true;

// The keyboard follows the screen: the page that comes to the top takes the focus (its
// first text field on the way in, the field it had on the way back). Focus that sits
// outside the page stack (an open dialog, the lock cover) stays where it is; a disabled
// page (beneath the lock cover) cannot take it.
void focusTop(QWidget *stack, QWidget *page, bool forward)
{
    QWidget *current = QApplication::focusWidget();
    if (current && current != stack && !stack->isAncestorOf(current) && !current->isAncestorOf(stack))
        return;
    QWidget *target = forward ? nullptr : page->focusWidget();
    if (!target || !page->isAncestorOf(target) || !target->isVisibleTo(page) || !target->isEnabled())
        target = tk::firstFocusOf(page);
    (target ? target : page)->setFocus(Qt::OtherFocusReason);
}
constexpr int kSlideMs = 260;
constexpr int kFadeMs = 250;
} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator()
{
    m_closing = true;
    if (navigatorKey().navigator() == this)
        navigatorKey().install(nullptr);
    // Every waiter resumes now, with nothing, while its page still exists: there may be no
    // later event-loop turn (the window goes at exit), and a waiter left suspended leaks its
    // coroutine frames and never runs the code after its co_await. The stack is empty
    // first, so a resumed screen sees itself closed (isOpen) and cannot open a route here.
    const auto open = std::exchange(m_routes, {});
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        Completion done = it->done;
        done.completeNow();
    }
    // Closed routes whose waiters are still queued resume now as well.
    for (Completion done : std::exchange(m_closingRoutes, {}))
        done.completeNow();
    // The pages die with us as children.
}

Navigator *Navigator::of(const QWidget *w)
{
    for (auto *p = w; p; p = p->parentWidget()) {
        if (auto *nav = qobject_cast<Navigator *>(const_cast<QWidget *>(p)))
            return nav;
    }
    return navigatorKey().navigator();
}

bool Navigator::isOpen(const QWidget *w)
{
    for (auto *p = w; p; p = p->parentWidget()) {
        if (auto *nav = qobject_cast<const Navigator *>(p->parentWidget())) {
            for (const auto &route : nav->m_routes) {
                if (route.page == p)
                    return true;
            }
            return false;
        }
    }
    return w != nullptr;
}

QCoro::Task<Result> Navigator::wait(Completion done)
{
    co_return co_await done;
}

void Navigator::adopt(QWidget *page)
{
    page->setParent(this);
    // A page without a field takes the keyboard itself: a screen reader hears its title.
    markPage(page);
    page->setGeometry(rect());
    // A page covers the ones beneath it. Filled with the window's colour it is opaque, so a
    // page sliding in does not have the page beneath repainted under it on every frame.
    if (!page->testAttribute(Qt::WA_OpaquePaintEvent))
        page->setAutoFillBackground(true);
}

Completion Navigator::addRoute(QWidget *page, Transition transition, QWidget *leaving)
{
    Route route;
    route.page = page;
    if (!page || m_closing) {
        // A navigator that is going away opens nothing more.
        if (page)
            page->deleteLater();
        route.done.complete(std::nullopt);
        return route.done;
    }
    if (!leaving)
        leaving = top();
    adopt(page);
    m_routes.append(route);
    showTop(transition, true, leaving);
    return route.done;
}

QCoro::Task<Result> Navigator::push(QWidget *page, Transition transition)
{
    return wait(addRoute(page, transition));
}

QCoro::Task<Result> Navigator::replace(QWidget *page, Transition transition)
{
    QWidget *leaving = nullptr;
    if (!m_routes.isEmpty()) {
        Route old = m_routes.takeLast();
        leaving = old.page;
        // The old page stays visible under the incoming one until the transition ends.
        if (leaving && transition != Transition::None && g_animations)
            leaving->setProperty("tkLeaving", true);
        finishRoute(old, std::nullopt);
    }
    return wait(addRoute(page, transition, leaving));
}

QCoro::Task<Result> Navigator::replaceRoute(QWidget *old, QWidget *page, Transition transition)
{
    int at = -1;
    for (int i = 0; old && i < m_routes.size(); ++i) {
        if (m_routes[i].page == old)
            at = i;
    }
    if (at >= 0 && at == m_routes.size() - 1)
        return replace(page, transition);
    if (at < 0 || !page || m_closing) {
        if (at >= 0)
            finishRoute(m_routes.takeAt(at), std::nullopt);
        if (page)
            page->deleteLater();
        Completion none;
        none.complete(std::nullopt);
        return wait(none);
    }
    // Beneath the top: nothing on screen changes now.
    finishRoute(m_routes.takeAt(at), std::nullopt);
    Route route;
    route.page = page;
    adopt(page);
    page->hide();
    m_routes.insert(at, route);
    return wait(route.done);
}

QCoro::Task<Result> Navigator::replaceAll(QWidget *page, Transition transition)
{
    const auto old = std::exchange(m_routes, {});
    emit stackReplaced();
    QWidget *leaving = nullptr;
    if (!old.isEmpty() && old.last().page) {
        leaving = old.last().page;
        if (transition != Transition::None && g_animations)
            leaving->setProperty("tkLeaving", true);
    }
    for (const auto &route : old)
        finishRoute(route, std::nullopt);
    return wait(addRoute(page, transition, leaving));
}

void Navigator::pop()
{
    if (!canPop()) {
        qCDebug(lcNav) << "pop on the last route ignored";
        return;
    }
    close(top(), std::nullopt);
}

void Navigator::pop(const QVariant &result)
{
    if (!canPop()) {
        qCDebug(lcNav) << "pop on the last route ignored";
        return;
    }
    close(top(), result);
}

void Navigator::close(QWidget *page, const Result &result)
{
    for (int i = 0; i < m_routes.size(); ++i) {
        if (m_routes[i].page == page) {
            const bool wasTop = i == m_routes.size() - 1;
            Route route = m_routes.takeAt(i);
            if (wasTop && route.page && g_animations) {
                route.page->setProperty("tkLeaving", true);
                showTop(Transition::Slide, false, route.page);
            } else if (wasTop) {
                showTop(Transition::None, false, route.page);
            }
            finishRoute(route, result);
            return;
        }
    }
}

void Navigator::popUntilFirst()
{
    while (m_routes.size() > 1) {
        Route route = m_routes.takeLast();
        finishRoute(route, std::nullopt);
    }
    showTop(Transition::None, false, nullptr);
}

void Navigator::removeRoute(QWidget *page)
{
    for (int i = 0; i < m_routes.size(); ++i) {
        if (m_routes[i].page == page) {
            const bool wasTop = i == m_routes.size() - 1;
            Route route = m_routes.takeAt(i);
            finishRoute(route, std::nullopt);
            if (wasTop)
                showTop(Transition::None, false, nullptr);
            return;
        }
    }
}

QWidget *Navigator::top() const
{
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        if (m_routes[i].page)
            return m_routes[i].page;
    }
    return nullptr;
}

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> out;
    for (const auto &route : m_routes) {
        if (route.page)
            out.append(route.page);
    }
    return out;
}

void Navigator::setAnimationsEnabled(bool enabled)
{
    g_animations = enabled;
}
bool Navigator::animationsEnabled()
{
    return g_animations;
}

void Navigator::finishRoute(Route route, const Result &result)
{
    // Kept until its waiter has run, so a navigator that goes first can still resume it.
    m_closingRoutes.removeIf([](const Completion &c) { return !c.isWaiting(); });
    m_closingRoutes.append(route.done);
    QPointer<QWidget> page = route.page;
    // A page that animates out stays visible until its transition ends (which deletes
    // it); any other closed page disappears at once.
    if (page && !page->property("tkLeaving").toBool())
        page->hide();
    // Delete after the waiter resumed (code right after co_await may still read the
    // page) and after its transition ended, whichever comes last.
    route.done.complete(result, [page] {
        if (!page)
            return;
        page->setProperty("tkWaiterDone", true);
        if (!page->property("tkLeaving").toBool())
            page->deleteLater();
    });
}

void Navigator::settleLeaving(QWidget *leaving)
{
    if (!leaving || !leaving->property("tkLeaving").toBool())
        return;
    leaving->setProperty("tkLeaving", false);
    leaving->hide();
    if (leaving->property("tkWaiterDone").toBool())
        leaving->deleteLater();
}

void Navigator::showTop(Transition transition, bool forward, QWidget *leaving)
{
    QWidget *page = top();
    if (!page)
        return;
    page->setGeometry(rect());
    page->show();
    page->raise();
    focusTop(this, page, forward);
    if (!g_animations || transition == Transition::None || !isVisible()) {
        for (auto *other : pages()) {
            if (other != page)
                other->hide();
        }
        if (leaving && leaving != page) {
            leaving->hide();
            settleLeaving(leaving);
        }
        emit topChanged(page);
        return;
    }

    // Animate the page that moves: the incoming one on push/replace, the leaving one on pop.
    QWidget *moving = forward ? page : leaving;
    QPointer<QWidget> leavingGuard = leaving;
    if (!moving) {
        emit topChanged(page);
        return;
    }
    if (!forward) {
        moving->show();
        moving->raise();
    }
    auto *group = new QParallelAnimationGroup(this);
    if (transition == Transition::Slide) {
        const int dx = layoutDirection() == Qt::RightToLeft ? -width() : width();
        auto *slide = new QPropertyAnimation(moving, "pos", group);
        slide->setDuration(kSlideMs);
        slide->setEasingCurve(forward ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
        slide->setStartValue(forward ? QPoint(dx, 0) : QPoint(0, 0));
        slide->setEndValue(forward ? QPoint(0, 0) : QPoint(dx, 0));
        group->addAnimation(slide);
    } else {
        auto *effect = new QGraphicsOpacityEffect(moving);
        moving->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(kFadeMs);
        fade->setStartValue(forward ? 0.0 : 1.0);
        fade->setEndValue(forward ? 1.0 : 0.0);
        group->addAnimation(fade);
    }
    QPointer<QWidget> movingGuard = moving;
    QPointer<Navigator> self(this);
    connect(group, &QAbstractAnimation::finished, this, [self, movingGuard, leavingGuard] {
        if (movingGuard)
            movingGuard->setGraphicsEffect(nullptr);
        settleLeaving(leavingGuard);
        if (!self)
            return;
        // Only the top page stays shown once it covers the screen.
        QWidget *current = self->top();
        for (auto *other : self->pages()) {
            if (other != current)
                other->hide();
        }
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
    emit topChanged(page);
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    // A page that hides its back button (or has none) keeps Escape to itself.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (QAbstractButton *pressed = escapeButton(top())) {
            pressed->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (auto *page : pages())
        page->setGeometry(rect());
}

void NavigatorKey::install(Navigator *navigator)
{
    m_navigator = navigator;
    emit installed(navigator);
}

NavigatorKey &navigatorKey()
{
    static NavigatorKey key;
    return key;
}

} // namespace tk
