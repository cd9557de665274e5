// Message bubbles on screen, in the list and standing alone: width and side, colours in
// both themes, what a click, a hold, a right click and the keyboard do on every part, the
// voice player, the links handed to the system, the menu's actions, the sticker download
// (its token only ever goes to a stored name) and the one-time card's guards.
#include "chat_fixture.h"
#include "fake_host.h"
#include "gif_maker.h"
#include "http_stub.h"
#include "overlay_input.h"
#include "prefs_sandbox.h"

#include "chat/bubble_controller.h"
#include "chat/bubble_delegate.h"
#include "chat/bubble_text.h"
#include "chat/bubble_widget.h"
#include "chat/chat_routes.h"
#include "chat/image_viewer_page.h"
#include "chat/message_list_view.h"
#include "chat/message_media.h"
#include "widgets/record_delegate.h"
#include "widgets/record_model.h"
#include "core/api.h"
#include "core/app_host.h"
#include "core/config.h"
#include "core/json_body.h"
#include "core/links.h"
#include "core/star_store.h"
#include "start/theme_controller.h"
#include "widgets/image_loader.h"

#include "toolkit/testing/overlay_driver.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

using bubble_logic::MsgAction;
using bubble_paint::Part;
using namespace chat_test;

// Registers Part with the meta-type system so it can be a QTest data column, as it is in
// linksHandedToTheSystem_data.
Q_DECLARE_METATYPE(Part)

namespace {

// kMe is passed to every list and bubble as the own id, so a message from kMe is mine and one from
// kPeer is theirs. kLong is long enough to wrap at every bubble width used here.
const QString kMe = QStringLiteral("919800000001");
const QString kPeer = QStringLiteral("919847012345");
const QString kLong =
    QStringLiteral("A long message that wraps over several lines because it says a great deal about "
                   "the plans for the weekend, the trains, the weather and who brings the food.");

/// Shows every message but those whose ids it hides (a search filter stands so).
class HideIds : public QSortFilterProxyModel {
public:
    // Replaces the whole hidden set, then invalidateFilter re-runs filterAcceptsRow for every
    // source row. An empty set shows every row again.
    void hide(QSet<QString> ids)
    {
        m_hidden = std::move(ids);
        invalidateFilter();
    }

protected:
    // Reads each source row's record through RecordDelegate at column 0 and hides it when its
    // "id", read as a string, is in the set.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QJsonObject record = RecordDelegate::recordOf(sourceModel()->index(row, 0, parent));
        return !m_hidden.contains(record.value(QStringLiteral("id")).toString());
    }

private:
    QSet<QString> m_hidden;
};

/// A list with its model, in a window of its own; with a filter, the list shows the model
/// through it.
struct ListHost {
    // The model is parented to the window's page, and a given filter is reparented to the model,
    // so both are deleted with the window. Without a filter, setMessages gets nullptr and the list
    // shows the model directly.
    explicit ListHost(QSize size = {400, 760}, bool group = false, HideIds *filter = nullptr) : window(size)
    {
        model = new RecordModel(QStringLiteral("id"), window.page());
        list = window.add(new MessageListView(kMe, group));
        if (filter) {
            filter->setParent(model);
            filter->setSourceModel(model);
        }
        list->setMessages(model, filter);
    }
    // The first settle lets the new rows be laid out, so that scrollToTop reaches the real top.
    // The second settle lets the scroll finish before the test measures anything.
    void show(const QList<QJsonObject> &messages)
    {
        model->reload(messages);
        ChatWindow::settle();
        list->scrollToTop();
        ChatWindow::settle();
    }
    // Asks the delegate for the record's layout at the row's width. Part rects are relative to the
    // row, so each one is moved by the row's top-left into viewport coordinates. The model index
    // is used directly, which means the list's rows must be the model's rows.
    QRect part(const QString &id, Part which) const
    {
        const QModelIndex index = model->indexOf(id);
        const QRect row = list->visualRect(index);
        return list->bubbleDelegate()
            ->layoutOf(model->recordOf(id), list, row.width())
            .partRect(which)
            .translated(row.topLeft());
    }
    // Clicks the centre of one part through the viewport, the same way a user's press would
    // arrive.
    void click(const QString &id, Part which) const
    {
        palvo::test::input::clickAt(list->viewport(), part(id, which).center());
    }
    void rightClick(const QString &id) const
    {
        palvo::test::input::rightClickAt(list->viewport(), list->bubbleRect(id).center());
    }
    // Returns the bottom message currently shown over the window's page, so tests can read
    // feedback such as "Copied".
    QString message() const { return tk::currentBottomMessage(window.page()); }

    // Declared first because members are built in declaration order: the window must exist before
    // the constructor body calls window.page(). The model and the list are owned by the window's
    // page.
    ChatWindow window;
    RecordModel *model = nullptr;
    MessageListView *list = nullptr;
};

// Takes the object by value and returns the copy with key set, so the record passed in is never
// changed.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

} // namespace

class BubblesTest : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;

