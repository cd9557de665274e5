// The Telegram and GIF tabs against the development server, with a loopback stub as the
// server's Telegram and GIF upstream (it also serves the GIFs): names and links, titles,
// refusals, an earlier copy of the pack that stays when none of the new stickers arrives;
// the GIF search, saving, and addresses that are not on the web refused.
#include "core/api.h"
#include "core/config.h"
#include "core/documents.h"
#include "core/i18n.h"
#include "core/sticker_store.h"
#include "dev_server.h"
#include "gif_maker.h"
#include "http_stub.h"
#include "prefs_sandbox.h"
#include "relay_server.h"
#include "stream_server.h"
#include "user_input.h"
#include "widgets/gif_animations.h"
#include "stickers/sticker_cells.h"
#include "stickers/sticker_packs_page.h"
#include "widgets/cell_grid.h"
#include "widgets/image_loader.h"

#include <QCoroTask>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QImage>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using palvo::test::DevServer;

namespace {
// The server receives this token through PALVO_TELEGRAM_BOT_TOKEN. The stub matches request paths
// built from the same constant, so the two always agree.
const QByteArray kToken = "4242:stub";

// The upstream stub dispatches on the request path. getStickerSet knows only CoolCats (titled,
// stickers a and b) and NoTitle (untitled, sticker c). getFile maps each file_id to a stickers/
// path, which the /file/bot branch then serves. The /v1/stickers/ branch answers GIF searches with
// links back to this stub. /gif/ paths give real animations, 404s or fake bytes, and any other
// path gets an empty ok result.
std::optional<StubResponse> telegram(const StubRequest &r)
{
    const QByteArray bot = "/bot" + kToken + "/";
    // A body that is not a JSON object yields an empty object, so every lookup below returns an
    // empty string.
    const auto params = QJsonDocument::fromJson(r.body).object();
    if (r.path == bot + "getUpdates")
        return std::nullopt; // long polling: held
    if (r.path == bot + "getStickerSet") {
        const QString name = params.value("name").toString();
        if (name == "CoolCats")
            return StubResponse{200, R"({"ok":true,"result":{"title":"Cool Cats","stickers":[{"file_id":"a"},{"file_id":"b"}]}})", {}};
        if (name == "NoTitle")
            return StubResponse{200, R"({"ok":true,"result":{"stickers":[{"file_id":"c"}]}})", {}};
        // Every other name is refused, including the empty name left by the "trailing slash" row.
        return StubResponse{400, R"({"ok":false,"error_code":400})", {}};
    }
    if (r.path == bot + "getFile")
        return StubResponse{200, R"({"ok":true,"result":{"file_path":"stickers/)" + params.value("file_id").toString().toUtf8() + R"(.webp"}})", {}};
    if (r.path.startsWith("/v1/stickers/")) {
        // The Host header is used so the GIF links point back at this same stub, which also serves
        // the GIF files.
        const QByteArray self = r.headers.value("host");
        // Trending requests get files t1 and t2, searches get s1 and s2; the tests look for
        // /gif/t1.gif and /gif/s1.gif.
        const QByteArray which = r.path.startsWith("/v1/stickers/trending") ? "t" : "s";
        const QByteArray base = "http:" + QByteArray("//") + self + "/gif/" + which;
        // The first result carries only a fixed_width image and the second only an original, and
        // both are expected to appear in the tab's results.
        return StubResponse{200, "{\"data\":[{\"images\":{\"fixed_width\":{\"url\":\"" + base +
                                     "1.gif\"}}},{\"images\":{\"original\":{\"url\":\"" + base + "2.gif\"}}}]}", {}};
    }
    // A real 64 by 64 animation with 6 frames; the grid test waits for a frame count of 6.
    if (r.path.startsWith("/gif/anim"))
        return StubResponse{200, gif_maker::animated({64, 64}, 6, 5), {}};
    // The same animation at 200 by 200, larger than a grid cell.
    if (r.path.startsWith("/gif/large"))
        return StubResponse{200, gif_maker::animated({200, 200}, 6, 5), {}};
    if (r.path.startsWith("/gif/"))
        return r.path.contains("missing") ? StubResponse{404, "", {}} : StubResponse{200, "GIF89a " + r.path, {}};
    if (r.path.startsWith("/file/bot" + kToken + "/stickers/"))
        return StubResponse{200, "RIFF webp " + r.path, {}};
    // Unknown paths, including the server's other bot calls, get an empty ok result.
    return StubResponse{200, R"({"ok":true,"result":{}})", {}};
}

/// The server's sticker search, through relay, finds these GIFs (in this order).
void searchFinds(RelayServer &relay, const QStringList &gifs)
{
    QJsonArray results;
    for (const QString &gif : gifs)
        results.append(QJsonObject{{QStringLiteral("url"), gif}});
    const QByteArray answer = QJsonDocument(results).toJson(QJsonDocument::Compact);
    relay.plan = [answer](const QByteArray &, const QString &path) {
        return path.startsWith(QStringLiteral("/sticker_search")) ? RelayPlan{0, false, 200, answer} : RelayPlan{};
    };
    config::setServerUrl(relay.baseUrl());
}

} // namespace

