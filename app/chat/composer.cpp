/*
 * Builds the message composer as one column: a reply bar, a photo preview bar, the input row (a
 * rounded pill holding the emoji, text, location, one-time and attach controls, beside a round
 * send button), a voice recording row and a holder for the emoji panel. State lives in a few
 * fields (reply target, pending image, recording, emoji open, busy, one-time), and each method
 * that changes one of them then calls refresh(). refresh() derives every row's visibility, icon,
 * enabled state and tooltip from those fields and reports any height change to the screen.
 */
#include "chat/composer.h"

#include "chat/composer_parts.h"
#include "core/i18n.h"
#include "widgets/emoji_insert.h"
#include "widgets/emoji_panel.h"
#include "widgets/message_bubble.h"
#include "widgets/message_field.h"
#include "widgets/spinner.h"
#include "widgets/styles.h"
#include "widgets/text.h"

#include "palvo/facilities.h"
#include "toolkit/accessibility.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

// The composer's other files: composer_sends.cpp (the configuration and every send),
// composer_attachments.cpp (the attach menu and the file pickers), composer_recording.cpp
// (voice messages) and composer_parts.cpp (the reply bar, the recording row, the buttons).

using composer_parts::iconButton;
using composer_parts::roundButton;

namespace composer {

ChatInput *make(const chat_routes::InputSetup &setup, QWidget *parent)
{
    // The composer is built from the configuration configFor derives from setup and is handed back
    // as a ChatInput parented to parent.
    return new Composer(configFor(setup), parent);
}

} // namespace composer

namespace {

/// The rounded field the input row's buttons and text sit in.
class Pill final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &t = tk::currentTheme();
        p.setPen(Qt::NoPen);
        // A theme without a valid input fill falls back to the palette's Base colour.
        p.setBrush(t.inputFill.isValid() ? t.inputFill : palette().color(QPalette::Base));
        // Round ends at one line; a field grown over several lines keeps the same corners.
        const qreal radius = std::min(height() / 2.0, 22.0);
        // The half-pixel inset keeps the antialiased edge inside the widget; a 40 px single line
        // gets radius 20, and a field grown to 100 px is capped at 22.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

} // namespace

// Rows are added top to bottom in the order they stack on screen. The closing refresh() sets the
// first visibility, so only the input row shows at start.
Composer::Composer(ComposerConfig config, QWidget *parent) : ChatInput(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("composer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_replyBar = new composer_parts::ReplyBar(this);
    // Cancelling passes an empty message, which clears the reply target and hides the bar.
    connect(m_replyBar, &composer_parts::ReplyBar::cancelled, this, [this] { setReplyingTo({}); });
    column->addWidget(m_replyBar);

    // Photo preview bar.
    m_previewBar = new QWidget(this);
    m_previewBar->setObjectName(QStringLiteral("previewBar"));
    auto *previewRow = new QHBoxLayout(m_previewBar);
    previewRow->setContentsMargins(12, 8, 12, 0);
    m_preview = new QLabel(m_previewBar);
    m_preview->setObjectName(QStringLiteral("previewImage"));
    m_preview->setFixedHeight(140);
    previewRow->addWidget(m_preview, 0, Qt::AlignLeading);
    previewRow->addStretch(1);
    // The close button is a child of the preview label, not of the row layout, so it sits over the
    // image's top-left corner.
    m_previewClose = iconButton(QStringLiteral("cancelImage"), QStringLiteral("close"), m_preview);
    m_previewClose->setFixedSize(28, 28);
    m_previewClose->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,120); border-radius: 14px; }"));
    tk::bindIcon(m_previewClose, QStringLiteral("close"), QColor(Qt::white), 18);
    connect(m_previewClose, &QToolButton::clicked, this, &Composer::cancelImage);
    column->addWidget(m_previewBar);

    buildInputRow();
    column->addWidget(m_inputRow);
    // A screen that gives the input the keyboard gives it to the text field.
    setFocusProxy(m_field);
    m_recordingRow = new composer_parts::RecordingRow(this);
    connect(m_recordingRow, &composer_parts::RecordingRow::discarded, this, &Composer::cancelRecording);
    connect(m_recordingRow, &composer_parts::RecordingRow::sendClicked, this, [this] { stopAndSend(); });
    column->addWidget(m_recordingRow);

    // The holder starts with an empty layout; toggleEmoji puts the panel into it and takes it out
    // again.
    m_emojiHolder = new QWidget(this);
    m_emojiHolder->setObjectName(QStringLiteral("emojiHolder"));
    auto *holder = new QVBoxLayout(m_emojiHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_emojiHolder);

    // Once started, the timer calls tick every second.
    m_recordTimer.setInterval(1000);
    connect(&m_recordTimer, &QTimer::timeout, this, &Composer::tick);
    onLanguageChange(this, [this] { retranslate(); });
    refresh();
}

