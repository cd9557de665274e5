// The sound settings pages with a recording player and a stub server: each mute change is
// reported (mute, unmute, mute: three), the picker previews and stores, deleting a tune
// moves the selection and renumbers what the page shows and stores afterwards, a new tune
// is selected and previewed, and the chat subtitle's template translates the tone name.
#include "settings/sound_settings_page.h"

#include "core/config.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/sound_service.h"
#include "settings/settings_rows.h"
#include "widgets/text.h"
#include "toolkit/testing/overlay_driver.h"

#include "settings_fixture.h"
#include "user_input.h"

#include <fake_player.h>
#include <http_stub.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QToolButton>

using settings_rows::Row;
namespace input = palvo::test::input;

// Each test opens the chat or global sound page in a fresh window and drives it with clicks and
// keys. The checks then read the shared SoundService state, the players' logs, the stored prefs,
// and the requests that reached the HTTP stub.
class TestSoundSettingsPage : public QObject {
    Q_OBJECT

    palvo::test::PrefsSandbox m_prefs;
    // Temporary directory, removed with the test object, that holds the picked sound files and the
    // documents folder.
    QTemporaryDir m_docs;
    FakePlayback m_playback;
    FakeFileSelection m_files;
    std::unique_ptr<HttpStub> m_stub;
    std::unique_ptr<SettingsWindow> m_window;
    // The shared service singleton; init and cleanup reset it, so tune lists and choices do not
    // leak between tests.
    SoundService *s = SoundService::instance();
    // The chat key, which also appears as "key" in the expected mute request bodies.
    const QString kChat = QStringLiteral("491518000001");

    // Read as FakePlayer objects to reach their log of play and stop calls; used only after init
    // has installed m_playback.
    FakePlayer *messagePlayer() { return static_cast<FakePlayer *>(s->messagePlayer()); }
    FakePlayer *callPlayer() { return static_cast<FakePlayer *>(s->callPlayer()); }

