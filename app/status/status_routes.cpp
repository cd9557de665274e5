/*
 * Pushes the status screens onto the tk::Navigator found from the calling widget and keeps the
 * process-wide Routes slots. Each opener returns the navigator's task, which completes when the
 * pushed screen closes, or an already finished empty result when there is nowhere to push.
 */
#include "status/status_routes.h"

#include "status/my_status_page.h"
#include "status/status_tab.h"
#include "status/status_viewer.h"
#include "toolkit/navigator.h"

namespace status_routes {

namespace {

// An already completed task with an empty result, so callers can co_await an opener the same way
// whether or not a screen was pushed.
QCoro::Task<tk::Result> nothing()
{
    co_return std::nullopt;
}

} // namespace

Routes &routes()
{
    static Routes r;
    return r;
}

QWidget *statusTab(const QString &me, const QString &name)
{
    return new StatusTab(me, name);
}

QCoro::Task<tk::Result> openViewer(QWidget *from, QList<QJsonObject> items, QString name, std::optional<QString> photo,
                                   bool mine, QString phone, bool openContact)
{
    tk::Navigator *nav = tk::Navigator::of(from);
    // An entry without posts opens nothing (the viewer plays a list from its start).
    if (!nav || items.isEmpty())
        return nothing();
    return nav->push(new StatusViewer(std::move(items), std::move(name), std::move(photo), mine, std::move(phone),
                                      openContact));
}

QCoro::Task<tk::Result> openMyStatus(QWidget *from, QString name, std::optional<QString> photo)
{
    tk::Navigator *nav = tk::Navigator::of(from);
    if (!nav)
        return nothing();
    return nav->push(new MyStatusPage(std::move(name), std::move(photo)));
}

} // namespace status_routes
