// The main road through the accessibility interface alone, as a screen reader user takes
// it: every control is found by its role and the name a screen reader says, every step
// is an accessible action (no click, no widget pointer), and text is typed where the
// interface put the focus. Sign in, open a chat from its row, send, reply to a message, open the
// settings, change the theme, go back.
#include "core/api.h"
#include "core/socket_service.h"
#include "dev_server.h"
#include "peer.h"
#include "prefs_sandbox.h"
#include "start/main.h"
#include "start/my_app.h"
#include "start/theme_controller.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QSignalSpy>

#include <functional>

using palvo::test::DevServer;
using palvo::test::Peer;

namespace {

using Match = std::function<bool(QAccessibleInterface *)>;

// simplified() trims and collapses whitespace, so names that wrap over lines compare as one
// string.
QString nameOf(QAccessibleInterface *iface)
{
    return iface->text(QAccessible::Name).simplified();
}

/// Depth first through what a screen reader reaches: shown nodes only.
QAccessibleInterface *findIn(QAccessibleInterface *iface, const Match &match, int depth = 0)
{
    // An invisible node is skipped along with its whole subtree. The depth limit of 48 and the cap
    // of 300 children per node bound the walk. The first match in depth-first order wins, so a
    // loose matcher takes the earliest node that fits.
    if (!iface || !iface->isValid() || depth > 48 || iface->state().invisible)
        return nullptr;
    if (match(iface))
        return iface;
    for (int i = 0; i < std::min(iface->childCount(), 300); ++i) {
        if (QAccessibleInterface *found = findIn(iface->child(i), match, depth + 1))
            return found;
    }
    return nullptr;
}

/// Everything shown, one line a node: what a failed search had to choose from.
void dump(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    // Applies the same visibility and depth rules as findIn, but with only 60 children per node to
    // keep the warning short. A line is written only for nodes with a name or actions, indented by
    // depth, with the role in hex.
    if (!iface || !iface->isValid() || depth > 48 || iface->state().invisible)
        return;
    const QString name = nameOf(iface);
    if (!name.isEmpty() || iface->actionInterface())
        out.append(QString(depth, u' ') + QString::number(int(iface->role()), 16) + u' ' + name);
    for (int i = 0; i < std::min(iface->childCount(), 60); ++i)
        dump(iface->child(i), out, depth + 1);
}

// Matches the exact spoken name; startsWith is for rows whose name begins with a known part and
// goes on with changing detail.
Match is(QAccessible::Role role, const QString &name)
{
    return [role, name](QAccessibleInterface *i) { return i->role() == role && nameOf(i) == name; };
}

Match startsWith(QAccessible::Role role, const QString &start)
{
    return [role, start](QAccessibleInterface *i) { return i->role() == role && nameOf(i).startsWith(start); };
}

} // namespace

class AccessibleRoadTest : public QObject {
    Q_OBJECT
    palvo::test::PrefsSandbox m_prefs;
    // QPointer turns null if the window is destroyed elsewhere, so the delete in cleanup then does
    // nothing.
    std::unique_ptr<DevServer> m_server;
    QPointer<MyApp> m_app;

    // The walk starts at the app window's interface, queried anew on each call.
    QAccessibleInterface *top() const { return QAccessible::queryAccessibleInterface(m_app.data()); }

