// The full-screen media pages: cropping (what "Done" renders is exactly what the frame
// showed, at the asked size; the picture always covers the frame; a resize recentres; a
// second press renders nothing more; an undecodable picture never enables "Done") and the
// picture viewer (full-size picture, download action, failure text, zoom limits), and what
// screen readers are told about every view of a conversation.
#include "chat_fixture.h"
#include "http_stub.h"
#include "large_photo.h"
#include "user_input.h"

#include "chat/bubble_widget.h"
#include "chat/image_crop_page.h"
#include "chat/image_viewer_page.h"
#include "chat/message_list_view.h"
#include "chat/pan_zoom_view.h"
#include "chat/voice_bubble.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/links.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/accessibility_check.h"
#include "widgets/image_loader.h"
#include "widgets/record_model.h"
#include "widgets/text.h"

#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace chat_test;

namespace {

/// A portrait picture: the top half red, the bottom half blue.
QByteArray halves(QSize size = {1000, 2000})
{
    // Filled blue first, then the top half painted red. For 1000 × 2000, rows 0..999 are red and
    // 1000..1999 blue. Saved as PNG bytes, so each page decodes it itself.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), size.height() / 2), Qt::red);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The crop's outcome. The PNG is empty when the page closes without producing one, and finished is
// set by the continuation.
struct Crop {
    std::optional<QByteArray> png;
    bool finished = false;
};

namespace input = palvo::test::input;

/// A drag through the window from a point of w by an offset.
void drag(QWidget *w, QPoint from, QPoint by)
{
    // Turns an offset into the end point the input helper needs.
    input::drag(w, from, from + by);
}

/// One wheel event of steps notches through the window, at a point of w (its centre when none).
void wheel(QWidget *w, int steps, std::optional<QPointF> where = std::nullopt)
{
    // 120 units per notch; negative steps turn the wheel the other way.
    const QPoint at = where ? where->toPoint() : w->rect().center();
    input::wheelAt(w, at, 120 * steps, 1);
}

} // namespace

class MediaPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Clears any link opener left by an earlier test, such as the one viewerShowsTheFullPicture
    // installs.
    void init() { links::setOpenerForTesting({}); }

    void cropRendersWhatTheFrameShows_data()
    {
        // 2000 px is far beyond the 180 px of travel either way, so the drag ends clamped at one
        // edge of the picture.
        QTest::addColumn<int>("dragBy");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("moved down to the top half") << 2000 << QColor(Qt::red);
        QTest::newRow("moved up to the bottom half") << -2000 << QColor(Qt::blue);
    }
    void cropRendersWhatTheFrameShows()
    {
        QFETCH(int, dragBy);
        QFETCH(QColor, colour);
        ChatWindow window({400, 760});
        Crop crop;
        image_crop_page::cropImage(window.page(), halves(), QStringLiteral("Adjust photo"))
            .then([&](std::optional<QByteArray> png) {
                crop.png = std::move(png);
                crop.finished = true;
            });
        auto *page = qobject_cast<ImageCropPage *>(window.nav()->top());
        QVERIFY(page);
        // Done stays off until the picture has decoded.
        QVERIFY(!page->doneButton()->isEnabled());
        QTRY_VERIFY(page->isReady());
        QVERIFY(page->doneButton()->isEnabled());
        ChatWindow::settle();

        // The free space under the bar is 400 × 704: a square frame 40 narrower.
        QCOMPARE(page->frameRect().size(), QSizeF(360, 360));
        // The portrait covers it at its width and stands centred: 360 × 720, 180 above.
        QCOMPARE(page->placement().offset, QPointF(0, -180));

        // 300 px sideways as well, to show that a picture exactly as wide as the frame cannot move
        // across.
        drag(page->area(), page->area()->frameRect().center().toPoint(), QPoint(300, dragBy));
        QCOMPARE(page->placement().offset.x(), 0.0); // never sideways: it would leave the frame
        // The 720-high picture over a 360-high frame can sit from 0 to -360. A drag down clamps at
        // 0 (red half) and a drag up at -360 (blue half).
        QCOMPARE(page->placement().offset.y(), dragBy > 0 ? 0.0 : -360.0);

        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Done"))));
        QVERIFY2(!page->doneButton()->isEnabled(), "Done stays enabled while it renders");
        input::clickAt(page->doneButton()); // a second press renders nothing more
        QTRY_VERIFY(crop.finished);
        QVERIFY(crop.png);
        const QImage out = QImage::fromData(*crop.png, "PNG");
        QCOMPARE(out.size(), QSize(800, 800));
        // Corners and middle must all be the one colour, so the output holds only the half the
        // frame showed.
        for (const QPoint at : {QPoint(1, 1), QPoint(400, 400), QPoint(798, 798), QPoint(1, 798)})
            QCOMPARE(out.pixelColor(at).rgb(), colour.rgb());
        // Once it has rendered, the page leaves and the navigator is back to one page.
        QTRY_COMPARE(window.nav()->depth(), 1);
    }

