/*
 * Crops and places a renderer's frame for cover or contain, tracks whether a real picture shows,
 * and paints it. setRenderer connects frameChanged to onFrame, which counts black frames and
 * changes showsPicture through setShowsPicture; that emits only on a real change. paintEvent reads
 * latestFrame again and draws it through videoSourceRect and videoTargetRect. The renderer is held
 * in a QPointer, so once it is destroyed the view paints plain black.
 */
#include "toolkit/video_view.h"

#include <palvo/rtc.h>

#include <QPainter>
#include <QPainterPath>

namespace tk {

// Example: a 1920x1080 frame (aspect 1.78) in a 400x400 view (aspect 1) gives w = 1080 and the
// rect x = 420, width 1080, the centre square.
QRectF videoSourceRect(const QSize &frame, const QSizeF &target, VideoFit fit)
{
    const QRectF whole(QPointF(0, 0), QSizeF(frame));
    if (frame.isEmpty() || target.isEmpty() || fit == VideoFit::Contain)
        return whole;
    const double frameAspect = double(frame.width()) / frame.height();
    const double targetAspect = target.width() / target.height();
    if (frameAspect > targetAspect) {
        // Wider than the view: keep the full height, crop both sides equally.
        const double w = frame.height() * targetAspect;
        return QRectF((frame.width() - w) / 2.0, 0, w, frame.height());
    }
    // Taller than the view: keep the full width and crop the top and bottom equally.
    const double h = frame.width() / targetAspect;
    return QRectF(0, (frame.height() - h) / 2.0, frame.width(), h);
}

QRectF videoTargetRect(const QSize &frame, const QSizeF &target, VideoFit fit)
{
    const QRectF whole(QPointF(0, 0), target);
    if (frame.isEmpty() || target.isEmpty() || fit == VideoFit::Cover)
        return whole;
    // Example: 1920x1080 in 400x400 scales to 400x225 at y = 87.5, leaving bands above and below.
    const QSizeF scaled = QSizeF(frame).scaled(target, Qt::KeepAspectRatio);
    return QRectF(QPointF((target.width() - scaled.width()) / 2.0, (target.height() - scaled.height()) / 2.0),
                  scaled);
}

namespace {
// Black frames in a row before the picture counts as gone: a fade to black or a dark
// scene between two cuts is not a camera turned off.
constexpr int kBlackFramesOff = 8;
} // namespace

bool isBlackFrame(const QImage &frame)
{
    if (frame.isNull())
        return true;
    const int steps = 12;
    for (int j = 0; j < steps; ++j) {
        // Twelve steps from 0 to the last row or column inclusive: 144 samples, and a pixel counts
        // as lit if any channel is above 24.
        const int y = (frame.height() - 1) * j / (steps - 1);
        for (int i = 0; i < steps; ++i) {
            const QRgb px = frame.pixel((frame.width() - 1) * i / (steps - 1), y);
            if (qMax(qRed(px), qMax(qGreen(px), qBlue(px))) > 24)
                return false;
        }
    }
    return true;
}

VideoView::VideoView(palvo::rtc::VideoRenderer *renderer, QWidget *parent, VideoFit fit, bool mirror)
    : QWidget(parent), m_fit(fit), m_mirror(mirror)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setRenderer(renderer);
}

void VideoView::setRenderer(palvo::rtc::VideoRenderer *renderer)
{
    if (renderer == m_renderer)
        return;
    disconnect(m_frameConnection);
    m_renderer = renderer;
    m_blackFrames = 0;
    if (renderer)
        m_frameConnection = connect(renderer, &palvo::rtc::VideoRenderer::frameChanged, this, &VideoView::onFrame);
    // Decides from the frame already there, without waiting for the next one; here a single black
    // frame hides the picture at once.
    setShowsPicture(renderer && !renderer->latestFrame().isNull() && !isBlackFrame(renderer->latestFrame()));
    update();
}

void VideoView::onFrame()
{
    const QImage frame = m_renderer ? m_renderer->latestFrame() : QImage();
    if (frame.isNull() || isBlackFrame(frame)) {
        // A null frame hides the picture at once; black frames hide it only on the eighth in a
        // row, and any lit frame resets the count.
        if (frame.isNull() || ++m_blackFrames >= kBlackFramesOff)
            setShowsPicture(false);
    } else {
        m_blackFrames = 0;
        setShowsPicture(true);
    }
    update();
}

void VideoView::setShowsPicture(bool shows)
{
    if (shows == m_showsPicture)
        return;
    m_showsPicture = shows;
    emit showsPictureChanged(shows);
}

void VideoView::setMirror(bool mirror)
{
    if (mirror == m_mirror)
        return;
    m_mirror = mirror;
    update();
}

void VideoView::setFit(VideoFit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    update();
}

void VideoView::setCornerRadius(int radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = qMax(0, radius);
    // The corners show the parent, so the view no longer paints every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, m_cornerRadius == 0);
    update();
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    // The black shows in letterbox bands and when there is no frame, inside the rounded clip.
    painter.fillRect(rect(), Qt::black);
    const QImage frame = m_renderer ? m_renderer->latestFrame() : QImage();
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_mirror) {
        // Flips about the vertical centre before the rects are used, so they are computed in
        // unmirrored coordinates.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    const QSizeF area = size();
    painter.drawImage(videoTargetRect(frame.size(), area, m_fit), frame,
                      videoSourceRect(frame.size(), area, m_fit));
}

} // namespace tk
