// Not a test: how long the information screen of a 256-member group takes from its
// construction to its first painted frame (the detail applied, the window repainted).
// Prints the median and the worst of 20 builds; the target is 50 ms.
#include "groups/group_info_page.h"

#include "app_window.h"
#include "core/config.h"
#include "groups/group_info_logic.h"
#include "groups_fake.h"
#include "http_stub.h"
#include "prefs_sandbox.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    palvo::test::PrefsSandbox prefs;
    prefs.fresh();
    tk::Navigator::setAnimationsEnabled(false);
    // The page's own load is held unanswered: the build under test is the detail's.
    HttpStub stub;
    stub.setHandler([](const StubRequest &) { return std::optional<StubResponse>(); });
    config::setServerUrl(stub.url());
    const QString me = QStringLiteral("919876500001");
    const QByteArray body = fakeGroupDetail(256, QStringLiteral("admin"), me);

    palvo::test::AppWindow window({420, 900});
    window.show(new QWidget);
    QList<double> times;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto *page = new GroupInfoPage(me, QStringLiteral("g1"));
        page->showDetail(*group_info::detailOf(body));
        window.open(page);
        // A frame as the window paints it: only what shows (a grab would paint every row).
        window.root()->window()->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (run > 0) // the first run warms the caches (fonts, icons)
            times.append(ms);
        window.nav()->pop();
        QTest::qWait(20);
    }
    std::sort(times.begin(), times.end());
    std::printf("group info, 256 members, build to first frame: median %.1f ms, worst %.1f ms (target 50 ms)\n",
                times.at(times.size() / 2), times.last());
    return 0;
}
