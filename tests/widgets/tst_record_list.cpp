// The list pieces long lists are built from: a reload diffs into the model with the fewest
// row changes (checked by Qt's model tester on every step), the scroll position survives
// reloads, rows are activated by keyboard and pointer, screen readers hear their names,
// and the row helpers mirror for right to left. Also the avatar disc in a dark theme.
#include "widgets/record_delegate.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/user_avatar.h"
#include "user_input.h"

#include "palvo/palvo_theme.h"
#include "toolkit/theme.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QSignalSpy>

namespace {

// Records from a compact spec: "a b* c" is a, b (with changed text) and c.
QList<QJsonObject> records(const QString &spec)
{
    QList<QJsonObject> out;
    for (const QString &word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool changed = word.endsWith(QLatin1Char('*'));
        const QString key = changed ? word.chopped(1) : word;
        out.append({{"id", key}, {"text", changed ? "new " + key : "old " + key}});
    }
    return out;
}

QStringList keysOf(const QString &spec)
{
    QStringList keys;
    for (const auto &r : records(spec)) {
        if (!keys.contains(r.value("id").toString()))
            keys << r.value("id").toString();
    }
    return keys;
}

QString numbered(int from, int to, bool reversed = false)
{
    QStringList words;
    for (int i = from; i < to; ++i)
        words << QString::number(i);
    if (reversed)
        std::reverse(words.begin(), words.end());
    return words.join(' ');
}

// Counts what a change did to the rows.
struct Changes {
    explicit Changes(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                         [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                         [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, model,
                         [this](const QModelIndex &, int first, int last) { moved += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [this](const QModelIndex &a, const QModelIndex &b) { changed += b.row() - a.row() + 1; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [this] { ++layouts; });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { ++resets; });
    }
    int inserted = 0, removed = 0, moved = 0, changed = 0, layouts = 0, resets = 0;
};

// Rows of 30 px (or of the record's "h") with their text, for the view cases. Counts
// how many rows it was asked to measure.
class PlainDelegate : public RecordDelegate {
public:
    using RecordDelegate::RecordDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        return {option.rect.width(), recordOf(index).value("h").toInt(30)};
    }
    mutable int measured = 0;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->drawText(option.rect, recordOf(index).value("text").toString());
    }
};

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

class RecordListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordListView> m_view;
    RecordModel *m_model = nullptr;

    PlainDelegate *m_delegate = nullptr;

    // A 300 px list of rows "0".."count-1", shown; uniform rows are laid out by the list
    // view, the others by the rows' own heights.
    void showList(int count, ScrollKeeper::Edge edge = ScrollKeeper::Edge::Top, bool uniform = true,
                  int bottomSpace = 0)
    {
        m_view = std::make_unique<RecordListView>(nullptr, uniform);
        m_model = new RecordModel(QStringLiteral("id"), m_view.get());
        m_model->setTextOf([](const QJsonObject &r) { return r.value("text").toString(); });
        m_model->reload(records(numbered(0, count)));
        m_delegate = new PlainDelegate(m_view.get());
        m_view->setItemDelegate(m_delegate);
        m_view->setRecords(m_model, edge);
        m_view->setBottomSpace(bottomSpace);
        m_view->resize(200, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    QString firstVisibleKey() const
    {
        return m_view->indexAt(QPoint(10, 1)).data(RecordModel::KeyRole).toString();
    }

private slots:
    void cleanup()
    {
        m_view.reset();
        tk::applyTheme(palvo_theme::palvoTheme());
    }

    void roomBelowTheLastRowSettles_data()
    {
        QTest::addColumn<bool>("uniform");
        QTest::addColumn<int>("rows");
        for (const bool uniform : {true, false}) {
            const char *kind = uniform ? "one height" : "own heights";
            QTest::addRow("%s, 8 rows", kind) << uniform << 8;
            QTest::addRow("%s, 10 rows (as tall as the list)", kind) << uniform << 10;
            QTest::addRow("%s, 12 rows", kind) << uniform << 12;
        }
    }

    // Rows that fit, but for the room kept below them: the scroll bar showed, the narrower
    // viewport laid the rows out again without the room, the bar hid, and so on for ever.
    void roomBelowTheLastRowSettles()
    {
        QFETCH(bool, uniform);
        QFETCH(int, rows);
        showList(rows, ScrollKeeper::Edge::Top, uniform, 88);
        QString busy;
        QVERIFY2(palvo::test::input::goesIdle(m_view.get(), 500, 300, &busy), qPrintable(busy));
        QScrollBar *bar = m_view->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), rows * 30 + 88 - m_view->viewport()->height());
        // The room is there: the last row scrolls clear of what floats over the bottom.
        bar->setValue(bar->maximum());
        const QRect last = m_view->rowRect(QString::number(rows - 1));
        QCOMPARE(last.bottom() + 1 + 88, m_view->viewport()->height());
    }

