#pragma once
// UserAvatar: the round picture of a person or group. A stored photo is fetched from the
// server's uploads without the token and kept in one cache for the process; without a
// photo it shows the icon (groups) or the name's first letter.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;
class QPainter;

/// The shared picture cache behind every avatar.
class AvatarCache : public QObject {
    Q_OBJECT
public:
    static AvatarCache *instance();

    /// The picture at url when it has arrived; starts fetching it otherwise.
    std::optional<QImage> image(const QString &url);
    /// Seam: the network the cache fetches with (tests use a loopback server).
    void setNetworkForTesting(QNetworkAccessManager *network);
    void clearForTesting();

signals:
    void loaded(const QString &url);

private:
    QNetworkAccessManager *network();

    QHash<QString, QImage> m_images;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QNetworkAccessManager *m_network = nullptr;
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
    /// The address of a stored photo (config::serverUrl() + "/uploads/" + photo).
    static QString photoUrl(const QString &photo);
    /// True while the photo is shown (it arrived and decoded).
    bool showsPhoto() const;

    QSize sizeHint() const override;

    /// Paints an avatar into circle: the photo once it has arrived (fetching it otherwise),
    /// else the icon or the name's initial on a disc of the theme. Delegates paint rows
    /// with it; repaint them on AvatarCache::loaded.
    static void paint(QPainter *painter, const QRectF &circle, const std::optional<QString> &photo,
                      const QString &name, const QString &iconName, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_photo;
    QString m_name;
    qreal m_radius;
    QString m_icon;
};
