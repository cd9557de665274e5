#pragma once
// The full-screen page of a group call: the group's name, the status line, a grid of
// tiles (the user first, then the members in the order they came) and the controls. It
// holds no call state: it shows what the group call service says after every change, runs
// the service's operations from its buttons, and removes its own route once the service is
// idle. It has no back button, so the back key does nothing here.

#include "calls/call_screen.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class CallControls;
class GroupCallService;
class GroupTile;
class RoundButton;
class Text;
class TileGrid;
class UserAvatar;
class QLabel;

namespace palvo::rtc {
class VideoRenderer;
}
namespace tk {
class VideoView;
}

class GroupCallPage : public CallScreen {
    Q_OBJECT
public:
    /// Shows service (the application's one when null).
    explicit GroupCallPage(GroupCallService *service = nullptr, QWidget *parent = nullptr);

    GroupCallService *service() const { return m_service; }
    QString statusText() const;
    /// The tiles in their order (the own tile first).
    QList<GroupTile *> tiles() const;
    /// Where the tiles sit, in the page's coordinates (tests).
    QList<QRect> tileGeometries() const;

private:
    void refresh();
    void run(call_page::Action action);

    QPointer<GroupCallService> m_service;
    Text *m_name = nullptr;
    Text *m_status = nullptr;
    TileGrid *m_grid = nullptr;
};

/// One tile: a video, or an avatar with a caption, and the name box at the bottom.
class GroupTile : public QWidget {
    Q_OBJECT
public:
    GroupTile(bool own, QWidget *parent);

    /// video: the renderer to show, or nullptr for the avatar.
    void setContent(const QString &name, palvo::rtc::VideoRenderer *video, const QString &caption, bool muted);
    bool own() const { return m_own; }
    bool showsVideo() const;
    /// The member's avatar shows: no video, or their camera is off (black frames).
    bool showsFace() const;
    QString label() const;
    QString caption() const;
    bool showsMutedMark() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    void describe();

    bool m_own;
    tk::VideoView *m_video = nullptr;
    QWidget *m_face = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_caption = nullptr;
    QWidget *m_labelBox = nullptr;
    Text *m_label = nullptr;
    QLabel *m_muted = nullptr;
};
