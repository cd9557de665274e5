/*
 * Fills the home screen's route slots with their defaults and holds the slots in use. Each screen
 * route logs its screen and finishes at once with no result. The Status and Calls factories build
 * a centred icon-and-caption page. routes() keeps one shared set, made from defaults() on first
 * use.
 */
#include "home/home_routes.h"

#include "home/home_tabs.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRoutes, "palvo.app.home.routes")

namespace home_routes {

namespace {

// The screens below come in later builds; until then the home screen's request ends here.
QCoro::Task<tk::Result> notYet(const char *screen)
{
    // Finishing with no result tells the home screen that nothing was chosen or changed.
    qCDebug(lcRoutes) << screen << "screen not available";
    co_return std::nullopt;
}

} // namespace

QCoro::Task<tk::Result> finished(tk::Result result)
{
    co_return result;
}

Routes defaults()
{
    Routes r;
    r.openChat = [](QWidget *, QString, QString, QString) { return notYet("chat"); };
    r.openGroup = [](QWidget *, QString, QString, QString) { return notYet("group chat"); };
    r.newChat = [](QWidget *, QString) { return notYet("new chat"); };
    r.openSettings = [](QWidget *, QString) { return notYet("settings"); };
    r.openProfile = [](QWidget *, QString) { return notYet("profile"); };
    r.statusTab = [](QString, QString) {
        return home_tabs::placeholderTab(QStringLiteral("statusTab"), QStringLiteral("refresh"),
                                         QStringLiteral("No status updates from your chats yet"));
    };
    r.callsTab = [](QString, QString) {
        return home_tabs::placeholderTab(QStringLiteral("callsTab"), QStringLiteral("call"),
                                         QStringLiteral("No calls yet"));
    };
    return r;
}

Routes &routes()
{
    // Made once on the first call. Later assignments to a slot last for the rest of the run, and
    // defaults() gives a fresh set to restore them.
    static Routes r = defaults();
    return r;
}

} // namespace home_routes
