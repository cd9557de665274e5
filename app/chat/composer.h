#pragma once
// Composer: the input under a conversation's messages. It holds the reply bar, the photo
// preview bar, the input row (emoji, text, location, one-time, attach, send or record)
// or the recording row, and the emoji panel; and it sends every kind from there: text,
// photos (Standard or HD, one or several), videos, audio files, documents, stickers,
// locations and voice notes, each media file uploaded first and then named in the text.
//
// What differs between the one-to-one and the group screen is its ComposerConfig: where
// a text goes, whether the one-time button and "typing" exist, the voice file's prefix
// and who a quoted message is by.
//
// Every message goes into the outbox (core/outbox.h), which shows it at once as a pending
// bubble and sends it until the server confirms it, also across a lost connection or a
// restart; the input clears once that bubble exists. A media file is uploaded first: when
// the upload fails, the input, the pending photo and the reply stay as they were, with
// the upload's message, and nothing is queued. An upload that succeeded is never repeated:
// the queued text names the stored file.

#include "chat/chat_input.h"
#include "chat/chat_routes.h"
#include "palvo/facilities.h"
#include "widgets/emoji_panel.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class MessageField;
class QToolButton;
class Spinner;

namespace composer_parts {
class RecordingRow;
class ReplyBar;
} // namespace composer_parts

struct ComposerConfig {
    QString me;
    /// Queues one message text answering quoted (empty: no reply); false when it was not
    /// taken (then everything stays for another try).
    std::function<bool(const QString &text, const QJsonObject &quoted)> send;
    /// Tells the other side that I type, once per edit of mine; empty: never.
    std::function<void()> typing;
    /// The one-time button (and "[once]" media).
    bool oneTime = true;
    /// The voice file's name start in the temporary folder.
    QString voicePrefix = QStringLiteral("voice_");
    /// Who wrote a quoted message, as the reply bar names them (already translated).
    std::function<QString(const QJsonObject &message)> replyAuthor;
};

namespace composer {

/// The configuration of a conversation: one-to-one ("typing", one-time, "voice_", the
/// peer's name) or group (no typing, no one-time, "gvoice_", the sender's name).
ComposerConfig configFor(const chat_routes::InputSetup &setup);
/// A Composer for the conversation (the chat_routes input factory).
ChatInput *make(const chat_routes::InputSetup &setup, QWidget *parent);

/// "mm:ss" (65 → "01:05").
QString fmtSec(int seconds);

inline constexpr int kMaxRecordSeconds = 120;
/// Seam: the recording's tick (1000 ms) for suites that cannot wait two minutes.
void setRecordTickMsForTesting(int ms);

} // namespace composer

class Composer : public ChatInput {
    Q_OBJECT
public:
    explicit Composer(ComposerConfig config, QWidget *parent = nullptr);
    ~Composer() override;

    void setReplyingTo(const QJsonObject &message) override;
    QJsonObject replyingTo() const override { return m_replyingTo; }
    void focusInput() override;

    // State, as the rows show it.
    MessageField *field() const { return m_field; }
    bool busy() const { return m_busy; }
    bool isOneTime() const { return m_oneTime; }
    bool emojiOpen() const { return m_emojiOpen; }
    bool recording() const { return m_recording; }
    int recordSeconds() const { return m_recordSeconds; }
    QByteArray pendingImage() const { return m_pendingImage; }
    QString pendingExt() const { return m_pendingExt; }
    EmojiPanel *emojiPanel() const { return m_emojiPanel; }

    // What the buttons run.
    QCoro::Task<> send();
    QCoro::Task<> attachMenu();
    QCoro::Task<> pickImage();
    QCoro::Task<> pickVideoFile();
    QCoro::Task<> pickAudioFile();
    QCoro::Task<> pickDocument(bool imagesOnly);
    QCoro::Task<> shareLocation();
    /// Standard: each photo is re-encoded before it goes.
    QCoro::Task<> sendManyPhotos(QStringList paths, bool standard);
    QCoro::Task<bool> sendSticker(QByteArray bytes, QString ext);
    QCoro::Task<> startRecording();
    QCoro::Task<> stopAndSend();
    void cancelRecording();
    void cancelImage();
    void toggleEmoji();
    void toggleOneTime();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<bool> uploadAndSend(QByteArray bytes, QString ext, QString prefix, QString suffix = {});
    /// Queues text with the reply; the reply is cleared only when it was taken.
    bool sendText(const QString &text);
    QCoro::Task<> sendPickedFile(QString path, QString prefix, int kind);
    void snack(const QString &englishText);
    void setBusy(bool busy);
    void tick();
    void refresh();
    void buildInputRow();
    void retranslate();
    QString recordingPath() const;

    ComposerConfig m_config;
    QJsonObject m_replyingTo;
    bool m_emojiOpen = false;
    QByteArray m_pendingImage;
    QString m_pendingExt;
    bool m_busy = false;
    bool m_oneTime = false;
    bool m_recording = false;
    bool m_starting = false;
    bool m_stopping = false;
    int m_recordSeconds = 0;
    QTimer m_recordTimer;
    QPointer<palvo::AudioRecorder> m_recorder;
    bool m_inserting = false;

    composer_parts::ReplyBar *m_replyBar = nullptr;
    QWidget *m_previewBar = nullptr;
    QLabel *m_preview = nullptr;
    QToolButton *m_previewClose = nullptr;
    QWidget *m_inputRow = nullptr;
    QToolButton *m_emojiButton = nullptr;
    MessageField *m_field = nullptr;
    QToolButton *m_locationButton = nullptr;
    QToolButton *m_oneTimeButton = nullptr;
    QToolButton *m_attachButton = nullptr;
    QToolButton *m_sendButton = nullptr;
    Spinner *m_spinner = nullptr;
    composer_parts::RecordingRow *m_recordingRow = nullptr;
    QPointer<EmojiPanel> m_emojiPanel;
    QWidget *m_emojiHolder = nullptr;
};
