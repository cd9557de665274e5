#pragma once
// NewestButton: the round button over a conversation's list that takes the reader back to
// the newest message. It shows while the newest message is more than a screen below what
// is read (older messages are being read) and goes once the end is in view again.

#include <QAbstractButton>
#include <QPointer>

class QAbstractScrollArea;

class NewestButton : public QAbstractButton {
    Q_OBJECT
public:
    /// Floats over list's lower trailing corner.
    explicit NewestButton(QAbstractScrollArea *list);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Shown or hidden by where the list is, and kept in its corner.
    void follow();

    QPointer<QAbstractScrollArea> m_list;
    // The list's identity for the event filter, which still sees its events while it is
    // being destroyed, when it is no scroll area any more (m_list would cast it to one).
    const QObject *m_watched = nullptr;
};
