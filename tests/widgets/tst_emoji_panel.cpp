// The emoji panel driven as a user would, mouse and keyboard, against a temporary
// preferences file and sticker folder: favourites, the sticker tab (send, add through the
// file picker, delete, packs), the symbols, and the keyboard's search and tones.
#include "core/documents.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/sticker_store.h"
#include "overlay_input.h"
#include "prefs_sandbox.h"
#include "user_input.h"
#include "widgets/cell_grid.h"
#include "widgets/emoji_keyboard.h"
#include "widgets/emoji_panel.h"
#include "widgets/sticker_tab.h"
#include "widgets/symbol_picker.h"
#include "widgets/underline_tabs.h"

#include "palvo/facilities.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include "gif_maker.h"
#include "user_input.h"

#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

/// The file picker: answers with the paths it was given, and remembers that it was asked.
class FakePicker : public palvo::FileSelectionFacility {
public:
    // Paths every openFiles call hands back; init clears it, so an empty list, which the picker
    // returns like a cancelled pick, is the default for each test.
    QStringList answer;
    // Counts openFiles calls, so a test can tell that the picker was reached even when it returned
    // nothing.
    int asked = 0;
    // The parent, title, filters and flag are ignored; each call bumps the count and returns the
    // current answer as an already finished coroutine.
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter>, bool) override
    {
        ++asked;
        co_return answer;
    }
};

// Encodes a solid-colour image of the given size in the named Qt format, so the picker tests feed
// the panel real image bytes ("PNG", "JPG" and "GIF" are used).
QByteArray imageBytes(int width, int height, const char *format)
{
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(QColor(0xFF19A35B));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

// One call of the panel's sticker callback: the bytes and the extension exactly as handed over, so
// tests can check the extension was lowered.
struct SentSticker {
    QByteArray bytes;
    QString ext;
};

} // namespace

// One window serves the whole run, while preferences, the documents folder, the file picker and
// the recorded output are reset before each test, so no test sees another's favourites, stickers
// or picks.
class TestEmojiPanel : public QObject {
    Q_OBJECT

private:
    // fresh() in init gives each test empty preferences, which is what makes the recent list start
    // empty and the favourites key absent.
    palvo::test::PrefsSandbox m_prefs;
    // A new temporary folder per test is handed to documents; replacing it in init drops the
    // previous folder with every sticker written into it.
    std::unique_ptr<QTemporaryDir> m_docs;
    std::unique_ptr<tk::AppRoot> m_root;
    // A guarded pointer, so once the page that owns the panel is destroyed this reads null instead
    // of dangling.
    QPointer<EmojiPanel> m_panel;
    // Every string the panel's emoji callback received, in order; this is what "typed" means in
    // these tests.
    QStringList m_emoji;
    QList<SentSticker> m_sent;
    // What the sticker callback returns; false stands for a screen that could not send.
    bool m_sendResult = true;
    FakePicker m_picker;

