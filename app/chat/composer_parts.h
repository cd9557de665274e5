#pragma once
// The composer's own pieces, shared by its files (composer*.cpp) and by nothing else: the
// buttons of its rows, the reply bar and the recording row.

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;
class Text;

namespace composer_parts {

/// A 40 px icon button of the input row or a bar.
QToolButton *iconButton(const QString &name, const QString &icon, QWidget *parent);
/// The round green button beside the row (send, record, or the recording's send).
QToolButton *roundButton(const QString &name, QWidget *parent);

/// The bar over the input naming the message being answered, with its cancel button.
class ReplyBar final : public QWidget {
    Q_OBJECT
public:
    explicit ReplyBar(QWidget *parent);

    /// Shows who wrote the quoted message and its one-line preview (both already shown text).
    void setQuote(const QString &author, const QString &preview);
    void retranslate();

signals:
    /// The cancel button was pressed.
    void cancelled();

private:
    Text *m_author = nullptr;
    Text *m_preview = nullptr;
    QToolButton *m_cancel = nullptr;
};

/// The row shown while a voice message records: discard, the red dot, the time, the send.
class RecordingRow final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingRow(QWidget *parent);

    void setSeconds(int seconds);
    /// Takes the keyboard while the row shows.
    QToolButton *sendButton() const { return m_send; }
    void retranslate();

signals:
    void discarded();
    void sendClicked();

private:
    QToolButton *m_discard = nullptr;
    QLabel *m_time = nullptr;
    QToolButton *m_send = nullptr;
};

} // namespace composer_parts
