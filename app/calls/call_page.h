#pragma once
// The full-screen page of a one-to-one call. It holds no call state: it shows what the
// call service says after every change, runs the service's operations from its buttons,
// and removes its own route once the service is idle. It has no back button, so the
// back key does nothing here: a call is left through its buttons or when it ends.

#include "calls/call_page_logic.h"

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

class CallPage : public QWidget {
    Q_OBJECT
public:
    /// Shows service (the application's one when null).
    explicit CallPage(CallService *service = nullptr, QWidget *parent = nullptr);

    CallService *service() const { return m_service; }
    /// The control for action, or nullptr when the phase shows none (tests).
    RoundButton *control(call_page::Action action) const;
    /// What the page shows now (tests).
    QString statusText() const;
    bool showsRemoteVideo() const { return m_remoteShown; }
    bool showsLocalPreview() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void refresh();
    void run(call_page::Action action);
    void placeOverlays();
    void closeWhenIdle();

    QPointer<CallService> m_service;
    bool m_closing = false;
    bool m_remoteShown = false;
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
    CallControls *m_controls = nullptr;
};
