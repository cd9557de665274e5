#include "widgets/glyph_cache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cmath>

namespace {

constexpr qsizetype kCacheBytes = 40 * 1024 * 1024;

} // namespace

QStringList emojiFamilies()
{
    return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"), QStringLiteral("Apple Color Emoji")};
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
    return out.isEmpty() ? emoji : out;
}

GlyphCache *GlyphCache::instance()
{
    static auto *cache = new GlyphCache;
    return cache;
}

GlyphCache::GlyphCache()
{
    m_cache.setMaxCost(kCacheBytes);
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, [this] { drawSome(kSliceMs); });
}

QString GlyphCache::keyOf(const QString &glyph, const Look &look)
{
    return QStringLiteral("%1|%2|%3|%4|")
               .arg(look.pixelSize)
               .arg(look.emoji)
               .arg(look.emoji ? 0u : look.color.rgba())
               .arg(look.dpr) +
           glyph;
}

QPixmap GlyphCache::get(const QString &glyph, const Look &look)
{
    if (glyph.isEmpty())
        return {};
    const QString key = keyOf(glyph, look);
    if (const QPixmap *hit = m_cache.object(key))
        return *hit;
    if (m_queued.contains(key)) {
        // Asked for on screen now: ahead of the prefetch.
        for (qsizetype i = 0; i < m_later.size(); ++i) {
            if (m_later[i].key == key) {
                m_urgent.append(m_later.takeAt(i));
                break;
            }
        }
    } else {
        m_queued.insert(key);
        m_urgent.append(Job{key, glyph, look});
    }
    m_turn.start();
    return {};
}

void GlyphCache::prefetch(const QStringList &glyphs, const Look &look)
{
    for (const Job &job : std::as_const(m_later))
        m_queued.remove(job.key);
    m_later.clear();
    for (const QString &g : glyphs) {
        const QString key = keyOf(g, look);
        if (g.isEmpty() || m_cache.contains(key) || m_queued.contains(key))
            continue;
        m_queued.insert(key);
        m_later.append(Job{key, g, look});
    }
    if (!m_later.isEmpty())
        m_turn.start();
}

void GlyphCache::drain()
{
    drawSome(-1);
}

void GlyphCache::drawSome(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    bool drew = false;
    while (!m_urgent.isEmpty() || !m_later.isEmpty()) {
        if (budgetMs >= 0 && drew && clock.elapsed() >= budgetMs)
            break;
        const Job job = !m_urgent.isEmpty() ? m_urgent.takeLast() : m_later.takeFirst();
        m_queued.remove(job.key);
        if (!m_cache.contains(job.key))
            draw(job);
        drew = true;
    }
    if (!m_urgent.isEmpty() || !m_later.isEmpty())
        m_turn.start();
    if (drew)
        emit ready();
}

void GlyphCache::draw(const Job &job)
{
    const Look &look = job.look;
    const int side = int(std::ceil(look.pixelSize * 1.35));
    QPixmap pixmap(QSize(side, side) * look.dpr);
    pixmap.setDevicePixelRatio(look.dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setLayoutDirection(Qt::LeftToRight); // one glyph: no reordering in a right-to-left window
        QFont f = look.emoji ? emojiFont(look.pixelSize) : QApplication::font();
        f.setPixelSize(look.pixelSize);
        p.setFont(f);
        p.setPen(look.color);
        p.drawText(QRect(0, 0, side, side), Qt::AlignCenter,
                   look.emoji ? emojiForDrawing(job.glyph) : job.glyph);
    }
    const qsizetype bytes = qsizetype(pixmap.width()) * pixmap.height() * 4;
    m_cache.insert(job.key, new QPixmap(pixmap), qMax<qsizetype>(1, bytes));
}
