#pragma once
// The ring round the contact screen's avatar while the person has live status posts:
// blue while some post is unseen, grey once all are seen, nothing without posts. It
// stands in for the status feature's ring until that feature lands.

#include <QWidget>

class AvatarRing : public QWidget {
    Q_OBJECT
public:
    AvatarRing(QWidget *child, bool hasStatus, bool unseen, int gap, QWidget *parent = nullptr);

    bool hasStatus() const { return m_hasStatus; }
    bool unseen() const { return m_unseen; }
    void setState(bool hasStatus, bool unseen);
    QWidget *child() const { return m_child; }

    static QColor unseenColor() { return QColor(0xFF3B9EE6); }
    static QColor seenColor() { return QColor(0xFFB0BEC5); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    QWidget *m_child;
    bool m_hasStatus;
    bool m_unseen;
    int m_gap;
};
