// The Status tab against the development server: its own row, the others in the
// server's order with their rings, the reload on "status_updated", entries without posts,
// and the contact screen's readers of one user's posts.

#include "status_fixture.h"

#include "core/status_records.h"
#include "settings/contact_page.h"
#include "settings/settings_routes.h"
#include "settings/settings_seams.h"
#include "status/my_status_page.h"
#include "status/status_create_page.h"
#include "status/status_routes.h"
#include "status/status_tab.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/status_ring.h"
#include "toolkit/testing/accessibility_check.h"
#include "user_input.h"

#include <QCoroTask>
#include <QVBoxLayout>
#include "widgets/text.h"
#include <QPushButton>
#include <QToolButton>

using namespace status_test;
using namespace palvo::test;

namespace {

template <typename T> std::optional<T> await(QCoro::Task<T> task)
{
    std::optional<T> out;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        out = co_await std::move(task);
        done = true;
    };
    run();
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        qWarning("the task did not finish");
    return out;
}

} // namespace

class TestStatusTab : public QObject {
    Q_OBJECT

    StatusRig m_rig;

    StatusTab *tab()
    {
        auto *t = new StatusTab(m_rig.me().phone, m_rig.me().name);
        m_rig.opener()->setLayout(new QVBoxLayout);
        m_rig.opener()->layout()->addWidget(t);
        if (!QTest::qWaitFor([t] { return t->loaded(); }, 5000))
            qWarning("the tab did not load");
        return t;
    }

private slots:
    void initTestCase() { QVERIFY2(m_rig.isRunning(), qPrintable(m_rig.server().errorText())); }
    void init() { QVERIFY(m_rig.start()); }
    void cleanup() { m_rig.stop(); }

