// Not a test: writes the composer's states, the attachment sheet, the location picker,
// the new chat page and the add contact page in light, dark and Arabic, narrow and wide,
// to $PALVO_SHOTS_DIR or /tmp/shots (as <name>_<variant>.png). Tiles and the chat list
// come from a local stub.
#include "app_window.h"
#include "chat_fixture.h"
#include "composer_fakes.h"
#include "core/facilities.h"
#include "http_stub.h"
#include "shots.h"

#include "chat/composer.h"
#include "widgets/message_field.h"
#include "chat/location_picker.h"
#include "chat/tile_map.h"
#include "core/config.h"
#include "core/map_config.h"
#include "home/new_chat_page.h"
#include "settings/add_contact_page.h"
#include "widgets/attach_sheet.h"
#include "widgets/emoji_panel.h"

#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using palvo::test::AppWindow;

namespace {

// Draws a 256 by 256 tile whose three lines are placed from a hash of the request path, so
// different tile addresses get different patterns. For example, a seed of 1000 puts the thick line
// from y = 1000 % 256 = 232 at the left edge to y = (1000 / 7) % 256 = 142 at the right edge.
QByteArray tilePng(const QByteArray &path)
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(0xFFF2EFE9));
    QPainter p(&img);
    const uint seed = qHash(path);
    p.setPen(QPen(QColor(0xFFAAD3DF), 18));
    p.drawLine(0, int(seed % 256), 256, int((seed / 7) % 256));
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(int(seed % 200), 0, int((seed / 13) % 256), 256);
    p.drawLine(0, 128, 256, int((seed / 3) % 256));
    p.setPen(QColor(0xFFCCCCCC));
    p.drawRect(0, 0, 255, 255);
    p.end();
    // The image is saved as PNG into a QBuffer over out, so the stub can send the bytes as a
    // response body without writing a file.
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// Puts the composer under an empty widget with stretch 1, which takes all the spare height and
// pushes the composer to the bottom at its own height. Zero margins and spacing let the composer
// reach the page's edges.
QWidget *hostPage(Composer *composer)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("composerHost"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *list = new QWidget(page);
    list->setAutoFillBackground(true);
    col->addWidget(list, 1);
    col->addWidget(composer);
    return page;
}

// QTest::qWait runs the event loop for ms milliseconds, so layouts, animations and stub replies
// finish before the next grab.
void settle(int ms = 150)
{
    QTest::qWait(ms);
}

} // namespace

