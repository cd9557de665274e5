/*
 * Reads message records: a text's kind comes from a bracketed prefix in a fixed table, and the
 * remaining fields (flags, id, status, send state) are read from named JSON keys, mostly through
 * json_body. kindOf and payloadOf walk the same table in the same order, so a text's kind and the
 * payload left after its prefix always agree. contentOf puts the system and deleted checks in
 * front of kindOf. parseDocument splits a document payload at "|" and reads its size with an
 * overflow-checked digit loop, and isStoredName checks a fixed-length name shape one character at
 * a time.
 */
#include "widgets/message_kinds.h"

#include "core/json_body.h"

#include <QStringList>

#include <array>
#include <limits>

namespace message_kinds {

namespace {

// One row of the prefix table: the kind and the literal text that marks it.
struct Prefix {
    MessageKind kind;
    QLatin1String text;
};

// The prefixes are distinct and none begins another, so at most one matches.
constexpr std::array kPrefixes{
    Prefix{MessageKind::System, QLatin1String("[sys]")},
    Prefix{MessageKind::OneTime, QLatin1String("[once]")},
    Prefix{MessageKind::Document, QLatin1String("[doc]")},
    Prefix{MessageKind::Sticker, QLatin1String("[stk]")},
    Prefix{MessageKind::Photo, QLatin1String("[img]")},
    Prefix{MessageKind::Audio, QLatin1String("[aud]")},
    Prefix{MessageKind::Video, QLatin1String("[vid]")},
    Prefix{MessageKind::Location, QLatin1String("[loc]")},
};

// The stem alphabet of a stored name: ASCII letters of either case, digits, "_" and "-"; any other
// code unit, a non-ASCII letter included, fails.
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

// The extension alphabet is lower case only, so "PDF" fails where "pdf" passes.
bool isExtChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

} // namespace

// Only the start is tested, so "[once][img]x" is OneTime and an empty text is Text.
MessageKind kindOf(const QString &text)
{
    for (const auto &prefix : kPrefixes) {
        if (text.startsWith(prefix.text))
            return prefix.kind;
    }
    return MessageKind::Text;
}

// Drops exactly the prefix's length: "[doc]a|b|3" gives "a|b|3", and a text with no known prefix
// comes back unchanged.
QString payloadOf(const QString &text)
{
    for (const auto &prefix : kPrefixes) {
        if (text.startsWith(prefix.text))
            return text.mid(prefix.text.size());
    }
    return text;
}

// OneTime counts as media here; only Text and System do not.
bool isMedia(const QString &text)
{
    const MessageKind kind = kindOf(text);
    return kind != MessageKind::Text && kind != MessageKind::System;
}

Content contentOf(const QJsonObject &message)
{
    const QString text = textOf(message);
    const MessageKind kind = kindOf(text);
    // System is tested before isDeleted, so a deleted system line still shows as a system line.
    if (kind == MessageKind::System)
        return Content::System;
    if (isDeleted(message))
        return Content::Deleted;
    switch (kind) {
    case MessageKind::OneTime: return Content::OneTime;
    case MessageKind::Document: return Content::Document;
    case MessageKind::Sticker: return Content::Sticker;
    case MessageKind::Photo: return Content::Photo;
    case MessageKind::Audio: return Content::Audio;
    case MessageKind::Video: return Content::Video;
    case MessageKind::Location: return Content::Location;
    // System cannot reach the switch; it is listed with Text so the switch names every enumerator.
    case MessageKind::System:
    case MessageKind::Text: break;
    }
    return Content::Text;
}

QString textOf(const QJsonObject &message)
{
    return json_body::asText(message.value(QLatin1String("text")));
}

QString idOf(const QJsonObject &message)
{
    return json_body::idText(message.value(QLatin1String("id")));
}

bool isDeleted(const QJsonObject &message)
{
    return json_body::isOne(message.value(QLatin1String("deleted")));
}

bool hasDelMark(const QJsonObject &message)
{
    return json_body::isOne(message.value(QLatin1String("delMark")));
}

bool isOnceOpened(const QJsonObject &message)
{
    return json_body::isOne(message.value(QLatin1String("onceOpened")));
}

DocumentPayload parseDocument(const QString &payload)
{
    // split keeps empty parts, so the list holds at least one field even for an empty payload, and
    // fields.at(0) is always valid.
    const QStringList fields = payload.split(QLatin1Char('|'));
    DocumentPayload doc;
    doc.storedName = fields.at(0);
    // "abc|Report.pdf" gives display name "Report.pdf"; a bare "abc" uses "abc" for both names.
    doc.displayName = fields.size() >= 2 ? fields.at(1) : fields.at(0);
    if (fields.size() >= 3) {
        const QString &digits = fields.at(2);
        // ASCII digits only (no sign, blank or other script's digits); 0 when it overflows.
        qint64 size = 0;
        bool ok = !digits.isEmpty();
        for (const QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ok = false;
                break;
            }
            const int digit = c.unicode() - '0';
            // Checked before multiplying: size * 10 + digit fits exactly when size <= (max -
            // digit) / 10, so the last digit of the largest qint64 passes and one more digit
            // fails.
            if (size > (std::numeric_limits<qint64>::max() - digit) / 10) {
                ok = false;
                break;
            }
            size = size * 10 + digit;
        }
        // Any non-digit or an overflow gives 0, not the digits read so far: "12a" gives 0.
        doc.size = ok ? size : 0;
    }
    return doc;
}

MessageStatus statusOf(const QJsonValue &status)
{
    // A value that is not a string, a number for instance, ranks as Sent.
    const QString s = status.isString() ? status.toString() : QString();
    if (s == QLatin1String("delivered"))
        return MessageStatus::Delivered;
    if (s == QLatin1String("read"))
        return MessageStatus::Read;
    return MessageStatus::Sent;
}

Ticks ticksOf(const QJsonObject &message, bool mine, bool group)
{
    const QJsonValue sendState = message.value(QLatin1String("sendState"));
    // My unconfirmed message shows its send state even in a group or when deleted; any string
    // other than "failed" counts as pending.
    if (mine && sendState.isString())
        return sendState.toString() == QLatin1String("failed") ? Ticks::Failed : Ticks::Pending;
    if (!mine || group || isDeleted(message))
        return Ticks::None;
    const QJsonValue status = message.value(QLatin1String("status"));
    const QString s = status.isString() ? status.toString() : QString();
    if (s == QLatin1String("sent"))
        return Ticks::Single;
    if (s == QLatin1String("read"))
        return Ticks::DoubleRead;
    return Ticks::Double;
}

bool isStoredName(const QString &name)
{
    constexpr int kStem = 43;
    // The extension is what follows the 44 characters of stem and dot; 1 to 10 characters means a
    // name of 45 to 54.
    const qsizetype ext = name.size() - kStem - 1;
    // The length test comes first, so name.at(kStem) is reached only when the name is at least 45
    // long.
    if (ext < 1 || ext > 10 || name.at(kStem) != QLatin1Char('.'))
        return false;
    for (qsizetype i = 0; i < kStem; ++i) {
        if (!isNameChar(name.at(i)))
            return false;
    }
    for (qsizetype i = kStem + 1; i < name.size(); ++i) {
        if (!isExtChar(name.at(i)))
            return false;
    }
    return true;
}

} // namespace message_kinds
