/*
 * Draws a round avatar, either a photo decoded by ImageLoader or a placeholder disc holding an
 * icon or the name's first character, in colours that follow the current theme. A UserAvatar
 * widget asks for its photo only on its first paint and keeps the decoded image in m_image.
 * setPhoto cancels any pending load and clears the flags, so the next paint asks again. The static
 * paint draws the same picture into any painter without a widget, letting AvatarCache own the
 * loads and signal loaded so that list rows can repaint. Each theme change repaints the widget.
 */
#include "widgets/user_avatar.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/image_loader.h"
#include "widgets/styles.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {
// Light-theme colours; in a dark theme the three functions below use scheme colours instead.
const QColor kPlaceholder{0xFFDFE5E7};
const QColor kForeground{0xFF54656F};
const QColor kPhotoBackground{0xFFE9EDEF};

// The light theme's disc; a dark theme takes its variant surface (a light disc would glare).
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

// A radius of 20 gives a centred 20 px icon or an 18 px initial inside a 40 px disc.
void drawPlaceholder(QPainter *p, const QRectF &circle, const QPainterPath &clip, const QString &name,
                     const QString &iconName, qreal dpr)
{
    const qreal radius = circle.width() / 2;
    p->fillPath(clip, discColour());
    if (!iconName.isEmpty()) {
        const int size = qRound(radius);
        const QPixmap icon = styles::iconPixmap(iconName, markColour(), size, dpr);
        p->drawPixmap(QPointF(circle.center().x() - size / 2.0, circle.center().y() - size / 2.0), icon);
        return;
    }
    QFont f = p->font();
    // qMax keeps the pixel size valid for tiny avatars: a radius of 0.5 rounds 0.45 to 0, which
    // becomes 1.
    f.setPixelSize(qMax(1, qRound(radius * 0.9)));
    f.setWeight(QFont::Medium);
    p->setFont(f);
    p->setPen(markColour());
    p->drawText(circle, Qt::AlignCenter, UserAvatar::initialOf(name));
}

void drawPhoto(QPainter *p, const QRectF &circle, const QPainterPath &clip, const QImage &image)
{
    // The background is filled first, so a photo that has not loaded yet, or a transparent one,
    // still shows a disc.
    p->fillPath(clip, photoBackground());
    if (image.isNull())
        return;
    p->save();
    p->setClipPath(clip);
    // Scaling covers the circle: a 200x100 image in a 40x40 circle becomes 80x40, centred, with 20
    // px clipped off each side.
    const QSizeF scaled = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p->drawImage(target, image);
    p->restore();
}
} // namespace

AvatarCache *AvatarCache::instance()
{
    // Created on first use and never deleted, so it stays valid as the owner of loads started from
    // static paint.
    static AvatarCache *cache = new AvatarCache;
    return cache;
}

void AvatarCache::clearForTesting()
{
    ImageLoader::instance()->clearForTesting();
}

UserAvatar::UserAvatar(std::optional<QString> photo, QString name, qreal radius, QString iconName,
                       QWidget *parent)
    : QWidget(parent), m_photo(std::move(photo)), m_name(std::move(name)), m_radius(radius),
      m_icon(std::move(iconName))
{
    setObjectName(QStringLiteral("userAvatar"));
    // The size is the diameter rounded up; a radius of 15.5 gives 31x31.
    setFixedSize(sizeHint());
    // Colours are read at paint time, so a theme change only needs a repaint.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void UserAvatar::setPhoto(std::optional<QString> photo)
{
    // The same photo keeps its loaded image and any load still pending.
    if (photo == m_photo)
        return;
    // Cancels this widget's pending load so its callback cannot put the old photo over the new
    // one.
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
    // Needs a photo to be set; requestPhoto calls this only after hasPhoto. A radius of 20 at a
    // ratio of 1.5 asks for 60x60.
    return ImageRequest{*m_photo, QSize(d, d), Qt::KeepAspectRatioByExpanding};
}

void UserAvatar::requestPhoto()
{
    // m_requested allows at most one request per photo until setPhoto resets it.
    if (!hasPhoto() || m_requested)
        return;
    m_requested = true;
    const ImageRequest wanted = request();
    if (const auto image = ImageLoader::instance()->cached(wanted)) {
        // A cache hit needs no update(): the paintEvent that called this draws m_image right
        // after.
        m_image = *image;
        return;
    }
    // A failure leaves the grey circle; the loader does not ask for that photo again.
    ImageLoader::instance()->load(wanted, this, [this](const QImage &image) {
        // A null image is ignored, so the circle stays filled with the photo background.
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
    // Takes the first code point rather than the first UTF-16 unit, so a character outside the BMP
    // is not split; an empty name gives "?".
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
        // The load starts only when the avatar is first painted; until it finishes, m_image is
        // null and only the background is drawn.
        requestPhoto();
        drawPhoto(&p, circle, clip, m_image);
        return;
    }
    drawPlaceholder(&p, circle, clip, m_name, m_icon, devicePixelRatioF());
}

void UserAvatar::paint(QPainter *painter, const QRectF &circle, const std::optional<QString> &photo,
                       const QString &name, const QString &iconName, qreal devicePixelRatio)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    // An empty photo string counts as no photo and draws the placeholder.
    if (photo && !photo->isEmpty()) {
        const int d = qCeil(circle.width() * devicePixelRatio);
        const ImageRequest wanted{*photo, QSize(d, d), Qt::KeepAspectRatioByExpanding};
        auto *loader = ImageLoader::instance();
        const auto image = loader->cached(wanted);
        // A photo whose load failed is not fetched again on each repaint.
        if (!image && loader->state(*photo) != ImageLoader::State::Failed) {
            // The rows repaint on loaded; the cache owns the request, so a row that scrolls
            // away costs nothing more than the one fetch.
            const QString key = *photo;
            loader->load(wanted, AvatarCache::instance(), [key](const QImage &img) {
                if (!img.isNull())
                    emit AvatarCache::instance()->loaded(key);
            });
        }
        // Until the image is cached, only the background disc is drawn.
        drawPhoto(painter, circle, clip, image.value_or(QImage()));
    } else {
        drawPlaceholder(painter, circle, clip, name, iconName, devicePixelRatio);
    }
    // Restoring also undoes the render hints set above, so the caller's painter is left as it was.
    painter->restore();
}
