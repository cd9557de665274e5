// "Create a pack" against the development server: the checks before anything is sent,
// publishing by an administrator, the server's refusal for anyone else, and the three
// kinds of refusal text (the server's "error", a JSON body without one, a body that is no JSON).
#include "core/api.h"
#include "core/config.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/sticker_store.h"
#include "dev_server.h"
#include "prefs_sandbox.h"
#include "relay_server.h"
#include "sticker_server_suite.h"
#include "user_input.h"
#include "stickers/edit_pack_page.h"
#include "stickers/publish_pack_page.h"
#include "toolkit/navigator.h"

#include <palvo/facilities.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include "widgets/cell_grid.h"
#include "widgets/text.h"
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using palvo::test::DevServer;
namespace input = palvo::test::input;

namespace {

// FakePicker replaces the file selection facility. openFiles ignores the parent, title, filters
// and flag and hands back the paths the test put in paths, so addFromGallery receives a fixed pick
// without any dialog. Each test installs it with facilities::setForTesting and calls
// resetForTesting right after the awaited call, while the picker is still in scope.
class FakePicker : public palvo::FileSelectionFacility {
public:
    // Returned as it stands; an empty list means nothing was picked.
    QStringList paths;
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter>, bool) override { co_return paths; }
};
} // namespace

class TestPublishPack : public StickerServerSuite {
    Q_OBJECT

private:
    // Temporary folder that initTestCase makes the documents folder for the whole run. The 31
    // stickers saved there are what every PublishPackPage lists, which is why each page waits for
    // exactly 31 files.
    QTemporaryDir m_docs;

    // Lists every pack with an empty query, always with the admin token, so rows that publish as
    // another user can still check the result. It returns the "count" of the last entry whose name
    // matches exactly, or 0 when none matches. A duplicate name therefore reports the count of
    // whichever match the server lists last.
    int packsNamed(const QString &name)
    {
        int n = 0;
        for (const QJsonValue &v : m_server->get(QStringLiteral("/sticker_packs?q="), m_adminToken).json().array())
            if (v.toObject().value("name").toString() == name)
                n = v.toObject().value("count").toInt();
        return n;
    }

    /// Wheels the grid until the cell shows whole, then clicks it.
    static bool clickCell(CellGrid *grid, int row)
    {
        // Every wheel event is aimed at the fixed centre of the viewport.
        const QPoint middle = grid->viewport()->rect().center();
        // Wheels one notch at a time, for at most 60 steps, until the whole cell fits. The sign
        // follows the cell's bottom. For example, a cell bottom at 900 against a viewport bottom
        // at 719 gives -120, which scrolls down. A cell above the view gives +120.
        for (int i = 0; i < 60 && !grid->viewport()->rect().contains(grid->cellRect(row)); ++i)
            input::wheelAt(grid->viewport(), middle, grid->viewport()->rect().bottom() < grid->cellRect(row).bottom() ? -120 : 120);
        // If 60 notches were not enough to show the whole cell, it still clicks when the centre is
        // visible. Otherwise it returns false and the caller prints the row that could not be
        // reached.
        if (!grid->viewport()->rect().contains(grid->cellRect(row).center()))
            return false;
        input::clickAt(grid->viewport(), grid->cellRect(row).center());
        return true;
    }

    /// A click into the pack's name field (the edit a screen reader names "Pack name", not
    /// its caption), the name typed there.
    static bool typeName(QWidget *page, const QString &name)
    {
        // Several widgets can carry the accessible name "Pack name". The cast keeps only line
        // edits, so a caption with the same text is skipped, and the last line edit found wins. If
        // none is found, field stays null when it reaches retype.
        QWidget *field = nullptr;
        for (QWidget *w : input::findAllByName(page, i18n::tr(QStringLiteral("Pack name"))))
            if (qobject_cast<QLineEdit *>(w))
                field = w;
        return input::retype(field, name);
    }

    // The page fills its file list asynchronously. The wait sits in a void lambda because
    // QTRY_COMPARE returns from the enclosing function on failure, which a function returning
    // unique_ptr cannot do. On failure the page is still returned, and the test is already marked
    // failed.
    static std::unique_ptr<PublishPackPage> openPage()
    {
        auto page = std::make_unique<PublishPackPage>();
        [&] { QTRY_COMPARE(page->files().size(), 31); }();
        return page;
    }

private slots:
    // The documents folder must point at m_docs before the stickers are saved. The 31 stickers
    // each get different bytes through their numeric suffix, which is one more than the 30 that
    // the "31 stickers" row must refuse.
    void initTestCase()
    {
        QVERIFY2(startServer(), qPrintable(serverError()));
        documents::setFolderForTesting(m_docs.path());
        for (int i = 0; i < 31; ++i)
            QVERIFY(QCoro::waitFor(emoji_panel::saveSticker(QByteArray("\x89PNG sticker ") + QByteArray::number(i), "png")).ok());
    }

