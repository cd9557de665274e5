// Not a test: writes the group information screen (admin and member views, a 256-member
// group) in light, dark, Arabic, narrow and wide as PNG files to look at.
#include "groups/group_info_page.h"

#include "app_window.h"
#include "core/config.h"
#include "groups_fake.h"
#include "http_stub.h"
#include "prefs_sandbox.h"

#include "toolkit/navigator.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("919876500001");

enum class Extra { None, Scrolled, Menu, Rename };

void shoot(const QString &name, const QString &role, int members, QSize size, bool dark, const QString &lang,
           Extra extra = Extra::None)
{
    HttpStub stub;
    stub.setHandler([&](const StubRequest &) {
        return StubResponse{200, fakeGroupDetail(members, role, kMe), {{"Content-Type", "application/json"}}};
    });
    config::setServerUrl(stub.url());
    palvo::test::AppWindow window(size);
    window.setDark(dark);
    window.setLanguage(lang);
    window.show(new QWidget);
    auto *page = window.open(new GroupInfoPage(kMe, QStringLiteral("g1")));
    if (!QTest::qWaitFor([page] { return !page->loading(); }, 5000))
        qWarning("the detail did not load");
    QTest::qWait(100);
    if (extra == Extra::Scrolled) {
        auto *scroll = page->findChild<QScrollArea *>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    } else if (extra == Extra::Menu) {
        auto *list = page->memberList();
        const QRect row = list->visualRect(page->memberModel()->index(3));
        page->showMemberMenu(page->memberModel()->keyOf(3), list->viewport()->mapToGlobal(row.topRight()));
    } else if (extra == Extra::Rename) {
        page->findChild<QAbstractButton *>(QStringLiteral("renameGroup"))->click();
    }
    QTest::qWait(150);
    qInfo().noquote() << window.grab(name);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("PALVO_SHOTS_DIR", argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/shots/groups"));
    QDir().mkpath(QString::fromLocal8Bit(qgetenv("PALVO_SHOTS_DIR")));
    palvo::test::PrefsSandbox prefs;
    prefs.fresh();
    tk::Navigator::setAnimationsEnabled(false);
    shoot(QStringLiteral("info_admin_light_narrow"), QStringLiteral("admin"), 6, {400, 900}, false, {});
    shoot(QStringLiteral("info_member_light_narrow"), QStringLiteral("member"), 6, {400, 900}, false, {});
    shoot(QStringLiteral("info_admin_dark"), QStringLiteral("admin"), 6, {420, 900}, true, {});
    shoot(QStringLiteral("info_member_dark"), QStringLiteral("member"), 6, {420, 900}, true, {});
    shoot(QStringLiteral("info_admin_arabic"), QStringLiteral("admin"), 6, {420, 900}, false, QStringLiteral("ar"));
    shoot(QStringLiteral("info_member_arabic_dark"), QStringLiteral("member"), 6, {420, 900}, true, QStringLiteral("ar"));
    shoot(QStringLiteral("info_admin_wide"), QStringLiteral("admin"), 256, {1280, 800}, false, {});
    shoot(QStringLiteral("info_256_scrolled"), QStringLiteral("admin"), 256, {420, 900}, false, {}, Extra::Scrolled);
    shoot(QStringLiteral("info_256_malayalam"), QStringLiteral("member"), 256, {420, 900}, false, QStringLiteral("ml"), Extra::Scrolled);
    shoot(QStringLiteral("info_member_menu"), QStringLiteral("admin"), 6, {400, 900}, false, {}, Extra::Menu);
    shoot(QStringLiteral("info_rename_arabic"), QStringLiteral("admin"), 6, {420, 900}, false, QStringLiteral("ar"),
          Extra::Rename);
    return 0;
}
