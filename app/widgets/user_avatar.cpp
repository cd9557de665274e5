#include "widgets/user_avatar.h"

#include "toolkit/icons.h"
#include "widgets/image_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
const QColor kPlaceholder{0xFFDFE5E7};
const QColor kForeground{0xFF54656F};
const QColor kPhotoBackground{0xFFE9EDEF};
} // namespace

UserAvatar::UserAvatar(std::optional<QString> photo, QString name, qreal radius, QString iconName,
                       QWidget *parent)
    : QWidget(parent), m_photo(std::move(photo)), m_name(std::move(name)), m_radius(radius),
      m_icon(std::move(iconName))
{
    setObjectName(QStringLiteral("userAvatar"));
    setFixedSize(sizeHint());
}

void UserAvatar::setPhoto(std::optional<QString> photo)
{
    if (photo == m_photo)
        return;
    ImageLoader::instance()->cancel(this);
    m_photo = std::move(photo);
    m_image = QImage();
    m_requested = false;
    update();
}

ImageRequest UserAvatar::request() const
{
    // Decoded to cover the circle at the screen's pixel density.
    const int d = qCeil(m_radius * 2 * devicePixelRatioF());
    return ImageRequest{*m_photo, QSize(d, d), Qt::KeepAspectRatioByExpanding};
}

void UserAvatar::requestPhoto()
{
    if (!hasPhoto() || m_requested)
        return;
    m_requested = true;
    const ImageRequest wanted = request();
    if (const auto image = ImageLoader::instance()->cached(wanted)) {
        m_image = *image;
        return;
    }
    // A failure leaves the grey circle; the loader does not ask for that photo again.
    ImageLoader::instance()->load(wanted, this, [this](const QImage &image) {
        if (image.isNull())
            return;
        m_image = image;
        update();
    });
}

void UserAvatar::setName(const QString &name)
{
    m_name = name;
    update();
}

QSize UserAvatar::sizeHint() const
{
    const int d = qCeil(m_radius * 2);
    return {d, d};
}

QString UserAvatar::initialOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    const char32_t first = name.toUcs4().constFirst();
    return QString::fromUcs4(&first, 1).toUpper();
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, m_radius * 2, m_radius * 2);
    QPainterPath clip;
    clip.addEllipse(circle);

    if (hasPhoto()) {
        requestPhoto();
        p.fillPath(clip, kPhotoBackground);
        if (!m_image.isNull()) {
            p.setClipPath(clip);
            const QSizeF scaled = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
            p.drawImage(target, m_image);
        }
        return;
    }

    p.fillPath(clip, kPlaceholder);
    if (!m_icon.isEmpty()) {
        const int size = qRound(m_radius);
        const QPixmap icon = tk::iconPixmap(m_icon, kForeground, size, devicePixelRatioF());
        p.drawPixmap(QPointF(circle.center().x() - size / 2.0, circle.center().y() - size / 2.0), icon);
        return;
    }
    QFont f = font();
    f.setPixelSize(qMax(1, qRound(m_radius * 0.9)));
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(kForeground);
    p.drawText(circle, Qt::AlignCenter, initialOf(m_name));
}
