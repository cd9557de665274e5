// What the home screen costs with a long chat list, signed in against the development
// server and drawn offscreen as the app draws it:
//   palvo_home_bench [--chats 1000,4000] [--messages 12] [--groups 20] [--sleepy-wait]
// For each list size it seeds that many chats (accounts signed in over REST, one message
// from me to each over my socket, a few unread from others), opens the home screen and
// prints:
//   list painted after reply   the /chats/ reply's last byte → the frame that shows the rows
//   message → row updated      a peer sends me a message → the frame that shows it in its
//                              row; split at the moment the reload's reply arrived (before:
//                              the server's relay and its chat list; after: this client)
//   RSS                        resident memory, signed in, with the list shown
//   picker keystroke           a key in the member picker's search → the frame that shows
//                              the filtered list
// Times are wall-clock milliseconds on the UI thread's event loop, frames included. The
// waits for a frame run the event loop as the program does, woken by every event (a wait
// that sleeps between its checks would add its sleeps to the figures).
// The message's path is split into stages, each the median time from the stage before:
//   socket readable    the peer's send → the UI thread handles my socket's readable bytes
//                      (the peer's frame out, the server's relay, the loopback)
//   event decoded      → the first "new_message" listener runs (WebSocket and Socket.IO decode)
//   row model updated  → the home screen's listener has applied it (the chat list's data)
//   row painted        → the paint that shows the text in its row
//   frame done         → the end of that frame

#include "core/api.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "core/socket_service.h"
#include "bench_timing.h"
#include "become_me.h"
#include "dev_server.h"
#include "home/chat_list_page.h"
#include "home/chats_tab.h"
#include "home/contact_picker.h"
#include "start/main.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"

#include "palvo/palvo_theme.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <socketio/client.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using palvo::test::DevServer;
using palvo::test::SignedIn;

namespace {

QElapsedTimer g_clock;
double g_decodedAt = -1; // the first "new_message" listener ran

double nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

bool g_sleepyWait = false; // --sleepy-wait: the waits of QTest, as this bench had them before

/// Runs events until done() holds, waking for each event as the program's loop does (or,
/// with --sleepy-wait, through QTest::qWaitFor, which sleeps 10 ms after each turn).
bool waitForFrame(const std::function<bool()> &done, int timeoutMs)
{
    return g_sleepyWait ? QTest::qWaitFor(done, timeoutMs) : palvo::bench::waitUntil(done, timeoutMs);
}

/// True when object is watched or lies beneath it.
bool within(const QObject *object, const QObject *watched)
{
    for (; object; object = object->parent())
        if (object == watched)
            return true;
    return false;
}

// Ends of frames: the application is told when a window's update (all its paint events)
// has been handled. It also notes when a socket beneath one object is handled readable.
class BenchApp : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void()> afterFrame;
    QPointer<QObject> socketOwner;
    std::function<void()> onSocketReadable;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::SockAct && onSocketReadable && within(receiver, socketOwner))
            onSocketReadable();
        const bool frame = event->type() == QEvent::UpdateRequest;
        const bool handled = QApplication::notify(receiver, event);
        if (frame && afterFrame)
            afterFrame();
        return handled;
    }
};

// Notes when a widget is painted.
class PaintWatch : public QObject {
public:
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onPaint)
            onPaint();
        return false;
    }
};