    // QtTest runs init before every test function and every data row. actAsAdmin is therefore
    // called again for each row, and publishes and edits then overwrite Session::token themselves.
    void init() { actAsAdmin(); }

    void cleanupTestCase() { endSession(); }

    // The name is trimmed before it is checked. " A " has one letter and is refused, "Ab" passes.
    // Zero stickers and 31 stickers are refused locally, while 30 passes. The non-administrator
    // row passes the local checks, so its message comes from the server's refusal.
    void publishes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("asAdmin");
        QTest::addColumn<QString>("message"); // empty: published, the page closed with true
        QTest::newRow("one-letter name") << " A " << 1 << true << "Give the pack a name";
        QTest::newRow("two-letter name") << "Ab" << 1 << true << "";
        QTest::newRow("no sticker") << "Empty" << 0 << true << "Select 1 to 30 stickers";
        QTest::newRow("31 stickers") << "Too many" << 31 << true << "Select 1 to 30 stickers";
        QTest::newRow("30 stickers") << "Thirty" << 30 << true << "";
        QTest::newRow("not an administrator") << "Sneaky" << 2 << false << "Could not publish the pack";
    }

    // A placeholder page is pushed first so the publish page has a page beneath it to close back
    // to. pushFor returns a task that completes with the page's result when it leaves the
    // navigator.
    void publishes()
    {
        QFETCH(QString, name);
        QFETCH(int, selected);
        QFETCH(bool, asAdmin);
        QFETCH(QString, message);
        // Each row publishes with either the admin token or the user token.
        Session::token = asAdmin ? m_adminToken : m_userToken;
        tk::Navigator nav;
        nav.resize(400, 720);
        nav.push(new QWidget, tk::Transition::None);
        auto *page = new PublishPackPage;
        auto closed = nav.pushFor<bool>(page, tk::Transition::None);
        nav.show();
        nav.activateWindow();
        // Clicks and typing only reach the widgets once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        QTRY_COMPARE(page->files().size(), 31);
        CellGrid *grid = page->grid();
        // cellRect(0) is valid only after the grid has been laid out.
        QTRY_VERIFY(grid->cellRect(0).isValid());
        // Selects cells 0 to selected-1 in order. The 31-sticker row needs wheel scrolling for the
        // last cells, and a failed click reports its row.
        for (int i = 0; i < selected; ++i) {
            QVERIFY2(clickCell(grid, i), qPrintable(QString::number(i)));
            QVERIFY(page->isSelected(page->files().at(i)));
        }
        QVERIFY(typeName(page, name));
        // The spy is attached before the click, so it catches a message from the local checks and
        // one from the server's refusal alike.
        QSignalSpy messages(page, &PublishPackPage::messageShown);
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Create & publish pack"))));
        // Once the navigator closes the page it may be destroyed. QPointer turns that into null,
        // which the wait below treats as finished.
        QPointer<PublishPackPage> shown(page);
        // The wait ends when the page is gone, or when it is no longer busy and has either shown a
        // message or stopped being open.
        QTRY_VERIFY(!shown || (!shown->busy() && (messages.count() > 0 || !tk::Navigator::isOpen(shown))));
        if (message.isEmpty()) {
            QCOMPARE(QCoro::waitFor(std::move(closed)), std::optional<bool>(true));
            // The server's pack carries as many stickers as were selected, for example 30 for
            // "Thirty".
            QCOMPARE(packsNamed(name), selected);
        } else {
            // A refusal shows exactly one message and leaves nothing busy. No pack exists under
            // the trimmed name, so " A " is looked up as "A".
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.first().first().toString(), message);
            QVERIFY(!page->busy());
            QCOMPARE(packsNamed(name.trimmed()), 0);
        }
    }

    // Every row answers the publish with status 400. A JSON "error" string is shown verbatim. JSON
    // without it gives "Could not publish", and a body that is not JSON gives the longer "Could
    // not publish the pack".
    void refusalTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("the server's text") << QByteArray(R"({"error":"Not today"})") << "Not today";
        QTest::newRow("JSON without a text") << QByteArray("{}") << "Could not publish";
        QTest::newRow("not JSON") << QByteArray("<html>") << "Could not publish the pack";
    }

    void refusalTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // The client is pointed at a relay in front of the development server. Only POST
        // /sticker_packs gets the planned 400 and the row's body; every other request gets an
        // empty RelayPlan{}.
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        relay.plan = [&](const QByteArray &method, const QString &path) {
            return method == "POST" && path == QStringLiteral("/sticker_packs") ? RelayPlan{0, false, 400, body} : RelayPlan{};
        };
        // The page is opened on its own, without a navigator, so it stays in place after the
        // refusal and can be inspected.
        auto page = openPage();
        page->resize(400, 720);
        page->show();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QTRY_VERIFY(page->grid()->cellRect(0).isValid());
        // One sticker and a valid name pass the local checks, so the request actually reaches the
        // relay.
        QVERIFY(clickCell(page->grid(), 0));
        QVERIFY(typeName(page.get(), QStringLiteral("Refused")));
        QSignalSpy messages(page.get(), &PublishPackPage::messageShown);
        QVERIFY(input::click(page.get(), i18n::tr(QStringLiteral("Create & publish pack"))));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), message);
    }

    // Editing a pack of three server stickers: marks and additions give the total the
    // checks use; the server's answer decides what is shown.
    void edits_data()
    {
        // The total the checks use is 3 - marked + added. A total of 0 or 31 is refused locally,
        // with the count in the message, while 1 and 30 pass. The other account passes the local
        // checks and is refused by the server with "Could not save".
        QTest::addColumn<bool>("asOwner");
        QTest::addColumn<int>("marked");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::newRow("rename and remove one") << true << 1 << 0 << "";
        QTest::newRow("all marked, none added") << true << 3 << 0 << "A pack needs 1 to 30 stickers (now 0)";
        QTest::newRow("all marked, one added") << true << 3 << 1 << "";
        QTest::newRow("28 added make 31") << true << 0 << 28 << "A pack needs 1 to 30 stickers (now 31)";
        QTest::newRow("27 added make 30") << true << 0 << 27 << "";
        QTest::newRow("another account") << false << 1 << 0 << "Could not save";
    }

    // Three stickers are uploaded as admin, and their server-side names come from each upload's
    // response. A pack "Before" is then created from them, which the page must list in the same
    // order.
    void edits()
    {
        QFETCH(bool, asOwner);
        QFETCH(int, marked);
        QFETCH(int, added);
        QFETCH(QString, message);
        QStringList stored;
        for (int i = 0; i < 3; ++i)
            stored << m_server->postRaw(QStringLiteral("/upload_raw?ext=png"), QByteArray("\x89PNG server ") + QByteArray::number(i), m_adminToken)
                          .object().value("name").toString();
        const auto created = m_server->post(QStringLiteral("/sticker_packs"),
                                            {{"name", "Before"}, {"files", QJsonArray::fromStringList(stored)}}, m_adminToken);
        // The creation must answer 200; on failure the response body is printed.
        QVERIFY2(created.status == 200, created.body.constData());
        const QString id = json_body::idText(created.object().value("id"));
        // Only the admin created the pack, so the admin token is the owner and the user token is
        // "another account".
        Session::token = asOwner ? m_adminToken : m_userToken;
        FakePicker picker;
        // The picker returns the first `added` files of the first pack that loadStickerPacks
        // reports. mid(0, 0) is empty for rows that add nothing, and the 28-row needs at least 28
        // files there.
        picker.paths = QCoro::waitFor(emoji_panel::loadStickerPacks()).packs.first().files.mid(0, added);
        facilities::setForTesting(&picker);
        tk::Navigator nav;
        nav.push(new QWidget, tk::Transition::None);
        auto *page = new EditPackPage(id, QStringLiteral("Before"));
        auto closed = nav.pushFor<bool>(page, tk::Transition::None);
        // serverFiles is compared only after the page has loaded the pack from the server.
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->serverFiles(), stored);
        QCoro::waitFor(page->addFromGallery());
        facilities::resetForTesting();
        for (int i = marked - 1; i >= 0; --i) // marked last to first: sent in that order
            page->toggleServerFile(stored[i]);
        // For example, "28 added make 31" gives 3 - 0 + 28 = 31, and "all marked, one added" gives
        // 3 - 3 + 1 = 1.
        QCOMPARE(page->total(), 3 - marked + added);
        // The data tag makes each row's new name unique, so packsNamed finds only this row's pack
        // even though earlier rows stay on the server.
        page->setName(QStringLiteral("After %1").arg(QTest::currentDataTag()));
        QSignalSpy messages(page, &EditPackPage::messageShown);
        QCoro::waitFor(page->save());
        // The files are read back with the admin token in every row, so refused rows can confirm
        // that all 3 files are still there.
        const auto files = m_server->get(QStringLiteral("/sticker_packs/") + id, m_adminToken).object().value("files").toArray();
        if (message.isEmpty()) {
            QCOMPARE(QCoro::waitFor(std::move(closed)), std::optional<bool>(true));
            QCOMPARE(files.size(), 3 - marked + added);
            QCOMPARE(packsNamed(QStringLiteral("After %1").arg(QTest::currentDataTag())), 3 - marked + added);
        } else {
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.first().first().toString(), message);
            QCOMPARE(files.size(), 3);
        }
    }

    // The relay alone answers: pack 77 lists a, b and c, and every POST gets 200 with "{}", so the
    // development server never sees the edit. Marks go c, a, b, and then b is toggled again to
    // unmark it. removed() keeps the order of marking, c then a, and drops b.
    void editKeepsTheOrderOfMarks()
    {
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        relay.plan = [](const QByteArray &method, const QString &path) {
            if (path == QStringLiteral("/sticker_packs/77"))
                return RelayPlan{0, false, 200, R"({"files":["a.png","b.png","c.png"]})"};
            return method == "POST" ? RelayPlan{0, false, 200, "{}"} : RelayPlan{};
        };
        EditPackPage page(QStringLiteral("77"), QStringLiteral("Order"));
        QTRY_VERIFY(!page.loading());
        page.toggleServerFile("c.png");
        page.toggleServerFile("a.png");
        page.toggleServerFile("b.png");
        page.toggleServerFile("b.png"); // kept again
        QCoro::waitFor(page.save());
        QCOMPARE(page.removed(), (QStringList{"c.png", "a.png"}));
    }

    // The grids show the state of each sticker: a selected one in a thick brand-green frame
    // with a green tick; on the edit screen a red cancel mark, or a green undo mark on a
    // sticker marked for removal. The mark sits in the top corner at the end side.
    void gridLooks_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    void gridLooks()
    {
        QFETCH(bool, rightToLeft);
        // Reference colours for the frame and the marks. inked compares only their red, green and
        // blue.
        const QColor green(0xFF0E7A55), red(0xFFE5484D);
        // Pixels of a colour (within a small distance) in rect of the grid's viewport.
        const auto inked = [](CellGrid *grid, const QRect &rect, const QColor &colour) {
            // The rect is in logical pixels, so it is scaled by the grab's device pixel ratio. For
            // example, left 10 and width 4 at a ratio of 2 covers x 20 to 27.
            const QImage shot = grid->viewport()->grab().toImage();
            const qreal dpr = shot.devicePixelRatio();
            int n = 0;
            // QRect's bottom() and right() are inclusive, hence the +1. For QRect(0,0,4,4),
            // bottom() is 3, and the loop runs to 4 * dpr.
            for (int y = int(rect.top() * dpr); y < int((rect.bottom() + 1) * dpr); ++y)
                for (int x = int(rect.left() * dpr); x < int((rect.right() + 1) * dpr); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // A pixel counts when the summed channel differences are under 40.
                    n += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                                 qAbs(c.blue() - colour.blue()) < 40
                             ? 1
                             : 0;
                }
            return n;
        };
        // A square a third of the cell's width at the cell's top, on its left for right-to-left
        // layouts and on its right otherwise. For example, a cell 90 wide gives a 30 by 30 corner.
        const auto corner = [&](CellGrid *grid, int row) {
            const QRect r = grid->cellRect(row);
            const int side = r.width() / 3;
            return rightToLeft ? QRect(r.left(), r.top(), side, side) : QRect(r.right() - side, r.top(), side, side);
        };
        // A 4-pixel strip at the cell's left edge, covering the middle third of its height. It
        // sits away from the corner mark, so green there comes from the frame.
        const auto edge = [](CellGrid *grid, int row) {
            const QRect r = grid->cellRect(row);
            return QRect(r.left(), r.top() + r.height() / 3, 4, r.height() / 3);
        };

        auto page = openPage();
        page->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        page->resize(400, 600);
        page->show();
        CellGrid *grid = page->grid();
        QTRY_VERIFY(grid->cellRect(1).isValid());
        QVERIFY(clickCell(grid, 0));
        QVERIFY(page->isSelected(page->files().at(0)));
        // Gives the grid time to repaint before the grabs.
        QTest::qWait(50);
        // The thresholds check a selected cell: more than 10 green pixels in the edge strip (the
        // frame) and more than 30 in the corner (the tick). The unselected cell 1 must have none
        // in either.
        QVERIFY(inked(grid, edge(grid, 0), green) > 10);
        QVERIFY(inked(grid, corner(grid, 0), green) > 30);
        QCOMPARE(inked(grid, edge(grid, 1), green), 0);
        QCOMPARE(inked(grid, corner(grid, 1), green), 0);

        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        // The relay serves pack 78 with a.png and b.png. Every other path gets an empty plan.
        relay.plan = [](const QByteArray &, const QString &path) {
            return path == QStringLiteral("/sticker_packs/78") ? RelayPlan{0, false, 200, R"({"files":["a.png","b.png"]})"}
                                                                : RelayPlan{};
        };
        EditPackPage edit(QStringLiteral("78"), QStringLiteral("Looks"));
        edit.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        edit.resize(400, 600);
        edit.show();
        QTRY_VERIFY(!edit.loading());
        // Marking b.png leaves cell 0 with the red cancel mark and gives cell 1 the green undo
        // mark. Each cell is also checked for the absence of the other colour.
        edit.toggleServerFile(QStringLiteral("b.png"));
        CellGrid *cells = edit.grid();
        QTRY_VERIFY(cells->cellRect(1).isValid());
        QTest::qWait(50);
        QVERIFY(inked(cells, corner(cells, 0), red) > 30);
        QCOMPARE(inked(cells, corner(cells, 0), green), 0);
        QVERIFY(inked(cells, corner(cells, 1), green) > 30);
        QCOMPARE(inked(cells, corner(cells, 1), red), 0);
        // The hint counts what remains: 2 stickers minus 1 marked gives 1.
        QCOMPARE(edit.findChild<Text *>(QStringLiteral("packHint"))->data(),
                 QStringLiteral("1 stickers (max 30). Tap a sticker to remove it."));
    }

    // The picks are mine[5], mine[6] and mine[7]. They are listed first, in reverse order of
    // picking, and arrive already selected.
    void galleryPicksGoFirstSelected()
    {
        FakePicker picker;
        const auto packs = QCoro::waitFor(emoji_panel::loadStickerPacks());
        const QStringList mine = packs.packs.first().files;
        picker.paths = {mine[5], mine[6], mine[7]};
        facilities::setForTesting(&picker);
        auto page = openPage();
        QCoro::waitFor(page->addFromGallery());
        facilities::resetForTesting();
        QCOMPARE(page->files().mid(0, 3), (QStringList{mine[7], mine[6], mine[5]}));
        for (const QString &p : picker.paths)
            QVERIFY(page->isSelected(p));
        page->toggle(mine[6]); // picked once and listed in its pack: both cells follow
        QVERIFY(!page->isSelected(mine[6]));
        // A click on a cell toggles it once; Space on the current cell toggles it too, and
        // the keyboard keeps its place across the change.
        page->resize(400, 600);
        page->show();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        CellGrid *grid = page->grid();
        // The last row lies below the first screen, so clickCell has to wheel down to reach it.
        const int lastRow = int(page->files().size()) - 1;
        const QString last = page->files().last();
        QVERIFY(!page->isSelected(last));
        QTRY_VERIFY(grid->cellRect(0).isValid());
        QVERIFY(clickCell(grid, lastRow)); // wheeled down to it
        QVERIFY(page->isSelected(last));
        // Home, then three to the right: the fourth sticker.
        QTRY_VERIFY(grid->hasFocus());
        // Home moves to row 0, and three Right presses move to row 3, which is the fourth sticker.
        input::key(grid, Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            input::key(grid, Qt::Key_Right);
        QCOMPARE(grid->currentIndex().row(), 3);
        input::key(grid, Qt::Key_Space);
        QVERIFY(page->isSelected(page->files().at(3)));
        // Toggling with Space must not move the current index.
        QCOMPARE(grid->currentIndex().row(), 3);
        // A name of 41 characters is cut to kMaxName.
        QVERIFY(typeName(page.get(), QString(41, u'x')));
        QCOMPARE(page->name().size(), PublishPackPage::kMaxName);
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, wrapping
// every test function in init.
QTEST_MAIN(TestPublishPack)
#include "tst_publish_pack.moc"
