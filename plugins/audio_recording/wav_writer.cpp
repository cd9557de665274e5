/*
 * Writes 16-bit mono PCM WAV files at kRecordingRate and converts raw input audio into that
 * layout. open() writes a 44-byte header that claims zero data, write() appends samples and counts
 * the bytes, and finish() seeks back to rewrite the header with the real count, so only a finished
 * file has correct sizes. PcmConverter averages channels and picks the input frame nearest each
 * output instant, carrying a partial frame and a fractional position from one chunk into the next.
 */
#include "audio_recording/wav_writer.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace palvo::plugins {
namespace {

QByteArray header(quint32 dataBytes)
{
    QByteArray h;
    h.reserve(44);
    auto u32 = [&h](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        h.append(b, 4);
    };
    auto u16 = [&h](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        h.append(b, 2);
    };
    h.append("RIFF", 4);
    // The RIFF size counts everything after its own 8-byte tag and size field: 36 header bytes
    // plus the data, so 32000 data bytes give 32036.
    u32(36 + dataBytes);
    h.append("WAVEfmt ", 8);
    u32(16);                  // format chunk size
    u16(1);                   // PCM
    u16(1);                   // mono
    u32(kRecordingRate);
    u32(kRecordingRate * 2);  // bytes per second
    u16(2);                   // bytes per frame
    u16(16);                  // bits per sample
    h.append("data", 4);
    u32(dataBytes);
    return h;
}

} // namespace

bool WavWriter::open(const QString &path)
{
    m_file.setFileName(path);
    m_dataBytes = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return m_file.write(header(0)) == 44;
}

bool WavWriter::write(const QByteArray &pcm16Mono)
{
    if (!m_file.isOpen())
        return false;
    const qint64 written = m_file.write(pcm16Mono);
    // A failed write returns -1, which must not lower the count; a short write still counts what
    // did land.
    if (written > 0)
        m_dataBytes += written;
    return written == pcm16Mono.size();
}

bool WavWriter::finish()
{
    if (!m_file.isOpen())
        return false;
    // A WAV file cannot say more than 4 GiB; a recording is minutes long at most.
    const auto bytes = static_cast<quint32>(std::min<qint64>(m_dataBytes, 0xFFFFFFFFll - 36));
    const bool ok = m_file.seek(0) && m_file.write(header(bytes)) == 44 && m_file.flush();
    m_file.close();
    return ok;
}

PcmConverter::PcmConverter(const QAudioFormat &input) : m_input(input)
{
    // Input frames per output sample: a 48 kHz input read into a 16 kHz file gives a step of 3.
    if (m_input.sampleRate() > 0)
        m_step = double(m_input.sampleRate()) / kRecordingRate;
}

float PcmConverter::sampleAt(const char *frame, int channel) const
{
    const char *p = frame + channel * m_input.bytesPerSample();
    switch (m_input.sampleFormat()) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit samples are centred on 128, so 0 maps to -1 and 255 to just under 1.
        return (static_cast<unsigned char>(*p) - 128) / 128.0f;
    case QAudioFormat::Int16:
        return qFromLittleEndian<qint16>(p) / 32768.0f;
    case QAudioFormat::Int32:
        return float(qFromLittleEndian<qint32>(p) / 2147483648.0);
    case QAudioFormat::Float:
        return qFromLittleEndian<float>(p);
    default:
        // Any other sample format is read as silence.
        return 0;
    }
}

QByteArray PcmConverter::convert(const QByteArray &chunk)
{
    const int frameBytes = m_input.bytesPerFrame();
    const int channels = std::max(1, m_input.channelCount());
    if (frameBytes <= 0)
        return {};
    // Bytes left over from the last chunk, less than one frame, go in front: with 4-byte frames, 2
    // carried plus 10 new bytes make 3 whole frames and nothing left over.
    const QByteArray data = m_carry + chunk;
    const qsizetype frames = data.size() / frameBytes;
    m_carry = data.mid(frames * frameBytes);

    QByteArray out;
    out.reserve(qsizetype(frames / m_step + 2) * 2);
    // Picks the input frame nearest each output instant; voice notes need no finer filter.
    while (m_position < frames) {
        const char *frame = data.constData() + qsizetype(m_position) * frameBytes;
        float mono = 0;
        for (int c = 0; c < channels; ++c)
            mono += sampleAt(frame, c);
        mono /= channels;
        // Clamped before scaling, since averaged float input can exceed full scale and would wrap
        // in a 16-bit cast.
        const auto s = static_cast<qint16>(std::lround(std::clamp(mono, -1.0f, 1.0f) * 32767.0f));
        char b[2];
        qToLittleEndian(s, b);
        out.append(b, 2);
        m_position += m_step;
    }
    // Rebased to the next chunk: after 9 the position reached 12, so the next chunk starts at its
    // frame 2.
    m_position -= frames;
    return out;
}

} // namespace palvo::plugins
