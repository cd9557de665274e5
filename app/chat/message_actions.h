#pragma once
// MessageActions: deleting messages of a conversation, shared by the one-to-one and the
// group screen: delete for me (hide), delete for everyone (the one-to-one request may
// answer that the server kept the message; the group's never does), the selection deleted
// message by message, and how a delete lands in the list. Every result is applied only
// while the screen lives; refusals show the server's text, else "Could not delete".

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class ChatTools;
class RecordModel;
class QWidget;

class MessageActions : public QObject {
    Q_OBJECT
public:
    MessageActions(QWidget *screen, RecordModel *messages, ChatTools *tools, QString me, bool group);

    /// "Delete for me?" and, on "Delete", deleteForMe.
    QCoro::Task<> askDeleteForMe(QJsonObject message);
    /// "Delete message?" and, on "Delete", deleteForEveryone.
    QCoro::Task<> askDeleteForEveryone(QJsonObject message);
    /// Hides id for me; true when it was removed.
    QCoro::Task<bool> deleteForMe(QString id, bool quiet = false);
    /// Deletes id for everyone; true when it applied.
    QCoro::Task<bool> deleteForEveryone(QString id, bool quiet = false);
    /// The selection, asked how and deleted one request after another.
    QCoro::Task<> deleteSelected();

    /// A delete for everyone as the list shows it (the reply or the event).
    void applyDeleted(const QString &id);
    /// Kept by the server: the message carries the delete mark.
    void markKept(const QString &id);

signals:
    /// A message left the conversation or lost its text here: the chat list's line of
    /// this chat may no longer be the server's.
    void historyChanged();

private:
    void say(const QString &english);

    QPointer<QWidget> m_screen;
    QPointer<RecordModel> m_messages;
    QPointer<ChatTools> m_tools;
    QString m_me;
    bool m_group;
};
