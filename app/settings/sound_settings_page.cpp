/*
 * Shows sound settings in one of two modes chosen by the chat key. With a key, it shows mute,
 * message tone and ringtone for that chat; without one, it shows the default tone, the default
 * ringtone and vibration. Each row writes through SoundService and then calls redraw, which reads
 * every shown value back from the service. The tone rows open TonePicker in a dialog whose OK
 * action returns the picker's selection, and chooseTone stores it. Tone values are -1 for the
 * chat's default, 0 to 2 (ring) or 0 to 3 (message) for built-in sounds, and kTuneBase plus the
 * list position for user tunes.
 */
#include "settings/sound_settings_page.h"

#include "core/i18n.h"
#include "core/sound_service.h"
#include "settings/settings_logic.h"
#include "settings/settings_rows.h"
#include "widgets/page_frame.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using settings_rows::Row;

namespace {

// User tunes start at 100 so they never collide with built-in indices; the tune at list position 2
// has value 102.
constexpr int kTuneBase = 100;

// The tone picker (a dialog's content): "Default" in chat mode, the built-in sounds, the
// user tunes with a delete button each, and "Add tune". Tapping a row selects it and
// previews it; deleting a tune removes it from SoundService at once, whatever the dialog
// ends with.
class TonePicker : public QWidget {
public:
    TonePicker(int selected, bool withDefault, bool ring)
        : m_selected(selected), m_withDefault(withDefault), m_ring(ring)
    {
        setObjectName(QStringLiteral("tonePicker"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus); // the keyboard goes to the rows
        scroll->setMinimumHeight(260);
        box->addWidget(scroll);
        m_list = new QWidget;
        m_list->setObjectName(QStringLiteral("tones"));
        tk::setAccessibleRole(m_list, QAccessible::Grouping); // the tones are one set of choices
        m_rows = new QVBoxLayout(m_list);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(0);
        scroll->setWidget(m_list);
        // On the dialog's colour, not the window's (setWidget turned the filling on).
        m_list->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        rebuild();
    }

    int selected() const { return m_selected; }

private:
    void rebuild()
    {
        // m_choices is cleared first so select never walks rows from an earlier build.
        m_choices.clear();
        while (QLayoutItem *item = m_rows->takeAt(0)) {
            // Old rows are scheduled for deletion, not deleted at once, because rebuild can run
            // from a click on one of them: the delete button lives inside its tune's row.
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        SoundService *sounds = SoundService::instance();
        // -1, offered only in chat mode, means the chat follows the global default.
        if (m_withDefault)
            addChoice(-1, QStringLiteral("Default"), true);
        const int builtIn = m_ring ? 3 : 4;
        for (int i = 0; i < builtIn; ++i)
            addChoice(i, sounds->toneName(i, m_ring), true);
        for (int i = 0; i < int(sounds->tunes.size()); ++i) {
            // Tune names are user text, so they are shown untranslated.
            Row *row = addChoice(kTuneBase + i, sounds->tunes.at(i).name, false);
            auto *remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("deleteTune"));
            tk::setRole(remove, "iconButton");
            tk::bindIcon(remove, QStringLiteral("delete"));
            remove->setCursor(Qt::PointingHandCursor);
            remove->setToolTip(i18n::tr(QStringLiteral("Delete")));
            remove->setAccessibleName(i18n::tr(QStringLiteral("Delete")) + QLatin1Char(' ') +
                                      sounds->tunes.at(i).name);
            const int index = kTuneBase + i;
            connect(remove, &QToolButton::clicked, this, [this, index] { deleteTune(index); });
            row->setTrailingWidget(remove);
        }
        auto *add = new Row(QStringLiteral("add"), QStringLiteral("Add tune"),
                            QStringLiteral("From the phone: ringtones, MP3 songs"), Row::Trailing::None, m_list);
        add->setObjectName(QStringLiteral("addTune"));
        add->setAccent(tk::currentTheme().textButton); // the green of text buttons, lighter when dark
        QFont semiBold = add->title()->font();
        semiBold.setWeight(QFont::DemiBold);
        add->title()->setFont(semiBold);
        connect(add, &QAbstractButton::clicked, this, [this] { addTune(); });
        m_rows->addWidget(add);
    }

    Row *addChoice(int index, const QString &name, bool translate)
    {
        auto *row = new Row(QString(), name, QString(), Row::Trailing::Radio, m_list);
        row->setObjectName(QStringLiteral("tone_%1").arg(index));
        row->title()->setTranslate(translate);
        row->title()->setWordWrap(false);
        row->title()->setMaxLines(1);
        // Only the row for the current selection starts checked. Row does not check radio rows on
        // a click, so select keeps the marks in step.
        row->setChecked(index == m_selected);
        connect(row, &QAbstractButton::clicked, this, [this, index] { select(index); });
        m_rows->addWidget(row);
        m_choices.append({index, row});
        return row;
    }

    void select(int index)
    {
        m_selected = index;
        for (const auto &[i, row] : std::as_const(m_choices)) {
            if (row)
                row->setChecked(i == index);
        }
        // Default has no sound of its own to preview.
        if (index < 0)
            return;
        if (m_ring)
            SoundService::instance()->previewRing(index);
        else
            SoundService::instance()->previewTone(index); // a user tune stops on its own after 6 s
    }

    void deleteTune(int index)
    {
        SoundService::instance()->removeTune(index);
        // The tune is already removed and later tunes renumbered, so selectionAfterDelete works
        // out the selection's new value before the list is rebuilt.
        m_selected = settings_logic::selectionAfterDelete(m_selected, index, m_withDefault);
        rebuild();
    }

    QCoro::Task<> addTune()
    {
        // The guard detects a picker destroyed while the import is awaited.
        auto self = tk::guard(this);
        const std::optional<int> added = co_await SoundService::instance()->addTune();
        if (!self || !added)
            co_return;
        rebuild();
        // Selecting the new tune also checks its row and previews it.
        select(*added);
    }

    int m_selected;
    bool m_withDefault;
    bool m_ring;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<std::pair<int, QPointer<Row>>> m_choices;
};

tk::DialogSpec pickerSpec(const QString &title, TonePicker *picker)
{
    tk::DialogSpec spec;
    spec.title = i18n::tr(title);
    spec.content = picker;
    spec.width = 320;
    spec.objectName = QStringLiteral("tonePickerDialog");
    tk::DialogAction cancel;
    cancel.text = i18n::tr(QStringLiteral("Cancel"));
    cancel.objectName = QStringLiteral("toneCancel");
    tk::DialogAction ok;
    ok.text = i18n::tr(QStringLiteral("OK"));
    ok.objectName = QStringLiteral("toneOk");
    ok.role = tk::ActionRole::Primary;
    QPointer<TonePicker> watched(picker);
    // OK resolves with the selection as an int; if the picker has been destroyed, it resolves with
    // nothing, like Cancel.
    ok.resolve = [watched]() -> tk::Result {
        return watched ? tk::Result(QVariant(watched->selected())) : tk::Result(std::nullopt);
    };
    spec.actions = {cancel, ok};
    return spec;
}

} // namespace

SoundSettingsPage::SoundSettingsPage(std::optional<QString> chatKey, QString title, QWidget *parent)
    : QWidget(parent), m_chatKey(std::move(chatKey))
{
    setObjectName(QStringLiteral("soundSettingsPage"));
    // A tune whose file has gone is dropped here, which renumbers the later ones: the
    // rows below read the values only after this.
    SoundService::instance()->load();

    const auto body = buildCentredColumn(buildPageFrame(this, title).scroll, 640);
    body.outer->layout()->setContentsMargins(0, 8, 0, 8);
    QWidget *column = body.column;
    QVBoxLayout *col = body.layout;

    // Chat mode adds a mute switch at the top; the global mode instead adds vibration and a hint
    // below the tone rows.
    if (m_chatKey) {
        m_mute = new Row(QStringLiteral("volume_off"), QStringLiteral("Mute notifications"),
                         QStringLiteral("No sound or phone notification for this chat"), Row::Trailing::Switch,
                         column);
        m_mute->setObjectName(QStringLiteral("muteRow"));
        // For a switch row, clicked carries the new state, already flipped by Row::nextCheckState.
        connect(m_mute, &QAbstractButton::clicked, this, [this](bool on) { setMute(on); });
        col->addWidget(m_mute);
    }
    m_tone = new Row(QStringLiteral("music_note"), QStringLiteral("Message tone"), QString(), Row::Trailing::None,
                     column);
    m_tone->setObjectName(QStringLiteral("toneRow"));
    connect(m_tone, &QAbstractButton::clicked, this, [this] { chooseTone(false); });
    col->addWidget(m_tone);
    m_ring = new Row(QStringLiteral("call"), QStringLiteral("Call ringtone"), QString(), Row::Trailing::None, column);
    m_ring->setObjectName(QStringLiteral("ringRow"));
    connect(m_ring, &QAbstractButton::clicked, this, [this] { chooseTone(true); });
    col->addWidget(m_ring);
    if (!m_chatKey) {
        m_vibrate = new Row(QStringLiteral("vibration"), QStringLiteral("Vibrate"), QString(), Row::Trailing::Switch,
                            column);
        m_vibrate->setObjectName(QStringLiteral("vibrateRow"));
        connect(m_vibrate, &QAbstractButton::clicked, this, [this](bool on) { setVibrate(on); });
        col->addWidget(m_vibrate);
        settings_rows::addNote(
            col,
            QStringLiteral("To change tones for one person or group, open their profile and tap "
                           "\"Notifications & sounds\"."),
            QStringLiteral("soundHint"));
    }
    col->addStretch(1);
    // Subtitles and switch states are filled only by redraw, after all rows exist.
    redraw();
}

void SoundSettingsPage::redraw()
{
    const SoundService *sounds = SoundService::instance();
    if (m_chatKey) {
        // A copy: the stored setting stays as it was until setChat compares against it.
        const ChatSound setting = sounds->chat(*m_chatKey);
        m_mute->setChecked(setting.mute);
        // Both the default's name and the chosen sound's name are passed, and settings_logic picks
        // the text from the chat's stored value.
        m_tone->setSubtitle(settings_logic::chatToneSubtitle(setting.tone, sounds->toneName(sounds->defaultTone, false),
                                                             sounds->toneName(setting.tone, false)));
        m_ring->setSubtitle(settings_logic::chatToneSubtitle(setting.ring, sounds->toneName(sounds->defaultRing, true),
                                                             sounds->toneName(setting.ring, true)));
    } else {
        m_tone->setSubtitle(sounds->toneName(sounds->defaultTone, false));
        m_ring->setSubtitle(sounds->toneName(sounds->defaultRing, true));
        m_vibrate->setChecked(sounds->vibrate);
    }
}

void SoundSettingsPage::setMute(bool on)
{
    SoundService *sounds = SoundService::instance();
    ChatSound setting = sounds->chat(*m_chatKey);
    setting.mute = on;
    sounds->setChat(*m_chatKey, setting); // reports the change to the server, not awaited
    redraw();
}

void SoundSettingsPage::setVibrate(bool on)
{
    SoundService *sounds = SoundService::instance();
    sounds->vibrate = on;
    // Vibration is a plain field on the service, so it is saved explicitly here.
    sounds->save();
    redraw();
}

QCoro::Task<> SoundSettingsPage::chooseTone(bool ring)
{
    // The page can close while the dialog is open; the guard is checked after the await, before
    // any member is touched.
    auto self = tk::guard(this);
    SoundService *sounds = SoundService::instance();
    const bool chatMode = m_chatKey.has_value();
    // In global mode the ChatSound is not read; only the service's defaults are.
    const ChatSound before = chatMode ? sounds->chat(*m_chatKey) : ChatSound{};
    const int current = chatMode ? (ring ? before.ring : before.tone) : (ring ? sounds->defaultRing : sounds->defaultTone);
    // chatMode is passed as withDefault, so only a per-chat picker offers Default.
    auto *picker = new TonePicker(current, chatMode, ring);
    const tk::Result chosen = co_await tk::showDialog(
        this, pickerSpec(ring ? QStringLiteral("Ringtone") : QStringLiteral("Message tone"), picker));
    // However the picker closed, a ringtone preview ends now.
    sounds->stopCallSound();
    if (!self)
        co_return;
    // "Cancel" closes with an empty value, "OK" with the selection.
    if (chosen && chosen->typeId() == QMetaType::Int) {
        const int value = chosen->toInt();
        if (chatMode) {
            // Read again: a tune deleted in the picker renumbered the stored values.
            ChatSound setting = sounds->chat(*m_chatKey);
            (ring ? setting.ring : setting.tone) = value;
            sounds->setChat(*m_chatKey, setting);
        } else {
            (ring ? sounds->defaultRing : sounds->defaultTone) = value;
            sounds->save();
            // After saving, only a message tone change is also passed on through syncDefaultTone.
            if (!ring)
                sounds->syncDefaultTone();
        }
    }
    // Redraw runs after Cancel too, since tunes added or deleted in the picker may have changed
    // names and numbering.
    redraw();
}
