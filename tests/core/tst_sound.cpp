// The sound service with a fake player: message tones, the call sound state machine,
// user tunes (naming, numbering) and what is reported to the server.
#include "core/app_host.h"
#include "core/config.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "fake_host.h"
#include "fake_player.h"
#include "http_stub.h"
#include "core/prefs.h"
#include "core/sound_service.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// How long a user tune preview may play before it is stopped, passed to setTimings.
constexpr int kTuneStopMs = 80;
// How long a group ring lasts before it ends itself, also passed to setTimings;
// groupRingEndsItselfAndSkipsMutedGroups waits for it.
constexpr int kGroupRingMs = 150;

} // namespace

// Exercises the singleton SoundService with fake players, a fake file picker, an HTTP stub
// standing in for the server, and assets resolved under /assets/. init resets the service and
// gives each test a fresh prefs file, so the tunes, chats and defaults set here start empty. The
// players' logs record stop and play calls in order.
class TestSound : public QObject {
    Q_OBJECT

private:
    SoundService *s = SoundService::instance();

    // Both casts assume the players came from the FakePlayback installed in init; either may be
    // null before anything has played.
    FakePlayer *messagePlayer() { return static_cast<FakePlayer *>(s->messagePlayer()); }
    FakePlayer *callPlayer() { return static_cast<FakePlayer *>(s->callPlayer()); }

