#include "palvo/palvo_chat_background.h"

#include "palvo/palvo_assets.h"
#include "toolkit/theme.h"

#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>

namespace {
const QColor kDarkBackground{0xFF0B0F11};
const QColor kLightBackground{0xFFEFEAE2};
const QString kDoodle = QStringLiteral("palvo/chat_wallpaper.png");

/// The doodle tile over the light colour at the screen's pixel ratio, made once for every
/// chat: each file pixel is half a logical pixel. Painting copies it straight into the
/// dirty area; a picture of the whole page per chat cost tens of milliseconds on the
/// chat's first paint (a fresh buffer of megabytes to fault in and fill).
QPixmap doodleTile(qreal ratio)
{
    static QPixmap tile;
    static qreal tileRatio = 0;
    if (tile.isNull() || tileRatio != ratio) {
        const QPixmap file = palvo_assets::pixmap(kDoodle);
        const QSize logical = file.isNull() ? QSize(64, 64) : file.size() / 2;
        QPixmap made((QSizeF(logical) * ratio).toSize().expandedTo(QSize(1, 1)));
        made.setDevicePixelRatio(ratio);
        made.fill(kLightBackground);
        if (!file.isNull()) {
            QPainter p(&made);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(QRect(QPoint(0, 0), logical), file);
        }
        tile = made;
        tileRatio = ratio;
    }
    return tile;
}
} // namespace

PalvoChatBackground::PalvoChatBackground(QWidget *child, std::optional<QString> wallpaperPath,
                                         QWidget *parent)
    : QWidget(parent), m_child(child), m_path(std::move(wallpaperPath))
{
    setObjectName(QStringLiteral("chatBackground"));
    // Every kind covers every pixel, so nothing behind it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_child)
        m_child->setParent(this);
    rebuild();
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, &PalvoChatBackground::rebuild);
}

PalvoChatBackground::Kind PalvoChatBackground::choose(const std::optional<QString> &wallpaperPath, bool dark)
{
    if (wallpaperPath && !wallpaperPath->isEmpty() && QFileInfo(*wallpaperPath).isFile())
        return Kind::Wallpaper;
    return dark ? Kind::PlainDark : Kind::Doodle;
}

void PalvoChatBackground::setWallpaperPath(std::optional<QString> path)
{
    m_path = std::move(path);
    rebuild();
}

void PalvoChatBackground::rebuild()
{
    m_kind = choose(m_path, tk::currentTheme().dark);
    m_wallpaper = QPixmap();
    m_picture = QPixmap();
    if (m_kind == Kind::Wallpaper) {
        m_wallpaper.load(*m_path);
        // A file that exists but does not decode shows the default as well.
        if (m_wallpaper.isNull())
            m_kind = tk::currentTheme().dark ? Kind::PlainDark : Kind::Doodle;
    }
    update();
}

void PalvoChatBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void PalvoChatBackground::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect area = event->rect();
    switch (m_kind) {
    case Kind::PlainDark: p.fillRect(area, kDarkBackground); return;
    case Kind::Doodle: {
        const QPixmap tile = doodleTile(devicePixelRatioF());
        const QSize step = (QSizeF(tile.size()) / tile.devicePixelRatio()).toSize().expandedTo(QSize(1, 1));
        // Tiles stay where they are as the area moves: the pattern starts at the corner.
        p.drawTiledPixmap(area, tile, QPoint(area.x() % step.width(), area.y() % step.height()));
        return;
    }
    case Kind::Wallpaper: {
        const QPixmap &background = wallpaperPicture();
        const qreal ratio = background.devicePixelRatio();
        p.drawPixmap(area, background,
                     QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
        return;
    }
    }
}

const QPixmap &PalvoChatBackground::wallpaperPicture()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_picture.size() == pixels && !m_picture.isNull())
        return m_picture;
    m_picture = QPixmap(pixels.expandedTo(QSize(1, 1)));
    m_picture.setDevicePixelRatio(ratio);
    QPainter p(&m_picture);
    p.fillRect(rect(), Qt::black);
    const QSize scaled = m_wallpaper.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, m_wallpaper);
    return m_picture;
}
