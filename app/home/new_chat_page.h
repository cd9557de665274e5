#pragma once
// NewChatPage ("New chat"): whom to chat with. It lists the people of earlier chats (and
// phone contacts, which the desktop does not have), filters them as the user types, offers
// a typed number that matches nobody ("Chat with +…", looked up on the server), and leads
// to a new group or to AddContactPage. It closes with "group", or {"phone", "name"}.

#include "home/new_chat_logic.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include "toolkit/completion.h"

class QLineEdit;
class RecordListView;
class RecordModel;

namespace new_chat {

/// The home screen's new-chat route: pushes NewChatPage over home.
QCoro::Task<tk::Result> open(QWidget *home, QString me);

} // namespace new_chat

class NewChatPage : public QWidget {
    Q_OBJECT
public:
    explicit NewChatPage(QString me, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    RecordListView *list() const { return m_list; }
    RecordModel *model() const { return m_model; }
    bool loading() const { return m_loading; }

    QCoro::Task<> load();
    /// Looks the number up on the server and chooses the account it belongs to.
    QCoro::Task<> chooseTyped(QString number);
    void choose(const QString &phone, const QString &name);
    QCoro::Task<> newContact();

private:
    void refilter();
    void activate(const QModelIndex &index);
    void openFirstMatch();

    QString m_me;
    QList<new_chat::Person> m_registered;
    QList<new_chat::Person> m_earlier;
    QList<new_chat::Person> m_phoneContacts;
    bool m_loading = true;

    QLineEdit *m_search = nullptr;
    RecordListView *m_list = nullptr;
    RecordModel *m_model = nullptr;
};
