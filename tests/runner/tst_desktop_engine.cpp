// The engine on its own: frames and the next-frame callback, the messenger, textures,
// facilities published on demand.
#include "engine/desktop_engine.h"
#include "palvo/host.h"
#include "palvo/plugin_registrar.h"
#include "palvo/messenger.h"
#include "palvo/texture_view.h"
#include "palvo/textures.h"
#include "runner_fixture.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QStandardPaths>
#include <QWidget>
#include <QTest>

#include <atomic>
#include <memory>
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

    // A facility whose plug-in loads slowly (a module of many libraries): asked without
    // waiting, the slow part runs on a worker while the UI thread goes on, every request
    // made meanwhile is answered once, on the UI thread, and a later one at once.
    void aRequestedFacilityIsAnsweredOnceItsSlowPartHasLoadedOffTheUiThread()
    {
        DesktopEngineRef engine = DesktopEngineCreate(smokeProperties());
        QVERIFY(engine);
        DesktopPluginRegistrar *registrar = DesktopEngineGetPluginRegistrar(engine, "SlowPlugin");
        QVERIFY(registrar);
        const QString channel = QStringLiteral("test/slow");
        QObject facility;
        QSemaphore moduleMayLoad;
        std::atomic<int> prefetches = 0;
        std::atomic<bool> prefetchedOffUiThread = false;
        QThread *loadThread = nullptr;
        int loads = 0;
        registrar->publishFacilityOnDemand(
            channel,
            [&] {
                ++loads;
                loadThread = QThread::currentThread();
                registrar->publishFacility(channel, &facility);
            },
            [&] {
                ++prefetches;
                prefetchedOffUiThread = QThread::currentThread() != qApp->thread();
                moduleMayLoad.acquire();
            });

        PalvoHost *host = DesktopEngineHost(engine);
        QList<QObject *> answers;
        QObject first, second;
        auto gone = std::make_unique<QObject>();
        host->requestFacility(channel, &first, [&](QObject *f) { answers << f; });
        host->requestFacility(channel, &second, [&](QObject *f) { answers << f; });
        host->requestFacility(channel, gone.get(), [&](QObject *f) { answers << f; });
        gone.reset(); // its answer is dropped

        // The UI thread is free while the module loads: its timers fire, nothing is answered.
        bool timerFired = false;
        QTimer::singleShot(10, [&] { timerFired = true; });
        QTRY_VERIFY(timerFired);
        QTest::qWait(50);
        QVERIFY(answers.isEmpty());
        QCOMPARE(loads, 0);

        moduleMayLoad.release();
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(answers, (QList<QObject *>{&facility, &facility}));
        QCOMPARE(prefetches.load(), 1);
        QVERIFY(prefetchedOffUiThread);
        QCOMPARE(loads, 1);
        QCOMPARE(loadThread, qApp->thread());

        // Loaded: a request is answered at once, a lookup finds it, nothing loads again.
        QObject *now = nullptr;
        host->requestFacility(channel, &first, [&](QObject *f) { now = f; });
        QCOMPARE(now, &facility);
        QCOMPARE(host->facility(channel), &facility);
        QCOMPARE(prefetches.load(), 1);
        QCOMPARE(loads, 1);
        QTest::qWait(20);
        QCOMPARE(answers.size(), 2);
        DesktopEngineDestroy(engine);
    }

    // A plain lookup while the slow part loads on a worker loads the facility there and
    // then (once); the request still waiting gets the same facility.
    void aLookupWhileTheSlowPartLoadsGivesTheWaitingRequestTheSameFacility()
    {
        DesktopEngineRef engine = DesktopEngineCreate(smokeProperties());
        QVERIFY(engine);
        DesktopPluginRegistrar *registrar = DesktopEngineGetPluginRegistrar(engine, "SlowPlugin");
        const QString channel = QStringLiteral("test/slow");
        QObject facility;
        std::atomic<bool> started = false;
        int loads = 0;
        registrar->publishFacilityOnDemand(
            channel,
            [&] {
                ++loads;
                registrar->publishFacility(channel, &facility);
            },
            [&] {
                started = true;
                QThread::msleep(100);
            });
        PalvoHost *host = DesktopEngineHost(engine);
        QObject context;
        QObject *answer = nullptr;
        host->requestFacility(channel, &context, [&](QObject *f) { answer = f; });
        QTRY_VERIFY(started.load());
        QCOMPARE(host->facility(channel), &facility);
        QTRY_COMPARE(answer, &facility);
        QCOMPARE(loads, 1);

        // A channel nobody publishes is answered at once with none.
        QObject *none = &context;
        host->requestFacility(QStringLiteral("test/none"), &context, [&](QObject *f) { none = f; });
        QCOMPARE(none, nullptr);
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
