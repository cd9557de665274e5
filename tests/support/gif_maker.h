#pragma once
// Animated GIFs for the suites and the benchmark, made without an encoder library: 128
// colours, every pixel written as its own 8-bit code (a clear code every 100 pixels keeps
// the code width at 8), so the bytes are larger than a real encoder's but every decoder
// reads them. Each frame shows a bar at another place, so frames differ.

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace gif_maker {

inline void put16(QByteArray &out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

/// frames of size, each shown delayCs hundredths of a second; hue tints the picture.
inline QByteArray animated(QSize size, int frames, int delayCs = 10, int hue = 120)
{
    QByteArray out("GIF89a");
    put16(out, size.width());
    put16(out, size.height());
    out.append(char(0xF6)); // a global table of 128 colours
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 128; ++i) {
        const QColor c = QColor::fromHsv((hue + i * 2) % 360, 120 + i, 90 + i);
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
    for (int f = 0; f < frames; ++f) {
        out.append("\x21\xF9\x04\x04", 4);
        put16(out, delayCs);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        put16(out, 0);
        put16(out, 0);
        put16(out, size.width());
        put16(out, size.height());
        out.append(char(0));
        out.append(char(7)); // the smallest code size of 128 colours
        QByteArray codes;
        const int pixels = size.width() * size.height();
        for (int p = 0; p < pixels; ++p) {
            if (p % 100 == 0)
                codes.append(char(128)); // clear
            const int x = p % size.width();
            const int bar = (f * size.width() / std::max(1, frames));
            codes.append(char(std::abs(x - bar) < size.width() / 8 ? 127 : (p / size.width()) % 100));
        }
        codes.append(char(129)); // end of the picture
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

} // namespace gif_maker
