// Media in messages against the development server. Another account sends a one-time photo
// and a one-time voice note: the recipient's card opens each once (200: shown or played
// from memory), a second open says "Opened" (410), another account's open is refused
// (403) and a plain message is not one-time media (404). It sends a sticker: saving it
// downloads the very bytes with the recipient's token.
#include "chat_fixture.h"
#include "dev_server.h"
#include "overlay_input.h"
#include "relay_server.h"

#include "chat/bubble_controller.h"
#include "chat/bubble_delegate.h"
#include "chat/chat_routes.h"
#include "chat/image_viewer_page.h"
#include "chat/message_list_view.h"
#include "chat/message_media.h"
#include "widgets/record_model.h"
#include "chat/pan_zoom_view.h"
#include "chat/voice_bubble.h"
#include "core/api.h"
#include "core/config.h"
#include "core/facilities.h"

#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"

#include <socketio/client.h>

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace chat_test;
using palvo::test::DevServer;
using palvo::test::SignedIn;

namespace {

/// Another account's socket, sending as that account.
class SocketPeer {
public:
    // Creates a socket.io client for the given account, with the account's token in the
    // handshake's auth object. The client connects asynchronously, so initTestCase calls
    // waitConnected before the first send.
    SocketPeer(const QString &baseUrl, const SignedIn &who) : m_who(who)
    {
        sio::Options options;
        options.url = baseUrl;
        options.auth = QJsonObject{{QStringLiteral("token"), who.token}};
        m_client = std::make_unique<sio::Client>(options);
    }
    // Calls dispose before the client is destroyed. This happens when the peer goes out of scope
    // at the end of initTestCase, after all four messages were emitted.
    ~SocketPeer() { m_client->dispose(); }
    bool waitConnected()
    {
        // Polls connected() for up to 5000 ms while the event loop keeps running. It returns false
        // on timeout, which initTestCase turns into a failed QVERIFY.
        return QTest::qWaitFor([this] { return m_client->connected(); }, 5000);
    }
    void send(const QString &to, const QString &text)
    {
        // The from field is this peer's own phone, so the server stores the message as sent by
        // that account. The text is either plain or a media marker ([once][img], [once][aud],
        // [stk]) followed by an uploaded name.
        m_client->emitEvent(QStringLiteral("send_message"), QJsonObject{{QStringLiteral("from"), m_who.phone},
                                                                        {QStringLiteral("to"), to},
                                                                        {QStringLiteral("text"), text}});
    }

private:
    // Kept for its phone, which becomes the sender field of every emitted message.
    SignedIn m_who;
    std::unique_ptr<sio::Client> m_client;
};

/// A short, valid WAV file (16 kHz mono, silence).
QByteArray wav()
{
    // 3200 zero bytes at 16 kHz, 16-bit mono (2 bytes per sample) make 1600 samples, a tenth of a
    // second of silence.
    const QByteArray samples(3200, '\0');
    QByteArray out("RIFF");
    // Appends a 32-bit value least significant byte first, as WAV stores it. For example, 16000
    // (0x3E80) becomes the bytes 0x80 0x3E 0x00 0x00.
    auto le32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [&](quint16 v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    // The RIFF size counts everything after this field. That is 4 bytes of "WAVE", 8 of fmt
    // header, 16 of fmt body and 8 of data header (36 in all), plus the samples: 36 + 3200 = 3236.
    le32(36 + samples.size());
    out.append("WAVEfmt ");
    // The 16-byte fmt chunk holds PCM format 1, one channel, 16000 samples per second, byte rate
    // 32000 (16000 × 2), block align 2 and 16 bits per sample.
    le32(16);
    le16(1);
    le16(1);
    le32(16000);
    le32(32000);
    le16(2);
    le16(16);
    out.append("data");
    // Length of the data chunk. With it the whole file is 8 + 3236 = 3244 bytes.
    le32(samples.size());
    out.append(samples);
    return out;
}

} // namespace

// Runs against a live DevServer. initTestCase signs three accounts in, uploads the media as m_asha
// and sends four messages to m_bala, keeping the server's stored records. Each test then builds a
// fresh Host on the receiving side, loads one record into it and drives it by clicks and keys.
class ServerMediaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServer> m_server;
    // m_asha sends, m_bala receives, and m_chitra is the outsider whose open must be refused.
    SignedIn m_asha, m_bala, m_chitra;
    // The 320×240 size is what the viewer must show after a one-time open. m_voice and m_sticker
    // are kept to compare byte for byte against what the app played and saved.
    QByteArray m_photo = samplePng({320, 240}, QColor(0xFF3B7DD8));
    QByteArray m_voice = wav();
    QByteArray m_sticker = samplePng({128, 128}, QColor(0xFFE5484D), true);
    // Each holds the server's stored record of one sent message. They are filled in initTestCase
    // by the text prefix of the record.
    QJsonObject m_oncePhoto, m_onceVoice, m_plain, m_stickerMessage;

