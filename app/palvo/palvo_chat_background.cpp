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
} // namespace

PalvoChatBackground::PalvoChatBackground(QWidget *child, std::optional<QString> wallpaperPath,
                                         QWidget *parent)
    : QWidget(parent), m_child(child), m_path(std::move(wallpaperPath))
{
    setObjectName(QStringLiteral("chatBackground"));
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
    const QPixmap &background = picture();
    QPainter p(this);
    const QRect area = event->rect();
    const qreal ratio = background.devicePixelRatio();
    p.drawPixmap(area, background,
                 QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
}

const QPixmap &PalvoChatBackground::picture()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_picture.size() == pixels && !m_picture.isNull())
        return m_picture;
    m_picture = QPixmap(pixels.expandedTo(QSize(1, 1)));
    m_picture.setDevicePixelRatio(ratio);
    const QRect all = rect();
    QPainter p(&m_picture);
    switch (m_kind) {
    case Kind::Wallpaper: {
        p.fillRect(all, Qt::black);
        const QSize scaled = m_wallpaper.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(target, m_wallpaper);
        break;
    }
    case Kind::PlainDark: p.fillRect(all, kDarkBackground); break;
    case Kind::Doodle: {
        p.fillRect(all, kLightBackground);
        QPixmap tile = palvo_assets::pixmap(kDoodle);
        if (!tile.isNull()) {
            // Scale 2: each tile pixel is half a logical pixel.
            tile.setDevicePixelRatio(2.0);
            p.drawTiledPixmap(all, tile);
        }
        break;
    }
    }
    return m_picture;
}
