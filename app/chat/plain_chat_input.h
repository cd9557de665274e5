#pragma once
// PlainChatInput: the input a conversation shows when no composer is installed: the reply
// bar, a text field and a send button. A text goes out over the socket with the reply's
// id; when no connected socket takes it the text and the reply stay and the user is told.

#include "chat/chat_input.h"

class QLineEdit;
class QPushButton;
class Text;

class PlainChatInput : public ChatInput {
    Q_OBJECT
public:
    /// to: the peer's phone, or the group's id when group.
    PlainChatInput(QString me, QString to, bool group, QWidget *parent = nullptr);

    void setReplyingTo(const QJsonObject &message) override;
    QJsonObject replyingTo() const override { return m_replyingTo; }
    void focusInput() override;

    QLineEdit *field() const { return m_field; }
    /// Sends the field's text; false when nothing went.
    bool send();

private:
    QString m_me;
    QString m_to;
    bool m_group;
    QJsonObject m_replyingTo;
    QWidget *m_replyBar = nullptr;
    Text *m_replyText = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_send = nullptr;
};
