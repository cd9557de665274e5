#pragma once
// Stand-ins for the facilities the composer and the location picker use: a file dialog
// that answers with queued paths, a recorder that writes a short WAV file, and a position
// source that answers what the test says.

#include "palvo/facilities.h"

#include <QCoroTask>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace chat_test {

class FakeFiles : public palvo::FileSelectionFacility {
public:
    using palvo::FileSelectionFacility::FileSelectionFacility;
    QList<QStringList> answers;             // one per dialog; none left: cancelled
    QList<QList<palvo::FileFilter>> filters; // what each dialog offered
    QList<bool> multiple;
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter> f, bool many) override
    {
        filters << f;
        multiple << many;
        co_return answers.isEmpty() ? QStringList() : answers.takeFirst();
    }
};

/// A 16 kHz mono WAV of silence.
inline QByteArray silentWav(int samples = 1600)
{
    QByteArray out("RIFF");
    auto le32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [&](quint16 v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    le32(36 + samples * 2);
    out.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(16000);
    le32(32000);
    le16(2);
    le16(16);
    out.append("data");
    le32(samples * 2);
    out.append(QByteArray(samples * 2, '\0'));
    return out;
}

class FakeRecorder : public palvo::AudioRecorder {
public:
    using palvo::AudioRecorder::AudioRecorder;
    QString path;
    bool on = false;
    int starts = 0;
    int stops = 0;
    bool failStart = false;
    bool start(const QString &p, QString *error) override
    {
        ++starts;
        if (failStart) {
            *error = QStringLiteral("no device");
            return false;
        }
        path = p;
        on = true;
        return true;
    }
    QString stop() override
    {
        ++stops;
        if (!on)
            return {};
        on = false;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(silentWav());
        return path;
    }
    bool isRecording() const override { return on; }
    void dispose() override { on = false; }
};

class FakeRecording : public palvo::AudioRecordingFacility {
public:
    using palvo::AudioRecordingFacility::AudioRecordingFacility;
    bool device = true;
    bool failStart = false;
    QList<QPointer<FakeRecorder>> recorders;
    bool hasInputDevice() const override { return device; }
    palvo::AudioRecorder *createRecorder(QObject *parent) override
    {
        auto *r = new FakeRecorder(parent);
        r->failStart = failStart;
        recorders << r;
        return r;
    }
    FakeRecorder *last() const { return recorders.isEmpty() ? nullptr : recorders.last().data(); }
};

class FakeGeo : public palvo::GeolocationFacility {
public:
    using palvo::GeolocationFacility::GeolocationFacility;
    bool enabled = true;
    bool denied = false;
    bool denyOnAsk = false; // the request itself is refused (as the system's prompt would)
    std::optional<palvo::GeoPosition> position;
    int asked = 0;
    bool serviceEnabled() const override { return enabled; }
    bool permissionDenied() const override { return denied; }
    QCoro::Task<std::optional<palvo::GeoPosition>> currentPosition(int) override
    {
        ++asked;
        if (denyOnAsk)
            denied = true;
        co_return denyOnAsk ? std::nullopt : position;
    }
};

} // namespace chat_test
