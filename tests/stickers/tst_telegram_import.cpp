// The Telegram tab against the development server, with a loopback stub as the server's
// Telegram upstream: names and links, titles, refusals, and an earlier copy of the pack that
// stays when none of the new stickers arrives.
#include "core/api.h"
#include "core/config.h"
#include "core/documents.h"
#include "core/sticker_store.h"
#include "dev_server.h"
#include "http_stub.h"
#include "prefs_sandbox.h"
#include "relay_server.h"
#include "stickers/sticker_packs_page.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using palvo::test::DevServer;

namespace {
const QByteArray kToken = "4242:stub";

std::optional<StubResponse> telegram(const StubRequest &r)
{
    const QByteArray bot = "/bot" + kToken + "/";
    const auto params = QJsonDocument::fromJson(r.body).object();
    if (r.path == bot + "getUpdates")
        return std::nullopt; // long polling: held
    if (r.path == bot + "getStickerSet") {
        const QString name = params.value("name").toString();
        if (name == "CoolCats")
            return StubResponse{200, R"({"ok":true,"result":{"title":"Cool Cats","stickers":[{"file_id":"a"},{"file_id":"b"}]}})", {}};
        if (name == "NoTitle")
            return StubResponse{200, R"({"ok":true,"result":{"stickers":[{"file_id":"c"}]}})", {}};
        return StubResponse{400, R"({"ok":false,"error_code":400})", {}};
    }
    if (r.path == bot + "getFile")
        return StubResponse{200, R"({"ok":true,"result":{"file_path":"stickers/)" + params.value("file_id").toString().toUtf8() + R"(.webp"}})", {}};
    if (r.path.startsWith("/file/bot" + kToken + "/stickers/"))
        return StubResponse{200, "RIFF webp " + r.path, {}};
    return StubResponse{200, R"({"ok":true,"result":{}})", {}};
}
} // namespace

class TestTelegramImport : public QObject {
    Q_OBJECT

private:
    palvo::test::PrefsSandbox m_prefs;
    HttpStub m_upstream;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<QTemporaryDir> m_docs;
    QString m_token;

    static std::optional<emoji_panel::StickerPackInfo> localPack(const QString &id)
    {
        for (const auto &p : QCoro::waitFor(emoji_panel::loadStickerPacks()).packs)
            if (p.id == id)
                return p;
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        m_upstream.setHandler(telegram);
        qputenv("PALVO_TELEGRAM_BOT_TOKEN", kToken);
        qputenv("PALVO_TELEGRAM_API_BASE", m_upstream.url().toUtf8());
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_prefs.fresh();
        m_token = m_server->signIn(QStringLiteral("4915100000401"), QStringLiteral("Ina")).token;
        QVERIFY(!m_token.isEmpty());
        Session::token = m_token;
    }

    void cleanupTestCase()
    {
        Session::token.reset();
        documents::setFolderForTesting({});
    }

    void imports_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("uploadsMissing");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("pack");  // the local pack afterwards
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("files");
        const QString added = QStringLiteral("Added %1 stickers from \"%2\" to your sticker packs");
        QTest::newRow("pack name") << "CoolCats" << false << added.arg(2).arg("Cool Cats") << "tg_CoolCats" << "Cool Cats" << 2;
        QTest::newRow("link") << " https://t.me/addstickers/CoolCats " << false << added.arg(2).arg("Cool Cats") << "tg_CoolCats" << "Cool Cats" << 2;
        QTest::newRow("link with a query, no title") << "t.me/addstickers/NoTitle?x=1" << false << added.arg(1).arg("NoTitle") << "tg_NoTitle" << "NoTitle" << 1;
        QTest::newRow("unknown pack") << "Missing" << false << "Could not import" << "tg_Missing" << "" << 0;
        QTest::newRow("trailing slash") << "t.me/addstickers/" << false << "Could not import" << "tg_" << "" << 0;
        // An earlier copy "Old" with one sticker is on the device in every row.
        QTest::newRow("no sticker arrives") << "CoolCats" << true << "Could not import" << "tg_CoolCats" << "Old" << 1;
    }

    void imports()
    {
        QFETCH(QString, input);
        QFETCH(bool, uploadsMissing);
        QFETCH(QString, status);
        QFETCH(QString, pack);
        QFETCH(QString, name);
        QFETCH(int, files);
        m_docs = std::make_unique<QTemporaryDir>();
        documents::setFolderForTesting(m_docs->path());
        if (name == "Old") {
            QVERIFY(QCoro::waitFor(emoji_panel::saveSticker("earlier", "webp", pack)).ok());
            QCoro::waitFor(emoji_panel::registerStickerPack(pack, QStringLiteral("Old")));
        }
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        relay.plan = [&](const QByteArray &, const QString &path) {
            return uploadsMissing && path.startsWith(QStringLiteral("/uploads/")) ? RelayPlan{0, false, 404, "{}"} : RelayPlan{};
        };
        config::setServerUrl(relay.baseUrl());
        TelegramTab tab;
        tab.setInput(input);
        QSignalSpy statuses(&tab, &TelegramTab::statusChanged);
        auto running = tab.importPack();
        QVERIFY(tab.importing());
        QCOMPARE(tab.status(), QStringLiteral("Importing..."));
        QTRY_VERIFY_WITH_TIMEOUT(!tab.importing(), 10000);
        QCOMPARE(tab.status(), status);
        const auto local = localPack(pack);
        QCOMPARE(bool(local), files > 0);
        if (local) {
            QCOMPARE(local->name, name);
            QCOMPARE(local->files.size(), files);
        }
    }

    void emptyInputDoesNothing()
    {
        TelegramTab tab;
        tab.setInput(QStringLiteral("   "));
        QCoro::waitFor(tab.importPack());
        QVERIFY(tab.status().isEmpty());
    }
};

QTEST_MAIN(TestTelegramImport)
#include "tst_telegram_import.moc"
