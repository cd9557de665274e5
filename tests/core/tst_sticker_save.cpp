// "Save to my stickers" from the store's side, against the development server: another
// account uploads a sticker and sends it; this account downloads it with its token and the
// bytes land, unchanged, in My stickers of a temporary documents folder.
#include "core/api.h"
#include "core/config.h"
#include "core/documents.h"
#include "core/sticker_store.h"
#include "dev_server.h"
#include "prefs_sandbox.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using palvo::test::DevServer;

class TestStickerSave : public QObject {
    Q_OBJECT

private:
    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<DevServer> m_server;
    QTemporaryDir m_docs;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_prefs.fresh();
        documents::setFolderForTesting(m_docs.path());
        config::setServerUrl(m_server->baseUrl());
    }

    void cleanupTestCase()
    {
        Session::token.reset();
        documents::setFolderForTesting({});
    }

    void stickerFromAnotherAccountLandsInMyStickers_data()
    {
        QTest::addColumn<QString>("uploadExt");
        QTest::addColumn<QString>("savedExt");
        QTest::newRow("webp") << "webp"
                              << "webp";
        QTest::newRow("gif") << "gif"
                             << "gif";
    }

    void stickerFromAnotherAccountLandsInMyStickers()
    {
        QFETCH(QString, uploadExt);
        QFETCH(QString, savedExt);
        const auto peer = m_server->signIn(QStringLiteral("4915100000011"), QStringLiteral("Peer"));
        const auto me = m_server->signIn(QStringLiteral("4915100000012"), QStringLiteral("Me"));
        QVERIFY(peer.isValid() && me.isValid());
        QByteArray bytes("RIFF\x10\0\0\0WEBPVP8 sticker body", 28);
        bytes += uploadExt.toLatin1();
        const auto upload =
            m_server->postRaw(QStringLiteral("/upload_raw?ext=") + uploadExt, bytes, peer.token);
        QCOMPARE(upload.status, 200);
        const QString stored = upload.object().value("name").toString();
        QVERIFY(!stored.isEmpty());
        const QString text = QStringLiteral("[stk]") + stored; // the message the peer sends

        // What the bubble does with the message: download with the token, then the sink.
        Session::token = me.token;
        const auto reply = QCoro::waitFor(api::get(api::uploadUrl(text.mid(5))));
        QVERIFY(reply.ok());
        const QString ext = text.mid(text.lastIndexOf(u'.') + 1).toLower();
        const auto saved = QCoro::waitFor(emoji_panel::saveSticker(reply->body, ext));
        QVERIFY2(saved.ok(), qPrintable(saved.error));

        QCOMPARE(QFileInfo(saved.path).absolutePath(), QDir(m_docs.path()).filePath("stickers"));
        QCOMPARE(QFileInfo(saved.path).suffix(), savedExt);
        QFile f(saved.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        const auto packs = QCoro::waitFor(emoji_panel::loadStickerPacks());
        QCOMPARE(packs.packs.first().files.first(), saved.path);
    }
};

QTEST_GUILESS_MAIN(TestStickerSave)
#include "tst_sticker_save.moc"