    // Creates the parent folder and writes a short placeholder, so the file exists wherever the
    // page checks for it. The path is returned even if the file could not be opened.
    QString makeFile(const QString &name)
    {
        const QString path = m_docs.filePath(QStringLiteral("picked/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("RIFF....WAVE");
        return path;
    }

    /// Stored tunes t0, t1, ... whose files exist (the page's load keeps them).
    void storeTunes(int n)
    {
        for (int i = 0; i < n; ++i)
            s->tunes.append(CustomTune{QString::number(1000 + i), QStringLiteral("t%1").arg(i),
                                       makeFile(QStringLiteral("tune%1.wav").arg(i)), std::nullopt});
        s->save();
    }

    // The chat page for kChat, or the global page when no chat key is given.
    SoundSettingsPage *openPage(bool chat)
    {
        return m_window->open(chat ? new SoundSettingsPage(kChat, QStringLiteral("Ann"))
                                   : new SoundSettingsPage(std::nullopt, QStringLiteral("Notifications & sounds")));
    }

    static Row *row(QWidget *page, const QString &name) { return page->findChild<Row *>(name); }

    /// Clicks w where it shows (scrolled to first), through the window.
    static void tap(QWidget *w) { QVERIFY(input::clickOn(w)); }

    /// Clicks the open picker's button (by its objectName).
    static bool answer(const QString &button) { return input::clickOn(tk::testing::findAction(button)); }

    /// The picker of the row, open.
    QWidget *openPicker(QWidget *page, const QString &rowName)
    {
        // Null if the row cannot be clicked or no overlay appears, so callers can verify the
        // picker before using it.
        if (!input::clickOn(row(page, rowName)) || !tk::testing::waitForOverlay())
            return nullptr;
        return tk::testing::topOverlay();
    }

    // Choices are named "tone_" plus their index: -1 is Default, 0 and up the built-in sounds, 100
    // and up the stored tunes.
    static Row *choice(QWidget *picker, int index)
    {
        return picker->findChild<Row *>(QStringLiteral("tone_%1").arg(index));
    }

    // The bodies of all requests to /push/mute that the stub has received so far, in arrival
    // order.
    QStringList muteBodies() const
    {
        QStringList out;
        for (const auto &r : m_stub->requests()) {
            if (r.path == "/push/mute")
                out << QString::fromUtf8(r.body);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_docs.isValid());
    }

    // The asset resolver maps built-in sounds under /assets/, so the player logs show plain file
    // names such as msg_2.wav. The stub serves as the server, and the window is built last, after
    // every facility is in place.
    void init()
    {
        resetAppState(m_prefs);
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        AppLang::set(QString());
        documents::setFolderForTesting(m_docs.filePath(QStringLiteral("documents")));
        facilities::setForTesting(&m_playback);
        facilities::setForTesting(&m_files);
        s->resetForTesting();
        s->setAssetResolver([](const QString &relative) { return QUrl::fromLocalFile(QStringLiteral("/assets/") + relative); });
        m_stub = std::make_unique<HttpStub>();
        config::setServerUrl(m_stub->url());
        Session::token = QStringLiteral("t");
        m_window = std::make_unique<SettingsWindow>();
    }

    void cleanup()
    {
        m_window.reset();
        s->resetForTesting();
        facilities::resetForTesting();
        documents::setFolderForTesting({});
        AppLang::set(QString());
        Session::token.reset();
        QCoreApplication::processEvents();
    }

    // Each tap flips the switch and the stored mute state at once; the three requests are then
    // awaited together.
    void muteUnmuteMuteReportsEachChange()
    {
        auto *page = openPage(true);
        auto *mute = row(page, QStringLiteral("muteRow"));
        QVERIFY(!mute->isChecked());
        for (bool expected : {true, false, true}) {
            tap(mute);
            QCOMPARE(mute->isChecked(), expected);
            QCOMPARE(s->chat(kChat).mute, expected);
        }
        QTRY_COMPARE(muteBodies().size(), 3);
        QStringList bodies = muteBodies();
        bodies.sort(); // three requests race each other
        const QString off = QStringLiteral(R"({"key":"491518000001","muted":false,"tone":-1,"channel":""})");
        const QString on = QStringLiteral(R"({"key":"491518000001","muted":true,"tone":-1,"channel":""})");
        // After sorting, the one body with muted false comes first, because "false" sorts before
        // "true"; the two muted bodies follow.
        QCOMPARE(bodies, (QStringList{off, on, on}));
    }

    // On the global page there is no Default choice and the first sound starts selected. Tapping
    // choice 1 previews msg_2.wav, and OK stores tone 1, updates the subtitle, saves the prefs and
    // sends one report with the key "*".
    void globalToneIsPreviewedStoredAndReported()
    {
        auto *page = openPage(false);
        QCOMPARE(row(page, QStringLiteral("toneRow"))->subtitle()->shownText(), QStringLiteral("Pop"));
        QWidget *picker = openPicker(page, QStringLiteral("toneRow"));
        QVERIFY(picker);
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Message tone"));
        QCOMPARE(static_cast<tk::Overlay *>(picker)->panel()->width(), 320);
        QVERIFY(!choice(picker, -1)); // no "Default" for the defaults themselves
        QVERIFY(choice(picker, 0)->isChecked());
        tap(choice(picker, 1));
        QCOMPARE(messagePlayer()->log.last(), QStringLiteral("play msg_2.wav once"));
        QVERIFY(answer(QStringLiteral("toneOk")));
        QTRY_COMPARE(s->defaultTone, 1);
        QCOMPARE(row(page, QStringLiteral("toneRow"))->subtitle()->shownText(), QStringLiteral("Chime"));
        QVERIFY(prefs::freshPrefs().getString(Store::k(QStringLiteral("sound_cfg")))->startsWith(R"({"tone":1,)"));
        QTRY_COMPARE(muteBodies(), QStringList{R"({"key":"*","tone":1,"channel":""})"});
    }

    // Choice 2 previews ring_3.wav on the call player. The stored ring is then changed behind the
    // picker's back, so after Cancel an unchanged value of 1 proves that Cancel wrote nothing.
    void ringtonePreviewEndsWithThePicker()
    {
        auto *page = openPage(false);
        QWidget *picker = openPicker(page, QStringLiteral("ringRow"));
        QVERIFY(picker);
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("Ringtone"));
        tap(choice(picker, 2));
        QCOMPARE(callPlayer()->log.last(), QStringLiteral("play ring_3.wav once"));
        s->defaultRing = 1;
        QVERIFY(answer(QStringLiteral("toneCancel")));
        QTRY_COMPARE(callPlayer()->log.last(), QStringLiteral("stop"));
        QTest::qWait(20);
        QCOMPARE(s->defaultRing, 1); // Cancel stores nothing
        // Waits so a late report would have arrived before the check that none was sent.
        QTest::qWait(50);
        QCOMPARE(muteBodies(), QStringList{});
    }

    void deletingTheSelectedTune_data()
    {
        QTest::addColumn<bool>("chat");
        QTest::addColumn<int>("after");
        QTest::newRow("global: the first built-in sound") << false << 0;
        QTest::newRow("chat: Default") << true << -1;
    }

    // Selects the second stored tune (choice 101) and deletes it from its own row; the selection
    // falls back as in the selectionAfterDelete rows, and OK stores that fallback.
    void deletingTheSelectedTune()
    {
        QFETCH(bool, chat);
        QFETCH(int, after);
        storeTunes(2);
        if (chat)
            s->setChat(kChat, ChatSound{false, 101, -1});
        else
            s->defaultTone = 101;
        s->save();
        auto *page = openPage(chat);
        QWidget *picker = openPicker(page, QStringLiteral("toneRow"));
        QVERIFY(choice(picker, 101)->isChecked());
        tap(choice(picker, 101)->findChild<QToolButton *>(QStringLiteral("deleteTune")));
        QCOMPARE(s->tunes.size(), 1);
        QTRY_VERIFY(!choice(picker, 101));
        QVERIFY(choice(picker, after)->isChecked());
        QVERIFY(answer(QStringLiteral("toneOk")));
        QTRY_COMPARE(chat ? s->chat(kChat).tone : s->defaultTone, after);
    }

    // The selection follows its tune; after Cancel the page shows, and later stores, the
    // renumbered value, never the index the tune had before.
    void deletingAnEarlierTuneRenumbers()
    {
        storeTunes(3);
        // Not muted, with tone 102 (t2) and ring 101 (t1); deleting tune 100 (t0) below must shift
        // both down by one.
        s->setChat(kChat, ChatSound{false, 102, 101});
        auto *page = openPage(true);
        QCOMPARE(row(page, QStringLiteral("toneRow"))->subtitle()->shownText(), QStringLiteral("t2"));
        QWidget *picker = openPicker(page, QStringLiteral("toneRow"));
        tap(choice(picker, 100)->findChild<QToolButton *>(QStringLiteral("deleteTune")));
        QTRY_VERIFY(!choice(picker, 102));
        QVERIFY(choice(picker, 101)->isChecked());
        QCOMPARE(choice(picker, 101)->title()->shownText(), QStringLiteral("t2"));
        QVERIFY(answer(QStringLiteral("toneCancel")));
        QTest::qWait(50); // the page's waiter runs on a later turn
        QCOMPARE(s->chat(kChat), (ChatSound{false, 101, 100}));
        QCOMPARE(row(page, QStringLiteral("toneRow"))->subtitle()->shownText(), QStringLiteral("t2"));
        QCOMPARE(row(page, QStringLiteral("ringRow"))->subtitle()->shownText(), QStringLiteral("t1"));
        // Muting later writes the renumbered tone and ring together with the new mute state.
        tap(row(page, QStringLiteral("muteRow")));
        QCOMPARE(s->chat(kChat), (ChatSound{true, 101, 100}));
    }

    // The next picked file is an mp3 named with a space; its title drops the extension, and the
    // new tune becomes choice 100, is selected and is previewed.
    void anAddedTuneIsSelectedAndPreviewed()
    {
        m_files.next = makeFile(QStringLiteral("My Song.mp3"));
        auto *page = openPage(true);
        QWidget *picker = openPicker(page, QStringLiteral("toneRow"));
        QVERIFY(choice(picker, -1)->isChecked());
        tap(picker->findChild<Row *>(QStringLiteral("addTune")));
        QTRY_VERIFY(choice(picker, 100));
        QTRY_VERIFY(choice(picker, 100)->isChecked());
        QCOMPARE(choice(picker, 100)->title()->shownText(), QStringLiteral("My Song"));
        QVERIFY(messagePlayer()->log.last().startsWith(QStringLiteral("play ")));
        QVERIFY(messagePlayer()->log.last().endsWith(QStringLiteral("My Song.mp3 once")));
        QVERIFY(answer(QStringLiteral("toneOk")));
        QTRY_COMPARE(s->chat(kChat).tone, 100);
    }

    void chatSubtitleTranslatesTheToneName_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("English") << "en";
        QTest::newRow("Malayalam") << "ml";
        QTest::newRow("Arabic") << "ar";
    }

