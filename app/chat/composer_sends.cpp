/*
 * Turns the composer's actions into outbox entries. configFor builds the per-conversation
 * ComposerConfig, whose send queues an OutboxEntry; sendText calls it with the current reply, and
 * uploadAndSend uploads the bytes first and then sends a text naming the stored file. send()
 * handles the input: a pending photo goes before the typed text, and each part is cleared only
 * after it was queued.
 */
#include "chat/composer.h"

#include "chat/location_picker.h"
#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/outbox.h"
#include "core/socket_service.h"
#include "widgets/message_bubble.h"
#include "widgets/message_field.h"

#include "toolkit/helpers.h"

#include <QLabel>

// Every send of the composer: where a text goes (the outbox, with what the pending bubble
// shows of a reply), the text and pending photo of the input, uploads and stickers, and
// the location.

namespace composer {

ComposerConfig configFor(const chat_routes::InputSetup &setup)
{
    ComposerConfig c;
    c.me = setup.me;
    const QString me = setup.me;
    const QString to = setup.to;
    const bool group = setup.group;
    // The lambda copies me, to and group, so it no longer depends on setup after configFor
    // returns.
    const auto queue = [me, to, group](const QString &text, const QJsonObject &quoted,
                                       const QString &quotedAuthor) {
        OutboxEntry entry;
        entry.from = me;
        entry.to = to;
        entry.group = group;
        entry.text = text;
        // A quote adds the reply id and the fields the pending bubble shows; an empty quote leaves
        // the entry without a reply.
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
        // Always true, so a send through this config is always reported as taken.
        return true;
    };
    if (setup.group) {
        c.oneTime = false;
        c.voicePrefix = QStringLiteral("gvoice_");
        // In a group the author is "You" for my own messages, otherwise senderName, or the raw
        // from value when senderName is empty.
        c.replyAuthor = [me](const QJsonObject &m) {
            const QString from = m.value(QStringLiteral("from")).toVariant().toString();
            if (from == me)
                return i18n::tr(QStringLiteral("You"));
            const QString sender = m.value(QStringLiteral("senderName")).toVariant().toString();
            return sender.isEmpty() ? from : sender;
        };
        c.send = [queue](const QString &text, const QJsonObject &quoted) {
            // The quoted message's senderName becomes the reply's name and may be empty.
            const QString sender = quoted.value(QStringLiteral("senderName")).toVariant().toString();
            return queue(text, quoted, sender);
        };
    } else {
        const QString peerName = setup.name;
        c.send = [queue, peerName](const QString &text, const QJsonObject &quoted) {
            return queue(text, quoted, peerName);
        };
        c.typing = [me, to] { SocketService::instance()->sendTyping(me, to); };
        // Without a name the peer shows as "+" followed by the id, so to "123" gives "+123".
        const QString peer = setup.name.isEmpty() ? QStringLiteral("+") + to : setup.name;
        c.replyAuthor = [me, peer](const QJsonObject &m) {
            return m.value(QStringLiteral("from")).toVariant().toString() == me ? i18n::tr(QStringLiteral("You"))
                                                                                 : peer;
        };
    }
    return c;
}

} // namespace composer

bool Composer::sendText(const QString &text)
{
    // A missing send function counts as a failure and gets the same message.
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
    // Trimmed, so whitespace alone sends nothing unless a photo is pending.
    const QString text = m_field->text().trimmed();
    if (m_pendingImage.isEmpty() && text.isEmpty())
        co_return;
    // The photo goes first as its own message, so it comes before the text.
    if (!m_pendingImage.isEmpty()) {
        setBusy(true);
        const bool ok = co_await uploadAndSend(m_pendingImage, m_pendingExt, QStringLiteral("[img]"));
        if (!self)
            co_return;
        setBusy(false);
        // A failed upload returns before the text, leaving the text, the photo and the reply in
        // place.
        if (!ok)
            co_return;
        m_pendingImage.clear();
        m_pendingExt.clear();
        m_preview->clear();
        refresh();
        emit heightChanged();
    }
    // The field is cleared only when the text was queued.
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
    // [once] only when the config allows it, the user switched it on and the prefix is a photo,
    // video or audio; stickers and documents never get it.
    const bool once = m_config.oneTime && m_oneTime &&
                      (prefix == QLatin1String("[img]") || prefix == QLatin1String("[vid]") ||
                       prefix == QLatin1String("[aud]"));
    // A one-time photo stored as "n" gives "[once][img]n"; a document adds its suffix after the
    // name.
    const QString text = (once ? QStringLiteral("[once]") : QString()) + prefix + up.name + suffix;
    if (!sendText(text))
        co_return false;
    // One-time is switched off after one use, and only once the text was queued.
    if (once) {
        m_oneTime = false;
        refresh();
    }
    co_return true;
}

QCoro::Task<bool> Composer::sendSticker(QByteArray bytes, QString ext)
{
    auto self = tk::guard(this);
    // Returns true even when busy or failed; failures have already shown their own message.
    if (m_busy)
        co_return true;
    setBusy(true);
    co_await uploadAndSend(std::move(bytes), std::move(ext), QStringLiteral("[stk]"));
    if (self)
        setBusy(false);
    co_return true; // any failure was told already
}

QCoro::Task<> Composer::shareLocation()
{
    auto self = tk::guard(this);
    if (m_busy)
        co_return;
    // The picker returns the whole message text, which goes as plain text with the current reply.
    const std::optional<QString> text = co_await location_widgets::pickLocationMessage(this);
    if (!self || !text)
        co_return;
    // The result is not needed here; sendText shows its own message on failure.
    sendText(*text);
}
