#include "chat/composer.h"

#include "chat/location_picker.h"
#include "core/api.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/media_pick.h"
#include "core/outbox.h"
#include "core/socket_service.h"
#include "widgets/attach_sheet.h"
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

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcComposer, "palvo.app.chat.composer")

using media_pick::Kind;
using media_pick::Picked;

namespace composer {

namespace {
int g_tickMs = 1000;
} // namespace

void setRecordTickMsForTesting(int ms)
{
    g_tickMs = ms > 0 ? ms : 1000;
}

QString fmtSec(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

ComposerConfig configFor(const chat_routes::InputSetup &setup)
{
    ComposerConfig c;
    c.me = setup.me;
    const QString me = setup.me;
    const QString to = setup.to;
    const bool group = setup.group;
    const auto queue = [me, to, group](const QString &text, const QJsonObject &quoted,
                                       const QString &quotedAuthor) {
        OutboxEntry entry;
        entry.from = me;
        entry.to = to;
        entry.group = group;
        entry.text = text;
        if (!quoted.isEmpty()) {
            entry.replyTo = json_body::idText(quoted.value(QStringLiteral("id")));
            // What the server will put into the record, for the pending bubble's reply box.
            const QString quotedFrom = json_body::asText(quoted.value(QStringLiteral("from")));
            entry.replyFields = {{QStringLiteral("replyFrom"), quotedFrom},
                                 {QStringLiteral("replyName"), quotedAuthor},
                                 {QStringLiteral("replyText"),
                                  message_bubble::previewOf(quoted.value(QStringLiteral("text")).toString())}};
        }
        Outbox::instance()->send(entry);
        return true;
    };
    if (setup.group) {
        c.oneTime = false;
        c.voicePrefix = QStringLiteral("gvoice_");
        c.replyAuthor = [me](const QJsonObject &m) {
            const QString from = m.value(QStringLiteral("from")).toVariant().toString();
            if (from == me)
                return i18n::tr(QStringLiteral("You"));
            const QString sender = m.value(QStringLiteral("senderName")).toVariant().toString();
            return sender.isEmpty() ? from : sender;
        };
        c.send = [queue](const QString &text, const QJsonObject &quoted) {
            const QString sender = quoted.value(QStringLiteral("senderName")).toVariant().toString();
            return queue(text, quoted, sender);
        };
    } else {
        const QString peerName = setup.name;
        c.send = [queue, peerName](const QString &text, const QJsonObject &quoted) {
            return queue(text, quoted, peerName);
        };
        c.typing = [me, to] { SocketService::instance()->sendTyping(me, to); };
        const QString peer = setup.name.isEmpty() ? QStringLiteral("+") + to : setup.name;
        c.replyAuthor = [me, peer](const QJsonObject &m) {
            return m.value(QStringLiteral("from")).toVariant().toString() == me ? i18n::tr(QStringLiteral("You"))
                                                                                 : peer;
        };
    }
    return c;
}

ChatInput *make(const chat_routes::InputSetup &setup, QWidget *parent)
{
    return new Composer(configFor(setup), parent);
}

} // namespace composer

namespace {

QToolButton *iconButton(const QString &name, const QString &icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    tk::setRole(b, "iconButton");
    tk::bindIcon(b, icon);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    b->setFixedSize(40, 40);
    return b;
}

/// The round green button beside the row (send, record, or the recording's send).
QToolButton *roundButton(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(48, 48);
    b->setIconSize(QSize(24, 24));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: #19A35B; border: none; border-radius: 24px; }"
                                    "QToolButton:pressed { background: #15884C; }"
                                    "QToolButton:focus { border: 2px solid palette(highlight); }"));
    return b;
}

/// A red dot.
class RecordDot final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFE53935));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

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
        p.setBrush(t.inputFill.isValid() ? t.inputFill : palette().color(QPalette::Base));
        // Round ends at one line; a field grown over several lines keeps the same corners.
        const qreal radius = std::min(height() / 2.0, 22.0);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

