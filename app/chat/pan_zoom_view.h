#pragma once
// PanZoomView: a picture that can be zoomed (wheel, + and -, 0 to reset) and moved (drag,
// arrow keys), drawn fitted and centred at zoom 1. The picture never leaves the view: a
// side larger than the view keeps covering it, a smaller one stays centred.

#include <QImage>
#include <QPointF>
#include <QWidget>

class PanZoomView : public QWidget {
    Q_OBJECT
public:
    explicit PanZoomView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    /// Zoom limits relative to the fitted picture (default 0.8 to 6).
    void setZoomRange(double minimum, double maximum);
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    /// Zooms by factor keeping the picture point under anchor (view coordinates) in place.
    void zoomBy(double factor, QPointF anchor);
    void panBy(QPointF delta);
    /// Back to the fitted, centred picture.
    void reset();
    /// Where the picture is drawn (view coordinates).
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double fitScale() const;
    void clampPan();

    QImage m_image;
    double m_min = 0.8;
    double m_max = 6;
    double m_zoom = 1;
    QPointF m_pan; // the picture's centre from the view's centre
    QPointF m_dragFrom;
    bool m_dragging = false;
};
