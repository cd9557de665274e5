/*
 * Turns text into a grid of modules through libqrencode (UTF-8 bytes in 8-bit mode, level M,
 * version chosen by the library) and paints that grid as black squares, each a whole number of
 * pixels, on a white square with a quiet zone.
 */
#include "widgets/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace qr_code {

std::optional<QrModules> encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The deleter frees the symbol on every return path.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    // Text the library cannot encode comes back as nullopt.
    if (!code || code->width <= 0)
        return std::nullopt;
    QrModules m;
    m.size = code->width;
    m.dark.resize(qsizetype(m.size) * m.size);
    for (qsizetype i = 0; i < m.dark.size(); ++i)
        m.dark[i] = (code->data[i] & 1) != 0; // bit 0 is the module's colour
    return m;
}

QImage render(const QrModules &modules, int pixels, int quietModules)
{
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (modules.size <= 0 || pixels <= 0)
        return image;
    const int span = modules.size + 2 * quietModules;
    // Example: 25 modules with a quiet zone of 4 make a span of 33; 200 pixels give a unit of 6
    // and an offset of (200 - 150) / 2 = 25, so leftover pixels widen the quiet zone.
    const int unit = std::max(1, pixels / span);
    const int offset = (pixels - unit * modules.size) / 2;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < modules.size; ++y) {
        for (int x = 0; x < modules.size; ++x) {
            if (modules.at(x, y))
                p.fillRect(offset + x * unit, offset + y * unit, unit, unit, Qt::black);
        }
    }
    return image;
}

} // namespace qr_code
