#pragma once
// VoiceBubble: a voice message standing alone (the one-time voice dialog): a row 230 wide
// with the play button, the slider and the clock, drawn as in the bubbles. It owns its
// playback; a message held only in memory plays from a private temporary file that goes
// with the widget.
//
// Keyboard: Space or Enter plays and pauses, Left and Right move 5 seconds, Home goes to
// the start.

#include <QByteArray>
#include <QUrl>
#include <QWidget>

#include <memory>

class QTemporaryFile;
class VoiceState;

class VoiceBubble : public QWidget {
    Q_OBJECT
public:
    explicit VoiceBubble(const QUrl &url, QWidget *parent = nullptr);
    /// Plays bytes held in memory; an empty QByteArray plays nothing ("Could not play the audio").
    static VoiceBubble *ofBytes(const QByteArray &bytes, QWidget *parent = nullptr);
    ~VoiceBubble() override;

    VoiceState *state() const { return m_state; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onFailed();
    void updateName();

    std::unique_ptr<QTemporaryFile> m_file; // declared first: it outlives the player
    VoiceState *m_state = nullptr;
};
