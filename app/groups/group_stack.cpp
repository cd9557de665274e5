#include "groups/group_stack.h"

#include "calls/call_page.h"
#include "calls/call_service.h"

#include "toolkit/navigator.h"

#include <QList>
#include <QPointer>

namespace group_stack {

namespace {

// Removes the routes from index first up, top first, so that each removal uncovers a
// route that is still to go or stays, never one already closed.
void removeFromIndex(tk::Navigator *nav, int first)
{
    const QList<QWidget *> pages = nav->pages();
    QList<QPointer<QWidget>> doomed;
    for (int i = pages.size() - 1; i >= first && i > 0; --i) {
        if (!isCallPage(pages.at(i)))
            doomed.append(pages.at(i));
    }
    for (const QPointer<QWidget> &page : doomed) {
        if (page)
            nav->removeRoute(page);
    }
}

} // namespace

bool isCallPage(const QWidget *page)
{
    if (!page)
        return false;
    if (qobject_cast<const CallPage *>(page))
        return true;
    return page->objectName().endsWith(QLatin1String("callPage"), Qt::CaseInsensitive);
}

void closeFrom(QWidget *page)
{
    tk::Navigator *nav = tk::Navigator::of(page);
    if (!nav)
        return;
    const QList<QWidget *> pages = nav->pages();
    // The route holding page: page itself or the route page is a child of.
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i) == page || pages.at(i)->isAncestorOf(page)) {
            removeFromIndex(nav, i);
            return;
        }
    }
}

void closeToHome(QWidget *page)
{
    if (tk::Navigator *nav = tk::Navigator::of(page))
        removeFromIndex(nav, 1);
}

} // namespace group_stack