    void cropOfAZoomedPicture()
    {
        ChatWindow window({400, 760});
        // Built directly with a square picture, which covers the frame at zoom 1.0.
        auto *page = new ImageCropPage(halves({1000, 1000}), false, 1.0, 400, QStringLiteral("Adjust photo"));
        window.nav()->push(page, tk::Transition::None);
        QTRY_VERIFY(page->isReady());
        ChatWindow::settle();
        // Out below the covering scale is not possible; in stops at six times.
        const QPointF centre = page->area()->frameRect().center();
        wheel(page->area(), -5, centre);
        QCOMPARE(page->placement().zoom, 1.0);
        wheel(page->area(), 30, centre);
        QCOMPARE(page->placement().zoom, 6.0);
        // Zoomed around the centre, the frame shows the middle sixth: red above, blue below.
        const QImage out =
            ImageCropPage::renderFrame(QImage::fromData(halves({1000, 1000})), page->placement(),
                                       page->area()->frameRect().size(), QSize(400, 400));
        QCOMPARE(out.pixelColor(200, 100).rgb(), QColor(Qt::red).rgb());
        QCOMPARE(out.pixelColor(200, 300).rgb(), QColor(Qt::blue).rgb());
    }

    void cropForAWallpaper()
    {
        ChatWindow window({400, 760});
        // About 0.526: a frame taller than it is wide, like the window.
        const double aspect = 400.0 / 760.0;
        Crop crop;
        image_crop_page::cropImage(window.page(), halves({800, 800}), QStringLiteral("Chat wallpaper"), false,
                                   aspect, 1080)
            .then([&](std::optional<QByteArray> png) {
                crop.png = std::move(png);
                crop.finished = true;
            });
        auto *page = qobject_cast<ImageCropPage *>(window.nav()->top());
        QTRY_VERIFY(page->isReady());
        ChatWindow::settle();
        // Height-bound: 704 − 100 high, aspect × that wide.
        QCOMPARE(page->frameRect().height(), 604.0);
        QVERIFY(qAbs(page->frameRect().width() - aspect * 604) < 1e-6);
        QVERIFY(input::click(page, i18n::tr(QStringLiteral("Done"))));
        QTRY_VERIFY(crop.finished);
        // The size comes from crop_logic::outputSize with the same aspect and 1080, not from a
        // fixed number.
        QCOMPARE(QImage::fromData(*crop.png, "PNG").size(), crop_logic::outputSize(aspect, 1080));
    }

    void resizeRecentresThePicture()
    {
        ChatWindow window({400, 760});
        // A 1000 × 2000 picture over a 360 frame is 360 × 720, centred at -180. The 120 px drag
        // moves it to -60.
        auto *page = new ImageCropPage(halves(), true, 1.0, 800, QStringLiteral("Adjust photo"));
        window.nav()->push(page, tk::Transition::None);
        QTRY_VERIFY(page->isReady());
        ChatWindow::settle();
        drag(page->area(), page->area()->frameRect().center().toPoint(), QPoint(0, 120));
        QCOMPARE(page->placement().offset, QPointF(0, -60));
        window.resize({600, 900});
        QTRY_COMPARE(page->frameRect().size(), QSizeF(560, 560));
        // At the new 560 frame, the picture is 560 × 1120 and recentred at -(1120 − 560) / 2 =
        // -280. The earlier drag and the zoom are both reset.
        QCOMPARE(page->placement().offset, QPointF(0, -280));
        QCOMPARE(page->placement().zoom, 1.0);
    }