// The moment the last byte of each reply to a path arrived, in the order the requests were
// made, through the REST layer's network (replies are its children).
class ReplyWatch : public QObject {
public:
    ReplyWatch(QNetworkAccessManager *network, QString prefix) : m_prefix(std::move(prefix))
    {
        network->installEventFilter(this);
    }
    QList<double> arrivedMs; // -1 while a reply is still coming
    /// The arrival of the first reply asked for after a moment, or -1.
    double firstAfter(double askedMs) const
    {
        for (int i = 0; i < arrivedMs.size(); ++i) {
            if (m_askedMs.at(i) >= askedMs)
                return arrivedMs.at(i);
        }
        return -1;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ChildAdded)
            return false;
        // Connected once the reply is fully built, before its data can come in.
        QPointer<QObject> child(static_cast<QChildEvent *>(event)->child());
        const double asked = nowMs();
        QTimer::singleShot(0, this, [this, child, asked] {
            auto *reply = qobject_cast<QNetworkReply *>(child.data());
            if (!reply || !reply->url().path().startsWith(m_prefix))
                return;
            const qsizetype slot = arrivedMs.size();
            arrivedMs.append(-1);
            m_askedMs.append(asked);
            const auto arrived = [this, slot] { arrivedMs[slot] = nowMs(); };
            connect(reply, &QNetworkReply::readyRead, this, arrived);
            connect(reply, &QNetworkReply::downloadProgress, this, [arrived](qint64 got, qint64 total) {
                if (total > 0 && got == total)
                    arrived();
            });
        });
        return false;
    }

private:
    QString m_prefix;
    QList<double> m_askedMs;
};

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QString nameFor(int i)
{
    static const char *first[] = {"Anjali", "Rahul", "Priya", "Omar", "Fatima", "Deepak", "Maya", "Suresh",
                                  "Lena", "Kavya", "Arjun", "Julien", "Meera", "Vikram", "Asha", "Bala"};
    static const char *last[] = {"Menon", "Verma", "Raman", "Haddad", "Al-Sayed", "Nair", "Chen", "Kumar",
                                 "Fischer", "Iyer", "Pillai", "Moreau", "Joseph", "Singh", "Das", "Rao"};
    if (i % 11 == 0)
        return QStringLiteral("فاطمة %1").arg(i); // some names in another script
    return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(first[i % 16]), QString::fromLatin1(last[(i / 16) % 16])).arg(i);
}

QString phoneFor(int i)
{
    return QStringLiteral("9197%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Signs many accounts in at once over REST (code request, the development code lookup,
// verification), a few requests in flight at a time.
class Seeder : public QObject {
public:
    Seeder(QString baseUrl) : m_base(std::move(baseUrl)) {}
    QStringList tokens; // by index, empty until signed in
    int failed = 0;

    void signIn(int from, int to)
    {
        tokens.resize(std::max<qsizetype>(tokens.size(), to));
        m_next = from;
        m_end = to;
        m_open = 0;
        for (int i = 0; i < 24; ++i)
            startNext();
        if (!QTest::qWaitFor([this] { return m_open == 0 && m_next >= m_end; }, 600000))
            failed += m_end - m_next + m_open;
    }

private:
    void startNext()
    {
        if (m_next >= m_end)
            return;
        const int i = m_next++;
        ++m_open;
        post(QStringLiteral("/otp/request"), {{"phone", phoneFor(i)}}, [this, i](const QJsonObject &) {
            get(QStringLiteral("/dev/otp/") + phoneFor(i), [this, i](const QJsonObject &otp) {
                post(QStringLiteral("/otp/verify"),
                     {{"phone", phoneFor(i)}, {"code", otp.value("code").toString()}, {"name", nameFor(i)}},
                     [this, i](const QJsonObject &verified) {
                         tokens[i] = verified.value("token").toString();
                         if (tokens[i].isEmpty())
                             ++failed;
                         --m_open;
                         startNext();
                     });
            });
        });
    }
    void finish(QNetworkReply *reply, std::function<void(const QJsonObject &)> then)
    {
        connect(reply, &QNetworkReply::finished, this, [reply, then] {
            reply->deleteLater();
            then(QJsonDocument::fromJson(reply->readAll()).object());
        });
    }
    void post(const QString &path, const QJsonObject &body, std::function<void(const QJsonObject &)> then)
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        finish(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)), std::move(then));
    }
    void get(const QString &path, std::function<void(const QJsonObject &)> then)
    {
        finish(m_network.get(QNetworkRequest(QUrl(m_base + path))), std::move(then));
    }

    QString m_base;
    QNetworkAccessManager m_network;
    int m_next = 0, m_end = 0, m_open = 0;
};