    // Posts the raw bytes to /upload_raw with the extension in the query, signed with m_asha's
    // token. It returns the server's stored name; the result is empty when the reply lacks a
    // string name, which initTestCase rejects.
    QString upload(const QByteArray &bytes, const char *ext)
    {
        const auto reply =
            m_server->postRaw(QStringLiteral("/upload_raw?ext=") + QLatin1String(ext), bytes, m_asha.token);
        return reply.object().value(QStringLiteral("name")).toString();
    }

    // One 400×760 chat window with a message list seen as `me`. It is backed by a RecordModel
    // keyed by "id", which each test reloads with a single record.
    struct Host {
        Host(const QString &me) : window({400, 760})
        {
            // Parented to the window's page, so the model lives exactly as long as the window.
            model = new RecordModel(QStringLiteral("id"), window.page());
            list = window.add(new MessageListView(me, false));
            list->setMessages(model);
        }
        // Clicks the centre of the card's Once part rather than the whole bubble. The part's rect
        // comes from the delegate's layout of the record at the row's width. It is row-local, so
        // it is shifted by the row's top-left into viewport coordinates.
        void tap(const QString &id)
        {
            const QModelIndex index = model->indexOf(id);
            const QRect row = list->visualRect(index);
            const QRect card = list->bubbleDelegate()
                                   ->layoutOf(model->recordOf(id), list, row.width())
                                   .partRect(bubble_paint::Part::Once)
                                   .translated(row.topLeft());
            palvo::test::input::clickAt(list->viewport(), card.center());
        }
        // True only when onceOpened equals the number 1. A missing field or any other value reads
        // as not opened.
        bool opened(const QString &id) const
        {
            return model->recordOf(id).value(QStringLiteral("onceOpened")) == QJsonValue(1);
        }
        ChatWindow window;
        RecordModel *model = nullptr;
        MessageListView *list = nullptr;
    };

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_asha = m_server->signIn(QStringLiteral("919800000201"), QStringLiteral("Asha"));
        m_bala = m_server->signIn(QStringLiteral("919800000202"), QStringLiteral("Bala"));
        m_chitra = m_server->signIn(QStringLiteral("919800000203"), QStringLiteral("Chitra"));
        QVERIFY(m_asha.isValid() && m_bala.isValid() && m_chitra.isValid());

        // The uploads come first because each media message carries the stored name right after
        // its prefix.
        const QString photo = upload(m_photo, "png");
        const QString voice = upload(m_voice, "wav");
        const QString sticker = upload(m_sticker, "png");
        QVERIFY(!photo.isEmpty() && !voice.isEmpty() && !sticker.isEmpty());
        // The peer lives only until the end of this function; its destructor disposes the socket.
        SocketPeer asha(m_server->baseUrl(), m_asha);
        QVERIFY(asha.waitConnected());
        asha.send(m_bala.phone, QStringLiteral("[once][img]") + photo);
        asha.send(m_bala.phone, QStringLiteral("[once][aud]") + voice);
        asha.send(m_bala.phone, QStringLiteral("a plain hello"));
        asha.send(m_bala.phone, QStringLiteral("[stk]") + sticker);

