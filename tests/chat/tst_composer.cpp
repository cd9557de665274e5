// The composer in a window of its own, against the development server, with another
// account (a Peer) on the receiving end: every kind arrives there in its exact text form,
// a reply travels with the first message, the size and type refusals stop before anything
// is read or uploaded, voice notes run on a fake recorder, and a message that cannot leave
// keeps the input, the photo and the reply.
#include "chat_fixture.h"
#include "composer_fakes.h"
#include "fake_host.h"
#include "dev_server.h"
#include "peer.h"
#include "relay_server.h"
#include "http_stub.h"
#include "overlay_input.h"

#include "chat/composer.h"
#include "chat/location_picker.h"
#include "core/api.h"
#include "core/app_host.h"
#include "core/config.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/map_config.h"
#include "core/outbox.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "widgets/message_field.h"
#include "widgets/text.h"

#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace chat_test;
namespace input = palvo::test::input;
using palvo::test::DevServer;
using palvo::test::Peer;
using palvo::test::SignedIn;

// Qt Test class for the composer. The server, the peer account and my sign-in are made once in
// initTestCase. The fakes are members that init installs as facilities before every test. Each
// test builds its own ChatWindow and Composer and checks what the peer receives.
class ComposerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> m_server;
    // The receiving account. Its recorded events ("new_message", "typing", "message_sent") are
    // what most assertions count, and init clears them so each test starts from zero.
    std::unique_ptr<Peer> m_peer;
    // My signed-in account; its phone is the sender in every config, and its token drives Session
    // and the socket.
    SignedIn m_me;
    // Holds every file that write and sparse make. A name used again in a later row or test is
    // overwritten, not added.
    QTemporaryDir m_dir;
    // Fake file picker: each test queues one list of paths in answers before attaching, and the
    // fake records the filters and whether multiple selection was asked for.
    FakeFiles m_files;
    // Fake recorder facility: device and failStart are reset in init, and last() gives the most
    // recent recorder it handed out.
    FakeRecording m_recording;
    // Fake geolocation, set only by stickerAndLocation; init does not reset it.
    FakeGeo m_geo;
    // A real 64×48 image, used wherever the composer must decode a photo and as the sticker's
    // bytes.
    QByteArray m_png = samplePng({64, 48}, QColor(0xFF3B7DD8));

    // Writes the bytes to the temporary directory. It aborts the whole run on an open failure or a
    // short write, because every later check assumes the file is there with exactly these bytes.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Makes a file of the given size by resizing, without writing data. The size refusals can then
    // use 50–60 MB files cheaply; only the size matters, since a refused file must not be read.
    QString sparse(const QString &name, qint64 size)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot size %s", qPrintable(path));
        return path;
    }
    // One-to-one composer to the peer, shown as "Peer"; groupConfiguration passes true in the
    // third field instead. The window owns the widget through add.
    Composer *composer(ChatWindow &window)
    {
        return window.add(new Composer(composer::configFor({m_me.phone, m_peer->phone(), false, QStringLiteral("Peer")})));
    }
    // The i-th "new_message" event's first argument. Tests call it only after waitFor has seen at
    // least i+1 arrivals, so index 0 is this test's first message.
    QJsonObject arrived(int i) const
    {
        return m_peer->events(QStringLiteral("new_message")).value(i).at(0).toObject();
    }
    /// A message of the peer's to me, as the list would hold it (to answer to).
    QJsonObject peerMessage(const QString &text)
    {
        // Counts before sending, so the wait below is for this message's confirmation and not an
        // earlier one.
        const int before = m_peer->count(QStringLiteral("message_sent"));
        m_peer->send(m_me.phone, text);
        // Returns an empty object on timeout; only photoWithCaptionCarriesTheReply checks for
        // that.
        if (!m_peer->waitFor(QStringLiteral("message_sent"), before + 1, 5000))
            return {};
        // The peer's own record of the message carries the id that a reply from me must point at.
        return m_peer->last(QStringLiteral("message_sent"));
    }
    static QString replyOf(const QJsonObject &m)
    {
        // Goes through QVariant so a numeric or a string id compares as the same text. A missing
        // "replyTo" gives an empty string, which tests read as "no reply".
        return m.value(QStringLiteral("replyTo")).toVariant().toString();
    }
    static bool matches(const QString &text, const QString &pattern)
    {
        // Anchors the pattern so the whole text must match: "[img]ab-12.png" matches
        // "\\[img\\][\\w-]+\\.png", but "x[img]ab-12.png" does not.
        return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(text).hasMatch();
    }
    // The bottom message's text. cleanup hides it after every test, so a test that expects "" is
    // checking that nothing was shown.
    static QString message() { return tk::testing::bottomMessage(); }

    /// The composer's button named name (English) clicked through the window.
    static bool press(Composer *c, const QString &name) { return input::click(c, i18n::tr(name)); }
    /// "Attach", then the sheet's entry (its text or object name).
    static bool attach(Composer *c, const QString &entry)
    {
        // The && chain stops at the first failure, so the sheet entry is never answered unless the
        // press worked and the overlay came up.
        return press(c, QStringLiteral("Attach")) && tk::testing::waitForOverlay() && input::answer(entry);
    }
    /// A click into the message field, then text typed there.
    static bool typeMessage(Composer *c, const QString &text)
    {
        // Finds the field by its translated accessible name, so the test fails if that name
        // changes.
        return input::retype(input::findByName(c, i18n::tr(QStringLiteral("Message"))), text);
    }

