#pragma once
// MessageListView: a conversation's messages, painted by a BubbleDelegate (only the rows in
// view cost anything), with the actions of one BubbleController. Its model gives each
// message's record at BubbleDelegate::kRecordRole (MessageModel does).
//
// Pointer: a click acts on the part under it (photo, card, play button, slider); holding
// the left button or a right click opens the message's menu at the pointer. Keyboard: Up
// and Down (Page Up, Page Down, Home, End) move between messages, Enter or Space acts on
// the message's main part, the menu key opens its menu, Left and Right move a voice message.

#include "chat/message_model.h"

#include <QJsonObject>
#include <QListView>
#include <QPointer>
#include <QTimer>

class BubbleController;
class BubbleDelegate;

class MessageListView : public QListView {
    Q_OBJECT
public:
    MessageListView(QString me, bool group, QWidget *parent = nullptr);

    BubbleController *controller() const { return m_controller; }
    BubbleDelegate *bubbleDelegate() const { return m_delegate; }
    /// Shows model; the controller reads and writes the screen's records through it.
    void setMessages(MessageModel *model);
    MessageModel *messages() const { return m_model; }

    /// Where the bubble of a message stands (viewport coordinates); empty when not laid out.
    QRect bubbleRect(const QString &id) const;
    /// True while the keyboard led last: only then the current message shows its focus ring.
    bool keyboardFocus() const { return m_keyboardFocus; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    QJsonObject recordAt(const QModelIndex &index) const;
    void repaintMessage(const QString &id);

    BubbleController *m_controller = nullptr;
    BubbleDelegate *m_delegate = nullptr;
    QPointer<MessageModel> m_model;
    QTimer m_hold;
    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    bool m_held = false;
    bool m_keyboardFocus = false;
    int m_windowWidth = -1;
};
