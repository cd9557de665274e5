#pragma once
// TileMap: our slippy map. Raster tiles of 256 pixels come through the shared ImageLoader
// (full addresses, memory cache, decoding off the UI thread); it pans by dragging or the
// arrow keys, zooms by the wheel, a pinch or "+"/"-" between zoom 2 and 19, and draws a
// fixed red pin whose tip marks the centre, and the attribution at the lower right. Where
// no tile has arrived yet, a coarser cached tile stands in, else the light grey ground.

#include "chat/location_logic.h"

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class TileMap : public QWidget {
    Q_OBJECT
public:
    explicit TileMap(QWidget *parent = nullptr);

    location_widgets::LatLng centre() const { return m_centre; }
    double zoom() const { return m_zoom; }
    /// Moves the camera there (the zoom held within 2..19); emits cameraChanged.
    void moveTo(const location_widgets::LatLng &centre, double zoom);
    /// Pans by a distance in screen pixels (the map follows the hand: a drag to the right
    /// shows what lies to the west).
    void panBy(QPointF delta);
    /// Zooms by steps around a point of the widget (its middle by default).
    void zoomBy(double steps, std::optional<QPointF> around = std::nullopt);

    /// The address template in use (from map_config when the map was made).
    void setUrlTemplate(const QString &urlTemplate);
    /// How many tile addresses were asked of the loader so far (benchmarks, tests).
    int requestedTiles() const { return m_requests; }

    QSize sizeHint() const override { return {400, 400}; }

signals:
    /// The camera moved (centre or zoom); nothing else needs redrawing for it.
    void cameraChanged(location_widgets::LatLng centre, double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void paintTile(QPainter &p, int z, int x, int y, const QRectF &target);
    void drawPin(QPainter &p);

    location_widgets::LatLng m_centre;
    double m_zoom = 4;
    QString m_template;
    std::optional<QPoint> m_dragFrom;
    int m_requests = 0;
};
