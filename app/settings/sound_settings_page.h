#pragma once
// The sounds, either global (the default message tone and ringtone, vibration) or of one
// chat (mute, message tone and ringtone of one person or group, "g:" + id for a group).
// Every value lives in SoundService; the page shows its current values and re-reads them
// after the tone picker closes, because deleting a tune there renumbers them.

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace settings_rows {
class Row;
}

class SoundSettingsPage : public QWidget {
    Q_OBJECT
public:
    /// chatKey: a phone or "g:" + group id; nothing for the global settings. title is the
    /// English text shown (translated) in the title bar.
    SoundSettingsPage(std::optional<QString> chatKey, QString title, QWidget *parent = nullptr);

    std::optional<QString> chatKey() const { return m_chatKey; }

    /// Opens the picker for the message tone (ring false) or the ringtone and stores the
    /// chosen value.
    QCoro::Task<> chooseTone(bool ring);

private:
    void setMute(bool on);
    void setVibrate(bool on);
    void redraw();

    std::optional<QString> m_chatKey;
    settings_rows::Row *m_mute = nullptr;
    settings_rows::Row *m_tone = nullptr;
    settings_rows::Row *m_ring = nullptr;
    settings_rows::Row *m_vibrate = nullptr;
};
