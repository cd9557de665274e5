// The engine on its own: frames and the next-frame callback, the messenger, textures.
#include "engine/desktop_engine.h"
#include "palvo/messenger.h"
#include "palvo/texture_view.h"
#include "palvo/textures.h"
#include "runner_fixture.h"

#include <QSignalSpy>
#include <QTimer>
#include <QStandardPaths>
#include <QWidget>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

namespace {

DesktopEngineProperties smokeProperties()
{
    DesktopEngineProperties p;
    p.assetsPath = runner_test::smokeDataFolder() + QStringLiteral("/palvo_assets");
    p.icuDataPath = runner_test::smokeDataFolder() + QStringLiteral("/icudtl.dat");
    p.appLibraryPath = runner_test::smokeDataFolder() + QStringLiteral("/app.so");
    return p;
}

struct Controller {
    DesktopViewControllerRef ref = nullptr;
    ~Controller() { DesktopViewControllerDestroy(ref); }
};

} // namespace

class DesktopEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("FAKE_APP_STAY_OPEN", "1");
    }
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void nextFrameCallbackRunsOnceAfterTheRootsFirstFrame()
    {
        qputenv("FAKE_APP_ROOT_DELAY_MS", "800"); // well past the wait below, even on a loaded machine
        DesktopEngineRef engine = DesktopEngineCreate(smokeProperties());
        QVERIFY(engine);
        Controller controller{DesktopViewControllerCreate(640, 480, engine)};
        QVERIFY(controller.ref);
        int calls = 0;
        DesktopEngineSetNextFrameCallback(engine, [](void *n) { ++*static_cast<int *>(n); }, &calls);
        // Before the app has a root the request stays pending: no frame, no callback.
        DesktopViewControllerForceRedraw(controller.ref);
        QTest::qWait(40);
        QCOMPARE(calls, 0);
        QWidget *view = DesktopViewWidget(DesktopViewControllerGetView(controller.ref));
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("fakeRoot")));

        // The root arrives; its first frame is drawn offscreen (nothing is shown) and runs it.
        QTRY_COMPARE(calls, 1);
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("fakeRoot")));
        QVERIFY(!view->isVisible());
        DesktopViewControllerForceRedraw(controller.ref);
        QTest::qWait(40);
        QCOMPARE(calls, 1);
        qunsetenv("FAKE_APP_ROOT_DELAY_MS");
    }

    void messengerRoutesCallsToTheirHandler()
    {
        DesktopEngineRef engine = DesktopEngineCreate(smokeProperties());
        QVERIFY(engine);
        palvo::Messenger *messenger = DesktopEngineGetMessenger(engine);
        messenger->setMethodHandler(QStringLiteral("test/echo"),
                                    [](const QString &method, const QVariant &args, palvo::Messenger::Reply reply) {
                                        QTimer::singleShot(0, [method, args, reply] {
                                            reply(palvo::MethodResult::success(method + args.toString()));
                                        });
                                    });
        std::optional<palvo::MethodResult> result;
        messenger->invokeMethod(QStringLiteral("test/echo"), QStringLiteral("say:"), QStringLiteral("hi"),
                                [&result](const palvo::MethodResult &r) { result = r; });
        QVERIFY(!result); // this handler answers later
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->ok);
        QCOMPARE(result->value.toString(), QStringLiteral("say:hi"));

        // Removed: the channel fails at once again.
        messenger->setMethodHandler(QStringLiteral("test/echo"), {});
        result.reset();
        messenger->invokeMethod(QStringLiteral("test/echo"), QStringLiteral("say:"), {},
                                [&result](const palvo::MethodResult &r) { result = r; });
        QVERIFY(result.has_value());
        QCOMPARE(result->errorCode, QStringLiteral("not_implemented"));
        DesktopEngineDestroy(engine);
    }

    void texturesKeepTheLatestFrame()
    {
        DesktopEngineRef engine = DesktopEngineCreate(smokeProperties());
        QVERIFY(engine);
        palvo::TextureRegistry *textures = DesktopEngineGetTextures(engine);
        QSignalSpy available(textures, &palvo::TextureRegistry::frameAvailable);
        const qint64 id = textures->registerTexture();
        QImage first(4, 4, QImage::Format_RGB32);
        first.fill(Qt::red);
        QImage second(8, 2, QImage::Format_RGB32);
        second.fill(Qt::blue);
        textures->pushFrame(id, first);
        textures->pushFrame(id, second);
        QCOMPARE(textures->latestFrame(id), second);
        QCOMPARE(available.count(), 2);

        // A view paints the newest frame, filling its area, optionally mirrored.
        palvo::TextureView view;
        view.resize(8, 2);
        view.setTexture(textures, id);
        QImage halves(2, 1, QImage::Format_RGB32);
        halves.setPixel(0, 0, qRgb(255, 0, 0));
        halves.setPixel(1, 0, qRgb(0, 0, 255));
        textures->pushFrame(id, halves.scaled(8, 2));
        QImage shown = view.grab().toImage();
        QCOMPARE(QColor(shown.pixel(1, 1)), QColor(Qt::red));
        QCOMPARE(QColor(shown.pixel(6, 1)), QColor(Qt::blue));
        view.setMirrored(true);
        shown = view.grab().toImage();
        QCOMPARE(QColor(shown.pixel(1, 1)), QColor(Qt::blue));

        textures->unregisterTexture(id);
        textures->pushFrame(id, first); // late frames of a gone texture are dropped
        QVERIFY(textures->latestFrame(id).isNull());
        QCOMPARE(available.count(), 3);
        DesktopEngineDestroy(engine);
    }

    void relativePathsAreTakenFromTheProgramFolder()
    {
        DesktopEngineProperties p = smokeProperties();
        const QDir programDir(QCoreApplication::applicationDirPath());
        p.assetsPath = programDir.relativeFilePath(p.assetsPath);
        p.appLibraryPath = programDir.relativeFilePath(p.appLibraryPath);
        QVERIFY(QDir::isRelativePath(p.appLibraryPath));
        DesktopEngineRef engine = DesktopEngineCreate(p);
        QVERIFY(engine);
        DesktopEngineDestroy(engine);
    }
};

QTEST_MAIN(DesktopEngineTest)
#include "tst_desktop_engine.moc"
