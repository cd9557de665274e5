#pragma once
// UserAvatar: the round picture of a person or group. A stored photo comes through the
// shared ImageLoader (no token, one fetch per photo, decoded for the avatar's size off the
// UI thread); without a photo it shows the icon (groups) or the name's first letter.

#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
struct ImageRequest;

/// Tells painted lists (delegates) that an avatar picture arrived, so they repaint.
class AvatarCache : public QObject {
    Q_OBJECT
public:
    static AvatarCache *instance();
    /// Forgets every picture (the loader's too) for a test's fresh start.
    void clearForTesting();

signals:
    void loaded(const QString &photo);
};

class UserAvatar : public QWidget {
    Q_OBJECT
public:
    UserAvatar(std::optional<QString> photo, QString name, qreal radius, QString iconName = {},
               QWidget *parent = nullptr);

    void setPhoto(std::optional<QString> photo);
    void setName(const QString &name);
    qreal radius() const { return m_radius; }

    /// The first code point of name in upper case, or "?" for an empty name.
    static QString initialOf(const QString &name);
    /// True while the photo is shown (it arrived and decoded).
    bool showsPhoto() const { return !m_image.isNull(); }

    QSize sizeHint() const override;

    /// Paints an avatar into circle: the photo once it has arrived (fetching it otherwise),
    /// else the icon or the name's initial on a disc of the theme. Delegates paint rows
    /// with it; repaint them on AvatarCache::loaded.
    static void paint(QPainter *painter, const QRectF &circle, const std::optional<QString> &photo,
                      const QString &name, const QString &iconName, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool hasPhoto() const { return m_photo && !m_photo->isEmpty(); }
    ImageRequest request() const;
    void requestPhoto();

    QImage m_image;
    bool m_requested = false;
    std::optional<QString> m_photo;
    QString m_name;
    qreal m_radius;
    QString m_icon;
};