/// The reply bar's green stripe.
class Stripe final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), styles::kGreen);
    }
};

/// The picture types the photo dialogs offer.
QList<palvo::FileFilter> imageFilter()
{
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Images")),
                             {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                              QStringLiteral("gif"), QStringLiteral("webp")}}};
}

QList<palvo::FileFilter> videoFilter()
{
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Videos")),
                             {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("mkv"),
                              QStringLiteral("webm"), QStringLiteral("3gp"), QStringLiteral("avi")}}};
}

QList<palvo::FileFilter> audioFilter()
{
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Audio")),
                             {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
                              QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("flac")}}};
}

QList<palvo::FileFilter> documentFilter()
{
    return {palvo::FileFilter{i18n::tr(QStringLiteral("Documents")), {}}};
}

tk::DialogSpec qualityDialog()
{
    tk::DialogSpec spec;
    spec.title = i18n::tr(QStringLiteral("Choose quality"));
    spec.objectName = QStringLiteral("qualityDialog");
    spec.actions = {{i18n::tr(QStringLiteral("Standard (smaller, sends faster)")), QStringLiteral("standard"),
                     tk::ActionRole::Normal, QStringLiteral("qualityStandard")},
                    {i18n::tr(QStringLiteral("HD (original quality)")), QStringLiteral("hd"), tk::ActionRole::Normal,
                     QStringLiteral("qualityHd")}};
    return spec;
}

} // namespace

Composer::Composer(ComposerConfig config, QWidget *parent) : ChatInput(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("composer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Reply bar.
    m_replyBar = new QWidget(this);
    m_replyBar->setObjectName(QStringLiteral("replyBar"));
    // A card of its own: it sits over the chat's wallpaper, which may be a photo.
    tk::setRole(m_replyBar, "card");
    m_replyBar->setAttribute(Qt::WA_StyledBackground, true);
    auto *reply = new QHBoxLayout(m_replyBar);
    reply->setContentsMargins(12, 6, 6, 6);
    auto *stripe = new Stripe(m_replyBar);
    stripe->setFixedWidth(4);
    reply->addWidget(stripe);
    auto *quote = new QVBoxLayout;
    quote->setSpacing(0);
    m_replyAuthor = new Text({}, m_replyBar);
    m_replyAuthor->setTranslate(false);
    m_replyAuthor->setObjectName(QStringLiteral("replyAuthor"));
    QFont bold = m_replyAuthor->font();
    bold.setWeight(QFont::DemiBold);
    m_replyAuthor->setFont(bold);
    m_replyAuthor->setMaxLines(1);
    m_replyPreview = new Text({}, m_replyBar);
    m_replyPreview->setTranslate(false);
    m_replyPreview->setObjectName(QStringLiteral("replyPreview"));
    m_replyPreview->setMaxLines(1);
    quote->addWidget(m_replyAuthor);
    quote->addWidget(m_replyPreview);
    reply->addLayout(quote, 1);
    auto *cancelReply = iconButton(QStringLiteral("cancelReply"), QStringLiteral("close"), m_replyBar);
    connect(cancelReply, &QToolButton::clicked, this, [this] { setReplyingTo({}); });
    reply->addWidget(cancelReply);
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
    buildRecordingRow();
    column->addWidget(m_recordingRow);

    m_emojiHolder = new QWidget(this);
    m_emojiHolder->setObjectName(QStringLiteral("emojiHolder"));
    auto *holder = new QVBoxLayout(m_emojiHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_emojiHolder);

    m_recordTimer.setInterval(1000);
    connect(&m_recordTimer, &QTimer::timeout, this, &Composer::tick);
    onLanguageChange(this, [this] { retranslate(); });
    refresh();
}

Composer::~Composer()
{
    m_recordTimer.stop();
    if (m_recorder) {
        const QString path = m_recorder->isRecording() ? m_recorder->stop() : QString();
        m_recorder->dispose();
        if (!path.isEmpty())
            QFile::remove(path);
    }
}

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
    connect(m_field, &QTextEdit::textChanged, this, [this] { refresh(); });
    connect(m_field, &MessageField::textEdited, this, [this] {
        if (!m_inserting && m_config.typing)
            m_config.typing();
    });
    connect(m_field, &MessageField::submitted, this, [this] {
        send();
        m_field->setFocus();
    });
    connect(m_field, &MessageField::heightChanged, this, &ChatInput::heightChanged);
    m_locationButton = iconButton(QStringLiteral("locationButton"), QStringLiteral("location"), pill);
    connect(m_locationButton, &QToolButton::clicked, this, [this] { shareLocation(); });
    inner->addWidget(m_locationButton, 0, Qt::AlignBottom);
    m_oneTimeButton = iconButton(QStringLiteral("oneTimeButton"), QStringLiteral("one_time"), pill);
    m_oneTimeButton->setCheckable(true);
    m_oneTimeButton->setVisible(m_config.oneTime);
    connect(m_oneTimeButton, &QToolButton::clicked, this, &Composer::toggleOneTime);
    inner->addWidget(m_oneTimeButton, 0, Qt::AlignBottom);
    m_attachButton = iconButton(QStringLiteral("attachButton"), QStringLiteral("attach"), pill);
    connect(m_attachButton, &QToolButton::clicked, this, [this] { attachMenu(); });
    inner->addWidget(m_attachButton, 0, Qt::AlignBottom);
    row->addWidget(pill, 1);

    m_sendButton = roundButton(QStringLiteral("sendButton"), m_inputRow);
    connect(m_sendButton, &QToolButton::clicked, this, [this] {
        if (m_busy)
            return;
        if (!m_pendingImage.isEmpty() || !m_field->text().trimmed().isEmpty())
            send();
        else
            startRecording();
    });
    m_spinner = new Spinner(24, m_sendButton);
    m_spinner->setColour(Qt::white);
    m_spinner->move(12, 12);
    m_spinner->hide();
    row->addWidget(m_sendButton, 0, Qt::AlignBottom);
}

