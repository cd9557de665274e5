#pragma once
// A photo as a camera makes them: several megabytes that do not compress (grain over a
// gradient), so its body is as large as asked. For the suites of pictures over the
// loaders' old caps.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

namespace palvo::test {

/// A PNG of size pixels whose body is about 3 bytes a pixel (2200 x 1500 gives ~9.9 MB).
inline QByteArray largePhoto(QSize size = {2200, 1500})
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator grain(28);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const quint32 noise = grain.generate();
            // A light picture: the top left bright, grain in every channel.
            const int base = 160 + 60 * (size.width() - x) / size.width();
            line[x] = qRgb(base + int(noise & 0x1F) - 16, base + int((noise >> 8) & 0x1F) - 16,
                           base + int((noise >> 16) & 0x1F) - 16);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100); // stored without compression: the size is what it says
    return bytes;
}

} // namespace palvo::test