    // Stickers of "My stickers" lie directly in this folder and each pack in a "pack_<id>"
    // subfolder, as the tests write them.
    QString root() const { return QDir(m_docs->path()).filePath(QStringLiteral("stickers")); }
    // Parent folders are made first so nested pack paths work; the default content "x" serves
    // tests where only the file name matters. A failing QVERIFY here returns from this helper
    // only, not from the calling test.
    static void write(const QString &path, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    /// A page with the panel at its bottom; withSender false passes no sticker callback.
    EmojiPanel *open(bool withSender = true)
    {
        // The stretch above the panel pushes it to the bottom of the page.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addStretch(1);
        // Left empty when withSender is false, so the panel receives no sticker callback;
        // sendingFailures expects "Could not send" then.
        EmojiPanel::OnSticker sender;
        if (withSender) {
            // The call is recorded before the result is returned, so a send the screen rejects
            // still counts in m_sent.
            sender = [this](QByteArray bytes, QString ext) -> QCoro::Task<bool> {
                m_sent.append({bytes, ext});
                co_return m_sendResult;
            };
        }
        // The page is the panel's parent, so the panel is destroyed with the page that cleanup or
        // the next open replaces.
        m_panel = new EmojiPanel([this](const QString &e) { m_emoji << e; }, sender, page);
        column->addWidget(m_panel);
        // Without a transition the page is shown at once; processing events lets the layout
        // settle, so tab and cell rectangles are real before the test clicks them.
        m_root->navigator()->replaceAll(page, tk::Transition::None);
        QCoreApplication::processEvents();
        return m_panel;
    }

    // Taps the panel's tab, where it is drawn.
    void showTab(EmojiPanel::Tab tab)
    {
        // Clicks where the tab is drawn instead of selecting it in code, so the tab bar's own
        // click handling is exercised; a mismatch only logs, and the comparisons that follow in
        // each test catch it.
        palvo::test::input::clickAt(m_panel->tabBar()->tab(int(tab)));
        if (m_panel->tab() != int(tab))
            qWarning("the tap on tab %d left tab %d shown", int(tab), m_panel->tab());
    }
    // Taps a category of the emoji keyboard, where it is drawn.
    static void showCategory(EmojiKeyboard *keyboard, int category)
    {
        // The category bar's tab index is the number shownCategory reports afterwards, e.g. 3
        // after showCategory(keyboard, 3).
        palvo::test::input::clickAt(keyboard->categoryBar()->tab(category));
    }

    // The sticker cells may arrive after the tab is shown, which is why callers wait with
    // QTRY_COMPARE on the row count.
    StickerTab *stickers()
    {
        showTab(EmojiPanel::StickersTab);
        QCoreApplication::processEvents();
        return m_panel->stickerTab();
    }

    static void tapCell(CellGrid *grid, int row)
    {
        // Clicks the viewport at the centre of the row's cell rectangle, as a finger would.
        palvo::test::input::clickAt(grid->viewport(), grid->cellRect(row).center());
    }
    static void rightClickCell(CellGrid *grid, int row)
    {
        palvo::test::input::rightClickAt(grid->viewport(), grid->cellRect(row).center());
    }
    // Describes a grid in one list: a cell with an icon name becomes "+", the add cell; a cell
    // with an image becomes its file name; any other its key. Two sticker files give {"+",
    // "1700000000001_0.WEBP", "1700000000000_0.png"}.
    static QStringList keys(CellGrid *grid)
    {
        QStringList out;
        for (const auto &c : grid->cellModel()->cells())
            out << (c.iconName.isEmpty() ? (c.imagePath.isEmpty() ? c.key : QFileInfo(c.imagePath).fileName())
                                         : QStringLiteral("+"));
        return out;
    }

private slots:
    void initTestCase()
    {
        // With animations off, pushes and pops finish at once, so tests can check the state right
        // after them.
        tk::Navigator::setAnimationsEnabled(false);
        m_root = std::make_unique<tk::AppRoot>();
        // A fixed size keeps layouts, tab heights and cell rectangles the same on every run.
        m_root->resize(420, 760);
        // Makes this window's navigator the one found through the global key, so code that looks
        // it up there reaches it.
        tk::navigatorKey().install(m_root->navigator());
        m_root->show();
        // Clicks sent before the window is exposed could miss their widgets.
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }

    void init()
    {
        m_prefs.fresh();
        // Each test gets an empty documents folder, and thus no stickers unless it writes some.
        m_docs = std::make_unique<QTemporaryDir>();
        documents::setFolderForTesting(m_docs->path());
        // The cast picks the FileSelectionFacility overload; the fake is a member, so it outlives
        // every test that uses it.
        facilities::setForTesting(static_cast<palvo::FileSelectionFacility *>(&m_picker));
        m_picker.answer.clear();
        m_picker.asked = 0;
        m_emoji.clear();
        m_sent.clear();
        m_sendResult = true;
        // With no packs hook the panel offers no packs page; packsRouteReloadsWhenItCloses checks
        // that the add-packs button is hidden then.
        emoji_panel::openStickerPacks = nullptr;
    }

    void cleanup()
    {
        // Undoes the language set by tabLabelsStayInsideTheFocusRing, because later tests compare
        // English titles and labels.
        AppLang::set(QString());
        // Finishes overlays from the top down with no result until none is left, so a sheet left
        // open by a failed test cannot block the next one.
        while (tk::testing::topOverlay(m_root.get()))
            tk::testing::topOverlay(m_root.get())->finish(std::nullopt);
        tk::hideBottomMessage(m_root.get());
        // Replacing the page drops the panel; the short wait runs posted events, deferred deletes
        // among them, before the picker and folder are reset beneath it.
        m_root->navigator()->replaceAll(new QWidget, tk::Transition::None);
        QTest::qWait(1);
        facilities::resetForTesting();
        documents::setFolderForTesting({});
    }

    // --- tabs -----------------------------------------------------------------------------

    void opensOnEmojiWithRecentSelected()
    {
        open();
        QCOMPARE(m_panel->tab(), int(EmojiPanel::EmojiTab));
        // 300 pixels is the panel height the test expects.
        QCOMPARE(m_panel->height(), 300);
        auto *keyboard = m_panel->keyboard();
        QVERIFY(keyboard);
        // Category 0 is the recent list; with fresh preferences it is empty and shows its
        // placeholder.
        QCOMPARE(keyboard->shownCategory(), 0);
        QVERIFY(keyboard->showsPlaceholder());
        // A pick reaches the screen and the recents; a new keyboard shows it first.
        showCategory(keyboard, 1);
        tapCell(keyboard->grid(), 0);
        QCOMPARE(m_emoji, QStringList{"😀"});
        // Leaving the tab and coming back yields a new keyboard, hence the fresh pointer, and that
        // keyboard must read the recents the earlier one saved.
        showTab(EmojiPanel::SymbolsTab);
        showTab(EmojiPanel::EmojiTab);
        keyboard = m_panel->keyboard();
        QCOMPARE(keyboard->shownCategory(), 0);
        QVERIFY(!keyboard->showsPlaceholder());
        QCOMPARE(keyboard->shownEmoji(), QStringList{"😀"});
    }

    // A screen reader meets the panel's tab bars as page tab lists of page tabs, and its
    // emoji, symbols and stickers as list items a press sends; a sticker is named by its
    // place and its pack, never by its file.
    void screenReaderSeesTabsAndCells()
    {
        // The file with the larger number prefix is listed first, so cell 1 holds "first" and is
        // read as sticker 1.
        write(root() + "/1700000000001_0.png", "first");
        write(root() + "/1700000000000_0.png", "second");
        open();
        QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(
            m_panel->findChild<QWidget *>(QStringLiteral("emojiPanelTabs")));
        QCOMPARE(tabs->role(), QAccessible::PageTabList);
        // Four tabs: emoji at 0, favourites at 1, stickers at 2 and symbols at 3, as the keyboard
        // test's Right and End moves show.
        QCOMPARE(tabs->childCount(), 4);
        for (int i = 0; i < tabs->childCount(); ++i) {
            QCOMPARE(tabs->child(i)->role(), QAccessible::PageTab);
            QVERIFY(!tabs->child(i)->text(QAccessible::Name).isEmpty());
        }
        auto *tab = stickers();
        // Three rows: the add cell and the two stickers.
        QTRY_COMPARE(tab->grid()->cellModel()->rowCount(), 3);
        QAccessibleInterface *cells = QAccessible::queryAccessibleInterface(tab->grid());
        QCOMPARE(cells->role(), QAccessible::List);
        // Child 0 is the add cell, so child 1 is the first sticker.
        QAccessibleInterface *first = cells->child(1);
        QCOMPARE(first->role(), QAccessible::ListItem);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Sticker 1 of My stickers"));
        QCOMPARE(cells->child(2)->text(QAccessible::Name), QStringLiteral("Sticker 2 of My stickers"));
        // The press action alone must send, by the same path as a tap; the bytes show it was the
        // file in row 1.
        first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].bytes, QByteArray("first"));
        QStringList problems = tk::testing::accessibilityProblems(m_panel);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        showTab(EmojiPanel::SymbolsTab);
        QCoreApplication::processEvents();
        // Falls back to the last button in the panel if no symbol chip is found; the loop then
        // takes the first button whose name starts with "symbolChip:".
        auto *chip = m_panel->findChildren<QAbstractButton *>().constLast();
        for (QAbstractButton *b : m_panel->findChildren<QAbstractButton *>()) {
            if (b->objectName().startsWith(QLatin1String("symbolChip:"))) {
                chip = b;
                break;
            }
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(chip)->role(), QAccessible::PageTab);
        // The check runs once per tab, because each visit shows different children.
        problems = tk::testing::accessibilityProblems(m_panel);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        showTab(EmojiPanel::EmojiTab);
        QCoreApplication::processEvents();
        problems = tk::testing::accessibilityProblems(m_panel);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The labels of the panel's tabs ran into the keyboard's ring and the underline: icon
    // and label took 38 of the tab's 40 pixels, and an Arabic or Malayalam label, taller
    // still, was cut at the bottom.
    void tabLabelsStayInsideTheFocusRing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << QString();
        QTest::newRow("arabic") << QStringLiteral("ar");
        QTest::newRow("malayalam") << QStringLiteral("ml");
    }
    void tabLabelsStayInsideTheFocusRing()
    {
        QFETCH(QString, language);
        // An empty string, as in the "english" row, leaves the default language.
        AppLang::set(language);
        open();
        QApplication::processEvents();
        auto *tabs = m_panel->tabBar();
        for (int i = 1; i < 4; ++i) { // the unchosen tabs: no underline, only icon and label
            QAbstractButton *tab = tabs->tab(i);
            // shown() captures the tab as it is drawn on screen.
            const QImage shot = palvo::test::input::shown(tab);
            QVERIFY(!shot.isNull());
            // Pixel (1, 1) is taken as the background; every pixel that differs widens the band
            // from top to bottom in which the tab draws.
            const QRgb background = shot.pixel(1, 1);
            int top = shot.height();
            int bottom = -1;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) != background) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            // For a tab 40 pixels high the drawing must lie within rows 4 to 33, clear of the
            // ring's lines at both edges.
            QVERIFY2(bottom >= 0, "the tab shows nothing");
            // The ring is drawn 2 px in from the top and 5 px up from the bottom.
            QVERIFY2(top >= 4 && bottom <= shot.height() - 7,
                     qPrintable(QStringLiteral("tab %1 (%2): drawn from %3 to %4 in %5 px")
                                    .arg(i)
                                    .arg(tab->accessibleName())
                                    .arg(top)
                                    .arg(bottom)
                                    .arg(shot.height())));
        }
    }

    void tabsByKeyboard()
    {
        open();
        auto *tabs = m_panel->tabBar();
        // Focus as if reached by Tab, so the arrow keys go to the tab row.
        tabs->tab(0)->setFocus(Qt::TabFocusReason);
        // Right both selects the next tab and moves the focus onto it.
        palvo::test::input::key(m_panel, Qt::Key_Right);
        QCOMPARE(m_panel->tab(), int(EmojiPanel::FavouritesTab));
        QVERIFY(tabs->tab(1)->hasFocus());
        // End jumps to the last tab, Symbols, whose picker must then exist.
        palvo::test::input::key(m_panel, Qt::Key_End);
        QCOMPARE(m_panel->tab(), int(EmojiPanel::SymbolsTab));
        QVERIFY(m_panel->symbolPicker());
        // One tab stop: Tab leaves the row for the tab's content.
        QCOMPARE(tabs->tab(3)->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(tabs->tab(0)->focusPolicy(), Qt::ClickFocus);
    }

    void symbolsOpenOnPopularEachTime()
    {
        open();
        showTab(EmojiPanel::SymbolsTab);
        auto *picker = m_panel->symbolPicker();
        // The picker opens on Popular; 58 and 191 are the sizes the test expects for Popular and
        // Dingbats.
        QCOMPARE(picker->group(), QStringLiteral("Popular"));
        QCOMPARE(picker->shownSymbols().size(), 58);
        QVERIFY(palvo::test::input::click(picker, QStringLiteral("Dingbats")));
        QCOMPARE(picker->shownSymbols().size(), 191);
        // The first Dingbat, U+2701, is sent through the emoji callback like any emoji.
        tapCell(picker->grid(), 0);
        QCOMPARE(m_emoji, QStringList{QStringLiteral("\u2701")});
        // Leaving for another tab and returning resets the group to Popular.
        showTab(EmojiPanel::StickersTab);
        showTab(EmojiPanel::SymbolsTab);
        QCOMPARE(m_panel->symbolPicker()->group(), QStringLiteral("Popular"));
        // Keyboard: Enter on the current symbol.
        auto *grid = m_panel->symbolPicker()->grid();
        grid->setFocus(Qt::TabFocusReason);
        // After one Right arrow the current symbol is expected to be ☆, which Return then types.
        palvo::test::input::key(grid, Qt::Key_Right);
        palvo::test::input::key(grid, Qt::Key_Return);
        QCOMPARE(m_emoji.last(), QStringLiteral("☆"));
    }

    // --- favourites ---------------------------------------------------------------------------

    void addFavourite_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new one first") << QStringList{"🌸", "☕"} << QStringList{"😀", "🌸", "☕"};
        QTest::newRow("already there: no change") << QStringList{"🌸", "😀"} << QStringList{"🌸", "😀"};
        QTest::newRow("none yet") << QStringList{} << QStringList{"😀"};
    }

    void addFavourite()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        // Writing only a non-empty list leaves the key absent for "none yet", so that path is
        // tested too.
        if (!stored.isEmpty())
            QVERIFY(prefs::freshPrefs().setStringList(Store::k("fav_emojis"), stored));
        open();
        QCOMPARE(m_panel->favourites(), stored);
        showTab(EmojiPanel::FavouritesTab);
        auto *grid = m_panel->favouritesGrid();
        // The add cell "+" comes before the stored favourites, in stored order.
        QCOMPARE(keys(grid), QStringList{"+"} + stored);
        // Tapping "+" opens a sheet instead of typing anything.
        tapCell(grid, 0);
        QVERIFY(tk::testing::waitForOverlay(2000, m_root.get()));
        auto *sheet = tk::testing::topOverlay(m_root.get());
        auto *keyboard = sheet->findChild<EmojiKeyboard *>();
        QVERIFY(keyboard);
        // The keyboard in the sheet is 280 pixels high, against 300 for the panel.
        QCOMPARE(keyboard->height(), 280);
        QVERIFY(
            sheet->findChild<QLabel *>("sheetTitle")->text().contains("Choose emojis to add to favourites"));
        // Picks 😀: {"🌸", "☕"} becomes {"😀", "🌸", "☕"}, while a list that already holds 😀 stays as
        // it was, without moving it to the front.
        showCategory(keyboard, 1);
        tapCell(keyboard->grid(), 0);
        // A pick closes the sheet by itself.
        QTRY_VERIFY(!tk::testing::topOverlay(m_root.get()));
        QTRY_COMPARE(m_panel->favourites(), expected);
        // The new list is also stored, read back through fresh preferences.
        QCOMPARE(prefs::freshPrefs().getStringList(Store::k("fav_emojis")).value_or(QStringList()), expected);
        QCOMPARE(keys(m_panel->favouritesGrid()), QStringList{"+"} + expected);
        QVERIFY(m_emoji.isEmpty()); // choosing a favourite is not typing it
    }

    void favouriteSheetDismissedChangesNothing()
    {
        open();
        showTab(EmojiPanel::FavouritesTab);
        tapCell(m_panel->favouritesGrid(), 0);
        QVERIFY(tk::testing::waitForOverlay(2000, m_root.get()));
        // Dismissing the sheet is not a pick.
        QVERIFY(tk::testing::dismiss(m_root.get()));
        QTRY_VERIFY(!tk::testing::topOverlay(m_root.get()));
        QVERIFY(m_panel->favourites().isEmpty());
        // The key must not be written at all, not even as an empty list.
        QVERIFY(!prefs::freshPrefs().containsKey(Store::k("fav_emojis")));
    }

    void removeFavourite_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("remove takes every copy") << "Remove" << QStringList{"☕"};
        QTest::newRow("no") << "No" << QStringList{"🌸", "☕", "🌸"};
    }

    void removeFavourite()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        // With "+" at row 0, the grid rows are 🌸, ☕, 🌸, so tapping row 2 types ☕ and the right
        // click on row 1 asks about 🌸.
        QVERIFY(prefs::freshPrefs().setStringList(Store::k("fav_emojis"), {"🌸", "☕", "🌸"}));
        open();
        showTab(EmojiPanel::FavouritesTab);
        auto *grid = m_panel->favouritesGrid();
        tapCell(grid, 2);
        QCOMPARE(m_emoji, QStringList{"☕"});
        // A right click asks before removing anything.
        rightClickCell(grid, 1);
        QVERIFY(tk::testing::waitForOverlay(2000, m_root.get()));
        QCOMPARE(tk::testing::overlayTitle(m_root.get()), QStringLiteral("Remove 🌸 from favourites?"));
        // "No" is listed before "Remove".
        QCOMPARE(tk::testing::overlayActions(m_root.get()), (QStringList{"No", "Remove"}));
        QVERIFY(palvo::test::input::answer(answer, m_root.get()));
        QTRY_VERIFY(!tk::testing::topOverlay(m_root.get()));
        QTRY_COMPARE(m_panel->favourites(), expected);
        // Stored preferences are checked only after a removal; after "No" they hold the list
        // written above.
        if (answer == "Remove")
            QCOMPARE(prefs::freshPrefs().getStringList(Store::k("fav_emojis")).value_or(QStringList()),
                     expected);
    }

    // --- stickers -----------------------------------------------------------------------------

    void sendingHandsOverBytesAndLowerCaseExtension()
    {
        // The upper-case WEBP file has the larger prefix, so it fills row 1.
        write(root() + "/1700000000001_0.WEBP", "webp bytes");
        write(root() + "/1700000000000_0.png", "png bytes");
        open();
        auto *tab = stickers();
        QTRY_COMPARE(keys(tab->grid()), (QStringList{"+", "1700000000001_0.WEBP", "1700000000000_0.png"}));
        // A tap sends the raw file bytes, with the extension lowered to "webp".
        tapCell(tab->grid(), 1);
        QTRY_COMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].bytes, QByteArray("webp bytes"));
        QCOMPARE(m_sent[0].ext, QStringLiteral("webp"));
        // A successful send shows no bottom message.
        QVERIFY(tk::testing::bottomMessage(m_root.get()).isEmpty());
        // Keyboard: Enter sends the current sticker.
        tab->grid()->setFocus(Qt::TabFocusReason);
        // Home goes to the add cell at row 0, and two Right presses reach the png in row 2.
        palvo::test::input::key(tab->grid(), Qt::Key_Home);
        palvo::test::input::key(tab->grid(), Qt::Key_Right);
        palvo::test::input::key(tab->grid(), Qt::Key_Right);
        QCOMPARE(tab->grid()->currentIndex().row(), 2);
        palvo::test::input::key(tab->grid(), Qt::Key_Return);
        QTRY_COMPARE(m_sent.size(), 2);
        QCOMPARE(m_sent[1].ext, QStringLiteral("png"));
    }

    // A saved GIF sticker moves in the panel, as it did in the search grid.
    void savedGifStickersMove()
    {
        // A generated animated GIF stored as a sticker.
        write(root() + "/1700000000002_0.gif", gif_maker::animated({96, 96}, 6, 5));
        open();
        auto *tab = stickers();
        QTRY_COMPARE(keys(tab->grid()), (QStringList{"+", "1700000000002_0.gif"}));
        CellGrid *grid = tab->grid();
        const QRect cell = grid->cellRect(1);
        QSet<QByteArray> seen;
        // Grabs the cell every 30 ms, up to 60 times, keeping each grab's raw pixel bytes in a
        // set; two different grabs prove the frames change, and the loop stops as soon as it has
        // them.
        for (int i = 0; i < 60 && seen.size() < 2; ++i) {
            QTest::qWait(30);
            const QImage shot = grid->viewport()->grab(cell).toImage();
            seen.insert(QByteArray(reinterpret_cast<const char *>(shot.constBits()), shot.sizeInBytes()));
        }
        QVERIFY2(seen.size() >= 2, "the sticker showed one frame only");
    }

    void sendingFailures_data()
    {
        QTest::addColumn<bool>("withSender");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("fileGone");
        // Three ways a send fails: the callback returns false, there is no callback, or the file
        // vanished after it was listed.
        QTest::newRow("screen could not send") << true << false << false;
        QTest::newRow("no sticker callback") << false << true << false;
        QTest::newRow("file gone meanwhile") << true << true << true;
    }

    void sendingFailures()
    {
        QFETCH(bool, withSender);
        QFETCH(bool, result);
        QFETCH(bool, fileGone);
        write(root() + "/1700000000000_0.png", "png bytes");
        // Only the "screen could not send" row makes the callback return false.
        m_sendResult = result;
        open(withSender);
        auto *tab = stickers();
        QTRY_COMPARE(tab->grid()->cellModel()->rowCount(), 2);
        // The file goes after the grid has listed it, so the failure happens only when the tap
        // reads it.
        if (fileGone)
            QFile::remove(root() + "/1700000000000_0.png");
        tapCell(tab->grid(), 1);
        QTRY_COMPARE(tk::testing::bottomMessage(m_root.get()), QStringLiteral("Could not send"));
        // The callback runs only when it exists and the file could be read; every failure shows
        // the same message.
        QCOMPARE(m_sent.size(), withSender && !fileGone ? 1 : 0);
    }

    void addingThroughThePicker_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("savedExt");
        QTest::addColumn<int>("savedWidth"); // 0: bytes kept as they are
        // Rows: a name without extension is saved as png; "Cat.JPG" becomes jpg; a 1024×768 photo
        // is saved 512 wide; a wide GIF keeps its bytes; a .tiff holding no image is saved as png
        // with its bytes unchanged.
        QTest::newRow("no extension: png") << "sticker" << imageBytes(64, 64, "PNG") << "png" << 0;
        QTest::newRow("upper-case name") << "Cat.JPG" << imageBytes(64, 48, "JPG") << "jpg" << 0;
        QTest::newRow("wide photo made 512 wide")
            << "photo.jpeg" << imageBytes(1024, 768, "JPG") << "jpeg" << 512;
        QTest::newRow("wide GIF kept whole") << "anim.gif" << imageBytes(1024, 100, "GIF") << "gif" << 0;
        QTest::newRow("other extension") << "x.tiff" << QByteArray("not an image") << "png" << 0;
    }

    void addingThroughThePicker()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, savedExt);
        QFETCH(int, savedWidth);
        // The picked file lies in the documents folder but outside the sticker folder.
        const QString picked = m_docs->filePath(QStringLiteral("picked/") + name);
        write(picked, bytes);
        m_picker.answer = {picked};
        open();
        auto *tab = stickers();
        // Before adding, only the add cell is shown.
        QTRY_COMPARE(tab->grid()->cellModel()->rowCount(), 1);
        tapCell(tab->grid(), 0);
        // A second row means the picked file was saved and listed.
        QTRY_COMPARE(tab->grid()->cellModel()->rowCount(), 2);
        QCOMPARE(m_picker.asked, 1);
        const QString saved = tab->grid()->cellModel()->cells()[1].imagePath;
        // Saved directly in the sticker folder, not in a pack subfolder.
        QCOMPARE(QFileInfo(saved).absolutePath(), root());
        QCOMPARE(QFileInfo(saved).suffix(), savedExt);
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        // A width of 0 means the bytes must match exactly; otherwise the saved file is decoded and
        // only its width checked.
        if (savedWidth == 0)
            QCOMPARE(stored, bytes);
        else
            QCOMPARE(QImage::fromData(stored).width(), savedWidth);
        QVERIFY(tk::testing::bottomMessage(m_root.get()).isEmpty());
    }

    void addingFailures_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::addColumn<QString>("answer"); // "" nothing picked
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << true << ""
                                   << "";
        QTest::newRow("no picker here") << false << ""
                                        << "Could not add the sticker";
        QTest::newRow("unreadable file") << true << "missing.png"
                                         << "Could not add the sticker";
    }

    void addingFailures()
    {
        QFETCH(bool, picker);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        // A null facility means there is no picker, which the panel reports as a failure.
        if (!picker)
            facilities::setForTesting(static_cast<palvo::FileSelectionFacility *>(nullptr));
        // An empty answer leaves the picker returning nothing, i.e. a cancel; "missing.png" is a
        // path that is never written.
        if (!answer.isEmpty())
            m_picker.answer = {m_docs->filePath(answer)};
        open();
        auto *tab = stickers();
        QTRY_COMPARE(tab->grid()->cellModel()->rowCount(), 1);
        tapCell(tab->grid(), 0);
        if (message.isEmpty()) {
            // After a cancel, the test waits until the picker was asked, then briefly longer, so a
            // message that appeared late would still be caught.
            QTRY_COMPARE(m_picker.asked, 1);
            QTest::qWait(20);
            QVERIFY(tk::testing::bottomMessage(m_root.get()).isEmpty());
        } else {
            QTRY_COMPARE(tk::testing::bottomMessage(m_root.get()), message);
        }
        // Whatever the failure, nothing is saved in the sticker folder.
        QCOMPARE(QDir(root()).entryList(QDir::Files), QStringList());
    }

    void deletingASticker()
    {
        write(root() + "/1700000000001_0.png");
        write(root() + "/1700000000000_0.png");
        open();
        auto *tab = stickers();
        QTRY_COMPARE(tab->grid()->cellModel()->rowCount(), 3);
        // Row 1 is the file with the larger prefix; "No" must leave it on disk.
        rightClickCell(tab->grid(), 1);
        QVERIFY(tk::testing::waitForOverlay(2000, m_root.get()));
        QCOMPARE(tk::testing::overlayTitle(m_root.get()), QStringLiteral("Remove this sticker?"));
        QVERIFY(palvo::test::input::answer("No", m_root.get()));
        QTRY_VERIFY(!tk::testing::topOverlay(m_root.get()));
        QVERIFY(QFile::exists(root() + "/1700000000001_0.png"));
        // The menu key on the current cell does the same.
        tab->grid()->setFocus(Qt::TabFocusReason);
        // Home then Right makes row 1 current, and the menu key asks the same question as the
        // right click.
        palvo::test::input::key(tab->grid(), Qt::Key_Home);
        palvo::test::input::key(tab->grid(), Qt::Key_Right);
        QCOMPARE(tab->grid()->currentIndex().row(), 1);
        palvo::test::input::key(tab->grid(), Qt::Key_Menu);
        QVERIFY(tk::testing::waitForOverlay(2000, m_root.get()));
        QVERIFY(palvo::test::input::answer("Remove", m_root.get()));
        // The grid is fetched from the panel again before comparing.
        QTRY_COMPARE(keys(m_panel->stickerTab()->grid()), (QStringList{"+", "1700000000000_0.png"}));
        QVERIFY(!QFile::exists(root() + "/1700000000001_0.png"));
        QVERIFY(m_sent.isEmpty()); // a hold is not a tap
    }

    void removingTheShownPackReturnsToMyStickers()
    {
        // Pack folders are "pack_<id>"; k_2 is registered under the name "Dogs" and awaited before
        // the panel opens.
        write(root() + "/pack_k_1/1.png");
        write(root() + "/pack_k_2/1.png");
        QCoro::waitFor(emoji_panel::registerStickerPack("k_2", "Dogs"));
        open();
        auto *tab = stickers();
        // Three packs: My stickers and the two folders.
        QTRY_COMPARE(m_panel->packs().size(), 3);
        palvo::test::input::clickAt(tab->packButton(1)); // "Dogs" sorts before "k_1"
        QCOMPARE(m_panel->selectedPack(), QStringLiteral("k_2"));
        QCOMPARE(tab->shownPackId(), QStringLiteral("k_2"));
        // A shown pack offers a remove button, and its pack button is the checked one.
        QVERIFY(tab->removePackButton()->isVisible());
        QVERIFY(m_panel->stickerTab()->packButton(1)->isChecked());
        QVERIFY(!m_panel->stickerTab()->packButton(0)->isChecked());
        // After removal, two packs remain, the selection is cleared and My stickers is shown; only
        // the removed pack's folder is deleted.
        palvo::test::input::clickAt(tab->removePackButton());
        QVERIFY(tk::testing::waitForOverlay(2000, m_root.get()));
        QCOMPARE(tk::testing::overlayTitle(m_root.get()), QStringLiteral("Remove pack \"Dogs\"?"));
        QVERIFY(palvo::test::input::answer("Remove", m_root.get()));
        QTRY_COMPARE(m_panel->packs().size(), 2);
        QCOMPARE(m_panel->selectedPack(), QString());
        QVERIFY(m_panel->stickerTab()->showsMyStickers());
        QVERIFY(!QFileInfo::exists(root() + "/pack_k_2"));
        QVERIFY(QFileInfo::exists(root() + "/pack_k_1/1.png"));
    }

    void packLongPressOffersRemovalExceptMyStickers()
    {
        write(root() + "/pack_k_1/1.png");
        open();
        auto *tab = stickers();
        QTRY_COMPARE(m_panel->packs().size(), 2);
        // A right click on My stickers, at index 0, must open nothing; the short wait gives any
        // overlay time to appear.
        palvo::test::input::rightClickAt(tab->packButton(0));
        QTest::qWait(20);
        QVERIFY(!tk::testing::topOverlay(m_root.get()));
        // Holding the right button opens the question before the release; the release must neither
        // close it nor choose the pack.
        palvo::test::input::pressAt(tab->packButton(1), {}, Qt::RightButton);
        QVERIFY(tk::testing::waitForOverlay(2000, m_root.get()));
        palvo::test::input::releaseAt(tab->packButton(1), {}, Qt::RightButton);
        // Without a registered name the title uses the id, k_1.
        QCOMPARE(tk::testing::overlayTitle(m_root.get()), QStringLiteral("Remove pack \"k_1\"?"));
        QVERIFY(palvo::test::input::answer("No", m_root.get()));
        QTRY_VERIFY(!tk::testing::topOverlay(m_root.get()));
        QVERIFY(QFileInfo::exists(root() + "/pack_k_1/1.png"));
        QVERIFY(m_panel->stickerTab()->showsMyStickers()); // a right click does not choose
    }

    void vanishedPackShowsMyStickers()
    {
        write(root() + "/pack_k_1/1.png");
        open();
        auto *tab = stickers();
        QTRY_COMPARE(m_panel->packs().size(), 2);
        palvo::test::input::clickAt(tab->packButton(1));
        QCOMPARE(tab->shownPackId(), QStringLiteral("k_1"));
        // The pack folder is deleted behind the panel's back, then a reload is asked for; the spy
        // exists before loadStickers, so the signal cannot be missed.
        QDir(root() + "/pack_k_1").removeRecursively();
        QSignalSpy loaded(m_panel, &EmojiPanel::stickersLoaded);
        m_panel->loadStickers();
        QTRY_COMPARE(loaded.size(), 1);
        // The vanished pack's selection falls back to My stickers.
        QCOMPARE(m_panel->selectedPack(), QString());
        QVERIFY(m_panel->stickerTab()->showsMyStickers());
        QCOMPARE(m_panel->packs().size(), 1);
    }

    void packsRouteReloadsWhenItCloses()
    {
        open();
        // With the hook null, as init leaves it, there is no add-packs button.
        QVERIFY(!stickers()->addPacksButton()->isVisible());
        // The packs page adds a pack while it is open; the panel shows it once it closes.
        QPointer<QWidget> pushed;
        // The panel is opened again after setting the hook, so the new panel sees it; the hook's
        // task ends only when the pushed page is popped.
        emoji_panel::openStickerPacks = [this, &pushed](QWidget *context) -> QCoro::Task<> {
            auto *page = new QWidget;
            pushed = page;
            co_await tk::Navigator::of(context)->push(page, tk::Transition::None);
        };
        open();
        auto *tab = stickers();
        QTRY_COMPARE(m_panel->packs().size(), 1);
        QVERIFY(tab->addPacksButton()->isVisible());
        palvo::test::input::clickAt(tab->addPacksButton());
        QTRY_VERIFY(pushed);
        // The pack written while the packs page is open must appear only once the page is popped.
        write(root() + "/pack_k_9/1.png");
        m_root->navigator()->pop();
        QTRY_COMPARE(m_panel->packs().size(), 2);
        // The new pack comes second, after My stickers.
        QCOMPARE(m_panel->packs()[1].id, QStringLiteral("k_9"));
    }

    // --- keyboard ------------------------------------------------------------------------------

    void tonesByHoldRightClickAndKeys()
    {
        open();
        auto *keyboard = m_panel->keyboard();
        showCategory(keyboard, 2); // People & Body: 👋 first
        auto *grid = keyboard->grid();
        QCOMPARE(keyboard->shownEmoji().first(), QStringLiteral("👋"));
        // A hold opens the tones and is no tap.
        palvo::test::input::pressAt(grid->viewport(), grid->cellRect(0).center());
        QTRY_VERIFY(keyboard->toneChoices());
        palvo::test::input::releaseAt(grid->viewport(), grid->cellRect(0).center());
        QVERIFY(m_emoji.isEmpty());
        // The tone picked by its button name, "emojiTone:2", is typed as 👋🏽 and stored in recents
        // in that toned form.
        auto *tone = keyboard->toneChoices()->findChild<QAbstractButton *>("emojiTone:2");
        QVERIFY(tone);
        palvo::test::input::clickAt(tone);
        QTRY_VERIFY(!keyboard->toneChoices());
        QCOMPARE(m_emoji, QStringList{"👋🏽"});
        QCOMPARE(keyboard->model().recents(), QStringList{"👋🏽"});
        // Keyboard only: the menu key, an arrow, Enter.
        grid->setFocus(Qt::TabFocusReason);
        palvo::test::input::key(grid, Qt::Key_Home);
        QCOMPARE(grid->currentIndex().row(), 0);
        // The menu key opens the tones for the current cell; Right moves among them and Return
        // types 👋🏼, handing focus back to the grid.
        palvo::test::input::key(grid, Qt::Key_Menu);
        QVERIFY(keyboard->toneChoices());
        palvo::test::input::key(grid, Qt::Key_Right);
        palvo::test::input::key(grid, Qt::Key_Return);
        QTRY_COMPARE(m_emoji.last(), QStringLiteral("👋🏼"));
        QVERIFY(grid->hasFocus());
        // Escape closes without a pick; an emoji without tones opens nothing.
        palvo::test::input::key(grid, Qt::Key_Menu);
        palvo::test::input::key(grid, Qt::Key_Escape);
        QTRY_VERIFY(!keyboard->toneChoices());
        // Still the two picks from before: Escape typed nothing.
        QCOMPARE(m_emoji.size(), 2);
        showCategory(keyboard, 1);
        // Category 1's first emoji has no tones, so a right click opens nothing.
        rightClickCell(keyboard->grid(), 0);
        QVERIFY(!keyboard->toneChoices());
    }

    void searchAndBackspace()
    {
        open();
        auto *keyboard = m_panel->keyboard();
        // The keyboard emits backspacePressed only once its search field is empty.
        QSignalSpy backspace(keyboard, &EmojiKeyboard::backspacePressed);
        auto *field = keyboard->searchField();
        QCOMPARE(field->placeholderText(), QStringLiteral("Search"));
        palvo::test::input::clickAt(field);
        // While searching, shownCategory is -1 and the results are shown in its place.
        palvo::test::input::type(field, QStringLiteral("thumbs u"));
        QCOMPARE(keyboard->shownCategory(), -1);
        QCOMPARE(keyboard->shownEmoji().first(), QStringLiteral("👍"));
        // The first Return leaves the field for the results; the second is expected to type the
        // first result, 👍.
        palvo::test::input::key(field, Qt::Key_Return);
        QVERIFY(keyboard->grid()->hasFocus());
        palvo::test::input::key(field, Qt::Key_Return);
        QCOMPARE(m_emoji, QStringList{"👍"});
        // The backspace button takes one character off the search, a pasted emoji whole.
        palvo::test::input::clickAt(field);
        // Ctrl+A selects the old search text, so the typing replaces it.
        palvo::test::input::key(field, Qt::Key_A, Qt::ControlModifier);
        palvo::test::input::type(field, QStringLiteral("a😀"));
        auto *button = keyboard->findChild<QAbstractButton *>("emojiBackspace");
        // The first press removes the emoji as one unit, though it is two UTF-16 units; the second
        // removes "a"; only the third, on an empty field, emits backspacePressed.
        palvo::test::input::clickAt(button);
        QCOMPARE(field->text(), QStringLiteral("a"));
        palvo::test::input::clickAt(button);
        QCOMPARE(field->text(), QString());
        QCOMPARE(keyboard->shownCategory(), 0); // an empty search shows the category again
        QCOMPARE(backspace.size(), 0);
        palvo::test::input::clickAt(button);
        QCOMPARE(backspace.size(), 1);
        // Choosing a category leaves the search.
        palvo::test::input::clickAt(field);
        // A search in progress is cleared by picking a category, which then shows as usual.
        palvo::test::input::type(field, QStringLiteral("cat"));
        showCategory(keyboard, 3);
        QCOMPARE(field->text(), QString());
        QCOMPARE(keyboard->shownCategory(), 3);
    }

    // A search that matches nothing says so where the grid was; typing on brings the grid back.
    void searchWithNoMatchSaysSo()
    {
        open();
        auto *keyboard = m_panel->keyboard();
        showCategory(keyboard, 1);
        // Clicks the control named "Search" anywhere in the window, which must move the focus to
        // the search field.
        QVERIFY(palvo::test::input::click(m_root.get(), QStringLiteral("Search")));
        auto *field = keyboard->searchField();
        QTRY_VERIFY(field->hasFocus());
        // "zzqx" matches nothing: no emoji, the placeholder, and a "No emoji found" text somewhere
        // in the window.
        palvo::test::input::type(field, QStringLiteral("zzqx"));
        QVERIFY(keyboard->shownEmoji().isEmpty());
        QVERIFY(keyboard->showsPlaceholder());
        QVERIFY(!palvo::test::input::findAllByName(m_root.get(), QStringLiteral("No emoji found")).isEmpty());
        // Four Backspaces erase the four letters, and "cat" brings results back.
        for (int i = 0; i < 4; ++i)
            palvo::test::input::key(field, Qt::Key_Backspace);
        palvo::test::input::type(field, QStringLiteral("cat"));
        QVERIFY(!keyboard->showsPlaceholder());
        QVERIFY(!keyboard->shownEmoji().isEmpty());
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, with init and cleanup
// around each; the moc include supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestEmojiPanel)
#include "tst_emoji_panel.moc"
