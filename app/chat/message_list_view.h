#pragma once
// MessageListView: a conversation's messages in a RecordListView, painted by a
// BubbleDelegate (only the rows in view cost anything), with the actions of one
// BubbleController and the reading position kept at the newest message across changes.
//
// Pointer: a click acts on the part under it (photo, card, play button, slider); holding
// the left button or a right click opens the message's menu at the pointer. Keyboard: Up
// and Down (Page Up, Page Down, Home, End) move between messages, Enter or Space acts on
// the message's main part, the menu key (or Shift+F10) opens its menu, Left and Right move
// a voice message.

#include "chat/bubble_painter.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"

#include <QJsonObject>
#include <QPointer>

class BubbleController;
class BubbleDelegate;

class MessageListView : public RecordListView {
    Q_OBJECT
public:
    MessageListView(QString me, bool group, QWidget *parent = nullptr);

    BubbleController *controller() const { return m_controller; }
    BubbleDelegate *bubbleDelegate() const { return m_delegate; }
    /// Shows the screen's messages (a RecordModel keyed by "id"); the controller reads and
    /// writes the screen's records through it. shown, when given, is a filter over model
    /// (a search) and is what the list shows. Call once.
    void setMessages(RecordModel *model, QAbstractItemModel *shown = nullptr);
    RecordModel *messages() const { return m_model; }

    /// Where the bubble of a message stands (viewport coordinates); empty when not laid out.
    QRect bubbleRect(const QString &id) const;
    /// The middle of the row's bubble: its menu answers a hold there only.
    QPoint menuPointOf(const QModelIndex &index) const override;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    QJsonObject recordAt(const QModelIndex &index) const;
    bubble_paint::Hit hitAt(const QModelIndex &index, QPoint pos) const;
    void openMenuOf(const QModelIndex &index, QPoint globalPos);
    void repaintMessage(const QString &id);

    BubbleController *m_controller = nullptr;
    BubbleDelegate *m_delegate = nullptr;
    QPointer<RecordModel> m_model;
    int m_windowWidth = -1;
    QString m_defaultName; // the accessible name given here, while the screen gives none
};
