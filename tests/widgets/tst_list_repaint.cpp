// Lists as the window shows them while a user scrolls: the message list (over the doodle,
// a photo wallpaper and the dark plain background), the chat list and a tall sheet, moved
// by wheel notches, a touchpad flick, keys and a drag of the scroll bar. After every step
// what the window holds must be what a fresh paint of it gives: a list that leaves old
// pixels behind (rows twice, rows where others stand) fails here.
#include "app_window.h"
#include "prefs_sandbox.h"
#include "user_input.h"

#include "chat/message_list_view.h"
#include "home/chats_tab.h"
#include "palvo/palvo_chat_background.h"
#include "widgets/record_model.h"

#include "toolkit/app_root.h"
#include "toolkit/overlays.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QTest>
#include <QSignalSpy>

using namespace palvo::test;

namespace {

const QString kMe = QStringLiteral("919800000001");
const QString kPeer = QStringLiteral("919847012345");

QList<QJsonObject> conversation(int count)
{
    static const char *words[] = {"the",  "train", "leaves", "at",   "ten",    "so",      "we",
                                  "meet", "near",  "the",    "lake", "bring",  "snacks",  "🙂",
                                  "ok",   "see",   "you",    "soon", "lovely", "weather", "today"};
    QRandomGenerator random(7);
    QList<QJsonObject> list;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 600000;
    for (int i = 0; i < count; ++i) {
        QStringList parts;
        const int n = 1 + random.bounded(random.bounded(6) == 0 ? 40 : 10);
        for (int w = 0; w < n; ++w)
            parts << QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
        // A number in each message, so no two rows look alike.
        parts << QString::number(i + 1);
        const bool mine = random.bounded(2) == 0;
        QJsonObject m{{QStringLiteral("id"), QString::number(i + 1)},
                      {QStringLiteral("from"), mine ? kMe : kPeer},
                      {QStringLiteral("text"), parts.join(QLatin1Char(' '))},
                      {QStringLiteral("time"), double(start + qint64(i) * 600000)}};
        if (mine)
            m.insert(QStringLiteral("status"), QStringLiteral("read"));
        list << m;
    }
    return list;
}

/// A photo-like picture: soft colour fields and bright spots, nothing uniform.
QString writePhoto(const QString &path)
{
    QImage image(900, 1400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 900, 1400);
    sky.setColorAt(0, QColor(0x2f, 0x6f, 0xb5));
    sky.setColorAt(0.5, QColor(0xf2, 0xc1, 0x6b));
    sky.setColorAt(1, QColor(0x3a, 0x7d, 0x3a));
    p.fillRect(image.rect(), sky);
    QRandomGenerator random(3);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 120; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), 120 + random.bounded(120), 150 + random.bounded(100), 160));
        p.drawEllipse(QPoint(random.bounded(900), random.bounded(1400)), 10 + random.bounded(60),
                      10 + random.bounded(60));
    }
    p.end();
    image.save(path);
    return path;
}

/// The handle of a scroll bar, in the bar's coordinates.
QRect handleOf(QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    option.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

/// Scrolls area as a user does and checks what the window shows after each step.
void scrollLikeAUser(QAbstractScrollArea *area, const QString &tag)
{
    QWidget *viewport = area->viewport();
    QScrollBar *bar = area->verticalScrollBar();
    QVERIFY2(bar->maximum() > viewport->height(), "the list is too short to show a scroll");
    const QPoint middle = viewport->rect().center();
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-shown")));

    // Slow notches away from where it starts, then back.
    const int away = bar->value() == bar->minimum() ? -120 : 120;
    for (int i = 0; i < 4; ++i) {
        const int before = bar->value();
        input::wheelAt(viewport, middle, away);
        QVERIFY2(bar->value() != before, "a wheel notch did not scroll the list");
        QVERIFY(input::looksRendered(area, tag + QStringLiteral("-notch%1").arg(i)));
    }
    input::wheelAt(viewport, middle, -away);
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-notchBack")));

    // A flick: many small pixel steps without a pause, far along the list.
    input::flickAt(viewport, middle, away / 3, 30);
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-flick")));
    input::flickAt(viewport, middle, -away / 4, 12);
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-flickBack")));

    // Keys: the list takes the keyboard (as Tab gives it), End, Page Up, Home.
    area->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(area->hasFocus());
    input::key(area, Qt::Key_End);
    // At the end, but for the room a list may keep below its last row.
    QVERIFY2(bar->maximum() - bar->value() <= 100, "End did not go to the end");
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-end")));
    input::key(area, Qt::Key_PageUp);
    QVERIFY(bar->value() < bar->maximum());
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-pageUp")));
    input::key(area, Qt::Key_Home);
    QCOMPARE(bar->value(), bar->minimum());
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-home")));

    // The scroll bar's handle dragged two thirds of the way down.
    QVERIFY(bar->isVisible());
    const QRect handle = handleOf(bar);
    QVERIFY(!handle.isEmpty());
    input::drag(bar, handle.center(), QPoint(handle.center().x(), bar->height() * 2 / 3), 10);
    QVERIFY2(bar->value() > bar->minimum(), "dragging the handle did not scroll");
    QVERIFY(input::looksRendered(area, tag + QStringLiteral("-dragged")));
}

/// A conversation page as the chat screens build it: the list over the chat background.
QWidget *conversationPage(RecordModel *messages, std::optional<QString> wallpaper, bool group,
                          MessageListView **listOut)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    auto *list = new MessageListView(kMe, group);
    list->setMessages(messages);
    list->setAccessibleName(QStringLiteral("Messages"));
    bodyColumn->addWidget(list, 1);
    column->addWidget(new PalvoChatBackground(body, std::move(wallpaper), page), 1);
    messages->setParent(page);
    *listOut = list;
    return page;
}

} // namespace