    void undecodablePictureKeepsDoneDisabled()
    {
        ChatWindow window({400, 760});
        Crop crop;
        image_crop_page::cropImage(window.page(), QByteArray("not a picture"), QStringLiteral("Adjust photo"))
            .then([&](std::optional<QByteArray> png) {
                crop.png = std::move(png);
                crop.finished = true;
            });
        auto *page = qobject_cast<ImageCropPage *>(window.nav()->top());
        // 300 ms for the failed decode, then the page must still not be ready.
        QTest::qWait(300);
        QVERIFY(!page->isReady());
        QVERIFY(!page->doneButton()->isEnabled());
        // Neither the disabled Done nor anything else produces a PNG. Escape closes the page, and
        // the crop finishes empty.
        input::clickAt(page->doneButton());
        input::key(page, Qt::Key_Escape);
        QTRY_VERIFY(crop.finished);
        QVERIFY(!crop.png);
    }

    void viewerShowsTheFullPicture()
    {
        HttpStub stub;
        const QByteArray png = samplePng({1200, 900}, QColor(0xFF3B7DD8));
        // Only paths under /uploads/ok get the picture; any other path gets a 404.
        stub.setHandler([&](const StubRequest &r) {
            return std::optional<StubResponse>(
                r.path.startsWith("/uploads/ok") ? StubResponse{200, png, {}} : StubResponse{404, "{}", {}});
        });
        config::setServerUrl(stub.url());
        ImageLoader::instance()->clearForTesting();
        QList<QUrl> opened;
        // Records each url and returns false, as though the system refused to open it. The test
        // checks below that this refusal shows no message.
        links::setOpenerForTesting([&](const QUrl &u) {
            opened << u;
            return false;
        });
        ChatWindow window({400, 760});
        auto *viewer = new ImageViewerPage(stub.url() + QStringLiteral("/uploads/ok.png"),
                                           stub.url() + QStringLiteral("/uploads/ok.png?dl=Sea.png"));
        window.nav()->push(viewer, tk::Transition::None);
        QTRY_COMPARE(viewer->state(), ImageViewerPage::State::Ready);
        // As large as the screen shows it.
        const QSize screen = viewer->screen()->size() * viewer->screen()->devicePixelRatio();
        const QSize full = QSize(1200, 900).width() > screen.width() || QSize(1200, 900).height() > screen.height()
                               ? QSize(1200, 900).scaled(screen, Qt::KeepAspectRatio)
                               : QSize(1200, 900);
        QCOMPARE(viewer->view()->image().size(), full);
        // Fitted and centred in the body.
        const QRectF drawn = viewer->view()->imageRect();
        // Landscape in a portrait window, so the fit is width-bound: the full view width, centred
        // vertically within a pixel.
        QCOMPARE(drawn.width(), double(viewer->view()->width()));
        QVERIFY(qAbs(drawn.center().y() - viewer->view()->height() / 2.0) < 1);
        // Zoom stays between 0.8 and 6 times.
        wheel(viewer->view(), -10);
        QCOMPARE(viewer->view()->zoom(), 0.8);
        wheel(viewer->view(), 40);
        QCOMPARE(viewer->view()->zoom(), 6.0);
        // The download hands the original to the system; a refusal is not reported.
        QVERIFY(viewer->downloadButton());
        QVERIFY(input::click(viewer, i18n::tr(QStringLiteral("Download / open original"))));
        QCOMPARE(opened, (QList<QUrl>{QUrl(stub.url() + QStringLiteral("/uploads/ok.png?dl=Sea.png"))}));
        QCOMPARE(tk::currentBottomMessage(viewer), QString());

        // No download url is given, so this viewer has no download button. The 404 gives the
        // Failed state and its visible text.
        auto *missing = new ImageViewerPage(stub.url() + QStringLiteral("/uploads/gone.png"));
        window.nav()->push(missing, tk::Transition::None);
        QTRY_COMPARE(missing->state(), ImageViewerPage::State::Failed);
        QVERIFY(!missing->downloadButton());
        auto *failed = missing->findChild<Text *>(QStringLiteral("imageFailed"));
        QVERIFY(failed && failed->isVisible());
        QCOMPARE(failed->shownText(), QStringLiteral("Could not load the image"));
    }

