#pragma once
// What the call pages' shot programs share beside tests/support/shots.h: a test picture
// for the video views.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace calltest::shots {

/// A test picture: a gradient with a disc, so the crop and the mirror show.
inline QImage picture(QColor a, QColor b, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    p.setBrush(Qt::white);
    p.drawEllipse(QPoint(size.width() / 4, size.height() / 3), size.height() / 6, size.height() / 6);
    return img;
}

} // namespace calltest::shots