void Composer::buildRecordingRow()
{
    m_recordingRow = new QWidget(this);
    m_recordingRow->setObjectName(QStringLiteral("recordingRow"));
    auto *row = new QHBoxLayout(m_recordingRow);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto *discard = iconButton(QStringLiteral("discardRecording"), QStringLiteral("delete"), m_recordingRow);
    tk::bindIcon(discard, QStringLiteral("delete"), QColor(0xFFE53935));
    connect(discard, &QToolButton::clicked, this, &Composer::cancelRecording);
    row->addWidget(discard);
    auto *dot = new RecordDot(m_recordingRow);
    dot->setFixedSize(12, 12);
    row->addWidget(dot);
    m_recordTime = new QLabel(composer::fmtSec(0), m_recordingRow);
    m_recordTime->setObjectName(QStringLiteral("recordTime"));
    row->addWidget(m_recordTime);
    auto *label = new Text(QStringLiteral("Recording..."), m_recordingRow);
    label->setObjectName(QStringLiteral("recordingLabel"));
    row->addWidget(label, 1);
    m_recordSend = roundButton(QStringLiteral("sendRecording"), m_recordingRow);
    tk::bindIcon(m_recordSend, QStringLiteral("send"), QColor(Qt::white));
    connect(m_recordSend, &QToolButton::clicked, this, [this] { stopAndSend(); });
    row->addWidget(m_recordSend);
}

