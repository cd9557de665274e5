// How the home screens lay out on narrow and wide windows, in every language and both
// directions, drawn as the user sees them: chips and the New group entry never cut a text
// without an ellipsis, a name is cut only when it has no room, the chips stand in the
// list's column from the start, Broadcast and Starred keep that column, Arabic names sit
// where Latin ones do, the starred date keeps its two lines whole, and a ticked box reads
// in both themes.
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/star_store.h"
#include "home/broadcast_page.h"
#include "home/chat_list_logic.h"
#include "home/chat_row_delegate.h"
#include "home/chats_tab.h"
#include "home/new_group_dialog.h"
#include "home/picker_row_delegate.h"
#include "home/starred_page.h"
#include "palvo/palvo_theme.h"
#include "start/main.h"
#include "widgets/record_list_view.h"
#include "widgets/styles.h"
#include "widgets/text.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

using chat_list::ChatListItem;
using chat_list::Filter;
namespace drv = tk::testing;

Q_DECLARE_METATYPE(Qt::LayoutDirection)

namespace {

ChatListItem chat(const QString &phone, const QString &name, qint64 unread = 0, const QString &last = "see you soon")
{
    ChatListItem item;
    item.kind = chat_list::ItemKind::Chat;
    item.key = chat_list::favKeyOfChat(phone);
    item.id = phone;
    item.name = name;
    item.last = last;
    item.unread = unread;
    return item;
}

ChatListItem group(const QString &id, const QString &name, qint64 unread)
{
    ChatListItem item;
    item.kind = chat_list::ItemKind::Group;
    item.key = chat_list::favKeyOfGroup(id);
    item.id = id;
    item.name = name;
    item.members = 5;
    item.noMessage = true;
    item.last = QStringLiteral("Group created");
    item.unread = unread;
    return item;
}

// The rows whose pixels are darker than threshold, between x0 and x1 of img.
QList<int> inkRows(const QImage &img, int x0, int x1, int y0, int y1, int threshold = 150)
{
    QList<int> rows;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (qGray(img.pixel(x, y)) < threshold) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

double contrast(const QColor &a, const QColor &b)
{
    const auto lum = [](const QColor &c) {
        const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class HomeLayoutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<tk::AppRoot> m_root;
    QTemporaryDir m_dir;
    int m_files = 0;

    void open(QWidget *page, int width, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        m_root->setLayoutDirection(direction);
        m_root->resize(width, 800);
        m_root->navigator()->push(page, tk::Transition::None);
        QTRY_COMPARE(page->width(), width);
        QApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QApplication::setFont(appFont());
        tk::Navigator::setAnimationsEnabled(false);
    }

    void init()
    {
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_files)));
        tk::applyTheme(palvo_theme::palvoTheme());
        m_root = std::make_unique<tk::AppRoot>();
        tk::navigatorKey().install(m_root->navigator());
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }

    void cleanup()
    {
        m_root.reset();
        AppLang::set(QStringLiteral("en"));
        tk::applyTheme(palvo_theme::palvoTheme());
    }

