#pragma once
// "New broadcast": one text sent as a separate private message to each registered number
// typed in, one after another with a short pause between them. Each goes through the
// outbox; the closing message counts only what the server confirmed and names the numbers
// whose message it has not (those stay in the outbox and their chats).

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

class BroadcastPage : public QWidget {
    Q_OBJECT
public:
    explicit BroadcastPage(QString me, QWidget *parent = nullptr);

    bool sending() const { return m_sending; }
    QPlainTextEdit *numbersField() const { return m_numbers; }
    QPlainTextEdit *messageField() const { return m_message; }

    /// The "Send broadcast" button. The loop keeps running when the page closes (it holds
    /// its own copies); only the closing step needs the page.
    QCoro::Task<> sendAll();

    /// Seam: the pause after each sent message (150 ms).
    static int pauseMs();
    static void setPauseMs(int ms);

private:
    void setSending(bool on);
    void message(const QString &text);

    QString m_me;
    bool m_sending = false;
    QPlainTextEdit *m_numbers = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QPushButton *m_send = nullptr;
};
