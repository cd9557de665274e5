#pragma once
// The ring round an avatar whose owner has live status posts: blue while some post is
// unseen (and always round the user's own), grey once all are seen, nothing without
// posts. StatusRing wraps an avatar widget; paint() draws the same ring for list rows.

#include <QColor>
#include <QWidget>

class QPainter;

class StatusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 3;

    StatusRing(QWidget *child, bool hasStatus, bool unseen, int gap, QWidget *parent = nullptr);

    bool hasStatus() const { return m_hasStatus; }
    bool unseen() const { return m_unseen; }
    void setState(bool hasStatus, bool unseen);
    QWidget *child() const { return m_child; }

    static QColor unseenColor() { return QColor(0xFF3B9EE6); }
    static QColor seenColor() { return QColor(0xFFB0BEC5); }
    /// The ring round the avatar circle avatar, gap away from it.
    static void paint(QPainter *painter, const QRectF &avatar, bool unseen, qreal gap);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *m_child;
    bool m_hasStatus;
    bool m_unseen;
    int m_gap;
};