class TestTelegramImport : public QObject {
    Q_OBJECT

private:
    palvo::test::PrefsSandbox m_prefs;
    HttpStub m_upstream;
    // The server is created in initTestCase only after the environment variables are set, so they
    // are in place when it starts.
    std::unique_ptr<DevServer> m_server;
    // Each test replaces this folder with a new one. The old QTemporaryDir is deleted and, by
    // default, removes its folder, so no test sees another test's packs.
    std::unique_ptr<QTemporaryDir> m_docs;
    QString m_token;

    // Loads all local packs and returns the one with this id, or nullopt if there is none.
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
        // The Telegram base and the GIF base below both point at the same stub.
        m_upstream.setHandler(telegram);
        qputenv("PALVO_TELEGRAM_BOT_TOKEN", kToken);
        qputenv("PALVO_TELEGRAM_API_BASE", m_upstream.url().toUtf8());
        qputenv("PALVO_GIF_API_KEY", "gif-key");
        qputenv("PALVO_GIF_API_BASE", m_upstream.url().toUtf8());
        m_server = std::make_unique<DevServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        m_prefs.fresh();
        // Signs in one user once. Every test here runs with that token.
        m_token = m_server->signIn(QStringLiteral("4915100000401"), QStringLiteral("Ina")).token;
        QVERIFY(!m_token.isEmpty());
        Session::token = m_token;
    }

    // Clears the token and resets the documents folder setting.
    void cleanupTestCase()
    {
        Session::token.reset();
        documents::setFolderForTesting({});
    }

    // input is the text typed into the field. uploadsMissing makes the relay answer 404 for
    // /uploads/ paths. pack is the expected local id, "tg_" plus the pack name. From the rows:
    // surrounding spaces and the t.me/addstickers/ prefix are removed, a ?x=1 query is dropped, a
    // missing title falls back to the pack name, and a trailing slash leaves the empty name behind
    // "tg_".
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
        // A new documents folder per row, so earlier rows' imports are not present.
        m_docs = std::make_unique<QTemporaryDir>();
        documents::setFolderForTesting(m_docs->path());
        // Only the "no sticker arrives" row stores an earlier copy: one sticker saved under the
        // pack's id and registered as "Old". A failed import must leave that copy with its single
        // file.
        if (name == "Old") {
            QVERIFY(QCoro::waitFor(emoji_panel::saveSticker("earlier", "webp", pack)).ok());
            QCoro::waitFor(emoji_panel::registerStickerPack(pack, QStringLiteral("Old")));
        }
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // The plan captures uploadsMissing by reference, which works because the relay lives in
        // this scope.
        relay.plan = [&](const QByteArray &, const QString &path) {
            return uploadsMissing && path.startsWith(QStringLiteral("/uploads/")) ? RelayPlan{0, false, 404, "{}"} : RelayPlan{};
        };
        config::setServerUrl(relay.baseUrl());
        TelegramTab tab;
        tab.resize(400, 600);
        tab.show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        QSignalSpy statuses(&tab, &TelegramTab::statusChanged);
        // Typed into the field, then the button.
        QVERIFY(palvo::test::input::click(&tab, i18n::tr(QStringLiteral("Pack link or name"))));
        // Typing starts only once a line edit has focus.
        QTRY_VERIFY(QApplication::focusWidget() && qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        palvo::test::input::type(&tab, input);
        QVERIFY(palvo::test::input::click(&tab, i18n::tr(QStringLiteral("Import pack"))));
        QTRY_VERIFY(!statuses.isEmpty());
        // "Importing..." is the first status, emitted before the final one.
        QCOMPARE(statuses.first().first().toString(), QStringLiteral("Importing..."));
        // Allows up to 10 seconds, since the import goes through the relay, the server and the
        // stub.
        QTRY_VERIFY_WITH_TIMEOUT(!tab.importing(), 10000);
        QCOMPARE(tab.status(), status);
        const auto local = localPack(pack);
        // The local pack exists exactly when files > 0. Failed rows without an earlier copy leave
        // no pack behind.
        QCOMPARE(bool(local), files > 0);
        if (local) {
            QCOMPARE(local->name, name);
            QCOMPARE(local->files.size(), files);
        }
    }

    // The client talks to the server directly here. Trending arrives as t1 and t2 without any
    // input, and the "cats" search replaces it with s1 and s2. Tapping the first cell twice saves
    // two separate files into the pack with id "gif". A direct save of the 404 address gives the
    // third message, a failure, and adds no file.
    void gifSearchAndSave()
    {
        m_docs = std::make_unique<QTemporaryDir>();
        documents::setFolderForTesting(m_docs->path());
        config::setServerUrl(m_server->baseUrl());
        GifTab tab;
        tab.resize(400, 600);
        tab.show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        QTRY_COMPARE(tab.results().size(), 2); // trending, at once
        QVERIFY(tab.results().first().endsWith(QStringLiteral("/gif/t1.gif")));
        QVERIFY(palvo::test::input::click(&tab, i18n::tr(QStringLiteral("Search stickers (love, hello, funny...)"))));
        palvo::test::input::type(&tab, QStringLiteral("cats"));
        palvo::test::input::key(&tab, Qt::Key_Return);
        QTRY_VERIFY(!tab.results().isEmpty() && tab.results().first().endsWith(QStringLiteral("/gif/s1.gif")));
        QCOMPARE(tab.results().size(), 2);
        QSignalSpy messages(&tab, &GifTab::messageShown);
        // A tap on the first GIF adds it; the same GIF twice makes two files.
        auto *grid = tab.findChild<CellGrid *>(QStringLiteral("gifGrid"));
        QVERIFY(grid);
        QTRY_VERIFY(grid->cellRect(0).isValid());
        palvo::test::input::clickAt(grid->viewport(), grid->cellRect(0).center());
        QTRY_COMPARE(messages.count(), 1);
        palvo::test::input::clickAt(grid->viewport(), grid->cellRect(0).center());
        QTRY_COMPARE(messages.count(), 2);
        // The save is awaited, so its message is already counted on the next line.
        QCoro::waitFor(tab.save(m_upstream.url() + QStringLiteral("/gif/missing.gif")));
        QCOMPARE(messages.count(), 3);
        QCOMPARE(messages[0].first().toString(), QStringLiteral("Added to your sticker packs"));
        QCOMPARE(messages[2].first().toString(), QStringLiteral("Could not add the sticker"));
        const auto gif = localPack(QStringLiteral("gif"));
        QVERIFY(gif);
        QCOMPARE(gif->name, QStringLiteral("GIF stickers"));
        QCOMPARE(gif->files.size(), 2);
        QVERIFY(gif->files.first().endsWith(QStringLiteral(".gif")));
    }

    // The search returns a file: URL, a qrc: URL and one http URL, and only the http URL stays in
    // the results. Saving the file URL directly is refused as well, and no "gif" pack is created.
    void gifAddressesOffTheWebAreRefused()
    {
        m_docs = std::make_unique<QTemporaryDir>();
        documents::setFolderForTesting(m_docs->path());
        QTemporaryDir secrets;
        QFile secret(secrets.filePath("secret.gif"));
        // The local file begins like a GIF, so a refusal cannot come from its content.
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("GIF89a secret") > 0);
        secret.close();
        const QString fileUrl = QUrl::fromLocalFile(secret.fileName()).toString();
        const QString webUrl = m_upstream.url() + QStringLiteral("/gif/ok.gif");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        searchFinds(relay, {fileUrl, QStringLiteral("qrc:/emoji/emoji_table.txt"), webUrl});
        GifTab tab;
        QTRY_VERIFY(!tab.results().isEmpty());
        QCOMPARE(tab.results(), QStringList{webUrl});
        QSignalSpy messages(&tab, &GifTab::messageShown);
        QCoro::waitFor(tab.save(fileUrl));
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Could not add the sticker"));
        QVERIFY(!localPack(QStringLiteral("gif")));
    }

    // Trending first loads through the relay unchanged. Only afterwards are /sticker_search paths
    // answered with 502.
    void gifSearchRefusalEmptiesTheResults()
    {
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        config::setServerUrl(relay.baseUrl());
        GifTab tab;
        tab.resize(400, 600);
        tab.show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        QTRY_COMPARE(tab.results().size(), 2);
        relay.plan = [](const QByteArray &, const QString &path) {
            return path.startsWith(QStringLiteral("/sticker_search")) ? RelayPlan{0, false, 502, "{}"} : RelayPlan{};
        };
        QVERIFY(palvo::test::input::click(&tab, i18n::tr(QStringLiteral("Search stickers (love, hello, funny...)"))));
        // Return with the field still empty must reach a /sticker_search path, since that is the
        // only one the plan refuses.
        palvo::test::input::key(&tab, Qt::Key_Return);
        // A refused search empties the list instead of keeping the previous results, and sets
        // "Search failed".
        QTRY_VERIFY(tab.results().isEmpty());
        QTRY_VERIFY(!tab.loading());
        QCOMPARE(tab.message(), QStringLiteral("Search failed"));
    }

    // The grid's GIFs move: their frames are decoded within a byte budget per GIF (a long
    // GIF keeps every n-th frame and its full running time), a still is one frame.
    void gifFramesFitTheBudget_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("totalMs");
        // One 64 by 64 ARGB32 frame is 64 * 64 * 4 = 16384 bytes.
        const qint64 frame = 64 * 64 * 4;
        // 12 frames. The 1200 ms total that the rows expect puts them 100 ms apart.
        const QByteArray gif = gif_maker::animated({64, 64}, 12, 10);
        QImage still(64, 64, QImage::Format_ARGB32);
        still.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        still.save(&buffer, "PNG");
        QTest::newRow("room for every frame") << gif << 64 * frame << 12 << 1200;
        // A budget of 4 frames (65536 bytes) keeps every third of the 12 frames. Their delays
        // still add up to 1200.
        QTest::newRow("room for four frames") << gif << 4 * frame << 4 << 1200;
        // Half a frame's bytes still yields one image, with no running time.
        QTest::newRow("room for less than one") << gif << frame / 2 << 1 << 0;
        QTest::newRow("a still picture") << png << 64 * frame << 1 << 0;
        // A GIF header with no picture decodes to nothing.
        QTest::newRow("no picture") << QByteArray("GIF89a not really") << 64 * frame << 0 << 0;
    }

    void gifFramesFitTheBudget()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, budget);
        QFETCH(int, frames);
        QFETCH(int, totalMs);
        // Decodes at 64 by 64 within the row's byte budget.
        const GifFrames f = decodeGifFrames(bytes, QSize(64, 64), budget);
        QCOMPARE(f.images.size(), frames);
        QCOMPARE(f.totalMs, totalMs);
        // Only animations are checked here: their delays must sum to totalMs, and the first and
        // last kept frames must differ.
        if (frames > 1) {
            int sum = 0;
            for (int d : f.delaysMs)
                sum += d;
            QCOMPARE(sum, totalMs);
            QVERIFY(f.images.first() != f.images.last()); // the frames differ
        }
    }

    // In the grid an animated result moves, and one whose address fails shows the broken image.
    void gifGridAnimatesAndMarksBrokenOnes()
    {
        // Clears the loader cache so the missing address starts without a recorded state.
        ImageLoader::instance()->clearForTesting();
        const QString anim = m_upstream.url() + QStringLiteral("/gif/anim1.gif");
        const QString missing = m_upstream.url() + QStringLiteral("/gif/missing1.gif");
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        searchFinds(relay, {anim, missing});
        GifTab tab;
        tab.resize(400, 500);
        tab.show();
        QTRY_COMPARE(tab.results().size(), 2);
        CellGrid *grid = tab.grid();
        // The frame size depends on the cell size, the device pixel ratio and the Plain look.
        // frameCount is keyed by the address and that size.
        const int side = sticker_cells::pictureSide(grid->cellSize(), grid->devicePixelRatioF(), sticker_cells::Look::Plain);
        QTRY_COMPARE(tab.animations()->frameCount(anim, QSize(side, side)), 6);
        QTRY_COMPARE(ImageLoader::instance()->state(missing), ImageLoader::State::Failed);
        const QRect moving = grid->cellRect(0);
        QSet<QByteArray> seen;
        // Up to 20 grabs, 30 ms apart, stopping once two different images of the cell have been
        // seen.
        for (int i = 0; i < 20 && seen.size() < 2; ++i) {
            QTest::qWait(30);
            const QImage shot = grid->viewport()->grab(moving).toImage();
            seen.insert(QByteArray(reinterpret_cast<const char *>(shot.constBits()), shot.sizeInBytes()));
        }
        QVERIFY(seen.size() >= 2); // the cell showed more than one frame
        const QImage broken = grid->viewport()->grab(grid->cellRect(1)).toImage();
        QSet<QRgb> colours;
        // Counts the distinct colours in the broken cell. A plain empty cell would give at most
        // two, and an icon gives more.
        for (int y = 0; y < broken.height(); ++y)
            for (int x = 0; x < broken.width(); ++x)
                colours.insert(broken.pixel(x, y));
        QVERIFY(colours.size() > 2); // the icon on the empty cell
        // Puts the client back on the server, since searchFinds had pointed it at the relay.
        config::setServerUrl(m_server->baseUrl());
    }

    // A result is decoded at the size its cell shows it, a larger one scaled down and a
    // smaller one up, its corners cut to the cell's: every frame handed to the grid has that
    // size, the cell shows one of them pixel for pixel (painting copies the frame instead of
    // scaling it again), and its corners show the page, as the cell's rounded frame does.
    void gifFramesArriveAtTheSizeTheyShow_data()
    {
        // 200 is larger than a cell's picture side and 64 is smaller, so one row scales down and
        // the other scales up.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("stored");
        QTest::newRow("larger than its cell") << QStringLiteral("/gif/large1.gif") << 200;
        QTest::newRow("smaller than its cell") << QStringLiteral("/gif/anim2.gif") << 64;
    }

    void gifFramesArriveAtTheSizeTheyShow()
    {
        QFETCH(QString, path);
        QFETCH(int, stored);
        ImageLoader::instance()->clearForTesting();
        const QString url = m_upstream.url() + path;
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        searchFinds(relay, {url});
        GifTab tab;
        tab.resize(400, 500);
        tab.show();
        QTRY_COMPARE(tab.results().size(), 1);
        CellGrid *grid = tab.grid();
        const int side = sticker_cells::pictureSide(grid->cellSize(), grid->devicePixelRatioF(), sticker_cells::Look::Plain);
        // The stored size must differ from the cell's side, or no scaling would happen.
        QVERIFY(side != stored);
        const QSize size(side, side);
        QTRY_COMPARE(tab.animations()->frameCount(url, size), 6);
        // Frames are handed over at exactly side by side pixels, premultiplied, ready to copy
        // without any conversion.
        QCOMPARE(tab.animations()->frame(url, size).size(), size);
        QCOMPARE(tab.animations()->frame(url, size).format(), QImage::Format_ARGB32_Premultiplied);
        // Its corners come cut to the cell's rounded frame; its middle is the picture.
        const QImage handed = tab.animations()->frame(url, size);
        // Opposite corners must be fully transparent and the centre fully opaque.
        QCOMPARE(qAlpha(handed.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(handed.pixel(side - 1, side - 1)), 0);
        QCOMPARE(qAlpha(handed.pixel(side / 2, side / 2)), 255);

        // Decodes the same 6-frame animation locally at the cell's size with the tab's budget. The
        // frame showing at the moment of the grab is unknown, so the shot is compared against
        // every decoded frame.
        const GifFrames frames =
            decodeGifFrames(gif_maker::animated({stored, stored}, 6, 5), size, GifAnimations::kBudgetBytes, 10);
        QCOMPARE(frames.images.size(), 6);
        // The middle of the cell, clear of its rounded corners.
        const QRect cell = grid->cellRect(0);
        // The box is the cell inset by 1 pixel, and its grab must match the frame size exactly.
        const QRect box = cell.adjusted(1, 1, -1, -1);
        // Insets another 12 pixels to stay clear of the rounded corners.
        const QRect middle = QRect(QPoint(0, 0), box.size()).adjusted(12, 12, -12, -12);
        const QImage shot = grid->viewport()->grab(box).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shot.size(), size);
        bool same = false;
        for (const QImage &f : frames.images)
            same = same || f.copy(middle) == shot.copy(middle);
        QVERIFY(same);
        // One pixel at the cell's top-left stands for the page's colour. Both cut corners of the
        // shot must show it.
        const QImage page = grid->viewport()->grab(QRect(cell.topLeft(), QSize(1, 1))).toImage();
        QCOMPARE(QColor(shot.pixel(0, 0)), QColor(page.pixel(0, 0)));
        QCOMPARE(QColor(shot.pixel(side - 1, side - 1)), QColor(page.pixel(0, 0)));
        config::setServerUrl(m_server->baseUrl());
    }

    // A GIF over the size a sticker may have is refused while it comes: tapping one whose
    // body is announced at 9 MiB (and never sent) answers at once instead of waiting it out.
    void oversizedGifIsRefusedWhileItComes()
    {
        m_docs = std::make_unique<QTemporaryDir>();
        documents::setFolderForTesting(m_docs->path());
        ImageLoader::instance()->clearForTesting();
        // AnnounceOnly announces a 9 MiB body and never sends it, so only the announced length can
        // trigger a refusal before the time limit.
        StreamServer huge(StreamServer::Mode::AnnounceOnly, 9 * 1024 * 1024);
        const QString url = huge.url(QStringLiteral("/gif/huge.gif"));
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        searchFinds(relay, {url});
        GifTab tab;
        tab.resize(400, 500);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_COMPARE(tab.results(), QStringList{url});
        QSignalSpy messages(&tab, &GifTab::messageShown);
        QElapsedTimer clock;
        clock.start();
        palvo::test::input::clickAt(tab.grid()->viewport(), tab.grid()->cellRect(0).center());
        // The refusal must come within 5 seconds instead of waiting for a body that never arrives.
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 5000);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Could not add the sticker"));
        // The failed add leaves no "gif" pack.
        QVERIFY(!localPack(QStringLiteral("gif")));
        config::setServerUrl(m_server->baseUrl());
    }

    // The searches the server answers from an outside service have the client's own time
    // limit: a server that never answers ends in "Could not connect to the server".
    void outsideSearchesHaveAClientTimeLimit()
    {
        RelayServer relay(m_server->baseUrl());
        QVERIFY(relay.listen());
        // The true flag holds /sticker_search requests unanswered. Every other path gets an empty
        // plan.
        relay.plan = [](const QByteArray &, const QString &path) {
            return path.startsWith(QStringLiteral("/sticker_search")) ? RelayPlan{0, true} : RelayPlan{};
        };
        config::setServerUrl(relay.baseUrl());
        // A client limit of 400 ms, checked with waits of up to 3000 ms, so only the client's own
        // limit can end the requests.
        sticker_packs::setOutsideLimitMs(400);
        GifTab tab;
        tab.resize(400, 500);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The trending request that starts with the tab hits the limit first.
        QTRY_VERIFY_WITH_TIMEOUT(!tab.loading(), 3000); // the trending list, never answered
        QCOMPARE(tab.message(), QStringLiteral("Could not connect to the server"));
        auto *field = tab.findChild<QLineEdit *>(QStringLiteral("gifSearch"));
        palvo::test::input::clickAt(field);
        palvo::test::input::type(field, QStringLiteral("cats"));
        palvo::test::input::key(field, Qt::Key_Return);
        // Exactly one "cats" search reached the relay, so the second timeout belongs to that
        // search.
        QTRY_COMPARE(relay.count(QStringLiteral("/sticker_search?q=cats")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!tab.loading(), 3000);
        QCOMPARE(tab.message(), QStringLiteral("Could not connect to the server"));
        // Restores the 20000 ms limit and then releases the held requests, so nothing is still
        // waiting on the relay when it goes out of scope.
        sticker_packs::setOutsideLimitMs(20000);
        relay.releaseHeld();
        config::setServerUrl(m_server->baseUrl());
    }

    // Whitespace-only input starts nothing, whether from Return or from the button. For 100 ms no
    // status is emitted, importing stays false and the status stays empty.
    void emptyInputDoesNothing()
    {
        TelegramTab tab;
        tab.resize(400, 600);
        tab.show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        QSignalSpy statuses(&tab, &TelegramTab::statusChanged);
        QVERIFY(palvo::test::input::click(&tab, i18n::tr(QStringLiteral("Pack link or name"))));
        palvo::test::input::type(&tab, QStringLiteral("   "));
        palvo::test::input::key(&tab, Qt::Key_Return);
        QVERIFY(palvo::test::input::click(&tab, i18n::tr(QStringLiteral("Import pack"))));
        QTest::qWait(100);
        QVERIFY(statuses.isEmpty());
        QVERIFY(!tab.importing());
        QVERIFY(tab.status().isEmpty());
    }
};

QTEST_MAIN(TestTelegramImport)
#include "tst_telegram_import.moc"