    // Long labels in a narrow window: every chip stays on the bar and keeps its side
    // padding free of text (a cut label ends in an ellipsis instead of at the edge).
    void chipsNeverCutTheirText_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char *lang : {"ml", "ta", "hi", "ar", "en"}) {
            QTest::addRow("%s at 400 px", lang) << QString::fromLatin1(lang) << 400;
            QTest::addRow("%s at 340 px", lang) << QString::fromLatin1(lang) << 340;
        }
    }
    void chipsNeverCutTheirText()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        AppLang::set(lang);
        auto *tab = new ChatsTab;
        QList<ChatListItem> items{chat("911", "Asha", 1234), group("g1", "Trek", 7), group("g2", "Book club", 0)};
        tab->setRows(items, {"c:911", "g:g1", "g:g2"}, Filter::All);
        open(tab, width);
        auto *bar = tab->findChild<QWidget *>(QStringLiteral("filterChips"));
        QVERIFY(bar);
        for (const auto f : {Filter::All, Filter::Unread, Filter::Fav, Filter::Groups}) {
            QAbstractButton *chip = tab->chip(f);
            const QRect r = chip->geometry();
            QVERIFY2(r.left() >= 0 && r.right() < bar->width(), qPrintable(chip->text()));
            const QImage img = chip->grab().toImage();
            // The middle rows, inside the stadium's rounded ends.
            const int y0 = img.height() / 2 - 6, y1 = img.height() / 2 + 6;
            QVERIFY2(inkRows(img, 4, 10, y0, y1).isEmpty(), qPrintable(QStringLiteral("text at the start: ") + chip->text()));
            QVERIFY2(inkRows(img, img.width() - 10, img.width() - 4, y0, y1).isEmpty(),
                     qPrintable(QStringLiteral("text at the end: ") + chip->text()));
        }
        // The widest give way first: a cut chip is never narrower than another chip, so a
        // short label ("All") stays whole while a longer one can give way.
        for (const auto a : {Filter::All, Filter::Unread, Filter::Fav, Filter::Groups}) {
            if (tab->chip(a)->width() >= tab->chip(a)->sizeHint().width())
                continue;
            for (const auto b : {Filter::All, Filter::Unread, Filter::Fav, Filter::Groups})
                QVERIFY2(tab->chip(a)->width() >= tab->chip(b)->width() - 1,
                         qPrintable(tab->chip(a)->text() + " / " + tab->chip(b)->text()));
        }
    }

    // The New group entry's two lines in a narrow dialog: each fits or ends in an ellipsis.
    void newGroupEntryNeverCutsItsLines_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char *lang : {"ml", "ta", "hi", "ar", "en"})
            QTest::newRow(lang) << QString::fromLatin1(lang);
    }
    void newGroupEntryNeverCutsItsLines()
    {
        QFETCH(QString, lang);
        AppLang::set(lang);
        auto *page = new QWidget;
        open(page, 400);
        askNewGroup(page, QStringLiteral("919800000001"));
        QVERIFY(drv::waitForOverlay(2000, m_root.get()));
        auto *entry = drv::topOverlay(m_root.get())->findChild<QAbstractButton *>(QStringLiteral("chooseMembers"));
        QVERIFY(entry);
        QTRY_VERIFY(entry->isVisible() && entry->width() > 0);
        QApplication::processEvents();
        const auto lines = entry->findChildren<Text *>();
        QCOMPARE(lines.size(), 2);
        for (const Text *line : lines) {
            const bool fits = line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width();
            QVERIFY2(fits, qPrintable(line->text()));
            QVERIFY2(line->text() == line->shownText() || line->text().endsWith(QChar(0x2026)), qPrintable(line->text()));
            QVERIFY(line->geometry().right() < entry->width());
        }
        QVERIFY(!entry->accessibleName().isEmpty());
        QCOMPARE(entry->accessibleDescription(), i18n::tr(QStringLiteral("From your chats, or type numbers")));
    }

    // A name exactly as wide as the room beside it is drawn whole; a pixel less and it
    // ends in an ellipsis, the star right after it.
    void nameIsCutOnlyWithoutRoom_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("favourite");
        QTest::addColumn<qint64>("unread");
        QTest::newRow("plain") << "Anjali Menon" << false << qint64(0);
        QTest::newRow("favourite") << "Fatima Al-Sayed" << true << qint64(0);
        QTest::newRow("unread, bold") << "Rahul Verma" << false << qint64(12);
        QTest::newRow("arabic favourite") << "فاطمة الزهراء" << true << qint64(3);
    }
    void nameIsCutOnlyWithoutRoom()
    {
        QFETCH(QString, name);
        QFETCH(bool, favourite);
        QFETCH(qint64, unread);
        const auto item = chat("911", name, unread);
        const QFont base = QApplication::font();
        // Measure the room the rest of the row leaves with a one-letter name.
        const auto probe = chat_row::rowLayout(QRect(0, 0, 1000, 72), chat("911", "A", unread), favourite, false,
                                               base, Qt::LeftToRight);
        const int taken = 1000 - probe.subline.width() + (favourite ? 6 + 15 : 0);
        const int needed = RecordDelegate::advance(name, probe.nameFont);
        const auto whole = chat_row::rowLayout(QRect(0, 0, taken + needed, 72), item, favourite, false, base,
                                               Qt::LeftToRight);
        QCOMPARE(whole.nameShown, name);
        const auto cut = chat_row::rowLayout(QRect(0, 0, taken + needed - 1, 72), item, favourite, false, base,
                                             Qt::LeftToRight);
        QVERIFY(cut.nameShown.endsWith(QChar(0x2026)));
        QVERIFY(RecordDelegate::advance(cut.nameShown, cut.nameFont) <= needed - 1);
        if (favourite)
            QCOMPARE(cut.star.left(), cut.name.right() + 1 + 6);
    }

    // On a wide window the chips start where the rows' avatars do, before any chat has
    // arrived and after.
    void chipsStandInTheColumnFromTheStart_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void chipsStandInTheColumnFromTheStart()
    {
        QFETCH(Qt::LayoutDirection, direction);
        auto *tab = new ChatsTab;
        tab->setRows({}, {}, Filter::All);
        open(tab, 1280, direction);
        const int side = (tab->width() - styles::kListMaxWidth) / 2;
        const auto startOf = [&](QWidget *w) {
            const QRect r(w->mapTo(tab, QPoint(0, 0)), w->size());
            return direction == Qt::LeftToRight ? r.left() : tab->width() - 1 - r.right();
        };
        QCOMPARE(startOf(tab->chip(Filter::All)), side + 16);
        tab->setRows({chat("911", "Asha", 1)}, {}, Filter::All);
        QApplication::processEvents();
        QCOMPARE(startOf(tab->chip(Filter::All)), side + 16);
        const QRect column = tab->shownRow("c:911").column;
        QVERIFY(qAbs(column.width() - styles::kListMaxWidth) <= 1);
    }

    // Broadcast and Starred keep the home screen's column on a wide window, centred, and
    // use the whole width of a narrow one.
    void secondaryPagesKeepTheColumn_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("width");
        QTest::newRow("broadcast wide") << "broadcast" << 1280;
        QTest::newRow("broadcast narrow") << "broadcast" << 400;
        QTest::newRow("starred wide") << "starred" << 1280;
        QTest::newRow("starred narrow") << "starred" << 400;
    }
    void secondaryPagesKeepTheColumn()
    {
        QFETCH(QString, page);
        QFETCH(int, width);
        QRect column;
        int around = 0;
        if (page == QLatin1String("broadcast")) {
            auto *p = new BroadcastPage(QStringLiteral("919800000001"));
            open(p, width);
            auto *form = p->findChild<QWidget *>(QStringLiteral("broadcastForm"));
            QVERIFY(form);
            column = QRect(form->mapTo(p, QPoint(0, 0)), form->size());
            around = p->width();
        } else {
            QVERIFY(StarStore::add({{"id", "s1"}, {"from", "911"}, {"text", "hello"}, {"time", 1.7e12}}, false));
            auto *p = new StarredPage(QStringLiteral("900"));
            open(p, width);
            QTRY_VERIFY(p->list()->isVisible());
            column = p->shownRow(QStringLiteral("s1")).column;
            around = p->list()->viewport()->width();
        }
        QVERIFY2(column.width() <= styles::kListMaxWidth, qPrintable(QString::number(column.width())));
        QVERIFY2(qAbs(column.center().x() - around / 2) <= 2, qPrintable(QString::number(column.center().x())));
        if (width < styles::kListMaxWidth)
            QVERIFY(column.width() >= around - 2);
    }

    // An Arabic name (drawn in a taller fallback font) sits on the same lines as a Latin
    // one: its name ends and its line under it begins where the Latin row's do.
    void arabicNamesSitWhereLatinNamesDo_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void arabicNamesSitWhereLatinNamesDo()
    {
        QFETCH(Qt::LayoutDirection, direction);
        auto *tab = new ChatsTab;
        tab->setRows({chat("911", "Fatima Haddad"), chat("912", "فاطمة حداد")}, {}, Filter::All);
        open(tab, 480, direction);
        auto *list = tab->list();
        QTRY_VERIFY(!list->rowRect("c:912").isEmpty());
        const QImage img = list->viewport()->grab().toImage();
        const auto lines = [&](const QString &key) {
            const auto row = tab->shownRow(key);
            const QRect r = list->rowRect(key);
            const QRect text = row.name.united(row.subline);
            const QList<int> nameInk = inkRows(img, text.left(), text.right(), row.name.top() - 6, row.name.bottom() + 4);
            const QList<int> lineInk = inkRows(img, text.left(), text.right(), row.subline.top() - 2, row.subline.bottom() + 6);
            return std::pair{nameInk.isEmpty() ? -100 : nameInk.constLast() - r.top(),
                             lineInk.isEmpty() ? -100 : lineInk.constFirst() - r.top()};
        };
        const auto latin = lines("c:911");
        const auto arabic = lines("c:912");
        QVERIFY(latin.first > 0 && latin.second > 0);
        QVERIFY2(qAbs(latin.first - arabic.first) <= 2,
                 qPrintable(QStringLiteral("name ends at %1 and %2").arg(latin.first).arg(arabic.first)));
        QVERIFY2(qAbs(latin.second - arabic.second) <= 2,
                 qPrintable(QStringLiteral("line starts at %1 and %2").arg(latin.second).arg(arabic.second)));
    }

    // The date and the time stand on their two lines, each whole, beside a long preview.
    void starredDateKeepsItsTwoLines_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::newRow("en narrow") << "en" << 360;
        QTest::newRow("ta narrow") << "ta" << 400;
        QTest::newRow("ar narrow") << "ar" << 400;
        QTest::newRow("en wide") << "en" << 1280;
    }
    void starredDateKeepsItsTwoLines()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        AppLang::set(lang);
        const qint64 at = QDateTime(QDate(2025, 12, 31), QTime(23, 59)).toMSecsSinceEpoch();
        QVERIFY(StarStore::add({{"id", "s1"},
                                {"from", "911"},
                                {"senderName", "Asha Krishnamurthy Venkataraman"},
                                {"text", QString("a long message ").repeated(20)},
                                {"time", double(at)}},
                               false));
        auto *page = new StarredPage(QStringLiteral("900"));
        open(page, width, lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QTRY_VERIFY(page->list()->isVisible());
        const auto row = page->shownRow(QStringLiteral("s1"));
        QCOMPARE(row.dateLines, (QStringList{"31/12/2025", "23:59"}));
        for (const auto &line : row.dateLines)
            QVERIFY(RecordDelegate::advance(line, row.dateFont) <= row.date.width());
        QVERIFY(!row.date.intersects(row.preview));
        QVERIFY(!row.date.intersects(row.title));
        QVERIFY(row.date.bottom() <= page->list()->rowRect(QStringLiteral("s1")).bottom());
    }

    // A ticked box: the tick stands out from its fill in both themes (it was white on mint
    // in the dark one).
    void tickedBoxReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tickedBoxReads()
    {
        QFETCH(bool, dark);
        tk::applyTheme(dark ? palvo_theme::palvoDarkTheme() : palvo_theme::palvoTheme());
        QImage img(20, 20, QImage::Format_ARGB32);
        img.fill(tk::currentTheme().dialog);
        QPainter p(&img);
        picker_row::paintCheckBox(&p, QRect(0, 0, 20, 20), true);
        p.end();
        const QColor fill = img.pixelColor(3, 16); // a corner of the box, clear of the tick
        double best = 1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                best = std::max(best, contrast(fill, img.pixelColor(x, y)));
        QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3").arg(img.pixelColor(8, 14).name(), fill.name()).arg(best)));
        // And the box itself stands out from the dialog.
        QVERIFY(contrast(fill, tk::currentTheme().dialog) >= 1.8);
    }
};

QTEST_MAIN(HomeLayoutTest)
#include "home_layout_test.moc"
