#pragma once
// The page stack of the window. Every screen is a QWidget route on it. Opening a route
// hands back an awaitable result; a route that closes without a value (removed,
// replaced, popped without a value, navigator gone) resumes its waiter with nothing.
// A closed route's widget is hidden at once and deleted after its waiter has resumed.

#include "toolkit/completion.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace tk {

enum class Transition { None, Fade, Slide };

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    /// The navigator showing w (its nearest ancestor), else the global key's navigator.
    static Navigator *of(const QWidget *w);

    /// Puts page on top (takes ownership). The task finishes when the route closes.
    QCoro::Task<Result> push(QWidget *page, Transition transition = Transition::Slide);
    /// push() with the value converted to T; a missing or unconvertible value gives nothing.
    template <typename T>
    QCoro::Task<std::optional<T>> pushFor(QWidget *page, Transition transition = Transition::Slide);
    /// Closes the top route (its waiter gets nothing) and puts page in its place.
    QCoro::Task<Result> replace(QWidget *page, Transition transition = Transition::Fade);
    /// Closes the route of old, at any depth (its waiter gets nothing), and puts page in its
    /// place. Over the top route it is replace(); deeper down, page waits hidden until the
    /// routes above it close. When old is no route (any more), page is deleted and the task
    /// finishes with nothing.
    QCoro::Task<Result> replaceRoute(QWidget *old, QWidget *page, Transition transition = Transition::Fade);
    /// Closes every route and every open dialog, sheet and menu (all with nothing), then
    /// shows page as the only route. Bottom messages stay.
    QCoro::Task<Result> replaceAll(QWidget *page, Transition transition = Transition::Fade);

    /// Closes the top route with nothing / with result. Ignored on the last route.
    void pop();
    void pop(const QVariant &result);
    /// Closes the route of page with result (top or not; it need not be the top).
    void close(QWidget *page, const Result &result = std::nullopt);
    /// Closes every route above the first.
    void popUntilFirst();
    /// Takes page's route out of the stack wherever it is; its waiter gets nothing.
    void removeRoute(QWidget *page);

    int depth() const { return int(m_routes.size()); }
    bool canPop() const { return m_routes.size() > 1; }
    QWidget *top() const;
    QList<QWidget *> pages() const;
    /// True while the page holding w is still a route of its navigator (a closed page
    /// lives on through its closing transition and its waiter). A widget outside any
    /// navigator counts as open: nothing closed it.
    static bool isOpen(const QWidget *w);
    /// True while page is a route of this navigator and the top one.
    bool isTop(const QWidget *page) const { return page && top() == page; }

    /// Tests switch animations off to make geometry checks immediate.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

signals:
    void topChanged(QWidget *page);
    /// Emitted by replaceAll() before the new route is shown; the root closes overlays on it.
    void stackReplaced();

protected:
    void resizeEvent(QResizeEvent *event) override;
    /// Escape that no widget of the page took does what the page's back button does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Route {
        QPointer<QWidget> page;
        Completion done;
    };
    /// Makes page one of the stack's: a child filling the navigator, opaque.
    void adopt(QWidget *page);
    Completion addRoute(QWidget *page, Transition transition, QWidget *leaving = nullptr);
    void finishRoute(Route route, const Result &result);
    void showTop(Transition transition, bool forward, QWidget *leaving);
    static void settleLeaving(QWidget *leaving);
    static QCoro::Task<Result> wait(Completion done);
    template <typename T> static QCoro::Task<std::optional<T>> waitFor(Completion done);

    QList<Route> m_routes;
    /// Closed routes whose waiters have not run yet.
    QList<Completion> m_closingRoutes;
    bool m_closing = false;
};

/// The application's one navigator key: whoever owns the window installs its navigator
/// here, and services reach the navigator from anywhere through it.
class NavigatorKey : public QObject {
    Q_OBJECT
public:
    /// The navigator now installed, or nullptr (before the window exists, or after it went).
    Navigator *navigator() const { return m_navigator; }
    /// The widget to open overlays and bottom messages from; nullptr when not mounted.
    QWidget *context() const { return m_navigator; }
    bool mounted() const { return m_navigator != nullptr; }
    void install(Navigator *navigator);

signals:
    void installed(tk::Navigator *navigator);

private:
    QPointer<Navigator> m_navigator;
};

/// The process's navigator key.
NavigatorKey &navigatorKey();

template <typename T> QCoro::Task<std::optional<T>> Navigator::waitFor(Completion done)
{
    const Result value = co_await done;
    if (!value || !value->canConvert<T>())
        co_return std::nullopt;
    co_return value->value<T>();
}

template <typename T> QCoro::Task<std::optional<T>> Navigator::pushFor(QWidget *page, Transition transition)
{
    return waitFor<T>(addRoute(page, transition));
}

} // namespace tk
