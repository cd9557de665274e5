// Every signed-in screen at the window sizes users have (a phone-wide 400 × 700 up to a
// full-HD 1920 × 1080), with none, one, a few, a screenful and a hundred rows where it
// shows a list, against the development server. After show the window must come to rest
// within half a second and stay at rest (a scroll bar that shows and hides, a label that
// grows and shrinks, never does), and no text may be cut off.
#include "app_window.h"
#include "become_me.h"
#include "dev_server.h"
#include "prefs_sandbox.h"
#include "user_input.h"

#include "calls/calls_tab.h"
#include "core/api.h"
#include "core/config.h"
#include "core/socket_service.h"
#include "groups/group_chat_page.h"
#include "groups/group_info_page.h"
#include "home/chat_list_page.h"
#include "home/new_chat_page.h"
#include "chat/chat_page.h"
#include "settings/app_lock_page.h"
#include "settings/blocked_page.h"
#include "settings/contact_page.h"
#include "settings/language_page.h"
#include "settings/privacy_page.h"
#include "settings/profile_page.h"
#include "settings/settings_page.h"
#include "status/status_tab.h"
#include "stickers/sticker_packs_page.h"

#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/layout_check.h"

#include <QJsonArray>
#include <QTest>
#include <QSignalSpy>

#include <functional>

using palvo::test::AppWindow;
using palvo::test::DevServer;
using palvo::test::SignedIn;

namespace {

// The largest count, 100, must not exceed the 100 people made in initTestCase. The chat-list owner
// for N rows messages people 0 to N−1.
const QList<int> kRows{0, 1, 7, 13, 100};
// The first and last sizes also get an extra "Arabic, dark" row in both data functions.
const QList<QSize> kSizes{{400, 700}, {800, 600}, {1280, 720}, {1920, 1080}};

QString sizeName(QSize s)
{
    // For example, {1280, 720} becomes "1280x720", which is used in the data tags.
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

} // namespace

class SizeSweepTest : public QObject {
    Q_OBJECT
    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<DevServer> m_server;
    // Counts the accounts made so far. It feeds account(), so every phone number in a run is
    // different.
    int m_accounts = 0;

    // The accounts of the cases: one per row count with that many chats, one with a chat
    // of each length, and groups of each length.
    QHash<int, SignedIn> m_withChats;
    SignedIn m_talker;
    // Keyed by message count: m_peerWith[7] is the peer with whom m_talker has exactly 7 direct
    // messages.
    QHash<int, SignedIn> m_peerWith; // m_talker's peer with that many messages
    QHash<int, QString> m_groupWith; // m_talker's group with that many messages

    SignedIn account(const QString &name)
    {
        // "9197" followed by the counter, zero-padded to 8 digits. The first call gives
        // "919700000001" and the twelfth gives "919700000012".
        const QString phone = QStringLiteral("9197%1").arg(++m_accounts, 8, 10, QLatin1Char('0'));
        return m_server->signIn(phone, name);
    }

    // Uses config::serverUrl(), which initTestCase points at the dev server before any account is
    // switched to.
    bool becomeMe(const SignedIn &me) { return palvo::test::becomeMe(me, config::serverUrl()); }

    int historyLength(const QString &path, const QString &token)
    {
        // The length of the JSON array the server returns for path. This is used to wait until
        // sent messages or chats are stored.
        return int(m_server->get(path, token).json().array().size());
    }

