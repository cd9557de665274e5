/*
 * Draws emoji and text glyphs into images on one worker thread and keeps them as pixmaps in a
 * cache bounded in bytes on the UI thread. get() and prefetch() queue jobs under m_lock, into
 * m_urgent (taken newest first) and m_later (taken in order), and mark their keys in m_queued so a
 * glyph is not queued twice. work() draws each job with the lock released, appends it to m_drawn
 * and posts takeDrawn() once per batch. takeDrawn() turns the images into pixmaps, unmarks their
 * keys and emits ready(). drain() blocks until both queues are empty and nothing is being drawn.
 */
#include "widgets/glyph_cache.h"

#include <QApplication>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace {

// The cost of each entry is its image's byte size, so cached pixmaps hold at most 40 MiB.
constexpr qsizetype kCacheBytes = 40 * 1024 * 1024;

// Lets the post routine, a lambda without captures, reach the cache to stop its thread.
GlyphCache *g_cache = nullptr;

} // namespace

QStringList emojiFamilies()
{
    return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
            QStringLiteral("Apple Color Emoji")};
}

QFont emojiFont(int pixelSize)
{
    QFont f;
    f.setFamilies(emojiFamilies());
    f.setPixelSize(pixelSize);
    return f;
}

QString emojiForDrawing(const QString &emoji)
{
    QString out = emoji;
    out.remove(QChar(0xFE0F));
    // A string made only of U+FE0F would become empty, so it is drawn as it stands.
    return out.isEmpty() ? emoji : out;
}

GlyphCache *GlyphCache::instance()
{
    // Made on the first call and not deleted here; the post routine stops its thread.
    static auto *cache = new GlyphCache;
    return cache;
}

GlyphCache::GlyphCache()
{
    g_cache = this;
    m_cache.setMaxCost(kCacheBytes);
    m_thread = QThread::create([this] { work(); });
    m_thread->setObjectName(QStringLiteral("glyphs"));
    m_thread->start();
    // The thread draws with the application's fonts: it ends before they are gone.
    qAddPostRoutine([] {
        if (g_cache)
            g_cache->stop();
    });
}

void GlyphCache::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_idle.notify_all();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

QString GlyphCache::keyOf(const QString &glyph, const Look &look)
{
    // Emoji keys put 0 for the colour, so one emoji at one size and ratio shares a pixmap whatever
    // colour is asked. The glyph comes last, after the final '|', so a glyph holding '|' cannot
    // run into the other fields.
    return QStringLiteral("%1|%2|%3|%4|")
               .arg(look.pixelSize)
               .arg(look.emoji)
               .arg(look.emoji ? 0u : look.color.rgba())
               .arg(look.dpr) +
           glyph;
}

GlyphCache::Job GlyphCache::jobFor(const QString &key, const QString &glyph, const Look &look) const
{
    // Text glyphs take the application's font when the job is made, so the worker draws with the
    // font as it was when queued.
    return Job{key, glyph, look, look.emoji ? QFont() : QApplication::font()};
}

QPixmap GlyphCache::get(const QString &glyph, const Look &look)
{
    if (glyph.isEmpty())
        return {};
    const QString key = keyOf(glyph, look);
    if (const QPixmap *hit = m_cache.object(key))
        return *hit;
    {
        std::lock_guard lock(m_lock);
        // Already queued: a prefetched job moves to m_urgent, while one already urgent, being
        // drawn or waiting for takeDrawn() stays where it is.
        if (m_queued.contains(key)) {
            // Asked for on screen now: ahead of the prefetch.
            for (qsizetype i = 0; i < m_later.size(); ++i) {
                if (m_later[i].key == key) {
                    m_urgent.append(m_later.takeAt(i));
                    break;
                }
            }
            return {};
        }
        m_queued.insert(key);
        m_urgent.append(jobFor(key, glyph, look));
    }
    wake();
    return {};
}

void GlyphCache::prefetch(const QStringList &glyphs, const Look &look)
{
    {
        std::lock_guard lock(m_lock);
        // Unmarking the old prefetch lets its glyphs be queued again by the loop below.
        for (const Job &job : std::as_const(m_later))
            m_queued.remove(job.key);
        m_later.clear();
        for (const QString &g : glyphs) {
            const QString key = keyOf(g, look);
            if (g.isEmpty() || m_cache.contains(key) || m_queued.contains(key))
                continue;
            m_queued.insert(key);
            m_later.append(jobFor(key, g, look));
        }
    }
    wake();
}

void GlyphCache::wake()
{
    m_wake.notify_one();
}

void GlyphCache::drain()
{
    {
        std::unique_lock lock(m_lock);
        // m_drawing keeps this waiting while the last job is drawn with the lock released.
        m_idle.wait(lock,
                    [this] { return m_stopping || (m_urgent.isEmpty() && m_later.isEmpty() && !m_drawing); });
    }
    takeDrawn();
}

void GlyphCache::work()
{
    // The font file's first read happens here, not in the first frame that shows an emoji.
    render(QStringLiteral("\U0001F600"), Look{}, QFont());
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_urgent.isEmpty() || !m_later.isEmpty(); });
        if (m_stopping)
            return;
        // Urgent jobs come from the back, so the glyph asked for last is drawn first.
        const Job job = !m_urgent.isEmpty() ? m_urgent.takeLast() : m_later.takeFirst();
        m_drawing = true;
        lock.unlock();
        QImage image = render(job.glyph, job.look, job.textFont);
        lock.lock();
        m_drawing = false;
        const bool first = m_drawn.isEmpty();
        m_drawn.append(Drawn{job.key, std::move(image)});
        if (first) // one hand-over for all drawn by the time the UI thread takes them
            QMetaObject::invokeMethod(this, &GlyphCache::takeDrawn, Qt::QueuedConnection);
        // Drawn images may still sit in m_drawn here; drain() takes them itself.
        if (m_urgent.isEmpty() && m_later.isEmpty())
            m_idle.notify_all();
    }
}

void GlyphCache::takeDrawn()
{
    QList<Drawn> drawn;
    {
        std::lock_guard lock(m_lock);
        // Swapping empties m_drawn, so the next image the worker draws posts a new hand-over.
        drawn.swap(m_drawn);
        for (const Drawn &d : std::as_const(drawn))
            m_queued.remove(d.key);
    }
    // A posted hand-over can find the list empty when drain() took the images first.
    if (drawn.isEmpty())
        return;
    for (Drawn &d : drawn) {
        const qsizetype bytes = d.image.sizeInBytes();
        // A cost of at least 1 makes even a null image count against the cache's bound.
        m_cache.insert(d.key, new QPixmap(QPixmap::fromImage(std::move(d.image))), qMax<qsizetype>(1, bytes));
    }
    emit ready();
}

QImage GlyphCache::render(const QString &glyph, const Look &look, const QFont &textFont)
{
    // For example a pixelSize of 28 gives a side of 38 logical pixels, which a dpr of 1.5 makes 57
    // device pixels.
    const int side = int(std::ceil(look.pixelSize * 1.35));
    QImage image(QSize(side, side) * look.dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(look.dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setLayoutDirection(Qt::LeftToRight); // one glyph: no reordering in a right-to-left window
        QFont f = look.emoji ? emojiFont(look.pixelSize) : textFont;
        // Set again because the application's font comes with its own size.
        f.setPixelSize(look.pixelSize);
        p.setFont(f);
        p.setPen(look.color);
        p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, look.emoji ? emojiForDrawing(glyph) : glyph);
    }
    return image;
}