class ListRepaintTest : public QObject {
    Q_OBJECT
    PrefsSandbox m_prefs;

private slots:
    void init() { m_prefs.fresh(); }

    void messageList_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("doodle") << QString() << false << QSize(420, 780);
        QTest::newRow("photo wallpaper") << QStringLiteral("photo") << false << QSize(420, 780);
        QTest::newRow("photo wallpaper, wide") << QStringLiteral("photo") << false << QSize(1280, 720);
        QTest::newRow("dark") << QString() << true << QSize(420, 780);
    }

    // The wheel moved the scroll bar, but the rows stayed painted where they were: only
    // those the pointer passed over were drawn again.
    void messageList()
    {
        QFETCH(QString, background);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppWindow window(size);
        window.setDark(dark);
        std::optional<QString> wallpaper;
        if (!background.isEmpty())
            wallpaper = writePhoto(m_prefs.filePath(QStringLiteral("photo.png")));
        auto *messages = new RecordModel(QStringLiteral("id"));
        MessageListView *list = nullptr;
        window.show(conversationPage(messages, wallpaper, false, &list));
        messages->reload(conversation(300));
        list->scrollToBottom();
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
        scrollLikeAUser(list, QStringLiteral("messages-") + QString(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void chatList()
    {
        AppWindow window({420, 780});
        auto *tab = window.show(new ChatsTab);
        QList<chat_list::ChatListItem> items;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 60; ++i) {
            chat_list::ChatListItem item;
            item.id = QStringLiteral("9198470%1").arg(i, 5, 10, QLatin1Char('0'));
            item.key = chat_list::favKeyOfChat(item.id);
            item.name = QStringLiteral("Friend number %1").arg(i + 1);
            item.last = QStringLiteral("See you at %1").arg(i);
            item.time = now - qint64(i) * 3600000;
            item.unread = i % 5 == 0 ? i : 0;
            items << item;
        }
        tab->setRows(items, {}, chat_list::Filter::All);
        QTRY_VERIFY(tab->list()->verticalScrollBar()->maximum() > 0);
        scrollLikeAUser(tab->list(), QStringLiteral("chats"));
    }

    // A sheet of forty people: the rows keep their heights and the sheet scrolls, instead
    // of every row squashed into a sheet capped at nine tenths of the window.
    void tallSheet()
    {
        AppWindow window({420, 700});
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setSpacing(10);
        QList<QLabel *> rows;
        for (int i = 0; i < 40; ++i) {
            auto *row = new QLabel(QStringLiteral("Viewer %1\ntoday at 10:%2").arg(i + 1).arg(i, 2, 10, QLatin1Char('0')),
                                   content);
            rows << row;
            column->addWidget(row);
        }
        tk::SheetSpec spec;
        spec.content = content;
        spec.objectName = QStringLiteral("tallSheet");
        spec.accessibleName = QStringLiteral("Viewed by 40");
        auto shown = tk::showSheet(window.root(), spec);
        QApplication::processEvents();
        auto *sheet = window.root()->findChild<tk::Overlay *>(QStringLiteral("tallSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->panel()->height() > 0);
        QVERIFY(sheet->panel()->height() <= window.root()->height() * 9 / 10);
        for (QLabel *row : std::as_const(rows))
            QVERIFY2(row->height() >= row->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 squashed to %2 px").arg(row->text()).arg(row->height())));

        auto *scroll = sheet->findChild<QScrollArea *>();
        QVERIFY2(scroll, "the sheet does not scroll");
        scrollLikeAUser(scroll, QStringLiteral("sheet"));
        // The last row can be brought into view.
        input::key(scroll, Qt::Key_End);
        const QPoint lastTop = rows.last()->mapTo(scroll->viewport(), QPoint(0, 0));
        QVERIFY(scroll->viewport()->rect().contains(QRect(lastTop, rows.last()->size())));
        tk::closeOverlay(content, std::nullopt);
        QApplication::processEvents();
    }
};

QTEST_MAIN(ListRepaintTest)
#include "tst_list_repaint.moc"
