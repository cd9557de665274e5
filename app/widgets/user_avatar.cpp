#include "widgets/user_avatar.h"

#include "core/api.h"
#include "core/config.h"
#include "toolkit/icons.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAvatar, "palvo.app.avatar")

namespace {
const QColor kPlaceholder{0xFFDFE5E7};
const QColor kForeground{0xFF54656F};
const QColor kPhotoBackground{0xFFE9EDEF};
constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;
} // namespace

AvatarCache *AvatarCache::instance()
{
    static AvatarCache cache;
    return &cache;
}

QNetworkAccessManager *AvatarCache::network()
{
    return m_network ? m_network : api::network();
}

void AvatarCache::setNetworkForTesting(QNetworkAccessManager *network)
{
    m_network = network;
}

void AvatarCache::clearForTesting()
{
    m_images.clear();
    m_pending.clear();
    m_failed.clear();
}

std::optional<QImage> AvatarCache::image(const QString &url)
{
    const auto it = m_images.constFind(url);
    if (it != m_images.constEnd())
        return *it;
    if (m_pending.contains(url) || m_failed.contains(url))
        return std::nullopt;
    m_pending.insert(url);
    // Uploaded files are public: no bearer token goes with this request.
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network()->get(request);
    QPointer<AvatarCache> self(this);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPhotoBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        m_pending.remove(url);
        QImage img;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200)
            img.loadFromData(reply->readAll());
        if (img.isNull()) {
            // A failure leaves the grey circle; we do not ask again in this process.
            qCDebug(lcAvatar) << "avatar not loaded:" << reply->errorString();
            m_failed.insert(url);
            return;
        }
        m_images.insert(url, img);
        emit loaded(url);
    });
    return std::nullopt;
}

UserAvatar::UserAvatar(std::optional<QString> photo, QString name, qreal radius, QString iconName,
                       QWidget *parent)
    : QWidget(parent), m_photo(std::move(photo)), m_name(std::move(name)), m_radius(radius),
      m_icon(std::move(iconName))
{
    setObjectName(QStringLiteral("userAvatar"));
    setFixedSize(sizeHint());
    connect(AvatarCache::instance(), &AvatarCache::loaded, this, [this](const QString &url) {
        if (m_photo && !m_photo->isEmpty() && url == photoUrl(*m_photo))
            update();
    });
}

void UserAvatar::setPhoto(std::optional<QString> photo)
{
    m_photo = std::move(photo);
    update();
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

QString UserAvatar::photoUrl(const QString &photo)
{
    return config::serverUrl() + QStringLiteral("/uploads/") + photo;
}

bool UserAvatar::showsPhoto() const
{
    if (!m_photo || m_photo->isEmpty())
        return false;
    const QString url = photoUrl(*m_photo);
    return AvatarCache::instance()->image(url).has_value();
}

void UserAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, m_radius * 2, m_radius * 2);
    QPainterPath clip;
    clip.addEllipse(circle);

    if (m_photo && !m_photo->isEmpty()) {
        p.fillPath(clip, kPhotoBackground);
        if (const auto img = AvatarCache::instance()->image(photoUrl(*m_photo))) {
            p.setClipPath(clip);
            const QSizeF scaled = QSizeF(img->size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
            p.drawImage(target, *img);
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
