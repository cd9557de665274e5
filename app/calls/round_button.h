#pragma once
// The call pages' control: a filled circle with an icon and a caption below it. Click,
// Space or Enter runs it; it takes focus from the keyboard and shows a ring then. The
// caption is an English text, shown translated (and again after a language change).

#include <QAbstractButton>
#include <QColor>

class RoundButton : public QAbstractButton {
    Q_OBJECT
public:
    /// A control's measures in px: the one-to-one page's have radius 32 and icon 28, the
    /// group page's radius 28 and icon 26.
    struct Size {
        int radius = 0;
        int icon = 0;
    };

    RoundButton(int radius, int iconSize, QWidget *parent = nullptr);

    void setCaption(const QString &english);
    QString caption() const { return m_caption; }
    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    void setColors(const QColor &fill, const QColor &iconColor);
    QColor fill() const { return m_fill; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRectF circle() const;
    void retranslate();

    int m_radius;
    int m_iconSize;
    QString m_caption;
    QString m_iconName;
    QColor m_fill;
    QColor m_iconColor;
};
