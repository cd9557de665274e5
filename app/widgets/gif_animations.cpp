#include "widgets/gif_animations.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kMaxFramesRead = 400;
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
/// Browsers show GIF frames that ask for under 20 ms for 100 ms; so do we.
int delayOf(int asked)
{
    return asked < 20 ? 100 : asked;
}

/// frame with everything outside the rounded rectangle of box (centred on it) cleared.
void cutCorners(QImage &frame, QSize box, qreal radius)
{
    const QRectF shape(QPointF((frame.width() - box.width()) / 2.0, (frame.height() - box.height()) / 2.0), box);
    QImage mask(frame.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(shape, radius, radius);
    }
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
}

} // namespace

GifFrames decodeGifFrames(QByteArray body, QSize size, qint64 budgetBytes, qreal cornerRadius)
{
    GifFrames out;
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stored = reader.size();
    // Frames cut to a cell's corners are made at the size the cell shows them, a smaller GIF
    // scaled up here: the cut then lies on the cell's frame, and painting copies the frame.
    // Others keep at most their stored size, and the painter scales them.
    QSize target = size;
    if (stored.isValid()) {
        target = stored.scaled(size, Qt::KeepAspectRatio);
        if (cornerRadius <= 0)
            target = target.boundedTo(stored);
        target = target.expandedTo({1, 1});
    }
    const qint64 frameBytes = qint64(target.width()) * target.height() * 4;
    const int count = reader.imageCount();
    const int keep = int(std::max<qint64>(1, budgetBytes / std::max<qint64>(1, frameBytes)));
    // A GIF of more frames than the budget holds keeps every step-th one.
    const int step = count > keep ? (count + keep - 1) / keep : 1;
    for (int i = 0; i < kMaxFramesRead; ++i) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        const int delay = delayOf(reader.nextImageDelay());
        if (i % step == 0) {
            if (frame.size() != target)
                frame = frame.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            frame.convertTo(QImage::Format_ARGB32_Premultiplied);
            if (cornerRadius > 0)
                cutCorners(frame, size, cornerRadius);
            out.images.append(frame);
            out.delaysMs.append(delay);
            if (qint64(out.images.size()) * frameBytes >= budgetBytes && step == 1 && count <= 0)
                break; // an unknown count: stop at the budget
        } else if (!out.delaysMs.isEmpty()) {
            out.delaysMs.last() += delay;
        }
        out.totalMs += delay;
        if (!reader.canRead())
            break;
    }
    if (out.images.size() <= 1)
        out.totalMs = 0;
    return out;
}

GifAnimations::GifAnimations(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(2);
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &GifAnimations::tick);
    m_clock.start();
}

GifAnimations::~GifAnimations()
{
    // Watchers are our children; a decode under way finishes here and reports nothing.
    for (auto *w : std::as_const(m_watchers))
        w->disconnect(this);
    m_pool.clear();
    m_pool.waitForDone();
}

QString GifAnimations::keyOf(const QString &key, QSize size)
{
    return QStringLiteral("%1 %2x%3").arg(key).arg(size.width()).arg(size.height());
}

bool GifAnimations::asked(const QString &key, QSize size) const
{
    return m_entries.contains(keyOf(key, size));
}

void GifAnimations::decode(const QString &key, const QByteArray &body, QSize size, qreal cornerRadius)
{
    const QString id = keyOf(key, size);
    if (m_entries.contains(id))
        return;
    start(id, [body, size, cornerRadius] { return decodeGifFrames(body, size, kBudgetBytes, cornerRadius); });
}

void GifAnimations::decodeFile(const QString &path, QSize size)
{
    const QString id = keyOf(path, size);
    if (m_entries.contains(id))
        return;
    start(id, [path, size] {
        QFile file(path);
        // A sticker is at most a few megabytes; a larger file is no sticker.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
            return GifFrames{};
        return decodeGifFrames(file.readAll(), size, kBudgetBytes);
    });
}

void GifAnimations::start(const QString &id, std::function<GifFrames()> work)
{
    m_entries.insert(id, Entry{});
    auto *watcher = new QFutureWatcher<GifFrames>(this);
    m_watchers.append(watcher);
    connect(watcher, &QFutureWatcher<GifFrames>::finished, this, [this, watcher, id] {
        m_watchers.removeAll(watcher);
        watcher->deleteLater();
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return; // cleared meanwhile
        it->frames = watcher->result();
        it->ready = true;
        updateTimer();
        emit changed();
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, std::move(work)));
}

QImage GifAnimations::frame(const QString &key, QSize size) const
{
    const auto it = m_entries.constFind(keyOf(key, size));
    if (it == m_entries.constEnd() || !it->ready || it->frames.images.isEmpty())
        return {};
    const GifFrames &f = it->frames;
    if (f.totalMs <= 0)
        return f.images.first();
    int at = int(m_clock.elapsed() % f.totalMs);
    for (int i = 0; i < f.images.size(); ++i) {
        at -= f.delaysMs[i];
        if (at < 0)
            return f.images[i];
    }
    return f.images.last();
}

int GifAnimations::frameCount(const QString &key, QSize size) const
{
    const auto it = m_entries.constFind(keyOf(key, size));
    return it == m_entries.constEnd() ? 0 : int(it->frames.images.size());
}

void GifAnimations::setRunning(bool running)
{
    m_running = running;
    updateTimer();
}

void GifAnimations::clear()
{
    for (auto *w : std::as_const(m_watchers))
        w->disconnect(this);
    m_watchers.clear();
    m_entries.clear();
    m_shown.clear();
    updateTimer();
}

void GifAnimations::updateTimer()
{
    bool moving = false;
    for (const Entry &e : std::as_const(m_entries))
        moving = moving || (e.ready && e.frames.totalMs > 0);
    if (m_running && moving) {
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}

void GifAnimations::tick()
{
    // Paint again only when some animation reached another frame.
    const qint64 now = m_clock.elapsed();
    bool moved = false;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const GifFrames &f = it->frames;
        if (!it->ready || f.totalMs <= 0)
            continue;
        int at = int(now % f.totalMs);
        int index = 0;
        while (index < f.delaysMs.size() - 1 && at >= f.delaysMs[index])
            at -= f.delaysMs[index++];
        int &shown = m_shown[it.key()];
        if (shown != index) {
            shown = index;
            moved = true;
        }
    }
    if (moved)
        emit changed();
}