    void reloadChangesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("layouts");
        QTest::newRow("same list") << "a b c" << "a b c" << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("one row's content") << "a b c" << "a b* c" << 0 << 0 << 0 << 1 << 0;
        QTest::newRow("a new row on top") << "a b c" << "d a b c" << 1 << 0 << 0 << 0 << 0;
        QTest::newRow("a message lifts a row to the top") << "a b c d" << "c* a b d" << 0 << 0 << 1 << 1 << 0;
        QTest::newRow("a row sinks to the end") << "a b c d" << "b c d a" << 0 << 0 << 1 << 0 << 0;
        QTest::newRow("two rows swap") << "a b c d" << "a c b d" << 0 << 0 << 1 << 0 << 0;
        QTest::newRow("a run goes from the middle") << "a b c d" << "a d" << 0 << 2 << 0 << 0 << 0;
        QTest::newRow("older rows arrive on top") << numbered(100, 200) << numbered(0, 200) << 100 << 0 << 0 << 0 << 0;
        QTest::newRow("everything new") << "a b" << "c d" << 2 << 2 << 0 << 0 << 0;
        QTest::newRow("emptied") << "a b c" << "" << 0 << 3 << 0 << 0 << 0;
        QTest::newRow("a repeated key keeps its first record") << "" << "a b a* c" << 3 << 0 << 0 << 0 << 0;
        QTest::newRow("reordered whole: one layout change")
            << numbered(0, 200) << numbered(0, 200, true) << 0 << 0 << 0 << 0 << 1;
    }
    void reloadChangesOnlyWhatChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        RecordModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reload(records(before));
        // A row that stays is followed by its persistent index wherever it goes.
        const QStringList kept = keysOf(before);
        QList<QPersistentModelIndex> held;
        for (const auto &key : kept)
            held << QPersistentModelIndex(model.indexOf(key));
        Changes changes(&model);
        model.reload(records(after));

        QCOMPARE(model.keys(), keysOf(after));
        QTEST(changes.inserted, "inserted");
        QTEST(changes.removed, "removed");
        QTEST(changes.moved, "moved");
        QTEST(changes.changed, "changed");
        QTEST(changes.layouts, "layouts");
        QCOMPARE(changes.resets, 0);
        for (int i = 0; i < kept.size(); ++i) {
            const int row = model.rowOf(kept.at(i));
            QCOMPARE(held.at(i).isValid(), row >= 0);
            if (row >= 0)
                QCOMPARE(held.at(i).row(), row);
        }
        // Each key holds the first record given for it, with its new content.
        QSet<QString> seen;
        for (const auto &r : records(after)) {
            const QString key = r.value("id").toString();
            if (!seen.contains(key))
                QCOMPARE(model.recordOf(key), r);
            seen.insert(key);
        }
    }

    // Any old list to any new one, checked by the model tester at every step.
    void reloadReachesAnyList()
    {
        QRandomGenerator random(20240613);
        RecordModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int round = 0; round < 300; ++round) {
            QStringList keys;
            const int size = int(random.bounded(0, 120));
            for (int i = 0; i < size; ++i)
                keys << QString::number(random.bounded(0, 160));
            QList<QJsonObject> list;
            for (const auto &k : keys)
                list.append({{"id", k}, {"text", QString::number(random.bounded(0, 3))}});
            model.reload(list);
            keys.removeDuplicates();
            QCOMPARE(model.keys(), keys);
            for (int row = 0; row < model.count(); ++row)
                QCOMPARE(model.rowOf(model.keyOf(row)), row);
        }
    }

    void upsertAndRemove()
    {
        RecordModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reload(records("a b c"));
        Changes changes(&model);
        model.upsert({{"id", "b"}, {"text", "edited"}});
        model.upsert({{"id", "b"}, {"text", "edited"}}); // the same again: nothing
        model.upsert({{"id", "d"}, {"text", "appended"}});
        model.upsert({{"text", "no key"}});
        QCOMPARE(model.keys(), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(changes.changed, 1);
        QCOMPARE(changes.inserted, 1);
        QVERIFY(model.remove("a"));
        QVERIFY(!model.remove("a"));
        QCOMPARE(model.rowOf("d"), 2);
        QCOMPARE(model.recordOf("b").value("text").toString(), QStringLiteral("edited"));
        // A whole number reads as its text: phones and ids may come as numbers.
        RecordModel byPhone(QStringLiteral("phone"));
        byPhone.reload({{{"phone", 919800000001.0}}});
        QCOMPARE(byPhone.keys(), QStringList{"919800000001"});
    }

    void checkFieldIsTheCheckState()
    {
        RecordModel model(QStringLiteral("id"));
        model.setCheckField(QStringLiteral("checked"));
        model.reload({{{"id", "a"}, {"checked", true}}, {{"id", "b"}}});
        QCOMPARE(model.index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QCOMPARE(model.index(1).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        QVERIFY(model.flags(model.index(1)) & Qt::ItemIsUserCheckable);
        QVERIFY(model.setData(model.index(1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model.recordOf("b").value("checked").toBool());
    }

    void filterAppliesInPlace()
    {
        RecordModel model;
        model.reload(records("apple banana cherry avocado"));
        RecordFilterModel filter;
        filter.setSourceModel(&model);
        QSignalSpy resets(&filter, &QAbstractItemModel::modelReset);
        filter.setPredicate([](const QJsonObject &r) { return r.value("id").toString().startsWith('a'); });
        QCOMPARE(filter.rowCount(), 2);
        model.upsert({{"id", "apricot"}, {"text", "x"}});
        QCOMPARE(filter.rowCount(), 3); // the source's changes are filtered as they come
        filter.setPredicate({});
        QCOMPARE(filter.rowCount(), 5);
        QCOMPARE(resets.size(), 0);
    }

    // Reloads under a reader: at the top it stays at the top; scrolled, the row it reads
    // stays where it is on screen; at the bottom of a bottom-anchored list it stays there.
    void scrollPositionSurvivesReloads_data()
    {
        QTest::addColumn<bool>("bottomEdge");
        QTest::addColumn<int>("scrollTo"); // a row index, -1 for the anchored edge
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expectFirst"); // the key first visible after, "" for: at the edge
        QTest::addColumn<bool>("uniform");
        for (const bool uniform : {true, false}) {
            const char *layout = uniform ? "uniform" : "own heights";
            const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s, %s", layout, name); };
            row("top: rows arrive above") << false << -1 << numbered(-5, 100) << "-5" << uniform;
            row("reading: rows arrive above") << false << 40 << numbered(-5, 100) << "40" << uniform;
            row("reading: a row lifts to the top") << false << 40 << "90 " + numbered(0, 90) + " " + numbered(91, 100)
                                                   << "40" << uniform;
            row("reading: rows go above") << false << 40 << numbered(10, 100) << "40" << uniform;
            row("bottom: a message arrives") << true << -1 << numbered(0, 101) << "" << uniform;
            row("reading history: older rows arrive") << true << 20 << numbered(-30, 100) << "20" << uniform;
        }
    }
    void scrollPositionSurvivesReloads()
    {
        QFETCH(bool, bottomEdge);
        QFETCH(int, scrollTo);
        QFETCH(QString, after);
        QFETCH(QString, expectFirst);
        QFETCH(bool, uniform);
        showList(100, bottomEdge ? ScrollKeeper::Edge::Bottom : ScrollKeeper::Edge::Top, uniform);
        QScrollBar *bar = m_view->verticalScrollBar();
        if (scrollTo >= 0)
            bar->setValue(scrollTo * 30 + 7); // part of the row above the top edge
        else
            bar->setValue(bottomEdge ? bar->maximum() : 0);
        const QString first = firstVisibleKey();
        const int firstTop = m_view->rowRect(first).top();
        m_model->reload(records(after));
        QApplication::processEvents();
        if (expectFirst.isEmpty()) {
            QCOMPARE(bar->value(), bar->maximum());
            QCOMPARE(m_view->indexAt(QPoint(10, m_view->viewport()->height() - 2)).data(RecordModel::KeyRole).toString(),
                     m_model->keyOf(m_model->count() - 1));
            return;
        }
        QCOMPARE(firstVisibleKey(), expectFirst);
        if (scrollTo >= 0)
            QCOMPARE(m_view->rowRect(first).top(), firstTop);
        else
            QCOMPARE(bar->value(), 0);
    }

    // Enter, Return and Space activate the current row, Up and Down move it, a click
    // activates the row under it; a right click and the menu key long-press instead.
    void keyboardAndPointer_data()
    {
        QTest::addColumn<bool>("uniform");
        QTest::newRow("uniform") << true;
        QTest::newRow("own heights") << false;
    }
    void keyboardAndPointer()
    {
        QFETCH(bool, uniform);
        showList(10, ScrollKeeper::Edge::Top, uniform);
        QSignalSpy activated(m_view.get(), &RecordListView::rowActivated);
        QSignalSpy pressed(m_view.get(), &RecordListView::rowLongPressed);
        m_view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_view->hasFocus());
        QVERIFY(m_view->focusVisible());
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTest::keyClick(m_view.get(), Qt::Key_Up);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTest::keyClick(m_view.get(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(activated.size(), 3);
        for (const auto &call : activated)
            QCOMPARE(call.at(0).toModelIndex().data(RecordModel::KeyRole).toString(), m_model->keyOf(1));

        activated.clear();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->rowRect("4").center());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toModelIndex().row(), 4);
        QVERIFY(!m_view->focusVisible()); // a click lights no focus ring
        QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, m_view->rowRect("6").center());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(pressed.at(0).at(0).toModelIndex().row(), 6);
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), m_view->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_view.get(), &menuKey);
        QCOMPARE(pressed.size(), 2);
        QCOMPARE(pressed.at(1).at(0).toModelIndex().row(), 6); // the current row
    }

    // A long hold on a row is its long press where the list answers one, and otherwise the
    // click it is (the calls log, a member list).
    void longHold_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("answers long presses") << true;
        QTest::newRow("answers none") << false;
    }
    void longHold()
    {
        QFETCH(bool, answers);
        showList(10);
        QSignalSpy activated(m_view.get(), &RecordListView::rowActivated);
        int longPresses = 0;
        if (answers)
            connect(m_view.get(), &RecordListView::rowLongPressed, this, [&longPresses] { ++longPresses; });
        const QPoint at = m_view->rowRect("3").center();
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(700);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(longPresses, answers ? 1 : 0);
        QCOMPARE(activated.size(), answers ? 0 : 1);
        if (!answers)
            QCOMPARE(activated.at(0).at(0).toModelIndex().row(), 3);
    }

    void rowsAreListItemsNamedByTheModel_data() { keyboardAndPointer_data(); }
    void rowsAreListItemsNamedByTheModel()
    {
        QFETCH(bool, uniform);
        showList(3, ScrollKeeper::Edge::Top, uniform);
        m_view->setAccessibleName(QStringLiteral("Numbers"));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.get());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Numbers"));
        QCOMPARE(list->childCount(), 3);
        QAccessibleInterface *row = list->child(1);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("old 1"));
        QVERIFY(row->state().focusable);
    }

    // Rows of their own heights stand one below the other through inserts, removals and
    // rows that grow; a change measures only the rows it touches, and the pointer, the
    // keyboard and scrolling find rows by those heights.
    void ownHeightsFollowEachChange()
    {
        showList(0, ScrollKeeper::Edge::Top, false);
        QList<QJsonObject> rows;
        for (int i = 0; i < 1000; ++i)
            rows.append({{"id", QString::number(i)}, {"text", QString::number(i)}, {"h", 20 + i % 7 * 10}});
        m_model->reload(rows);
        QApplication::processEvents();
        const auto expectTops = [&](const char *step) {
            int y = -m_view->verticalScrollBar()->value();
            for (int row = 0; row < m_model->count(); ++row) {
                const QString key = m_model->keyOf(row);
                const QRect r = m_view->rowRect(key);
                const int h = m_model->record(row).value("h").toInt(30);
                if (r != QRect(0, y, m_view->viewport()->width(), h))
                    QFAIL(qPrintable(QStringLiteral("%1: row %2 at %3,%4 %5 px, expected %6 %7 px")
                                         .arg(step, key).arg(r.x()).arg(r.y()).arg(r.height()).arg(y).arg(h)));
                y += h;
            }
        };
        expectTops("loaded");

        const auto measuredBy = [&](auto change) {
            m_delegate->measured = 0;
            change();
            m_view->settle();
            m_view->viewport()->repaint();
            return m_delegate->measured;
        };
        QCOMPARE(measuredBy([&] { m_model->upsert({{"id", "new"}, {"h", 55}}); }), 1);
        expectTops("appended");
        rows.insert(10, {{"id", "mid"}, {"h", 44}});
        rows.append({{"id", "new"}, {"h", 55}});
        QCOMPARE(measuredBy([&] { m_model->reload(rows); }), 1);
        expectTops("inserted");
        QCOMPARE(measuredBy([&] { m_model->upsert({{"id", "3"}, {"text", "grown"}, {"h", 90}}); }), 1);
        expectTops("grown");
        QCOMPARE(measuredBy([&] { m_model->remove(QStringLiteral("5")); }), 0);
        expectTops("removed");

        // The pointer finds the row under it, also at a row's last pixel.
        const QRect third = m_view->rowRect(QStringLiteral("2"));
        QCOMPARE(m_view->indexAt(QPoint(5, third.bottom())).data(RecordModel::KeyRole).toString(), QStringLiteral("2"));
        QCOMPARE(m_view->indexAt(QPoint(5, third.bottom() + 1)).data(RecordModel::KeyRole).toString(),
                 QStringLiteral("3"));
        // The list scrolls to the end of its rows, and to a row asked for.
        QScrollBar *bar = m_view->verticalScrollBar();
        const int content = m_view->rowRect(m_model->keyOf(m_model->count() - 1)).bottom() + 1 + bar->value();
        QCOMPARE(bar->maximum(), content - m_view->viewport()->height());
        m_view->scrollTo(m_model->indexOf(QStringLiteral("500")), QAbstractItemView::PositionAtTop);
        QCOMPARE(m_view->rowRect(QStringLiteral("500")).top(), 0);
        expectTops("scrolled");
        // Page Down moves the current row by about a page.
        m_view->setFocus();
        m_view->setCurrentIndex(m_model->indexOf(QStringLiteral("500")));
        QTest::keyClick(m_view.get(), Qt::Key_PageDown);
        const QRect now = m_view->visualRect(m_view->currentIndex());
        QVERIFY2(now.top() >= m_view->viewport()->height() - 90 && now.bottom() <= 2 * m_view->viewport()->height(),
                 qPrintable(QString::number(now.top())));
        // A new width lays every row out again.
        QCOMPARE(measuredBy([&] { m_view->resize(260, 300); QApplication::processEvents(); }), m_model->count());
        expectTops("wider");
    }

    void rowHelpersMirror_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QRect>("start");
        QTest::addColumn<QRect>("end");
        QTest::newRow("left to right") << Qt::LeftToRight << QRect(110, 5, 20, 10) << QRect(480, 5, 20, 10);
        QTest::newRow("right to left") << Qt::RightToLeft << QRect(470, 5, 20, 10) << QRect(100, 5, 20, 10);
    }
    void rowHelpersMirror()
    {
        QFETCH(Qt::LayoutDirection, direction);
        const QRect row(100, 0, 400, 72);
        QTEST(RecordDelegate::fromStart(row, direction, 10, 5, 20, 10), "start");
        QTEST(RecordDelegate::fromEnd(row, direction, 0, 5, 20, 10), "end");
        RecordDelegate delegate;
        delegate.setMaxColumnWidth(300);
        QCOMPARE(delegate.columnRect(QRect(0, 0, 1000, 72)), QRect(350, 0, 300, 72));
        QCOMPARE(delegate.columnRect(QRect(0, 0, 280, 72)), QRect(0, 0, 280, 72));
    }

    // A text exactly as wide as its room is drawn whole; a wider one ends in an ellipsis.
    void linesAreCutOnlyWhenTheyDoNotFit()
    {
        QFont font = QApplication::font();
        font.setPixelSize(16);
        font.setWeight(QFont::Bold);
        for (const QString text : {"Anjali Menon", "Fatima Al-Sayed", "فاطمة الزهراء", "Ωmega ψ"}) {
            const int width = RecordDelegate::advance(text, font);
            QCOMPARE(RecordDelegate::elided(text, font, width), text);
            const QString cut = RecordDelegate::elided(text, font, width - 8);
            QVERIFY(cut.endsWith(QChar(0x2026)));
            QVERIFY(RecordDelegate::advance(cut, font) <= width - 8);
        }
        // A message of several lines stands on one line, its breaks read as spaces.
        QCOMPARE(RecordDelegate::elided(QStringLiteral("hello there\nsecond line"), font, 1000),
                 QStringLiteral("hello there second line"));
    }

    // A dark theme takes its disc from its own surfaces: a light-grey disc would glare.
    void avatarDiscFollowsTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void avatarDiscFollowsTheTheme()
    {
        QFETCH(bool, dark);
        tk::applyTheme(dark ? palvo_theme::palvoDarkTheme() : palvo_theme::palvoTheme());
        for (const QString &icon : {QString(), QStringLiteral("group")}) {
            QImage img(40, 40, QImage::Format_ARGB32);
            img.fill(tk::currentTheme().background);
            QPainter p(&img);
            UserAvatar::paint(&p, QRectF(0, 0, 40, 40), std::nullopt, QStringLiteral("Asha"), icon, 1.0);
            p.end();
            const QColor disc = img.pixelColor(8, 20); // inside the circle, clear of the mark
            const double discLight = luminance(disc);
            const double pageLight = luminance(tk::currentTheme().background);
            // The disc stands a little apart from the page, on the page's side of grey.
            QVERIFY2(dark ? discLight < 0.2 : discLight > 0.6, qPrintable(disc.name()));
            QVERIFY2(std::abs(discLight - pageLight) > 0.005, qPrintable(disc.name()));
        }
    }
};

QTEST_MAIN(RecordListTest)
#include "tst_record_list.moc"
