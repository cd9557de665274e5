#include "stickers/sticker_cells.h"

#include "widgets/gif_animations.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/image_loader.h"
#include "widgets/rounded_tile.h"
#include "widgets/sticker_thumbs.h"

#include <QPainter>
#include <QPainterPath>

namespace sticker_cells {

bool has(const QString &state, QLatin1String word)
{
    for (const auto part : QStringView(state).split(u' ', Qt::SkipEmptyParts))
        if (part == word)
            return true;
    return false;
}

namespace {

constexpr qreal kRadius = 10;

/// The picture of a cell as it can be shown now: null while it loads; failed when it cannot;
/// rounded when its corners are already cut to the cell's frame.
struct Picture {
    QImage image;
    bool failed = false;
    bool rounded = false;
};

Picture localPicture(const QString &path, int side)
{
    Picture p;
    p.image = StickerThumbs::instance()->get(path, side);
    p.failed = p.image.isNull() && StickerThumbs::instance()->failed(path, side);
    return p;
}

/// A remote picture; the frames of a moving one are cut on the worker to corners of radius
/// device pixels around side.
Picture remotePicture(CellGrid *grid, GifAnimations *animations, const QString &key, int side, qreal radius)
{
    Picture p;
    const QSize size(side, side);
    if (animations) {
        const QImage frame = animations->frame(key, size);
        if (!frame.isNull()) {
            p.image = frame;
            p.rounded = true;
            return p;
        }
    }
    auto *loader = ImageLoader::instance();
    const ImageRequest request{key, size, Qt::KeepAspectRatio};
    if (const auto still = loader->cached(request)) {
        p.image = *still;
        // The still stands in until the frames are decoded from the same bytes.
        if (animations && !animations->asked(key, size))
            if (const auto body = loader->cachedBody(key))
                animations->decode(key, *body, size, radius);
        return p;
    }
    if (loader->state(key) == ImageLoader::State::Failed) {
        p.failed = true;
        return p;
    }
    QPointer<CellGrid> view = grid;
    QPointer<GifAnimations> moving = animations;
    // One waiter per cell and size: the loader keeps every caller's wish, so the request is
    // made on the viewport, and made again only after it answered.
    const QString asked = QStringLiteral("asked %1 %2").arg(key).arg(side);
    if (!grid->property(asked.toUtf8().constData()).toBool()) {
        grid->setProperty(asked.toUtf8().constData(), true);
        loader->load(request, grid->viewport(), [view, moving, key, size, radius, asked](const QImage &image) {
            if (!view)
                return;
            view->setProperty(asked.toUtf8().constData(), QVariant());
            if (!image.isNull() && moving && !moving->asked(key, size))
                if (const auto body = ImageLoader::instance()->cachedBody(key))
                    moving->decode(key, *body, size, radius);
            view->viewport()->update();
        });
    }
    return p;
}

/// The picture's inset from the cell's frame in each look.
qreal insetOf(Look look)
{
    return look == Look::Plain ? 0 : 4;
}

void drawFitted(QPainter *p, const QRectF &box, const QImage &image, qreal dpr)
{
    QSizeF shown = QSizeF(image.size()) / dpr;
    shown = shown.scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.x() + (box.width() - shown.width()) / 2, box.y() + (box.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    // A picture made at the size it shows (the usual case) is copied as it is; only one
    // of another size is scaled, smoothly.
    const bool scaled = qAbs(shown.width() * dpr - image.width()) > 0.5 || qAbs(shown.height() * dpr - image.height()) > 0.5;
    p->setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    p->drawImage(target, image);
}

/// A round mark of the given colour with a white icon, in the cell's top corner at the end side.
void drawMark(QPainter *p, const QRect &cell, Qt::LayoutDirection direction, const QColor &fill, const QString &icon,
              qreal dpr)
{
    const int d = 20;
    const int x = direction == Qt::RightToLeft ? cell.left() + 4 : cell.right() - 4 - d + 1;
    const QRect mark(x, cell.top() + 4, d, d);
    p->setPen(QPen(Qt::white, 1.5));
    p->setBrush(fill);
    p->drawEllipse(QRectF(mark).adjusted(0.5, 0.5, -0.5, -0.5));
    const int i = 14;
    p->drawPixmap(QRect(mark.center().x() - i / 2 + 1, mark.center().y() - i / 2 + 1, i, i),
                  tk::iconPixmap(icon, Qt::white, i, dpr));
}

void paintCell(QPainter *p, const QRect &r, const Cell &c, qreal dpr, Look look, CellGrid *grid,
               GifAnimations *animations)
{
    const auto &t = tk::currentTheme();
    p->setRenderHint(QPainter::Antialiasing);
    const int side = pictureSide(r.width(), dpr, look);
    const bool remote = has(c.state, QLatin1String("remote"));
    const Picture picture =
        remote ? remotePicture(grid, animations, c.imagePath, side, kRadius * dpr) : localPicture(c.imagePath, side);
    const bool selected = look == Look::Pick && has(c.state, QLatin1String("selected"));
    const bool removed = look == Look::Edit && has(c.state, QLatin1String("removed"));

    const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    QColor shade = t.text;
    shade.setAlphaF(t.dark ? 0.08 : 0.04);
    // The frame's shade and outline are copied from tiles (see rounded_tile): a grid
    // repaints every cell for each frame of its GIFs.
    rounded_tile::paint(p, r, {.fill = shade, .radius = kRadius, .inset = 1});

    p->save();
    // Clipping to the rounded frame is the dearest part of a cell's paint: a moving frame
    // comes with its corners cut already. (Only the plain look fits its frames to the frame's box.)
    if (!picture.rounded || look != Look::Plain) {
        QPainterPath frame;
        frame.addRoundedRect(box, kRadius, kRadius);
        p->setClipPath(frame);
    }
    if (!picture.image.isNull()) {
        if (removed)
            p->setOpacity(0.25);
        const qreal inset = insetOf(look);
        drawFitted(p, box.adjusted(inset, inset, -inset, -inset), picture.image, dpr);
        p->setOpacity(1);
    } else if (picture.failed) {
        const int icon = qMin(28, r.height() / 3);
        p->drawPixmap(QRect(r.center().x() - icon / 2 + 1, r.center().y() - icon / 2 + 1, icon, icon),
                      tk::iconPixmap(QStringLiteral("broken_image"), t.secondaryText, icon, dpr));
    }
    p->restore();

    if (look == Look::Plain)
        return;
    if (selected) {
        rounded_tile::paint(p, r, {.line = QColor(kBrandGreen), .lineWidth = 3, .radius = kRadius, .inset = 1.5});
        drawMark(p, r, grid->layoutDirection(), QColor(kBrandGreen), QStringLiteral("check"), dpr);
        return;
    }
    rounded_tile::paint(p, r,
                        {.line = t.dark ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 36), .radius = kRadius, .inset = 1});
    if (look == Look::Edit)
        drawMark(p, r, grid->layoutDirection(), removed ? QColor(kBrandGreen) : QColor(kCancelRed),
                 removed ? QStringLiteral("undo") : QStringLiteral("close"), dpr);
}

} // namespace

int pictureSide(int cellWidth, qreal dpr, Look look)
{
    // The frame's box is a pixel inside the cell, the picture inset within it.
    return qMax(1, qRound((cellWidth - 2 - 2 * insetOf(look)) * dpr));
}

void install(CellGrid *grid, Look look, GifAnimations *animations)
{
    QPointer<GifAnimations> moving = animations;
    grid->setCellPainter([grid, look, moving](QPainter *p, const QRect &r, const Cell &c, qreal dpr) {
        paintCell(p, r, c, dpr, look, grid, moving.data());
    });
    if (animations)
        QObject::connect(animations, &GifAnimations::changed, grid->viewport(), qOverload<>(&QWidget::update));
}

} // namespace sticker_cells
