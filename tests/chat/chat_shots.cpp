// Renders a conversation with a message of every kind (system line, texts and answers,
// photo, picture and other documents, voice, video, sticker, one-time media, locations,
// deleted and kept messages, mine on its way and not sent), the group look, the menu, the picture viewer, the crop page
// and the one-time voice dialog, in light, dark and Arabic, narrow and wide, to PNG files
// (default /tmp/shots/chat). A loopback stub serves the pictures.
#include "chat_fixture.h"
#include "http_stub.h"
#include "shots.h"

#include "chat/bubble_controller.h"
#include "chat/image_crop_page.h"
#include "chat/image_viewer_page.h"
#include "chat/message_list_view.h"
#include "widgets/record_model.h"
#include "chat/voice_bubble.h"
#include "core/config.h"
#include "core/i18n.h"
#include "palvo/palvo_chat_background.h"
#include "widgets/image_loader.h"

#include "toolkit/overlays.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>

using namespace chat_test;
using palvo::shots::save;

namespace {

// The same two sides as the page shots; kMe decides which messages the list draws as mine.
const QString kMe = QStringLiteral("919800000001");
const QString kPeer = QStringLiteral("919847012345");

// Twenty-one messages one minute apart; with group set, each of the peer's messages carries a
// sender name and mine never do.
QList<QJsonObject> conversation(bool group)
{
    const qint64 t = QDateTime(QDate(2024, 5, 4), QTime(9, 41)).toMSecsSinceEpoch();
    // The minute defaults to 0, so the system line shares the first message's time.
    auto m = [&](const char *id, bool mine, const QString &text, int minute = 0) {
        QJsonObject o = message(QString::fromLatin1(id), mine ? kMe : kPeer, text, t + minute * 60000);
        if (group && !mine)
            o.insert(QStringLiteral("senderName"), QStringLiteral("Anjali Menon"));
        return o;
    };
    QList<QJsonObject> list;
    list << m("1", false, QStringLiteral("[sys]Messages and calls are private to this chat"));
    list << m("2", false, QStringLiteral("Hi! Are we still on for tomorrow?"), 1);
    // Carries a reply name beside the sender and the quoted text, with a read status.
    auto answer = m("3", true, QStringLiteral("Yes — 10 am at the station 🙂"), 2);
    answer.insert(QStringLiteral("replyTo"), QStringLiteral("2"));
    answer.insert(QStringLiteral("replyFrom"), kPeer);
    answer.insert(QStringLiteral("replyName"), QStringLiteral("Anjali Menon"));
    answer.insert(QStringLiteral("replyText"), QStringLiteral("Hi! Are we still on for tomorrow?"));
    answer.insert(QStringLiteral("status"), QStringLiteral("read"));
    list << answer;
    list << m("4", false, QStringLiteral("[img]") + storedName(QLatin1Char('a')), 3);
    auto doc = m("5", true,
                 QStringLiteral("[doc]") + storedName(QLatin1Char('b'), QStringLiteral("pdf")) +
                     QStringLiteral("|Atlas_roadmap_v3.pdf|482113"),
                 4);
    doc.insert(QStringLiteral("status"), QStringLiteral("delivered"));
    list << doc;
    // A picture sent as a document, named with an upper-case JPG extension.
    list << m("6", false,
              QStringLiteral("[doc]") + storedName(QLatin1Char('c')) + QStringLiteral("|Holiday.JPG|2560"),
              5);
    auto voice =
        m("7", true, QStringLiteral("[aud]") + storedName(QLatin1Char('d'), QStringLiteral("m4a")), 6);
    voice.insert(QStringLiteral("status"), QStringLiteral("sent"));
    list << voice;
    list << m("8", false, QStringLiteral("[vid]") + storedName(QLatin1Char('e'), QStringLiteral("mp4")), 7);
    list << m("9", false, QStringLiteral("[stk]") + storedName(QLatin1Char('f'), QStringLiteral("png")), 8);
    // The [once] prefix comes before the kind of media.
    list << m("10", true, QStringLiteral("[once][img]") + storedName(QLatin1Char('g')), 9);
    list << m("11", false,
              QStringLiteral("[once][aud]") + storedName(QLatin1Char('h'), QStringLiteral("m4a")), 10);
    // A one-time video already opened, marked by onceOpened.
    auto opened = m("12", false,
                    QStringLiteral("[once][vid]") + storedName(QLatin1Char('i'), QStringLiteral("mp4")), 11);
    opened.insert(QStringLiteral("onceOpened"), 1);
    list << opened;
    list << m("13", false, QStringLiteral("[loc]12.971600,77.594600"), 12);
    list << m("14", true, QStringLiteral("[loc]95,200"), 13);
    // Deleted: empty text plus the deleted flag.
    auto gone = m("15", false, QString(), 14);
    gone.insert(QStringLiteral("deleted"), 1);
    list << gone;
    auto kept = m("16", true, QStringLiteral("This one stays: the delete was refused"), 15);
    // Text kept, with the delMark flag set.
    kept.insert(QStringLiteral("delMark"), 1);
    list << kept;
    list << m(
        "17", false,
        QStringLiteral("The recipe: 2 cups rice, 1 cup dal, soak overnight, grind to a smooth batter and let "
                       "it rest for eight hours before steaming.\nEnjoy!"),
        16);
    // A right-to-left text among left-to-right ones.
    list << m("18", false, QStringLiteral("مرحبا! سأصل بعد عشر دقائق"), 17);
    list << m("19", false, QStringLiteral("[img]../../etc/passwd"), 18);
    // Mine, not confirmed by the server yet: on its way (a clock), and not sent (red).
    auto pending = m("pending-a", true, QStringLiteral("On my way, the train is late"), 19);
    pending.insert(QStringLiteral("sendState"), QStringLiteral("pending"));
    list << pending;
    auto failed = m("pending-b", true, QStringLiteral("Can you hear me?"), 20);
    failed.insert(QStringLiteral("sendState"), QStringLiteral("failed"));
    list << failed;
    return list;
}

// The model is keyed by "id" and parented to the window's page; the list is attached to it before
// reload, so it takes in the whole conversation at once.
void renderSet(const QString &suffix, bool dark, const QString &lang, QSize size, bool group)
{
    palvo::shots::setLook(dark, lang);
    ChatWindow window(size);
    auto *model = new RecordModel(QStringLiteral("id"), window.page());
    auto *list = new MessageListView(kMe, group);
    window.add(new PalvoChatBackground(list));
    list->setMessages(model);
    model->reload(conversation(group));
    // Settled before scrolling, so the scroll range covers every laid-out bubble.
    ChatWindow::settle();
    list->scrollToTop();
    save(window.root(), QStringLiteral("bubbles_top_") + suffix, 700);
    // Half the scroll range gives the middle shot.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    save(window.root(), QStringLiteral("bubbles_middle_") + suffix, 500);
    list->scrollToBottom();
    save(window.root(), QStringLiteral("bubbles_bottom_") + suffix, 500);
    // Group looks stop after the three scroll shots.
    if (group)
        return;

    // The menu of my answer, opened from the keyboard.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(model->indexOf(QStringLiteral("3")));
    list->scrollTo(model->indexOf(QStringLiteral("3")));
    QTest::qWait(50);
    save(window.root(), QStringLiteral("bubble_focus_") + suffix, 100);
    QTest::keyClick(list, Qt::Key_Menu);
    save(window.root(), QStringLiteral("bubble_menu_") + suffix);
    // Finishing the overlay with no result closes the menu before the viewer is pushed.
    if (auto *overlay = window.root()->findChild<tk::Overlay *>())
        overlay->finish(std::nullopt);
    QTest::qWait(50);

    // The viewer gets the address built from the same stored name as message 4.
    window.nav()->push(new ImageViewerPage(ImageLoader::addressOf(storedName(QLatin1Char('a'))),
                                           QStringLiteral("http://x/?dl=a")),
                       tk::Transition::None);
    save(window.root(), QStringLiteral("viewer_") + suffix, 600);
    window.nav()->pop();
    QTest::qWait(50);
    // A generated 900 by 1400 portrait is the picture to crop.
    window.nav()->push(new ImageCropPage(samplePng({900, 1400}, QColor(0xFF3B7DD8)), true, 1.0, 800,
                                         QStringLiteral("Adjust photo")),
                       tk::Transition::None);
    save(window.root(), QStringLiteral("crop_") + suffix, 600);
    window.nav()->pop();
    QTest::qWait(50);
    // The dialog holds a voice bubble with an empty address and one Close action; it is left open
    // for the last shot.
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("One-time voice message"));
    spec.content = new VoiceBubble(QUrl());
    tk::DialogAction close;
    close.text = i18n::tr(QStringLiteral("Close"));
    spec.actions << close;
    tk::showDialog(window.page(), spec);
    save(window.root(), QStringLiteral("once_voice_") + suffix);
}

} // namespace

