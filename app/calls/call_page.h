#pragma once
// The full-screen page of a one-to-one call. It holds no call state: it shows what the
// call service says after every change, runs the service's operations from its buttons,
// and removes its own route once the service is idle. It has no back button, so the
// back key does nothing here: a call is left through its buttons or when it ends.

#include "calls/call_screen.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class CallControls;
class CallService;
class RoundButton;
class Text;
class UserAvatar;
class QHBoxLayout;
class QLabel;

namespace tk {
class VideoView;
}

class CallPage : public CallScreen {
    Q_OBJECT
public:
    /// Shows service (the application's one when null).
    explicit CallPage(CallService *service = nullptr, QWidget *parent = nullptr);

    CallService *service() const { return m_service; }
    /// What the page shows now (tests).
    QString statusText() const;
    bool showsRemoteVideo() const { return m_remoteShown; }
    /// The peer's avatar and name show (no video, or the peer's camera is off).
    bool showsPeerFace() const;
    bool showsLocalPreview() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool showsGradient() const override;

private:
    void refresh();
    void run(call_page::Action action);
    void placeOverlays();

    QPointer<CallService> m_service;
    bool m_remoteShown = false;
    bool m_pictureShown = false; // the remote video shows and holds a picture
    tk::VideoView *m_remote = nullptr;
    tk::VideoView *m_local = nullptr;
    QWidget *m_brand = nullptr;
    QWidget *m_top = nullptr;
    Text *m_topName = nullptr;
    Text *m_topStatus = nullptr;
    QWidget *m_centre = nullptr;
    UserAvatar *m_avatar = nullptr;
    Text *m_name = nullptr;
    Text *m_status = nullptr;
};
