#pragma once
// ChatListPage: placeholder for the home screen until it lands.

#include <QString>
#include <QWidget>

class ChatListPage : public QWidget {
    Q_OBJECT
public:
    ChatListPage(QString me, QString name, QWidget *parent = nullptr);

    QString me() const { return m_me; }
    QString name() const { return m_name; }

private:
    QString m_me;
    QString m_name;
};
