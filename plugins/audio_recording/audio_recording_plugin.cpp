/*
 * Records the default audio input into a WAV file through the shared WAV writer. start() asks the
 * device for the writer's own format, falls back to the device's preferred one, opens the file,
 * builds a converter for whatever format was chosen and starts the QAudioSource; each readyRead
 * drains the available bytes through the converter into the writer. stop() drains what is left,
 * tears the source down and finishes the file, returning its path or an empty string on failure.
 * The facility reports whether an input exists and hands out recorders; registration publishes it
 * and leaves its deletion to the registrar's destruction handler.
 */
#include "audio_recording/audio_recording_plugin.h"

#include "audio_recording/wav_writer.h"
#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPointer>

#include <memory>

Q_LOGGING_CATEGORY(lcAudioRecording, "palvo.plugins.audio_recording")

namespace {

// Matches the layout the WAV header declares, so with a device that supports it the converter only
// copies samples.
QAudioFormat wantedFormat()
{
    QAudioFormat f;
    f.setSampleRate(palvo::plugins::kRecordingRate);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

/// Records the default input through QAudioSource into our own WAV writer (16 kHz mono
/// 16-bit): the file format does not depend on a container backend.
class QtAudioRecorder final : public palvo::AudioRecorder {
public:
    using palvo::AudioRecorder::AudioRecorder;
    ~QtAudioRecorder() override { dispose(); }

    bool start(const QString &path, QString *error) override
    {
        // A recording already running is finished first, so the writer is never reopened over a
        // file still in use.
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return fail(QStringLiteral("No audio input device is available"), error);
        QAudioFormat format = wantedFormat();
        // An unsupported wanted format is no failure: the converter below resamples and downmixes
        // the preferred format to the file's layout.
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        if (!m_writer.open(path))
            return fail(QStringLiteral("Cannot write the recording: %1").arg(m_writer.errorString()), error);
        m_path = path;
        m_converter = std::make_unique<palvo::plugins::PcmConverter>(format);
        m_source = std::make_unique<QAudioSource>(device, format);
        connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State) {
            // Underruns are not treated as failures; other errors are reported, but the recording
            // keeps going until stop().
            if (m_source && m_source->error() != QAudio::NoError && m_source->error() != QAudio::UnderrunError) {
                qCWarning(lcAudioRecording) << "input failed:" << m_source->error();
                emit errorOccurred(QStringLiteral("The audio input failed"));
            }
        });
        m_input = m_source->start();
        if (!m_input) {
            // Finishing closes the just-opened file with a header that declares zero data bytes.
            m_writer.finish();
            m_source.reset();
            return fail(QStringLiteral("The audio input could not be opened"), error);
        }
        connect(m_input, &QIODevice::readyRead, this, [this] { drain(); });
        return true;
    }

    QString stop() override
    {
        if (!m_source)
            return {};
        // Drained before stopping, so input still buffered in the source reaches the file.
        drain();
        m_source->stop();
        m_input = nullptr;
        m_source.reset();
        m_converter.reset();
        const bool ok = m_writer.finish();
        const QString path = m_path;
        m_path.clear();
        // On a failed finish no path is returned, so callers see an empty string as well as the
        // error signal.
        if (!ok) {
            emit errorOccurred(QStringLiteral("The recording could not be finished"));
            return {};
        }
        return path;
    }

    bool isRecording() const override { return m_source != nullptr; }

    void dispose() override
    {
        if (m_source)
            stop();
    }

private:
    bool fail(const QString &message, QString *error)
    {
        qCInfo(lcAudioRecording) << message;
        if (error)
            *error = message;
        emit errorOccurred(message);
        return false;
    }

    void drain()
    {
        // A readyRead arriving after stop() finds both cleared and writes nothing.
        if (!m_input || !m_converter)
            return;
        const QByteArray chunk = m_input->readAll();
        if (!chunk.isEmpty() && !m_writer.write(m_converter->convert(chunk)))
            emit errorOccurred(QStringLiteral("The recording could not be written"));
    }

    palvo::plugins::WavWriter m_writer;
    std::unique_ptr<palvo::plugins::PcmConverter> m_converter;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr; // owned by m_source
    QString m_path;
};

class QtAudioRecording final : public palvo::AudioRecordingFacility {
public:
    using palvo::AudioRecordingFacility::AudioRecordingFacility;
    bool hasInputDevice() const override { return !QMediaDevices::defaultAudioInput().isNull(); }
    palvo::AudioRecorder *createRecorder(QObject *parent) override { return new QtAudioRecorder(parent); }
};

} // namespace

void RegisterAudioRecordingPlugin(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
    QPointer<QObject> facility = new QtAudioRecording;
    registrar->publishFacility(QString::fromLatin1(palvo::facility::kAudioRecording), facility);
    // The QPointer makes a second deletion harmless: once the facility is gone, data() is null and
    // deleting null does nothing.
    registrar->setDestructionHandler([facility] { delete facility.data(); });
}
