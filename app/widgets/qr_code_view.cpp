/*
 * Keeps the text and its encoded modules, encoding again only when the text changes. paintEvent
 * fills the widget white and draws the symbol in a square of the smaller side, centred.
 */
#include "widgets/qr_code_view.h"

#include <QPainter>

QrCodeView::QrCodeView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrCode"));
    // Allowed because paintEvent fills every pixel of rect() before drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QrCodeView::setText(const QString &text)
{
    // The same text keeps its modules and skips the encode and repaint.
    if (text == m_text)
        return;
    m_text = text;
    m_modules = text.isEmpty() ? std::nullopt : qr_code::encode(text);
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int side = std::min(width(), height());
    const qreal dpr = devicePixelRatioF();
    p.fillRect(rect(), Qt::white);
    if (!m_modules)
        return;
    // Render at device resolution so modules land on whole device pixels, then draw 1:1.
    QImage image = qr_code::render(*m_modules, int(side * dpr), 4);
    // Example: side 200 at ratio 2 renders 400 pixels, which this draws in 200 logical pixels.
    image.setDevicePixelRatio(dpr);
    p.drawImage(QPointF((width() - side) / 2.0, (height() - side) / 2.0), image);
}
