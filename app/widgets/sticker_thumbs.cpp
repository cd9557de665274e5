/*
 * Decodes sticker files into small images on the Qt Concurrent pool and keeps them in a QCache
 * charged in bytes, keyed by side and path. get returns a cached image, or starts one decode per
 * key and returns null. When a decode ends, the image is cached or the key is marked failed, and
 * ready is emitted with the path. forget drops a path's cached, pending and failed entries.
 */
#include "widgets/sticker_thumbs.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

namespace {

constexpr qsizetype kCacheBytes = 32 * 1024 * 1024;

QImage decode(const QString &path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Asks the reader to scale while decoding where the format allows it; a 512×256 file with side
    // 60 is read as 60×30.
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Scales again for readers that ignored the scaled size.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

StickerThumbs *StickerThumbs::instance()
{
    static auto *thumbs = new StickerThumbs;
    return thumbs;
}

StickerThumbs::StickerThumbs()
{
    m_cache.setMaxCost(kCacheBytes);
}

QString StickerThumbs::keyOf(const QString &path, int side)
{
    // The side comes before the path, so forget can match every side of a path by its suffix.
    return QString::number(side) + u'|' + path;
}

QImage StickerThumbs::get(const QString &path, int side)
{
    const QString key = keyOf(path, side);
    if (const QImage *hit = m_cache.object(key))
        return *hit;
    // A failed key is not tried again until forget clears it.
    if (m_loading.contains(key) || m_failed.contains(key))
        return {};
    m_loading.insert(key);
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, path] {
        watcher->deleteLater();
        // forget() during the decode: the file is gone, drop what came back.
        if (!m_loading.remove(key))
            return;
        const QImage image = watcher->result();
        // A null result marks the key failed. Otherwise the cost is the image's size in bytes, at
        // least 1, so an image larger than the whole 32 MiB budget is not kept.
        if (image.isNull())
            m_failed.insert(key);
        else
            m_cache.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
        emit ready(path);
    });
    watcher->setFuture(QtConcurrent::run(decode, path, side));
    return {};
}

bool StickerThumbs::failed(const QString &path, int side) const
{
    return m_failed.contains(keyOf(path, side));
}

void StickerThumbs::forget(const QString &path)
{
    const QString suffix = u'|' + path;
    const auto keys = m_cache.keys();
    for (const QString &k : keys) {
        if (k.endsWith(suffix))
            m_cache.remove(k);
    }
    for (auto *set : {&m_loading, &m_failed}) {
        for (auto it = set->begin(); it != set->end();) {
            if (it->endsWith(suffix))
                it = set->erase(it);
            else
                ++it;
        }
    }
}
