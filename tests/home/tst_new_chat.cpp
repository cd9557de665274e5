// Starting a chat with someone: the new chat page's list and search, a typed number looked
// up on the server (which may answer with another form of the number), and adding a
// contact, whose lookup tells "not on Palvo" from "could not connect".
#include "dev_server.h"
#include "peer.h"
#include "relay_server.h"
#include "user_input.h"

#include "core/api.h"
#include "core/config.h"
#include "home/new_chat_logic.h"
#include "home/new_chat_page.h"
#include "settings/add_contact_page.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <list>

using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;
namespace input = palvo::test::input;

namespace {

// Where a page's outcome lands: done turns true only after the task has finished, and result holds
// what the task returned.
struct Closed {
    bool done = false;
    tk::Result result;
};

// Started without being awaited, this runs until the task first suspends, then resumes and fills
// out when the page closes. That is why tests poll out->done.
QCoro::Task<> await(QCoro::Task<tk::Result> task, Closed *out)
{
    out->result = co_await std::move(task);
    out->done = true;
}

// Phones of a filtered list, in order, so the list can be compared as plain strings.
QStringList phonesOf(const QList<new_chat::Person> &people)
{
    QStringList out;
    for (const auto &p : people)
        out << p.phone;
    return out;
}

} // namespace

// Every test runs against one dev server with two signed-in users, in a new window made by init().
// Pages are opened through new_chat::open, and their outcomes are read from Closed records kept in
// m_closed.
class NewChatTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServer> m_server;
    SignedIn m_me, m_asha;
    std::unique_ptr<tk::AppRoot> m_root;
    // A QPointer, so it reads as null once the widget has been deleted.
    QPointer<QWidget> m_home;
    std::list<Closed> m_closed; // outlive the test function: a page open at its end closes in cleanup()

    // emplace_back on a std::list never moves earlier elements, so the returned reference stays
    // valid while more records are added, up to cleanup().
    Closed &fresh() { return m_closed.emplace_back(); }

    // Row keys in model order, read from each record's "key" field; the tests compare them as an
    // exact sequence.
    QStringList keys(NewChatPage *page) const
    {
        QStringList out;
        for (int i = 0; i < page->model()->rowCount(); ++i)
            out << page->model()->record(i).value(QStringLiteral("key")).toString();
        return out;
    }
    // Chooses a row the way a keyboard user would: focus the list, make the keyed row current,
    // press Return.
    void activate(RecordListView *list, const QString &key)
    {
        list->setFocus();
        list->setCurrentIndex(list->indexOfKey(key));
        QTest::keyClick(list, Qt::Key_Return);
    }
    // Starts new_chat::open from the placeholder home and returns the page it pushed. qobject_cast
    // yields null if the top page is not a NewChatPage, which the callers check.
    NewChatPage *openNewChat(Closed *closed)
    {
        await(new_chat::open(m_home, m_me.phone), closed);
        auto *page = qobject_cast<NewChatPage *>(m_root->navigator()->top());
        return page;
    }