Composer::~Composer()
{
    // Stopping the timer first means tick cannot fire while the recorder is torn down.
    m_recordTimer.stop();
    if (m_recorder) {
        // A recording still running is stopped only to learn its file, which is then removed
        // because it was never sent; the recorder is disposed either way.
        const QString path = m_recorder->isRecording() ? m_recorder->stop() : QString();
        m_recorder->dispose();
        if (!path.isEmpty())
            QFile::remove(path);
    }
}

// Builds m_field and every button in the row, so it has to run before setFocusProxy and before
// anything else touches them.
void Composer::buildInputRow()
{
    m_inputRow = new QWidget(this);
    m_inputRow->setObjectName(QStringLiteral("inputRow"));
    auto *row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto *pill = new Pill(m_inputRow);
    pill->setObjectName(QStringLiteral("inputPill"));
    auto *inner = new QHBoxLayout(pill);
    inner->setContentsMargins(2, 2, 2, 2);
    inner->setSpacing(0);
    m_emojiButton = iconButton(QStringLiteral("emojiButton"), QStringLiteral("emoji"), pill);
    connect(m_emojiButton, &QToolButton::clicked, this, &Composer::toggleEmoji);
    inner->addWidget(m_emojiButton, 0, Qt::AlignBottom);
    m_field = new MessageField(pill);
    m_field->setObjectName(QStringLiteral("messageField"));
    m_field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    emoji_panel::TextFieldController::of(m_field);
    inner->addWidget(m_field, 1);
    // Every change, typed or inserted, runs refresh so the round button can swap between send and
    // microphone.
    connect(m_field, &QTextEdit::textChanged, this, [this] { refresh(); });
    connect(m_field, &MessageField::textEdited, this, [this] {
        // The typing callback fires only for the user's own edits; m_inserting is set while an
        // emoji is inserted, so a picked emoji does not count as typing.
        if (!m_inserting && m_config.typing)
            m_config.typing();
    });
    connect(m_field, &MessageField::submitted, this, [this] {
        // Focus goes back to the field after a submit, so the user can keep typing.
        send();
        m_field->setFocus();
    });
    connect(m_field, &MessageField::heightChanged, this, &ChatInput::heightChanged);
    m_locationButton = iconButton(QStringLiteral("locationButton"), QStringLiteral("location"), pill);
    connect(m_locationButton, &QToolButton::clicked, this, [this] { shareLocation(); });
    inner->addWidget(m_locationButton, 0, Qt::AlignBottom);
    m_oneTimeButton = iconButton(QStringLiteral("oneTimeButton"), QStringLiteral("one_time"), pill);
    m_oneTimeButton->setCheckable(true);
    // The one-time button shows only when the configuration enables it.
    m_oneTimeButton->setVisible(m_config.oneTime);
    connect(m_oneTimeButton, &QToolButton::clicked, this, &Composer::toggleOneTime);
    inner->addWidget(m_oneTimeButton, 0, Qt::AlignBottom);
    m_attachButton = iconButton(QStringLiteral("attachButton"), QStringLiteral("attach"), pill);
    connect(m_attachButton, &QToolButton::clicked, this, [this] { attachMenu(); });
    inner->addWidget(m_attachButton, 0, Qt::AlignBottom);
    row->addWidget(pill, 1);

    m_sendButton = roundButton(QStringLiteral("sendButton"), m_inputRow);
    // The round button does two jobs. While busy a click does nothing; with a pending image or
    // non-blank text it sends; otherwise it starts a voice recording. For example, text of three
    // spaces trims to empty, so the click records.
    connect(m_sendButton, &QToolButton::clicked, this, [this] {
        if (m_busy)
            return;
        if (!m_pendingImage.isEmpty() || !m_field->text().trimmed().isEmpty())
            send();
        else
            startRecording();
    });
    // The spinner is a child of the send button and stays hidden until refresh sees m_busy.
    m_spinner = new Spinner(24, m_sendButton);
    m_spinner->setColour(Qt::white);
    m_spinner->move(12, 12);
    m_spinner->hide();
    row->addWidget(m_sendButton, 0, Qt::AlignBottom);
}

