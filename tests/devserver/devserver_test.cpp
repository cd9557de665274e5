#include "dev_server.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QtTest>

using palvo::test::DevServer;

class DevServerTest : public QObject {
    Q_OBJECT

private slots:
    void startsSignsInAndStops();
    void refusesWithoutToken();
};

void DevServerTest::startsSignsInAndStops()
{
    QString base;
    {
        DevServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        base = server.baseUrl();
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(server.port() > 0);

        const auto ann = server.signIn(QStringLiteral("4915112345678"), QStringLiteral("Ann"));
        QVERIFY(ann.isValid());
        QCOMPARE(ann.phone, QStringLiteral("4915112345678"));
        QCOMPARE(ann.name, QStringLiteral("Ann"));

        // The same number again (a second device): stored name kept, a new token.
        const auto again = server.signIn(QStringLiteral("4915112345678"), QStringLiteral("Other"));
        QVERIFY(again.isValid());
        QCOMPARE(again.name, QStringLiteral("Ann"));
        QVERIFY(again.token != ann.token);

        const auto profile = server.get(QStringLiteral("/user/4915112345678"), ann.token);
        QCOMPARE(profile.status, 200);
        QCOMPARE(profile.object().value(QStringLiteral("name")).toString(), QStringLiteral("Ann"));
        // The code was printed to the log in development mode.
        QVERIFY(server.output().contains(QStringLiteral("OTP for 4915112345678: ")));
    }
    // Gone with the object: nothing answers on that port any more.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(base + QStringLiteral("/ping"))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
    QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
    delete reply;
}

void DevServerTest::refusesWithoutToken()
{
    DevServer server;
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    QCOMPARE(server.get(QStringLiteral("/blocks")).status, 401);
    QCOMPARE(server.get(QStringLiteral("/ping")).status, 401);
    QVERIFY(server.devOtp(QStringLiteral("4915199999999")).isEmpty());
    const auto ann = server.signIn(QStringLiteral("4915112345678"), QStringLiteral("Ann"));
    const auto blocks = server.get(QStringLiteral("/blocks"), ann.token);
    QCOMPARE(blocks.status, 200);
    QVERIFY(blocks.json().isArray());
}

QTEST_GUILESS_MAIN(DevServerTest)
#include "devserver_test.moc"