    // A camera photo of ~10 MB opens in the viewer (from the server and from memory),
    // decoded at the screen's size so it never takes more memory than the screen shows.
    void viewerShowsALargePhotoAtScreenSize()
    {
        HttpStub stub;
        const QByteArray photo = palvo::test::largePhoto({2200, 1500});
        stub.setHandler([&](const StubRequest &) { return std::optional<StubResponse>(StubResponse{200, photo, {}}); });
        config::setServerUrl(stub.url());
        ImageLoader::instance()->clearForTesting();
        ChatWindow window({400, 760});
        auto *viewer = new ImageViewerPage(stub.url() + QStringLiteral("/uploads/camera.png"));
        window.nav()->push(viewer, tk::Transition::None);
        // 20 s allowed, since a photo this large takes longer to decode.
        QTRY_COMPARE_WITH_TIMEOUT(viewer->state(), ImageViewerPage::State::Ready, 20000);
        const QSize screen = viewer->screen()->size() * viewer->screen()->devicePixelRatio();
        // The expected size is the photo scaled to the screen in device pixels, keeping its shape.
        const QSize fitted = QSize(2200, 1500).scaled(screen, Qt::KeepAspectRatio);
        QCOMPARE(viewer->view()->image().size(), fitted);

        // The same bytes with no server involved must give the same fitted size.
        auto *held = ImageViewerPage::ofBytes(photo);
        window.nav()->push(held, tk::Transition::None);
        QTRY_COMPARE_WITH_TIMEOUT(held->state(), ImageViewerPage::State::Ready, 20000);
        QCOMPARE(held->view()->image().size(), fitted);
    }

    void viewerOfBytesHeldInMemory()
    {
        ChatWindow window({400, 760});
        // 300 × 200 is shown at its own size, and bytes given with no url have no download button.
        auto *ok = ImageViewerPage::ofBytes(samplePng({300, 200}, Qt::green));
        window.nav()->push(ok, tk::Transition::None);
        QTRY_COMPARE(ok->state(), ImageViewerPage::State::Ready);
        QCOMPARE(ok->view()->image().size(), QSize(300, 200));
        QVERIFY(!ok->downloadButton());
        auto *bad = ImageViewerPage::ofBytes(QByteArray("garbage"));
        window.nav()->push(bad, tk::Transition::None);
        // Bytes that do not decode end in Failed.
        QTRY_COMPARE(bad->state(), ImageViewerPage::State::Failed);
    }

    // Every view takes the keyboard, so every one needs a name and a role that says what it is.
    void everyViewTellsScreenReadersWhatItIs_data()
    {
        QTest::addColumn<QString>("view");
        // One row per kind of view, each built below and checked the same way.
        for (const char *view : {"message list", "bubble alone", "voice alone", "viewer", "crop"})
            QTest::newRow(view) << QString::fromLatin1(view);
    }
    void everyViewTellsScreenReadersWhatItIs()
    {
        QFETCH(QString, view);
        ChatWindow window({400, 760});
        const QString me = QStringLiteral("919800000001");
        // A voice message: the "[aud]" prefix followed by a stored file name.
        const QJsonObject voice =
            message(QStringLiteral("v1"), QStringLiteral("919847012345"),
                    QStringLiteral("[aud]") + storedName(QLatin1Char('v'), QStringLiteral("m4a")));
        QWidget *shown = nullptr;
        if (view == QLatin1String("message list")) {
            // The model keys records on "id". The list shows one text message and one voice
            // message.
            auto *model = new RecordModel(QStringLiteral("id"), window.page());
            auto *list = window.add(new MessageListView(me, false));
            list->setMessages(model);
            model->reload({message(QStringLiteral("t1"), me, QStringLiteral("hello")), voice});
            shown = list;
        } else if (view == QLatin1String("bubble alone")) {
            shown = window.add(new MessageBubble(voice, false, me, {}));
        } else if (view == QLatin1String("voice alone")) {
            shown = window.add(new VoiceBubble(QUrl()));
        } else if (view == QLatin1String("viewer")) {
            auto *page = ImageViewerPage::ofBytes(samplePng({300, 200}, Qt::green));
            window.nav()->push(page, tk::Transition::None);
            QTRY_COMPARE(page->state(), ImageViewerPage::State::Ready);
            shown = page;
        } else {
            auto *page = new ImageCropPage(halves(), true, 1.0, 800, QStringLiteral("Adjust photo"));
            window.nav()->push(page, tk::Transition::None);
            QTRY_VERIFY(page->isReady());
            shown = page;
        }
        ChatWindow::settle();
        // Each problem is a line of text; the check passes only on an empty list, and the problems
        // are printed joined by newlines when it fails.
        const QStringList problems = tk::testing::accessibilityProblems(shown);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(MediaPagesTest)
#include "tst_media_pages.moc"