void Composer::retranslate()
{
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("Message")));
    tk::setTip(m_emojiButton, i18n::tr(QStringLiteral("Emoji")));
    tk::setTip(m_locationButton, i18n::tr(QStringLiteral("Send location")));
    tk::setTip(m_oneTimeButton, i18n::tr(QStringLiteral("One-time photo / video / voice")));
    tk::setTip(m_attachButton, i18n::tr(QStringLiteral("Attach")));
    tk::setTip(m_previewClose, i18n::tr(QStringLiteral("Remove photo")));
    tk::setTip(findChild<QToolButton *>(QStringLiteral("cancelReply")), i18n::tr(QStringLiteral("Cancel reply")));
    tk::setTip(findChild<QToolButton *>(QStringLiteral("discardRecording")), i18n::tr(QStringLiteral("Discard")));
    m_field->setAccessibleName(i18n::tr(QStringLiteral("Message")));
    tk::setTip(m_recordSend, i18n::tr(QStringLiteral("Send voice message")));
    refresh();
}

void Composer::changeEvent(QEvent *event)
{
    ChatInput::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void Composer::refresh()
{
    const int before = sizeHint().height();
    const bool hasContent = !m_pendingImage.isEmpty() || !m_field->text().trimmed().isEmpty();
    m_replyBar->setVisible(!m_replyingTo.isEmpty() && !m_recording);
    m_previewBar->setVisible(!m_pendingImage.isEmpty() && !m_recording);
    m_inputRow->setVisible(!m_recording);
    m_recordingRow->setVisible(m_recording);
    m_emojiHolder->setVisible(m_emojiOpen && !m_recording);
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
    m_recordTime->setText(composer::fmtSec(m_recordSeconds));
    if (sizeHint().height() != before)
        emit heightChanged();
}

void Composer::setReplyingTo(const QJsonObject &message)
{
    m_replyingTo = message;
    if (!message.isEmpty()) {
        m_replyAuthor->setData(m_config.replyAuthor ? m_config.replyAuthor(message)
                                                    : message.value(QStringLiteral("from")).toVariant().toString());
        m_replyPreview->setData(message_bubble::previewOf(message.value(QStringLiteral("text")).toString()));
    }
    refresh();
    emit heightChanged();
}

void Composer::focusInput()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void Composer::snack(const QString &englishText)
{
    tk::showBottomMessage(this, i18n::tr(englishText));
}

void Composer::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void Composer::toggleEmoji()
{
    m_emojiOpen = !m_emojiOpen;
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
        m_emojiPanel = nullptr;
    }
    refresh();
    emit heightChanged();
}

void Composer::toggleOneTime()
{
    m_oneTime = !m_oneTime;
    snack(m_oneTime ? QStringLiteral("ON: the next photo, video or voice message can be opened only once")
                    : QStringLiteral("One-time is off"));
    refresh();
}

void Composer::cancelImage()
{
    if (m_busy)
        return;
    m_pendingImage.clear();
    m_pendingExt.clear();
    m_preview->clear();
    refresh();
    emit heightChanged();
}

bool Composer::sendText(const QString &text)
{
    if (!m_config.send || !m_config.send(text, m_replyingTo)) {
        snack(QStringLiteral("Could not connect to the server"));
        return false;
    }
    if (!m_replyingTo.isEmpty())
        setReplyingTo({});
    return true;
}

QCoro::Task<> Composer::send()
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return;
    const QString text = m_field->text().trimmed();
    if (m_pendingImage.isEmpty() && text.isEmpty())
        co_return;
    if (!m_pendingImage.isEmpty()) {
        setBusy(true);
        const bool ok = co_await uploadAndSend(m_pendingImage, m_pendingExt, QStringLiteral("[img]"));
        if (!self)
            co_return;
        setBusy(false);
        if (!ok)
            co_return;
        m_pendingImage.clear();
        m_pendingExt.clear();
        m_preview->clear();
        refresh();
        emit heightChanged();
    }
    if (!text.isEmpty() && sendText(text))
        m_field->clear();
}