    // English is compared with the literal text; other languages build the expected subtitle from
    // their translated template, with "#" replaced by the translated tone name.
    void chatSubtitleTranslatesTheToneName()
    {
        QFETCH(QString, lang);
        AppLang::set(lang);
        s->defaultTone = 1; // Chime
        s->save();
        auto *page = openPage(true);
        const QString expected =
            lang == QLatin1String("en")
                ? QStringLiteral("Default (Chime)")
                : i18n::value(lang, "Default (#)").replace(QLatin1Char('#'), i18n::value(lang, "Chime"));
        QCOMPARE(row(page, QStringLiteral("toneRow"))->subtitle()->shownText(), expected);
    }

    // "Pop", the first message tone, stayed English in every language while the other
    // tone names were translated.
    void builtInTonesAreTranslated_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("Malayalam") << "ml";
        QTest::newRow("Tamil") << "ta";
        QTest::newRow("Hindi") << "hi";
        QTest::newRow("Arabic") << "ar";
    }
    // Each of the four built-in names must be non-empty and differ from its English text in every
    // listed language, the first tone included.
    void builtInTonesAreTranslated()
    {
        QFETCH(QString, lang);
        AppLang::set(lang);
        auto *page = openPage(false);
        const QStringList english{"Pop", "Chime", "Drop", "Bell"};
        QCOMPARE(row(page, QStringLiteral("toneRow"))->subtitle()->shownText(), i18n::value(lang, "Pop"));
        QWidget *picker = openPicker(page, QStringLiteral("toneRow"));
        QVERIFY(picker);
        for (int i = 0; i < english.size(); ++i) {
            const QString shown = choice(picker, i)->title()->shownText();
            QVERIFY2(!shown.isEmpty() && shown != english.at(i),
                     qPrintable(english.at(i) + " shows as " + shown));
        }
        QVERIFY(answer(QStringLiteral("toneCancel")));
    }

    // Tab reaches the switch and Space flips it. The new value is in the service and in the stored
    // prefs at once, with no confirming step.
    void vibrateIsStoredAtOnce()
    {
        auto *page = openPage(false);
        auto *vibrate = row(page, QStringLiteral("vibrateRow"));
        QVERIFY(vibrate->isChecked());
        // By keyboard: Tab reaches the switch and Space flips it.
        for (int i = 0; i < 20 && QApplication::focusWidget() != vibrate; ++i)
            input::key(m_window->root(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), vibrate);
        input::key(m_window->root(), Qt::Key_Space);
        QVERIFY(!vibrate->isChecked());
        QVERIFY(!s->vibrate);
        QVERIFY(prefs::freshPrefs().getString(Store::k(QStringLiteral("sound_cfg")))->contains(R"("vibrate":false)"));
        // The global page shows the hint text and has no mute row, which only the chat page has.
        QVERIFY(page->findChild<Text *>(QStringLiteral("soundHint")));
        QVERIFY(!row(page, QStringLiteral("muteRow")));
    }
};

// Creates the application object and runs every private slot, with init and cleanup around each
// test function and each of its data rows.
QTEST_MAIN(TestSoundSettingsPage)
#include "tst_sound_settings_page.moc"
