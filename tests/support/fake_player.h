#pragma once
// An audio player that records what it is told ("play <file name> loop|once", "stop"),
// the playback facility that makes them, and a file selection that answers a set path.

#include "palvo/facilities.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QStringList>

class FakePlayer : public palvo::AudioPlayer {
public:
    using palvo::AudioPlayer::AudioPlayer;
    QStringList log;
    void play(const QUrl &source, bool loop) override
    {
        log << QStringLiteral("play %1 %2").arg(QFileInfo(source.toLocalFile()).fileName(),
                                                loop ? QStringLiteral("loop") : QStringLiteral("once"));
        m_state = palvo::PlayerState::Playing;
    }
    void pause() override {}
    void resume() override {}
    void stop() override
    {
        log << QStringLiteral("stop");
        m_state = palvo::PlayerState::Stopped;
    }
    void seek(qint64) override {}
    void setVolume(double) override {}
    /// The sound came to its end, as a real player reports it.
    void finish()
    {
        m_state = palvo::PlayerState::Completed;
        emit completed();
    }
    palvo::PlayerState state() const override { return m_state; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }

private:
    palvo::PlayerState m_state = palvo::PlayerState::Stopped;
};

class FakePlayback : public palvo::AudioPlaybackFacility {
public:
    using palvo::AudioPlaybackFacility::AudioPlaybackFacility;
    palvo::AudioPlayer *createPlayer(QObject *parent) override { return new FakePlayer(parent); }
};

class FakeFileSelection : public palvo::FileSelectionFacility {
public:
    using palvo::FileSelectionFacility::FileSelectionFacility;
    QString next; // the path the next dialog answers; empty for cancelled
    int opened = 0;
    QCoro::Task<QStringList> openFiles(QWidget *, QString, QList<palvo::FileFilter>, bool) override
    {
        ++opened;
        co_return next.isEmpty() ? QStringList() : QStringList{next};
    }
};
