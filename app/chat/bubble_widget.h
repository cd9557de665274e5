#pragma once
// MessageBubble: one message as a widget of its own, drawn and hit by the same layout as a
// row of the message list (bubble_painter.h), with the actions of its screen's
// BubbleController. It keeps no state of its own: it reads the message again from its
// screen whenever the controller reports a change, so the screen's changes in place show
// at once, and its media state stays with the screen's controller.
//
// Pointer: a click on a part (photo, card, play button, slider) acts on it; a right click
// or holding the left button opens the menu at the pointer. Keyboard: Enter or Space acts
// on the main part, the menu key (or Shift+F10) opens the menu, Left and Right move a voice
// message by 5 seconds.

#include "chat/bubble_controller.h"
#include "chat/bubble_painter.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    /// A bubble of a screen: its controller holds the screen's records and media state.
    MessageBubble(const QJsonObject &message, BubbleController *controller, QWidget *parent = nullptr);
    /// A bubble with a controller of its own, over its own copy of the message.
    MessageBubble(const QJsonObject &message, bool group, const QString &me,
                  BubbleController::ActionHandler onAction, QWidget *parent = nullptr);

    /// The message as shown now.
    QJsonObject message() const { return m_message; }
    /// Shows another state of the message (the screen changed it).
    void setMessage(const QJsonObject &message);
    QString id() const;
    bool deleted() const;
    bool delMark() const;
    QString text() const;
    BubbleController *controller() const { return m_controller; }
    /// The layout for the current width (tests hit its parts).
    const bubble_paint::BubbleLayout &bubbleLayout() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void init();
    bubble_paint::Env envFor(int width) const;
    void relayout();
    void refresh(const QString &id);

    QJsonObject m_message;
    QPointer<BubbleController> m_controller;
    mutable std::unique_ptr<bubble_paint::BubbleLayout> m_layout;
    mutable int m_layoutWidth = -1;
    mutable int m_layoutWindow = -1;
    QTimer m_hold;
    QPoint m_pressPos;
    bool m_held = false;
    bool m_keyboardFocus = false;
};
