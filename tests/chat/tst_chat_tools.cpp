// The tools both conversation screens share, driven as a user would: the wallpaper chosen,
// replaced and taken back in a folder of its own (the picker a fake, the crop page really
// pressed), the delete and clear dialogs, the search filter over the list and the selection
// covering the bubbles; and the gallery's tabs.
#include "chat/chat_media_page.h"
#include "chat/chat_tools.h"
#include "chat/conversation_logic.h"
#include "chat/image_crop_page.h"
#include "chat/image_viewer_page.h"
#include "chat/message_list_view.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/links.h"
#include "core/prefs.h"
#include "start/main.h"
#include "widgets/record_model.h"
#include "widgets/text.h"
#include "widgets/underline_tabs.h"

#include "toolkit/testing/overlay_driver.h"

#include "chat_fixture.h"
#include "overlay_input.h"

#include <palvo/facilities.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace chat_test;
namespace cl = conversation_logic;

namespace {

class OneFile : public palvo::FileSelectionFacility {
public:
    QString path;
    int asked = 0;
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter>, bool) override
    {
        ++asked;
        co_return path.isEmpty() ? QStringList() : QStringList{path};
    }
};

QCoro::Task<> keep(QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>> *out)
{
    *out = co_await std::move(task);
}

QCoro::Task<> keepBool(QCoro::Task<bool> task, std::optional<bool> *out)
{
    *out = co_await std::move(task);
}

} // namespace

namespace input = palvo::test::input;