    // Creates a small file under files/ in the temporary folder, making missing folders on the
    // way. Tunes need a real file, and removeTune and load are checked by whether that file still
    // exists.
    QString makeFile(const QString &name)
    {
        const QString path = m_dir.filePath(QStringLiteral("files/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("RIFF....WAVE");
        return path;
    }
    // Tune i gets id 1000+i, name t<i> and file tune<i>.wav. It is addressed by index 100+i, so
    // the first tune is 100, which plays tune0.wav in messageTone.
    void addTunes(int n)
    {
        for (int i = 0; i < n; ++i)
            s->tunes.append(CustomTune{QString::number(1000 + i), QStringLiteral("t%1").arg(i),
                                       makeFile(QStringLiteral("tune%1.wav").arg(i)), std::nullopt});
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // A new prefs file per test, so a config saved by one test is never loaded by another.
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_fileNo)));
        // With no profile prefix, the config is stored under the plain key sound_cfg.
        Store::profilePrefix.clear();
        facilities::setForTesting(&m_playback);
        facilities::setForTesting(&m_files);
        // An empty folder restores the system documents folder, which
        // addTuneCopiesIntoTheProfilesFolder overrides.
        documents::setFolderForTesting({});
        s->resetForTesting();
        // Built-in sounds resolve under /assets/, so the logs show short names such as msg_1.wav.
        s->setAssetResolver([](const QString &relative) { return QUrl::fromLocalFile(QStringLiteral("/assets/") + relative); });
        s->setTimings(kTuneStopMs, kGroupRingMs, 30);
        // Marks the service as loaded without reading prefs, so the tunes and chats set by each
        // test are used as they are.
        s->loaded = true;
        m_stub = std::make_unique<HttpStub>();
        // Mute reports go to the stub, which records each request.
        config::setServerUrl(m_stub->url());
    }

    // Built-in tone index n plays msg_{n+1}.wav. A chat tone of -1 follows the default, so default
    // 3 plays msg_4.wav. Index 7 still asks for msg_8.wav, while 105 with only one tune falls back
    // to msg_1.wav. A muted chat logs nothing at all, not even a stop.
    void messageTone_data()
    {
        QTest::addColumn<int>("defaultTone");
        QTest::addColumn<int>("chatTone");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("default tone") << 0 << -1 << false << QStringList{"stop", "play msg_1.wav once"};
        QTest::newRow("chat follows a changed default") << 3 << -1 << false << QStringList{"stop", "play msg_4.wav once"};
        QTest::newRow("chat's own tone") << 0 << 2 << false << QStringList{"stop", "play msg_3.wav once"};
        QTest::newRow("stray index asks for its file") << 0 << 7 << false << QStringList{"stop", "play msg_8.wav once"};
        QTest::newRow("missing tune falls back to the first") << 0 << 105 << false
                                                              << QStringList{"stop", "play msg_1.wav once"};
        QTest::newRow("user tune plays its file") << 0 << 100 << false << QStringList{"stop", "play tune0.wav once"};
        QTest::newRow("muted chat plays nothing") << 0 << 2 << true << QStringList{};
    }

    void messageTone()
    {
        QFETCH(int, defaultTone);
        QFETCH(int, chatTone);
        QFETCH(bool, muted);
        QFETCH(QStringList, expected);
        addTunes(1);
        s->defaultTone = defaultTone;
        // The fields are mute, tone and ring, in that order; ring -1 leaves the default.
        s->chats.insert(QStringLiteral("4915550001"), ChatSound{muted, chatTone, -1});
        s->onMessage(QStringLiteral("4915550001"));
        QCOMPARE(messagePlayer()->log, expected);
    }

    // A user tune preview arms the stop timer, and a later built-in tone disarms it, so the
    // built-in tone is never cut off.
    void userTuneStopsAfterItsLimitUnlessANewToneCame()
    {
        addTunes(1);
        s->previewTone(100);
        QVERIFY(s->tuneStopTimer().isActive());
        // After kTuneStopMs the service stops the user tune on its own.
        QTRY_COMPARE(messagePlayer()->log, (QStringList{"stop", "play tune0.wav once", "stop"}));

        messagePlayer()->log.clear();
        s->previewTone(100);
        s->previewTone(1); // a built-in tone within the limit cancels the pending stop
        QVERIFY(!s->tuneStopTimer().isActive());
        // Waiting twice the limit proves that no late stop reaches the built-in tone.
        QTest::qWait(kTuneStopMs * 2);
        QCOMPARE(messagePlayer()->log,
                 (QStringList{"stop", "play tune0.wav once", "stop", "play msg_2.wav once"}));
    }

    void callSoundStateMachine()
    {
        // Ring index n plays ring_{n+1}.wav, so the group's ring 2 plays ring_3.wav and the chat's
        // ring 1 plays ring_2.wav.
        s->chats.insert(QStringLiteral("g:7"), ChatSound{false, -1, 2});
        s->chats.insert(QStringLiteral("4915550001"), ChatSound{true, -1, 1}); // muted chat

        s->startGroupRing(QStringLiteral("g:7"));
        QCOMPARE(s->callSound(), QStringLiteral("gring"));
        // Call sounds loop until they are stopped, unlike message tones, which play once.
        QCOMPARE(callPlayer()->log, (QStringList{"stop", "play ring_3.wav loop"}));

        // A call ring replaces the group ring, also for a muted chat.
        s->startRing(QStringLiteral("4915550001"));
        QCOMPARE(s->callSound(), QStringLiteral("ring"));
        // Only a call ring starts the vibration timer.
        QVERIFY(s->vibrationTimer().isActive());
        s->startRing(QStringLiteral("4915550001")); // already ringing: ignored
        s->startGroupRing(QStringLiteral("g:7"));   // another call sound plays: ignored
        QCOMPARE(callPlayer()->log, (QStringList{"stop", "play ring_3.wav loop", "stop", "play ring_2.wav loop"}));

        // The group ring's timer then finds "ring" and leaves it.
        QTest::qWait(kGroupRingMs * 2);
        QCOMPARE(s->callSound(), QStringLiteral("ring"));
        // The log still has its four entries: the group ring's end did nothing.
        QCOMPARE(callPlayer()->log.size(), 4);

        // Stopping clears the state and the vibration timer together.
        s->stopCallSound();
        QCOMPARE(s->callSound(), QString());
        QVERIFY(!s->vibrationTimer().isActive());
        s->startRingback();
        s->startRingback();
        QCOMPARE(s->callSound(), QStringLiteral("ringback"));
        // The entries are the stop from stopCallSound, then the first ringback's stop and play;
        // the second ringback added nothing.
        QCOMPARE(callPlayer()->log.mid(4), (QStringList{"stop", "stop", "play ringback.wav loop"}));

        // A preview silences any call sound and plays once.
        s->previewRing(0);
        QCOMPARE(s->callSound(), QString());
        // The preview logs a stop and a single play of ring_1.wav, and leaves no call sound state.
        QCOMPARE(callPlayer()->log.mid(7), (QStringList{"stop", "play ring_1.wav once"}));
    }

    void groupRingEndsItselfAndSkipsMutedGroups()
    {
        // A muted group does not ring at all; no player is even asked for.
        s->chats.insert(QStringLiteral("g:8"), ChatSound{true, -1, -1});
        s->startGroupRing(QStringLiteral("g:8"));
        QCOMPARE(s->callSound(), QString());
        QVERIFY(!s->messagePlayer() || messagePlayer()->log.isEmpty());

        // g:9 has no chat entry, so it takes the default ring 1 and plays ring_2.wav.
        s->defaultRing = 1;
        s->startGroupRing(QStringLiteral("g:9"));
        QCOMPARE(s->callSound(), QStringLiteral("gring"));
        // The group ring ends on its own after kGroupRingMs, and its end logs a stop.
        QTRY_COMPARE(s->callSound(), QString());
        QCOMPARE(callPlayer()->log, (QStringList{"stop", "play ring_2.wav loop", "stop"}));
    }

    // Removing tune 101, the middle of three, deletes its file and shifts later tunes down, so 102
    // becomes 101. References to the removed tune fall back to the default: -1 for a chat's ring
    // and 0 for the default ring. Built-in index 2 and tune 100 are unchanged.
    void removingATuneRenumbers()
    {
        addTunes(3);
        const QString removedPath = s->tunes.at(1).path;
        s->defaultTone = 102;
        s->defaultRing = 101;
        s->chats.insert(QStringLiteral("a"), ChatSound{false, 102, 101});
        s->chats.insert(QStringLiteral("b"), ChatSound{false, 100, 2});
        s->removeTune(101);
        QCOMPARE(s->tunes.size(), 2);
        QVERIFY(!QFile::exists(removedPath));
        QCOMPARE(s->defaultTone, 101);
        QCOMPARE(s->defaultRing, 0);
        QCOMPARE(s->chat("a"), (ChatSound{false, 101, -1}));
        QCOMPARE(s->chat("b"), (ChatSound{false, 100, 2}));
        // With two tunes left, 102 is out of range, and nothing is removed.
        s->removeTune(102); // out of range now: ignored
        QCOMPARE(s->tunes.size(), 2);

        // Stored and read back.
        s->resetForTesting();
        // Reloading from prefs gives the renumbered values, which shows that removeTune stored its
        // result.
        s->load();
        QCOMPARE(s->defaultTone, 101);
        QCOMPARE(s->chat("a"), (ChatSound{false, 101, -1}));
    }

    void loadRenumbersForTunesWhoseFileIsGone()
    {
        addTunes(3);
        s->defaultTone = 102;
        s->chats.insert(QStringLiteral("a"), ChatSound{false, 102, 101});
        s->chats.insert(QStringLiteral("b"), ChatSound{false, 100, 3});
        // The saved config still lists three tunes; the middle tune's file is deleted only after
        // the save.
        s->save();
        QVERIFY(QFile::remove(s->tunes.at(1).path));
        s->resetForTesting();
        // Loading drops the tune whose file is gone and renumbers references the same way
        // removeTune does. Built-in index 3 in chat b is not a tune index and is left as it is.
        s->load();
        QCOMPARE(s->tunes.size(), 2);
        QCOMPARE(s->tunes.at(1).name, QStringLiteral("t2"));
        // The third tune is now 101, and it still is each chat's and the default's tone.
        QCOMPARE(s->defaultTone, 101);
        QCOMPARE(s->chat("a"), (ChatSound{false, 101, -1}));
        QCOMPARE(s->chat("b"), (ChatSound{false, 100, 3}));
    }

    void loadIsTolerant_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("vibrate");
        QTest::addColumn<QStringList>("chatKeys");
        // Defaults are tone 0 and vibrate true. Input that is not JSON leaves every default.
        QTest::newRow("not JSON") << "{" << 0 << true << QStringList{};
        QTest::newRow("vibrate only off when exactly false")
            << R"({"tone":2,"ring":1,"vibrate":0})" << 2 << true << QStringList{};
        QTest::newRow("vibrate false") << R"({"vibrate":false})" << 0 << false << QStringList{};
        // Parsing stops at the first bad field, so the later vibrate false is never read and stays
        // true.
        QTest::newRow("bad tone stops at once") << R"({"tone":"x","vibrate":false})" << 0 << true << QStringList{};
        // Chat a is kept, b is malformed and stops the loop, and c is never read.
        QTest::newRow("bad chat entry keeps those before it")
            << R"({"tone":3,"chats":{"a":{"tone":1},"b":"x","c":{"tone":2}}})" << 3 << true << QStringList{"a"};
        QTest::newRow("chats not an object") << R"({"tone":1,"chats":[1]})" << 1 << true << QStringList{};
    }

    void loadIsTolerant()
    {
        QFETCH(QString, stored);
        QFETCH(int, tone);
        QFETCH(bool, vibrate);
        QFETCH(QStringList, chatKeys);
        prefs::freshPrefs().setString(QStringLiteral("sound_cfg"), stored);
        s->resetForTesting();
        // A stale entry present before load must not survive it: load replaces the chats rather
        // than merging them.
        s->chats.insert(QStringLiteral("stale"), ChatSound{});
        s->load();
        // Loading counts as done even when the stored text was rejected.
        QVERIFY(s->loaded);
        QCOMPARE(s->defaultTone, tone);
        QCOMPARE(s->vibrate, vibrate);
        QCOMPARE(s->chats.keys(), chatKeys);
    }

    void muteOnlyWhenExactlyTrue()
    {
        // Mute must be exactly true, so mute 1 is not muted; a null tone reads as -1.
        prefs::freshPrefs().setString(QStringLiteral("sound_cfg"),
                                      R"({"chats":{"a":{"mute":1},"b":{"mute":true,"tone":null}}})");
        s->load();
        QCOMPARE(s->chat("a"), (ChatSound{false, -1, -1}));
        QCOMPARE(s->chat("b"), (ChatSound{true, -1, -1}));
    }

    void configKeepsItsKeyOrderPerProfile()
    {
        // A profile prefix turns the key into work2_sound_cfg.
        Store::profilePrefix = QStringLiteral("work2");
        s->defaultTone = 1;
        s->chats.insert(QStringLiteral("g:3"), ChatSound{true, 2, -1});
        s->tunes.append(CustomTune{QStringLiteral("17"), QStringLiteral("x"), QStringLiteral("/t/17_x.wav"), std::nullopt});
        s->save();
        // The exact string fixes the key order: tone, ring, vibrate, tunes, chats. A tune without
        // a uri is stored with uri null.
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("work2_sound_cfg")),
                 QStringLiteral(R"({"tone":1,"ring":0,"vibrate":true,"tunes":[{"id":"17","name":"x","path":"/t/17_x.wav","uri":null}],"chats":{"g:3":{"mute":true,"tone":2,"ring":-1}}})"));
    }

    void tuneNames_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<QString>("display");
        // The rows show '!' and 'é' replaced by '_', while letters, digits, space, '-',
        // parentheses and '.' are kept. The display name drops only the last extension, and an
        // empty pick becomes "tune".
        QTest::newRow("punctuation replaced") << "my song!.mp3" << "my song_.mp3" << "my song_";
        QTest::newRow("allowed punctuation") << "a-b (1).wav" << "a-b (1).wav" << "a-b (1)";
        QTest::newRow("non-ASCII letters replaced") << "café.ogg" << "caf_.ogg" << "caf_";
        QTest::newRow("only its extension") << ".mp3" << ".mp3" << "";
        QTest::newRow("last extension only") << "a.b.flac" << "a.b.flac" << "a.b";
        QTest::newRow("no extension") << "ring" << "ring" << "ring";
        QTest::newRow("nothing left") << "" << "tune" << "tune";
    }

    void tuneNames()
    {
        QFETCH(QString, picked);
        QFETCH(QString, clean);
        QFETCH(QString, display);
        QCOMPARE(SoundService::cleanTuneName(picked), clean);
        QCOMPARE(SoundService::tuneDisplayName(clean), display);
    }

    void addTuneCopiesIntoTheProfilesFolder()
    {
        Store::profilePrefix = QStringLiteral("work2");
        const QString docs = m_dir.filePath(QStringLiteral("docs"));
        documents::setFolderForTesting(docs);
        // A fake clock that starts at a fixed millisecond value and counts up by one on each read.
        qint64 now = 1700000000000;
        s->setClock([&now] { return now++; });
        const QString source = makeFile(QStringLiteral("my song!.mp3"));
        // The path the fake picker returns for the next selection.
        m_files.next = source;
        // One tune exists already, so the added one becomes index 101.
        addTunes(1);

        const auto index = QCoro::waitFor(s->addTune());
        QCOMPARE(index, std::optional<int>(101));
        const CustomTune &tune = s->tunes.at(1);
        // The copy goes to <documents>/tunes_<prefix>/<clock>_<clean name>; the first clock read
        // gives the file's prefix.
        QCOMPARE(tune.path, docs + QStringLiteral("/tunes_work2/1700000000000_my song_.mp3"));
        QVERIFY(QFile::exists(tune.path));
        QCOMPARE(tune.name, QStringLiteral("my song_"));
        // The second clock read gives the tune's id, one more than the file prefix.
        QCOMPARE(tune.id, QStringLiteral("1700000000001")); // the clock is read again
        QVERIFY(!tune.uri);
        QCOMPARE(s->toneName(101, false), QStringLiteral("my song_"));
        // Adding a tune saves the config under the profile's key.
        QVERIFY(prefs::freshPrefs().getString(QStringLiteral("work2_sound_cfg"))->contains(QStringLiteral("my song_")));

        m_files.next.clear();
        // An empty pick adds nothing and returns nullopt.
        QCOMPARE(QCoro::waitFor(s->addTune()), std::nullopt);
        QCOMPARE(s->tunes.size(), 2);
    }

    void toneNames_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<QString>("name");
        // Built-in tones have four names and rings three. Any index outside those, -1, and a tune
        // index with no tune all read "Default".
        QTest::newRow("pop") << 0 << false << "Pop";
        QTest::newRow("bell") << 3 << false << "Bell";
        QTest::newRow("soft") << 2 << true << "Soft";
        QTest::newRow("no fourth ring") << 3 << true << "Default";
        QTest::newRow("default") << -1 << false << "Default";
        QTest::newRow("tune") << 100 << true << "t0";
        QTest::newRow("missing tune") << 101 << false << "Default";
    }

    void toneNames()
    {
        QFETCH(int, index);
        QFETCH(bool, ring);
        QFETCH(QString, name);
        addTunes(1);
        QCOMPARE(s->toneName(index, ring), name);
    }

    void muteReportsToTheServer()
    {
        addTunes(1);
        const QString chat = QStringLiteral("4915550001");
        // A mute change is sent to the server at once.
        s->setChat(chat, ChatSound{true, -1, -1});
        QTRY_COMPARE(m_stub->requests().size(), 1);
        s->setChat(chat, ChatSound{true, -1, 2}); // ring alone: stored, not reported
        QCOMPARE(s->chat(chat).ring, 2);
        // Unmuting with user tune 100 is reported as tone -1 with an empty channel, since that
        // tune has no uri.
        s->setChat(chat, ChatSound{false, 100, 2});
        s->defaultTone = 3;
        // The default tone is reported under the key "*".
        s->syncDefaultTone();
        QTRY_COMPARE(m_stub->requests().size(), 3);
        QStringList bodies;
        for (const auto &r : m_stub->requests()) {
            QCOMPARE(r.path, QByteArray("/push/mute"));
            QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
            bodies << QString::fromUtf8(r.body);
        }
        bodies.sort(); // the three requests race each other
        QCOMPARE(bodies, (QStringList{R"({"key":"*","tone":3,"channel":""})",
                                      R"({"key":"4915550001","muted":false,"tone":-1,"channel":""})",
                                      R"({"key":"4915550001","muted":true,"tone":-1,"channel":""})"}));
        // The ring, though never reported, is stored locally.
        QVERIFY(prefs::freshPrefs().getString(QStringLiteral("sound_cfg"))->contains(R"("ring":2)"));
    }

    void channelOnlyForTunesWithARegisteredSound()
    {
        addTunes(2);
        // Only the second tune has a registered sound uri.
        s->tunes[1].uri = QStringLiteral("content://x");
        QCOMPARE(s->channelOf(3), QString());
        QCOMPARE(s->channelOf(100), QString());
        // A channel is "ct_" plus the tune's id, and only for a tune with a uri; built-ins and
        // tunes without a uri get none.
        QCOMPARE(s->channelOf(101), QStringLiteral("ct_1001"));
        // A user tune is reported as tone -1, with its channel naming the sound.
        QCOMPARE(s->muteSettingBody("k", true, 101), QByteArray(R"({"key":"k","muted":true,"tone":-1,"channel":"ct_1001"})"));
    }

    void everyBuiltInSoundIsShipped()
    {
        // The names the indexes ask for exist in the asset tree.
        s->setAssetResolver([](const QString &relative) {
            // Points the resolver at the source tree's real assets instead of /assets/.
            return QUrl::fromLocalFile(QStringLiteral(PALVO_TEST_SOURCE_DIR) + QStringLiteral("/assets/") + relative);
        });
        QStringList sources;
        // Four built-in tones and three rings, matching the names in toneNames.
        for (int i = 0; i < 4; ++i)
            sources << s->soundOf(i, false).toLocalFile();
        for (int i = 0; i < 3; ++i)
            sources << s->soundOf(i, true).toLocalFile();
        for (const auto &path : sources)
            QVERIFY2(QFileInfo(path).size() > 1000, qPrintable(path));
        s->startRingback();
        QCOMPARE(callPlayer()->log.last(), QStringLiteral("play ringback.wav loop"));
        QVERIFY(QFile::exists(QStringLiteral(PALVO_TEST_SOURCE_DIR) + QStringLiteral("/assets/sounds/ringback.wav")));
    }

    void playErrorsAreLogged()
    {
        s->previewTone(0);
        // The error text is expected verbatim as a debug message; an unexpected message would fail
        // the test.
        QTest::ignoreMessage(QtDebugMsg, "tone failed: cannot decode");
        emit messagePlayer()->errorOccurred(QStringLiteral("cannot decode"));
        s->startRing(QStringLiteral("x"));
        QTest::ignoreMessage(QtDebugMsg, "ring failed: no device");
        emit callPlayer()->errorOccurred(QStringLiteral("no device"));
        QCOMPARE(s->callSound(), QStringLiteral("ring")); // a failed play keeps the state
    }

    // The playback facility's module loads on first use, off the UI thread: a tone or a ring
    // asked meanwhile neither waits for it (no blocking lookup) nor is lost; it plays once
    // the facility is there, the latest of each player's sounds only, and a call sound
    // stopped meanwhile never starts.
    void soundsAskedBeforeThePlaybackFacilityLoadsPlayOnceItHas_data()
    {
        QTest::addColumn<bool>("stopCallFirst");
        QTest::addColumn<QStringList>("messageLog");
        QTest::addColumn<QStringList>("callLog");
        QTest::newRow("tone and ring") << false << QStringList{"stop", "play msg_2.wav once"}
                                       << QStringList{"stop", "play ring_1.wav loop"};
        QTest::newRow("ring stopped while loading") << true << QStringList{"stop", "play msg_2.wav once"}
                                                    << QStringList{};
    }
    void soundsAskedBeforeThePlaybackFacilityLoadsPlayOnceItHas()
    {
        QFETCH(bool, stopCallFirst);
        QFETCH(QStringList, messageLog);
        QFETCH(QStringList, callLog);
        palvo::test::FakeHost host;
        // The host publishes the fake playback on the audio playback channel but holds each
        // request until answerHeld.
        host.published.insert(QString::fromLatin1(palvo::facility::kAudioPlayback), &m_playback);
        host.holdRequests = true;
        // Clears the test overrides set in init, so the facility can only come from the host.
        facilities::resetForTesting();
        setAppHost(&host);
        // Restores the host on any exit, including a failed check, so later tests do not use this
        // local host.
        const auto restore = qScopeGuard([] { setAppHost(nullptr); });

        s->chats.insert(QStringLiteral("4915550002"), ChatSound{false, 1, -1});
        s->onMessage(QStringLiteral("4915550001"));
        // Chat 4915550002 has tone 1, so msg_2.wav is the tone that finally plays.
        s->onMessage(QStringLiteral("4915550002")); // the newer tone replaces the waiting one
        s->startRing(QStringLiteral("4915550001"));
        QCOMPARE(s->callSound(), QStringLiteral("ring"));
        if (stopCallFirst)
            s->stopCallSound();
        QVERIFY(host.asked.isEmpty()); // nothing waited for the module
        QCOMPARE(host.heldCount(), 1); // one request for both players

        // Answering creates both players at once. The waiting tone plays, and the ring plays
        // unless it was stopped meanwhile.
        host.answerHeld();
        QCOMPARE(messagePlayer()->log, messageLog);
        QCOMPARE(callPlayer()->log, callLog);

        // Loaded: the next tone plays at once.
        s->onMessage(QStringLiteral("4915550001"));
        // The new tone follows the two entries logged when the facility arrived.
        QCOMPARE(messagePlayer()->log.mid(2), (QStringList{"stop", "play msg_1.wav once"}));
    }

    // A player that has gone quiet is let go (its pipeline and streaming threads with it)
    // after a while; one that plays again in time is kept, and the next sound makes a new
    // one. A call's player goes the same way once its sound is stopped.
    void quietPlayersAreLetGoAndMadeAgain()
    {
        // A 120 ms release delay keeps the test short; the guard puts back 10000 ms even if a
        // check fails.
        s->setPlayerReleaseMs(120);
        const auto restore = qScopeGuard([this] { s->setPlayerReleaseMs(10000); });
        s->onMessage(QStringLiteral("4915550001"));
        QPointer<FakePlayer> first = messagePlayer();
        QVERIFY(first);
        // Simulates the end of playback, which starts the release countdown.
        first->finish();
        QTest::qWait(40);
        // Playing again at 40 ms, before 120 ms have passed, keeps the same player.
        s->onMessage(QStringLiteral("4915550001")); // again in time: the same player
        QTest::qWait(200);
        QCOMPARE(messagePlayer(), first.data());
        QCOMPARE(first->log, (QStringList{"stop", "play msg_1.wav once", "stop", "play msg_1.wav once"}));

        first->finish();
        // Left quiet past the delay, the player is deleted, which the QPointer observes.
        QTRY_VERIFY(first.isNull());
        s->onMessage(QStringLiteral("4915550001"));
        // The next tone makes a new player, whose log starts empty.
        QVERIFY(messagePlayer());
        QCOMPARE(messagePlayer()->log, (QStringList{"stop", "play msg_1.wav once"}));

        s->startRingback();
        QPointer<FakePlayer> call = callPlayer();
        QTest::qWait(200);
        QVERIFY2(call, "a looping call sound is never let go");
        s->stopCallSound();
        // The call player is released only after its looping sound is stopped.
        QTRY_VERIFY(call.isNull());
    }

    // Without any playback here, a tone is dropped quietly, once the answer says so.
    void aToneWithoutPlaybackIsDropped()
    {
        // The host publishes nothing, so the held request is answered with no playback facility.
        palvo::test::FakeHost host;
        host.holdRequests = true;
        facilities::resetForTesting();
        setAppHost(&host);
        const auto restore = qScopeGuard([] { setAppHost(nullptr); });
        s->onMessage(QStringLiteral("4915550001"));
        QTest::ignoreMessage(QtDebugMsg, "tone failed: no audio player");
        // Answering logs the failure, and no message player is ever made.
        host.answerHeld();
        QVERIFY(!s->messagePlayer());
    }

private:
    QTemporaryDir m_dir;
    // Installed in init and published by the local hosts in the deferred-load tests.
    FakePlayback m_playback;
    // The fake file picker that addTune reads; its next field is the path it returns.
    FakeFileSelection m_files;
    int m_fileNo = 0;
    // Recreated in each init, so request counts start at zero.
    std::unique_ptr<HttpStub> m_stub;
};

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
