#include "widgets/user_avatar.h"

#include "core/api.h"
#include "core/config.h"
#include "widgets/styles.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAvatar, "palvo.app.avatar")

namespace {
// The light theme's disc; a dark theme takes its variant surface (a light disc would glare).
const QColor kPlaceholder{0xFFDFE5E7};
const QColor kForeground{0xFF54656F};
const QColor kPhotoBackground{0xFFE9EDEF};
constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;

QColor discColour()
{
    const auto &t = tk::currentTheme();
    return t.dark ? t.scheme.surfaceVariant : kPlaceholder;
}

QColor markColour()
{
    const auto &t = tk::currentTheme();
    return t.dark ? t.scheme.onSurfaceVariant : kForeground;
}

QColor photoBackground()
{
    const auto &t = tk::currentTheme();
    return t.dark ? t.scheme.surfaceContainer : kPhotoBackground;
}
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
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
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
    paint(&p, QRectF(0, 0, m_radius * 2, m_radius * 2), m_photo, m_name, m_icon, devicePixelRatioF());
}

void UserAvatar::paint(QPainter *painter, const QRectF &circle, const std::optional<QString> &photo,
                       const QString &name, const QString &iconName, qreal devicePixelRatio)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    const qreal radius = circle.width() / 2;

    if (photo && !photo->isEmpty()) {
        painter->fillPath(clip, photoBackground());
        if (const auto img = AvatarCache::instance()->image(photoUrl(*photo))) {
            painter->setClipPath(clip);
            const QSizeF scaled = QSizeF(img->size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
            painter->drawImage(target, *img);
        }
        painter->restore();
        return;
    }

    painter->fillPath(clip, discColour());
    if (!iconName.isEmpty()) {
        const int size = qRound(radius);
        const QPixmap icon = styles::iconPixmap(iconName, markColour(), size, devicePixelRatio);
        painter->drawPixmap(QPointF(circle.center().x() - size / 2.0, circle.center().y() - size / 2.0), icon);
        painter->restore();
        return;
    }
    QFont f = painter->font();
    f.setPixelSize(qMax(1, qRound(radius * 0.9)));
    f.setWeight(QFont::Medium);
    painter->setFont(f);
    painter->setPen(markColour());
    painter->drawText(circle, Qt::AlignCenter, initialOf(name));
    painter->restore();
}
