#pragma once
// Paints a video renderer's latest frame with QPainter, so the picture shows in grab()
// and screenshots like any other widget.

#include <palvo/rtc.h>

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace tk {

enum class VideoFit { Cover, Contain };

/// The part of a frame of size frame that fills target: cover crops the centre so the
/// area is filled; contain keeps all of it (the view letterboxes).
QRectF videoSourceRect(const QSize &frame, const QSizeF &target, VideoFit fit);
/// Where in target the frame is drawn: all of it for cover, the centred box for contain.
QRectF videoTargetRect(const QSize &frame, const QSizeF &target, VideoFit fit);

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(palvo::rtc::VideoRenderer *renderer = nullptr, QWidget *parent = nullptr,
                       VideoFit fit = VideoFit::Cover, bool mirror = false);

    void setRenderer(palvo::rtc::VideoRenderer *renderer);
    palvo::rtc::VideoRenderer *renderer() const { return m_renderer; }
    void setMirror(bool mirror);
    bool mirror() const { return m_mirror; }
    void setFit(VideoFit fit);
    VideoFit fit() const { return m_fit; }
    /// Rounds the corners (0: square); outside them the parent shows through.
    void setCornerRadius(int radius);
    int cornerRadius() const { return m_cornerRadius; }
    /// Whether a picture shows: false with no frame yet, and once the frames have been black
    /// for a moment (a sender whose camera is off sends black frames), so the caller can
    /// show who it is instead. A lit frame shows again at once.
    bool showsPicture() const { return m_showsPicture; }

signals:
    void showsPictureChanged(bool shows);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onFrame();
    void setShowsPicture(bool shows);

    QPointer<palvo::rtc::VideoRenderer> m_renderer;
    QMetaObject::Connection m_frameConnection;
    VideoFit m_fit;
    bool m_mirror;
    int m_cornerRadius = 0;
    bool m_showsPicture = false;
    int m_blackFrames = 0;
};

/// True when every pixel of a sparse grid over frame is near black (a camera that is off).
bool isBlackFrame(const QImage &frame);

} // namespace tk