struct Stats {
    palvo::bench::Samples values;
    QString text() const
    {
        if (values.isEmpty())
            return QStringLiteral("n/a");
        return QStringLiteral("median %1 ms, max %2 ms (%3 samples)")
            .arg(values.median(), 0, 'f', 1)
            .arg(values.worst(), 0, 'f', 1)
            .arg(values.size());
    }
};

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false;palvo.*.debug=false");
    BenchApp app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"chats", "List sizes to measure.", "sizes", "1000,4000"});
    parser.addOption({"messages", "Messages to time per size.", "n", "12"});
    parser.addOption({"groups", "Groups I am in.", "n", "20"});
    parser.addOption({"sleepy-wait", "Wait for frames as QTest::qWaitFor does (10 ms sleeps between checks)."});
    parser.process(app);
    g_sleepyWait = parser.isSet("sleepy-wait");
    QList<int> sizes;
    for (const auto &s : parser.value("chats").split(','))
        sizes << s.toInt();
    std::sort(sizes.begin(), sizes.end());
    const int messages = parser.value("messages").toInt();
    const int groupCount = parser.value("groups").toInt();

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    prefs::setFilePathForTesting(dir.filePath(QStringLiteral("prefs.json")));
    QApplication::setFont(appFont());
    tk::applyTheme(palvo_theme::palvoTheme());
    tk::Navigator::setAnimationsEnabled(false);
    g_clock.start();

    DevServer server({QStringLiteral("--otp-interval"), QStringLiteral("0")});
    if (!server.isRunning()) {
        print(QStringLiteral("the development server did not start: ") + server.errorText());
        return 1;
    }
    const SignedIn me = server.signIn(QStringLiteral("919800000001"), QStringLiteral("Nila"));
    if (!palvo::test::becomeMe(me, server.baseUrl(), {}, 10000)) {
        print(QStringLiteral("my socket did not connect"));
        return 1;
    }

    // Every message I send comes back as "message_sent": the seeding is over once all have.
    int echoes = 0;
    SocketService::instance()->socket()->on(QStringLiteral("message_sent"), &app, [&echoes](const QJsonArray &) { ++echoes; });
    int sentByMe = 0;

    Seeder seeder(server.baseUrl());
    int seeded = 0;
    // The peers that write to me: their sockets stay open.
    std::vector<std::unique_ptr<sio::Client>> peers;
    const auto peerSocket = [&](int i) {
        sio::Options options;
        options.url = server.baseUrl();
        options.auth = QJsonObject{{QStringLiteral("token"), seeder.tokens.at(i)}};
        auto client = std::make_unique<sio::Client>(options);
        if (!QTest::qWaitFor([&] { return client->connected(); }, 10000))
            print(QStringLiteral("a peer's socket did not connect"));
        return client;
    };
    const auto sendAs = [](sio::Client *client, const QString &from, const QString &text) {
        client->emitEvent(QStringLiteral("send_message"),
                          QJsonObject{{"from", from}, {"to", QStringLiteral("919800000001")}, {"text", text}});
    };

    // Before every other listener: the moment the event was decoded and handed out.
    SocketService::instance()->socket()->on(QStringLiteral("new_message"), &app,
                                            [](const QJsonArray &) { g_decodedAt = nowMs(); });

    tk::AppRoot root;
    root.resize(480, 860);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root))
        return 1;

    print(QStringLiteral("home screen with a long chat list (%1 groups besides), offscreen 480×860").arg(groupCount));
    for (const int size : sizes) {
        // Seed up to this size: accounts, then one message from me to each.
        const double seedStart = nowMs();
        seeder.signIn(seeded, size);
        for (int i = seeded; i < size; ++i) {
            SocketService::instance()->sendMessage(me.phone, phoneFor(i), QStringLiteral("hello %1").arg(i));
            ++sentByMe;
        }
        if (seeded == 0) {
            for (int g = 0; g < groupCount; ++g)
                server.post(QStringLiteral("/groups"),
                            {{"name", QStringLiteral("Group %1").arg(g)},
                             {"creator", me.phone},
                             {"members", QJsonArray{phoneFor(g), phoneFor(g + 1)}}},
                            me.token);
            for (int p = 0; p < 3; ++p) {
                peers.push_back(peerSocket(p));
                sendAs(peers.back().get(), phoneFor(p), QStringLiteral("are you there?"));
            }
        }
        seeded = size;
        if (!QTest::qWaitFor([&] { return server.get("/chats/" + me.phone, me.token).json().array().size() >= size; },
                             120000)) {
            print(QStringLiteral("the server did not list %1 chats").arg(size));
            return 1;
        }
        if (!QTest::qWaitFor([&] { return echoes >= sentByMe; }, 120000))
            print(QStringLiteral("only %1 of my %2 messages came back").arg(echoes).arg(sentByMe));
        QTest::qWait(500);
        print(QStringLiteral("\n%1 chats (seeded in %2 s, %3 sign-ins failed)")
                  .arg(size)
                  .arg((nowMs() - seedStart) / 1000, 0, 'f', 1)
                  .arg(seeder.failed));

        // The home screen, fresh; the first frame with rows after the chats' reply.
        ReplyWatch chatsReply(api::network(), QStringLiteral("/chats/"));
        PaintWatch paints;
        bool painted = false;
        paints.onPaint = [&] { painted = true; };
        double frameEnd = -1;
        app.afterFrame = [&] {
            if (painted)
                frameEnd = nowMs();
            painted = false;
        };
        const double asked = nowMs();
        auto *page = new ChatListPage(me.phone, me.name);
        auto *tab = page->chatsView();
        tab->list()->viewport()->installEventFilter(&paints);
        root.navigator()->replaceAll(page, tk::Transition::None);
        const auto firstReply = [&] { return chatsReply.arrivedMs.value(0, -1); };
        if (!waitForFrame([&] { return tab->model()->count() >= size && firstReply() > 0 && frameEnd > firstReply(); },
                       60000))
            print(QStringLiteral("  the list never showed %1 rows").arg(size));
        print(QStringLiteral("  list painted after reply   %1 ms (reply came %2 ms after the screen asked; %3 rows)")
                  .arg(frameEnd - firstReply(), 0, 'f', 1)
                  .arg(firstReply() - asked, 0, 'f', 1)
                  .arg(tab->model()->count()));
        QTest::qWait(300); // the groups' and my profile's replies, the tone's first start-up

        // A peer writes; the frame that shows the text in its row.
        Stats total, server, client, sinceEvent;
        Stats toReadable, toDecoded, toModel, toPainted, toFrameEnd; // the path's stages
        double firstMessage = -1;
        double eventAt = -1; // the "new_message" reaching this client, after the home screen's listener
        SocketService::instance()->socket()->on(QStringLiteral("new_message"), tab,
                                                [&eventAt](const QJsonArray &) { eventAt = nowMs(); });
        app.socketOwner = SocketService::instance()->socket();
        const QString peerKey = QStringLiteral("c:") + phoneFor(0);
        for (int m = 0; m < messages; ++m) {
            const QString text = QStringLiteral("bench %1/%2").arg(size).arg(m);
            bool shown = false;
            double paintedAt = -1;
            paints.onPaint = [&] {
                painted = true;
                if (!shown && tab->model()->recordOf(peerKey).value(QLatin1String("last")).toString() == text) {
                    shown = true;
                    paintedAt = nowMs();
                }
            };
            double shownAt = -1;
            app.afterFrame = [&] {
                if (painted && shown && shownAt < 0)
                    shownAt = nowMs();
                painted = false;
            };
            const double sent = nowMs();
            double readableAt = -1;
            g_decodedAt = -1;
            app.onSocketReadable = [&] {
                if (readableAt < 0)
                    readableAt = nowMs();
            };
            sendAs(peers.at(0).get(), phoneFor(0), text);
            if (!waitForFrame([&] { return shownAt > 0; }, 30000)) {
                print(QStringLiteral("  message %1 never showed").arg(m));
                break;
            }
            if (m == 0)
                firstMessage = shownAt - sent;
            else
                total.values << shownAt - sent;
            app.onSocketReadable = {};
            if (eventAt >= sent)
                sinceEvent.values << shownAt - eventAt;
            if (readableAt >= sent && g_decodedAt >= readableAt && eventAt >= g_decodedAt && paintedAt >= eventAt) {
                toReadable.values << readableAt - sent;
                toDecoded.values << g_decodedAt - readableAt;
                toModel.values << eventAt - g_decodedAt;
                toPainted.values << paintedAt - eventAt;
                toFrameEnd.values << shownAt - paintedAt;
            }
            const double arrived = chatsReply.firstAfter(sent);
            if (arrived > 0) {
                server.values << arrived - sent;
                client.values << shownAt - arrived;
            }
            QTest::qWait(120);
        }
        print(QStringLiteral("  message → row updated      %1; the first %2 ms").arg(total.text()).arg(firstMessage, 0, 'f', 1));
        print(QStringLiteral("    from the event's arrival %1 (%2)").arg(sinceEvent.text(), QString::fromStdString(palvo::bench::machineLoad())));
        print(QStringLiteral("    stages: socket readable  %1").arg(toReadable.text()));
        print(QStringLiteral("            event decoded    %1").arg(toDecoded.text()));
        print(QStringLiteral("            row model updated %1").arg(toModel.text()));
        print(QStringLiteral("            row painted      %1").arg(toPainted.text()));
        print(QStringLiteral("            frame done       %1").arg(toFrameEnd.text()));
        print(QStringLiteral("    until the reload's reply %1").arg(server.text()));
        print(QStringLiteral("    after the reply          %1").arg(client.text()));
        print(QStringLiteral("  RSS                        %1 MB").arg(rssMb(), 0, 'f', 1));

        // The member picker: each key of a search until the frame that shows its rows.
        contact_picker::pickMembers(page, me.phone, {}, {}, QStringLiteral("Group members"));
        QLineEdit *search = nullptr;
        if (!QTest::qWaitFor([&] { return (search = root.findChild<QLineEdit *>(QStringLiteral("pickerSearch"))); },
                             30000)) {
            print(QStringLiteral("  the picker did not open"));
            continue;
        }
        auto *pickerList = root.findChild<RecordListView *>(QStringLiteral("pickerList"));
        QTest::qWait(200);
        pickerList->viewport()->installEventFilter(&paints);
        paints.onPaint = [&] { painted = true; };
        Stats keys;
        search->setFocus();
        const QList<Qt::Key> typed{Qt::Key_A, Qt::Key_N, Qt::Key_J, Qt::Key_Backspace, Qt::Key_Backspace,
                                   Qt::Key_Backspace, Qt::Key_9, Qt::Key_1, Qt::Key_9, Qt::Key_7, Qt::Key_Backspace,
                                   Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_R, Qt::Key_A};
        for (const Qt::Key key : typed) {
            double shownAt = -1;
            app.afterFrame = [&] {
                if (painted && shownAt < 0)
                    shownAt = nowMs();
                painted = false;
            };
            const double pressed = nowMs();
            QTest::keyClick(search, key);
            pickerList->viewport()->update(); // an empty result still shows as a frame
            if (waitForFrame([&] { return shownAt > 0; }, 5000))
                keys.values << shownAt - pressed;
            QTest::qWait(30);
        }
        print(QStringLiteral("  picker keystroke           %1 (%2 candidates)").arg(keys.text()).arg(size));
        app.afterFrame = {};
        tab->list()->viewport()->removeEventFilter(&paints);
        root.navigator()->replaceAll(new QWidget, tk::Transition::None);
        QTest::qWait(200);
    }
    SocketService::instance()->disconnect();
    return 0;
}