// Ends with refresh because the send button's name and tip depend on the current state and are set
// there, not here.
void Composer::retranslate()
{
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("Message")));
    tk::setTip(m_emojiButton, i18n::tr(QStringLiteral("Emoji")));
    tk::setTip(m_locationButton, i18n::tr(QStringLiteral("Send location")));
    tk::setTip(m_oneTimeButton, i18n::tr(QStringLiteral("One-time photo / video / voice")));
    tk::setTip(m_attachButton, i18n::tr(QStringLiteral("Attach")));
    tk::setTip(m_previewClose, i18n::tr(QStringLiteral("Remove photo")));
    m_replyBar->retranslate();
    m_field->setAccessibleName(i18n::tr(QStringLiteral("Message")));
    m_recordingRow->retranslate();
    refresh();
}

void Composer::changeEvent(QEvent *event)
{
    // On a palette change, refresh binds the icons again so their colours follow the new look.
    ChatInput::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void Composer::refresh()
{
    // The size hint is measured before and after the changes, so heightChanged is sent only when
    // the composer really grew or shrank.
    const int before = sizeHint().height();
    const bool hasContent = !m_pendingImage.isEmpty() || !m_field->text().trimmed().isEmpty();
    // While recording, only the recording row shows; every other row is hidden whatever its own
    // state.
    m_replyBar->setVisible(!m_replyingTo.isEmpty() && !m_recording);
    m_previewBar->setVisible(!m_pendingImage.isEmpty() && !m_recording);
    m_inputRow->setVisible(!m_recording);
    m_recordingRow->setVisible(m_recording);
    m_emojiHolder->setVisible(m_emojiOpen && !m_recording);
    // While the panel is open, the emoji button shows a keyboard, since pressing it goes back to
    // typing.
    tk::bindIcon(m_emojiButton, m_emojiOpen ? QStringLiteral("keyboard") : QStringLiteral("emoji"));
    m_locationButton->setEnabled(!m_busy);
    m_attachButton->setEnabled(!m_busy);
    m_previewClose->setEnabled(!m_busy);
    m_oneTimeButton->setChecked(m_oneTime);
    tk::bindIcon(m_oneTimeButton, QStringLiteral("one_time"),
                 m_oneTime ? std::optional<QColor>(styles::kGreen) : std::nullopt);
    // The two tooltips stay in English, as they always have; a screen reader says the
    // button's name in the language shown.
    if (m_busy) {
        // While busy the send icon is painted transparent, so only the spinner is seen on the
        // button.
        tk::bindIcon(m_sendButton, QStringLiteral("send"), QColor(Qt::transparent));
        tk::setTip(m_sendButton, i18n::tr(QStringLiteral("Sending...")));
    } else if (hasContent) {
        tk::bindIcon(m_sendButton, QStringLiteral("send"), QColor(Qt::white));
        m_sendButton->setToolTip(QStringLiteral("Send"));
        m_sendButton->setAccessibleName(i18n::tr(QStringLiteral("Send")));
    } else {
        tk::bindIcon(m_sendButton, QStringLiteral("mic"), QColor(Qt::white));
        m_sendButton->setToolTip(QStringLiteral("Record voice message"));
        m_sendButton->setAccessibleName(i18n::tr(QStringLiteral("Record voice message")));
    }
    m_spinner->setVisible(m_busy);
    // The elapsed seconds are pushed to the recording row on every refresh, not only from the
    // timer.
    m_recordingRow->setSeconds(m_recordSeconds);
    if (sizeHint().height() != before)
        emit heightChanged();
}

void Composer::setReplyingTo(const QJsonObject &message)
{
    m_replyingTo = message;
    // An empty message clears the reply and sets no quote. Without a replyAuthor callback, the
    // author is the "from" value passed through QVariant, so a number also becomes text.
    if (!message.isEmpty()) {
        const QString author = m_config.replyAuthor ? m_config.replyAuthor(message)
                                                    : message.value(QStringLiteral("from")).toVariant().toString();
        // The quote shows message_bubble::previewOf of the message's text, not the whole text.
        m_replyBar->setQuote(author, message_bubble::previewOf(message.value(QStringLiteral("text")).toString()));
    }
    refresh();
    // heightChanged is sent here even when refresh has already sent it, so the screen always
    // re-lays out after the reply bar changes.
    emit heightChanged();
}

void Composer::focusInput()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void Composer::snack(const QString &englishText)
{
    // Callers pass English; the text is translated here before it is shown at the bottom.
    tk::showBottomMessage(this, i18n::tr(englishText));
}

void Composer::setBusy(bool busy)
{
    // Going busy disables location, attach and photo removal and shows the spinner; all of it is
    // done through refresh.
    m_busy = busy;
    refresh();
}

void Composer::toggleEmoji()
{
    m_emojiOpen = !m_emojiOpen;
    // The panel is built on the first opening. Its insert callback sets m_inserting around the
    // insertion, so no typing notice is sent, and its second callback hands sticker bytes and
    // extension to sendSticker.
    if (m_emojiOpen && !m_emojiPanel) {
        m_emojiPanel = new EmojiPanel(
            [this](const QString &emoji) {
                m_inserting = true;
                emoji_panel::pickEmoji(emoji_panel::TextFieldController::of(m_field), m_field, emoji);
                m_inserting = false;
                refresh();
            },
            [this](QByteArray bytes, QString ext) { return sendSticker(std::move(bytes), std::move(ext)); },
            m_emojiHolder);
        m_emojiPanel->setFixedHeight(EmojiPanel::kHeight);
        m_emojiHolder->layout()->addWidget(m_emojiPanel);
    } else if (!m_emojiOpen && m_emojiPanel) {
        // Built anew on the next opening, as a fresh panel starts on Emoji.
        m_emojiPanel->deleteLater();
        // The pointer is cleared at once, since deleteLater frees the panel only later; the next
        // opening then builds a new one.
        m_emojiPanel = nullptr;
    }
    refresh();
    emit heightChanged();
}

void Composer::toggleOneTime()
{
    m_oneTime = !m_oneTime;
    // The snack tells the user which way the toggle went; refresh then tints the button green
    // while it is on.
    snack(m_oneTime ? QStringLiteral("ON: the next photo, video or voice message can be opened only once")
                    : QStringLiteral("One-time is off"));
    refresh();
}

void Composer::cancelImage()
{
    // Ignored while busy, so the pending image cannot be cleared during a send.
    if (m_busy)
        return;
    // The image data, its extension and the preview pixmap are cleared together, so nothing of the
    // old photo stays for the next send.
    m_pendingImage.clear();
    m_pendingExt.clear();
    m_preview->clear();
    refresh();
    emit heightChanged();
}
