#pragma once
// PhotoHeader: the big round photo at the top of a profile or group screen, the camera
// button on its lower corner and the "Remove photo" text button under it. The screen
// decides what the buttons do and when they show, and names the parts for its tests. A
// picture picked but not yet saved can stand in the photo's place.

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class UserAvatar;

class PhotoHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 64;

    /// iconName: the avatar's picture without a photo ("group"); none shows the initial.
    /// gap: between the photo and "Remove photo" (the spacing of the column it stands in).
    PhotoHeader(const QString &iconName, int gap, QWidget *parent = nullptr);

    UserAvatar *avatar() const { return m_avatar; }
    QToolButton *camera() const { return m_camera; }
    QPushButton *removeButton() const { return m_remove; }
    QLabel *pickedPicture() const { return m_picked; }

    /// Shows picture in the avatar's place (a pick not yet saved; a null image while it
    /// decodes), or the avatar again with nothing.
    void showPicked(const std::optional<QImage> &picture);

private:
    UserAvatar *m_avatar = nullptr;
    QLabel *m_picked = nullptr;
    QToolButton *m_camera = nullptr;
    QPushButton *m_remove = nullptr;
};