QCoro::Task<bool> Composer::uploadAndSend(QByteArray bytes, QString ext, QString prefix, QString suffix)
{
    auto self = tk::guard(this);
    const api::Upload up = co_await api::uploadRaw(std::move(bytes), ext);
    if (!self)
        co_return false;
    if (up.failure == api::Upload::Failure::Refused) {
        snack(QStringLiteral("Could not send"));
        co_return false;
    }
    if (up.failure == api::Upload::Failure::NoConnection) {
        snack(QStringLiteral("Could not connect to the server"));
        co_return false;
    }
    const bool once = m_config.oneTime && m_oneTime &&
                      (prefix == QLatin1String("[img]") || prefix == QLatin1String("[vid]") ||
                       prefix == QLatin1String("[aud]"));
    const QString text = (once ? QStringLiteral("[once]") : QString()) + prefix + up.name + suffix;
    if (!sendText(text))
        co_return false;
    if (once) {
        m_oneTime = false;
        refresh();
    }
    co_return true;
}

QCoro::Task<bool> Composer::sendSticker(QByteArray bytes, QString ext)
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return true;
    setBusy(true);
    co_await uploadAndSend(std::move(bytes), std::move(ext), QStringLiteral("[stk]"));
    if (self)
        setBusy(false);
    co_return true; // any failure was told already
}

QCoro::Task<> Composer::attachMenu()
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return;
    const std::optional<QString> value = co_await attach_sheet::showAttachSheet(this, false);
    if (!self || !value)
        co_return;
    if (*value == QLatin1String("photo_gallery"))
        co_await pickImage();
    else if (*value == QLatin1String("video_gallery"))
        co_await pickVideoFile();
    else if (*value == QLatin1String("doc"))
        co_await pickDocument(false);
    else if (*value == QLatin1String("photodoc"))
        co_await pickDocument(true);
    else if (*value == QLatin1String("audio"))
        co_await pickAudioFile();
}

QCoro::Task<> Composer::pickImage()
{
    auto self = tk::guard(this);
    const tk::Result quality = co_await tk::showDialog(this, qualityDialog());
    if (!self || !quality)
        co_return;
    const bool standard = quality->toString() == QLatin1String("standard");
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the camera (is permission granted?)"));
        co_return;
    }
    const QStringList paths = co_await files->openFiles(
        window(), i18n::tr(QStringLiteral("Choose photos")),
        imageFilter(),
        true);
    if (!self || paths.isEmpty())
        co_return;
    if (paths.size() > 1) {
        co_await sendManyPhotos(paths, standard);
        co_return;
    }
    media_pick::Photo photo;
    if (standard) {
        const auto encoded = co_await media_pick::reencodeStandard(paths.first());
        if (!self)
            co_return;
        if (!encoded) {
            snack(QStringLiteral("This file cannot be sent"));
            co_return;
        }
        photo = *encoded;
        if (photo.bytes.size() > media_pick::limitOf(Kind::Photo)) {
            snack(media_pick::tooLargeText(Kind::Photo));
            co_return;
        }
    } else {
        const Picked read = co_await media_pick::readPicked(paths.first(), media_pick::limitOf(Kind::Photo));
        if (!self)
            co_return;
        if (read.failure == Picked::Failure::TooLarge) {
            snack(media_pick::tooLargeText(Kind::Photo));
            co_return;
        }
        if (!read) {
            snack(QStringLiteral("Could not open the camera (is permission granted?)"));
            co_return;
        }
        photo = media_pick::Photo{read.bytes, read.fileName};
    }
    QImage shown;
    shown.loadFromData(photo.bytes);
    if (shown.isNull()) {
        snack(QStringLiteral("This file cannot be sent"));
        co_return;
    }
    m_pendingImage = photo.bytes;
    m_pendingExt = media_pick::photoExtension(photo.fileName);
    const qreal dpr = devicePixelRatioF();
    QPixmap pix = QPixmap::fromImage(shown.scaledToHeight(int(140 * dpr), Qt::SmoothTransformation));
    pix.setDevicePixelRatio(dpr);
    m_preview->setPixmap(pix);
    m_preview->setFixedWidth(std::min(int(pix.width() / dpr), 320));
    m_previewClose->move(m_preview->width() - m_previewClose->width() - 4, 4);
    refresh();
    emit heightChanged();
}