private slots:
    // Gives every test function the same start: fresh prefs, a fixed server address, no token, no
    // link opener, default facilities, empty routes, an empty image cache, left-to-right layout
    // and the light theme.
    void init()
    {
        m_prefs.fresh();
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        Session::token.reset();
        links::setOpenerForTesting({});
        facilities::resetForTesting();
        chat_routes::routes() = {};
        ImageLoader::instance()->clearForTesting();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        tk::applyTheme(theme_controller::buildTheme(false));
    }
    // Undoes the global settings a test may have changed, so a test that fails midway does not
    // affect the next one.
    void cleanup()
    {
        tk::hideBottomMessage(nullptr);
        links::setOpenerForTesting({});
        facilities::resetForTesting();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // --- where a bubble stands -----------------------------------------------------------

    void widthAndSide_data()
    {
        // Columns: the window width, whether the bubble is in a list or stands alone, whether it
        // is mine, the layout direction, the expected bubble width, and whether the bubble should
        // touch the right margin. The expected width is 300 in a 400 px window and 480 in a 1280
        // px window, in or out of a list.
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("inList");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("atRight");
        QTest::newRow("400, list, theirs") << 400 << true << false << false << 300 << false;
        QTest::newRow("400, list, mine") << 400 << true << true << false << 300 << true;
        QTest::newRow("1280, list, mine") << 1280 << true << true << false << 480 << true;
        QTest::newRow("1280, alone, theirs") << 1280 << false << false << false << 480 << false;
        QTest::newRow("400, alone, mine") << 400 << false << true << false << 300 << true;
        QTest::newRow("right to left, mine at the left") << 400 << true << true << true << 300 << false;
        QTest::newRow("right to left, theirs at the right") << 1280 << false << false << true << 480 << true;
    }
    void widthAndSide()
    {
        QFETCH(int, window);
        QFETCH(bool, inList);
        QFETCH(bool, mine);
        QFETCH(bool, rtl);
        QFETCH(int, width);
        QFETCH(bool, atRight);
        // The direction is set before any widget is created, so the list or the bubble is built in
        // the right direction.
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const QJsonObject m = message(QStringLiteral("w1"), mine ? kMe : kPeer, kLong);
        QRect bubble;
        int hostWidth = 0;
        // Only one of the two hosts is created for each row. Holding them in unique_ptr keeps the
        // chosen one alive until the comparisons are done.
        std::unique_ptr<ListHost> list;
        std::unique_ptr<ChatWindow> alone;
        if (inList) {
            list = std::make_unique<ListHost>(QSize(window, 700));
            list->show({m});
            bubble = list->list->bubbleRect(QStringLiteral("w1"));
            hostWidth = list->list->viewport()->width();
        } else {
            alone = std::make_unique<ChatWindow>(QSize(window, 700));
            auto *b = alone->add(new MessageBubble(m, false, kMe, {}));
            bubble = b->bubbleLayout().bubbleRect();
            hostWidth = b->width();
        }
        QCOMPARE(bubble.width(), width);
        // Both sides keep a 10 px margin. QRect::right() is left + width - 1, so in a 390 px host
        // a right-aligned bubble ends at 390 - 1 - 10 = 379.
        if (atRight)
            QCOMPARE(bubble.right(), hostWidth - 1 - 10);
        else
            QCOMPARE(bubble.left(), 10);
    }

    // A text drawn in a box wider than itself (a bubble widened by its quote or sender)
    // stands at the side of its own direction; one without a direction (digits, a time)
    // at the row's start side, as a line of the message field does.
    void textSideInAWiderBox_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atRight");
        QTest::newRow("a time, right to left") << true << QStringLiteral("12:30") << true;
        QTest::newRow("digits, right to left") << true << QStringLiteral("123") << true;
        QTest::newRow("Latin, right to left") << true << QStringLiteral("ok") << false;
        QTest::newRow("Arabic, right to left") << true << QStringLiteral("مرحبا") << true;
        QTest::newRow("a time, left to right") << false << QStringLiteral("12:30") << false;
        QTest::newRow("Arabic, left to right") << false << QStringLiteral("مرحبا") << true;
    }
    void textSideInAWiderBox()
    {
        QFETCH(bool, rtl);
        QFETCH(QString, text);
        QFETCH(bool, atRight);
        bubble_paint::TextBlock block(text, bubble_paint::fontOf(QApplication::font(), 16), 0, true);
        // The block is laid out in 300 px and must be narrower than 150 px, so its ink falls
        // entirely in one half of the image, and the half shows which side it was drawn on.
        block.layout(300);
        QVERIFY(block.width() < 150);
        QImage image(300, block.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            block.draw(&p, image.rect(), rtl ? Qt::RightToLeft : Qt::LeftToRight, Qt::black);
        }
        // Scans every pixel for anything that is not white, keeping the leftmost and rightmost
        // columns of ink. right stays -1 only if nothing was drawn.
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != QColor(Qt::white).rgb()) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY(right >= 0);
        // Right side means all the ink starts past the image's middle. Left side means all of it
        // ends before the middle.
        if (atRight)
            QVERIFY2(left > image.width() / 2, qPrintable(QStringLiteral("ink at %1..%2").arg(left).arg(right)));
        else
            QVERIFY2(right < image.width() / 2, qPrintable(QStringLiteral("ink at %1..%2").arg(left).arg(right)));
    }

    void shortMessagesShrinkToTheirText()
    {
        // A 1280 px window allows bubbles up to 480 px, so "ok" must be far narrower than the
        // maximum, and the longer one-line text must be wider than "ok" but still below 480.
        ListHost host({1280, 700});
        host.show({message(QStringLiteral("s1"), kPeer, QStringLiteral("ok")),
                   message(QStringLiteral("s2"), kPeer, QStringLiteral("ok, see you at the station then"))});
        const int small = host.list->bubbleRect(QStringLiteral("s1")).width();
        const int wider = host.list->bubbleRect(QStringLiteral("s2")).width();
        QVERIFY2(small < 120, qPrintable(QString::number(small)));
        QVERIFY(wider > small && wider < 480);
    }

    // Rows are measured once and kept by id: a message that changes while a search hides
    // it must come back at its new height, not at the one it had before.
    void rowChangedWhileHiddenComesBackAtItsNewHeight()
    {
        auto *filter = new HideIds;
        ListHost host({400, 760}, false, filter);
        host.show({message(QStringLiteral("a"), kPeer, QStringLiteral("first")),
                   message(QStringLiteral("b"), kPeer, QStringLiteral("short")),
                   message(QStringLiteral("c"), kPeer, QStringLiteral("last"))});
        // The list shows proxy rows, so a source index is mapped through the filter before its
        // rect is asked for.
        const auto heightOf = [&](const QString &id) {
            return host.list->visualRect(filter->mapFromSource(host.model->indexOf(id))).height();
        };
        const int shortHeight = heightOf(QStringLiteral("b"));
        QVERIFY(shortHeight > 0);

        // The row is hidden first, then its record grows to two copies of kLong while hidden, then
        // it is shown again. Each step settles, so the list handles each change on its own.
        filter->hide({QStringLiteral("b")});
        ChatWindow::settle();
        host.model->upsert(message(QStringLiteral("b"), kPeer, kLong + QLatin1Char(' ') + kLong));
        ChatWindow::settle();
        filter->hide({});
        ChatWindow::settle();

        // A fresh list that has never seen the short version measures the long record from
        // nothing. Its height is the reference, and it must be more than twice the short row's
        // height for the check to mean anything.
        ListHost fresh;
        fresh.show({message(QStringLiteral("b"), kPeer, kLong + QLatin1Char(' ') + kLong)});
        const int expected = fresh.list->visualRect(fresh.model->indexOf(QStringLiteral("b"))).height();
        QVERIFY(expected > shortHeight * 2);
        QCOMPARE(heightOf(QStringLiteral("b")), expected);
    }

    // A list measures every row by the short path; a row drawn taller or shorter than it
    // was measured overlaps its neighbour or leaves a gap.
    void measuredHeightIsTheDrawnHeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("window");
        // One stored name is reused in every media text. The two [doc] rows with a name and a size
        // test a short and a long display name; the bare [doc] row has neither.
        const QString photo = storedName(QLatin1Char('p'));
        const QStringList texts{QStringLiteral("ok"),
                                kLong,
                                QStringLiteral("two\nlines"),
                                QStringLiteral("[sys]Group created by Asha"),
                                QStringLiteral("[img]") + photo,
                                QStringLiteral("[doc]") + photo + QStringLiteral("|Holiday.JPG|2560"),
                                QStringLiteral("[doc]") + photo +
                                    QStringLiteral("|A very long report name that wraps "
                                                   "over two lines and more.pdf|48213"),
                                QStringLiteral("[doc]") + photo,
                                QStringLiteral("[aud]") + photo,
                                QStringLiteral("[vid]") + photo,
                                QStringLiteral("[stk]") + photo,
                                QStringLiteral("[once][img]") + photo,
                                QStringLiteral("[loc]12.5,77.25"),
                                QStringLiteral("[loc]nowhere")};
        // Each of the 14 texts runs at three widths, with and without group mode, which makes 84
        // rows. Row names take only the first 24 characters of the text.
        for (const int window : {300, 400, 1280}) {
            for (const bool group : {false, true}) {
                for (const QString &text : texts)
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1 %2 %3").arg(window).arg(group).arg(text.left(24))))
                        << text << group << window;
            }
        }
    }
    void measuredHeightIsTheDrawnHeight()
    {
        QFETCH(QString, text);
        QFETCH(bool, group);
        QFETCH(int, window);
        // Both width fields are set to the window's width, so the layout sees a bubble area as
        // wide as the window.
        bubble_paint::Env env;
        env.width = window;
        env.windowWidth = window;
        env.font = QApplication::font();
        for (const QString &from : {kMe, kPeer}) {
            QJsonObject m = message(QStringLiteral("h1"), from, text);
            m.insert(QStringLiteral("senderName"),
                     QStringLiteral("Asha with a rather long display name here"));
            // The variants build on each other, because m is never reset: variant 0 has only the
            // sender name, variant 1 adds a reply quote and a read status, and variant 2 keeps
            // those and adds delMark.
            for (int variant = 0; variant < 3; ++variant) {
                if (variant == 1) {
                    m.insert(QStringLiteral("replyTo"), QStringLiteral("h0"));
                    m.insert(QStringLiteral("replyName"), QStringLiteral("Ravi"));
                    m.insert(QStringLiteral("replyText"), kLong);
                    m.insert(QStringLiteral("status"), QStringLiteral("read"));
                }
                if (variant == 2)
                    m.insert(QStringLiteral("delMark"), 1);
                const auto look = bubble_logic::bubbleLook(m, group, kMe);
                // heightOf is the path that measures without building a layout, and it must agree
                // with the height of a full BubbleLayout for every text, sender and variant.
                QCOMPARE(bubble_paint::BubbleLayout::heightOf(look, m, env),
                         bubble_paint::BubbleLayout(look, m, env).height());
            }
        }
    }

    void textBlocksBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maxLines");
        // For example, "top\nbottom" with maxLines 1 must show the single line "top bottom". The
        // rows with no expected lines test only the rules below: widths, surrogates, line counts
        // and ellipsis.
        QTest::addColumn<QStringList>("lines"); // empty: only the general checks
        QTest::newRow("fits") << "short" << 400 << 0 << QStringList{QStringLiteral("short")};
        QTest::newRow("line feed") << "a\nb" << 400 << 0
                                   << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("CR LF is one break")
            << "a\r\nb" << 400 << 0 << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("empty line kept")
            << "a\n\nb" << 400 << 0 << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        QTest::newRow("empty") << "" << 400 << 0 << QStringList{QString()};
        QTest::newRow("one line joins lines")
            << "top\nbottom" << 400 << 1 << QStringList{QStringLiteral("top bottom")};
        QTest::newRow("a word wider than the line")
            << QString(300, QLatin1Char('x')) << 100 << 0 << QStringList();
        QTest::newRow("words over lines")
            << QStringLiteral("word ").repeated(60).trimmed() << 200 << 0 << QStringList();
        QTest::newRow("two lines at most")
            << QStringLiteral("word ").repeated(60).trimmed() << 200 << 2 << QStringList();
        QTest::newRow("emoji never split") << QStringLiteral("😀").repeated(80) << 60 << 0 << QStringList();
        QTest::newRow("Arabic") << QStringLiteral("مرحبا بك في المحادثة ").repeated(8) << 150 << 0
                                << QStringList();
    }
    void textBlocksBreak()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, maxLines);
        QFETCH(QStringList, lines);
        const QFont font = bubble_paint::fontOf(QApplication::font(), 16);
        bubble_paint::TextBlock block(text, font, maxLines, true);
        block.layout(width);
        const QStringList shown = block.shown().split(QLatin1Char('\n'));
        if (!lines.isEmpty())
            QCOMPARE(shown, lines);
        // The static measure must agree with the laid-out block's height, since the list measures
        // rows without laying them out.
        QCOMPARE(bubble_paint::TextBlock::heightOf(text, font, maxLines, width), block.height());
        const QFontMetricsF fm(font);
        // Each line may exceed the width by 1 px to allow for fractional font advances. A line
        // that starts with a low surrogate would mean a character such as an emoji was split
        // between two lines.
        for (const QString &line : shown) {
            QVERIFY2(fm.horizontalAdvance(line) <= width + 1, qPrintable(line));
            QVERIFY2(line.isEmpty() || !line.at(0).isLowSurrogate(), "a line starts inside a character");
        }
        QVERIFY(block.width() <= width);
        // With a line limit, at most that many lines may show. A text with spaces that is wider
        // than width × maxLines must end its last line with an ellipsis (U+2026); for example, 60
        // words at 200 px with two lines.
        if (maxLines > 0) {
            QVERIFY(shown.size() <= maxLines);
            if (text.contains(QLatin1Char(' ')) && fm.horizontalAdvance(text) > width * maxLines)
                QVERIFY2(shown.last().endsWith(QChar(0x2026)), qPrintable(shown.last()));
        } else if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
            // Nothing is lost or added but the blanks where lines break.
            QCOMPARE(shown.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
            if (shown.size() > 1)
                QCOMPARE(block.width(), width);
        }
    }

    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("dark");
        // An invalid colour means no bubble background. The deleted-sticker row clears the text,
        // so its bubble gets the normal white background.
        QTest::addColumn<QColor>("colour"); // invalid: no background
        const QString sticker = QStringLiteral("[stk]") + storedName(QLatin1Char('s'));
        QTest::newRow("mine, light") << "hello there" << true << false << false << QColor(0xFFD9F5CB);
        QTest::newRow("mine, dark") << "hello there" << true << false << true << QColor(0xFF0E4D39);
        QTest::newRow("theirs, light") << "hello there" << false << false << false << QColor(Qt::white);
        QTest::newRow("theirs, dark") << "hello there" << false << false << true << QColor(0xFF1E262B);
        QTest::newRow("sticker: none") << sticker << false << false << false << QColor();
        QTest::newRow("my sticker, dark: none") << sticker << true << false << true << QColor();
        QTest::newRow("deleted sticker: the usual") << sticker << false << true << false << QColor(Qt::white);
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(bool, mine);
        QFETCH(bool, deleted);
        QFETCH(bool, dark);
        QFETCH(QColor, colour);
        // The theme is applied before the host is built, so the list is painted in the theme under
        // test.
        tk::applyTheme(theme_controller::buildTheme(dark));
        ListHost host;
        QJsonObject m = message(QStringLiteral("c1"), mine ? kMe : kPeer, text);
        if (deleted)
            m = with(with(m, QStringLiteral("deleted"), 1), QStringLiteral("text"), QString());
        host.show({m});
        const QRect bubble = host.list->bubbleRect(QStringLiteral("c1"));
        const QImage shot = host.list->viewport()->grab().toImage();
        // Inside the bubble's padding, half way down its start edge.
        const QColor seen = shot.pixelColor(bubble.left() + 5, bubble.center().y());
        // With no expected colour, the sampled pixel must match none of the four bubble colours
        // that the rows with colours expect.
        if (colour.isValid()) {
            QCOMPARE(seen.rgb(), colour.rgb());
        } else {
            for (const QColor bg :
                 {QColor(0xFFD9F5CB), QColor(0xFF0E4D39), QColor(Qt::white), QColor(0xFF1E262B)})
                QVERIFY2(seen.rgb() != bg.rgb(), qPrintable(seen.name()));
        }
    }

    // A sticker has no bubble: its time stands on a pill of the bubble's colour, so it
    // reads over a photo wallpaper.
    void stickerTimeHasAPill_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void stickerTimeHasAPill()
    {
        QFETCH(bool, dark);
        tk::applyTheme(theme_controller::buildTheme(dark));
        ListHost host;
        host.show({message(QStringLiteral("s1"), kMe, QStringLiteral("[stk]") + storedName(QLatin1Char('s')))});
        const QRect bubble = host.list->bubbleRect(QStringLiteral("s1"));
        const QImage shot = host.list->viewport()->grab().toImage();
        const QColor pill = dark ? QColor(0xFF0E4D39) : QColor(0xFFD9F5CB);
        int filled = 0;
        // Counts pixels of the own bubble's colour in the bubble's bottom 17 rows (bottom - 16 to
        // bottom, inclusive). More than 200 such pixels means a filled pill was drawn behind the
        // time, not just a thin line.
        for (int y = bubble.bottom() - 16; y <= bubble.bottom(); ++y)
            for (int x = bubble.left(); x <= bubble.right(); ++x)
                filled += shot.pixelColor(x, y).rgb() == pill.rgb() ? 1 : 0;
        QVERIFY2(filled > 200, qPrintable(QString::number(filled)));
    }

    // --- voice messages ----------------------------------------------------------------

    void voicePlaysPausesAndSeeks_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void voicePlaysPausesAndSeeks()
    {
        QFETCH(bool, rtl);
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The fake playback facility keeps every player it creates, along with each player's calls
        // and source, so the test can both drive a player and read what the view asked of it.
        VoicePlayback playback;
        facilities::setForTesting(&playback);
        ListHost host;
        const QString name = storedName(QLatin1Char('v'), QStringLiteral("m4a"));
        host.show({message(QStringLiteral("a1"), kPeer, QStringLiteral("[aud]") + name),
                   message(QStringLiteral("a2"), kMe, QStringLiteral("[aud]") + name)});
        auto *media = host.list->controller()->media();
        QVERIFY2(playback.players.isEmpty(), "no player before the first press");

        // The first press creates the player, which plays the message's upload address.
        host.click(QStringLiteral("a1"), Part::Play);
        QCOMPARE(playback.players.size(), 1);
        VoicePlayer *player = playback.players.at(0);
        QCOMPARE(player->calls, QStringList{QStringLiteral("play")});
        QCOMPARE(player->source, QUrl(api::uploadUrl(name)));
        auto *voice = media->voice(QStringLiteral("a1"));
        QVERIFY(voice && voice->playing());

        // A duration of 75 s and a position of 30 s are sent the way a real player would send
        // them; the voice state must follow the reported position.
        emit player->durationChanged(75000);
        emit player->positionChanged(30000);
        QCOMPARE(voice->position(), 30000);
        host.click(QStringLiteral("a1"), Part::Play);
        QCOMPARE(player->calls.last(), QStringLiteral("pause"));
        QVERIFY(!voice->playing());
        host.click(QStringLiteral("a1"), Part::Play);
        QCOMPARE(player->calls.last(), QStringLiteral("resume"));

        // A click on the slider seeks to where it falls; the slider's start is its start side.
        const QRect track = host.part(QStringLiteral("a1"), Part::Slider);
        // A point a quarter of the track in from its start side, which is the right edge in
        // right-to-left. With a 75000 ms duration, the seek must land within 1500 ms of 18750.
        const QPoint quarter(rtl ? track.right() - track.width() / 4 : track.left() + track.width() / 4,
                             track.center().y());
        palvo::test::input::clickAt(host.list->viewport(), quarter);
        const QString seek = player->calls.last();
        QVERIFY2(seek.startsWith(QStringLiteral("seek ")), qPrintable(seek));
        QVERIFY2(qAbs(seek.mid(5).toLongLong() - 75000 / 4) < 1500, qPrintable(seek));

        // Right moves on by five seconds (left in a right-to-left list).
        // The clicks made it the current message and gave the list the keyboard.
        QTRY_VERIFY(host.list->hasFocus());
        QCOMPARE(host.list->currentIndex(), host.model->indexOf(QStringLiteral("a1")));
        // From a reported position of 10000 ms, one step of five seconds must seek to exactly
        // 15000.
        emit player->positionChanged(10000);
        palvo::test::input::key(host.list, rtl ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(player->calls.last(), QStringLiteral("seek 15000"));

        // The end: not playing, back at the start, the clock shows the duration again.
        emit player->completed();
        QVERIFY(!voice->playing());
        QCOMPARE(voice->position(), 0);

        // Every message has a player of its own, and keeps it when the list is rebuilt.
        host.click(QStringLiteral("a2"), Part::Play);
        QCOMPARE(playback.players.size(), 2);
        // The reload reverses the order of the two messages. The voice object for a1 and its first
        // player must both survive, so playback state is kept per message id, not per row.
        host.model->reload({message(QStringLiteral("a2"), kMe, QStringLiteral("[aud]") + name),
                            message(QStringLiteral("a1"), kPeer, QStringLiteral("[aud]") + name)});
        ChatWindow::settle();
        QCOMPARE(media->voice(QStringLiteral("a1")), voice);
        QVERIFY(!playback.players.at(0).isNull());

        // A failure of the player reaches the user; a message leaving the list ends its player.
        emit player->errorOccurred(QStringLiteral("no sound"));
        QCOMPARE(host.message(), QStringLiteral("Could not play the audio"));
        // Removing the record must destroy its player; QTRY waits until the pointer to it is
        // cleared.
        host.model->remove(QStringLiteral("a1"));
        QTRY_VERIFY(playback.players.at(0).isNull());
    }

    // The first voice message of the run: the playback facility's module loads off the UI
    // thread, so the press waits for nothing (no blocking lookup) and the message plays once
    // the module is there, once however often it was pressed meanwhile.
    void voicePlaysOnceThePlaybackModuleHasLoaded()
    {
        VoicePlayback playback;
        // The fake host publishes the playback facility under its module name and holds each
        // request until answerHeld, standing in for a module that loads later. The scope guard
        // removes the host even if a check fails.
        palvo::test::FakeHost engine;
        engine.published.insert(QString::fromLatin1(palvo::facility::kAudioPlayback), &playback);
        engine.holdRequests = true;
        setAppHost(&engine);
        const auto restore = qScopeGuard([] { setAppHost(nullptr); });
        ListHost host;
        const QString name = storedName(QLatin1Char('v'), QStringLiteral("m4a"));
        host.show({message(QStringLiteral("a1"), kPeer, QStringLiteral("[aud]") + name)});

        // Two presses happen before the module is there: no player and no error message may appear
        // while the request is held.
        host.click(QStringLiteral("a1"), Part::Play);
        host.click(QStringLiteral("a1"), Part::Play);
        QVERIFY(engine.asked.isEmpty());
        QVERIFY(playback.players.isEmpty());
        QCOMPARE(host.message(), QString());

        engine.answerHeld();
        // Once the held request is answered, one player exists and it was asked to play exactly
        // once, even though the message was pressed twice.
        QCOMPARE(playback.players.size(), 1);
        QCOMPARE(playback.players.at(0)->calls, QStringList{QStringLiteral("play")});
        QCOMPARE(playback.players.at(0)->source, QUrl(api::uploadUrl(name)));
        QVERIFY(host.list->controller()->media()->voice(QStringLiteral("a1"))->playing());
    }

    // Deleted for everyone while it plays: its view is gone, and so must be its sound.
    void voiceStopsWhenItsMessageIsDeleted_data()
    {
        QTest::addColumn<bool>("inList");
        QTest::newRow("in the list") << true;
        QTest::newRow("standing alone") << false;
    }
    void voiceStopsWhenItsMessageIsDeleted()
    {
        QFETCH(bool, inList);
        VoicePlayback playback;
        facilities::setForTesting(&playback);
        const QJsonObject voice =
            message(QStringLiteral("d1"), kPeer,
                    QStringLiteral("[aud]") + storedName(QLatin1Char('v'), QStringLiteral("m4a")));
        // A message deleted for everyone keeps its id, and has "deleted" set and its text emptied,
        // as the list and the lone bubble receive it.
        QJsonObject deleted = with(voice, QStringLiteral("deleted"), 1);
        deleted.insert(QStringLiteral("text"), QString());

        std::unique_ptr<ListHost> host;
        std::unique_ptr<ChatWindow> window;
        MessageBubble *bubble = nullptr;
        if (inList) {
            host = std::make_unique<ListHost>();
            host->show({voice});
            host->click(QStringLiteral("d1"), Part::Play);
        } else {
            window = std::make_unique<ChatWindow>();
            bubble = window->add(new MessageBubble(voice, false, kMe, {}));
            // A lone bubble is driven from the keyboard: it takes focus, and Space starts its
            // voice message.
            bubble->setFocus(Qt::TabFocusReason);
            palvo::test::input::key(bubble, Qt::Key_Space);
        }
        QCOMPARE(playback.players.size(), 1);
        QVERIFY(!playback.players.at(0).isNull());
        // The player reports that it is playing, so the view treats the sound as running when the
        // deletion arrives.
        emit playback.players.at(0)->stateChanged(palvo::PlayerState::Playing);

        // In a list, the deletion arrives as an upsert on the model; a lone bubble gets the new
        // record directly. Either way, the player must be destroyed.
        if (inList)
            host->model->upsert(deleted);
        else
            bubble->setMessage(deleted);
        QTRY_VERIFY2(playback.players.at(0).isNull(), "a deleted message kept playing");
    }

    void voiceWithoutPlayerOrStoredName_data()
    {
        QTest::addColumn<bool>("facility");
        QTest::addColumn<QString>("name");
        QTest::newRow("no playback here") << false << storedName(QLatin1Char('v'), QStringLiteral("m4a"));
        QTest::newRow("not a stored name") << true << QStringLiteral("../private/voice.m4a");
    }
    void voiceWithoutPlayerOrStoredName()
    {
        QFETCH(bool, facility);
        QFETCH(QString, name);
        VoicePlayback playback;
        // The cast selects the AudioPlaybackFacility overload, so the facility is set to nothing.
        // The other row keeps a facility but uses a name with a path upwards. Both must show the
        // error and create no player.
        facilities::setForTesting(facility ? &playback
                                           : static_cast<palvo::AudioPlaybackFacility *>(nullptr));
        ListHost host;
        host.show({message(QStringLiteral("a1"), kPeer, QStringLiteral("[aud]") + name)});
        host.click(QStringLiteral("a1"), Part::Play);
        QCOMPARE(host.message(), QStringLiteral("Could not play the audio"));
        QVERIFY(playback.players.isEmpty());
    }

    // --- what goes to the system ---------------------------------------------------------

    void linksHandedToTheSystem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Part>("part");
        QTest::addColumn<bool>("accepted");
        // In the document rows, the download name is form-encoded. For example, "My Plan+v2.pdf"
        // becomes "My+Plan%2Bv2.pdf": the space becomes "+" and the plus becomes "%2B".
        QTest::addColumn<QString>("url"); // empty: nothing may be opened
        QTest::addColumn<QString>("message");
        const QString video = storedName(QLatin1Char('e'), QStringLiteral("mp4"));
        const QString doc = storedName(QLatin1Char('d'), QStringLiteral("pdf"));
        const QString base = QStringLiteral("http://127.0.0.1:9/uploads/");
        QTest::newRow("video opens") << QStringLiteral("[vid]") + video << Part::Video << true << base + video
                                     << "";
        QTest::newRow("video refused") << QStringLiteral("[vid]") + video << Part::Video << false
                                       << base + video << "Could not open the video";
        QTest::newRow("video, no stored name")
            << QStringLiteral("[vid]http://evil.example/v.mp4") << Part::Video << true << ""
            << "Could not open the video";
        QTest::newRow("document under its name")
            << QStringLiteral("[doc]") + doc + QStringLiteral("|My Plan+v2.pdf|900") << Part::Document << true
            << base + doc + QStringLiteral("?dl=My+Plan%2Bv2.pdf") << "";
        QTest::newRow("document refused")
            << QStringLiteral("[doc]") + doc + QStringLiteral("|a.pdf|1") << Part::Document << false
            << base + doc + QStringLiteral("?dl=a.pdf") << "Could not open the file";
        QTest::newRow("document, no stored name")
            << QStringLiteral("[doc]../../x.pdf|x.pdf|1") << Part::Document << true << ""
            << "Could not open the file";
        // The map address carries the coordinates with six decimals, so "-33.5,151" is sent as
        // "-33.500000,151.000000".
        QTest::newRow("location") << QStringLiteral("[loc]12.971600,77.594600") << Part::Location << true
                                  << "https://www.google.com/maps/search/?api=1&query=12.971600,77.594600"
                                  << "";
        QTest::newRow("location refused")
            << QStringLiteral("[loc]-33.5,151") << Part::Location << false
            << "https://www.google.com/maps/search/?api=1&query=-33.500000,151.000000"
            << "Could not open the map";
    }
    void linksHandedToTheSystem()
    {
        QFETCH(QString, text);
        QFETCH(Part, part);
        QFETCH(bool, accepted);
        QFETCH(QString, url);
        QFETCH(QString, message);
        QList<QUrl> opened;
        // Stands in for the system: it records each address and returns the row's answer. A false
        // answer is a refusal, which must produce the row's message.
        links::setOpenerForTesting([&](const QUrl &u) {
            opened << u;
            return accepted;
        });
        ListHost host;
        host.show({chat_test::message(QStringLiteral("l1"), kPeer, text)});
        // The part must have a non-empty area, otherwise the click below would hit nothing and the
        // test would prove nothing.
        QVERIFY(!host.part(QStringLiteral("l1"), part).isEmpty());
        host.click(QStringLiteral("l1"), part);
        QCOMPARE(opened, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
        QCOMPARE(host.message(), message);
    }

    void photoOpensTheViewerWithItsDownloadName()
    {
        ListHost host;
        const QString name = storedName(QLatin1Char('p'));
        host.show({message(QStringLiteral("p1"), kPeer, QStringLiteral("[img]") + name),
                   message(QStringLiteral("p2"), kPeer,
                           QStringLiteral("[doc]") + name + QStringLiteral("|Holiday photo.JPG|2560"))});
        host.click(QStringLiteral("p1"), Part::Photo);
        auto *viewer = qobject_cast<ImageViewerPage *>(host.window.nav()->top());
        QVERIFY(viewer);
        QCOMPARE(viewer->url(), api::uploadUrl(name));
        // A plain photo downloads under its stored name; the picture document below downloads
        // under its display name, with the space encoded as "+".
        QCOMPARE(viewer->downloadUrl(), api::uploadUrl(name) + QStringLiteral("?dl=") + name);
        QVERIFY(viewer->downloadButton());
        host.window.nav()->pop();
        // QTRY waits for the pop to finish, so the next click opens the viewer on the chat page.
        QTRY_COMPARE(host.window.nav()->depth(), 1);

        // A picture document opens the same way, under its display name.
        host.click(QStringLiteral("p2"), Part::Photo);
        viewer = qobject_cast<ImageViewerPage *>(host.window.nav()->top());
        QVERIFY(viewer);
        QCOMPARE(viewer->downloadUrl(), api::uploadUrl(name) + QStringLiteral("?dl=Holiday+photo.JPG"));
        host.window.nav()->pop();
        QTRY_COMPARE(host.window.nav()->depth(), 1);

        // A photo whose name is not a stored name builds no address and opens nothing.
        host.show({message(QStringLiteral("p3"), kPeer, QStringLiteral("[img]../../etc/passwd"))});
        host.click(QStringLiteral("p3"), Part::Photo);
        QCOMPARE(host.window.nav()->depth(), 1);
        QCOMPARE(ImageLoader::instance()->state(QStringLiteral("../../etc/passwd")),
                 ImageLoader::State::Unknown);
    }

    // --- gestures and keys -------------------------------------------------------------

    void holdOpensTheMenuAndIsNoTap()
    {
        QList<QUrl> opened;
        links::setOpenerForTesting([&](const QUrl &u) {
            opened << u;
            return true;
        });
        ListHost host;
        host.show({message(QStringLiteral("h1"), kPeer,
                           QStringLiteral("[vid]") + storedName(QLatin1Char('e'), QStringLiteral("mp4")))});
        const QPoint at = host.part(QStringLiteral("h1"), Part::Video).center();
        // The button is held until the menu appears. The release that follows must not count as a
        // tap, so the opener must not receive the video.
        palvo::test::input::pressAt(host.list->viewport(), at);
        QVERIFY(tk::testing::waitForOverlay(2000));
        palvo::test::input::releaseAt(host.list->viewport(), at);
        QVERIFY2(opened.isEmpty(), "the release after a hold opened the video");
        QVERIFY(palvo::test::input::tapOutside());
    }

    void keyboardReachesEveryMessage()
    {
        ListHost host;
        const QString name = storedName(QLatin1Char('p'));
        host.show({message(QStringLiteral("k1"), kPeer, QStringLiteral("[img]") + name),
                   message(QStringLiteral("k2"), kPeer, QStringLiteral("the newest"))});
        host.window.page()->setFocus();
        // Tab from the page moves focus into the list. The current row becomes the last one, k2,
        // which is the newest message, and its focus must be visible.
        palvo::test::input::key(host.list, Qt::Key_Tab);
        QTRY_VERIFY(host.list->hasFocus());
        QCOMPARE(host.list->currentIndex(), host.model->indexOf(QStringLiteral("k2")));
        QVERIFY(host.list->focusVisible());
        // The menu key opens the menu of the message in focus; Escape closes it.
        palvo::test::input::key(host.list, Qt::Key_Menu);
        QVERIFY(tk::testing::waitForOverlay(1000));
        QVERIFY(tk::testing::overlayActions().contains(QStringLiteral("Copy")));
        palvo::test::input::key(host.list, Qt::Key_Escape);
        QTRY_VERIFY(!tk::testing::topOverlay());
        // The keyboard is back on the list: Up, then Enter opens the photo.
        QTRY_VERIFY(host.list->hasFocus());
        // After Escape, the list has the keyboard again. Up moves to k1, and Return opens k1's
        // photo in the viewer.
        palvo::test::input::key(host.list, Qt::Key_Up);
        QCOMPARE(host.list->currentIndex(), host.model->indexOf(QStringLiteral("k1")));
        palvo::test::input::key(host.list, Qt::Key_Return);
        QVERIFY(qobject_cast<ImageViewerPage *>(host.window.nav()->top()));
    }

    // A screen reader opens a message's menu through its row's "ShowMenu" action; in a wide
    // window a short bubble stands far from the row's middle, on either side.
    void screenReaderOpensTheMenuOfAShortMessage_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("theirs") << kPeer;
        QTest::newRow("mine") << kMe;
    }
    void screenReaderOpensTheMenuOfAShortMessage()
    {
        QFETCH(QString, from);
        // At 1400 px wide, a bubble holding "ok" covers only a small part of its row, on the left
        // for theirs and the right for mine. The accessible row's showMenu action must still open
        // the menu.
        ListHost host({1400, 700});
        host.show({message(QStringLiteral("s1"), from, QStringLiteral("ok"))});
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(host.list);
        QVERIFY(list && list->childCount() == 1);
        QAccessibleInterface *row = list->child(0);
        QVERIFY(row->actionInterface());
        QVERIFY(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(tk::testing::waitForOverlay(1000));
        QVERIFY(tk::testing::overlayActions().contains(QStringLiteral("Copy")));
        QVERIFY(palvo::test::input::tapOutside());
    }

    void aloneBubbleAnswersTheKeyboard()
    {
        QList<QUrl> opened;
        links::setOpenerForTesting([&](const QUrl &u) {
            opened << u;
            return true;
        });
        ChatWindow window;
        auto *bubble = window.add(new MessageBubble(
            message(QStringLiteral("b1"), kPeer, QStringLiteral("[loc]1.5,2.5")), false, kMe, {}));
        // A lone bubble takes focus from Tab. Space opens its location through the opener, and
        // Shift+F10 opens its menu.
        bubble->setFocus(Qt::TabFocusReason);
        palvo::test::input::key(bubble, Qt::Key_Space);
        QCOMPARE(opened.size(), 1);
        palvo::test::input::key(bubble, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(tk::testing::waitForOverlay(1000));
        QVERIFY(palvo::test::input::tapOutside());
    }

    // --- the menu ----------------------------------------------------------------------

    void menuActions_data()
    {
        QTest::addColumn<QString>("entry");
        // A value of -1 means no action reaches the screen's handler; the row's bottom message
        // must be shown instead.
        QTest::addColumn<int>("action"); // -1: none reaches the screen
        QTest::addColumn<QString>("message");
        QTest::newRow("reply") << "menu:reply" << int(MsgAction::Reply) << "";
        QTest::newRow("delete for me") << "menu:deleteForMe" << int(MsgAction::DeleteForMe) << "";
        QTest::newRow("delete for everyone") << "menu:deleteForEveryone" << int(MsgAction::Delete) << "";
        QTest::newRow("copy") << "menu:copy" << -1 << "Copied";
        QTest::newRow("star") << "menu:star" << -1 << "Message starred";
    }
    void menuActions()
    {
        QFETCH(QString, entry);
        QFETCH(int, action);
        QFETCH(QString, message);
        ListHost host;
        QList<QPair<QString, int>> handed;
        // The handler records the message id as text and the action it was handed, so each row can
        // expect exactly one pair.
        host.list->controller()->setActionHandler([&](const QJsonObject &m, MsgAction a) {
            handed << qMakePair(json_body::idText(m.value(QStringLiteral("id"))), int(a));
        });
        // The text starts with a bracket, and copying must put this exact raw string on the
        // clipboard.
        const QString text = QStringLiteral("[x] the raw text, bracket and all");
        host.show({chat_test::message(QStringLiteral("7"), kMe, text)});
        host.rightClick(QStringLiteral("7"));
        QVERIFY(tk::testing::waitForOverlay(1000));
        QVERIFY(palvo::test::input::answer(entry));
        QTRY_VERIFY(!tk::testing::topOverlay());
        if (action >= 0)
            QTRY_COMPARE(handed, (QList<QPair<QString, int>>{{QStringLiteral("7"), action}}));
        else
            QTRY_COMPARE(host.message(), message);
        if (entry == QLatin1String("menu:copy"))
            QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // Starring is checked in the store and then undone from the same menu, which must now
        // offer the unstar entry and leave the message unstarred.
        if (entry == QLatin1String("menu:star")) {
            QVERIFY(StarStore::isStarred(QJsonValue(QStringLiteral("7"))));
            host.rightClick(QStringLiteral("7"));
            QVERIFY(tk::testing::waitForOverlay(1000));
            QVERIFY(palvo::test::input::answer(QStringLiteral("menu:unstar")));
            QTRY_COMPARE(host.message(), QStringLiteral("Star removed"));
            QVERIFY(!StarStore::isStarred(QJsonValue(QStringLiteral("7"))));
        }
    }

    void menuFollowsTheRecordInPlace()
    {
        ListHost host;
        host.show({message(QStringLiteral("m1"), kMe, QStringLiteral("hello"))});
        // The screen marks the message "kept": no more delete for everyone.
        host.model->upsert(with(host.model->recordOf(QStringLiteral("m1")), QStringLiteral("delMark"), 1));
        ChatWindow::settle();
        host.rightClick(QStringLiteral("m1"));
        QVERIFY(tk::testing::waitForOverlay(1000));
        QVERIFY(!tk::testing::findAction(QStringLiteral("menu:deleteForEveryone")));
        QVERIFY(tk::testing::findAction(QStringLiteral("menu:deleteForMe")));
        QVERIFY(palvo::test::input::tapOutside());
        QTRY_VERIFY(!tk::testing::topOverlay());
        // Deleted for everyone: the bubble grows no menu at all, and its row is laid out anew.
        const int before = host.list->visualRect(host.model->indexOf(QStringLiteral("m1"))).height();
        auto deleted = with(host.model->recordOf(QStringLiteral("m1")), QStringLiteral("deleted"), 1);
        host.model->upsert(with(deleted, QStringLiteral("text"), QString()));
        // A deleted record has different content, so the row's height must change. After that, a
        // right click must open no overlay within 100 ms.
        QTRY_VERIFY(host.list->visualRect(host.model->indexOf(QStringLiteral("m1"))).height() != before);
        host.rightClick(QStringLiteral("m1"));
        QTest::qWait(100);
        QVERIFY(!tk::testing::topOverlay());
    }

    // --- stickers ----------------------------------------------------------------------

    void stickerDownloadCarriesTheTokenOnlyToAStoredName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        // requested says whether a download must reach the server. For every name that is not a
        // stored name, no request at all may be made.
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("message");
        const QString good = storedName(QLatin1Char('k'), QStringLiteral("webp"));
        QTest::newRow("stored name") << good << 200 << true << "Sticker saved to your stickers";
        QTest::newRow("stored name, gone") << good << 404 << true << "Could not save the sticker";
        QTest::newRow("a path upwards")
            << QStringLiteral("../../api/secret.webp") << 200 << false << "Could not save the sticker";
        QTest::newRow("another host")
            << QStringLiteral("//evil.example/s.webp") << 200 << false << "Could not save the sticker";
        QTest::newRow("a query") << good + QStringLiteral("?x=1") << 200 << false
                                 << "Could not save the sticker";
        QTest::newRow("a route") << QStringLiteral("message/delete") << 200 << false
                                 << "Could not save the sticker";
    }
    void stickerDownloadCarriesTheTokenOnlyToAStoredName()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(bool, requested);
        QFETCH(QString, message);
        HttpStub stub;
        // The stub answers every request with the row's status and the same PNG bytes, so a 200
        // response from the stub is exactly what the save route should receive.
        const QByteArray bytes = samplePng({64, 64}, Qt::red, true);
        stub.setHandler([&](const StubRequest &) {
            return std::optional<StubResponse>(StubResponse{status, bytes, {}});
        });
        config::setServerUrl(stub.url());
        Session::token = QStringLiteral("tok-123");
        // The list is static so the save route's lambda can reach it without captures; captures of
        // a coroutine lambda would not outlive the lambda object. It is cleared at the start of
        // each row.
        static QList<QPair<QByteArray, QString>> saved;
        saved.clear();
        chat_routes::routes().saveSticker = [](QByteArray b, QString ext) -> QCoro::Task<bool> {
            saved << qMakePair(b, ext);
            co_return true;
        };
        ListHost host;
        host.show({chat_test::message(QStringLiteral("s1"), kPeer, QStringLiteral("[stk]") + name)});
        host.rightClick(QStringLiteral("s1"));
        QVERIFY(tk::testing::waitForOverlay(1000));
        QVERIFY(palvo::test::input::answer(QStringLiteral("menu:saveSticker")));
        QTRY_COMPARE(host.message(), message);
        if (!requested) {
            // The sticker's own picture is not fetched either: nothing reached the server.
            QCOMPARE(stub.requests().size(), 0);
            QVERIFY(saved.isEmpty());
            return;
        }
        // Only requests that carry an authorization header count as sticker downloads. Exactly one
        // must exist: it goes to /uploads/ plus the stored name, with the session token as a
        // bearer token.
        QList<StubRequest> downloads;
        for (const auto &r : stub.requests()) {
            if (r.headers.contains("authorization"))
                downloads << r;
        }
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.at(0).path, QByteArray("/uploads/") + name.toLatin1());
        QCOMPARE(downloads.at(0).headers.value("authorization"), QByteArray("Bearer tok-123"));
        if (status == 200)
            QCOMPARE(saved, (QList<QPair<QByteArray, QString>>{{bytes, QStringLiteral("webp")}}));
        else
            QVERIFY(saved.isEmpty());
    }

    void stickerThatCannotBeSavedSaysSo()
    {
        HttpStub stub;
        config::setServerUrl(stub.url());
        // The save route reports failure, so even a successful download must end with the failure
        // message.
        chat_routes::routes().saveSticker = [](QByteArray, QString) -> QCoro::Task<bool> { co_return false; };
        ListHost host;
        host.show(
            {message(QStringLiteral("s1"), kPeer, QStringLiteral("[stk]") + storedName(QLatin1Char('k')))});
        host.rightClick(QStringLiteral("s1"));
        QVERIFY(tk::testing::waitForOverlay(1000));
        QVERIFY(palvo::test::input::answer(QStringLiteral("menu:saveSticker")));
        QTRY_COMPARE(host.message(), QStringLiteral("Could not save the sticker"));
    }

    // A GIF sticker moves in the chat as in the panel it was sent from.
    void gifStickerMoves()
    {
        HttpStub stub;
        // The stub serves the animated GIF for any upload path and answers 404 for everything
        // else.
        const QByteArray gif = gif_maker::animated({96, 96}, 6, 5);
        stub.setHandler([gif](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path.startsWith("/uploads/"))
                return StubResponse{200, gif, {{"Content-Type", "image/gif"}}};
            return StubResponse{404, "{}", {}};
        });
        config::setServerUrl(stub.url());
        ImageLoader::instance()->clearForTesting();
        ListHost host;
        host.show({message(QStringLiteral("g1"), kPeer,
                           QStringLiteral("[stk]") + storedName(QLatin1Char('g'), QStringLiteral("gif")))});
        QTRY_VERIFY(ImageLoader::instance()->state(storedName(QLatin1Char('g'), QStringLiteral("gif"))) == ImageLoader::State::Ready);
        const QRect sticker = host.list->bubbleRect(QStringLiteral("g1"));
        QVERIFY(!sticker.isEmpty());
        QSet<QByteArray> seen;
        // Grabs the sticker's area every 30 ms, up to 80 times (about 2.4 s), keeping the raw
        // bytes of each grab. The loop stops once two different frames have been seen.
        for (int i = 0; i < 80 && seen.size() < 2; ++i) {
            QTest::qWait(30);
            const QImage shot = host.list->viewport()->grab(sticker).toImage();
            seen.insert(QByteArray(reinterpret_cast<const char *>(shot.constBits()), shot.sizeInBytes()));
        }
        QVERIFY2(seen.size() >= 2, "the sticker showed one frame only");
    }

    // --- one-time media ----------------------------------------------------------------

    void onceCardGuards()
    {
        HttpStub stub;
        stub.setHandler([](const StubRequest &r) -> std::optional<StubResponse> {
            if (r.path == "/message/open_once")
                return std::nullopt; // held until the test answers
            return StubResponse{404, "{}", {}};
        });
        config::setServerUrl(stub.url());
        QList<QUrl> opened;
        links::setOpenerForTesting([&](const QUrl &u) {
            opened << u;
            // The opener refuses, and a refusal must not show any message for a one-time video.
            return false;
        });
        ListHost host;
        const QString video =
            QStringLiteral("[once][vid]") + storedName(QLatin1Char('o'), QStringLiteral("mp4"));
        host.show({message(QStringLiteral("o1"), kPeer, video), message(QStringLiteral("o2"), kMe, video)});
        auto count = [&] {
            int n = 0;
            for (const auto &r : stub.requests())
                n += r.path == "/message/open_once" ? 1 : 0;
            return n;
        };
        // The sender never opens it.
        host.click(QStringLiteral("o2"), Part::Once);
        QTest::qWait(100);
        QCOMPARE(count(), 0);
        // A second tap while the request runs does nothing.
        host.click(QStringLiteral("o1"), Part::Once);
        QTRY_COMPARE(count(), 1);
        QVERIFY(host.list->controller()->media()->isOnceBusy(QStringLiteral("o1")));
        // While o1's request is held, the card is busy, and a second tap must not send another
        // request.
        host.click(QStringLiteral("o1"), Part::Once);
        QTest::qWait(100);
        QCOMPARE(count(), 1);
        QCOMPARE(QJsonDocument::fromJson(stub.requests().at(0).body).object(),
                 QJsonObject({{QStringLiteral("id"), QStringLiteral("o1")}}));
        // Opened: the screen's record says so, and a video goes outside (a refusal is not reported).
        stub.respondHeld(StubResponse{200, "{\"url\":\"/once/k1\",\"kind\":\"vid\"}", {}});
        QTRY_COMPARE(opened, (QList<QUrl>{QUrl(stub.url() + QStringLiteral("/once/k1"))}));
        QCOMPARE(host.model->recordOf(QStringLiteral("o1")).value(QStringLiteral("onceOpened")),
                 QJsonValue(1));
        QVERIFY(!host.list->controller()->media()->isOnceBusy(QStringLiteral("o1")));
        QCOMPARE(host.message(), QString());
        // Opened already: a tap does nothing.
        host.click(QStringLiteral("o1"), Part::Once);
        QTest::qWait(100);
        QCOMPARE(count(), 1);
    }

    void onceCardShowsAnOpeningReportedElsewhere()
    {
        ListHost host;
        const QString photo = QStringLiteral("[once][img]") + storedName(QLatin1Char('o'));
        host.show({message(QStringLiteral("o1"), kPeer, photo)});
        // Reads the texts the delegate's layout shows for o1 at its row's width. The layout is
        // built from the current record each time, so each upsert below changes what is read.
        auto shown = [&] {
            const QRect row = host.list->visualRect(host.model->indexOf(QStringLiteral("o1")));
            return host.list->bubbleDelegate()
                ->layoutOf(host.model->recordOf(QStringLiteral("o1")), host.list, row.width())
                .shownTexts();
        };
        QVERIFY(shown().contains(QStringLiteral("Tap to view (one time)")));
        // The screen heard "once_opened" and set the flag in place.
        host.model->upsert(with(host.model->recordOf(QStringLiteral("o1")), QStringLiteral("onceOpened"), 1));
        QVERIFY(shown().contains(QStringLiteral("Opened")));
        // true is no flag.
        host.model->upsert(
            with(host.model->recordOf(QStringLiteral("o1")), QStringLiteral("onceOpened"), true));
        QVERIFY(shown().contains(QStringLiteral("Tap to view (one time)")));
    }
};

QTEST_MAIN(BubblesTest)
#include "tst_bubbles.moc"
