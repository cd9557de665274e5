/*
 * Sends each outside address to one opener, tried in turn: the test hook when one is set, then the
 * platform's URL launcher facility, then QDesktopServices.
 */
#include "core/links.h"

#include "core/facilities.h"

#include <palvo/facilities.h>

#include <QDesktopServices>

namespace links {

namespace {
std::function<bool(const QUrl &)> &testOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

bool open(const QUrl &url)
{
    if (testOpener())
        return testOpener()(url);
    // A launcher that refuses the address does not end the attempt; the desktop handler still gets
    // it.
    if (auto *launcher = facilities::urlLauncher()) {
        if (launcher->openUrl(url))
            return true;
    }
    return QDesktopServices::openUrl(url);
}

void setOpenerForTesting(std::function<bool(const QUrl &)> opener)
{
    testOpener() = std::move(opener);
}

} // namespace links