int main(int argc, char **argv)
{
    palvo::shots::ShotsApp shots(argc, argv, QStringLiteral("/tmp/shots"));
    HttpStub stub;
    // Routes each request by path: /chats/ gets a JSON list of three chats, /search gets two
    // places, and any other path gets a tile image, so every z/x/y tile address is answered.
    stub.setHandler([](const StubRequest &r) -> std::optional<StubResponse> {
        if (r.path.startsWith("/chats/"))
            return StubResponse{200,
                                R"([{"phone":"919800000402","name":"Asha Menon","photo":null,"lastMessage":"hi"},
                                    {"phone":"447700900123","name":"Tom Baker","photo":null},
                                    {"phone":"971500000001","name":"ليلى","photo":null}])",
                                {{"Content-Type", "application/json"}}};
        if (r.path.startsWith("/search"))
            return StubResponse{200,
                                R"([{"display_name":"Marina Beach, Chennai, Tamil Nadu","lat":"13.05","lon":"80.28"},
                                    {"display_name":"Marina Mall, OMR, Chennai","lat":"12.84","lon":"80.22"}])",
                                {{"Content-Type", "application/json"}}};
        return StubResponse{200, tilePng(r.path), {{"Content-Type", "image/png"}}};
    });
    // The server, the tile template and the place search all point at the same stub, so every
    // request the pages make is answered by the handler above.
    config::setServerUrl(stub.url());
    map_config::setTileUrlTemplate(stub.url() + QStringLiteral("/{z}/{x}/{y}.png"));
    map_config::setSearchBaseUrl(stub.url());
    chat_test::FakeRecording recording;
    // The cast selects the AudioRecordingFacility overload. FakeRecording's recorders write a
    // short silent WAV when stopped.
    facilities::setForTesting(static_cast<palvo::AudioRecordingFacility *>(&recording));

    struct Variant {
        QString name;
        bool dark;
        QString lang;
        QSize size;
    };
    // Five variants: light and dark in both sizes, and Arabic only in the narrow size.
    const QList<Variant> variants = {{"light_narrow", false, "", {400, 760}},
                                     {"dark_narrow", true, "", {400, 760}},
                                     {"ar_narrow", false, "ar", {400, 760}},
                                     {"light_wide", false, "", {1280, 800}},
                                     {"dark_wide", true, "", {1280, 800}}};
    const QString me = QStringLiteral("919800000401");
    for (const Variant &v : variants) {
        // A new window for each variant is destroyed at the end of the loop body, along with its
        // pages, so one variant's state never carries into the next.
        AppWindow window(v.size);
        window.setDark(v.dark);
        window.setLanguage(v.lang);
        const auto make = [&] {
            return new Composer(composer::configFor({me, QStringLiteral("919800000402"), false, QStringLiteral("Asha")}));
        };

        Composer *c = make();
        window.show(hostPage(c));
        settle();
        window.grab(QStringLiteral("composer_empty_") + v.name);

        // A reply, a text and the one-time toggle are set together for a single shot. Any bottom
        // message is hidden before the grab so it does not cover the composer.
        c->setReplyingTo(QJsonObject{{"id", "1"}, {"from", "919800000402"}, {"text", "Are we meeting at the station tomorrow morning or later in the day?"}});
        c->field()->setText(QStringLiteral("See you at 9"));
        c->toggleOneTime();
        tk::hideBottomMessage(nullptr);
        settle();
        window.grab(QStringLiteral("composer_reply_") + v.name);

        // Opens the emoji panel for one shot, then closes it again so the next states are grabbed
        // without it.
        c->toggleEmoji();
        settle(300);
        window.grab(QStringLiteral("composer_emoji_") + v.name);
        c->toggleEmoji();

        c->field()->setText(QStringLiteral("Bring:\n- the tickets\n- water\n- a jacket, it gets cold by the sea in the evening"));
        settle();
        window.grab(QStringLiteral("composer_lines_") + v.name);
        c->field()->setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        settle();
        window.grab(QStringLiteral("composer_scrolls_") + v.name);

        // The reply and the text are cleared first, so the recording state is grabbed on its own.
        // The recording is cancelled right after the grab.
        composer::setRecordTickMsForTesting(60000);
        c->setReplyingTo({});
        c->field()->clear();
        c->startRecording();
        settle();
        window.grab(QStringLiteral("composer_recording_") + v.name);
        c->cancelRecording();

        // The attach sheet is an overlay: the code waits for it to appear before the grab and
        // dismisses it afterwards, so the picker below opens with no overlay on top.
        c->attachMenu();
        tk::testing::waitForOverlay();
        settle(200);
        window.grab(QStringLiteral("attach_sheet_") + v.name);
        tk::testing::dismiss();
        settle();

        auto *picker = new LocationPickerPage(false);
        window.open(picker);
        settle(200);
        // The map is moved only after the page has settled. The longer wait of 600 ms gives the
        // stub time to serve tiles for the new view.
        picker->map()->moveTo({13.0827, 80.2707}, 12);
        settle(600);
        window.grab(QStringLiteral("location_picker_") + v.name);
        // The first place found is the current row: it has to read.
        picker->searchField()->setText(QStringLiteral("marina"));
        // The search goes to the stub's /search route, which always answers with the same two
        // places.
        picker->doSearch();
        settle(400);
        window.grab(QStringLiteral("location_results_") + v.name);
        // The picker is popped so the new chat page opens on the composer page, not on top of the
        // picker.
        window.nav()->pop();
        settle();

        // The new chat page loads its list from the stub's /chats/ route; a 400 ms wait gives that
        // reply time to arrive before the grab.
        auto *newChat = new NewChatPage(me);
        window.open(newChat);
        settle(400);
        window.grab(QStringLiteral("new_chat_") + v.name);
        newChat->searchField()->setText(QStringLiteral("98765 43210"));
        settle();
        window.grab(QStringLiteral("new_chat_typed_") + v.name);

        // The add contact page is opened on top of the new chat page without a pop. Both go away
        // when the window is destroyed at the end of the iteration.
        auto *add = new AddContactPage(me);
        window.open(add);
        add->nameField()->setText(QStringLiteral("Asha K"));
        settle();
        window.grab(QStringLiteral("add_contact_") + v.name);
    }
    // Returns 0 after the last variant, whatever the grabs produced.
    return 0;
}
