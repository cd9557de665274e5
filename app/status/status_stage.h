#pragma once
// The content of one status post, filling the viewer: a text on its colour, a photo
// fitted inside, or a video's play symbol; the caption band at the bottom. A press
// pauses the viewer; a short tap in the left third steps back, in the right two thirds
// on (the play symbol is a button of its own and opens the video instead).

#include <QImage>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class Spinner;
class Text;

class StatusStage : public QWidget {
    Q_OBJECT
public:
    explicit StatusStage(QWidget *parent = nullptr);

    /// Shows item (a new item drops the picture of the last one).
    void setItem(const QJsonObject &item);
    /// Room kept free at the bottom (the reply bar), so the caption stays above it.
    void setBottomInset(int pixels);

    bool showsPicture() const { return !m_image.isNull(); }
    bool pictureFailed() const { return m_failed; }
    QToolButton *playButton() const { return m_play; }

    /// A press went down (pause) and came up (resume); tap: a short press, left or not.
    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void(bool leftThird)> onTap;
    std::function<void()> onPlay;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void loadPicture();
    void place();

    QJsonObject m_item;
    QColor m_background = Qt::black;
    QImage m_image;
    bool m_failed = false;
    bool m_pressed = false;
    qint64 m_pressedAt = 0;
    int m_bottomInset = 0;
    QScrollArea *m_textArea;
    Text *m_text;
    QWidget *m_video;
    QToolButton *m_play;
    Text *m_playLabel;
    Text *m_failedLabel;
    Spinner *m_spinner;
    Text *m_caption;
};
