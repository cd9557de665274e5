#pragma once
// The busy mark: a turning arc. Spinner is the widget; paintSpinner draws one frame of it
// for views that paint their own (a bubble row of a list).

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

/// One frame of the arc inside rect; turn runs from 0 to 1 over one revolution.
void paintSpinner(QPainter *painter, const QRectF &rect, const QColor &colour, double turn);

class Spinner : public QWidget {
    Q_OBJECT
public:
    /// diameter in logical pixels; the colour defaults to the theme's primary colour.
    explicit Spinner(int diameter = 32, QWidget *parent = nullptr);
    void setColour(const QColor &colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_colour;
    QTimer m_timer; // runs only while shown
    double m_turn = 0;
};