    /// Shows page at size, waits for the window to come to rest and looks for cut texts.
    void check(std::function<QWidget *()> make, QSize size)
    {
        AppWindow window(size);
        // Arabic (right to left, the longest labels) and dark on the narrowest and the
        // widest window.
        const bool ends = size == kSizes.first() || size == kSizes.last();
        // The look is read from the data tag rather than from a column. Both words are added
        // together, in one tag, by the data functions.
        if (ends && QByteArray(QTest::currentDataTag()).contains("Arabic"))
            window.setLanguage(QStringLiteral("ar"));
        if (ends && QByteArray(QTest::currentDataTag()).contains("dark"))
            window.setDark(true);
        window.show(make());
        QString busy;
        // The window must settle within the 500 argument; whatever text goidle writes into busy
        // becomes the failure message.
        QVERIFY2(palvo::test::input::goesIdle(window.root(), 500, 300, &busy), qPrintable(busy));
        // The cut texts are gathered first and checked last, so the picture below is saved even
        // for a failing case.
        const QStringList cut = tk::testing::textsCutShort(window.root());
        // For a look with the eyes: PALVO_SHOTS_DIR set keeps a picture of each case.
        if (qEnvironmentVariableIsSet("PALVO_SHOTS_DIR"))
            window.grab(QStringLiteral("sweep-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

private slots:
    void initTestCase()
    {
        tk::Navigator::setAnimationsEnabled(false);
        m_server = std::make_unique<DevServer>(QStringList{"--otp-interval", "0"});
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        // Set before any account is made or switched to, so becomeMe and the pages all use this
        // server.
        config::setServerUrl(m_server->baseUrl());

        QList<SignedIn> people;
        for (int i = 0; i < 100; ++i) {
            // The long names give rows and labels more text to fit.
            people << account(QStringLiteral("Person %1 with a longer name").arg(i + 1));
            QVERIFY(people.last().isValid());
        }
        // One owner per row count. The owner for N sends one message to each of the first N
        // people, giving a chat list of N chats. The owner for 0 sends nothing and is never
        // switched to here.
        for (const int rows : kRows) {
            const SignedIn me = account(QStringLiteral("Owner of %1").arg(rows));
            m_withChats.insert(rows, me);
            if (rows == 0)
                continue;
            // Messages go out through SocketService as the current user, so the app must become
            // this owner first.
            QVERIFY(becomeMe(me));
            for (int i = 0; i < rows; ++i)
                QVERIFY(SocketService::instance()->sendMessage(me.phone, people.at(i).phone,
                                                               QStringLiteral("Hello number %1").arg(i + 1)));
            // Waits up to 10 seconds until the server lists exactly rows chats for this owner.
            QTRY_COMPARE_WITH_TIMEOUT(historyLength(QStringLiteral("/chats/") + me.phone, me.token), rows, 10000);
        }

        m_talker = account(QStringLiteral("Talker"));
        QVERIFY(becomeMe(m_talker));
        for (const int rows : kRows) {
            const SignedIn peer = account(QStringLiteral("Peer of %1").arg(rows));
            m_peerWith.insert(rows, peer);
            // Each group has m_talker as creator and only the matching peer as a member, so its
            // history holds just these messages.
            const auto reply = m_server->post(QStringLiteral("/groups"),
                                              {{"name", QStringLiteral("Group of %1 messages").arg(rows)},
                                               {"creator", m_talker.phone},
                                               {"members", QJsonArray{peer.phone}}},
                                              m_talker.token);
            const QString group = reply.object().value(QStringLiteral("id")).toVariant().toString();
            QVERIFY(!group.isEmpty());
            m_groupWith.insert(rows, group);
            for (int i = 0; i < rows; ++i) {
                // Every fourth message (i = 3, 7, 11, …) is long. For 7 rows, message 4 is the
                // only wrapping one; for 13, messages 4, 8 and 12 are.
                const QString text = i % 4 == 3 ? QStringLiteral("A longer message that wraps over more than one "
                                                                 "line in a narrow window, number %1")
                                                      .arg(i + 1)
                                                : QStringLiteral("Message %1").arg(i + 1);
                QVERIFY(SocketService::instance()->sendMessage(m_talker.phone, peer.phone, text));
                // The same text goes to both the peer and the group, so chat and group chat show
                // equal histories for each count.
                QVERIFY(SocketService::instance()->sendGroupMessage(m_talker.phone, group, text));
            }
        }
        // Waiting happens after every send, and each history must hold exactly rows messages
        // before any case runs.
        for (const int rows : kRows) {
            QTRY_COMPARE_WITH_TIMEOUT(historyLength(QStringLiteral("/messages/%1/%2").arg(m_talker.phone,
                                                                                         m_peerWith[rows].phone),
                                                    m_talker.token),
                                      rows, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(historyLength(QStringLiteral("/group_messages/%1/%2").arg(m_groupWith[rows],
                                                                                              m_talker.phone),
                                                    m_talker.token),
                                      rows, 10000);
        }
    }

    // Each data row starts from an empty prefs file.
    void init() { m_prefs.fresh(); }

    void cleanupTestCase() { SocketService::instance()->disconnect(); }

    void lists_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("size");
        for (const QString &screen : {QStringLiteral("chat list"), QStringLiteral("chat"), QStringLiteral("group chat")})
            for (const int rows : kRows)
                for (const QSize &size : kSizes) {
                    QTest::addRow("%s, %d rows, %s", qPrintable(screen), rows, qPrintable(sizeName(size)))
                        << screen << rows << size;
                    // The second row repeats the same data. Only its tag differs, and check()
                    // reads the tag to switch language and theme.
                    if (size == kSizes.first() || size == kSizes.last())
                        QTest::addRow("%s, %d rows, %s, Arabic, dark", qPrintable(screen), rows,
                                      qPrintable(sizeName(size)))
                            << screen << rows << size;
                }
    }

    void lists()
    {
        QFETCH(QString, screen);
        QFETCH(int, rows);
        QFETCH(QSize, size);
        if (screen == QLatin1String("chat list")) {
            const SignedIn me = m_withChats.value(rows);
            QVERIFY(becomeMe(me));
            // Capturing by reference is fine because check calls make inside this call, while me
            // is still alive.
            check([&] { return new ChatListPage(me.phone, me.name); }, size);
        } else {
            // Chat and group chat cases are all seen as m_talker, who owns every seeded
            // conversation.
            QVERIFY(becomeMe(m_talker));
            if (screen == QLatin1String("chat")) {
                const SignedIn peer = m_peerWith.value(rows);
                check([&] { return new ChatPage(m_talker.phone, peer.phone, peer.name); }, size);
            } else {
                check(
                    [&] {
                        return new GroupChatPage(m_talker.phone, m_groupWith.value(rows),
                                                 QStringLiteral("Group of %1 messages").arg(rows));
                    },
                    size);
            }
        }
    }

    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QSize>("size");
        for (const char *screen : {"settings", "privacy", "language", "profile", "app lock", "blocked",
                                   "status tab", "calls tab", "sticker packs", "group info", "contact", "new chat"})
            for (const QSize &size : kSizes) {
                QTest::addRow("%s, %s", screen, qPrintable(sizeName(size))) << QString::fromLatin1(screen) << size;
                if (size == kSizes.first() || size == kSizes.last())
                    QTest::addRow("%s, %s, Arabic, dark", screen, qPrintable(sizeName(size)))
                        << QString::fromLatin1(screen) << size;
            }
    }

    void screens()
    {
        QFETCH(QString, screen);
        QFETCH(QSize, size);
        QVERIFY(becomeMe(m_talker));
        const QString me = m_talker.phone;
        // The contact and group-info cases use the conversations with 13 messages.
        const SignedIn peer = m_peerWith.value(13);
        // The keys match the screen names written by screens_data one for one.
        const QHash<QString, std::function<QWidget *()>> make{
            {QStringLiteral("settings"), [&] { return new SettingsPage(me); }},
            {QStringLiteral("privacy"), [] { return new PrivacyPage; }},
            {QStringLiteral("language"), [] { return new LanguagePage; }},
            {QStringLiteral("profile"), [&] { return new ProfilePage(me); }},
            {QStringLiteral("app lock"), [] { return new AppLockPage; }},
            {QStringLiteral("blocked"), [] { return new BlockedPage; }},
            {QStringLiteral("status tab"), [&] { return new StatusTab(me, m_talker.name); }},
            {QStringLiteral("calls tab"), [] { return new CallsTab; }},
            {QStringLiteral("sticker packs"), [] { return new StickerPacksPage; }},
            {QStringLiteral("group info"), [&] { return new GroupInfoPage(me, m_groupWith.value(13)); }},
            {QStringLiteral("contact"), [&] { return new ContactPage(peer.phone, peer.name); }},
            {QStringLiteral("new chat"), [&] { return new NewChatPage(me); }},
        };
        check(make.value(screen), size);
    }
};

QTEST_MAIN(SizeSweepTest)
#include "size_sweep_test.moc"
