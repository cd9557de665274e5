// The picture loader against a loopback stub: sizes decoded, the cache's bound, the body
// cap, failures remembered, many waiters on one request, fetches asked for during a paint
// started together after it, receivers and loaders that go while a picture is on its way,
// and no token on any request.

#include "core/api.h"
#include "core/config.h"
#include "http_stub.h"
#include "large_photo.h"
#include "stream_server.h"
#include "widgets/image_loader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QTest>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

// Paints a solid colour over the whole image and encodes it in memory. The green channel, 0xA3, is
// what decodesForTheSizeAsked reads back at the centre pixel. The turn value is written as the
// file's orientation, so the loader has to apply it before fitting; the turned row expects 50 x
// 100 from a 400 x 200 source.
QByteArray encoded(QSize size, const char *format = "PNG", QImageIOHandler::Transformations turn = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x19, 0xA3, 0x5B));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    writer.write(image);
    return bytes;
}

/// What one load handed over.
struct Got {
    // Counts how many times the loader called back; the tests expect exactly 1 for a delivered or
    // failed picture and 0 when the waiter was dropped.
    int calls = 0;
    QImage image;
};

// Wraps ImageLoader::load with a callback that records into a shared Got. The lambda holds its own
// reference, so the record stays valid whichever side lets go of it first. The test keeps the
// returned pointer to check calls and the image after the event loop has run.
std::shared_ptr<Got> load(ImageLoader &loader, const ImageRequest &request, QObject *receiver)
{
    auto got = std::make_shared<Got>();
    loader.load(request, receiver, [got](const QImage &image) {
        ++got->calls;
        got->image = image;
    });
    return got;
}

} // namespace

class ImageLoaderTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so each gets a fresh stub, an empty
    // picture table and a new loader. While m_hold is set, the handler returns nullopt and the
    // stub parks the request; heldCount() and respondHeld() then let the test decide when the body
    // arrives.
    void init()
    {
        m_stub = std::make_unique<HttpStub>();
        m_pictures.clear();
        m_hold = false;
        m_stub->setHandler([this](const StubRequest &r) -> std::optional<StubResponse> {
            if (m_hold)
                return std::nullopt;
            // Strips the leading "/uploads/", so "/uploads/p.img" looks up "p.img". Any other path
            // fails the startsWith check and gets a 404 JSON body.
            const QByteArray name = r.path.mid(QByteArrayLiteral("/uploads/").size());
            if (!r.path.startsWith("/uploads/") || !m_pictures.contains(name))
                return StubResponse{404, R"({"error":"not found"})", {}};
            return StubResponse{200, m_pictures.value(name), {{"Content-Type", "image/png"}}};
        });
        config::setServerUrl(m_stub->url());
        m_loader = std::make_unique<ImageLoader>();
    }
    // The loader is destroyed before the stub. The global session token is cleared because
    // noTokenGoesWithIt sets it, and it would otherwise carry into later tests.
    void cleanup()
    {
        m_loader.reset();
        m_stub.reset();
        Session::token.reset();
    }

    void decodesForTheSizeAsked_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("turned"); // stored on its side, with the orientation to turn it upright
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("decoded");
        // 400 x 200 fitted inside 100 x 100 scales by 0.25, giving 100 x 50. Covering scales by
        // 0.5, giving 200 x 100. A 40 x 20 source is not enlarged, and an empty QSize keeps the
        // stored size. Turned, the source stands 200 x 400, and fitting it gives 50 x 100.
        QTest::newRow("fits inside") << QSize(400, 200) << QByteArray("PNG") << false << QSize(100, 100)
                                     << int(Qt::KeepAspectRatio) << QSize(100, 50);
        QTest::newRow("covers") << QSize(400, 200) << QByteArray("PNG") << false << QSize(100, 100)
                                << int(Qt::KeepAspectRatioByExpanding) << QSize(200, 100);
        QTest::newRow("never larger than stored") << QSize(40, 20) << QByteArray("PNG") << false << QSize(100, 100)
                                                  << int(Qt::KeepAspectRatio) << QSize(40, 20);
        QTest::newRow("no size asked") << QSize(400, 200) << QByteArray("PNG") << false << QSize()
                                       << int(Qt::KeepAspectRatio) << QSize(400, 200);
        QTest::newRow("turned upright, then fitted") << QSize(400, 200) << QByteArray("JPEG") << true
                                                     << QSize(100, 100) << int(Qt::KeepAspectRatio) << QSize(50, 100);
    }
    void decodesForTheSizeAsked()
    {
        QFETCH(QSize, stored);
        QFETCH(QByteArray, format);
        QFETCH(bool, turned);
        QFETCH(QSize, asked);
        QFETCH(int, mode);
        QFETCH(QSize, decoded);
        m_pictures.insert("p.img", encoded(stored, format.constData(),
                                           turned ? QImageIOHandler::TransformationRotate90
                                                  : QImageIOHandler::TransformationNone));
        const ImageRequest request{"p.img", asked, Qt::AspectRatioMode(mode)};
        auto got = load(*m_loader, request, this);
        // The state is read straight after load() returns, so Loading must already be set even
        // though no reply has been created yet.
        QCOMPARE(got->calls, 0); // never on the spot: it has to arrive and decode
        QCOMPARE(m_loader->state("p.img"), ImageLoader::State::Loading);
        QTRY_COMPARE(got->calls, 1);
        QCOMPARE(got->image.size(), decoded);
        // A tolerance of 8 allows for the JPEG row's lossy encoding and for blending during
        // scaling.
        QVERIFY(qAbs(got->image.pixelColor(decoded.width() / 2, decoded.height() / 2).green() - 0xA3) < 8);
        QCOMPARE(m_loader->state("p.img"), ImageLoader::State::Ready);
        QCOMPARE(m_loader->cached(request)->size(), decoded);
    }

    void cacheStaysWithinItsBytes()
    {
        // Each decodes to 100 x 50 at 4 bytes a pixel; the cache holds three.
        const qint64 one = 100 * 50 * 4;
        // With one = 20,000 bytes, the limit is 60,000, which holds exactly three decoded
        // pictures.
        m_loader->setCacheLimitBytes(3 * one);
        QList<ImageRequest> requests;
        for (int i = 0; i < 5; ++i) {
            const QByteArray name = "p" + QByteArray::number(i) + ".png";
            m_pictures.insert(name, encoded(QSize(400, 200)));
            requests.append(ImageRequest{QString::fromLatin1(name), QSize(100, 100)});
            auto got = load(*m_loader, requests.last(), this);
            // Each load is awaited before the next one starts, so the insertion order sets the
            // recency order p0 to p4.
            QTRY_COMPARE(got->calls, 1);
            QVERIFY(m_loader->cacheBytes() <= 3 * one);
        }
        QCOMPARE(m_loader->cacheBytes(), 3 * one);
        // Five pictures against room for three: the two oldest, p0 and p1, are evicted.
        QVERIFY(!m_loader->cached(requests.at(0)) && !m_loader->cached(requests.at(1)));
        QVERIFY(m_loader->cached(requests.at(2)) && m_loader->cached(requests.at(4)));
        // Used again, the oldest of the three stays when the next comes in.
        QVERIFY(m_loader->cached(requests.at(2)));
        auto again = load(*m_loader, requests.at(0), this);
        QTRY_COMPARE(again->calls, 1);
        // The cached() calls above reorder recency to p3, p4, p2, so loading p0 evicts p3 and
        // leaves p2. The test relies on cached() counting as a use.
        QVERIFY(m_loader->cached(requests.at(2)) && !m_loader->cached(requests.at(3)));

        // A picture larger than the whole cache is handed out, and not kept.
        m_loader->setCacheLimitBytes(one / 2);
        // 200 x 200 fitted from 400 x 200 gives 200 x 100, which is 80,000 bytes against a limit
        // of 10,000. The picture is delivered but not stored, and the cache stays under the
        // lowered limit.
        auto big = load(*m_loader, ImageRequest{"p4.png", QSize(200, 200)}, this);
        QTRY_COMPARE(big->calls, 1);
        QCOMPARE(big->image.size(), QSize(200, 100));
        QVERIFY(m_loader->cacheBytes() <= one / 2);
        QVERIFY(!m_loader->cached(ImageRequest{"p4.png", QSize(200, 200)}));
    }

    // A camera photo of ~10 MB, as chats and statuses send them, shows in a bubble, decoded
    // at the bubble's size and not at its own.
    void photoAsLargeAsSentShows()
    {
        // The photo must be over 9 MB. The test never changes the body cap, so the loader's
        // default cap has to admit a body this size.
        const QByteArray photo = palvo::test::largePhoto({2200, 1500});
        QVERIFY2(photo.size() > 9 * 1024 * 1024, qPrintable(QString::number(photo.size())));
        m_pictures.insert("camera.png", photo);
        auto got = load(*m_loader, ImageRequest{"camera.png", QSize(330, 330)}, this);
        // The 20 s timeout leaves room to transfer and decode a body of this size.
        QTRY_COMPARE_WITH_TIMEOUT(got->calls, 1, 20000);
        // 2200 x 1500 fitted into 330 x 330 scales by 0.15, giving 330 x 225.
        QCOMPARE(got->image.size(), QSize(330, 225));
        QCOMPARE(m_loader->state("camera.png"), ImageLoader::State::Ready);
    }

    void bodyOverTheCapIsRefused_data()
    {
        QTest::addColumn<QString>("serving");
        // The stub serves 60,000 bytes, three times the 20,000 cap set below.
        QTest::newRow("declared longer than the cap") << "declared";
        // The StreamServer announces a long body but never sends it. The refusal has to come from
        // the announced length, because waiting for the body would never end.
        QTest::newRow("declared longer, body never sent") << "announce only";
        // With no length given, the cap can only be enforced by counting bytes as they arrive.
        QTest::newRow("no length, grows past the cap") << "stream";
    }
    void bodyOverTheCapIsRefused()
    {
        QFETCH(QString, serving);
        m_loader->setMaxBodyBytes(20'000);
        std::unique_ptr<StreamServer> stream;
        QString key = QStringLiteral("big.png");
        if (serving == "declared") {
            m_pictures.insert("big.png", QByteArray(60'000, 'x'));
        } else {
            stream = std::make_unique<StreamServer>(serving == "stream" ? StreamServer::Mode::StreamWithoutLength
                                                                        : StreamServer::Mode::AnnounceOnly,
                                                    1'000'000);
            // The key is a full URL on the StreamServer, so it does not go through the configured
            // server URL.
            key = stream->url("/big.png");
        }
        auto got = load(*m_loader, ImageRequest{key, QSize(50, 50)}, this);
        QTRY_COMPARE(got->calls, 1);
        QVERIFY(got->image.isNull());
        QCOMPARE(m_loader->state(key), ImageLoader::State::Failed);
        if (stream && serving == "stream") {
            QTRY_VERIFY(stream->clientLeft); // it hung up instead of reading on
            // The stream row asserts that the client hung up, and that fewer than 200,000 bytes
            // went out, well short of the 1,000,000 handed to StreamServer.
            QVERIFY2(stream->sent < 200'000, qPrintable(QString::number(stream->sent)));
        }
    }

    void failureIsRememberedForTheRun_data()
    {
        QTest::addColumn<QString>("key");
        // Each row fails a different way: a 404 from the stub, a 200 whose body is not an image,
        // and a loopback port with nothing listening.
        QTest::newRow("not found") << "gone.png";
        QTest::newRow("not a picture") << "text.png";
        QTest::newRow("no server") << "http://127.0.0.1:9/p.png";
    }
    void failureIsRememberedForTheRun()
    {
        QFETCH(QString, key);
        // The picture table is filled for every row, but only the "not a picture" row asks for it.
        m_pictures.insert("text.png", "hello, not a picture");
        auto first = load(*m_loader, ImageRequest{key, QSize(40, 40)}, this);
        QCOMPARE(m_loader->state(key), ImageLoader::State::Loading);
        QTRY_COMPARE(first->calls, 1);
        QVERIFY(first->image.isNull());
        QCOMPARE(m_loader->state(key), ImageLoader::State::Failed);
        // The stub's request count is taken as a baseline; for the no-server row it stays 0. The
        // second load asks at another size, yet it is answered in the same call with a null image,
        // so the failure is remembered per key, not per size.
        const auto asked = m_stub->requests().size();
        // Asked again, at any size: answered at once, and nothing goes out.
        auto second = load(*m_loader, ImageRequest{key, QSize(80, 80)}, this);
        QCOMPARE(second->calls, 1);
        QVERIFY(second->image.isNull());
        // The short wait gives any stray request time to reach the stub before the count is
        // compared.
        QTest::qWait(50);
        QCOMPARE(m_stub->requests().size(), asked);
    }

    void waitersShareOneRequest()
    {
        m_pictures.insert("shared.png", encoded(QSize(400, 400)));
        // Holding parks the single request, so all four waiters register before any body arrives;
        // heldCount of 1 then shows they share it.
        m_hold = true;
        QObject a, b;
        auto gone = std::make_unique<QObject>();
        auto small1 = load(*m_loader, ImageRequest{"shared.png", QSize(40, 40)}, &a);
        auto small2 = load(*m_loader, ImageRequest{"shared.png", QSize(40, 40)}, &b);
        auto large = load(*m_loader, ImageRequest{"shared.png", QSize(200, 200)}, &b);
        auto dead = load(*m_loader, ImageRequest{"shared.png", QSize(40, 40)}, gone.get());
        QTRY_COMPARE(m_stub->heldCount(), 1);
        gone.reset(); // its receiver went: it gets nothing, the others still wait
        QCOMPARE(m_loader->state("shared.png"), ImageLoader::State::Loading);
        // Holding is switched off first, so any further request from the loader would be answered
        // at once instead of parked.
        m_hold = false;
        m_stub->respondHeld(StubResponse{200, m_pictures.value("shared.png"), {}});
        QTRY_VERIFY(small1->calls == 1 && small2->calls == 1 && large->calls == 1);
        // 400 x 400 fitted into 40 x 40 and 200 x 200 keeps its square shape. One body is decoded
        // for each size asked.
        QCOMPARE(small1->image.size(), QSize(40, 40));
        QCOMPARE(small2->image.size(), QSize(40, 40));
        QCOMPARE(large->image.size(), QSize(200, 200));
        // The wait gives a queued delivery to the dropped receiver the chance to show up before
        // its count is checked.
        QTest::qWait(20);
        QCOMPARE(dead->calls, 0);
        QCOMPARE(m_stub->requests().size(), 1);
        // Another size later decodes from the body already here.
        auto other = load(*m_loader, ImageRequest{"shared.png", QSize(100, 100)}, &a);
        QTRY_COMPARE(other->calls, 1);
        QCOMPARE(other->image.size(), QSize(100, 100));
        QCOMPARE(m_stub->requests().size(), 1);
    }

    void fetchesAskedForDuringAPaintStartAfterIt()
    {
        const QList<QString> names{"a.png", "b.png", "c.png"};
        for (const QString &name : names)
            m_pictures.insert(name.toLatin1(), encoded(QSize(64, 64)));
        m_pictures.insert("gone.png", encoded(QSize(64, 64)));
        // Counts the replies parented to the shared network manager, which parents each reply it
        // creates. An unchanged count means no fetch has started yet.
        const auto replies = [] { return api::network()->findChildren<QNetworkReply *>().size(); };
        const qsizetype before = replies();
        // What a list's paint does for the rows it shows: it asks, and only notes the wish.
        QList<std::shared_ptr<Got>> got;
        for (const QString &name : names) {
            got << load(*m_loader, ImageRequest{name, QSize(32, 32)}, this);
            QCOMPARE(replies(), before);
            // The load is noted as Loading but no reply exists yet: the fetch waits for a later
            // turn of the event loop.
            QCOMPARE(m_loader->state(name), ImageLoader::State::Loading);
        }
        // A row scrolled away before the turn came: its fetch never starts.
        auto gone = std::make_unique<QObject>();
        auto dropped = load(*m_loader, ImageRequest{"gone.png", QSize(32, 32)}, gone.get());
        // The receiver goes before that turn. Its wish is dropped without a request, and the key
        // goes back to Unknown rather than Failed.
        gone.reset();
        QCOMPARE(replies(), before);
        QTRY_VERIFY(std::all_of(got.cbegin(), got.cend(), [](const auto &g) { return g->calls == 1; }));
        for (const auto &g : std::as_const(got))
            QCOMPARE(g->image.size(), QSize(32, 32));
        QCOMPARE(m_stub->requests().size(), 3);
        QCOMPARE(dropped->calls, 0);
        QCOMPARE(m_loader->state("gone.png"), ImageLoader::State::Unknown);
    }

    // Bodies that arrive together are read out of their replies over several passes of the
    // event loop when reading takes the pass's time (here no time at all is allowed: one a
    // pass), instead of all in one frame; every waiter still gets its picture.
    void bodiesArrivingTogetherAreReadOverSeveralPasses()
    {
        const QList<QString> names{"p1.png", "p2.png", "p3.png", "p4.png", "p5.png"};
        const QByteArray body = encoded(QSize(64, 64));
        for (const QString &name : names)
            m_pictures.insert(name.toLatin1(), body);
        // A zero time budget per pass lets at most one finished reply be read on each turn of the
        // event loop.
        m_loader->setTurnBudgetForTesting(0);
        m_hold = true;
        QList<std::shared_ptr<Got>> got;
        for (const QString &name : names)
            got << load(*m_loader, ImageRequest{name, QSize(32, 32)}, this);
        // All five requests are parked, and a single respondHeld answers them together. The spy
        // waits until at least one reply has finished.
        QTRY_COMPARE(m_stub->heldCount(), names.size());
        // Counts the names whose body the loader now keeps, which is how the test sees which
        // replies have been read.
        const auto read = [&] {
            return std::count_if(names.cbegin(), names.cend(),
                                 [&](const QString &name) { return m_loader->cachedBody(name).has_value(); });
        };
        QSignalSpy finished(api::network(), &QNetworkAccessManager::finished);
        m_stub->respondHeld(StubResponse{200, body, {}});
        QVERIFY(finished.wait());
        // Replies that finished meanwhile wait for their pass.
        qsizetype before = read();
        // Each processEvents pass may add at most one body. The 500-pass bound stops the loop if
        // reading stalls.
        for (int pass = 0; pass < 500 && read() < names.size(); ++pass) {
            QCoreApplication::processEvents();
            QVERIFY2(read() - before <= 1, qPrintable(QStringLiteral("%1 bodies in one pass").arg(read() - before)));
            before = read();
        }
        QCOMPARE(read(), names.size());
        QTRY_VERIFY(std::all_of(got.cbegin(), got.cend(), [](const auto &g) { return g->calls == 1; }));
        for (const auto &g : std::as_const(got))
            QCOMPARE(g->image.size(), QSize(32, 32));
    }

    void fetchNobodyWaitsForIsDropped()
    {
        m_pictures.insert("row.png", encoded(QSize(64, 64)));
        m_hold = true;
        auto row = std::make_unique<QObject>();
        QObject reused;
        // Two waiters hang on one parked request. One receiver is destroyed, and the other is
        // removed through cancel().
        auto scrolled = load(*m_loader, ImageRequest{"row.png", QSize(32, 32)}, row.get());
        auto cancelled = load(*m_loader, ImageRequest{"row.png", QSize(32, 32)}, &reused);
        QTRY_COMPARE(m_stub->heldCount(), 1);
        row.reset();
        m_loader->cancel(&reused);
        // Not a failure: asked again, it is fetched again.
        QCOMPARE(m_loader->state("row.png"), ImageLoader::State::Unknown);
        m_hold = false;
        auto later = load(*m_loader, ImageRequest{"row.png", QSize(32, 32)}, this);
        QTRY_COMPARE(later->calls, 1);
        QVERIFY(!later->image.isNull());
        // The first, abandoned request counts too, so the fresh load makes two. Neither dropped
        // waiter was called.
        QCOMPARE(m_stub->requests().size(), 2);
        QCOMPARE(scrolled->calls + cancelled->calls, 0);
    }

    void loaderGoingWhileLoading_data()
    {
        QTest::addColumn<bool>("bodyIn"); // the body arrived and its decode is under way
        QTest::newRow("while fetching") << false;
        QTest::newRow("while decoding") << true;
    }
    void loaderGoingWhileLoading()
    {
        QFETCH(bool, bodyIn);
        // The cap is raised so that the body of the 3000 x 3000 picture is not refused.
        m_loader->setMaxBodyBytes(64 * 1024 * 1024);
        m_pictures.insert("slow.png", encoded(QSize(3000, 3000)));
        m_hold = !bodyIn;
        // A QPointer watches the loader, so the test can wait until it is really gone.
        QPointer<ImageLoader> loader = m_loader.get();
        if (bodyIn) {
            // Gone on the turn after the reply finished, when its decode has started.
            connect(api::network(), &QNetworkAccessManager::finished, this, [this] { m_loader.reset(); },
                    Qt::QueuedConnection);
        }
        auto got = load(*m_loader, ImageRequest{"slow.png", QSize(100, 100)}, this);
        // In the fetching row, the loader is destroyed while its request is parked, and only then
        // is the request answered.
        if (!bodyIn) {
            QTRY_COMPARE(m_stub->heldCount(), 1);
            m_loader.reset();
            m_stub->respondHeld(StubResponse{200, m_pictures.value("slow.png"), {}});
        }
        QTRY_VERIFY(!loader);
        // The test object and the network manager outlive this function. Without the disconnect, a
        // later reply finishing would reset the next test's loader.
        disconnect(api::network(), &QNetworkAccessManager::finished, this, nullptr);
        // The wait lets any leftover reply or decode finish; the callback must still never run.
        QTest::qWait(100);
        QCOMPARE(got->calls, 0);
    }

    void noTokenGoesWithIt_data()
    {
        QTest::addColumn<bool>("elsewhere"); // a full address on another host
        QTest::addColumn<QByteArray>("path");
        // A stored name containing a space must go out percent-encoded, which is why the stub's
        // table is keyed "my%20photo.png".
        QTest::newRow("an upload by its stored name") << false << QByteArray("/uploads/my%20photo.png");
        QTest::newRow("a full address elsewhere") << true << QByteArray("/pictures/x.png");
    }
    void noTokenGoesWithIt()
    {
        QFETCH(bool, elsewhere);
        QFETCH(QByteArray, path);
        HttpStub other;
        other.setHandler([](const StubRequest &) { return StubResponse{200, encoded(QSize(8, 8)), {}}; });
        m_pictures.insert("my%20photo.png", encoded(QSize(8, 8)));
        Session::token = QStringLiteral("secret-token");
        // The other row uses a full URL on a second stub, with the path compared byte for byte.
        const QString key = elsewhere ? other.url() + QString::fromLatin1(path) : QStringLiteral("my photo.png");
        auto got = load(*m_loader, ImageRequest{key, QSize(8, 8)}, this);
        QTRY_COMPARE(got->calls, 1);
        QVERIFY(!got->image.isNull());
        // Only the stub the key points to should have seen a request.
        const HttpStub &asked = elsewhere ? other : *m_stub;
        QCOMPARE(asked.requests().size(), 1);
        const StubRequest &request = asked.requests().first();
        QCOMPARE(request.path, path);
        // The token is set globally above, yet no authorization header is sent, and no header
        // value carries the token.
        QVERIFY(!request.headers.contains("authorization"));
        for (const QByteArray &value : request.headers)
            QVERIFY(!value.contains("secret-token"));
    }

private:
    std::unique_ptr<HttpStub> m_stub;
    std::unique_ptr<ImageLoader> m_loader;
    QHash<QByteArray, QByteArray> m_pictures; // by the path's name under /uploads/
    bool m_hold = false;
};

QTEST_MAIN(ImageLoaderTest)
#include "tst_image_loader.moc"
