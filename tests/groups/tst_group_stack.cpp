// Closing a group's routes: from the page given upwards (or down to home), whatever the
// depth, and never a call page, wherever it stands.
#include "groups/group_stack.h"

#include "calls/call_page.h"
#include "calls/call_service.h"

#include "app_window.h"
#include "toolkit/navigator.h"

#include <QTest>

namespace {

// An unparented page whose object name lets the stack be compared as a list of names.
QWidget *page(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

// Names come in the order pages() gives them, compared against stacks written bottom first.
QStringList namesOf(const tk::Navigator *nav)
{
    QStringList out;
    for (const QWidget *w : nav->pages())
        out << w->objectName();
    return out;
}

} // namespace

class TestGroupStack : public QObject {
    Q_OBJECT

private slots:
    // Turned off before each case so pages close without transitions.
    void init() { tk::Navigator::setAnimationsEnabled(false); }

    // The stack is built bottom first; "from" is the page the group's screens start at.
    void closeFrom_data()
    {
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("chat on top") << QStringList{"home", "chat"} << "chat" << QStringList{"home"};
        QTest::newRow("info and a page above") << QStringList{"home", "chat", "info", "contact"} << "chat"
                                               << QStringList{"home"};
        // A call page survives the close even from above the pages removed, and the one-to-one
        // page is matched here by its name.
        QTest::newRow("call page on top stays") << QStringList{"home", "chat", "info", "callPage"} << "chat"
                                                << QStringList{"home", "callPage"};
        QTest::newRow("group call page between stays")
            << QStringList{"home", "chat", "groupCallPage", "info"} << "chat" << QStringList{"home", "groupCallPage"};
        // Pages below "from" are never touched, only "from" and whatever lies above it.
        QTest::newRow("routes below the page stay") << QStringList{"home", "other", "chat", "info"} << "chat"
                                                    << QStringList{"home", "other"};
        QTest::newRow("from the top page only") << QStringList{"home", "chat", "info"} << "info"
                                                << QStringList{"home", "chat"};
        // When "from" is not on the stack, the stack stays as it was.
        QTest::newRow("a page that is no route") << QStringList{"home", "chat"} << "nowhere"
                                                 << QStringList{"home", "chat"};
    }
    void closeFrom()
    {
        QFETCH(QStringList, stack);
        QFETCH(QString, from);
        QFETCH(QStringList, left);
        palvo::test::AppWindow window;
        tk::Navigator *nav = window.nav();
        QWidget *start = nullptr;
        for (const QString &name : stack) {
            QWidget *w = page(name);
            if (name == from)
                start = w;
            // The first name becomes the root through show; every later page is pushed with open.
            name == stack.first() ? window.show(w) : window.open(w);
        }
        std::unique_ptr<QWidget> stray;
        // When "from" names no stacked page, a separate page is made and held by unique_ptr so it
        // is freed when the test ends.
        if (!start) {
            stray.reset(page(from));
            start = stray.get();
        }
        // A child of the page stands for it (a screen's button starts the close).
        auto *child = new QWidget(start);
        group_stack::closeFrom(child);
        // QTRY_COMPARE polls while events run, because the close may finish later. The remaining
        // top page must then be visible.
        QTRY_COMPARE(namesOf(nav), left);
        QCOMPARE(nav->top()->objectName(), left.last());
        QVERIFY(nav->top()->isVisible());
    }

    void closeToHome()
    {
        palvo::test::AppWindow window;
        tk::Navigator *nav = window.nav();
        window.show(page(QStringLiteral("home")));
        window.open(page(QStringLiteral("chat")));
        window.open(page(QStringLiteral("callPage")));
        QWidget *info = window.open(page(QStringLiteral("info")));
        window.open(page(QStringLiteral("dialogPage")));
        // Starting at info, everything above home closes except callPage, which sits below info;
        // dialogPage above info goes too.
        group_stack::closeToHome(info);
        QTRY_COMPARE(namesOf(nav), (QStringList{"home", "callPage"}));
        // Nothing above home: nothing to close.
        group_stack::closeToHome(nav->pages().first());
        QCOMPARE(namesOf(nav), (QStringList{"home", "callPage"}));
    }

    // The one-to-one call page is known by its type, whatever its name.
    void callPageByType()
    {
        // A CallPage needs a CallService. Renaming it shows that the page is recognised by its
        // type.
        CallService service;
        CallPage call(&service);
        call.setObjectName(QStringLiteral("renamed"));
        QVERIFY(group_stack::isCallPage(&call));
    }

    void callPagesByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("call");
        QTest::newRow("one-to-one") << "callPage" << true;
        QTest::newRow("group") << "groupCallPage" << true;
        // Names are matched regardless of case.
        QTest::newRow("any case") << "GroupCallpage" << true;
        // "callsTab" and "groupChatPage" are not call pages even though they contain "call" or
        // "Page".
        QTest::newRow("calls tab") << "callsTab" << false;
        QTest::newRow("chat") << "groupChatPage" << false;
    }
    void callPagesByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, call);
        std::unique_ptr<QWidget> w(page(name));
        QCOMPARE(group_stack::isCallPage(w.get()), call);
    }
};

// A full QApplication, because the pages are widgets.
QTEST_MAIN(TestGroupStack)
#include "tst_group_stack.moc"
