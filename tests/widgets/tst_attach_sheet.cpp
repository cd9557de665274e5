// The attachment sheets as a user answers them: a tile's value, the camera step, and
// nothing from a sheet that was closed or a screen that went away meanwhile.
#include "widgets/attach_sheet.h"

#include "core/i18n.h"
#include "start/main.h"
#include "start/theme_controller.h"

#include "overlay_input.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/testing/overlay_driver.h"
#include "toolkit/theme.h"
#include "user_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// done is separate from value because an empty value is itself a valid outcome: a sheet dismissed
// without a choice.
struct Answer {
    bool done = false;
    std::optional<QString> value;
};

// The caller never keeps the returned task; the coroutine stays suspended on the sheet and fills
// in the answer when it resumes, setting done only after the value is stored.
QCoro::Task<> into(QCoro::Task<std::optional<QString>> task, Answer *answer)
{
    answer->value = co_await std::move(task);
    answer->done = true;
}

} // namespace

class AttachSheetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<tk::AppRoot> m_root;
    // A QPointer goes null when the page is deleted, which aScreenThatWentGetsNothing relies on.
    QPointer<QWidget> m_page;

private slots:
    // QtTest runs init before every test function and every data row, so each starts from a fresh
    // root.
    void init()
    {
        // With animations off, overlays open and close without waiting for a transition.
        tk::Navigator::setAnimationsEnabled(false);
        // The program's look: its style sheet gives the sheet's scroll area a border.
        tk::applyTheme(theme_controller::buildTheme(false));
        m_root = std::make_unique<tk::AppRoot>();
        m_root->resize(420, 760);
        // Overlays find the navigator through this key, so it must be installed before any sheet
        // opens.
        tk::navigatorKey().install(m_root->navigator());
        m_page = new QWidget;
        m_root->navigator()->push(m_page, tk::Transition::None);
        m_root->show();
        // Geometry and grabs are only real once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }
    void cleanup()
    {
        // Deleting the root posts deleteLater for some widgets; sending DeferredDelete now flushes
        // them before the next test.
        m_root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Steps: the tiles pressed in turn ("-" dismisses); the result, or "none".
    void attachSheet_data()
    {
        QTest::addColumn<bool>("withCamera");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("result");
        QTest::newRow("photo") << false << QStringList{"attach_photo"} << "photo_gallery";
        QTest::newRow("video") << false << QStringList{"attach_video"} << "video_gallery";
        QTest::newRow("document") << false << QStringList{"attach_doc"} << "doc";
        QTest::newRow("audio") << false << QStringList{"attach_audio"} << "audio";
        QTest::newRow("HD photo") << false << QStringList{"attach_photodoc"} << "photodoc";
        // "-" dismisses the sheet instead of pressing a tile.
        QTest::newRow("closed") << false << QStringList{"-"} << "none";
        // With a camera, photo and video open a second, source sheet; picking the camera there
        // gives photo_back.
        QTest::newRow("camera step: camera") << true << QStringList{"attach_photo", "attach_camera"} << "photo_back";
        QTest::newRow("camera step: gallery") << true << QStringList{"attach_video", "attach_gallery"}
                                              << "video_gallery";
        QTest::newRow("camera step closed") << true << QStringList{"attach_photo", "-"} << "none";
        QTest::newRow("document skips the camera step") << true << QStringList{"attach_doc"} << "doc";
    }
    void attachSheet()
    {
        QFETCH(bool, withCamera);
        QFETCH(QStringList, steps);
        QFETCH(QString, result);
        Answer answer;
        // The sheet opens here and the answer arrives later, as the steps below are taken.
        into(attach_sheet::showAttachSheet(m_page, withCamera), &answer);
        for (const QString &step : steps) {
            QVERIFY(tk::testing::waitForOverlay());
            QVERIFY(step == QLatin1String("-") ? tk::testing::dismiss() : palvo::test::input::answer(step));
            // Before the next step, the flow must be either finished or showing an open sheet, so
            // the next step never acts on the sheet that is closing.
            QTRY_VERIFY(answer.done || (tk::testing::topOverlay() && !tk::testing::topOverlay()->isClosed()));
        }
        QTRY_VERIFY(answer.done);
        // An empty answer is compared as "none".
        QCOMPARE(answer.value.value_or(QStringLiteral("none")), result);
        // No further sheet opened.
        QTest::qWait(50);
        // After 50 ms, no new sheet may be open.
        QVERIFY(!tk::testing::topOverlay() || tk::testing::topOverlay()->isClosed());
    }

    // The title is one line high at every width and the tiles follow it: the sheet is as
    // tall as its tiles need at its own width (one row on a wide window, two on a narrow).
    void sheetFitsItsTiles_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("400 px") << 400;
        QTest::newRow("800 px") << 800;
        QTest::newRow("1920 px") << 1920;
    }
    void sheetFitsItsTiles()
    {
        QFETCH(int, width);
        m_root->resize(width, 760);
        // The resize is applied asynchronously, so the width is polled until it takes.
        QTRY_COMPARE(m_root->width(), width);
        Answer answer;
        into(attach_sheet::showAttachSheet(m_page, false), &answer);
        QVERIFY(tk::testing::waitForOverlay());
        QApplication::processEvents();
        auto *title = m_root->findChild<QLabel *>(QStringLiteral("sheetTitle"));
        QVERIFY(title && title->isVisible());
        // One line high means within 2 px of the title's own size hint.
        QVERIFY2(title->height() <= title->sizeHint().height() + 2,
                 qPrintable(QStringLiteral("title %1 px high").arg(title->height())));
        auto *tile = palvo::test::input::findByName(m_root.get(), QStringLiteral("Photo"));
        QVERIFY(tile);
        // Both points are mapped into root coordinates: the title's bottom edge against the tile's
        // top.
        const int gap = tile->mapTo(m_root.get(), QPoint()).y() - title->mapTo(m_root.get(), QPoint(0, title->height())).y();
        QVERIFY2(gap <= 20, qPrintable(QStringLiteral("%1 px between the title and the tiles").arg(gap)));
        // All of it shows: the sheet neither scrolls nor cuts its bottom margin.
        auto *scroll = m_root->findChild<QAbstractScrollArea *>(QStringLiteral("sheetScroll"));
        QVERIFY(scroll);
        // A maximum of 0 means the content fits with nothing to scroll.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        // Clicking the tile must still give photo_gallery after the checks.
        palvo::test::input::clickAt(tile);
        QTRY_VERIFY(answer.done);
        QCOMPARE(answer.value, std::optional<QString>(QStringLiteral("photo_gallery")));
    }

    // Every tile's label is one whole line under its badge, in every language: a label too
    // long for the tile ends with an ellipsis instead of a second line cut by the tile.
    void tileLabelsAreOneWholeLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QString();
        QTest::newRow("Malayalam") << QStringLiteral("ml");
        QTest::newRow("Tamil") << QStringLiteral("ta");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void tileLabelsAreOneWholeLine()
    {
        QFETCH(QString, language);
        const QFont before = QApplication::font();
        // The app font is set for this test and restored at its end, along with the language.
        QApplication::setFont(appFont());
        AppLang::set(language);
        Answer answer;
        into(attach_sheet::showAttachSheet(m_page, false), &answer);
        QVERIFY(tk::testing::waitForOverlay());
        QApplication::processEvents();
        const auto tiles =
            m_root->findChildren<QAbstractButton *>(QRegularExpression(QStringLiteral("^attach_")));
        // Five tiles named attach_ are expected in every language.
        QCOMPARE(tiles.size(), 5);
        for (QAbstractButton *tile : tiles) {
            const QImage image = tile->grab().toImage();
            // The bottom-left pixel is taken as the tile's background.
            const QRgb background = image.pixel(0, image.height() - 1);
            // Rows below the badge: ink, then nothing down to the tile's edge.
            int inkTop = -1, inkBottom = -1;
            // Scans from 12 px below the middle down; inkTop is the first row with any
            // non-background pixel and inkBottom the last.
            for (int y = image.height() / 2 + 12; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != background) {
                        inkTop = inkTop < 0 ? y : inkTop;
                        inkBottom = y;
                    }
            QVERIFY2(inkTop > 0, qPrintable(tile->objectName()));
            QVERIFY2(
                inkBottom < image.height() - 2,
                qPrintable(tile->objectName() + QStringLiteral(": the label is cut at the tile's edge")));
            const int lineHeight = QFontMetrics(tile->font()).height();
            // A span under one line height plus 6 px means the label fits in one line.
            QVERIFY2(inkBottom - inkTop < lineHeight + 6,
                     qPrintable(tile->objectName() + QStringLiteral(": the label takes two lines")));
        }
        // The sheet is closed and its answer awaited so the next row starts with no overlay open.
        tk::closeOverlay(tk::testing::topOverlay(), std::nullopt);
        QTRY_VERIFY(answer.done);
        AppLang::set(QString());
        QApplication::setFont(before);
    }

    void sourceSheetWithoutCameraShowsNothing()
    {
        Answer answer;
        // Without a camera the source sheet answers gallery at once and opens no overlay.
        into(attach_sheet::showSourceSheet(m_page, false, true), &answer);
        QTRY_VERIFY(answer.done);
        QCOMPARE(answer.value, std::optional<QString>(QStringLiteral("gallery")));
        QVERIFY(!tk::testing::topOverlay());

        Answer camera;
        into(attach_sheet::showSourceSheet(m_page, true, true), &camera);
        QVERIFY(tk::testing::waitForOverlay());
        // With a camera the sheet opens, and the camera tile answers back.
        QVERIFY(palvo::test::input::answer(QStringLiteral("attach_camera")));
        QTRY_VERIFY(camera.done);
        QCOMPARE(camera.value, std::optional<QString>(QStringLiteral("back")));
    }

    void aScreenThatWentGetsNothing()
    {
        Answer answer;
        into(attach_sheet::showAttachSheet(m_page, true), &answer);
        QVERIFY(tk::testing::waitForOverlay());
        QVERIFY(palvo::test::input::answer(QStringLiteral("attach_photo")));
        QVERIFY(tk::testing::waitForOverlay());
        // The page goes away while the source sheet is still open.
        delete m_page.data();
        // The sheet stays open after the page is gone.
        QTRY_VERIFY(tk::testing::topOverlay() && !tk::testing::topOverlay()->isClosed());
        QVERIFY(palvo::test::input::answer(QStringLiteral("attach_gallery")));
        QTRY_VERIFY(answer.done);
        // Even with gallery chosen, the answer is empty because its page is gone.
        QVERIFY(!answer.value);
    }
};

// The tests build widgets, so QTEST_MAIN with its QApplication is used.
QTEST_MAIN(AttachSheetTest)
#include "tst_attach_sheet.moc"