private slots:
    // Runs once. The second user sends the first a message, so the first user has an earlier chat
    // to list; Session::token is set to the first user's token so the pages act as that user.
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_me = m_server->signIn(QStringLiteral("919800000401"), QStringLiteral("Mira"));
        m_asha = m_server->signIn(QStringLiteral("919800000402"), QStringLiteral("Asha"));
        QVERIFY(m_me.isValid() && m_asha.isValid());
        Peer asha(m_server->baseUrl(), m_asha);
        QVERIFY(asha.waitConnected());
        asha.send(m_me.phone, QStringLiteral("hi Mira"));
        QVERIFY(asha.waitFor(QStringLiteral("message_sent")));
        Session::token = m_me.token;
    }
    // Runs before each test. Tests point the server URL elsewhere, so it is reset here. Animations
    // are turned off so pushes and pops complete at once, and a plain widget is pushed as the page
    // that new_chat::open starts from.
    void init()
    {
        config::setServerUrl(m_server->baseUrl());
        tk::Navigator::setAnimationsEnabled(false);
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(420, 760);
        tk::navigatorKey().install(m_root->navigator());
        m_home = new QWidget;
        m_root->navigator()->push(m_home, tk::Transition::None);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }
    // Order matters here. The root and its pages go first, the flushed deferred deletes finish
    // them off, and only then are the records their tasks write into cleared.
    void cleanup()
    {
        tk::hideBottomMessage(nullptr);
        m_root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_closed.clear();
    }

    // The rows show the digit rules. Seven or more digits are offered as a typed number, counting
    // digits only (" +44 7700-9 " gives 4477009). Digits matching the end of a listed phone are
    // not offered. A person who is both registered and an earlier contact is listed once, under
    // registered.
    void filtering_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QStringList>("earlier");
        const QStringList everyone{"919800000001", "447700900123"};
        QTest::newRow("empty shows all, a registered person once") << "" << "" << QStringList{"919800000001"}
                                                                   << QStringList{"447700900123"};
        QTest::newRow("six digits offer nothing") << "123456" << "" << QStringList{} << QStringList{};
        QTest::newRow("seven digits are offered") << "1234567" << "1234567" << QStringList{} << QStringList{};
        QTest::newRow("blanks, dashes and + are not digits") << " +44 7700-9 " << "4477009" << QStringList{}
                                                             << QStringList{"447700900123"};
        QTest::newRow("the end of a listed phone is not offered") << "700900123" << "" << QStringList{}
                                                                   << QStringList{"447700900123"};
        QTest::newRow("letters filter names in any case") << "ASH" << "" << QStringList{"919800000001"}
                                                          << QStringList{};
        QTest::newRow("a new number with its code") << "+91 98765 43210" << "919876543210" << QStringList{}
                                                    << QStringList{};
    }
    void filtering()
    {
        QFETCH(QString, search);
        QFETCH(QString, typed);
        QFETCH(QStringList, registered);
        QFETCH(QStringList, earlier);
        // The first phone is in both lists, so every row also checks that it is shown only once.
        const QList<new_chat::Person> reg{{"919800000001", "Asha", {}}};
        const QList<new_chat::Person> old{{"919800000001", "Asha", {}}, {"447700900123", "Tom", {}}};
        // The second list passed to filter is empty in every row.
        const new_chat::Shown shown = new_chat::filter(reg, {}, old, search);
        // When no typed number is offered, it compares as an empty string.
        QCOMPARE(shown.typed.value_or(QString()), typed);
        QCOMPARE(phonesOf(shown.registered), registered);
        QCOMPARE(phonesOf(shown.earlier), earlier);
    }

    void earlierChatsAndChoosing()
    {
        Closed &closed = fresh();
        NewChatPage *page = openNewChat(&closed);
        QVERIFY(page);
        QTRY_VERIFY(!page->loading());
        const QString asha = QStringLiteral("e_") + m_asha.phone;
        // With an empty search, the earlier chat with the second user sits between the fixed rows;
        // the expected list is the exact row order.
        QCOMPARE(keys(page), (QStringList{"group", "add", "h_earlier", asha, "note"}));
        QVERIFY2(tk::testing::accessibilityProblems(page, {}).isEmpty(), qPrintable(tk::testing::accessibilityProblems(page, {}).join("; ")));
        // "zz" leaves only the fixed rows. Ctrl+A then selects that text, so "asH" replaces it,
        // and the mixed case still finds the person by name.
        input::clickAt(page->searchField());
        input::type(page, QStringLiteral("zz"));
        QCOMPARE(keys(page), (QStringList{"group", "add", "note"}));
        input::key(page, Qt::Key_A, Qt::ControlModifier);
        input::type(page, QStringLiteral("asH"));
        QCOMPARE(keys(page), (QStringList{"group", "add", "h_earlier", asha, "note"}));
        activate(page->list(), asha);
        // Choosing a person closes the page with a map holding the phone and the name.
        QTRY_VERIFY(closed.done);
        QVERIFY(closed.result);
        const QVariantMap chosen = closed.result->toMap();
        QCOMPARE(chosen.value("phone").toString(), m_asha.phone);
        QCOMPARE(chosen.value("name").toString(), QStringLiteral("Asha"));

        // A second page, with its own record, returns the plain string "group" when the group row
        // is chosen.
        Closed &group = fresh();
        page = openNewChat(&group);
        activate(page->list(), QStringLiteral("group"));
        QTRY_VERIFY(group.done);
        QCOMPARE(group.result->toString(), QStringLiteral("group"));
    }

    // Enter in the search opens the first person it found, as typed by a user; with nothing
    // found, or nothing typed, Enter opens nothing.
    void enterInTheSearchOpensTheFirstMatch()
    {
        using namespace palvo::test;
        Closed &closed = fresh();
        NewChatPage *page = openNewChat(&closed);
        QVERIFY(page);
        QTRY_VERIFY(!page->loading());
        QTRY_VERIFY(page->searchField()->hasFocus());
        // Return with an empty search must open nothing, and so must Return after "zz", which
        // finds no one. The short wait gives a wrong close time to show up.
        input::key(m_root.get(), Qt::Key_Return);
        input::type(m_root.get(), QStringLiteral("zz"));
        input::key(m_root.get(), Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(!closed.done);
        // Two backspaces clear "zz" before "as" is typed.
        input::key(m_root.get(), Qt::Key_Backspace);
        input::key(m_root.get(), Qt::Key_Backspace);
        input::type(m_root.get(), QStringLiteral("as"));
        input::key(m_root.get(), Qt::Key_Return);
        QTRY_VERIFY(closed.done);
        QVERIFY(closed.result);
        QCOMPARE(closed.result->toMap().value("phone").toString(), m_asha.phone);
    }

    // The server does not normalise a number: the chat opens with the phone it answers.
    void typedNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("shown");
        // Typed without a plus, "98765 43210" is asked for as /user/919876543210, with the country
        // code added in front. The 16-digit row is never looked up and shows no message.
        QTest::newRow("registered") << "98765 43210" << "/user/919876543210" << 200 << true << "";
        QTest::newRow("no account") << "98765 43211" << "/user/919876543211" << 404 << true
                                    << "No Palvo user with this number";
        QTest::newRow("no connection") << "98765 43212" << "" << 0 << false << "Could not connect to the server";
        QTest::newRow("too long to be a number") << "1234567890123456" << "" << 0 << true << "";
        // Without its "+" the number would get my own country code in front.
        QTest::newRow("another country's number keeps its +") << "+44 7700-900123" << "/user/447700900123" << 200
                                                              << true << "";
    }
    void typedNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, asked);
        QFETCH(int, status);
        QFETCH(bool, reachable);
        QFETCH(QString, shown);
        // The relay stands between the page and the dev server. Its plan sets a status and body
        // only for the one path this row expects, and returns a default plan for every other path.
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        const QString ashaPhone = m_asha.phone;
        relay.plan = [asked, status, ashaPhone](const QByteArray &, const QString &path) {
            RelayPlan p;
            if (path == asked) {
                p.status = status;
                // A 200 answer carries the second user's phone whatever number was asked, so a
                // successful close proves the chat uses the phone the server answered.
                p.body = status == 200 ? QJsonDocument(QJsonObject{{"phone", ashaPhone}, {"name", "Asha"}}).toJson()
                                       : QByteArray("{\"error\":\"User not found\"}");
            }
            return p;
        };
        Closed &closed = fresh();
        NewChatPage *page = openNewChat(&closed);
        QTRY_VERIFY(!page->loading());
        // The lists have already loaded from the dev server. Only the lookup goes to the relay or,
        // when unreachable, to port 1 on loopback.
        config::setServerUrl(reachable ? relay.baseUrl() : QStringLiteral("http://127.0.0.1:1"));
        input::clickAt(page->searchField());
        input::type(page->searchField(), typed);
        QCOMPARE(page->searchField()->text(), typed);
        // The typed row's title shows the bare digits after a plus, for example "+44 7700-900123"
        // gives "Chat with +447700900123".
        const QString digits = QString(typed).remove(QRegularExpression(QStringLiteral("[^0-9]")));
        QVERIFY(keys(page).contains(QStringLiteral("typed")));
        QCOMPARE(page->model()->recordOf(QStringLiteral("typed")).value("title").toString(),
                 QStringLiteral("Chat with +") + digits);
        const QRect row = page->list()->visualRect(page->list()->indexOfKey(QStringLiteral("typed")));
        input::clickAt(page->list()->viewport(), row.center());
        // Success means the page closed with the server's phone after exactly one lookup of the
        // asked path.
        if (status == 200) {
            QTRY_VERIFY(closed.done);
            QCOMPARE(closed.result->toMap().value("phone").toString(), m_asha.phone);
            QCOMPARE(relay.count(asked), 1);
            return;
        }
        // Failure rows wait, then expect the row's message (empty when none is expected) and a
        // page that is still open.
        QTest::qWait(300);
        QCOMPARE(tk::testing::bottomMessage(), shown);
        QVERIFY(!closed.done);
        // When no lookup is expected, the relay must not have seen any request for "/user/".
        if (asked.isEmpty())
            QCOMPARE(relay.count(QStringLiteral("/user/")), 0);
    }

    // Each field of the form keeps its label over it once typed into; the phone field's
    // hint shows while it is empty.
    void addContactLabelsStay()
    {
        using namespace palvo::test;
        Closed &closed = fresh();
        NewChatPage *chat = openNewChat(&closed);
        QTRY_VERIFY(!chat->loading());
        activate(chat->list(), QStringLiteral("add"));
        AddContactPage *page = nullptr;
        // The assignment inside QTRY_VERIFY is retried until the navigator's top page is an
        // AddContactPage.
        QTRY_VERIFY((page = qobject_cast<AddContactPage *>(m_root->navigator()->top())));
        QCOMPARE(page->phoneField()->placeholderText(), QStringLiteral("With country code"));
        QVERIFY(input::click(m_root.get(), QStringLiteral("Name")));
        input::type(m_root.get(), QStringLiteral("Asha"));
        input::clickAt(page->phoneField());
        input::type(m_root.get(), QStringLiteral("98000"));
        QCOMPARE(page->phoneField()->text(), QStringLiteral("98000"));
        // For each field, finds a visible label with that text whose buddy is the field, and
        // checks that the label's bottom edge is no lower than the field's top edge.
        for (auto [label, field] : {std::pair<QString, QWidget *>{QStringLiteral("Name"), page->nameField()},
                                    std::pair<QString, QWidget *>{QStringLiteral("Phone number"), page->phoneField()}}) {
            QLabel *shown = nullptr;
            for (auto *l : page->findChildren<QLabel *>())
                if (l->isVisible() && l->text() == label && l->buddy() == field)
                    shown = l;
            QVERIFY2(shown, qPrintable(label));
            QVERIFY(shown->mapTo(page, QPoint(0, shown->height())).y() <= field->mapTo(page, QPoint()).y());
        }
    }

    // Names come back in title case ("asha k" becomes "Asha K"). Only a refused form or a failed
    // connection keeps the typed text; a "not registered" answer clears the fields.
    void addContact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("kept"); // the fields keep what was typed
        QTest::newRow("registered closes with the typed name") << "asha k" << "98000 00402" << true << "" << false;
        QTest::newRow("not registered") << "nobody here" << "99999 11111" << true << "Nobody Here is not on Palvo yet"
                                        << false;
        QTest::newRow("not a number") << "x" << "123" << true << "Enter a name and a valid number with country code"
                                      << true;
        QTest::newRow("no name") << "" << "98000 00402" << true
                                 << "Enter a name and a valid number with country code" << true;
        QTest::newRow("no connection keeps the form") << "asha k" << "98000 00402" << false
                                                      << "Could not connect to the server" << true;
    }
    void addContact()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(bool, reachable);
        QFETCH(QString, shown);
        QFETCH(bool, kept);
        Closed &closed = fresh();
        NewChatPage *chat = openNewChat(&closed);
        QTRY_VERIFY(!chat->loading());
        activate(chat->list(), QStringLiteral("add"));
        AddContactPage *page = nullptr;
        QTRY_VERIFY((page = qobject_cast<AddContactPage *>(m_root->navigator()->top())));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("contactsNote"))->isVisible());
        QVERIFY2(tk::testing::accessibilityProblems(page, {}).isEmpty(), qPrintable(tk::testing::accessibilityProblems(page, {}).join("; ")));
        page->nameField()->setFocus();
        QTest::keyClicks(page->nameField(), name);
        QTest::keyClicks(page->phoneField(), phone);
        // The name is read back from the field, so the later comparison uses exactly what the
        // field held after the keys were typed.
        const QString typedName = page->nameField()->text();
        // The server is switched off only after the new chat page has loaded, so only the save's
        // lookup fails.
        if (!reachable)
            config::setServerUrl(QStringLiteral("http://127.0.0.1:1"));
        input::clickAt(page->saveButton());
        // An empty expected message means the save succeeded and the new chat page closed,
        // choosing the contact.
        if (shown.isEmpty()) {
            // Through the new chat page, which chooses the contact.
            QTRY_VERIFY(closed.done);
            QCOMPARE(closed.result->toMap().value("phone").toString(), m_asha.phone);
            QCOMPARE(closed.result->toMap().value("name").toString(), QStringLiteral("Asha K"));
            return;
        }
        QTRY_COMPARE(tk::testing::bottomMessage(), shown);
        // Once saving ends, the short wait checks that the same message is still showing and that
        // the form stays on top with its fields kept or cleared as the row says.
        QTRY_VERIFY(!page->saving());
        QTest::qWait(100);
        QCOMPARE(tk::testing::bottomMessage(), shown);
        QCOMPARE(m_root->navigator()->top(), page);
        QCOMPARE(page->nameField()->text(), kept ? typedName : QString());
        QCOMPARE(page->phoneField()->text(), kept ? phone : QString());
        // The URL is restored before going back, because popping makes the new chat page load its
        // lists again; that page must not close with a result.
        config::setServerUrl(m_server->baseUrl());
        // Back without a contact: the new chat page loads its lists again.
        m_root->navigator()->pop();
        QTRY_COMPARE(m_root->navigator()->top(), chat);
        QTRY_VERIFY(!chat->loading());
        QVERIFY(!closed.done);
    }
};

QTEST_MAIN(NewChatTest)
#include "tst_new_chat.moc"