QCoro::Task<> Composer::sendManyPhotos(QStringList paths, bool standard)
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return;
    setBusy(true);
    for (const QString &path : paths) {
        QByteArray bytes;
        QString name;
        if (standard) {
            const auto encoded = co_await media_pick::reencodeStandard(path);
            if (!self)
                co_return;
            if (!encoded)
                continue;
            bytes = encoded->bytes;
            name = encoded->fileName;
        } else {
            const Picked read = co_await media_pick::readPicked(path, media_pick::limitOf(Kind::Photo));
            if (!self)
                co_return;
            if (read.failure == Picked::Failure::Unreadable)
                continue;
            if (read.failure == Picked::Failure::TooLarge) {
                snack(QString::fromLatin1(media_pick::kPhotoSkipped));
                continue;
            }
            bytes = read.bytes;
            name = read.fileName;
        }
        if (bytes.size() > media_pick::limitOf(Kind::Photo)) {
            snack(QString::fromLatin1(media_pick::kPhotoSkipped));
            continue;
        }
        const bool ok = co_await uploadAndSend(bytes, media_pick::manyPhotoExtension(standard ? name : path),
                                               QStringLiteral("[img]"));
        if (!self)
            co_return;
        if (!ok)
            break;
    }
    setBusy(false);
}

QCoro::Task<> Composer::pickVideoFile()
{
    auto self = tk::guard(this);
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the camera (is permission granted?)"));
        co_return;
    }
    const QStringList paths = co_await files->openFiles(
        window(), i18n::tr(QStringLiteral("Choose video")),
        videoFilter(),
        false);
    if (!self || paths.isEmpty())
        co_return;
    co_await sendPickedFile(paths.first(), QStringLiteral("[vid]"), int(Kind::Video));
}

QCoro::Task<> Composer::pickAudioFile()
{
    auto self = tk::guard(this);
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the file picker"));
        co_return;
    }
    const QStringList paths = co_await files->openFiles(
        window(), i18n::tr(QStringLiteral("Choose audio")),
        audioFilter(),
        false);
    if (!self || paths.isEmpty())
        co_return;
    co_await sendPickedFile(paths.first(), QStringLiteral("[aud]"), int(Kind::Audio));
}

QCoro::Task<> Composer::sendPickedFile(QString path, QString prefix, int kind)
{
    auto self = tk::guard(this);
    const qint64 limit = media_pick::limitOf(Kind(kind));
    const QFileInfo info(path);
    if (info.size() > limit) {
        snack(media_pick::tooLargeText(Kind(kind)));
        co_return;
    }
    const QString ext = media_pick::fileExtension(info.fileName());
    if (!info.fileName().contains(QLatin1Char('.')) || ext.isEmpty()) {
        snack(QStringLiteral("This file cannot be sent"));
        co_return;
    }
    if (m_busy)
        co_return;
    setBusy(true);
    const Picked read = co_await media_pick::readPicked(path, limit);
    if (!self)
        co_return;
    if (read.failure == Picked::Failure::TooLarge)
        snack(media_pick::tooLargeText(Kind(kind)));
    else if (!read)
        snack(QStringLiteral("This file cannot be sent"));
    else
        co_await uploadAndSend(read.bytes, ext, prefix);
    if (self)
        setBusy(false);
}

