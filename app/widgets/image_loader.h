#pragma once
// ImageLoader: the pictures the app shows (profile and group photos now, the pictures of
// chats and galleries later), by an upload's stored name or by a full address.
// - One request per address at a time, however many ask; each asker gets its own size.
// - Fetches and decodes asked for on one turn of the event loop (a list painting its rows)
//   start together on the next, so a paint only notes what it wants.
// - A body larger than the cap is refused while it downloads.
// - Bodies that arrive together are read out of their replies a few milliseconds' worth a
//   turn of the event loop, so a screen of pictures arriving at once takes several frames,
//   not one long one.
// - Decoding runs on worker threads, scaled to the size asked; the result comes back to
//   the UI thread through a watcher owned by the loader, so nothing arrives after it went.
// - Decoded pictures stay in a memory cache bounded in bytes (least recently used go first).
// - An address that failed (refused, not an image, no answer) is not asked again in this run.
// No request carries the session token: uploaded files are public, and another host must
// never see it.

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

class QNetworkReply;
class QWidget;

struct ImageRequest {
    /// An upload's stored name, or a full http(s) address.
    QString key;
    /// The size to decode for, in device pixels; an empty size keeps the stored size.
    /// A picture is never decoded larger than it is stored.
    QSize size;
    /// KeepAspectRatio fits the picture inside size (a bubble, a gallery cell);
    /// KeepAspectRatioByExpanding covers size (an avatar's circle).
    Qt::AspectRatioMode mode = Qt::KeepAspectRatio;
};

class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Unknown, Loading, Ready, Failed };
    using Callback = std::function<void(const QImage &image)>;

    /// The loader the widgets share.
    static ImageLoader *instance();
    explicit ImageLoader(QObject *parent = nullptr);
    ~ImageLoader() override;

    /// Where a key is fetched from: a full http(s) address as it stands, else the upload's
    /// address (api::uploadUrl).
    static QString addressOf(const QString &key);

    /// The fetched bytes of a key while they are kept (an animated picture decodes its
    /// frames from them); never starts a fetch.
    std::optional<QByteArray> cachedBody(const QString &key) const;
    /// The decoded picture when it is in memory now; never starts a fetch.
    std::optional<QImage> cached(const ImageRequest &request) const;
    /// Loading: a fetch or a decode is under way. Ready: it arrived and decoded. Failed:
    /// it will not be asked again in this run. Unknown: nobody asked yet.
    State state(const QString &key) const;

    /// Hands the picture to done, once, on the UI thread: at once when it is cached or the
    /// address failed, else when it has arrived and decoded. A failure hands a null image.
    /// Nothing is handed once receiver is gone, and a fetch that nobody waits for any more
    /// is dropped (a row scrolled away, a screen closed).
    void load(const ImageRequest &request, QObject *receiver, Callback done);
    /// Drops everything still due to receiver (a reused row asking for another picture).
    void cancel(QObject *receiver);

    /// Bytes of decoded pictures kept (default 64 MiB).
    void setCacheLimitBytes(qint64 bytes);
    qint64 cacheLimitBytes() const { return m_images.maxCost(); }
    qint64 cacheBytes() const { return m_images.totalCost(); }
    /// Bodies larger than this are refused (default: the largest photo that is sent, 25 MiB).
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    /// Extra request headers for every address that starts with addressPrefix (a map tile
    /// server's User-Agent); an empty list removes them.
    void setHeadersFor(const QString &addressPrefix, const QList<QPair<QByteArray, QByteArray>> &headers);
    /// Decodes the picture in body for size (see ImageRequest), never holding more than
    /// that size in memory: the reader scales while it decodes. Safe on any thread.
    static QImage decodeScaled(const QByteArray &body, QSize size, Qt::AspectRatioMode mode);
    /// The size the full-screen viewer decodes for on screen: its pixels, in device pixels.
    static QSize screenSizeOf(const QWidget *widget);

    /// Forgets every picture, body and failure (tests).
    void clearForTesting();
    /// How long one pass of the event loop spends reading bodies that arrived (at least
    /// one is read a pass; default 4 ms); 0: one body a pass (tests).
    void setTurnBudgetForTesting(qint64 ns) { m_turnBudgetNs = ns; }

private:
    struct Waiter {
        QObject *receiverId = nullptr; // identity only; may be dangling once it died
        QPointer<QObject> receiver;
        QString cacheKey;
        QSize size;
        Qt::AspectRatioMode mode = Qt::KeepAspectRatio;
        Callback done;
    };

    static QString cacheKeyOf(const QString &address, QSize size, Qt::AspectRatioMode mode);
    /// addressOf, remembered per key while the server address stays (paints ask often).
    QString addressFor(const QString &key) const;
    /// Starts what address needs on the next turn, with everything else asked for until then.
    void queueStart(const QString &address);
    void startQueued();
    void watch(QObject *receiver);
    void forgetReceiver(QObject *receiverId);
    /// Starts what the waiters of address still need: the body, or their decodes.
    void pump(const QString &address);
    void fetch(const QString &address);
    /// Notes a finished fetch: its body is read by takeArrived, on this turn or a later one.
    void onFetched(const QString &address, QNetworkReply *reply);
    /// Reads the bodies of finished fetches, a few milliseconds' worth a turn, the rest on
    /// the next: a screen of pictures that arrive together is copied over several frames
    /// instead of stopping one.
    void takeArrived();
    void readFetched(const QString &address, QNetworkReply *reply);
    void decode(const QString &address, const QByteArray &body);
    void onDecoded(const QString &address, const QString &cacheKey, const QImage &image);
    void fail(const QString &address);
    /// Hands image to the waiters of address for cacheKey (all of them when cacheKey is empty).
    void deliver(const QString &address, const QString &cacheKey, const QImage &image);
    void dropIfUnwanted(const QString &address);

    QHash<QString, QList<Waiter>> m_waiting;    // by address
    QHash<QString, QNetworkReply *> m_fetching; // by address
    QSet<QString> m_decoding;                   // cache keys
    QCache<QString, QImage> m_images;           // by cache key, cost in bytes
    QCache<QString, QByteArray> m_bodies;       // by address: another size decodes without a fetch
    QSet<QString> m_ready;
    QSet<QString> m_failed;
    QHash<QObject *, QMetaObject::Connection> m_watched;
    qint64 m_maxBodyBytes;
    QHash<QString, QList<QPair<QByteArray, QByteArray>>> m_headersFor; // by address prefix
    struct Arrived {
        QString address;
        QPointer<QNetworkReply> reply; // dropped (aborted, deleted) while it waited: null
    };
    QList<Arrived> m_arrived; // finished fetches whose bodies are still to read, oldest first
    bool m_takePosted = false;
    qint64 m_turnBudgetNs = 4'000'000; // bodies read in one pass, in their copying time
    QList<QString> m_queued;     // addresses to start on the next turn, in the order asked
    QSet<QString> m_queuedSet;
    bool m_startPosted = false;
    mutable QHash<QString, QString> m_addresses; // by key
    mutable QString m_addressesServer;           // the server address m_addresses were made for
    QThreadPool m_pool;
};