private slots:
    // A failed QVERIFY here ends the whole run, since every test needs the server, my session and
    // a connected peer.
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_me = m_server->signIn(QStringLiteral("919800000301"), QStringLiteral("Asha"));
        QVERIFY(m_me.isValid());
        m_peer = std::make_unique<Peer>(*m_server, QStringLiteral("919800000302"), QStringLiteral("Bala"));
        // The peer must be connected before any test, or its first arrivals could be missed.
        QVERIFY(m_peer->isValid() && m_peer->waitConnected());
        config::setServerUrl(m_server->baseUrl());
        Session::token = m_me.token;
    }

    // Runs before every test and undoes what tests change: refusals and
    // unsentMessageKeepsEverything point the server URL at a relay, and
    // socketDownQueuesAndSendsOnConnect disconnects the socket.
    void init()
    {
        config::setServerUrl(m_server->baseUrl());
        if (!SocketService::instance()->canSend())
            SocketService::instance()->connect(m_me.token);
        // Sending tests need a usable socket, so each test waits up to 5 s for it.
        QTRY_VERIFY_WITH_TIMEOUT(SocketService::instance()->canSend(), 5000);
        // Each cast picks the setForTesting overload for one facility interface, installing the
        // member fakes that cleanup removes again.
        facilities::setForTesting(static_cast<palvo::FileSelectionFacility *>(&m_files));
        facilities::setForTesting(static_cast<palvo::AudioRecordingFacility *>(&m_recording));
        facilities::setForTesting(static_cast<palvo::GeolocationFacility *>(&m_geo));
        // Clears the picker queue and restores the recorder defaults, so settings from
        // recordingCannotStart rows do not carry into the next test.
        m_files.answers.clear();
        m_files.filters.clear();
        m_recording.device = true;
        m_recording.failStart = false;
        // Makes arrived(0) this test's first message and the typing count start at zero.
        m_peer->clearEvents();
        // One real second per recorded second by default; voiceNoteEndings and groupConfiguration
        // change it.
        composer::setRecordTickMsForTesting(1000);
    }

    // Hiding the bottom message keeps message() empty at the start of the next test; the facility
    // reset is undone by the next init.
    void cleanup()
    {
        tk::hideBottomMessage(nullptr);
        facilities::resetForTesting();
    }

    // Typed as a user does: Shift+Enter breaks the line and Enter sends the message with its
    // breaks. The field grows line by line to five lines, then scrolls, and is one line again
    // once the message has gone.
    void multiLineMessages()
    {
        using namespace palvo::test;
        // A tall 400×760 window, so the field has room to grow to its five-line cap.
        ChatWindow window({400, 760});
        Composer *c = composer(window);
        // Composer is used through ChatInput's heightChanged signal; the spy shows the growth is
        // reported and not only drawn.
        QSignalSpy grew(c, &ChatInput::heightChanged);
        QVERIFY(input::click(window.root(), i18n::tr(QStringLiteral("Message"))));
        QTRY_VERIFY(c->field()->hasFocus());
        // Baseline height, taken after focus and before any text.
        const int oneLine = c->field()->height();
        input::type(window.root(), QStringLiteral("first line"));
        // Shift+Return adds a line break instead of sending.
        input::key(window.root(), Qt::Key_Return, Qt::ShiftModifier);
        input::type(window.root(), QStringLiteral("second line"));
        QCOMPARE(c->field()->text(), QStringLiteral("first line\nsecond line"));
        QVERIFY2(c->field()->height() > oneLine, qPrintable(QString::number(c->field()->height())));
        QVERIFY(!grew.isEmpty());
        int last = c->field()->height();
        for (int line = 3; line <= 8; ++line) {
            input::key(window.root(), Qt::Key_Return, Qt::ShiftModifier);
            input::type(window.root(), QStringLiteral("line %1").arg(line));
            if (line <= MessageField::kMaxLines)
                QVERIFY2(c->field()->height() > last, qPrintable(QStringLiteral("line %1").arg(line)));
            else
                QCOMPARE(c->field()->height(), last); // five lines high, then it scrolls
            last = c->field()->height();
        }
        // A scroll range above zero proves the text overflowed instead of the field growing.
        QVERIFY(c->field()->verticalScrollBar()->maximum() > 0);
        // Eight lines are in the field, yet its height stays under eight line spacings.
        QVERIFY(c->field()->height() < 8 * c->field()->fontMetrics().lineSpacing());

        // Plain Return sends the whole text, breaks included.
        input::key(window.root(), Qt::Key_Return);
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message")));
        QCOMPARE(arrived(0).value(QStringLiteral("text")).toString(),
                 QStringLiteral("first line\nsecond line\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8"));
        // Clearing and shrinking happen after the send, so both are polled.
        QTRY_VERIFY(c->field()->text().isEmpty());
        QTRY_COMPARE(c->field()->height(), oneLine);
        QVERIFY(c->field()->hasFocus());
    }

    // A photo with a caption leaves as two messages, the photo first with the reply; each
    // edit of mine tells the peer I type.
    void photoWithCaptionCarriesTheReply()
    {
        // The peer writes first, so there is a real message to answer.
        const QJsonObject hello = peerMessage(QStringLiteral("hello"));
        QVERIFY(!hello.isEmpty());
        ChatWindow window;
        Composer *c = composer(window);
        c->setReplyingTo(hello);
        // In a one-to-one chat, the peer's message is credited to the configured display name.
        QCOMPARE(c->findChild<Text *>(QStringLiteral("replyAuthor"))->shownText(), QStringLiteral("Peer"));
        QVERIFY(c->findChild<QWidget *>(QStringLiteral("replyBar"))->isVisible());
        // The accessibility check runs with the reply bar open, so its widgets are included.
        const QStringList problems = tk::testing::accessibilityProblems(c, {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));

        // The upper-case extension is kept by HD quality (pendingExt "PNG") but lower-cased in the
        // sent name.
        m_files.answers << QStringList{write(QStringLiteral("Beach.PNG"), m_png)};
        QVERIFY(attach(c, QStringLiteral("Photo")));
        // The quality sheet appears only after the file is picked, so it is waited for.
        QTRY_VERIFY(tk::testing::findAction(QStringLiteral("qualityHd")));
        QVERIFY(input::answer(QStringLiteral("qualityHd")));
        QTRY_VERIFY(!c->pendingImage().isEmpty());
        QCOMPARE(c->pendingExt(), QStringLiteral("PNG"));
        QVERIFY(c->findChild<QWidget *>(QStringLiteral("previewBar"))->isVisible());

        // The leading and trailing spaces are trimmed away on sending; the peer gets "caption".
        QVERIFY(typeMessage(c, QStringLiteral("  caption ")));
        // "  caption " is ten characters (2 + 7 + 1), each typed edit sends one typing event, so
        // ten arrive.
        QTRY_COMPARE(m_peer->count(QStringLiteral("typing")), 10);
        // With something to send, the same button reads "Send"; with nothing, it turns back into
        // the voice button below.
        QCOMPARE(c->findChild<QToolButton *>(QStringLiteral("sendButton"))->toolTip(), QStringLiteral("Send"));
        input::key(c, Qt::Key_Return);

        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 2, 10000));
        // An image message is "[img]" plus a generated name with a lower-case extension, even
        // though the file was "Beach.PNG".
        QVERIFY2(matches(arrived(0).value(QStringLiteral("text")).toString(), QStringLiteral("\\[img\\][\\w-]+\\.png")),
                 qPrintable(arrived(0).value(QStringLiteral("text")).toString()));
        // Only the first message, the photo, carries the reply id; the caption that follows has
        // none.
        QCOMPARE(replyOf(arrived(0)), hello.value(QStringLiteral("id")).toVariant().toString());
        QCOMPARE(arrived(1).value(QStringLiteral("text")).toString(), QStringLiteral("caption"));
        QVERIFY(replyOf(arrived(1)).isEmpty());
        QVERIFY(c->field()->text().isEmpty());
        QVERIFY(c->pendingImage().isEmpty());
        QVERIFY(c->replyingTo().isEmpty());
        QVERIFY(c->field()->hasFocus());
        QCOMPARE(c->findChild<QToolButton *>(QStringLiteral("sendButton"))->toolTip(),
                 QStringLiteral("Record voice message"));
        // Clearing the field after the send was no edit of mine.
        QCOMPARE(m_peer->count(QStringLiteral("typing")), 10);
    }

    void pickedFilesArrive_data()
    {
        // tile is the sheet entry's object name, size is the byte count (0 means the sample PNG),
        // and pattern must match the whole arrived text.
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("video") << "attach_video" << "Clip.MP4" << 4096 << "\\[vid\\][\\w-]+\\.mp4";
        QTest::newRow("audio") << "attach_audio" << "song.mp3" << 3000 << "\\[aud\\][\\w-]+\\.mp3";
        // A document's text is three '|'-separated fields: stored name, original name with '|'
        // turned into '_', and size. So "Report|Q1.PDF" of 1000 bytes gives
        // "[doc]<id>.pdf|Report_Q1.PDF|1000".
        QTest::newRow("document with a bar") << "attach_doc" << "Report|Q1.PDF" << 1000
                                             << "\\[doc\\][\\w-]+\\.pdf\\|Report_Q1\\.PDF\\|1000";
        // HD photo goes as a document of the PNG's own size, which the row does not fix, hence
        // \d+.
        QTest::newRow("HD photo as a document") << "attach_photodoc" << "pic.png" << 0
                                                << "\\[doc\\][\\w-]+\\.png\\|pic\\.png\\|\\d+";
    }
    void pickedFilesArrive()
    {
        QFETCH(QString, tile);
        QFETCH(QString, fileName);
        QFETCH(int, size);
        QFETCH(QString, pattern);
        ChatWindow window;
        Composer *c = composer(window);
        // Rows with a size get that many 'x' bytes; the zero row gets the decodable sample image.
        m_files.answers << QStringList{write(fileName, size ? QByteArray(size, 'x') : m_png)};
        QVERIFY(press(c, QStringLiteral("Attach")));
        QVERIFY(tk::testing::waitForOverlay());
        // The sheet lists five entries in this order by their shown text, while answer picks one
        // by its object name.
        QCOMPARE(tk::testing::overlayActions(), (QStringList{QStringLiteral("Photo"), QStringLiteral("Video"),
                                                             QStringLiteral("Document"), QStringLiteral("Audio"),
                                                             QStringLiteral("HD photo")}));
        QVERIFY(input::answer(tile));
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 1, 10000));
        const QString text = arrived(0).value(QStringLiteral("text")).toString();
        QVERIFY2(matches(text, pattern), qPrintable(text));
        // busy clears only after the send finishes, which can come after the peer sees it.
        QTRY_VERIFY(!c->busy());
    }

    // Limits and types are checked on the file's size and name: a refused file is neither
    // read nor uploaded; a file of exactly the limit goes.
    void refusals_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("refusal");
        // 60 × 1024 × 1024 = 62914560, so 62914561 is one byte over the 60 MB in the refusal.
        QTest::newRow("video one byte over") << "attach_video" << "big.mp4" << qint64(62914561)
                                             << "File is too large (must be under 60 MB)";
        // 30 × 1024 × 1024 bytes; the empty refusal means this file must arrive.
        QTest::newRow("audio exactly the limit") << "attach_audio" << "long.wav" << qint64(31457280) << "";
        // A name without an extension gets a different refusal from an unknown extension.
        QTest::newRow("audio without extension") << "attach_audio" << "noext" << qint64(100)
                                                 << "This file cannot be sent";
        QTest::newRow("document type") << "attach_doc" << "setup.exe" << qint64(100) << "This file type cannot be sent";
        // 50 × 1024 × 1024 + 1, one byte over the document limit.
        QTest::newRow("document one byte over") << "attach_doc" << "big.pdf" << qint64(52428801)
                                                << "File is too large (must be under 50 MB)";
    }
    void refusals()
    {
        QFETCH(QString, tile);
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        QFETCH(QString, refusal);
        // The relay counts uploads; a large accepted one goes to the server directly.
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // Only refused rows go through the relay, so its upload count can prove nothing was
        // uploaded.
        if (!refusal.isEmpty())
            config::setServerUrl(relay.baseUrl());
        ChatWindow window;
        Composer *c = composer(window);
        m_files.answers << QStringList{sparse(fileName, size)};
        QVERIFY(attach(c, tile));
        if (refusal.isEmpty()) {
            // A 30 s wait for the 30 MB upload; on failure the bottom message explains why.
            QVERIFY2(m_peer->waitFor(QStringLiteral("new_message"), 1, 30000), qPrintable(message()));
            // The only accepted row is audio.
            QVERIFY(arrived(0).value(QStringLiteral("text")).toString().startsWith(QLatin1String("[aud]")));
        } else {
            QTRY_COMPARE(message(), refusal);
            // Gives a late upload or send 200 ms to show up before the counts are read.
            QTest::qWait(200);
            // Zero /upload_raw requests means the refusal came before any upload.
            QCOMPARE(relay.count(QStringLiteral("/upload_raw")), 0);
            QCOMPARE(m_peer->count(QStringLiteral("new_message")), 0);
        }
        QTRY_VERIFY(!c->busy());
    }

    // A message the outbox does not take is not lost: the photo, the text and the reply
    // stay (the photo was uploaded, which is not repeated when it goes).
    void unsentMessageKeepsEverything()
    {
        // Unlike photoWithCaptionCarriesTheReply, this test does not check that the peer's message
        // arrived.
        const QJsonObject hello = peerMessage(QStringLiteral("answer me"));
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // All traffic goes through the relay, so the one photo upload can be counted.
        config::setServerUrl(relay.baseUrl());
        ChatWindow window;
        ComposerConfig config = composer::configFor({m_me.phone, m_peer->phone(), false, QStringLiteral("Peer")});
        // A send callback that always returns false stands for an outbox that takes nothing; the
        // upload before it still happens.
        config.send = [](const QString &, const QJsonObject &) { return false; };
        Composer *c = window.add(new Composer(config));
        c->setReplyingTo(hello);
        m_files.answers << QStringList{write(QStringLiteral("keep.png"), m_png)};
        QVERIFY(attach(c, QStringLiteral("Photo")));
        // Standard quality turns the pending extension into "jpg", unlike HD, which kept "PNG".
        QVERIFY(input::answer(QStringLiteral("qualityStandard")));
        QTRY_VERIFY(!c->pendingImage().isEmpty());
        QCOMPARE(c->pendingExt(), QStringLiteral("jpg"));
        QVERIFY(typeMessage(c, QStringLiteral("with it")));
        QVERIFY(press(c, QStringLiteral("Send")));
        QTRY_COMPARE(message(), QStringLiteral("Could not connect to the server"));
        QTRY_VERIFY(!c->busy());
        // Exactly one upload: the photo was uploaded before the send was refused.
        QCOMPARE(relay.count(QStringLiteral("/upload_raw")), 1);
        // Text, photo and reply all remain, so pressing Send again can retry with everything.
        QCOMPARE(c->field()->text(), QStringLiteral("with it"));
        QVERIFY(!c->pendingImage().isEmpty());
        QCOMPARE(c->replyingTo().value(QStringLiteral("id")), hello.value(QStringLiteral("id")));
        // Waits so that a message slipping out late would be counted.
        QTest::qWait(200);
        QCOMPARE(m_peer->count(QStringLiteral("new_message")), 0);
    }

    // With the socket down a photo and a text are still taken: the photo is uploaded, both
    // wait in the outbox, and they go in their order, once, when the socket is back.
    void socketDownQueuesAndSendsOnConnect()
    {
        // Starts from fresh preferences with only my phone stored; the count of two outbox entries
        // below assumes nothing else is queued.
        prefs::freshPrefs().setString(Store::k(QStringLiteral("phone")), m_me.phone);
        ChatWindow window;
        Composer *c = composer(window);
        m_files.answers << QStringList{write(QStringLiteral("later.png"), m_png)};
        QVERIFY(attach(c, QStringLiteral("Photo")));
        QVERIFY(input::answer(QStringLiteral("qualityStandard")));
        QTRY_VERIFY(!c->pendingImage().isEmpty());
        QVERIFY(typeMessage(c, QStringLiteral("for later")));
        // The socket goes down after the photo is ready and before Send.
        SocketService::instance()->disconnect();
        QVERIFY(press(c, QStringLiteral("Send")));
        // The input clears even with no socket, because the outbox took the message.
        QTRY_VERIFY(c->field()->text().isEmpty());
        QVERIFY(c->pendingImage().isEmpty());
        // Two entries: the uploaded photo and the text, in that order.
        QCOMPARE(Outbox::instance()->entries().size(), 2);
        QTest::qWait(200);
        QCOMPARE(m_peer->count(QStringLiteral("new_message")), 0);
        // Reconnecting should flush the outbox in order: photo first, then text.
        SocketService::instance()->connect(m_me.token);
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 2, 10000));
        QVERIFY(arrived(0).value(QStringLiteral("text")).toString().startsWith(QLatin1String("[img]")));
        QCOMPARE(arrived(1).value(QStringLiteral("text")).toString(), QStringLiteral("for later"));
        QTRY_VERIFY(Outbox::instance()->entries().isEmpty());
        // After the outbox empties, the count stays at two, so nothing was sent twice.
        QTest::qWait(200);
        QCOMPARE(m_peer->count(QStringLiteral("new_message")), 2);
    }

    // One-time serves the next photo, video or voice only; several photos: only the first
    // is one-time and answers, and one over the limit is skipped with its message.
    void oneTimeAndSeveralPhotos()
    {
        const QJsonObject hello = peerMessage(QStringLiteral("photos please"));
        ChatWindow window;
        Composer *c = composer(window);
        // The one-time button exists in a one-to-one chat; groupConfiguration checks it is hidden
        // there.
        QVERIFY(c->findChild<QToolButton *>(QStringLiteral("oneTimeButton"))->isVisibleTo(c));
        QVERIFY(press(c, QStringLiteral("One-time photo / video / voice")));
        QCOMPARE(message(), QStringLiteral("ON: the next photo, video or voice message can be opened only once"));
        // A document does not use up one-time: it arrives as plain "[doc]" and isOneTime stays on.
        m_files.answers << QStringList{write(QStringLiteral("notes.txt"), "plain")};
        QVERIFY(attach(c, QStringLiteral("Document")));
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 1, 10000));
        QVERIFY(arrived(0).value(QStringLiteral("text")).toString().startsWith(QLatin1String("[doc]")));
        QTRY_VERIFY(!c->busy());
        QVERIFY(c->isOneTime());

        // The reply set here should go only with the first photo of the batch.
        c->setReplyingTo(hello);
        // Three picks: huge.png is 25 × 1024 × 1024 + 1 bytes, one over the photo limit, and
        // two.gif is PNG data under a .gif name.
        m_files.answers << QStringList{write(QStringLiteral("one.png"), m_png),
                                       sparse(QStringLiteral("huge.png"), 26214401),
                                       write(QStringLiteral("two.gif"), samplePng({20, 20}, Qt::red))};
        QVERIFY(attach(c, QStringLiteral("Photo")));
        QVERIFY(input::answer(QStringLiteral("qualityHd")));
        // Three arrivals in total: the document plus two photos, because the huge one is skipped.
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 3, 15000));
        QTRY_VERIFY(!c->busy());
        // Only the first photo carries "[once]" and the reply id.
        QVERIFY2(matches(arrived(1).value(QStringLiteral("text")).toString(), QStringLiteral("\\[once\\]\\[img\\][\\w-]+\\.png")),
                 qPrintable(arrived(1).value(QStringLiteral("text")).toString()));
        QCOMPARE(replyOf(arrived(1)), hello.value(QStringLiteral("id")).toVariant().toString());
        // The second photo has neither, and its extension follows the file name (.gif).
        QVERIFY(matches(arrived(2).value(QStringLiteral("text")).toString(), QStringLiteral("\\[img\\][\\w-]+\\.gif")));
        QVERIFY(replyOf(arrived(2)).isEmpty());
        QCOMPARE(message(), QStringLiteral("A photo was skipped (over 25 MB)"));
        // The one-time photo used up the setting.
        QVERIFY(!c->isOneTime());
        // The photo picker was opened for multiple selection.
        QCOMPARE(m_files.multiple.last(), true);
    }

    void stickerAndLocation()
    {
        // A local HTTP stub answers both the place search and the map tiles.
        HttpStub stub;
        QVERIFY(stub.isListening());
        const QByteArray tile = samplePng({256, 256}, QColor(0xFFB0D8A0));
        stub.setHandler([tile](const StubRequest &r) -> std::optional<StubResponse> {
            // One search hit, with lat given as a string and lon as a number; both values arrive
            // in the sent location.
            if (r.path.startsWith("/search"))
                return StubResponse{200, R"([{"display_name":"Chennai, Tamil Nadu","lat":"13.0827","lon":80.2707}])",
                                    {{"Content-Type", "application/json"}}};
            // Every other request gets the same PNG tile.
            return StubResponse{200, tile, {{"Content-Type", "image/png"}}};
        });
        map_config::setSearchBaseUrl(stub.url());
        map_config::setTileUrlTemplate(stub.url() + QStringLiteral("/{z}/{x}/{y}.png"));
        // A device position is available and allowed, so the picker can centre on it without
        // asking.
        m_geo.enabled = true;
        m_geo.denied = false;
        m_geo.position = palvo::GeoPosition{12.5, 77.25};

        ChatWindow window;
        Composer *c = composer(window);
        // A sticker is sent straight from bytes and arrives as "[stk]".
        c->sendSticker(m_png, QStringLiteral("png"));
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 1, 10000));
        QVERIFY(matches(arrived(0).value(QStringLiteral("text")).toString(), QStringLiteral("\\[stk\\][\\w-]+\\.png")));
        QTRY_VERIFY(!c->busy());

        // From the device's position, found quietly on opening.
        QVERIFY(press(c, QStringLiteral("Send location")));
        LocationPickerPage *page = nullptr;
        // The picker is pushed onto the window's navigation stack; a zoom of 16 shows it has
        // centred on the device position.
        QTRY_VERIFY((page = qobject_cast<LocationPickerPage *>(window.nav()->top())));
        QTRY_COMPARE(page->zoom(), 16.0);
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Send this location"))));
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 2, 10000));
        // Coordinates are written with six decimals: 12.5 becomes "12.500000".
        QCOMPARE(arrived(1).value(QStringLiteral("text")).toString(), QStringLiteral("[loc]12.500000,77.250000"));

        // From a place search.
        m_geo.position.reset();
        // With no device position left, the place must come from the search.
        QVERIFY(press(c, QStringLiteral("Send location")));
        QTRY_VERIFY((page = qobject_cast<LocationPickerPage *>(window.nav()->top())));
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Search place"))));
        QTRY_VERIFY(page->searchField()->hasFocus());
        input::type(page, QStringLiteral("Chennai Central"));
        input::key(page, Qt::Key_Return);
        QTRY_COMPARE(page->resultList()->count(), 1);
        // Clicks the centre of the single result's row.
        input::clickAt(page->resultList()->viewport(),
                       page->resultList()->visualItemRect(page->resultList()->item(0)).center());
        // The result list empties once a place is chosen.
        QTRY_VERIFY(page->results().isEmpty());
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Send this location"))));
        QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 3, 10000));
        // From the stub's hit, "13.0827" becomes 13.082700 and 80.2707 becomes 80.270700.
        QCOMPARE(arrived(2).value(QStringLiteral("text")).toString(), QStringLiteral("[loc]13.082700,80.270700"));

        // No request to the map stub carries an authorization header. The search must send exactly
        // this query, with the space as %20 and limit 6, and the tile requests need their own
        // user-agent.
        bool searched = false, tiles = false;
        for (const StubRequest &r : stub.requests()) {
            QVERIFY(!r.headers.contains("authorization"));
            if (r.path.startsWith("/search")) {
                searched = true;
                QCOMPARE(r.path, QByteArray("/search?q=Chennai%20Central&format=json&limit=6"));
                QCOMPARE(r.headers.value("user-agent"), QByteArray("PalvoApp/1.0"));
            } else {
                tiles = true;
                QVERIFY(r.headers.value("user-agent").startsWith("PalvoTileMap/"));
            }
        }
        QVERIFY(searched && tiles);
    }

    void voiceNoteEndings_data()
    {
        // tickMs is the length of one recorded second, arrivals is how many messages must reach
        // the peer, and shown is the expected bottom message.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("tickMs");
        QTest::addColumn<int>("arrivals");
        QTest::addColumn<QString>("shown");
        // With 2 ms ticks the recording reaches its cap, shown as "02:00", well inside the 5 s
        // wait.
        QTest::newRow("stops by itself at 02:00") << "wait" << 2 << 1 << "";
        QTest::newRow("send pressed twice sends once") << "double" << 20 << 1 << "";
        // A 60000 ms tick means not even one second has passed when Send is pressed.
        QTest::newRow("before the first second") << "press" << 60000 << 0 << "Recording is too short";
        QTest::newRow("discarded") << "discard" << 20 << 0 << "";
    }
    // The first recording of the run: the microphone's module loads off the UI thread, so
    // the press waits for nothing (no blocking lookup) and the recording starts once it is
    // there; a press meanwhile starts nothing more.
    void theFirstRecordingStartsOnceItsModuleHasLoaded()
    {
        // The recording facility is published only through the fake host, which holds requests
        // until answerHeld, so the module seems to be still loading.
        palvo::test::FakeHost host;
        host.published.insert(QString::fromLatin1(palvo::facility::kAudioRecording), &m_recording);
        host.holdRequests = true;
        // Removes the directly installed fakes, so the recorder can only come through the host.
        facilities::resetForTesting();
        setAppHost(&host);
        // Restores the host on every exit, including a QVERIFY that returns early.
        const auto restore = qScopeGuard([] { setAppHost(nullptr); });
        ChatWindow window;
        Composer *c = composer(window);
        auto *mic = c->findChild<QToolButton *>(QStringLiteral("sendButton"));
        QVERIFY(input::clickOn(mic));
        QVERIFY(input::clickOn(mic));
        // asked stays empty: the presses did not make a lookup that would wait for the module.
        QVERIFY(host.asked.isEmpty());
        QVERIFY(!c->recording());
        QVERIFY(m_recording.recorders.isEmpty());

        // Releasing the held request starts the recording once, even though the mic was pressed
        // twice.
        host.answerHeld();
        QTRY_VERIFY(c->recording());
        QCOMPARE(m_recording.recorders.size(), 1);
        QCOMPARE(m_recording.last()->starts, 1);
        QVERIFY(input::clickOn(c->findChild<QToolButton *>(QStringLiteral("sendRecording"))));
        QVERIFY(!c->recording());
    }

    void voiceNoteEndings()
    {
        QFETCH(QString, ending);
        QFETCH(int, tickMs);
        QFETCH(int, arrivals);
        QFETCH(QString, shown);
        // Applies this row's tick before the window, and so the recording, is created.
        composer::setRecordTickMsForTesting(tickMs);
        ChatWindow window;
        Composer *c = composer(window);
        // Opens emoji first, to check that starting a recording closes it.
        QVERIFY(press(c, QStringLiteral("Emoji")));
        QVERIFY(c->emojiOpen());
        auto *mic = c->findChild<QToolButton *>(QStringLiteral("sendButton"));
        // With the field empty, the send button is the voice button under that accessible name.
        QCOMPARE(input::findByName(c, i18n::tr(QStringLiteral("Record voice message"))), mic);
        QVERIFY(input::clickOn(mic));
        // A second press while the first has started starts nothing more.
        c->startRecording();
        QVERIFY(c->recording());
        QVERIFY(!c->emojiOpen());
        FakeRecorder *recorder = m_recording.last();
        QVERIFY(recorder);
        QCOMPARE(recorder->starts, 1);
        // One-to-one voice files start with "voice_"; groups use "gvoice_".
        QVERIFY(QFileInfo(recorder->path).fileName().startsWith(QLatin1String("voice_")));
        // The path is kept to check the file is deleted after every ending.
        const QString path = recorder->path;
        auto *send = c->findChild<QToolButton *>(QStringLiteral("sendRecording"));
        if (ending == QLatin1String("wait")) {
            QTRY_VERIFY_WITH_TIMEOUT(!c->recording(), 5000);
            QCOMPARE(c->recordSeconds(), composer::kMaxRecordSeconds);
            QCOMPARE(c->findChild<QLabel *>(QStringLiteral("recordTime"))->text(), QStringLiteral("02:00"));
        } else if (ending == QLatin1String("double")) {
            // Waits for two recorded seconds, then sends twice (click plus direct call); only one
            // message may arrive.
            QTRY_VERIFY(c->recordSeconds() >= 2);
            QVERIFY(input::clickOn(send));
            c->stopAndSend();
        } else if (ending == QLatin1String("press")) {
            QVERIFY(input::clickOn(send));
        } else {
            // Discards only after one second, so the recording was long enough to send.
            QTRY_VERIFY(c->recordSeconds() >= 1);
            QVERIFY(press(c, QStringLiteral("Discard")));
        }
        QVERIFY(!c->recording());
        if (arrivals) {
            QVERIFY(m_peer->waitFor(QStringLiteral("new_message"), 1, 10000));
            QVERIFY(matches(arrived(0).value(QStringLiteral("text")).toString(), QStringLiteral("\\[aud\\][\\w-]+\\.wav")));
        }
        QTRY_VERIFY(!c->busy());
        // The wait lets a duplicate or late send show up in the count.
        QTest::qWait(300);
        QCOMPARE(m_peer->count(QStringLiteral("new_message")), arrivals);
        QCOMPARE(message(), shown);
        // The recording file is gone whether it was sent, too short or discarded.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(recorder->starts, 1);
    }

    void recordingCannotStart_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("failStart");
        QTest::addColumn<QString>("shown");
        // No device gives the permission message; a recorder that fails to start gives the
        // microphone message.
        QTest::newRow("no microphone allowed") << false << false << "Microphone permission is needed";
        QTest::newRow("recorder fails") << true << true << "Could not record. Check that a microphone is connected";
    }
    void recordingCannotStart()
    {
        QFETCH(bool, device);
        QFETCH(bool, failStart);
        QFETCH(QString, shown);
        // Set before the composer exists, so its first press meets the failure.
        m_recording.device = device;
        m_recording.failStart = failStart;
        ChatWindow window;
        Composer *c = composer(window);
        QVERIFY(press(c, QStringLiteral("Record voice message")));
        QVERIFY(!c->recording());
        QCOMPARE(message(), shown);
        // After a failed start the normal input row stays visible.
        QVERIFY(c->findChild<QWidget *>(QStringLiteral("inputRow"))->isVisible());
        // Nothing holds the start back afterwards.
        m_recording.device = true;
        m_recording.failStart = false;
        // The recorder from the failed start keeps its own failStart, so it is cleared too. In the
        // no-device row no recorder may exist, hence the null check.
        if (m_recording.last())
            m_recording.last()->failStart = false;
        // A retry right after a failure must start normally.
        QVERIFY(press(c, QStringLiteral("Record voice message")));
        QVERIFY(c->recording());
        QVERIFY(press(c, QStringLiteral("Discard")));
        QVERIFY(!c->recording());
    }

    // The group's composer: no one-time button and no "[once]", no typing, "gvoice_"
    // files, and the reply names the quoted message's sender.
    void groupConfiguration()
    {
        // Group config for group "77" with no display name: one-time, typing and the one-to-one
        // voice prefix are all off.
        ComposerConfig config = composer::configFor({m_me.phone, QStringLiteral("77"), true, {}});
        QVERIFY(!config.oneTime);
        QVERIFY(!config.typing);
        QCOMPARE(config.voicePrefix, QStringLiteral("gvoice_"));
        QStringList sent;
        // Captures sent texts instead of going to the server; returning true means each was
        // accepted.
        config.send = [&sent](const QString &text, const QJsonObject &) {
            sent << text;
            return true;
        };
        ChatWindow window;
        auto *c = window.add(new Composer(config));
        QVERIFY(!c->findChild<QToolButton *>(QStringLiteral("oneTimeButton"))->isVisibleTo(c));

        // Reply authors: my own message shows "You", a sender with senderName shows that name, and
        // one without shows the phone number.
        const struct {
            QJsonObject message;
            QString author;
        } authors[] = {
            {QJsonObject{{"from", m_me.phone}, {"text", "mine"}}, QStringLiteral("You")},
            {QJsonObject{{"from", "919811111111"}, {"senderName", "Chitra"}, {"text", "x"}}, QStringLiteral("Chitra")},
            {QJsonObject{{"from", "919811111112"}, {"text", "[img]a.png"}}, QStringLiteral("919811111112")},
        };
        for (const auto &a : authors) {
            c->setReplyingTo(a.message);
            QCOMPARE(c->findChild<Text *>(QStringLiteral("replyAuthor"))->shownText(), a.author);
        }
        c->setReplyingTo({});

        // Turning one-time on in a group still sends no "[once]" prefix.
        c->toggleOneTime();
        c->sendManyPhotos({write(QStringLiteral("g.png"), m_png)}, false);
        QTRY_COMPARE(sent.size(), 1);
        QVERIFY2(matches(sent.first(), QStringLiteral("\\[img\\][\\w-]+\\.png")), qPrintable(sent.first()));

        // A one-minute tick keeps the recording running until Discard.
        composer::setRecordTickMsForTesting(60000);
        QVERIFY(press(c, QStringLiteral("Record voice message")));
        QVERIFY(QFileInfo(m_recording.last()->path).fileName().startsWith(QLatin1String("gvoice_")));
        QVERIFY(press(c, QStringLiteral("Discard")));
        // In group mode no typing events went out during this test.
        QCOMPARE(m_peer->count(QStringLiteral("typing")), 0);
    }
};

// QTEST_MAIN supplies main and runs every private slot in order; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ComposerTest)
#include "tst_composer.moc"
