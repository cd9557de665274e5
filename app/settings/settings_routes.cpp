/*
 * Builds each screen and pushes it through the navigator found from the given widget; the task
 * finishes with whatever the navigator's push gives back once that screen closes.
 */
#include "settings/settings_routes.h"

#include "settings/contact_page.h"
#include "settings/profile_page.h"
#include "settings/settings_page.h"
#include "toolkit/navigator.h"

namespace settings_routes {

namespace {

QCoro::Task<tk::Result> pushOver(QWidget *from, QWidget *page)
{
    tk::Navigator *nav = tk::Navigator::of(from);
    // With no navigator to push onto, the page is never shown, so it is deleted here and the route
    // finishes with nothing.
    if (!nav) {
        delete page;
        co_return std::nullopt;
    }
    co_return co_await nav->push(page);
}

} // namespace

QCoro::Task<tk::Result> openSettings(QWidget *home, QString me)
{
    return pushOver(home, new SettingsPage(std::move(me)));
}

QCoro::Task<tk::Result> openProfile(QWidget *home, QString me)
{
    return pushOver(home, new ProfilePage(std::move(me)));
}

QCoro::Task<tk::Result> openContact(QWidget *from, QString phone, QString name)
{
    return pushOver(from, new ContactPage(std::move(phone), std::move(name)));
}

} // namespace settings_routes
