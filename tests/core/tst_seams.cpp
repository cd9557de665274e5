// The seams every service reaches its surroundings through: plug-in facilities by their
// channel names, the link opener and its fall-back to the desktop, the documents folder.
#include "core/app_host.h"
#include "core/documents.h"
#include "core/facilities.h"
#include "core/links.h"

#include <palvo/facilities.h>
#include <palvo/host.h>
#include <palvo/rtc.h>

#include "fake_host.h"

#include <QDesktopServices>
#include <QMap>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

using palvo::test::FakeHost;

class FakeLauncher : public palvo::UrlLauncherFacility {
public:
    bool accept = true;
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return accept;
    }
};

class FakeVerification : public palvo::UserVerificationFacility {
public:
    bool available() const override { return true; }
    QCoro::Task<bool> verify(QString) override { co_return true; }
};

class FakeRtc : public palvo::rtc::WebRtcFacility {
public:
    int engines = 0;
    palvo::rtc::Engine *engine() override
    {
        ++engines;
        return nullptr;
    }
};

} // namespace

// What the desktop's handler receives (QDesktopServices hands a registered scheme here).
class DesktopSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestSeams : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        facilities::resetForTesting();
        links::setOpenerForTesting({});
        setAppHost(nullptr);
    }
    void cleanup() { setAppHost(nullptr); }

    // Each accessor asks the host for its own channel; the cast is only as right as the name.
    void accessorsAskTheHostByChannel()
    {
        FakeHost host;
        FakeLauncher launcher;
        FakeVerification verification;
        FakeRtc rtc;
        host.published.insert(QString::fromLatin1(palvo::facility::kUrlLaunching), &launcher);
        host.published.insert(QString::fromLatin1(palvo::facility::kLocalAuthentication), &verification);
        host.published.insert(QString::fromLatin1(palvo::facility::kWebRtc), &rtc);
        setAppHost(&host);

        QCOMPARE(facilities::urlLauncher(), &launcher);
        QCOMPARE(facilities::userVerification(), &verification);
        QCOMPARE(facilities::webRtc(), &rtc);
        QCOMPARE(rtc.engines, 0); // handing out the facility does not create its engine
        QVERIFY(!facilities::audioPlayback());
        QVERIFY(!facilities::audioRecording());
        QVERIFY(!facilities::fileSelection());
        QVERIFY(!facilities::geolocation());
        QCOMPARE(host.asked,
                 (QStringList{"palvo/url_launcher", "palvo/local_auth", "palvo/webrtc", "palvo/audio_playback",
                              "palvo/audio_recording", "palvo/file_selection", "palvo/geolocation"}));
    }

    // A test's facility wins over the host's, "none" included; a destroyed one reads as none.
    void testFacilityOverridesTheHost()
    {
        FakeHost host;
        FakeVerification published;
        host.published.insert(QString::fromLatin1(palvo::facility::kLocalAuthentication), &published);
        setAppHost(&host);

        auto fake = std::make_unique<FakeVerification>();
        facilities::setForTesting(fake.get());
        QCOMPARE(facilities::userVerification(), fake.get());
        fake.reset();
        QVERIFY(!facilities::userVerification());
        facilities::setForTesting(static_cast<palvo::UserVerificationFacility *>(nullptr));
        QVERIFY(!facilities::userVerification());
        facilities::resetForTesting();
        QCOMPARE(facilities::userVerification(), &published);
    }

    void linksGoToTheLauncherElseTheDesktop()
    {
        DesktopSink desktop;
        QDesktopServices::setUrlHandler(QStringLiteral("palvotest"), &desktop, "open");
        const QUrl url(QStringLiteral("palvotest://t.me/palvo_login_bot"));

        // No launcher: the desktop's handler.
        QVERIFY(links::open(url));
        QCOMPARE(desktop.opened, (QList<QUrl>{url}));

        // A launcher that takes it: the desktop sees nothing.
        FakeLauncher launcher;
        facilities::setForTesting(&launcher);
        QVERIFY(links::open(url));
        QCOMPARE(launcher.opened, (QList<QUrl>{url}));
        QCOMPARE(desktop.opened.size(), 1);

        // A launcher that refuses: the desktop after all.
        launcher.accept = false;
        QVERIFY(links::open(url));
        QCOMPARE(desktop.opened.size(), 2);

        // The test opener answers for both.
        QList<QUrl> seen;
        links::setOpenerForTesting([&seen](const QUrl &u) {
            seen << u;
            return false;
        });
        QVERIFY(!links::open(url));
        QCOMPARE(seen, (QList<QUrl>{url}));
        QCOMPARE(launcher.opened.size(), 2);
        QDesktopServices::unsetUrlHandler(QStringLiteral("palvotest"));
    }

    void documentsFolderSeam()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString system = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(documents::folder(), system);
        documents::setFolderForTesting(QStringLiteral("/tmp/palvo-docs"));
        QCOMPARE(documents::folder(), QStringLiteral("/tmp/palvo-docs"));
        documents::setFolderForTesting({});
        QCOMPARE(documents::folder(), system);
    }
};

QTEST_GUILESS_MAIN(TestSeams)
#include "tst_seams.moc"
