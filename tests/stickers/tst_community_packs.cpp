// The community tab of the sticker packs page against the development server: search and the
// administrator flag, adding a pack to this device (with stickers missing, with the download
// failing half-way: the earlier copy stays), deleting by the owner and the server's refusal
// for anyone else.
#include "core/api.h"
#include "core/config.h"
#include "core/documents.h"
#include "core/sticker_store.h"
#include "app_window.h"
#include "overlay_input.h"
#include "toolkit/app_root.h"
#include "dev_server.h"
#include "gif_maker.h"
#include "http_stub.h"
#include "prefs_sandbox.h"
#include "relay_server.h"
#include "sticker_server_suite.h"
#include "stickers/edit_pack_page.h"
#include "stickers/pack_row_delegate.h"
#include "stickers/publish_pack_page.h"
#include "stickers/sticker_packs_page.h"
#include "widgets/image_loader.h"
#include "widgets/record_list_view.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/layout_check.h"
#include "toolkit/testing/overlay_driver.h"
#include "core/i18n.h"
#include "widgets/emoji_panel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using palvo::test::DevServer;

// Each case gets a fresh documents folder, the administrator's session and the development
// server's URL from init. So a case that switches the token or points the client at a relay
// changes that only for itself. Packs published during a case are deleted through the server with
// the admin token, so later searches do not list them.
class TestCommunityPacks : public StickerServerSuite {
    Q_OBJECT

private:
    // Replaced in init for every case. Replacing it destroys the previous QTemporaryDir, which by
    // default removes its folder, so stickers saved by one case are gone for the next.
    std::unique_ptr<QTemporaryDir> m_docs;
    // Server names of the three files uploaded once in initTestCase. Cases publish packs from
    // slices of this list, such as mid(0, 1) for a one-sticker pack.
    QStringList m_files;

    // Sends the bytes as a raw png upload with the admin token and returns the name the server
    // chose. The result is empty when the reply carries no "name", which initTestCase checks for.
    QString upload(const QByteArray &bytes)
    {
        const auto reply = m_server->postRaw(QStringLiteral("/upload_raw?ext=png"), bytes, m_adminToken);
        return reply.object().value("name").toString();
    }

    /// Publishes a pack as the administrator; its id in text form.
    QString publish(const QString &name, const QStringList &files)
    {
        // Always posts with the admin token, whichever account the client's session currently
        // uses, so the administrator owns every pack made this way.
        const auto reply = m_server->post(QStringLiteral("/sticker_packs"),
                                          {{"name", name}, {"files", QJsonArray::fromStringList(files)}}, m_adminToken);
        const QJsonValue id = reply.object().value("id");
        // The server's id may come back as a JSON number or a string. A number becomes its integer
        // text, so 12 gives "12", the same text the list uses as the row key and that follows "k_"
        // in the local id.
        return id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
    }

    // Reads the packs stored on this device and returns the one with that local id, such as
    // "k_12", or nullopt when none matches. It blocks on the coroutine through QCoro::waitFor.
    static std::optional<emoji_panel::StickerPackInfo> localPack(const QString &id)
    {
        const auto packs = QCoro::waitFor(emoji_panel::loadStickerPacks());
        for (const auto &p : packs.packs)
            if (p.id == id)
                return p;
        return std::nullopt;
    }

    // First record in the tab's current list whose name matches exactly, or an empty object when
    // none does. Callers test isEmpty() for "not listed", so names must be unique within a case.
    static QJsonObject packOf(const CommunityTab &tab, const QString &name)
    {
        for (const QJsonValue &v : tab.packs())
            if (v.toObject().value("name").toString() == name)
                return v.toObject();
        return {};
    }

    /// Clicks the row's button for action where the row paints it; false when it has none.
    static bool clickAction(RecordListView *view, const QString &key, pack_row::Action action)
    {
        // Scans the row's middle line two pixels at a time. At each point it asks
        // pack_row::actionAt, the delegate's own hit test, which action lies there, and it clicks
        // at the first point that hits. This needs no fixed coordinates, so it stays right for
        // either layout direction and any font width.
        const QRect row = view->rowRect(key);
        const QJsonObject pack = RecordDelegate::recordOf(view->indexOfKey(key));
        for (int x = row.left(); x <= row.right(); x += 2) {
            const QPoint at(x, row.center().y());
            if (pack_row::actionAt(row, view->font(), view->layoutDirection(), pack, false, at) == action) {
                palvo::test::input::clickAt(view->viewport(), at);
                return true;
            }
        }
        return false;
    }

    /// A tab whose first search has come back.
    static std::unique_ptr<CommunityTab> openTab()
    {
        auto tab = std::make_unique<CommunityTab>();
        // QTRY_VERIFY returns from the enclosing function on failure, which a function returning
        // unique_ptr cannot do. The check therefore sits in an immediately called void lambda: a
        // failure is recorded, and the tab is still returned.
        [&] { QTRY_VERIFY(!tab->loading()); }();
        return tab;
    }

private slots:
    void initTestCase()
    {
        // Stops the whole suite if the server did not start or a sign-in failed, printing the
        // server's own error text.
        QVERIFY2(startServer(), qPrintable(serverError()));
        // Three uploads whose bytes differ only in the trailing number, so the server stores three
        // separate files.
        for (int i = 0; i < 3; ++i)
            m_files << upload(QByteArray("\x89PNG sticker ") + QByteArray::number(i));
        // An empty name means one of the uploads got no name back.
        QVERIFY(!m_files.contains(QString()));
    }