// Matches with contains rather than a prefix; every answer says image/png, 404s included.
int main(int argc, char **argv)
{
    palvo::shots::ShotsApp app(argc, argv, QStringLiteral("/tmp/shots/chat"));

    HttpStub stub;
    stub.setHandler([](const StubRequest &request) -> std::optional<StubResponse> {
        const QByteArray path = request.path;
        StubResponse response;
        response.headers << qMakePair(QByteArray("Content-Type"), QByteArray("image/png"));
        if (path.contains("/uploads/aaaa"))
            response.body = samplePng({800, 600}, QColor(0xFF3B7DD8));
        else if (path.contains("/uploads/cccc"))
            response.body = samplePng({600, 900}, QColor(0xFFE08A1E));
        else if (path.contains("/uploads/ffff"))
            response.body = samplePng({256, 256}, QColor(0xFFE5484D), true);
        else
            response.status = 404;
        return response;
    });
    config::setServerUrl(stub.url());

    // Six sets: four one-to-one and two group looks.
    renderSet(QStringLiteral("light"), false, QStringLiteral("en"), {400, 760}, false);
    renderSet(QStringLiteral("dark"), true, QStringLiteral("en"), {400, 760}, false);
    renderSet(QStringLiteral("arabic"), false, QStringLiteral("ar"), {400, 760}, false);
    renderSet(QStringLiteral("wide"), false, QStringLiteral("en"), {1280, 760}, false);
    renderSet(QStringLiteral("group_light"), false, QStringLiteral("en"), {400, 760}, true);
    renderSet(QStringLiteral("group_dark_arabic"), true, QStringLiteral("ar"), {1280, 760}, true);
    return 0;
}
