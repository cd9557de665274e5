#pragma once
// ImageCropPage: choose the part of a picture to keep. The picture lies under a fixed frame
// (a round guide when asked); the user moves it (drag, arrow keys) and zooms it (wheel,
// + and -) between covering the frame and six times that, and "Done" gives what lies
// inside the frame as PNG bytes, outWidth pixels wide and outWidth / aspect high.
//
//   const auto png = co_await image_crop_page::cropImage(this, bytes, QStringLiteral("Adjust photo"));
//   if (!self || !png) co_return;
//
// Decoding and rendering run off the UI thread; a picture that cannot be decoded leaves
// the spinner and a disabled "Done".

#include "chat/crop_logic.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QToolButton;

namespace image_crop_page {
/// Opens the crop page over context's navigator; the PNG bytes, or nothing when the user
/// left with the back button.
QCoro::Task<std::optional<QByteArray>> cropImage(QWidget *context, QByteArray bytes, QString title,
                                                 bool circle = true, double aspect = 1.0, int outWidth = 800);
} // namespace image_crop_page

class CropArea;

class ImageCropPage : public QWidget {
    Q_OBJECT
public:
    ImageCropPage(QByteArray bytes, bool circle, double aspect, int outWidth, QString title,
                  QWidget *parent = nullptr);

    /// The picture is decoded ("Done" may be pressed).
    bool isReady() const { return !m_picture.isNull(); }
    bool isBusy() const { return m_busy; }
    QSize pictureSize() const { return m_picture.size(); }
    /// The frame in the page's coordinates; empty before the picture is decoded.
    QRectF frameRect() const;
    crop_logic::Placement placement() const;
    QToolButton *doneButton() const { return m_done; }
    CropArea *area() const { return m_area; }

    /// What the frame shows, rendered at out: the picture placed as p under a frame of
    /// that size, without the guide. Null when it cannot be drawn.
    static QImage renderFrame(const QImage &picture, const crop_logic::Placement &p, QSizeF frame, QSize out);

private:
    void onDecoded(const QImage &picture);
    QCoro::Task<> done();
    void updateDone();

    QByteArray m_bytes;
    bool m_circle;
    double m_aspect;
    int m_outWidth;
    QImage m_picture;
    bool m_busy = false;
    QStackedWidget *m_stack = nullptr;
    CropArea *m_area = nullptr;
    QToolButton *m_done = nullptr;
};

/// The frame with the picture under it and the guide over it.
class CropArea : public QWidget {
    Q_OBJECT
public:
    CropArea(bool circle, double aspect, QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    QRectF frameRect() const { return m_frameRect; }
    crop_logic::Placement placement() const { return m_placement; }
    void panBy(QPointF delta);
    void zoomBy(double factor, QPointF anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layOut();

    bool m_circle;
    double m_aspect;
    QImage m_picture;
    QRectF m_frameRect;
    QSizeF m_laidOut; // the frame size the placement was last reset for
    crop_logic::Placement m_placement;
    bool m_dragging = false;
    QPointF m_dragFrom;
};