    void withoutPostsTheOwnRowAdds()
    {
        StatusTab *t = tab();
        QVERIFY(t->loaded());
        QVERIFY(!t->ownRing()->hasStatus());
        QCOMPARE(t->findChild<Text *>(QStringLiteral("myStatusSubtitle"))->data(), QStringLiteral("Tap to add status update"));
        QVERIFY(t->findChild<QWidget *>(QStringLiteral("noStatusUpdates"))->isVisibleTo(t));
        QVERIFY(input::click(t, QStringLiteral("My status, Tap to add status update")));
        QTRY_VERIFY(m_rig.top<StatusCreatePage>());
        const auto problems = tk::testing::accessibilityProblems(t);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void ownPostsRingBlueAndOpenTheList()
    {
        const QString id = m_rig.postOwnText(QStringLiteral("Mine"));
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        QCOMPARE(bob->post(QStringLiteral("/status/") + id + QStringLiteral("/seen"), {}).status, 200);
        StatusTab *t = tab();
        QTRY_COMPARE(t->mine().size(), 1);
        QVERIFY(t->ownRing()->hasStatus());
        QVERIFY(t->ownRing()->unseen()); // blue, though every viewer saw it
        QCOMPARE(t->findChild<Text *>(QStringLiteral("myStatusSubtitle"))->data(), QStringLiteral("Just now"));
        QVERIFY(input::click(t, QStringLiteral("My status, Just now")));
        QTRY_VERIFY(m_rig.top<MyStatusPage>());
        // The badge adds at once, posts or not.
        QVERIFY(input::click(m_rig.top<MyStatusPage>(), QStringLiteral("Back")));
        QTRY_COMPARE(m_rig.nav()->top(), m_rig.opener());
        QVERIFY(input::click(t, QStringLiteral("Add status")));
        QTRY_VERIFY(m_rig.top<StatusCreatePage>());
    }

    void othersInServerOrderWithTheirRings()
    {
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        Peer *cat = m_rig.chattingPeer(QStringLiteral("Cat"));
        QVERIFY(bob && cat);
        const QString bobs = StatusRig::postText(bob, QStringLiteral("from Bob"));
        QTest::qWait(5);
        StatusRig::postText(cat, QStringLiteral("from Cat"));
        StatusTab *t = tab();
        QTRY_COMPARE(t->model()->count(), 2);
        // Both unseen: the latest first.
        QCOMPARE(t->model()->keys(), QStringList({cat->phone(), bob->phone()}));
        QCOMPARE(status_records::hasUnseen(status_records::itemsOf(t->model()->record(0))), true);
        // Seen posts go behind and turn grey; the server orders, the tab follows.
        m_rig.server().post(QStringLiteral("/status/") + bobs + QStringLiteral("/seen"), {}, m_rig.me().token);
        m_rig.server().post(QStringLiteral("/status/") + StatusRig::json_id(m_rig.itemsOf(cat->phone()).at(0).value("id")) +
                                QStringLiteral("/seen"),
                            {}, m_rig.me().token);
        StatusRig::postText(bob, QStringLiteral("Bob again")); // "status_updated" reloads the tab
        QTRY_COMPARE_WITH_TIMEOUT(t->model()->keys(), QStringList({bob->phone(), cat->phone()}), 5000);
        QVERIFY(status_records::hasUnseen(status_records::itemsOf(t->model()->record(0))));
        QVERIFY(!status_records::hasUnseen(status_records::itemsOf(t->model()->record(1))));
        QCOMPARE(StatusTab::titleOf(t->model()->record(1)), QStringLiteral("Cat"));
        // A row opens the viewer on that user's posts, at the first unseen one.
        input::clickAt(t->list()->viewport(), t->list()->visualRect(t->model()->index(0)).center());
        QTRY_VERIFY(m_rig.top<StatusViewer>());
        QCOMPARE(m_rig.top<StatusViewer>()->index(), 1);
    }

    // "/status/feed" never lists others without posts, but an entry of one (or one with no
    // phone) must not reach the viewer: it is left out, and the rest still show.
    void entriesWithoutPostsAreLeftOut()
    {
        m_rig.relay().plan = [](const QByteArray &method, const QString &path) {
            if (method == "GET" && path == QStringLiteral("/status/feed")) {
                return RelayPlan{0, false, 200,
                                 R"({"mine":[],"others":[{"phone":"491700000010","items":[]},)"
                                 R"({"phone":"491700000011","name":"Dan"},)"
                                 R"({"phone":"491700000012","items":[{"id":5,"kind":"text","content":"x"}]}]})"};
            }
            return RelayPlan{};
        };
        StatusTab *t = tab();
        QCOMPARE(t->model()->count(), 1);
        QCOMPARE(t->model()->keyOf(0), QStringLiteral("491700000012"));
        // Its phone titles it; a missing time gives no label (and no crash).
        QCOMPARE(StatusTab::titleOf(t->model()->record(0)), QStringLiteral("491700000012"));
        t->grab();
    }

    void oneUsersPostsForTheContactScreen()
    {
        m_rig.relay().plan = [](const QByteArray &method, const QString &path) {
            if (method == "GET" && path.startsWith(QStringLiteral("/status/user/491700000020")))
                return RelayPlan{0, false, 200, R"({"phone":"491700000020","items":[]})"};
            if (method == "GET" && path.startsWith(QStringLiteral("/status/user/491700000021")))
                return RelayPlan{0, false, 500, R"({"error":"x"})"};
            return RelayPlan{};
        };
        const auto empty = await(status_records::fetchStatusUser(QStringLiteral("491700000020")));
        QVERIFY(empty && *empty);
        QVERIFY(status_records::itemsOf(*empty).isEmpty());
        const auto refused = await(status_records::fetchStatusUser(QStringLiteral("491700000021")));
        QVERIFY(refused && !*refused);
        // An empty list opens no viewer.
        status_routes::openViewer(m_rig.opener(), {}, QStringLiteral("x"), std::nullopt, false, QStringLiteral("1"), true);
        QCoreApplication::processEvents();
        QCOMPARE(m_rig.nav()->top(), m_rig.opener());

        // The contact screen's ring is the status ring, fed by the same readers.
        Peer *bob = m_rig.chattingPeer(QStringLiteral("Bob"));
        QVERIFY(bob);
        StatusRig::postText(bob, QStringLiteral("ring"));
        settings_routes::openContact(m_rig.opener(), bob->phone(), QStringLiteral("Bob"));
        QTRY_VERIFY(m_rig.top<ContactPage>());
        QTRY_VERIFY(m_rig.top<ContactPage>()->ring()->hasStatus());
        QVERIFY(m_rig.top<ContactPage>()->ring()->unseen());
    }
};

QTEST_MAIN(TestStatusTab)
#include "tst_status_tab.moc"