    /// The node that matches, once it shows (within ms).
    QAccessibleInterface *waitFor(const Match &match, const char *what, int ms = 8000)
    {
        QAccessibleInterface *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = findIn(top(), match)) != nullptr; }, ms);
        // On failure every shown node is logged, and null is returned. The QVERIFY around the
        // caller then fails, and act refuses the null interface.
        if (!found) {
            QStringList shown;
            dump(top(), shown);
            qWarning().noquote() << "not found:" << what << "\n" << shown.join(u'\n');
        }
        return found;
    }

    // Acts only if the node offers the named action. A null interface or a missing action returns
    // false instead of crashing, so press(waitFor(...)) fails cleanly when nothing was found.
    static bool act(QAccessibleInterface *iface, const QString &action)
    {
        QAccessibleActionInterface *actions = iface ? iface->actionInterface() : nullptr;
        if (!actions || !actions->actionNames().contains(action))
            return false;
        actions->doAction(action);
        return true;
    }

    static bool press(QAccessibleInterface *iface)
    {
        // Buttons offer press, while check boxes and radio buttons may offer only toggle, so both
        // are tried in order.
        return act(iface, QAccessibleActionInterface::pressAction()) ||
               act(iface, QAccessibleActionInterface::toggleAction());
    }

    /// Types into a field as a screen reader user does: the field takes the focus through
    /// its interface, the text comes from the keyboard.
    static bool type(QAccessibleInterface *field, const QString &text)
    {
        if (!act(field, QAccessibleActionInterface::setFocusAction()))
            return false;
        QWidget *focus = QApplication::focusWidget();
        // Typing goes to the focus widget, so the test checks that the focus really landed on this
        // field's widget; otherwise keys would go elsewhere.
        if (!focus || focus != field->object())
            return false;
        QTest::keyClicks(focus, text);
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
        tk::Navigator::setAnimationsEnabled(false);
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        // What a screen reader's bridge turns on: the interfaces follow every change.
        QAccessible::setActive(true);
    }

    void cleanup()
    {
        // The window is deleted before the socket service is disposed and the token is reset. The
        // theme goes back to Light so that a later test starts from the same appearance.
        delete m_app;
        SocketService::instance()->dispose();
        Session::token.reset();
        ThemeController::set(ThemeMode::Light);
    }

    void mainRoad()
    {
        // fresh() gives the prefs file path. server_url is written there before appMain, so the
        // app starts pointed at the dev server.
        const QString path = m_prefs.fresh();
        {
            // The inner scope closes the file, so its content is flushed before the app reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(QJsonObject{{"server_url", m_server->baseUrl()}}).toJson());
        }
        ThemeController::set(ThemeMode::Light);
        const QString me = QStringLiteral("919811100001");
        // Asha signs in directly on the server; her credentials let a Peer send to the app user as
        // her.
        const auto asha = m_server->signIn(QStringLiteral("919811100002"), QStringLiteral("Asha"));
        QVERIFY(asha.isValid());
        m_app = appMain({});
        m_app->resize(420, 780);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));

        // Sign in.
        QAccessibleInterface *agree = waitFor(
            [](QAccessibleInterface *i) { return i->role() == QAccessible::CheckBox; }, "the terms' check box");
        QVERIFY(agree);
        QVERIFY(press(agree));
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Agree and continue")), "continue")));
        QAccessibleInterface *number = waitFor(
            [](QAccessibleInterface *i) {
                return i->role() == QAccessible::EditableText && nameOf(i).contains(QLatin1String("number"),
                                                                                    Qt::CaseInsensitive);
            },
            "the number field");
        QVERIFY(number);
        QVERIFY(type(number, QStringLiteral("9811100001")));
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Send OTP")), "Send OTP")));
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Confirm")), "Confirm")));
        QAccessibleInterface *code = waitFor(
            [](QAccessibleInterface *i) {
                return i->role() == QAccessible::EditableText && nameOf(i).contains(QLatin1String("OTP"));
            },
            "the code field");
        QVERIFY(code);
        // The code is fetched from the dev server for the app user's full number.
        QVERIFY(type(code, m_server->devOtp(me)));
        // A name field shows only on some sign-ins, so findIn looks once instead of waiting for a
        // field that may never come.
        if (QAccessibleInterface *name = findIn(top(), [](QAccessibleInterface *i) {
                return i->role() == QAccessible::EditableText && nameOf(i).contains(QLatin1String("name"),
                                                                                    Qt::CaseInsensitive);
            }))
            QVERIFY(type(name, QStringLiteral("Mira")));
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Verify")), "Verify")));
        QVERIFY(waitFor(is(QAccessible::PageTab, QStringLiteral("Chats")), "the home screen's Chats tab"));

        // Asha writes; her chat's row says who, what and when.
        Peer peer(m_server->baseUrl(), asha);
        QVERIFY(peer.waitConnected());
        peer.send(me, QStringLiteral("Are you coming tonight?"));
        // A chat row's name begins with the contact's name and a comma, followed by the rest of
        // the row's text.
        QAccessibleInterface *row = waitFor(startsWith(QAccessible::ListItem, QStringLiteral("Asha,")), "Asha's row");
        QVERIFY(row);
        // The row may appear before its name holds the message, so the check is retried until it
        // does.
        QTRY_VERIFY2(nameOf(row).contains(QLatin1String("Are you coming tonight?")), qPrintable(nameOf(row)));
        QVERIFY(press(row));

        // Send.
        QAccessibleInterface *composer = waitFor(
            [](QAccessibleInterface *i) { return i->role() == QAccessible::EditableText && !nameOf(i).isEmpty(); },
            "the message field");
        QVERIFY(composer);
        QVERIFY(type(composer, QStringLiteral("Yes, at eight")));
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Send")), "Send")));
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains(QStringLiteral("Yes, at eight")), 8000);

        // Reply to her message: its row's menu, then "Reply".
        QAccessibleInterface *hers = waitFor(
            [](QAccessibleInterface *i) {
                return i->role() == QAccessible::ListItem && nameOf(i).contains(QLatin1String("Are you coming tonight?"));
            },
            "her message");
        QVERIFY(hers);
        // The message's row opens its menu through the accessible menu action, not a right click.
        QVERIFY(act(hers, QAccessibleActionInterface::showMenuAction()));
        QVERIFY(press(waitFor(is(QAccessible::MenuItem, QStringLiteral("Reply")), "Reply")));
        QVERIFY(waitFor(is(QAccessible::Button, QStringLiteral("Cancel reply")), "the reply bar"));
        // The composer is looked up again after the reply bar appears, since the earlier interface
        // may be stale.
        composer = waitFor(
            [](QAccessibleInterface *i) { return i->role() == QAccessible::EditableText && !nameOf(i).isEmpty(); },
            "the message field");
        QVERIFY(type(composer, QStringLiteral("I'll bring cake")));
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Send")), "Send")));
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains(QStringLiteral("I'll bring cake")), 8000);
        // The last new_message the peer received must carry replyTo, which shows the reply was
        // linked to her message.
        const QJsonObject reply = peer.last(QStringLiteral("new_message"));
        QVERIFY2(reply.contains(QStringLiteral("replyTo")), QJsonDocument(reply).toJson().constData());

        // Back home, then the settings and the theme.
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Back")), "Back")));
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("More")), "More")));
        QVERIFY(press(waitFor(is(QAccessible::MenuItem, QStringLiteral("Settings")), "Settings")));
        QVERIFY(press(waitFor(startsWith(QAccessible::Button, QStringLiteral("Appearance")), "Appearance")));
        QAccessibleInterface *dark = waitFor(is(QAccessible::RadioButton, QStringLiteral("Dark")), "Dark");
        QVERIFY(dark);
        QVERIFY(press(dark));
        // The theme may change after the radio button's action returns, so this waits for it. The
        // controller's mode must also have become Dark.
        QTRY_VERIFY(tk::currentTheme().dark);
        QCOMPARE(ThemeController::mode(), ThemeMode::Dark);
        QVERIFY(press(waitFor(is(QAccessible::Button, QStringLiteral("Back")), "Back")));
        QVERIFY(waitFor(is(QAccessible::PageTab, QStringLiteral("Chats")), "the home screen again"));
    }
};

// QTEST_MAIN with widgets creates the QApplication the window needs.
QTEST_MAIN(AccessibleRoadTest)
#include "accessible_road_test.moc"