class TestChatTools : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<ChatWindow> m_window;
    OneFile m_picker;

    /// Picks through the fake, crops with the real page and waits until the file is stored.
    void chooseWallpaper(ChatTools *tools)
    {
        const auto before = tools->wallpaperPath();
        tools->pickWallpaper();
        ImageCropPage *crop = nullptr;
        QTRY_VERIFY((crop = m_window->root()->findChild<ImageCropPage *>()) != nullptr);
        QTRY_VERIFY(crop->isReady());
        QVERIFY(input::click(crop, i18n::tr(QStringLiteral("Done"))));
        QTRY_VERIFY(tools->wallpaperPath() != before);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QFile png(m_dir.filePath("photo.png"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(samplePng({300, 500}, QColor(0xFF3366AA)));
        png.close();
        m_picker.path = png.fileName();
        facilities::setForTesting(&m_picker);
    }
    void init()
    {
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_files)));
        const QString docs = m_dir.filePath(QStringLiteral("docs_%1").arg(m_files));
        documents::setFolderForTesting(docs);
        m_window = std::make_unique<ChatWindow>(QSize(420, 760));
    }
    void cleanup()
    {
        m_window.reset();
        Store::profilePrefix.clear();
        links::setOpenerForTesting({});
    }
    void cleanupTestCase()
    {
        facilities::resetForTesting();
        documents::setFolderForTesting({});
    }

    // A new wallpaper replaces the old file; the same path deletes nothing; "Back to
    // default" is offered only while one is set and removes the preference and the file.
    void wallpaperLifecycle()
    {
        RecordModel model;
        auto *tools = new ChatTools(m_window->page(), &model, false);
        tools->loadWallpaper(cl::wallpaperKeyOfChat("4915"));
        QVERIFY(!tools->wallpaperPath());

        chooseWallpaper(tools);
        const QString first = *tools->wallpaperPath();
        QCOMPARE(QFileInfo(first).dir().absolutePath(), QDir(documents::folder()).absolutePath());
        QVERIFY(QFileInfo(first).fileName().startsWith("wp_c_4915_"));
        QVERIFY(QFileInfo(first).fileName().endsWith(".png"));
        QCOMPARE(prefs::freshPrefs().getString("wp_c_4915"), first);
        const QImage stored(first);
        QCOMPARE(stored.width(), 1080);

        QTest::qWait(5); // another millisecond, another name
        chooseWallpaper(tools);
        const QString second = *tools->wallpaperPath();
        QVERIFY(second != first);
        QVERIFY(!QFile::exists(first));
        QVERIFY(QFile::exists(second));
        tools->setWallpaper(second);
        QVERIFY(QFile::exists(second));

        // Opened again: the stored one shows; a file deleted outside shows the default.
        RecordModel again;
        auto *reopened = new ChatTools(m_window->page(), &again, false);
        reopened->loadWallpaper(cl::wallpaperKeyOfChat("4915"));
        QCOMPARE(reopened->wallpaperPath(), std::optional<QString>(second));

        reopened->wallpaperMenu();
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayActions(), (QStringList{"Choose a photo", "Back to default"}));
        QVERIFY(input::answer("Back to default"));
        QTRY_VERIFY(!reopened->wallpaperPath());
        QVERIFY(!QFile::exists(second));
        QVERIFY(!prefs::freshPrefs().containsKey("wp_c_4915"));
        reopened->wallpaperMenu();
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayActions(), QStringList{"Choose a photo"});
        QVERIFY(input::tapOutside());
    }

    // The preference names the path; a file gone outside the program is ignored (and left
    // in the preferences); each profile keeps its own.
    void wallpaperPerProfileAndStale()
    {
        RecordModel model;
        Store::profilePrefix = "work";
        auto *work = new ChatTools(m_window->page(), &model, false);
        work->loadWallpaper(cl::wallpaperKeyOfChat("4915"));
        chooseWallpaper(work);
        QVERIFY(QFileInfo(*work->wallpaperPath()).fileName().startsWith("wp_work_c_4915_"));
        QCOMPARE(prefs::freshPrefs().getString("work_wp_c_4915"), work->wallpaperPath());

        Store::profilePrefix.clear();
        auto *plain = new ChatTools(m_window->page(), &model, false);
        plain->loadWallpaper(cl::wallpaperKeyOfChat("4915"));
        QVERIFY(!plain->wallpaperPath());

        Store::profilePrefix = "work";
        QVERIFY(QFile::remove(*work->wallpaperPath()));
        auto *stale = new ChatTools(m_window->page(), &model, false);
        stale->loadWallpaper(cl::wallpaperKeyOfChat("4915"));
        QVERIFY(!stale->wallpaperPath());
        QVERIFY(prefs::freshPrefs().containsKey("work_wp_c_4915"));
    }

    // A folder that cannot be written says so and stores nothing.
    void wallpaperWriteFailure()
    {
        QFile blocker(m_dir.filePath("not_a_folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        documents::setFolderForTesting(blocker.fileName());
        RecordModel model;
        auto *tools = new ChatTools(m_window->page(), &model, false);
        tools->loadWallpaper(cl::wallpaperKeyOfChat("4915"));
        tools->pickWallpaper();
        ImageCropPage *crop = nullptr;
        QTRY_VERIFY((crop = m_window->root()->findChild<ImageCropPage *>()) != nullptr);
        QTRY_VERIFY(crop->isReady());
        QVERIFY(input::click(crop, i18n::tr(QStringLiteral("Done"))));
        QTRY_COMPARE(tk::testing::bottomMessage(), QStringLiteral("Could not save the wallpaper"));
        QVERIFY(!tools->wallpaperPath());
        QVERIFY(!prefs::freshPrefs().containsKey("wp_c_4915"));
    }

    void deleteChoice_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("everyone");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("result"); // "-" for nothing
        QTest::newRow("one, for everyone") << 1 << true << "deleteForEveryone" << "Delete 1 message?"
                                           << QStringList{"Cancel", "Delete for me", "Delete for everyone"} << "all";
        QTest::newRow("three, only for me") << 3 << false << "deleteForMe" << "Delete 3 messages?"
                                            << QStringList{"Cancel", "Delete for me"} << "me";
        QTest::newRow("cancelled") << 2 << true << "Cancel" << "Delete 2 messages?"
                                   << QStringList{"Cancel", "Delete for me", "Delete for everyone"} << "-";
        QTest::newRow("dismissed") << 2 << true << "" << "Delete 2 messages?"
                                   << QStringList{"Cancel", "Delete for me", "Delete for everyone"} << "-";
    }
    void deleteChoice()
    {
        QFETCH(int, count);
        QFETCH(bool, everyone);
        QFETCH(QString, press);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QFETCH(QString, result);
        RecordModel model;
        auto *tools = new ChatTools(m_window->page(), &model, false);
        std::optional<std::optional<QString>> answer;
        keep(tools->askDeleteChoice(count, everyone), &answer);
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), title);
        QCOMPARE(tk::testing::overlayActions(), buttons);
        QVERIFY(press.isEmpty() ? input::tapOutside() : input::answer(press));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->value_or("-"), result);
    }

    void confirmClear_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("yes");
        QTest::newRow("clear") << "Clear" << true;
        QTest::newRow("cancel") << "Cancel" << false;
        QTest::newRow("dismissed") << "" << false;
    }
    void confirmClear()
    {
        QFETCH(QString, press);
        QFETCH(bool, yes);
        RecordModel model;
        auto *tools = new ChatTools(m_window->page(), &model, false);
        std::optional<bool> answer;
        keepBool(tools->confirmClear(), &answer);
        QVERIFY(tk::testing::waitForOverlay());
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Clear chat?"));
        QVERIFY(press.isEmpty() ? input::tapOutside() : input::answer(press));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, yes);
    }

    // Typing filters the list in place; closing the search shows everything again.
    void searchFiltersTheList()
    {
        RecordModel model;
        model.reload({message("1", "me", "Dinner at eight?"), message("2", "peer", "[img]" + storedName('a', "jpg")),
                      message("3", "peer", "see you at dinner"), message("4", "peer", "[doc]" + storedName('b', "pdf") + "|Dinner menu.pdf|10")});
        auto *tools = new ChatTools(m_window->page(), &model, false);
        auto *list = m_window->add(new MessageListView("me", false));
        list->setMessages(&model, tools->shown());
        tools->attach(list);
        m_window->add(tools->searchField()); // where the conversation's header shows it
        tools->startSearch();
        QVERIFY(tools->searching());
        QVERIFY(tools->searchField()->placeholderText() == "Search messages");
        QTRY_VERIFY(tools->searchField()->hasFocus()); // the search opens with the keyboard in it
        input::type(m_window->root(), "DINNER");
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(list->model()->index(1, 0).data(RecordModel::KeyRole).toString(), QStringLiteral("3"));
        QVERIFY(input::retype(tools->searchField(), "   "));
        QCOMPARE(list->model()->rowCount(), 4);
        QVERIFY(input::retype(tools->searchField(), "menu"));
        QCOMPARE(list->model()->rowCount(), 1);
        // Messages that change, come or go during a search are matched by their text now.
        QCoreApplication::processEvents(); // the texts are read once the search shows
        model.upsert(message("1", "me", "the menu, at last"));
        model.upsert(message("4", "peer", "deleted"));
        model.upsert(message("5", "peer", "Menu for two"));
        input::key(m_window->root(), Qt::Key_Backspace);
        QCOMPARE(tools->searchField()->text(), QStringLiteral("men"));
        QCOMPARE(list->shownKeys(), (QStringList{"1", "5"}));
        model.remove("1");
        input::type(m_window->root(), "u");
        QCOMPARE(list->shownKeys(), (QStringList{"5"}));
        // Older messages come in before them and a reload moves one: each row is still
        // matched by its own text, not by the text of the row that stood in its place.
        const auto same = [&model](const QString &key) { return model.record(model.rowOf(key)); };
        model.reload({message("0", "peer", "an older menu"), same("2"), same("3"), same("5"), same("4")});
        QCOMPARE(list->shownKeys(), (QStringList{"0", "5"}));
        QVERIFY(input::retype(tools->searchField(), "dinner"));
        QCOMPARE(list->shownKeys(), (QStringList{"3"}));
        QVERIFY(input::retype(tools->searchField(), "two"));
        QCOMPARE(list->shownKeys(), (QStringList{"5"}));
        model.reload({same("5"), same("0"), same("2"), same("3"), same("4")}); // one moves back
        QCOMPARE(list->shownKeys(), (QStringList{"5"}));
        QVERIFY(input::retype(tools->searchField(), "older"));
        QCOMPARE(list->shownKeys(), (QStringList{"0"}));
        tools->closeSearch(); // the conversation's Escape and back arrow (driven in the chat page suite)
        QVERIFY(!tools->searching());
        QVERIFY(tools->searchField()->text().isEmpty());
        QCOMPARE(list->model()->rowCount(), 5);
    }

    // While selecting, a click on a photo selects it instead of opening it, Enter toggles
    // the current message, and deselecting the last one leaves selection mode.
    void selectionCoversTheBubbles()
    {
        RecordModel model;
        model.reload({message("1", "peer", "[img]" + storedName('a', "jpg")), message("2", "me", "plain text")});
        auto *tools = new ChatTools(m_window->page(), &model, false);
        auto *list = m_window->add(new MessageListView("me", false));
        list->setMessages(&model, tools->shown());
        tools->attach(list);
        ChatWindow::settle();
        tools->startSelect();
        ChatWindow::settle();
        auto *layer = list->findChild<QWidget *>("selectionLayer");
        QVERIFY(layer && layer->isVisible());
        const QRect photo = list->bubbleRect("1");
        QVERIFY(!photo.isEmpty());
        const QPoint at = photo.center();
        QCOMPARE(input::widgetAt(list->viewport(), at), layer); // the layer lies over the bubbles
        input::clickAt(list->viewport(), at);
        QCOMPARE(tools->selectedIds(), QSet<QString>{"1"});
        QTest::qWait(100);
        QVERIFY(!m_window->root()->findChild<ImageViewerPage *>()); // the photo did not open
        QVERIFY(m_window->nav()->depth() == 1);

        // The click made the photo the current message; Down moves to the next one.
        QTRY_VERIFY(list->hasFocus());
        input::key(m_window->root(), Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        input::key(m_window->root(), Qt::Key_Return);
        QCOMPARE(tools->selectedIds(), (QSet<QString>{"1", "2"}));
        // The tint is painted over a selected message only.
        const QImage shot = layer->grab().toImage();
        const QPoint inside = list->rowRect("2").topLeft() + QPoint(2, 2);
        QVERIFY(shot.pixelColor(inside * shot.devicePixelRatio()).alpha() > 0);

        input::clickAt(list->viewport(), at);
        QCOMPARE(tools->selectedIds(), QSet<QString>{"2"});
        input::key(m_window->root(), Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        input::key(m_window->root(), Qt::Key_Space);
        QVERIFY(tools->selectedIds().isEmpty());
        QVERIFY(!tools->selecting());
        QVERIFY(!layer->isVisible());
    }

    // An empty conversation shows the three empty texts; taps open what a row holds.
    void galleryTabs()
    {
        auto *empty = new ChatMediaPage({message("1", "me", "no link here"), message("2", "me", "[sys]x")});
        m_window->nav()->push(empty, tk::Transition::None);
        ChatWindow::settle();
        const QStringList texts{"No photos or videos", "No documents", "No links"};
        const QStringList tabs{"Media", "Docs", "Links"};
        for (int tab = 0; tab < 3; ++tab) {
            QVERIFY(input::click(empty, i18n::tr(tabs.at(tab))));
            auto *text = qobject_cast<Text *>(empty->emptyText(tab));
            QVERIFY(text && text->isVisible());
            QCOMPARE(text->data(), texts.at(tab));
        }
        m_window->nav()->pop();
        ChatWindow::settle();

        QList<QUrl> opened;
        links::setOpenerForTesting([&](const QUrl &url) {
            opened << url;
            return true;
        });
        auto *page = new ChatMediaPage({message("1", "me", "[vid]" + storedName('v', "mp4")),
                                        message("2", "me", "[doc]" + storedName('d', "pdf") + "|Plan & budget.pdf|99"),
                                        message("3", "me", "read https://one.example/a then http://two.example")});
        m_window->nav()->push(page, tk::Transition::None);
        ChatWindow::settle();
        QVERIFY(!page->emptyText(0));
        auto *grid = page->view(0);
        input::clickAt(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.last().toString().endsWith("/uploads/" + storedName('v', "mp4")));

        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Docs"))));
        ChatWindow::settle();
        auto *docs = page->view(1);
        // Tab from the tab row reaches the list, its first row current.
        for (int i = 0; i < 6 && !docs->hasFocus(); ++i)
            input::key(m_window->root(), Qt::Key_Tab);
        QVERIFY(docs->hasFocus());
        QCOMPARE(docs->currentIndex().row(), 0);
        input::key(m_window->root(), Qt::Key_Return);
        QCOMPARE(opened.size(), 2);
        // The address the document's bubble opens: one address for one document.
        QCOMPARE(opened.last().query(QUrl::FullyEncoded), QStringLiteral("dl=Plan+%26+budget.pdf"));

        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Links"))));
        ChatWindow::settle();
        auto *links = page->view(2);
        QCOMPARE(links->model()->index(0, 0).data(RecordModel::RecordRole).toJsonObject().value("text").toString(),
                 QStringLiteral("http://two.example"));
        input::clickAt(links->viewport(), links->visualRect(links->model()->index(1, 0)).center());
        QCOMPARE(opened.last(), QUrl("https://one.example/a"));
    }
    // A tab's label clears the lines drawn across the bottom of its tab, the focus ring's
    // edge and the underline, in every script: the label is read from the tab unchosen
    // and unfocused, the lines from it chosen and focused after a click.
    void galleryTabLabelsClearTheirLines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QString();
        QTest::newRow("Arabic") << QStringLiteral("ar");
        QTest::newRow("Malayalam") << QStringLiteral("ml");
    }
    void galleryTabLabelsClearTheirLines()
    {
        QFETCH(QString, language);
        const QFont before = QApplication::font();
        QApplication::setFont(appFont());
        AppLang::set(language);
        auto *page = new ChatMediaPage({message("1", "me", "https://one.example")});
        m_window->nav()->push(page, tk::Transition::None);
        ChatWindow::settle();
        auto *tab = page->findChild<QAbstractButton *>(QStringLiteral("tabLinks"));
        QVERIFY(tab && !tab->isChecked() && !tab->hasFocus());
        const QImage plain = tab->grab().toImage();
        const QRgb background = plain.pixel(plain.width() / 2, 0);
        const auto inked = [&](const QImage &image, int y) {
            int n = 0;
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) != qGray(background) ? 1 : 0;
            return n;
        };
        int labelBottom = -1;
        for (int y = 0; y < plain.height(); ++y)
            if (inked(plain, y) > 0)
                labelBottom = y;
        QVERIFY(labelBottom > 0);
        QVERIFY2(inked(plain, 0) == 0, "the icon is cut at the top");

        input::clickAt(tab, tab->rect().center());
        ChatWindow::settle();
        QVERIFY(tab->isChecked() && tab->hasFocus());
        const QImage chosen = tab->grab().toImage();
        // From the bottom: the underline, maybe a short gap, then the ring's edge. The
        // highest row of those long lines is where the label must already have ended.
        const auto isLine = [&](int y) { return inked(chosen, y) > chosen.width() / 2; };
        int y = chosen.height() - 1;
        while (y >= 0 && isLine(y))
            --y;
        int lines = y + 1;
        const int gapStart = y;
        while (y >= 0 && !isLine(y) && gapStart - y < 4)
            --y;
        if (y >= 0 && isLine(y)) {
            while (y >= 0 && isLine(y))
                --y;
            lines = y + 1;
        }
        QVERIFY(lines < chosen.height());
        QVERIFY2(labelBottom < lines - 1,
                 qPrintable(QStringLiteral("the label reaches row %1, the lines start at %2")
                                .arg(labelBottom)
                                .arg(lines)));
        m_window->nav()->pop();
        ChatWindow::settle();
        AppLang::set(QString());
        QApplication::setFont(before);
    }
};

QTEST_MAIN(TestChatTools)
#include "tst_chat_tools.moc"
