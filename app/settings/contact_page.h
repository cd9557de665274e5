#pragma once
// Another person's profile, read-only: the photo with the status ring, the name, whether
// they are online, the number with a copy button, taking the number along for the phone
// book, and their notification and sound settings. Tapping the photo plays their status
// posts when there are any, else shows the photo enlarged. The screen follows their
// presence and profile changes while it is open.

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class StatusRing;
class QLabel;
class Text;
class UserAvatar;

class ContactPage : public QWidget {
    Q_OBJECT
public:
    ContactPage(QString phone, QString name, QWidget *parent = nullptr);

    QString phone() const { return m_phone; }
    QString name() const { return m_name; }
    std::optional<QString> photo() const { return m_photo; }
    bool online() const { return m_online; }
    const QList<QJsonObject> &statuses() const { return m_statuses; }
    StatusRing *ring() const { return m_ring; }

    /// The profile, then the status posts, then the presence; a transport failure of the
    /// first or last request ends it there.
    QCoro::Task<> load();
    /// How many loads have ended, on whichever step.
    int loadsFinished() const { return m_loadsFinished; }
    /// The avatar's tap: the status viewer with posts, else the enlarged photo.
    void tapAvatar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onPresence(const QJsonObject &data);
    void onProfile(const QJsonObject &data);
    QCoro::Task<> openStatus();
    QCoro::Task<> viewPhoto();
    void copyNumber();
    void saveToPhone();
    void openSounds();
    void redraw();
    void message(const QString &english);

    QString m_phone;
    QString m_givenName;
    QString m_name;
    std::optional<QString> m_photo;
    bool m_online = false;
    int m_loadsFinished = 0;
    QList<QJsonObject> m_statuses;

    StatusRing *m_ring = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_nameText = nullptr;
    QLabel *m_dot = nullptr;
    Text *m_presence = nullptr;
};