QCoro::Task<> Composer::pickDocument(bool imagesOnly)
{
    auto self = tk::guard(this);
    auto *files = facilities::fileSelection();
    if (!files) {
        snack(QStringLiteral("Could not open the file picker"));
        co_return;
    }
    const QList<palvo::FileFilter> filters = imagesOnly ? imageFilter() : documentFilter();
    const QStringList paths = co_await files->openFiles(window(), i18n::tr(QStringLiteral("Choose a file")), filters, false);
    if (!self || paths.isEmpty())
        co_return;
    const QFileInfo info(paths.first());
    const qint64 limit = media_pick::limitOf(Kind::Document);
    if (info.size() > limit) {
        snack(media_pick::tooLargeText(Kind::Document));
        co_return;
    }
    const QString ext = media_pick::fileExtension(info.fileName());
    if (!media_pick::isDocumentType(ext)) {
        snack(QStringLiteral("This file type cannot be sent"));
        co_return;
    }
    if (m_busy)
        co_return;
    setBusy(true);
    const Picked read = co_await media_pick::readPicked(paths.first(), limit);
    if (!self)
        co_return;
    if (read.failure == Picked::Failure::TooLarge)
        snack(media_pick::tooLargeText(Kind::Document));
    else if (!read)
        snack(QStringLiteral("This file cannot be sent"));
    else
        co_await uploadAndSend(read.bytes, ext, QStringLiteral("[doc]"),
                               media_pick::documentSuffix(read.fileName, read.bytes.size()));
    if (self)
        setBusy(false);
}

QCoro::Task<> Composer::shareLocation()
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return;
    const std::optional<QString> text = co_await location_widgets::pickLocationMessage(this);
    if (!self || !text)
        co_return;
    sendText(*text);
}

QString Composer::recordingPath() const
{
    return QDir(QDir::tempPath()).filePath(m_config.voicePrefix +
                                           QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                           QStringLiteral(".wav"));
}

void Composer::startRecording()
{
    if (m_recording || m_starting || m_busy)
        return;
    m_starting = true; // a second press while this one runs starts nothing
    const auto done = qScopeGuard([this] { m_starting = false; });
    auto *facility = facilities::audioRecording();
    if (facility && !facility->hasInputDevice()) {
        snack(QStringLiteral("Microphone permission is needed"));
        return;
    }
    if (!facility) {
        snack(QStringLiteral("Could not record. Check that a microphone is connected"));
        return;
    }
    if (!m_recorder)
        m_recorder = facility->createRecorder(this);
    QString error;
    if (!m_recorder || !m_recorder->start(recordingPath(), &error)) {
        qCInfo(lcComposer) << "recording did not start:" << error;
        snack(QStringLiteral("Could not record. Check that a microphone is connected"));
        return;
    }
    m_recordSeconds = 0;
    m_recordTimer.setInterval(composer::g_tickMs);
    m_recordTimer.start();
    m_recording = true;
    if (m_emojiOpen)
        toggleEmoji();
    refresh();
    emit heightChanged();
    m_recordSend->setFocus(Qt::OtherFocusReason);
}

void Composer::tick()
{
    if (!m_recording)
        return;
    ++m_recordSeconds;
    refresh();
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
    const int seconds = m_recordSeconds;
    const QString path = m_recorder ? m_recorder->stop() : QString();
    m_recording = false;
    m_stopping = false;
    refresh();
    emit heightChanged();
    focusInput();
    if (path.isEmpty())
        co_return;
    if (seconds < 1) {
        QFile::remove(path);
        snack(QStringLiteral("Recording is too short"));
        co_return;
    }
    setBusy(true);
    const Picked read = co_await media_pick::readPicked(path, media_pick::limitOf(Kind::Audio));
    if (!self) {
        QFile::remove(path);
        co_return;
    }
    if (!read) {
        snack(QStringLiteral("Could not send the voice message"));
    } else {
        co_await uploadAndSend(read.bytes, QStringLiteral("wav"), QStringLiteral("[aud]"));
    }
    QFile::remove(path);
    if (self)
        setBusy(false);
}

void Composer::cancelRecording()
{
    m_recordTimer.stop();
    const QString path = m_recorder && m_recording ? m_recorder->stop() : QString();
    m_recording = false;
    if (!path.isEmpty())
        QFile::remove(path);
    refresh();
    emit heightChanged();
    focusInput();
}