    void init()
    {
        m_docs = std::make_unique<QTemporaryDir>();
        // A new folder per case keeps one case's local packs out of another's counts.
        // addingTwiceKeepsOneCopyWithTheNewName, for example, expects exactly two packs on the
        // device.
        documents::setFolderForTesting(m_docs->path());
        // Also resets the server URL, undoing a relay URL that the previous case left set.
        actAsAdmin();
    }

    void cleanupTestCase() { endSession(); }

    void searchAndAdminFlag_data()
    {
        QTest::addColumn<bool>("asAdmin");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("listed");
        // With an empty query the administrator's search lists the new pack.
        QTest::newRow("admin, empty query") << true << "" << true;
        // The row expects "  owl", with leading spaces and a lower-case start, to find "Owls …".
        QTest::newRow("user, part of the name") << false << "  owl" << true;
        QTest::newRow("user, another name") << false << "zebra" << false;
        // The expected result is no match for a query made of characters that carry meaning in a
        // URL query string.
        QTest::newRow("query with + and &") << false << "a+b&c" << false;
    }

    void searchAndAdminFlag()
    {
        QFETCH(bool, asAdmin);
        QFETCH(QString, query);
        QFETCH(bool, listed);
        // The pack is named after the data tag, for example "Owls admin, empty query", so each row
        // looks for its own pack.
        const QString id = publish(QStringLiteral("Owls %1").arg(QTest::currentDataTag()), m_files.mid(0, 1));
        QVERIFY(!id.isEmpty());
        // Set before the tab is built, because the tab's first search and its admin flag are
        // fetched with whichever token is current.
        Session::token = asAdmin ? m_adminToken : m_userToken;
        auto tab = openTab();
        // The admin flag may arrive after the first search has finished, so it is awaited rather
        // than read at once.
        QTRY_COMPARE(tab->isAdmin(), asAdmin);
        tab->resize(400, 720);
        tab->show();
        tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(tab.get()));
        // Typed into the search field, Enter.
        QVERIFY(palvo::test::input::click(tab.get(), i18n::tr(QStringLiteral("Search sticker packs"))));
        palvo::test::input::type(tab.get(), query);
        // The field keeps the text exactly as typed, leading spaces included.
        QCOMPARE(tab->query(), query);
        palvo::test::input::key(tab.get(), Qt::Key_Return);
        const QString name = QStringLiteral("Owls %1").arg(QTest::currentDataTag());
        // Waits for the expected presence, then for loading to end, then checks again. Without the
        // second check, an expected absence could pass only because the new results had not
        // arrived yet.
        QTRY_COMPARE(!packOf(*tab, name).isEmpty(), listed);
        QTRY_VERIFY(!tab->loading());
        const QJsonObject pack = packOf(*tab, name);
        QCOMPARE(!pack.isEmpty(), listed);
        if (listed) {
            // The server sets "edit" and "mine" on the publisher's record. Only the administrator
            // published here, so both flags follow asAdmin.
            QCOMPARE(pack.value("edit").toBool(), asAdmin);
            QCOMPARE(pack.value("mine").toBool(), asAdmin);
        }
        // Deletes this row's pack with the admin token, so the next row starts without it.
        QCOMPARE(m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken).status, 200);
    }

    void searchRefusedKeepsTheList()
    {
        const QString id = publish(QStringLiteral("Kept list"), m_files.mid(0, 1));
        // The relay forwards to the development server. Its plan decides for each request path
        // whether to pass it on (an empty RelayPlan) or to answer itself.
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        auto tab = openTab();
        QVERIFY(!packOf(*tab, QStringLiteral("Kept list")).isEmpty());
        // Installed only after openTab, so the first search passed through and listed the pack.
        // Every later pack search is answered with 500.
        relay.plan = [](const QByteArray &, const QString &path) {
            return path.startsWith(QStringLiteral("/sticker_packs?")) ? RelayPlan{0, false, 500, "{}"} : RelayPlan{};
        };
        tab->resize(400, 720);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        // Counting searches before the click lets the wait below require exactly one more, which
        // shows that the click sent a search and that it was refused.
        const int searches = relay.count(QStringLiteral("/sticker_packs?"));
        QVERIFY(palvo::test::input::click(tab.get(), i18n::tr(QStringLiteral("Search")))); // the arrow beside the field
        QTRY_COMPARE(relay.count(QStringLiteral("/sticker_packs?")), searches + 1);
        QTRY_VERIFY(!tab->loading());
        // The refused search leaves the earlier list in place rather than emptying it.
        QVERIFY(!packOf(*tab, QStringLiteral("Kept list")).isEmpty());
        m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    // An earlier copy of the pack is on the device; the pack is added again while the
    // relay answers some downloads with 404 or drops the connection.
    void addPack_data()
    {
        // Which requests the relay spoils during the add.
        QTest::addColumn<QString>("failing"); // "", "second404", "all404", "secondDrops", "list500"
        QTest::addColumn<bool>("added");
        QTest::addColumn<int>("files");
        // All three downloads succeed, and the earlier copy is replaced by three files under the
        // new name.
        QTest::newRow("every sticker arrives") << "" << true << 3;
        // A single missing sticker still counts as added, with the other two saved.
        QTest::newRow("one sticker missing") << "second404" << true << 2;
        // When no sticker arrives, the add fails, and the earlier copy with its one file remains.
        QTest::newRow("every sticker missing") << "all404" << false << 1;
        // A dropped connection fails the whole add, even though the first sticker had already
        // arrived.
        QTest::newRow("connection drops mid-way") << "secondDrops" << false << 1;
        // The file list request is refused, so no download starts at all.
        QTest::newRow("file list refused") << "list500" << false << 1;
    }

    void addPack()
    {
        QFETCH(QString, failing);
        QFETCH(bool, added);
        QFETCH(int, files);
        // Published with all three uploaded files, so a complete add saves 3.
        const QString id = publish(QStringLiteral("Cats"), m_files);
        QVERIFY(!id.isEmpty());
        // This device stores a community pack under "k_" plus the server id, so id 12 becomes
        // "k_12".
        const QString local = QStringLiteral("k_") + id;
        // The earlier copy holds one sticker whose bytes are "earlier", registered as "Old cats".
        // A failed add can then be told apart from a successful one both by name and by file
        // content.
        QVERIFY(QCoro::waitFor(emoji_panel::saveSticker("earlier", "png", local)).ok());
        QCoro::waitFor(emoji_panel::registerStickerPack(local, QStringLiteral("Old cats")));

        // Kept in a unique_ptr so the secondDrops row can destroy the relay in the middle of the
        // add.
        auto relay = std::make_unique<RelayServer>(m_server->baseUrl());
        QVERIFY(relay->listen());
        config::setServerUrl(relay->baseUrl());
        auto tab = openTab();
        const QJsonObject pack = packOf(*tab, QStringLiteral("Cats"));
        QVERIFY(!pack.isEmpty());

        // Only the add's downloads may reach "/uploads/" through the relay: a cover fetched
        // by the list would be counted as one of them and shift which download fails.
        QCOMPARE(relay->count(QStringLiteral("/uploads/")), 0);
        // Counts sticker downloads in the order the relay sees them. The plan uses the count to
        // pick the second download, and the check after the add reads it.
        int uploads = 0;
        relay->plan = [&](const QByteArray &, const QString &path) {
            // In the list500 row the pack's file list, requested under "/sticker_packs/", is
            // refused with 500.
            if (path.startsWith(QStringLiteral("/sticker_packs/")) && failing == "list500")
                return RelayPlan{0, false, 500, "{}"};
            if (!path.startsWith(QStringLiteral("/uploads/")))
                return RelayPlan{};
            ++uploads;
            // all404 refuses every download. second404 refuses only the download that makes
            // uploads equal 2, so downloads 1 and 3 still succeed.
            if (failing == "all404" || (failing == "second404" && uploads == 2))
                return RelayPlan{0, false, 404, "{}"};
            // The second download is held: the relay keeps the request and sends no answer.
            if (failing == "secondDrops" && uploads == 2)
                return RelayPlan{0, true, 0, "{}"};
            return RelayPlan{};
        };
        QSignalSpy messages(tab.get(), &CommunityTab::messageShown);
        // The returned task is kept alive in adding until the end of the case. addingId reports
        // the add in progress and is empty again once it ends.
        auto adding = tab->addPack(pack);
        QCOMPARE(tab->addingId(), id);
        if (failing == "secondDrops") {
            // Waits until the second download is actually held before destroying the relay, so the
            // connection drops in the middle of the add and not before it.
            QTRY_COMPARE(relay->heldCount(), 1);
            relay.reset(); // the held answer's connection closes unanswered
        }
        // Exactly one message per add, whichever way it ended.
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(),
                 added ? QStringLiteral("Added \"Cats\" to your sticker packs") : QStringLiteral("Could not add the pack"));
        QVERIFY(tab->addingId().isEmpty());
        // Expected downloads: none when the list is refused, and two when the second drops,
        // because the third never starts and so downloads follow one another. Otherwise all three
        // are made, since a 404 does not stop the rest.
        QCOMPARE(uploads, failing == "list500" ? 0 : failing == "secondDrops" ? 2 : 3);

        const auto kept = localPack(local);
        QVERIFY(kept);
        QCOMPARE(kept->files.size(), files);
        // On failure the pack keeps its old name and its earlier file. On success it takes the
        // server's name.
        QCOMPARE(kept->name, added ? QStringLiteral("Cats") : QStringLiteral("Old cats"));
        if (!added) {
            // The earlier file still holds "earlier", so no partial download overwrote it.
            QFile earlier(kept->files.first());
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        }
        // Nothing of the staging is left beside the packs.
        const QStringList left = QDir(QCoro::waitFor(emoji_panel::stickerDirectory())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The folder is "pack_" plus the local id, for example "pack_k_12". With the fresh
        // documents folder from init, it must be the only directory present.
        QCOMPARE(left, QStringList{QStringLiteral("pack_") + local});
        // Points back at the server itself, so the delete below does not go through the relay and
        // its plan.
        config::setServerUrl(m_server->baseUrl());
        m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    // The list paints the server's records: the buttons follow "edit" and "mine" and sit at
    // the end side of the row; a click on one, Enter on the current row, and a cover that
    // cannot load shows the broken image while a null cover stays an empty square.
    void rowsFollowTheFlags_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void rowsFollowTheFlags()
    {
        QFETCH(bool, rightToLeft);
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        // Two hand-made records. One has a numeric id and a null cover. The other has the string
        // id "x7" and a cover the server does not have. Their row keys become "1" and "x7".
        const QByteArray list = R"([{"id":1,"name":"Plain","cover":null,"count":2,"owner":"Ada","edit":false,"mine":false},)"
                                R"({"id":"x7","name":"Mine","cover":"nothere.png","count":3,"owner":"Bo","edit":true,"mine":true}])";
        relay.plan = [&](const QByteArray &, const QString &path) {
            if (path.startsWith(QStringLiteral("/sticker_packs?")))
                return RelayPlan{0, false, 200, list};
            if (path.startsWith(QStringLiteral("/sticker_packs/")))
                return RelayPlan{0, false, 404, "{}"}; // adding fails at once
            return RelayPlan{};
        };
        CommunityTab tab;
        tab.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        tab.resize(400, 500);
        tab.show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        RecordListView *view = tab.list();
        QTRY_VERIFY(view->isVisible());
        // Rows follow the server's order and are keyed by the id's text, whatever its JSON type.
        QCOMPARE(view->shownKeys(), (QStringList{"1", "x7"}));

        bool atTheEnd = true; // every button lies in the end half of the row
        // Scans the middle line from left to right and records each distinct action at the first
        // point where it is met. For that point it checks that the point lies in the row's end
        // half, the right half for left to right and the left half otherwise.
        const auto actionsOf = [&](const QString &key) {
            QList<pack_row::Action> found;
            const QRect row = view->rowRect(key);
            const QJsonObject pack = RecordDelegate::recordOf(view->indexOfKey(key));
            for (int x = row.left(); x <= row.right(); x += 2) {
                const auto a = pack_row::actionAt(row, view->font(), view->layoutDirection(), pack, false,
                                                  QPoint(x, row.center().y()));
                if (a != pack_row::Action::None && !found.contains(a)) {
                    found.append(a);
                    atTheEnd = atTheEnd && (rightToLeft ? x < row.center().x() : x > row.center().x());
                }
            }
            return found;
        };
        using A = pack_row::Action;
        QCOMPARE(actionsOf("1"), QList<A>{A::Add});
        QList<A> all = actionsOf("x7");
        // Sorted by the enum's order, because the order of the scan reverses with the layout
        // direction.
        std::sort(all.begin(), all.end());
        // Only the record with "edit" and "mine" set gets Edit and Delete beside Add.
        QCOMPARE(all, (QList<A>{A::Edit, A::Delete, A::Add}));
        QVERIFY(atTheEnd);

        // The broken cover and the empty square.
        QTRY_COMPARE(ImageLoader::instance()->state(QStringLiteral("nothere.png")), ImageLoader::State::Failed);
        // Gives the repaint that follows the failure time to reach the viewport.
        QTest::qWait(50);
        const QImage shot = view->viewport()->grab().toImage();
        const auto distinctColours = [&](const QString &key) {
            const auto l = pack_row::rowLayout(view->rowRect(key), view->font(), view->layoutDirection(),
                                               RecordDelegate::recordOf(view->indexOfKey(key)), false);
            QSet<QRgb> colours;
            // Row layouts are in logical pixels and the grab is in device pixels. At a ratio of 2,
            // logical x 40 reads device pixel 80.
            const qreal dpr = shot.devicePixelRatio();
            // Samples 4 pixels in from each side of the cover's rectangle, keeping clear of its
            // edge.
            for (int y = l.cover.top() + 4; y < l.cover.bottom() - 4; ++y)
                for (int x = l.cover.left() + 4; x < l.cover.right() - 4; ++x)
                    colours.insert(shot.pixel(int(x * dpr), int(y * dpr)));
            return colours.size();
        };
        // The null cover is one flat colour. The cover that failed to load draws more than two
        // colours.
        QCOMPARE(distinctColours("1"), 1);
        QVERIFY(distinctColours("x7") > 2);

        QSignalSpy messages(&tab, &CommunityTab::messageShown);
        // The relay answers the file list with 404, so this add fails at once and shows a single
        // message.
        QVERIFY(clickAction(view, "1", A::Add));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(relay.count(QStringLiteral("/sticker_packs/1")), 1);
        // The click gave the list the keyboard on that row; Down, then Enter adds the next.
        QTRY_VERIFY(view->hasFocus());
        // Down from row "1" makes "x7" current, and Enter on it starts that row's add.
        palvo::test::input::key(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex(), view->indexOfKey("x7"));
        palvo::test::input::key(view, Qt::Key_Return);
        QTRY_COMPARE(messages.count(), 2);
        QCOMPARE(relay.count(QStringLiteral("/sticker_packs/x7")), 1);
        QCOMPARE(messages.last().first().toString(), QStringLiteral("Could not add the pack"));
    }

    // A second Add of a pack whose add is still downloading must not pull the staging
    // folder from under the first one.
    void addingThePackAgainWhileItDownloads()
    {
        const QString id = publish(QStringLiteral("Owls twice"), m_files);
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        auto tab = openTab();
        const QJsonObject pack = packOf(*tab, QStringLiteral("Owls twice"));
        QVERIFY(!pack.isEmpty());
        int uploads = 0;
        relay.plan = [&](const QByteArray &, const QString &path) {
            // uploads is counted only for download paths, because && stops early for other paths.
            // The second download is held.
            if (path.startsWith(QStringLiteral("/uploads/")) && ++uploads == 2)
                return RelayPlan{0, true, 0, "{}"}; // held: the first add waits half-way
            return RelayPlan{};
        };
        QSignalSpy messages(tab.get(), &CommunityTab::messageShown);
        auto first = tab->addPack(pack);
        // The first add is now stopped at its second sticker.
        QTRY_COMPARE(relay.heldCount(), 1);
        // The second add of the same pack starts while the first still holds the staging folder.
        auto second = tab->addPack(pack);
        // Gives the second add time to reach the staging step while the first is still held.
        QTest::qWait(200);
        relay.releaseHeld();
        // Both adds finish: the second one waited for its turn, it did not hang.
        QTRY_COMPARE(messages.size(), 2);
        for (const auto &m : messages)
            QCOMPARE(m.first().toString(), QStringLiteral("Added \"Owls twice\" to your sticker packs"));
        const auto local = localPack(QStringLiteral("k_") + id);
        QVERIFY(local);
        // One local copy with all three files shows that neither add lost the other's staged
        // stickers.
        QCOMPARE(local->files.size(), 3);
        m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    void addingTwiceKeepsOneCopyWithTheNewName()
    {
        // Starts with two files. The server update below renames the pack and adds the third.
        const QString id = publish(QStringLiteral("Dogs"), m_files.mid(0, 2));
        auto tab = openTab();
        tab->resize(400, 720);
        tab->show();
        tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(tab.get()));
        RecordListView *view = tab->list();
        QSignalSpy messages(tab.get(), &CommunityTab::messageShown);
        // Row keys are the pack id, so the row can be found by id once the list shows it.
        QTRY_VERIFY(view->rowRect(id).isValid());
        QVERIFY(clickAction(view, id, pack_row::Action::Add));
        QTRY_COMPARE(messages.count(), 1);
        // Renames the pack on the server and adds the third file without removing any, while the
        // first local copy still has two files.
        QCOMPARE(m_server->post(QStringLiteral("/sticker_packs/%1/update").arg(id),
                                {{"name", "Good dogs"}, {"remove", QJsonArray{}}, {"add", QJsonArray{m_files[2]}}}, m_adminToken)
                     .status,
                 200);
        // Enter in the search field lists anew; the renamed pack is added again.
        QVERIFY(palvo::test::input::click(tab.get(), i18n::tr(QStringLiteral("Search sticker packs"))));
        palvo::test::input::key(tab.get(), Qt::Key_Return);
        QTRY_VERIFY(!packOf(*tab, QStringLiteral("Good dogs")).isEmpty());
        QTRY_VERIFY(!tab->loading());
        QVERIFY(clickAction(view, id, pack_row::Action::Add));
        QTRY_COMPARE(messages.count(), 2);
        // The device's packs in order, the default pack first and the added one second.
        const auto packs = QCoro::waitFor(emoji_panel::loadStickerPacks()).packs;
        QCOMPARE(packs.size(), 2); // My stickers and the one copy
        QCOMPARE(packs[1].name, QStringLiteral("Good dogs"));
        // The second add replaced the copy rather than appending: three files, not two plus three.
        QCOMPARE(packs[1].files.size(), 3);
        m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    void deleteByOwnerOnly_data()
    {
        QTest::addColumn<bool>("asOwner");
        QTest::newRow("owner") << true;
        QTest::newRow("another account") << false;
    }

    void deleteByOwnerOnly()
    {
        QFETCH(bool, asOwner);
        const QString id = publish(QStringLiteral("Frogs"), m_files.mid(0, 1));
        Session::token = asOwner ? m_adminToken : m_userToken;
        auto tab = openTab();
        QJsonObject pack = packOf(*tab, QStringLiteral("Frogs"));
        QVERIFY(!pack.isEmpty());
        // Only the publisher's own account sees "mine" on the record.
        QCOMPARE(pack.value("mine").toBool(), asOwner);
        if (asOwner) {
            // The owner's row has the button: a click deletes the pack and lists anew.
            tab->resize(400, 720);
            tab->show();
            QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
            RecordListView *view = tab->list();
            QTRY_VERIFY(view->rowRect(id).isValid());
            // Scrolls down one wheel notch at a time, at most 40 notches, until the whole row is
            // inside the viewport, so the click lands on a painted button.
            for (int i = 0; i < 40 && !view->viewport()->rect().contains(view->rowRect(id)); ++i)
                palvo::test::input::wheelAt(view->viewport(), view->viewport()->rect().center(), -120);
            QVERIFY(view->viewport()->rect().contains(view->rowRect(id)));
            QVERIFY(clickAction(view, id, pack_row::Action::Delete));
            // After the delete, the tab lists anew and the pack has gone from its records.
            QTRY_VERIFY(packOf(*tab, QStringLiteral("Frogs")).isEmpty());
        } else {
            QCoro::waitFor(tab->deletePack(pack)); // the other account has no button; the server says no
        }
        // The owner's delete removed the pack from the list. The other account's refused delete
        // left it there.
        QCOMPARE(packOf(*tab, QStringLiteral("Frogs")).isEmpty(), asOwner);
        if (!asOwner)
            m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    // Each tab is built when chosen and gone when left; the community tab shown again
    // searches anew. With PALVO_SHOTS set, the page is written there as PNG (light, Arabic).
    void tabsAreBuiltWhenChosen()
    {
        const QString id = publish(QStringLiteral("Hedgehogs"), m_files);
        StickerPacksPage page;
        page.resize(400, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A QPointer turns null when its widget is deleted, which is how the test sees the tab
        // destroyed after another tab is chosen.
        QPointer<QWidget> first = page.currentTabWidget();
        QVERIFY(qobject_cast<CommunityTab *>(first));
        QTRY_VERIFY(!static_cast<CommunityTab *>(first.data())->packs().isEmpty());
        const QString shots = qEnvironmentVariable("PALVO_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            page.grab().save(QDir(shots).filePath("packs_community.png"));
            page.setLayoutDirection(Qt::RightToLeft);
            page.resize(1280, 640);
            QTest::qWait(100);
            page.grab().save(QDir(shots).filePath("packs_community_wide_rtl.png"));
        }
        QVERIFY(palvo::test::input::click(&page, i18n::tr(QStringLiteral("Telegram"))));
        // Choosing another tab deleted the community tab widget.
        QTRY_VERIFY(!first);
        if (!shots.isEmpty()) {
            page.setLayoutDirection(Qt::LeftToRight);
            page.resize(400, 640);
            QTest::qWait(100);
            page.grab().save(QDir(shots).filePath("packs_telegram.png"));
        }
        // The new tab's search is held on its way: it starts empty, then lists what the
        // server has.
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // Holds every pack search, so the rebuilt tab's first search stays pending.
        relay.plan = [](const QByteArray &, const QString &path) {
            return path.startsWith(QStringLiteral("/sticker_packs?")) ? RelayPlan{0, true} : RelayPlan{};
        };
        config::setServerUrl(relay.baseUrl());
        QVERIFY(palvo::test::input::click(&page, i18n::tr(QStringLiteral("Palvo packs"))));
        auto *again = qobject_cast<CommunityTab *>(page.currentTabWidget());
        QVERIFY(again);
        QTRY_COMPARE(relay.heldCount(), 1);
        // While its search is held, the rebuilt tab shows no packs, so it did not inherit the old
        // tab's list.
        QVERIFY(again->packs().isEmpty());
        relay.releaseHeld();
        QTRY_VERIFY(!again->packs().isEmpty());
        config::setServerUrl(m_server->baseUrl());
        m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    // A click on a tab and the arrow keys along the row change what the page shows.
    void tabsFollowClicksAndArrows()
    {
        using namespace palvo::test;
        AppWindow window({400, 720});
        auto *page = window.show(new StickerPacksPage);
        QVERIFY(qobject_cast<CommunityTab *>(page->currentTabWidget()));
        // The GIF tab counts as shown once its child named "gifSearch" exists and is visible.
        QVERIFY(input::click(window.root(), i18n::tr("GIF stickers")));
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("gifSearch"))
                    && page->findChild<QWidget *>(QStringLiteral("gifSearch"))->isVisible());
        // Left from the GIF tab lands on TelegramTab, and Home then returns to the first tab, the
        // community tab.
        input::key(window.root(), Qt::Key_Left);
        QTRY_VERIFY(qobject_cast<TelegramTab *>(page->currentTabWidget()));
        QVERIFY(input::findByName(window.root(), i18n::tr("Pack link or name")));
        input::key(window.root(), Qt::Key_Home);
        QTRY_VERIFY(qobject_cast<CommunityTab *>(page->currentTabWidget()));
        QCOMPARE(page->currentTab(), int(StickerPacksPage::Community));
    }

    // The keyboard's ring on the page's tabs was drawn in the theme's green on the app bar's
    // green: the focused tab could not be told from the others.
    void focusedTabShowsItsRing_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void focusedTabShowsItsRing()
    {
        using namespace palvo::test;
        QFETCH(bool, dark);
        AppWindow window({400, 720});
        window.setDark(dark);
        auto *page = window.show(new StickerPacksPage);
        auto *tabs = page->findChild<QWidget *>(QStringLiteral("packTabs"));
        QVERIFY(tabs);
        auto *current = page->findChild<QAbstractButton *>(QStringLiteral("tabCommunity"));
        QVERIFY(current);
        // Focus is given as if by the Tab key. Right then moves focus along the row without a
        // mouse.
        current->setFocus(Qt::TabFocusReason);
        input::key(window.root(), Qt::Key_Right); // along the row, as a user moves to a tab
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        QVERIFY(focused && focused->objectName() == QStringLiteral("tabTelegram"));
        QApplication::processEvents();
        // The focused button as it appears on screen, bar colour included.
        const QImage shot = input::shown(focused);
        // The ring's top edge in the middle of the tab, against the bar's colour just above it.
        const QColor ring = shot.pixelColor(shot.width() / 2, 2);
        const QColor bar = shot.pixelColor(shot.width() / 2, 0);
        // Relative luminance: each sRGB channel is made linear, with the low part divided by 12.92
        // and the rest by a 2.4 power curve, then weighted 0.2126, 0.7152 and 0.0722.
        const auto luminance = [](const QColor &c) {
            const auto lin = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        const double a = luminance(ring);
        const double b = luminance(bar);
        // Lighter plus 0.05 over darker plus 0.05. White against black gives 1.05 / 0.05 = 21. A
        // ring whose luminance equals the bar's gives 1.
        const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
        // The ring must reach at least 3:1 against the bar. The message names both colours and the
        // ratio.
        QVERIFY2(
            contrast >= 3.0,
            qPrintable(
                QStringLiteral("ring %1 on %2: contrast %3").arg(ring.name(), bar.name()).arg(contrast)));
    }

    // The edit screen comes with the pack's name in its field: the field's label is over it
    // still, and stays while the user types.
    void packNameKeepsItsLabel()
    {
        using namespace palvo::test;
        const QString id = publish(QStringLiteral("Labelled"), m_files.mid(0, 1));
        AppWindow window({400, 720});
        window.show(new QWidget);
        // A plain page is shown first, so the edit page is pushed over it as it would be from the
        // list.
        auto *page = window.open(new EditPackPage(id, QStringLiteral("Labelled")));
        QTRY_VERIFY(!page->loading());
        auto *field = page->findChild<QLineEdit *>(QStringLiteral("packName"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Labelled"));
        // Click into the field, End, then type, so the text is appended to the pre-filled name.
        input::clickAt(field);
        input::key(window.root(), Qt::Key_End);
        input::type(window.root(), QStringLiteral(" cats"));
        QCOMPARE(field->text(), QStringLiteral("Labelled cats"));
        QLabel *label = nullptr;
        // Counts a label only if it is visible, has the field as its buddy and reads "Pack name".
        // If several match, the last one wins.
        for (auto *l : page->findChildren<QLabel *>())
            if (l->isVisible() && l->buddy() == field && l->text() == i18n::tr(QStringLiteral("Pack name")))
                label = l;
        QVERIFY(label);
        // The label's bottom edge is at or above the field's top edge, so it sits over the field
        // and not inside its text.
        QVERIFY(label->mapTo(page, QPoint(0, label->height())).y() <= field->mapTo(page, QPoint()).y());
        m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    // The emoji panel's "Add sticker packs" pushes the page and finishes when it closes.
    void panelRouteOpensThePage()
    {
        // Installs the hooks the emoji panel calls. All three must be set afterwards.
        sticker_packs::installRoute();
        QVERIFY(emoji_panel::openStickerPacks && sticker_packs::openPublish && sticker_packs::openEdit);
        tk::Navigator nav;
        auto *base = new QWidget;
        nav.push(base, tk::Transition::None);
        bool finished = false;
        // The coroutine lambda is kept in scope: it holds the references while suspended.
        auto open = [&]() -> QCoro::Task<> {
            co_await emoji_panel::openStickerPacks(base);
            finished = true;
        };
        // Calling open starts the coroutine. It pushes the page and then suspends until that page
        // goes, leaving finished false.
        auto opening = open();
        QVERIFY(qobject_cast<StickerPacksPage *>(nav.top()));
        QVERIFY(!finished);
        // Popping the packs page resumes the suspended coroutine, which then sets finished.
        nav.pop();
        QTRY_VERIFY(finished);
    }

    // Every screen of the packs page, in English, Malayalam (long words) and Arabic on a
    // narrow window: each control has a name and role a screen reader can use and no text
    // is cut short. On the community list the menu key offers what the row's buttons do.
    void screensReadAndFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "";
        QTest::newRow("Malayalam") << "ml";
        QTest::newRow("Arabic") << "ar";
    }

    void screensReadAndFit()
    {
        QFETCH(QString, language);
        const QString id = publish(QStringLiteral("Readable"), m_files.mid(0, 2));
        sticker_packs::installRoute();
        palvo::test::AppWindow window({400, 720});
        window.setLanguage(language);
        // Runs pending events so layout is done, then joins accessibility problems and cut texts.
        // The result is empty when there are none, or else "community: " followed by one problem
        // per line.
        const auto check = [](QWidget *screen, const char *what) {
            QApplication::processEvents();
            const QStringList problems = tk::testing::accessibilityProblems(screen);
            const QStringList cut = tk::testing::textsCutShort(screen);
            return (problems + cut).isEmpty() ? QString() : QString::fromLatin1(what) + QStringLiteral(": ") + (problems + cut).join(u'\n');
        };
        auto *page = window.show(new StickerPacksPage);
        auto *community = qobject_cast<CommunityTab *>(page->currentTabWidget());
        // Also waits for the admin flag, so the row offers Edit and Delete as well as Add.
        QTRY_VERIFY(!community->loading() && community->isAdmin());
        QString failed = check(page, "community");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        RecordListView *view = community->list();
        view->setFocus();
        view->setCurrentIndex(view->indexOfKey(id));
        const QPoint at = view->rowRect(id).center();
        // A keyboard context-menu event at the current row's centre, as the menu key sends. The
        // overlay must list the same three actions as the administrator's buttons, in this order.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view, &menuKey);
        QVERIFY(tk::testing::waitForOverlay(2000, window.root()));
        const QStringList actions = tk::testing::overlayActions(window.root());
        QCOMPARE(actions, (QStringList{i18n::tr("Add"), i18n::tr("Edit pack"), i18n::tr("Delete")}));
        // Closes the overlay before the next tab is chosen.
        QVERIFY(palvo::test::input::tapOutside(window.root()));

        QVERIFY(palvo::test::input::click(page, i18n::tr(QStringLiteral("Telegram"))));
        QTRY_VERIFY(qobject_cast<TelegramTab *>(page->currentTabWidget()));
        failed = check(page, "telegram");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(palvo::test::input::click(page, i18n::tr(QStringLiteral("GIF stickers"))));
        QTRY_VERIFY(qobject_cast<GifTab *>(page->currentTabWidget()));
        failed = check(page, "gifs");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Pushed onto the window's navigator. It is popped before the edit page opens, so one page
        // sits above the packs page at a time.
        auto *publishPage = window.open(new PublishPackPage);
        QTRY_VERIFY(publishPage->isVisible());
        failed = check(publishPage, "publish");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        window.nav()->pop();
        auto *editPage = window.open(new EditPackPage(id, QStringLiteral("Readable")));
        QTRY_VERIFY(!editPage->loading());
        failed = check(editPage, "edit");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    // Every screen of the packs page in light, dark and Arabic, narrow and wide, written as
    // PNG to $PALVO_SHOTS_DIR for a look with the eyes (skipped without it).
    void rendersEveryLook()
    {
        if (!qEnvironmentVariableIsSet("PALVO_SHOTS_DIR"))
            QSKIP("set PALVO_SHOTS_DIR to render the screens");
        // A 192-pixel transparent square with a filled, outlined circle in the given hue, so each
        // stored sticker looks different in the shots.
        const auto png = [](int hue) {
            QImage image(192, 192, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor::fromHsv(hue, 170, 220));
            p.setPen(QPen(QColor::fromHsv(hue, 220, 120), 8));
            p.drawEllipse(QRect(16, 16, 160, 160));
            p.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        };
        QStringList stored, ids;
        // Six uploads in hues 0 to 250, in steps of 50.
        for (int i = 0; i < 6; ++i)
            stored << m_server->postRaw(QStringLiteral("/upload_raw?ext=png"), png(i * 50), m_adminToken)
                          .object().value("name").toString();
        const QStringList names{QStringLiteral("Happy owls"), QStringLiteral("قطط لطيفة"),
                                QStringLiteral("A pack with a very long name, cut short"), QStringLiteral("Dogs")};
        // Pack i takes stored files i to i + 2, so pack 3 gets files 3, 4 and 5.
        for (int i = 0; i < names.size(); ++i)
            ids << publish(names[i], stored.mid(i, 3));
        // A pack with an empty file list, published directly so it has no cover to show.
        m_server->post(QStringLiteral("/sticker_packs"), {{"name", "No cover"}, {"files", QJsonArray{}}}, m_adminToken);
        for (int i = 0; i < 4; ++i)
            QVERIFY(QCoro::waitFor(emoji_panel::saveSticker(png(200 + i * 30), "png")).ok());

        HttpStub gifs;
        // Serves an animated GIF whose colouring depends on the path's length, and 404 for any
        // path containing "missing".
        gifs.setHandler([](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path.contains("missing"))
                return StubResponse{404, "", {}};
            return StubResponse{200, gif_maker::animated({96, 96}, 8, 8, int(r.path.size()) * 17), {}};
        });
        // Nine results, written by hand as JSON, all pointing at the stub. The one at index 4 asks
        // for missing.gif, so one GIF cell fails.
        QByteArray gifList = "[";
        for (int i = 0; i < 9; ++i)
            gifList += (i ? "," : "") + QByteArray("{\"url\":\"") + gifs.url().toUtf8() +
                       (i == 4 ? "/missing.gif" : "/g" + QByteArray::number(i) + ".gif") + "\"}";
        gifList += "]";
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // The relay answers only the GIF search and passes everything else through to the server.
        relay.plan = [&](const QByteArray &, const QString &path) {
            return path.startsWith(QStringLiteral("/sticker_search")) ? RelayPlan{0, false, 200, gifList} : RelayPlan{};
        };
        config::setServerUrl(relay.baseUrl());
        sticker_packs::installRoute();

        // Three looks at two widths give six windows, each grabbing all five screens.
        const QList<std::pair<const char *, QString>> looks{{"light", ""}, {"dark", ""}, {"arabic", "ar"}};
        for (const auto &[look, language] : looks) {
            for (const int width : {400, 1280}) {
                palvo::test::AppWindow window({width, 720});
                window.setDark(QByteArray(look) == "dark");
                window.setLanguage(language);
                auto *page = window.show(new StickerPacksPage);
                const QString tag = QStringLiteral("%1_%2").arg(QLatin1String(look)).arg(width);
                auto *community = qobject_cast<CommunityTab *>(page->currentTabWidget());
                QTRY_VERIFY(!community->loading() && community->isAdmin());
                QTest::qWait(400);
                window.grab(QStringLiteral("packs_community_") + tag);
                QVERIFY(palvo::test::input::click(page, i18n::tr(QStringLiteral("Telegram"))));
                auto *telegram = qobject_cast<TelegramTab *>(page->currentTabWidget());
                telegram->setInput(QStringLiteral("https://t.me/addstickers/CoolCats"));
                QTest::qWait(100);
                window.grab(QStringLiteral("packs_telegram_") + tag);
                QVERIFY(palvo::test::input::click(page, i18n::tr(QStringLiteral("GIF stickers"))));
                auto *gif = qobject_cast<GifTab *>(page->currentTabWidget());
                // All nine results are listed, the missing one included.
                QTRY_COMPARE(gif->results().size(), 9);
                QTest::qWait(600);
                window.grab(QStringLiteral("packs_gifs_") + tag);
                auto *publishPage = window.open(new PublishPackPage);
                QTRY_VERIFY(!publishPage->files().isEmpty());
                publishPage->setName(QStringLiteral("Sunny"));
                // Toggles the second file so the shot shows a selected state.
                publishPage->toggle(publishPage->files().at(1));
                QTest::qWait(300);
                window.grab(QStringLiteral("packs_publish_") + tag);
                window.nav()->pop();
                auto *editPage = window.open(new EditPackPage(ids[0], names[0]));
                QTRY_VERIFY(!editPage->loading());
                // QList::value gives a default value rather than failing when there is no second
                // server file.
                editPage->toggleServerFile(editPage->serverFiles().value(1));
                QTest::qWait(400);
                window.grab(QStringLiteral("packs_edit_") + tag);
            }
        }
        config::setServerUrl(m_server->baseUrl());
        for (const QString &id : ids)
            m_server->post(QStringLiteral("/sticker_packs/%1/delete").arg(id), {}, m_adminToken);
    }

    void theStagingFolderNeverListsAsAPack()
    {
        // Staging a pack returns a non-empty path. A sticker saved into staging must not make the
        // pack appear among the device's packs.
        QVERIFY(!QCoro::waitFor(emoji_panel::beginStagedPack(QStringLiteral("k_9"))).isEmpty());
        QVERIFY(QCoro::waitFor(emoji_panel::saveStagedSticker("x", "png", QStringLiteral("k_9"))).ok());
        QVERIFY(!localPack(QStringLiteral("k_9")));
        // An empty id is refused with an empty path.
        QVERIFY(QCoro::waitFor(emoji_panel::beginStagedPack(QString())).isEmpty()); // never the root
        // Committing makes the staged pack list with its one sticker.
        QVERIFY(QCoro::waitFor(emoji_panel::commitStagedPack(QStringLiteral("k_9"))));
        QCOMPARE(localPack(QStringLiteral("k_9"))->files.size(), 1);
    }
};

QTEST_MAIN(TestCommunityPacks)
#include "tst_community_packs.moc"
