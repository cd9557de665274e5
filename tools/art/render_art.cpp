// Renders our SVG art to the PNG assets: render_art <in.svg> <out.png> <width> [height].
// Run by hand after changing the art (tools/art/render_all.sh); the PNGs are committed.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_art in.svg out.png width [height]\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "not a valid SVG: %s\n", argv[1]);
        return 1;
    }
    const int w = QByteArray(argv[3]).toInt();
    const int h = argc > 4 ? QByteArray(argv[4]).toInt() : w;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    return img.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
