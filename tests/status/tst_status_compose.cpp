// Own posts, creation and the text editor against the development server: the own-posts
// list (open from a row, delete after asking), photo and video picking with their limits
// and quality, the preview's post, and the text editor's settings and its post body.

#include "status_fixture.h"

#include "core/facilities.h"
#include "status/my_status_page.h"
#include "status/status_create_page.h"
#include "status/status_pick.h"
#include "status/status_stage.h"
#include "status/text_status_page.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "toolkit/app_root.h"
#include "toolkit/testing/accessibility_check.h"
#include "toolkit/testing/overlay_driver.h"

#include "palvo/facilities.h"
#include "overlay_input.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

using namespace status_test;
using namespace palvo::test;

namespace {

/// A file selection that answers with the paths it is given.
class FakeFiles : public palvo::FileSelectionFacility {
public:
    // The paths every call returns; a test sets it before the code under test opens the selection.
    QStringList answer;
    // Counts calls to openFiles, so a test can tell whether the file selection was reached at all.
    int asked = 0;
    // The parent, title, filters and multi-selection flag are ignored; only the stored answer
    // decides the result.
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter>, bool) override
    {
        ++asked;
        co_return QStringList(answer); // a copy: the answer stays for the next ask
    }
};

// Encodes a solid RGB32 image of the given size as PNG bytes in memory; standardPhotoIsReencoded
// compares a picked file with a second call for the same size, so the output must not vary between
// calls.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xFF3B9EE6));
    QByteArray out;
    // The buffer writes into out, so the saved PNG ends up in the returned array without touching
    // the disk.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Clicks the nth widget named name under root, first wheeling the row it sits in sideways
// until it is in view, as a user scrolls a row of swatches to the one they want.
bool clickInRow(QWidget *root, const QString &name, int nth = 0)
{
    // Same-named widgets come back in search order, and nth chooses among them: the tests pass 1
    // for the text colour row's "Pick a colour" and 0 for the background row's.
    const QList<QWidget *> all = input::findAllByName(root, name);
    // Fewer than nth + 1 matches is a failed lookup: it warns and returns false so the caller's
    // QVERIFY fails, instead of at() going out of range.
    if (all.size() <= nth) {
        qWarning("no widget %d named \"%s\"", nth, qPrintable(name));
        return false;
    }
    QWidget *target = all.at(nth);
    // A widget that cannot be scrolled into view is reported rather than clicked at a position
    // that may not be on screen.
    if (!input::reveal(target)) {
        qWarning("\"%s\" cannot be scrolled into view", qPrintable(name));
        return false;
    }
    input::clickAt(target);
    return true;
}

// Wraps a ready value in a task, so a fake picker hook returns the same type as the real one and
// finishes without waiting.
QCoro::Task<status_pick::Picked> answerWith(status_pick::Picked picked)
{
    co_return picked;
}

// The same for file reads: a task that yields the given bytes, never the empty optional.
QCoro::Task<std::optional<QByteArray>> bytesOf(QByteArray bytes)
{
    co_return bytes;
}

} // namespace

// init starts a fresh rig for each test and cleanup stops it after restoring the picker hooks and
// facilities that tests replace, so no fake from one test reaches the next.
class TestStatusCompose : public QObject {
    Q_OBJECT

    StatusRig m_rig;
    // Cleared in init; filled only once a test has called recordPosts.
    QList<QByteArray> m_posted; // POST /status bodies as they reached the server

    // Pushes without animation and waits up to two seconds for the page to be on top; on a timeout
    // it only warns and still returns the page, so the test's next check is the one that fails.
    template <typename Page> Page *openPage(Page *page)
    {
        m_rig.nav()->push(page, tk::Transition::None);
        if (!QTest::qWaitFor([this, page] { return m_rig.nav()->top() == page; }, 2000))
            qWarning("the page did not open");
        return page;
    }

    // Installs a relay plan that records each POST /status body; with refuseStatus non-zero that
    // request is answered with that status and an error JSON, and every other request, or the post
    // when refuseStatus is 0, gets a default-constructed plan.
    void recordPosts(int refuseStatus = 0)
    {
        m_rig.relay().planWithBody = [this, refuseStatus](const RelayRequest &r) {
            if (r.method == "POST" && r.path == QStringLiteral("/status")) {
                // Stored before the refusal check, so a refused post is still in m_posted and
                // aRefusedPostKeepsThePreview can read its caption.
                m_posted.append(r.body);
                if (refuseStatus)
                    return RelayPlan{0, false, refuseStatus, R"({"error":"Could not post the status"})"};
            }
            return RelayPlan{};
        };
    }