        QJsonArray history;
        // Sending over the socket is asynchronous. This polls m_bala's view of the conversation
        // with m_asha for up to 10 s, until the server holds exactly four messages.
        QVERIFY(QTest::qWaitFor(
            [&] {
                history =
                    m_server
                        ->get(QStringLiteral("/messages/%1/%2").arg(m_bala.phone, m_asha.phone), m_bala.token)
                        .json()
                        .array();
                return history.size() == 4;
            },
            10000));
        // Sorts records by prefix; a record with no known prefix is taken as the plain message.
        // The check after the loop fails if any of the four stayed empty.
        for (const auto &entry : history) {
            const QJsonObject m = entry.toObject();
            const QString text = m.value(QStringLiteral("text")).toString();
            if (text.startsWith(QLatin1String("[once][img]")))
                m_oncePhoto = m;
            else if (text.startsWith(QLatin1String("[once][aud]")))
                m_onceVoice = m;
            else if (text.startsWith(QLatin1String("[stk]")))
                m_stickerMessage = m;
            else
                m_plain = m;
        }
        QVERIFY(!m_oncePhoto.isEmpty() && !m_onceVoice.isEmpty() && !m_plain.isEmpty() &&
                !m_stickerMessage.isEmpty());
        // Points the app at the dev server. Tests that redirect it (refusals, noServerSaysSo) set
        // it back to this value at their end.
        config::setServerUrl(m_server->baseUrl());
    }

    // Clears any bottom message and any facility overrides, such as the VoicePlayback stub, so one
    // test's state does not reach the next.
    void cleanup()
    {
        tk::hideBottomMessage(nullptr);
        facilities::resetForTesting();
    }

    // The first tap opens the photo on the server (200), marks the record opened and pushes an
    // ImageViewerPage. The image is shown at the uploaded 320×240 with no download button and no
    // bottom message.
    void photoOpensOnceFromMemory()
    {
        Session::token = m_bala.token;
        Host host(m_bala.phone);
        const QString id = m_oncePhoto.value(QStringLiteral("id")).toString();
        host.model->reload({m_oncePhoto});
        ChatWindow::settle();
        host.tap(id);
        QTRY_VERIFY(host.opened(id));
        ImageViewerPage *viewer = nullptr;
        // The assignment inside QTRY_VERIFY is retried until the navigator's top page is an
        // ImageViewerPage.
        QTRY_VERIFY((viewer = qobject_cast<ImageViewerPage *>(host.window.nav()->top())));
        QTRY_COMPARE(viewer->state(), ImageViewerPage::State::Ready);
        QCOMPARE(viewer->view()->image().size(), QSize(320, 240));
        QVERIFY2(!viewer->downloadButton(), "a one-time photo offers no download");
        QCOMPARE(tk::currentBottomMessage(host.window.page()), QString());
        // Depth 1 means only the chat page is left, which the second half of the test relies on.
        host.window.nav()->pop();
        QTRY_COMPARE(host.window.nav()->depth(), 1);

        // Another device still shows it unopened: the server says it was opened (410).
        QJsonObject stale = m_oncePhoto;
        // Removing onceOpened makes the card tappable again, although the server has already
        // recorded the open.
        stale.remove(QStringLiteral("onceOpened"));
        host.model->reload({stale});
        ChatWindow::settle();
        QVERIFY(!host.opened(id));
        host.tap(id);
        QTRY_COMPARE(tk::currentBottomMessage(host.window.page()), QStringLiteral("Opened"));
        // After the 410 answer the card marks itself opened, and no viewer is pushed, so the depth
        // stays 1.
        QVERIFY(host.opened(id));
        QCOMPARE(host.window.nav()->depth(), 1);
    }

    // Installs a VoicePlayback facility that records each player the app creates. The one-time
    // voice message opens in an overlay dialog rather than a page.
    void voiceOpensOnceAndPlaysFromMemory()
    {
        VoicePlayback playback;
        facilities::setForTesting(&playback);
        Session::token = m_bala.token;
        Host host(m_bala.phone);
        const QString id = m_onceVoice.value(QStringLiteral("id")).toString();
        host.model->reload({m_onceVoice});
        ChatWindow::settle();
        host.tap(id);
        QVERIFY(tk::testing::waitForOverlay(5000));
        QCOMPARE(tk::testing::overlayTitle(), QStringLiteral("One-time voice message"));
        // The record is already marked opened by the time the dialog is up.
        QVERIFY(host.opened(id));
        auto *voice = tk::testing::topOverlay()->findChild<VoiceBubble *>();
        QVERIFY(voice);
        // Tab brings the keyboard to the dialog's player; Space plays.
        for (int i = 0; i < 6 && !voice->hasFocus(); ++i)
            palvo::test::input::key(voice, Qt::Key_Tab);
        QVERIFY(voice->hasFocus());
        palvo::test::input::key(voice, Qt::Key_Space);
        // Exactly one player must have been created by the Space press.
        QCOMPARE(playback.players.size(), 1);
        // Played from a private file holding exactly the bytes sent; no address is re-read.
        const QUrl source = playback.players.at(0)->source;
        QVERIFY2(source.isLocalFile(), qPrintable(source.toString()));
        QFile file(source.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_voice);
        file.close();
        // Masks out the group and other read bits. An empty result means only the owner can read
        // the temporary file.
        QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // Closing the dialog through its onceVoiceClose control must remove the overlay and then
        // delete the temporary file.
        QVERIFY(palvo::test::input::answer(QStringLiteral("onceVoiceClose")));
        QTRY_VERIFY(!tk::testing::topOverlay());
        QTRY_VERIFY2(!QFile::exists(source.toLocalFile()), "the one-time file outlived its dialog");

        QJsonObject stale = m_onceVoice;
        stale.remove(QStringLiteral("onceOpened"));
        host.model->reload({stale});
        ChatWindow::settle();
        // The stale record, replayed as unopened, now gets 410 from the server, which shows as
        // "Opened".
        host.tap(id);
        QTRY_COMPARE(tk::currentBottomMessage(host.window.page()), QStringLiteral("Opened"));
    }

    // The 403 and 404 rows come straight from the dev server and show the generic "Could not
    // open". The 500 rows come from the relay: an {"error": ...} body shows its text, and a
    // non-JSON body falls back to the generic text.
    void refusals_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("relayStatus"); // 0: the server answers itself
        QTest::addColumn<QByteArray>("relayBody");
        QTest::addColumn<QString>("message");
        QTest::newRow("another account: 403") << "chitra"
                                              << "voice" << 0 << QByteArray() << "Could not open";
        QTest::newRow("a plain message: 404") << "bala"
                                              << "plain" << 0 << QByteArray() << "Could not open";
        QTest::newRow("server trouble: 500 with its reason")
            << "bala"
            << "voice" << 500 << QByteArray(R"({"error":"Try again later"})") << "Try again later";
        QTest::newRow("server trouble: 500 without one")
            << "bala"
            << "voice" << 500 << QByteArray("<html>busy</html>") << "Could not open";
    }
    void refusals()
    {
        QFETCH(QString, who);
        QFETCH(QString, which);
        QFETCH(int, relayStatus);
        QFETCH(QByteArray, relayBody);
        QFETCH(QString, message);
        // Any row other than "chitra" acts as m_bala.
        const SignedIn &me = who == QLatin1String("chitra") ? m_chitra : m_bala;
        Session::token = me.token;
        // The relay always exists but only listens, and only takes the app's traffic, when
        // relayStatus is nonzero. Its plan returns a default RelayPlan for every path except
        // /message/open_once. Those requests are recorded and answered with the row's status and
        // body.
        RelayServer relay(m_server->baseUrl());
        QList<QJsonObject> asked;
        if (relayStatus) {
            relay.planWithBody = [&](const RelayRequest &r) {
                if (r.path != QLatin1String("/message/open_once"))
                    return RelayPlan{};
                asked << r.json();
                return RelayPlan{0, false, relayStatus, relayBody};
            };
            QVERIFY(relay.listen());
            config::setServerUrl(relay.baseUrl());
        }
        Host host(me.phone);
        // For the plain row, m_plain's id is given the voice text, so the card draws as unopened
        // one-time media. Only the server, judging by id, can refuse it.
        QJsonObject record = which == QLatin1String("plain") ? m_plain : m_onceVoice;
        // As the card sees it: one-time media, not opened (the server decides by id).
        record.insert(QStringLiteral("text"), m_onceVoice.value(QStringLiteral("text")));
        record.remove(QStringLiteral("onceOpened"));
        const QString id = record.value(QStringLiteral("id")).toString();
        host.model->reload({record});
        ChatWindow::settle();
        host.tap(id);
        QTRY_COMPARE(tk::currentBottomMessage(host.window.page()), message);
        // A refusal leaves the record unopened and the media controller not busy with this id, so
        // a later tap can try again.
        QVERIFY(!host.opened(id));
        QVERIFY(!host.list->controller()->media()->isOnceBusy(id));
        if (relayStatus)
            QCOMPARE(asked, (QList<QJsonObject>{QJsonObject{{QStringLiteral("id"), id}}}));
        config::setServerUrl(m_server->baseUrl());
    }

    void stickerSavesTheBytesSent()
    {
        Session::token = m_bala.token;
        // Static, so the capture-less coroutine lambda below can reach it. It is cleared first
        // because a static keeps its contents across runs.
        static QList<QPair<QByteArray, QString>> saved;
        saved.clear();
        // Replaces the saveSticker route with a recorder that reports success. The routes are
        // reset to their defaults at the end of the test.
        chat_routes::routes().saveSticker = [](QByteArray bytes, QString ext) -> QCoro::Task<bool> {
            saved << qMakePair(bytes, ext);
            co_return true;
        };
        Host host(m_bala.phone);
        host.model->reload({m_stickerMessage});
        ChatWindow::settle();
        const QString id = m_stickerMessage.value(QStringLiteral("id")).toString();
        // A right-click on the bubble's centre opens the context menu overlay; answer() then picks
        // its saveSticker entry.
        palvo::test::input::rightClickAt(host.list->viewport(), host.list->bubbleRect(id).center());
        QVERIFY(tk::testing::waitForOverlay(2000));
        QVERIFY(palvo::test::input::answer(QStringLiteral("menu:saveSticker")));
        QTRY_COMPARE(tk::currentBottomMessage(host.window.page()),
                     QStringLiteral("Sticker saved to your stickers"));
        // Exactly one save, of the uploaded sticker's bytes with the extension png.
        QCOMPARE(saved, (QList<QPair<QByteArray, QString>>{{m_sticker, QStringLiteral("png")}}));
        chat_routes::routes() = {};
    }

    void noServerSaysSo()
    {
        // The test expects no listener at this loopback address. The tap then fails at the
        // connection level and shows the connect message, not "Could not open".
        config::setServerUrl(QStringLiteral("http://127.0.0.1:9"));
        Session::token = m_bala.token;
        Host host(m_bala.phone);
        QJsonObject record = m_oncePhoto;
        record.remove(QStringLiteral("onceOpened"));
        host.model->reload({record});
        ChatWindow::settle();
        host.tap(record.value(QStringLiteral("id")).toString());
        QTRY_COMPARE(tk::currentBottomMessage(host.window.page()),
                     QStringLiteral("Could not connect to the server"));
        config::setServerUrl(m_server->baseUrl());
    }
};

// Creates the application object and runs every private slot in declaration order, calling cleanup
// after each test.
QTEST_MAIN(ServerMediaTest)
#include "tst_server_media.moc"
