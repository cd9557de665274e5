#pragma once
// SplashPage: the brand green with the round logo and "Palvo" growing in; after a moment
// it replaces itself (no way back) with the screen the root chose.

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class SplashPage : public QWidget {
    Q_OBJECT
public:
    /// next builds the screen that follows (built only when the splash ends).
    explicit SplashPage(std::function<QWidget *()> next, QWidget *parent = nullptr);

    /// The logo's diameter for a window: half its shorter side, within 140..300.
    static int logoDiameter(const QSize &window);

    static constexpr int kIntroMs = 450;
    static constexpr int kStayMs = 1600;
    static constexpr int kNextFadeMs = 250;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void goNext();

    std::function<QWidget *()> m_next;
    QTimer m_timer;
    QVariantAnimation *m_intro = nullptr;
    qreal m_progress = 0; // 0..1 of the intro, linear
    QPixmap m_logo;
    bool m_started = false;
};
