#pragma once
// The row of round buttons at the bottom of both call pages. It rebuilds its buttons only
// when the actions change (a caption, icon or colour change repaints the same button), and
// keeps the keyboard on the same action across a rebuild (Camera after the camera went
// off), else on the first button. With no controls (a call that ended) the row keeps its
// height and the page it sits in keeps the keyboard.

#include "calls/call_page_logic.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class RoundButton;
class QHBoxLayout;

class CallControls : public QWidget {
    Q_OBJECT
public:
    /// page: the call page this row sits in (it takes the keyboard when no button is left).
    /// Buttons are named namePrefix + the action's name ("call:mic", "gcall:leave").
    CallControls(int radius, int iconSize, QString namePrefix, QWidget *page);

    void setControls(const QList<call_page::Control> &controls);
    const QList<call_page::Control> &controls() const { return m_shown; }
    /// The button of action, or nullptr when the row shows none.
    RoundButton *button(call_page::Action action) const;
    const QList<RoundButton *> &buttons() const { return m_buttons; }
    /// Moves the keyboard to the first (last: the last) button; false when there is none.
    bool focusButton(bool last, Qt::FocusReason reason);
    /// A widget of the page has the keyboard.
    bool pageHoldsFocus() const;
    /// Over video: a shade from transparent to dark behind the row, so every button stands
    /// out from a bright picture (a white circle on white is gone).
    void setShaded(bool shaded);
    bool shaded() const { return m_shaded; }
    /// Room below the buttons inside the row, and a little above them, so the shade
    /// reaches the page's bottom edge.
    void setBottomSpace(int pixels);

signals:
    void triggered(call_page::Action action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    int m_iconSize;
    QString m_namePrefix;
    QPointer<QWidget> m_page;
    QHBoxLayout *m_row = nullptr;
    QList<call_page::Control> m_shown;
    QList<RoundButton *> m_buttons;
    bool m_shaded = false;
};
