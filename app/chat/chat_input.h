#pragma once
// ChatInput: what a conversation screen asks of the part under its messages. The screen
// lays out the blocked bar itself; while the peer is not blocked it shows one ChatInput,
// which holds the reply bar, the preview bar, the input row (or the recording row) and the
// emoji panel. A message the input sends appears in the list only when the server echoes
// it, so the input hands nothing back to the screen.

#include <QJsonObject>
#include <QWidget>

class ChatInput : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~ChatInput() override = default;

    /// The message being answered, shown in the reply bar; an empty object clears it.
    virtual void setReplyingTo(const QJsonObject &message) = 0;
    virtual QJsonObject replyingTo() const = 0;
    /// Gives the keyboard focus to the text field.
    virtual void focusInput() = 0;

signals:
    /// The input grew or shrank (a bar or the emoji panel came or went): the screen keeps
    /// the newest message in view when it was there.
    void heightChanged();
};
