#pragma once
// An audio player that records what it is told: "play <file name> loop|once", "stop".

#include "palvo/facilities.h"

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
    palvo::PlayerState state() const override { return m_state; }
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }

private:
    palvo::PlayerState m_state = palvo::PlayerState::Stopped;
};
