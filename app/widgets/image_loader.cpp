#include "widgets/image_loader.h"

#include "core/api.h"
#include "core/config.h"
#include "core/media_pick.h"
#include "core/request_limit.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScreen>
#include <QWidget>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcImages, "palvo.app.images")

namespace {

constexpr qint64 kDefaultCacheBytes = 64 * 1024 * 1024;
// Room for the body of the largest photo that is sent, so the viewer opened on a bubble's
// picture decodes again without another download.
constexpr qint64 kBodyCacheBytes = 32 * 1024 * 1024;

} // namespace

QImage ImageLoader::decodeScaled(const QByteArray &bytes, QSize size, Qt::AspectRatioMode mode)
{
    QByteArray body = bytes; // shared, not copied: QBuffer only reads it
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!size.isEmpty() && stored.isValid()) {
        // The scaled size applies before the picture is turned upright.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stored.transposed() : stored;
        const QSize target = upright.scaled(size, mode).expandedTo(QSize(1, 1));
        if (target.width() < upright.width() && target.height() < upright.height())
            reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image = reader.read();
    // In the format the painter draws without converting: a picture with transparency
    // (a sticker) would otherwise be converted again on every paint, on the UI thread.
    if (!image.isNull() && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

QSize ImageLoader::screenSizeOf(const QWidget *widget)
{
    const QScreen *screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->size() * screen->devicePixelRatio();
}

ImageLoader *ImageLoader::instance()
{
    static ImageLoader *loader = new ImageLoader; // lives as long as the process
    return loader;
}

ImageLoader::ImageLoader(QObject *parent) : QObject(parent), m_maxBodyBytes(media_pick::limitOf(media_pick::Kind::Photo))
{
    m_images.setMaxCost(kDefaultCacheBytes);
    m_bodies.setMaxCost(kBodyCacheBytes);
    // Decoding is bursty (a screen full of pictures); a few threads keep the machine usable.
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
}

ImageLoader::~ImageLoader()
{
    for (QNetworkReply *reply : std::as_const(m_fetching)) {
        // Our handlers go first: abort() emits finished at once, into a loader being destroyed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_fetching.clear();
    m_waiting.clear();
    // Decodes under way finish here; their watchers are our children and report nothing.
    m_pool.clear();
    m_pool.waitForDone();
}

QString ImageLoader::addressOf(const QString &key)
{
    if (key.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        key.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return key;
    return api::uploadUrl(key);
}

QString ImageLoader::cacheKeyOf(const QString &address, QSize size, Qt::AspectRatioMode mode)
{
    if (size.isEmpty())
        return address;
    return address + QLatin1Char(' ') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height()) + QLatin1Char(' ') + QString::number(int(mode));
}

QString ImageLoader::addressFor(const QString &key) const
{
    const QString server = config::serverUrl();
    if (server != m_addressesServer) {
        m_addresses.clear();
        m_addressesServer = server;
    }
    auto it = m_addresses.constFind(key);
    if (it == m_addresses.constEnd()) {
        // Bounded: a long scroll through many pictures starts the memo afresh.
        if (m_addresses.size() >= 4096)
            m_addresses.clear();
        it = m_addresses.insert(key, addressOf(key));
    }
    return *it;
}

std::optional<QImage> ImageLoader::cached(const ImageRequest &request) const
{
    if (request.key.isEmpty())
        return std::nullopt;
    if (const QImage *image = m_images.object(cacheKeyOf(addressFor(request.key), request.size, request.mode)))
        return *image;
    return std::nullopt;
}

std::optional<QByteArray> ImageLoader::cachedBody(const QString &key) const
{
    if (const QByteArray *body = m_bodies.object(addressFor(key)))
        return *body;
    return std::nullopt;
}

ImageLoader::State ImageLoader::state(const QString &key) const
{
    const QString address = addressFor(key);
    if (m_failed.contains(address))
        return State::Failed;
    if (m_waiting.contains(address) || m_fetching.contains(address))
        return State::Loading;
    if (m_ready.contains(address))
        return State::Ready;
    return State::Unknown;
}

void ImageLoader::load(const ImageRequest &request, QObject *receiver, Callback done)
{
    if (!done)
        return;
    if (request.key.isEmpty()) {
        done(QImage());
        return;
    }
    const QString address = addressFor(request.key);
    const QString cacheKey = cacheKeyOf(address, request.size, request.mode);
    if (const QImage *image = m_images.object(cacheKey)) {
        done(*image);
        return;
    }
    if (m_failed.contains(address)) {
        done(QImage());
        return;
    }
    if (!receiver)
        receiver = this;
    watch(receiver);
    m_waiting[address].append(Waiter{receiver, receiver, cacheKey, request.size, request.mode, std::move(done)});
    queueStart(address);
}

void ImageLoader::queueStart(const QString &address)
{
    if (m_fetching.contains(address))
        return; // its decodes start when the body is in
    if (!m_queuedSet.contains(address)) {
        m_queuedSet.insert(address);
        m_queued.append(address);
    }
    if (m_startPosted)
        return;
    m_startPosted = true;
    // One posted call for all of them: a paint that asks for ten pictures costs ten notes.
    QMetaObject::invokeMethod(this, &ImageLoader::startQueued, Qt::QueuedConnection);
}

void ImageLoader::startQueued()
{
    m_startPosted = false;
    const QList<QString> queued = std::exchange(m_queued, {});
    m_queuedSet.clear();
    for (const QString &address : queued) {
        // Nobody waits any more (a row scrolled away before the turn came): nothing starts.
        if (m_waiting.contains(address))
            pump(address);
    }
}

void ImageLoader::cancel(QObject *receiver)
{
    if (!receiver)
        return;
    disconnect(m_watched.take(receiver));
    forgetReceiver(receiver);
}

void ImageLoader::watch(QObject *receiver)
{
    if (receiver == this || m_watched.contains(receiver))
        return;
    m_watched.insert(receiver, connect(receiver, &QObject::destroyed, this, [this, receiver] {
                         m_watched.remove(receiver);
                         forgetReceiver(receiver);
                     }));
}

void ImageLoader::forgetReceiver(QObject *receiverId)
{
    const QStringList addresses = m_waiting.keys();
    for (const QString &address : addresses) {
        auto &waiters = m_waiting[address];
        waiters.removeIf([receiverId](const Waiter &w) { return w.receiverId == receiverId; });
        dropIfUnwanted(address);
    }
}

void ImageLoader::dropIfUnwanted(const QString &address)
{
    const auto it = m_waiting.constFind(address);
    if (it != m_waiting.constEnd() && !it->isEmpty())
        return;
    m_waiting.remove(address);
    // Nobody waits for this body any more: stop downloading it. That is no failure, so a
    // later request fetches it again.
    if (QNetworkReply *reply = m_fetching.take(address)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void ImageLoader::pump(const QString &address)
{
    if (m_fetching.contains(address))
        return; // its decodes start when the body is in
    if (const QByteArray *body = m_bodies.object(address)) {
        decode(address, *body);
        return;
    }
    fetch(address);
}

void ImageLoader::setHeadersFor(const QString &addressPrefix, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    if (headers.isEmpty())
        m_headersFor.remove(addressPrefix);
    else
        m_headersFor.insert(addressPrefix, headers);
}

void ImageLoader::fetch(const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    // Built here, not through api::get: no session header goes with it, and a redirect may
    // not lead from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (auto it = m_headersFor.cbegin(); it != m_headersFor.cend(); ++it) {
        if (address.startsWith(it.key())) {
            for (const auto &header : it.value())
                request.setRawHeader(header.first, header.second);
        }
    }
    QNetworkReply *reply = api::network()->get(request);
    m_fetching.insert(address, reply);
    // Refused while it downloads: a body over the cap is never read whole.
    api::withByteLimit(reply, m_maxBodyBytes);
    connect(reply, &QNetworkReply::finished, this, [this, address, reply] { onFetched(address, reply); });
}

void ImageLoader::onFetched(const QString &address, QNetworkReply *reply)
{
    m_arrived.append(Arrived{address, reply});
    if (m_takePosted)
        return;
    m_takePosted = true;
    QMetaObject::invokeMethod(this, &ImageLoader::takeArrived, Qt::QueuedConnection);
}

void ImageLoader::takeArrived()
{
    m_takePosted = false;
    // Reading a body copies it out of the reply (about a millisecond for half a megabyte
    // here), and fifteen GIFs of a grid arrive within a frame or two.
    QElapsedTimer turn;
    turn.start();
    const QPointer<ImageLoader> self(this);
    while (!m_arrived.isEmpty()) {
        const Arrived next = m_arrived.takeFirst();
        if (next.reply)
            readFetched(next.address, next.reply);
        if (!self)
            return; // a failure's callback let the loader go
        if (!m_arrived.isEmpty() && turn.nsecsElapsed() >= m_turnBudgetNs) {
            // Posted now, it runs on the next pass of the event loop, after this one's paint.
            m_takePosted = true;
            QMetaObject::invokeMethod(this, &ImageLoader::takeArrived, Qt::QueuedConnection);
            return;
        }
    }
}

void ImageLoader::readFetched(const QString &address, QNetworkReply *reply)
{
    reply->deleteLater();
    if (m_fetching.value(address) != reply)
        return;
    m_fetching.remove(address);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
    if (body.isEmpty() || body.size() > m_maxBodyBytes) {
        qCDebug(lcImages) << "picture not loaded:" << status << reply->errorString();
        fail(address);
        return;
    }
    m_bodies.insert(address, new QByteArray(body), body.size());
    decode(address, body);
}

void ImageLoader::decode(const QString &address, const QByteArray &body)
{
    // One decode per size asked, however many wait for it.
    QList<Waiter> needs;
    for (const Waiter &w : m_waiting.value(address)) {
        if (m_decoding.contains(w.cacheKey))
            continue;
        bool seen = false;
        for (const Waiter &n : std::as_const(needs))
            seen = seen || n.cacheKey == w.cacheKey;
        if (!seen)
            needs.append(w);
    }
    for (const Waiter &w : std::as_const(needs)) {
        m_decoding.insert(w.cacheKey);
        auto *watcher = new QFutureWatcher<QImage>(this);
        const QString cacheKey = w.cacheKey;
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, address, cacheKey] {
            watcher->deleteLater();
            onDecoded(address, cacheKey, watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(&m_pool, &ImageLoader::decodeScaled, body, w.size, w.mode));
    }
}

void ImageLoader::onDecoded(const QString &address, const QString &cacheKey, const QImage &image)
{
    m_decoding.remove(cacheKey);
    if (image.isNull()) {
        qCDebug(lcImages) << "picture not loaded: not an image";
        m_bodies.remove(address);
        fail(address);
        return;
    }
    m_ready.insert(address);
    // A picture larger than the whole cache is handed out but not kept.
    m_images.insert(cacheKey, new QImage(image), image.sizeInBytes());
    deliver(address, cacheKey, image);
}

void ImageLoader::fail(const QString &address)
{
    m_failed.insert(address);
    m_ready.remove(address);
    deliver(address, QString(), QImage());
}

void ImageLoader::deliver(const QString &address, const QString &cacheKey, const QImage &image)
{
    // Taken out first: a callback may ask again (and so change the waiting lists).
    QList<Waiter> due;
    auto it = m_waiting.find(address);
    if (it != m_waiting.end()) {
        for (auto w = it->begin(); w != it->end();) {
            if (cacheKey.isEmpty() || w->cacheKey == cacheKey) {
                due.append(std::move(*w));
                w = it->erase(w);
            } else {
                ++w;
            }
        }
        if (it->isEmpty())
            m_waiting.erase(it);
    }
    for (const Waiter &w : std::as_const(due)) {
        if (w.receiver)
            w.done(image);
    }
}

void ImageLoader::setCacheLimitBytes(qint64 bytes)
{
    m_images.setMaxCost(qMax<qint64>(0, bytes));
}

void ImageLoader::clearForTesting()
{
    for (QNetworkReply *reply : std::as_const(m_fetching)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_fetching.clear();
    m_arrived.clear();
    m_waiting.clear();
    m_queued.clear();
    m_queuedSet.clear();
    m_images.clear();
    m_bodies.clear();
    m_ready.clear();
    m_failed.clear();
}
