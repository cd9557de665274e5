/*
 * Records a voice message into a temporary WAV file and sends it as an [aud] upload.
 * startRecording loads the recording facility, creates the recorder once and reuses it, and starts
 * the timer. tick counts seconds and sends by itself at kMaxRecordSeconds; otherwise stopAndSend
 * or cancelRecording ends the recording. m_starting keeps a second press from starting twice, and
 * busy during the upload blocks a new recording. The temporary file is removed after the send, on
 * a recording that is too short and on cancel.
 */
#include "chat/composer.h"

#include "chat/composer_parts.h"
#include "core/facilities.h"
#include "core/media_pick.h"

#include "palvo/facilities.h"
#include "toolkit/helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QToolButton>

// The composer's voice messages: recording into a temporary file, the tick, and sending or
// discarding what was recorded.

Q_LOGGING_CATEGORY(lcComposer, "palvo.app.chat.composer")

using media_pick::Kind;
using media_pick::Picked;

namespace composer {

namespace {
// Read only when a recording starts, so a changed tick applies from the next recording.
int g_tickMs = 1000;
} // namespace

void setRecordTickMsForTesting(int ms)
{
    // Zero or a negative value restores the real 1000 ms tick.
    g_tickMs = ms > 0 ? ms : 1000;
}

QString fmtSec(int seconds)
{
    // Minutes and seconds, each padded to two digits; minutes are not capped, so 3600 gives 60:00.
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace composer

QString Composer::recordingPath() const
{
    // The current time in milliseconds makes a new name for each recording, such as the prefix,
    // then the digits, then .wav in the temp folder.
    return QDir(QDir::tempPath()).filePath(m_config.voicePrefix +
                                           QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                           QStringLiteral(".wav"));
}

QCoro::Task<> Composer::startRecording()
{
    auto self = tk::guard(this);
    if (m_recording || m_starting || m_busy)
        co_return;
    m_starting = true; // a second press while this one runs starts nothing
    // The first recording loads the media module on a worker; the window goes on meanwhile.
    auto *facility = co_await facilities::loadAudioRecording();
    if (!self)
        co_return;
    // Made after the liveness check, so each return below clears m_starting.
    const auto done = qScopeGuard([this] { m_starting = false; });
    if (m_busy)
        co_return; // a send began meanwhile
    // A facility without an input device and no facility at all get different messages; after
    // these two checks facility is non-null.
    if (facility && !facility->hasInputDevice()) {
        snack(QStringLiteral("Microphone permission is needed"));
        co_return;
    }
    if (!facility) {
        snack(QStringLiteral("Could not record. Check that a microphone is connected"));
        co_return;
    }
    // The recorder is created once and reused; being a QPointer it reads null again if it was
    // destroyed, and then a new one is made.
    if (!m_recorder)
        m_recorder = facility->createRecorder(this);
    QString error;
    if (!m_recorder || !m_recorder->start(recordingPath(), &error)) {
        qCInfo(lcComposer) << "recording did not start:" << error;
        snack(QStringLiteral("Could not record. Check that a microphone is connected"));
        co_return;
    }
    m_recordSeconds = 0;
    m_recordTimer.setInterval(composer::g_tickMs);
    m_recordTimer.start();
    m_recording = true;
    // The emoji panel is closed because the recording row replaces the input row.
    if (m_emojiOpen)
        toggleEmoji();
    refresh();
    emit heightChanged();
    // Focus moves to the recording's send button, so the keyboard can send at once.
    m_recordingRow->sendButton()->setFocus(Qt::OtherFocusReason);
}

void Composer::tick()
{
    // A tick that arrives after the recording stopped does nothing.
    if (!m_recording)
        return;
    ++m_recordSeconds;
    refresh();
    // At the limit the recording sends itself; the task is started here and not awaited.
    if (m_recordSeconds >= composer::kMaxRecordSeconds)
        stopAndSend();
}

QCoro::Task<> Composer::stopAndSend()
{
    auto self = tk::guard(this);
    if (!m_recording || m_stopping)
        co_return;
    m_stopping = true;
    m_recordTimer.stop();
    // Kept before the state is reset, for the length check below.
    const int seconds = m_recordSeconds;
    const QString path = m_recorder ? m_recorder->stop() : QString();
    m_recording = false;
    m_stopping = false;
    refresh();
    emit heightChanged();
    focusInput();
    if (path.isEmpty())
        co_return;
    // Fewer than one counted tick is too short: the file is deleted and nothing is uploaded.
    if (seconds < 1) {
        QFile::remove(path);
        snack(QStringLiteral("Recording is too short"));
        co_return;
    }
    setBusy(true);
    const Picked read = co_await media_pick::readPicked(path, media_pick::limitOf(Kind::Audio));
    // The file is removed even when the composer went away during the read.
    if (!self) {
        QFile::remove(path);
        co_return;
    }
    if (!read) {
        snack(QStringLiteral("Could not send the voice message"));
    } else {
        co_await uploadAndSend(read.bytes, QStringLiteral("wav"), QStringLiteral("[aud]"));
    }
    // Removed whatever the upload's result, since its bytes were already read.
    QFile::remove(path);
    if (self)
        setBusy(false);
}

void Composer::cancelRecording()
{
    m_recordTimer.stop();
    // stop() runs only while recording, so a cancel with nothing running removes no file.
    const QString path = m_recorder && m_recording ? m_recorder->stop() : QString();
    m_recording = false;
    if (!path.isEmpty())
        QFile::remove(path);
    refresh();
    emit heightChanged();
    focusInput();
}