    // The window's bottom message, such as the error after a failed pick or post;
    // blanksPostNothingAndFailuresKeepEverything expects it empty when nothing was shown.
    QString message() const { return tk::testing::bottomMessage(m_rig.nav()->window()); }

private slots:
    // Stops the whole run at once, with the server's error text, when the development server is
    // not running.
    void initTestCase() { QVERIFY2(m_rig.isRunning(), qPrintable(m_rig.server().errorText())); }
    void init()
    {
        // Each test gets a freshly started rig and an empty list of recorded posts.
        QVERIFY(m_rig.start());
        m_posted.clear();
    }
    void cleanup()
    {
        // Tests replace hooks with lambdas that capture their locals by reference; restoring the
        // defaults keeps those lambdas, which would dangle after the test returns, out of later
        // tests.
        status_pick::picker() = status_pick::defaults();
        // Also drops the FakeFiles pointer that standardPhotoIsReencoded sets to an object on its
        // own stack.
        facilities::resetForTesting();
        m_rig.stop();
    }

    void ownPostsOpenFromTheTappedOne()
    {
        // Five own posts, p1 to p5, in posting order; the list rows are expected in the same
        // order.
        for (const char *t : {"p1", "p2", "p3", "p4", "p5"})
            m_rig.postOwnText(QString::fromLatin1(t));
        auto *page = openPage(new MyStatusPage(QStringLiteral("Ann"), std::nullopt));
        QTRY_COMPARE(page->items().size(), 5);
        // Clicks the centre of row 2, the third post (p3), through the viewport, the way a tap
        // reaches the list.
        input::clickAt(page->list()->viewport(), page->list()->visualRect(page->list()->model()->index(2, 0)).center());
        QTRY_VERIFY(m_rig.top<StatusViewer>());
        StatusViewer *viewer = m_rig.top<StatusViewer>();
        QCOMPARE(viewer->findChild<QWidget *>(QStringLiteral("statusSegments")) != nullptr, true);
        // The viewer counts from the tapped post, so p3 is index 0 rather than 2, and only p3 to
        // p5 follow.
        QCOMPARE(viewer->index(), 0);
        QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("statusText"))->text(), QStringLiteral("p3"));
        // A tap on the right part of the picture moves on.
        const auto tapNext = [viewer] {
            QWidget *stage = viewer->stage();
            // Five sixths across and half way down: a 600 × 400 stage, for example, gets the tap
            // at (500, 200).
            input::clickAt(stage, QPoint(stage->width() * 5 / 6, stage->height() / 2));
        };
        tapNext();
        tapNext();
        QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("statusText"))->text(), QStringLiteral("p5"));
        tapNext(); // three posts only: the viewer closes
        QTRY_COMPARE(m_rig.nav()->top(), page);
        // After the viewer closes, the own-posts page must report no accessibility problems.
        const auto problems = tk::testing::accessibilityProblems(page);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void deletingAsksFirst()
    {
        m_rig.postOwnText(QStringLiteral("keep"));
        m_rig.postOwnText(QStringLiteral("drop"));
        auto *page = openPage(new MyStatusPage(QStringLiteral("Ann"), std::nullopt));
        QTRY_COMPARE(page->items().size(), 2);
        // Row 1 is the second post, "drop"; the bin's rectangle comes from the delegate for the
        // page's layout direction, so the click follows the icon in either direction.
        const QRect row = page->list()->visualRect(page->list()->model()->index(1, 0));
        const QPoint bin = MyStatusDelegate::deleteRect(row, page->layoutDirection()).center();
        input::clickAt(page->list()->viewport(), bin);
        QVERIFY(tk::testing::waitForOverlay(2000, m_rig.nav()->window()));
        QCOMPARE(tk::testing::overlayTitle(m_rig.nav()->window()), QStringLiteral("Delete status update?"));
        // Cancelling must leave both posts in place.
        QVERIFY(input::answer(QStringLiteral("cancelDelete"), m_rig.nav()->window()));
        // Gives a wrongly sent delete time to reach the relay before the requests are counted.
        QTest::qWait(200);
        // The row's id builds the delete path, /status/<id>/delete, which must not have been
        // requested even once.
        const QString dropId = StatusRig::json_id(page->items().at(1).value("id"));
        QCOMPARE(m_rig.relay().count(QStringLiteral("/status/") + dropId + QStringLiteral("/delete")), 0);
        QCOMPARE(m_rig.feed().value("mine").toArray().size(), 2);

        // The keyboard's Delete asks the same.
        // The user reaches the row with the keyboard: into the list, down to the second row.
        page->list()->setFocus();
        // Home sets the current row to 0 first, so a single Down lands on row 1 whichever row was
        // current before.
        input::key(page, Qt::Key_Home);
        input::key(page, Qt::Key_Down);
        QCOMPARE(page->list()->currentIndex().row(), 1);
        input::key(page, Qt::Key_Delete);
        QVERIFY(tk::testing::waitForOverlay(2000, m_rig.nav()->window()));
        QVERIFY(input::answer(QStringLiteral("confirmDelete"), m_rig.nav()->window()));
        // After confirming, the list reloads with only "keep" left.
        QTRY_COMPARE(page->items().size(), 1);
        QCOMPARE(page->items().first().value("content").toString(), QStringLiteral("keep"));
    }

    void emptyOwnListSaysHowToAdd()
    {
        auto *page = openPage(new MyStatusPage(QStringLiteral("Ann"), std::nullopt));
        // This test posted nothing, so once loaded the own list is empty and shows its hint.
        QTRY_VERIFY(page->loaded());
        auto *empty = page->findChild<QLabel *>(QStringLiteral("noOwnStatus"));
        QVERIFY(empty->isVisibleTo(page));
        QCOMPARE(empty->text(), QStringLiteral("You have no status updates.\nTap + to add one."));
    }

    // What the picker is asked for, and which sizes pass.
    void photoQualityAndLimit_data()
    {
        // quality is the name of the overlay button to press, bytes the size of the picked photo,
        // previews whether the preview page should open.
        QTest::addColumn<QString>("quality");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("previews");
        QTest::newRow("standard") << "qualityStandard" << qint64(1000) << true;
        // Exactly kMaxPhotoBytes still passes while one byte more is refused, so the limit is
        // inclusive.
        QTest::newRow("hd at the limit") << "qualityHd" << status_logic::kMaxPhotoBytes << true;
        QTest::newRow("hd one over") << "qualityHd" << status_logic::kMaxPhotoBytes + 1 << false;
    }
    void photoQualityAndLimit()
    {
        QFETCH(QString, quality);
        QFETCH(qint64, bytes);
        QFETCH(bool, previews);
        // -1 matches neither expected outcome (1280 and 70, or no values), so a hook that was
        // never called cannot pass the checks below.
        std::optional<int> width = -1, q = -1;
        status_pick::picker().pickPhoto = [&](QWidget *, std::optional<int> w, std::optional<int> qu) {
            width = w;
            q = qu;
            status_pick::Picked p;
            p.outcome = status_pick::Picked::Outcome::Chosen;
            p.name = QStringLiteral("IMG_1");
            // Bytes and length both hold the row's size, so the size check sees the same number
            // whichever field it reads.
            p.bytes = QByteArray(bytes, 'x');
            p.length = bytes;
            return answerWith(p);
        };
        auto *page = openPage(new StatusCreatePage);
        QVERIFY(input::click(page, QStringLiteral("Photo")));
        QVERIFY(tk::testing::waitForOverlay(2000, m_rig.nav()->window()));
        QCOMPARE(tk::testing::overlayTitle(m_rig.nav()->window()), QStringLiteral("Choose quality"));
        QVERIFY(input::answer(quality, m_rig.nav()->window()));
        if (quality == QLatin1String("qualityStandard")) {
            // Standard asks the picker for width 1280 at quality 70; HD passes no values, leaving
            // the photo as taken.
            QTRY_COMPARE(width, std::optional<int>(1280));
            QCOMPARE(q, std::optional<int>(70));
        } else {
            QTRY_COMPARE(width, std::optional<int>());
            QCOMPARE(q, std::optional<int>());
        }
        if (previews) {
            QTRY_VERIFY(m_rig.top<MediaPreviewPage>());
            // The picked name IMG_1 has no extension, yet the preview is expected to use jpg.
            QCOMPARE(m_rig.top<MediaPreviewPage>()->ext(), QStringLiteral("jpg"));
        } else {
            // One byte over the limit shows this message and leaves the create page on top.
            QTRY_COMPARE(message(), QStringLiteral("Image is too large (must be under 25 MB)"));
            QCOMPARE(m_rig.nav()->top(), page);
        }
    }

    void closingTheQualityDialogPicksNothing()
    {
        int picks = 0;
        status_pick::picker().pickPhoto = [&](QWidget *, std::optional<int>, std::optional<int>) {
            ++picks;
            return answerWith({});
        };
        auto *page = openPage(new StatusCreatePage);
        QVERIFY(input::click(page, QStringLiteral("Photo")));
        QVERIFY(tk::testing::waitForOverlay(2000, m_rig.nav()->window()));
        // Dismissing the quality overlay, rather than answering it, must not call pickPhoto.
        QVERIFY(tk::testing::dismiss(m_rig.nav()->window()));
        // A short wait, so a late pick would have been counted before the check.
        QTest::qWait(100);
        QCOMPARE(picks, 0);
    }

    void videoLengthIsCheckedBeforeReading_data()
    {
        // ext is the extension the preview should show; an empty ext marks a refused pick.
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("ext");
        // The extension comes from the name in lower case (CLIP.MOV gives mov), a name with no dot
        // gets mp4, and one byte over kMaxVideoBytes is refused.
        QTest::newRow("mov at the limit") << "CLIP.MOV" << status_logic::kMaxVideoBytes << "mov";
        QTest::newRow("no dot") << "clip" << qint64(10) << "mp4";
        QTest::newRow("one over") << "big.mp4" << status_logic::kMaxVideoBytes + 1 << "";
    }
    void videoLengthIsCheckedBeforeReading()
    {
        QFETCH(QString, name);
        QFETCH(qint64, length);
        QFETCH(QString, ext);
        int reads = 0;
        status_pick::picker().pickVideo = [&](QWidget *) {
            status_pick::Picked p;
            p.outcome = status_pick::Picked::Outcome::Chosen;
            p.name = name;
            p.length = length;
            // The path does not exist; readFile is replaced below, so nothing is read from the
            // disk.
            p.path = QStringLiteral("/nowhere/") + name;
            return answerWith(p);
        };
        // Counting reads lets the refused case show that the length was checked before anything
        // was read.
        status_pick::picker().readFile = [&](QString) {
            ++reads;
            return bytesOf(QByteArray(16, 'v'));
        };
        auto *page = openPage(new StatusCreatePage);
        QVERIFY(input::click(page, QStringLiteral("Video")));
        if (ext.isEmpty()) {
            QTRY_COMPARE(message(), QStringLiteral("File is too large (must be under 60 MB)"));
            // Refused on length alone: the file was never read.
            QCOMPARE(reads, 0);
            return;
        }
        QTRY_VERIFY(m_rig.top<MediaPreviewPage>());
        QCOMPARE(m_rig.top<MediaPreviewPage>()->ext(), ext);
        QCOMPARE(m_rig.top<MediaPreviewPage>()->kind(), QStringLiteral("vid"));
        // An accepted video is read exactly once.
        QCOMPARE(reads, 1);
    }

    void aFailingPickerSaysSo()
    {
        status_pick::picker().pickVideo = [](QWidget *) {
            status_pick::Picked p;
            p.outcome = status_pick::Picked::Outcome::Failed;
            return answerWith(p);
        };
        auto *page = openPage(new StatusCreatePage);
        QVERIFY(input::click(page, QStringLiteral("Video")));
        // A Failed outcome from the video picker shows this message.
        QTRY_COMPARE(message(), QStringLiteral("Could not open the camera (is permission granted?)"));
    }

    // The gallery's Standard photo through the file selection: downscaled, a JPEG, ".jpg".
    void standardPhotoIsReencoded()
    {
        // The directory and the file written into it are removed when dir goes out of scope at the
        // end of the test.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A 2000 × 1000 PNG, wider than Standard's 1280.
        file.write(png(2000, 1000));
        file.close();
        FakeFiles files;
        files.answer = {path};
        // The real pickPhoto's file selection now answers with path; cleanup resets the facilities
        // afterwards.
        facilities::setForTesting(&files);
        std::optional<status_pick::Picked> got;
        // Calls the real pickPhoto, restored by the previous cleanup, with Standard's 1280 and 70;
        // the task is not awaited, and QTRY_VERIFY keeps the event loop running until it sets got.
        auto run = [&]() -> QCoro::Task<> { got = co_await status_pick::picker().pickPhoto(nullptr, 1280, 70); };
        run();
        QTRY_VERIFY(got);
        QCOMPARE(got->outcome, status_pick::Picked::Outcome::Chosen);
        QCOMPARE(got->name, QStringLiteral("wide.jpg"));
        const QImage image = QImage::fromData(got->bytes, "JPEG");
        // Scaled to width 1280 keeping the 2:1 ratio, 2000 × 1000 × 1280 / 2000 = 1280 × 640; the
        // name keeps its stem and takes .jpg.
        QCOMPARE(image.size(), QSize(1280, 640));
        // HD leaves the file as it is.
        got.reset();
        // No width and no quality: the HD path.
        auto hd = [&]() -> QCoro::Task<> { got = co_await status_pick::picker().pickPhoto(nullptr, std::nullopt, std::nullopt); };
        hd();
        QTRY_VERIFY(got);
        QCOMPARE(int(got->outcome), int(status_pick::Picked::Outcome::Chosen));
        QCOMPARE(got->name, QStringLiteral("wide.png"));
        // Byte for byte the file that was written, so HD does no re-encoding and the name keeps
        // .png.
        QCOMPARE(got->bytes, png(2000, 1000));
    }

    void previewPostsAndClosesTheChain()
    {
        recordPosts();
        status_pick::picker().pickPhoto = [](QWidget *, std::optional<int>, std::optional<int>) {
            status_pick::Picked p;
            p.outcome = status_pick::Picked::Outcome::Chosen;
            p.name = QStringLiteral("Beach.PNG");
            p.bytes = png(64, 48);
            return answerWith(p);
        };
        auto *create = new StatusCreatePage;
        std::optional<bool> result;
        // result stays empty until the pushed chain finishes and pushFor yields its result.
        auto run = [&]() -> QCoro::Task<> { result = co_await m_rig.nav()->pushFor<bool>(create, tk::Transition::None); };
        run();
        QVERIFY(input::click(create, QStringLiteral("Photo")));
        QVERIFY(tk::testing::waitForOverlay(2000, m_rig.nav()->window()));
        QVERIFY(input::answer(QStringLiteral("qualityHd"), m_rig.nav()->window()));
        QTRY_VERIFY(m_rig.top<MediaPreviewPage>());
        MediaPreviewPage *preview = m_rig.top<MediaPreviewPage>();
        QCOMPARE(preview->ext(), QStringLiteral("png"));
        QVERIFY(input::click(preview, QStringLiteral("Add a caption...")));
        // A caption of spaces only, expected to be sent as none.
        input::type(preview, QStringLiteral("   "));
        QVERIFY(input::click(preview, QStringLiteral("Post status")));
        // Checked right after the click, before the post completes: the page is in its posting
        // state and the post button is hidden.
        QVERIFY(preview->posting());
        QVERIFY(!preview->findChild<QToolButton *>(QStringLiteral("postMedia"))->isVisible());
        QTRY_VERIFY(result);
        QVERIFY(*result);
        // The preview and the create page are both gone, and the rig's opener is on top again.
        QCOMPARE(m_rig.nav()->top(), m_rig.opener());
        QCOMPARE(m_posted.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(m_posted.first()).object();
        QCOMPARE(body.value("kind").toString(), QStringLiteral("img"));
        QCOMPARE(body.value("caption").toString(), QString()); // blanks are sent as none
        // The raw body must start with kind and then content, in that order.
        QVERIFY(m_posted.first().startsWith("{\"kind\":\"img\",\"content\":"));
        QCOMPARE(m_rig.feed().value("mine").toArray().size(), 1);
        // The photo went up in a single raw upload whose ext is the picked name's extension in
        // lower case: Beach.PNG gives png.
        QVERIFY(m_rig.relay().count(QStringLiteral("/upload_raw?ext=png")) == 1);
    }

    void aRefusedPostKeepsThePreview()
    {
        // Every POST /status is answered with 500.
        recordPosts(500);
        auto *preview = openPage(new MediaPreviewPage(png(32, 32), QStringLiteral("png"), QStringLiteral("img")));
        QVERIFY(input::click(preview, QStringLiteral("Add a caption...")));
        input::type(preview, QStringLiteral("Beach"));
        QVERIFY(input::click(preview, QStringLiteral("Post status")));
        QTRY_COMPARE(message(), QStringLiteral("Could not post the status"));
        QVERIFY(!preview->posting());
        // The caption the user typed stays in the field after the refusal.
        QCOMPARE(preview->captionField()->text(), QStringLiteral("Beach"));
        QCOMPARE(m_rig.nav()->top(), preview);
        // The refused request had carried the caption unchanged.
        QCOMPARE(QJsonDocument::fromJson(m_posted.value(0)).object().value("caption").toString(), QStringLiteral("Beach"));
    }

    void textPostWithTheDefaults()
    {
        recordPosts();
        auto *editor = new TextStatusPage;
        std::optional<bool> result;
        auto run = [&]() -> QCoro::Task<> { result = co_await m_rig.nav()->pushFor<bool>(editor, tk::Transition::None); };
        run();
        input::clickAt(editor->field()->viewport());
        // The leading and trailing spaces, and the newline from Return, are trimmed: the post's
        // content is "Hello there".
        input::type(editor, QStringLiteral("  Hello there "));
        input::key(editor, Qt::Key_Return);
        QVERIFY(input::click(editor, QStringLiteral("Post status")));
        QTRY_VERIFY(result && *result);
        // Defaults: background #0E7A55 and a style of colour white, size 30, font 0, bold 0 and
        // italic 0; the style is a JSON string inside the JSON body, hence the double escaping.
        QCOMPARE(m_posted.value(0),
                 QByteArray("{\"kind\":\"text\",\"content\":\"Hello there\",\"bg\":\"#0E7A55\",\"style\":\"{\\\"c\\\":"
                            "\\\"#FFFFFF\\\",\\\"s\\\":30,\\\"f\\\":0,\\\"b\\\":0,\\\"i\\\":0}\"}"));
        // Stored as written: other clients read the same bytes back.
        QCOMPARE(m_rig.feed().value("mine").toArray().at(0).toObject().value("style").toString(),
                 QStringLiteral("{\"c\":\"#FFFFFF\",\"s\":30,\"f\":0,\"b\":0,\"i\":0}"));
    }

    void settingsRoundTripIntoThePost()
    {
        recordPosts();
        auto *editor = openPage(new TextStatusPage);
        // darkIcons follows the background: on after White, off again after Sky blue.
        QVERIFY(clickInRow(editor, QStringLiteral("White"))); // the background row's white
        QVERIFY(editor->darkIcons());
        QVERIFY(clickInRow(editor, QStringLiteral("Sky blue")));
        QVERIFY(!editor->darkIcons());
        // The post's c of #FFEB3B shows that this Yellow set the text colour.
        QVERIFY(clickInRow(editor, QStringLiteral("Yellow")));
        QVERIFY(clickInRow(editor, QStringLiteral("Script")));
        QVERIFY(clickInRow(editor, QStringLiteral("Bold")));
        // A second click on Italic turns it off again, so the post carries i 0.
        QVERIFY(clickInRow(editor, QStringLiteral("Italic")));
        QVERIFY(clickInRow(editor, QStringLiteral("Italic")));
        auto *slider = editor->findChild<QSlider *>(QStringLiteral("sizeSlider"));
        // A value between two steps (a drag lands anywhere) shows rounded.
        slider->setValue(3050);
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("sizeValue"))->text(), QStringLiteral("31"));
        // The keyboard reaches both ends of the scale.
        input::clickAt(slider);
        // Home and End reach the ends of the scale, sizes 16 and 56.
        input::key(editor, Qt::Key_Home);
        QCOMPARE(editor->size(), 16.0);
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("sizeValue"))->text(), QStringLiteral("16"));
        input::key(editor, Qt::Key_End);
        QCOMPARE(editor->size(), 56.0);
        QCOMPARE(editor->findChild<QLabel *>(QStringLiteral("sizeValue"))->text(), QStringLiteral("56"));
        // Set back between two steps, so the post carries the rounded 31.
        slider->setValue(3050);
        // Script is font 3, as the post's f confirms.
        QCOMPARE(editor->font(), 3);
        QVERIFY(editor->bold());
        QVERIFY(!editor->italic());
        input::clickAt(editor->field()->viewport());
        input::type(editor, QStringLiteral("styled"));
        const QRgb shownColour = editor->textColour().rgb();
        const int shownFont = editor->font();
        // The editor closes (and goes) after the post: read it before.
        QVERIFY(input::click(editor, QStringLiteral("Post status")));
        QTRY_COMPARE(m_posted.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(m_posted.first()).object();
        // Sky blue replaced White as the background.
        QCOMPARE(body.value("bg").toString(), QStringLiteral("#3B9EE6"));
        QCOMPARE(body.value("style").toString(), QStringLiteral("{\"c\":\"#FFEB3B\",\"s\":31,\"f\":3,\"b\":1,\"i\":0}"));
        // What the viewer reads from it is what the editor showed.
        const status_logic::TextStyle read = status_logic::styleFromJson(body.value("style").toString());
        QCOMPARE(read.colour.rgb(), shownColour);
        QCOMPARE(read.font, shownFont);
        QVERIFY(read.bold);
    }

    void blanksPostNothingAndFailuresKeepEverything()
    {
        recordPosts(400);
        auto *editor = openPage(new TextStatusPage);
        input::clickAt(editor->field()->viewport());
        // Spaces, a newline and one more space: all blank, so nothing is posted and no message
        // appears.
        input::type(editor, QStringLiteral("   "));
        input::key(editor, Qt::Key_Return);
        input::type(editor, QStringLiteral(" "));
        QVERIFY(input::click(editor, QStringLiteral("Post status")));
        // Gives a wrongly sent post time to reach the relay before the check.
        QTest::qWait(150);
        QVERIFY(m_posted.isEmpty());
        QCOMPARE(message(), QString());
        // With the first post refused, the test checks below that the chosen Red background is
        // kept.
        QVERIFY(clickInRow(editor, QStringLiteral("Red")));
        input::clickAt(editor->field()->viewport());
        // Ctrl+A selects the blanks, so the typed text replaces them.
        input::key(editor, Qt::Key_A, Qt::ControlModifier);
        input::type(editor, QStringLiteral("kept"));
        QVERIFY(input::click(editor, QStringLiteral("Post status")));
        // Every POST /status is answered with 400, which shows the error message.
        QTRY_COMPARE(message(), QStringLiteral("Could not post the status"));
        QVERIFY(!editor->posting());
        QCOMPARE(editor->field()->toPlainText(), QStringLiteral("kept"));
        // The background is still Red's colour after the failure, and the editor stays on top.
        QCOMPARE(editor->background().rgb(), QColor(0xFFC0392B).rgb());
        QCOMPARE(m_rig.nav()->top(), editor);
    }

    void theTextStopsAt700()
    {
        auto *editor = openPage(new TextStatusPage);
        QTextEdit *field = editor->field();
        field->setFocus();
        // 699 characters, then two typed: only b fits and c is dropped.
        field->insertPlainText(QString(699, QLatin1Char('a')));
        QTest::keyClicks(field, QStringLiteral("bc"));
        QCOMPARE(field->toPlainText().size(), 700);
        QVERIFY(field->toPlainText().endsWith(QLatin1Char('b')));
        // A paste in the middle keeps the text after it and drops what overflows, whole
        // characters only.
        field->clear();
        // 699 units ending in Z; inserting at position 10 leaves room for one unit.
        field->insertPlainText(QString(698, QLatin1Char('a')) + QStringLiteral("Z"));
        QTextCursor c = field->textCursor();
        c.setPosition(10);
        field->setTextCursor(c);
        // Room for one unit only: the first emoji would be halved, so neither goes in.
        field->insertPlainText(QStringLiteral("\U0001F600\U0001F600"));
        const QString text = field->toPlainText();
        // Still 699: each emoji takes two UTF-16 units, which QString::size counts, so with one
        // unit free neither goes in.
        QCOMPARE(text.size(), 699);
        QVERIFY(text.endsWith(QLatin1Char('Z')));
        // Position 10 still holds an original a, so nothing was inserted there.
        QCOMPARE(text.at(10), QLatin1Char('a'));
    }

    // Escape left every other page but not the text editor: its back button was no back
    // button to the keyboard, so typing and then Escape kept the user there.
    void escapeLeavesTheTextEditor()
    {
        // The page to expect on top once Escape has closed the editor.
        QWidget *below = m_rig.nav()->top();
        auto *editor = openPage(new TextStatusPage);
        input::clickAt(editor->field()->viewport());
        input::type(editor, QStringLiteral("draft"));
        // Escape with the text field focused and a draft typed.
        input::key(editor, Qt::Key_Escape);
        QTRY_COMPARE(m_rig.nav()->top(), below);
    }

    void panelsToggleAndClose()
    {
        auto *editor = openPage(new TextStatusPage);
        const QString emoji = QStringLiteral("Emoji");
        const QString symbols = QStringLiteral("Symbols");
        QVERIFY(input::click(editor, emoji));
        // panel() is 1 for emoji and 2 for symbols; the other panel's button switches between
        // them, the open one's button closes it (0), and a click in the text field closes it too.
        QCOMPARE(editor->panel(), 1);
        QVERIFY(editor->panelWidget());
        QVERIFY(input::click(editor, symbols));
        QCOMPARE(editor->panel(), 2);
        QVERIFY(input::click(editor, symbols));
        QCOMPARE(editor->panel(), 0);
        QVERIFY(!editor->panelWidget());
        QVERIFY(input::click(editor, emoji));
        QVERIFY(input::click(editor, emoji));
        QCOMPARE(editor->panel(), 0);
        QVERIFY(input::click(editor, emoji));
        input::clickAt(editor->field()->viewport());
        QCOMPARE(editor->panel(), 0);
    }

    void customColourCancelChangesNothing()
    {
        auto *editor = openPage(new TextStatusPage);
        QVERIFY(clickInRow(editor, QStringLiteral("Pick a colour"), 1)); // the text colour row's
        QVERIFY(tk::testing::waitForOverlay(2000, m_rig.nav()->window()));
        QCOMPARE(tk::testing::overlayTitle(m_rig.nav()->window()), QStringLiteral("Pick a colour"));
        auto *overlay = tk::testing::topOverlay(m_rig.nav()->window());
        // White has no hue: the hue slider starts at 0, not at the end.
        QCOMPARE(overlay->findChild<QSlider *>(QStringLiteral("hueSlider"))->value(), 0);
        // Value 0 would make the colour black; cancelling must leave the text colour white.
        overlay->findChild<QSlider *>(QStringLiteral("valueSlider"))->setValue(0);
        QVERIFY(input::answer(QStringLiteral("cancelColour"), m_rig.nav()->window()));
        // A short wait, so a change applied late would show before the check.
        QTest::qWait(50);
        QCOMPARE(editor->textColour().rgb(), QColor(Qt::white).rgb());

        QVERIFY(clickInRow(editor, QStringLiteral("Pick a colour"), 0)); // the background row's
        QVERIFY(tk::testing::waitForOverlay(2000, m_rig.nav()->window()));
        overlay = tk::testing::topOverlay(m_rig.nav()->window());
        overlay->findChild<QSlider *>(QStringLiteral("valueSlider"))->setValue(0);
        // useColour applies the black picked with the value slider as the background.
        QVERIFY(input::answer(QStringLiteral("useColour"), m_rig.nav()->window()));
        QTRY_COMPARE(editor->background().rgb(), QColor(Qt::black).rgb());
        // A colour of no table marks no swatch.
        for (int i = 0; i < 16; ++i)
            QVERIFY(!editor->findChild<QAbstractButton *>(QStringLiteral("bgSwatch") + QString::number(i))->property("current").toBool());
        // After the custom colour, the editor must report no accessibility problems.
        const auto problems = tk::testing::accessibilityProblems(editor);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

// Creates the application and runs each private slot as a test, with init and cleanup around each
// one.
QTEST_MAIN(TestStatusCompose)
#include "tst_status_compose.moc"
