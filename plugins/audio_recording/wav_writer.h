#pragma once
// 16 kHz mono 16-bit PCM WAV files, and the conversion from what an input device delivers.

#include <QAudioFormat>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace palvo::plugins {

inline constexpr int kRecordingRate = 16000;

/// Writes a WAV file: a header with placeholder sizes first, patched by finish().
class WavWriter {
public:
    bool open(const QString &path);
    bool write(const QByteArray &pcm16Mono);
    /// Patches the sizes and closes; true when the whole file was written.
    bool finish();
    bool isOpen() const { return m_file.isOpen(); }
    qint64 dataBytes() const { return m_dataBytes; }
    QString errorString() const { return m_file.errorString(); }

private:
    QFile m_file;
    qint64 m_dataBytes = 0;
};

/// Turns device frames (any channel count; Int16, Int32, Float or UInt8 samples; any rate)
/// into 16 kHz mono Int16, keeping the resampling position across chunks.
class PcmConverter {
public:
    explicit PcmConverter(const QAudioFormat &input);
    QByteArray convert(const QByteArray &chunk);

private:
    float sampleAt(const char *frame, int channel) const;

    QAudioFormat m_input;
    QByteArray m_carry; // an incomplete frame from the previous chunk
    double m_position = 0; // input frames until the next output sample
    double m_step = 1;     // input frames per output sample
};

} // namespace palvo::plugins
