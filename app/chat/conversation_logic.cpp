/*
 * Pure decisions over message records held as QJsonObjects, oldest first. historyOf bounds every
 * parsed record; caughtUp, mergePage and prependPage put history pages into the rows a screen
 * holds, deduplicating by id and, for unconfirmed bubbles, by cid, with mergePage falling back on
 * mergeHistory. withOwnRecord finds a waiting bubble through pendingKey. raisedStatus,
 * afterDelete, afterKept and afterOnceOpened return only the changed copies, not a whole list.
 * searchQuery, searchText and matchesSearch feed visible, while the gallery and wallpaper helpers
 * derive lists and names.
 */
#include "chat/conversation_logic.h"

#include "core/json_body.h"
#include "core/prefs.h"
#include "widgets/message_kinds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace conversation_logic {

namespace mk = message_kinds;

namespace {

const QString kId = QStringLiteral("id");
const QString kFrom = QStringLiteral("from");
const QString kStatus = QStringLiteral("status");

bool isMine(const QJsonObject &message, const QString &me)
{
    // Compares the "from" value, as text, with the caller's own id string.
    return json_body::idText(message.value(kFrom)) == me;
}

// Only [A-Za-z0-9_-] of text: safe in a file name and a preference key.
QString fileSafe(const QString &text)
{
    // Drops every other character, so "a.b c-1" becomes "abc-1"; an empty or all-punctuation input
    // gives an empty result.
    QString safe;
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe.append(c);
    return safe;
}

QString cidOf(const QJsonObject &message)
{
    return json_body::idText(message.value(QLatin1String("cid")));
}

} // namespace

QJsonObject boundedMessage(QJsonObject message)
{
    const QJsonValue text = message.value(QLatin1String("text"));
    if (!text.isString())
        return message;
    const QString whole = text.toString();
    if (whole.size() <= kMaxShownText)
        return message;
    // A text of 65,537 characters keeps 65,535 plus "…", exactly kMaxShownText; one of 65,536 is
    // returned untouched. If the last kept unit is a high surrogate it goes too, leaving 65,534
    // plus "…".
    int keep = kMaxShownText - 1;
    if (whole.at(keep - 1).isHighSurrogate())
        --keep;
    message.insert(QLatin1String("text"), whole.left(keep) + QChar(0x2026));
    return message;
}

QString deletedReplyText()
{
    return QStringLiteral("\U0001F6AB This message was deleted");
}

QList<QJsonObject> historyOf(const QByteArray &body)
{
    QList<QJsonObject> history;
    // A body that is not a JSON array yields an empty array here, so the history is empty rather
    // than an error.
    const QJsonArray list = QJsonDocument::fromJson(body).array();
    history.reserve(list.size());
    for (const QJsonValue &v : list)
        if (v.isObject())
            history.append(boundedMessage(v.toObject()));
    return history;
}

QList<QJsonObject> caughtUp(const QList<QJsonObject> &shown, const QList<QJsonObject> &history)
{
    QSet<QString> ids;
    QSet<QString> cids;
    // Both key sets come from the history alone; a shown row matches when either its id or its cid
    // is among them.
    for (const QJsonObject &m : history) {
        if (const QString id = mk::idOf(m); !id.isEmpty())
            ids.insert(id);
        if (const QString cid = cidOf(m); !cid.isEmpty())
            cids.insert(cid);
    }
    const auto inHistory = [&](const QJsonObject &m) {
        const QString id = mk::idOf(m);
        const QString cid = cidOf(m);
        return (!id.isEmpty() && ids.contains(id)) || (!cid.isEmpty() && cids.contains(cid));
    };
    // Shown messages before the first one the history has are older than its window.
    qsizetype firstShared = shown.size();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (inHistory(shown.at(i))) {
            firstShared = i;
            break;
        }
    }
    // A bubble of mine the server has not confirmed carries a key of its own until then.
    const auto confirmed = [](const QJsonObject &m) {
        // A row with an id and no string "sendState" counts as confirmed; a pending bubble keeps
        // its sendState until the server answers.
        return !mk::idOf(m).isEmpty() && !m.value(QLatin1String("sendState")).isString();
    };
    QList<QJsonObject> merged;
    merged.reserve(shown.size() + history.size());
    // Example: shown [A,B,P], history [B,C] gives firstShared 1 and [A,B,C,P]. With nothing
    // shared, shown [A confirmed, P pending] and history [C] give [A,C,P].
    for (qsizetype i = 0; i < firstShared; ++i) {
        // With nothing shared, only confirmed messages count as older; the rest follows.
        if (firstShared < shown.size() || confirmed(shown.at(i)))
            merged.append(shown.at(i));
    }
    merged.append(history);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QJsonObject &m = shown.at(i);
        // Repeats the first loop's test exactly, so each shown row is emitted at most once: either
        // above the history or after it.
        const bool older = i < firstShared && (firstShared < shown.size() || confirmed(m));
        if (!older && !inHistory(m))
            merged.append(m);
    }
    return merged;
}

QList<QJsonObject> mergeHistory(const QList<QJsonObject> &history, const QList<QJsonObject> &live)
{
    // The history's order is kept whole; live rows can only be appended after it.
    QList<QJsonObject> merged = history;
    QSet<QString> known;
    QSet<QString> storedCids;
    known.reserve(history.size());
    for (const QJsonObject &m : history) {
        const QString id = mk::idOf(m);
        if (!id.isEmpty())
            known.insert(id);
        if (const QJsonValue cid = m.value(QLatin1String("cid")); cid.isString())
            storedCids.insert(cid.toString());
    }
    for (const QJsonObject &m : live) {
        // A pending live row whose cid the history stores is dropped, since the stored record
        // replaces it.
        if (m.value(QLatin1String("sendState")).isString() &&
            storedCids.contains(m.value(QLatin1String("cid")).toString()))
            continue;
        const QString id = mk::idOf(m);
        // Rows without an id are always appended; for the rest, the known set also skips ids
        // repeated within live itself.
        if (id.isEmpty() || !known.contains(id)) {
            merged.append(m);
            if (!id.isEmpty())
                known.insert(id);
        }
    }
    return merged;
}

QString pagePath(const QString &path, const QString &before)
{
    // Example: pagePath("/h", "42") gives "/h?limit=100&before=42"; an empty before leaves the
    // query at "?limit=100".
    QString out = path + QStringLiteral("?limit=") + QString::number(kHistoryPage);
    if (!before.isEmpty())
        out += QStringLiteral("&before=") + before;
    return out;
}

QList<QJsonObject> mergePage(const QList<QJsonObject> &page, const QList<QJsonObject> &held)
{
    // With an empty page this is held deduplicated by id; with nothing held it is the page itself.
    if (page.isEmpty() || held.isEmpty())
        return mergeHistory(page, held);
    QSet<QString> inPage;
    inPage.reserve(page.size());
    for (const QJsonObject &m : page)
        inPage.insert(mk::idOf(m));
    // The first held row that the page also contains marks the overlap; rows above it are kept
    // verbatim as older history.
    qsizetype first = -1;
    for (qsizetype i = 0; i < held.size() && first < 0; ++i)
        if (inPage.contains(mk::idOf(held.at(i))))
            first = i;
    if (first >= 0) {
        QList<QJsonObject> merged = held.first(first);
        merged.append(mergeHistory(page, held.sliced(first)));
        return merged;
    }
    // No overlap: held rows are kept only if their numeric "time" is at least the page's newest.
    // With newest 500, held times 480, 500 and 510 keep the last two; a row without a numeric time
    // is always kept.
    const double newest = page.last().value(QStringLiteral("time")).toDouble();
    QList<QJsonObject> live;
    for (const QJsonObject &m : held) {
        const QJsonValue time = m.value(QStringLiteral("time"));
        if (!time.isDouble() || time.toDouble() >= newest)
            live.append(m);
    }
    return mergeHistory(page, live);
}

QList<QJsonObject> prependPage(const QList<QJsonObject> &older, const QList<QJsonObject> &held)
{
    // Older rows already held are skipped; id-less older rows are all kept, and held follows
    // unchanged.
    QSet<QString> known;
    known.reserve(held.size());
    for (const QJsonObject &m : held)
        known.insert(mk::idOf(m));
    QList<QJsonObject> merged;
    merged.reserve(older.size() + held.size());
    for (const QJsonObject &m : older)
        if (const QString id = mk::idOf(m); id.isEmpty() || !known.contains(id))
            merged.append(m);
    merged.append(held);
    return merged;
}

QString pendingKey(const QString &cid)
{
    // Example: pendingKey("x") gives "pending-x", the key a bubble carries until its record
    // arrives.
    return QStringLiteral("pending-") + cid;
}

std::optional<QList<QJsonObject>> withOwnRecord(const QList<QJsonObject> &messages, const QJsonObject &record)
{
    const QString id = mk::idOf(record);
    if (id.isEmpty())
        return std::nullopt;
    const QJsonValue cid = record.value(QLatin1String("cid"));
    // Without a non-empty string cid no waiting row is looked for, so the record can only be
    // appended or ignored.
    const QString waiting = cid.isString() && !cid.toString().isEmpty() ? pendingKey(cid.toString()) : QString();
    int waitingRow = -1;
    bool present = false;
    // If several rows share the waiting key, the last one is the row replaced; present tracks any
    // other row already holding the record's id.
    for (int i = 0; i < messages.size(); ++i) {
        const QString key = mk::idOf(messages.at(i));
        if (!waiting.isEmpty() && key == waiting)
            waitingRow = i;
        else if (key == id)
            present = true;
    }
    // The four outcomes: present without a waiting row changes nothing; absent is appended; a
    // waiting row is dropped when the record is present, otherwise replaced in place.
    if (waitingRow < 0) {
        if (present)
            return std::nullopt;
        QList<QJsonObject> out = messages;
        out.append(record);
        return out;
    }
    QList<QJsonObject> out = messages;
    if (present)
        out.removeAt(waitingRow);
    else
        out[waitingRow] = record;
    return out;
}

QString searchQuery(const QString &typed)
{
    return typed.trimmed().toLower();
}

QString searchText(const QJsonObject &message)
{
    QString text = mk::textOf(message);
    // Example: "[doc]a|Name.pdf" splits into ["a","Name.pdf"] and searches as "name.pdf"; other
    // bracketed texts return a null string.
    if (text.startsWith(QLatin1Char('['))) {
        if (!text.startsWith(QLatin1String("[doc]")))
            return {};
        const QStringList fields = text.mid(5).split(QLatin1Char('|'));
        if (fields.size() < 2)
            return {};
        text = fields.at(1);
    }
    text = text.toLower();
    if (text.isNull())
        text = QLatin1String(""); // an empty text is still a text a query can miss
    return text;
}

bool matchesSearch(const QJsonObject &message, const QString &query)
{
    // An empty query matches every message, including ones with a null search text.
    if (query.isEmpty())
        return true;
    const QString text = searchText(message);
    return !text.isNull() && text.contains(query);
}

QList<QJsonObject> visible(const QList<QJsonObject> &messages, bool searching, const QString &typed)
{
    const QString query = searchQuery(typed);
    // Not searching, or a blank query after trimming, returns the list unchanged rather than a
    // filtered copy.
    if (!searching || query.isEmpty())
        return messages;
    QList<QJsonObject> shown;
    for (const QJsonObject &m : messages)
        if (matchesSearch(m, query))
            shown.append(m);
    return shown;
}

QSet<QString> toggled(const QSet<QString> &selected, const QString &id)
{
    QSet<QString> next = selected;
    // remove reports whether id was there; only when it was not is it inserted, so toggling twice
    // restores the set.
    if (!next.remove(id))
        next.insert(id);
    return next;
}

QList<QJsonObject> selectedInOrder(const QList<QJsonObject> &messages, const QSet<QString> &selected)
{
    QList<QJsonObject> out;
    // An empty selection returns early without walking the messages.
    if (selected.isEmpty())
        return out;
    for (const QJsonObject &m : messages)
        if (selected.contains(mk::idOf(m)))
            out.append(m);
    return out;
}

bool canDeleteForEveryone(const QList<QJsonObject> &selected, const QString &me, bool checkDelMark)
{
    // An empty selection is refused; one message that is not mine, already deleted or (when asked)
    // marked refuses the whole selection.
    if (selected.isEmpty())
        return false;
    for (const QJsonObject &m : selected) {
        if (!isMine(m, me) || mk::isDeleted(m))
            return false;
        if (checkDelMark && mk::hasDelMark(m))
            return false;
    }
    return true;
}

QString deleteTitle(int count)
{
    // Example: 1 gives "Delete 1 message?", 3 gives "Delete 3 messages?", and 0 takes the plural.
    return QStringLiteral("Delete %1 message%2?").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

const QStringList &reportReasons()
{
    static const QStringList reasons{QStringLiteral("Spam"), QStringLiteral("Abuse or harassment"),
                                     QStringLiteral("Fake account"), QStringLiteral("Inappropriate content"),
                                     QStringLiteral("Other")};
    return reasons;
}

QList<QJsonObject> raisedStatus(const QList<QJsonObject> &messages, const QString &me, const QString &status)
{
    QList<QJsonObject> changed;
    // An unknown status ranks 0 and changes nothing; only rows of mine ranked below the new status
    // are copied with it.
    const int rank = mk::rankOf(mk::statusOf(QJsonValue(status)));
    if (rank == 0)
        return changed;
    for (const QJsonObject &m : messages) {
        if (!isMine(m, me) || mk::rankOf(mk::statusOf(m.value(kStatus))) >= rank)
            continue;
        QJsonObject next = m;
        next.insert(kStatus, status);
        changed.append(next);
    }
    return changed;
}

QList<QJsonObject> afterDelete(const QList<QJsonObject> &messages, const QString &id)
{
    QList<QJsonObject> changed;
    if (id.isEmpty())
        return changed;
    // An empty id returns nothing; otherwise the target is emptied and flagged deleted, and each
    // answer to it gets deletedReplyText().
    for (const QJsonObject &m : messages) {
        if (mk::idOf(m) == id) {
            QJsonObject next = m;
            next.insert(QStringLiteral("deleted"), 1);
            next.insert(QStringLiteral("text"), QString());
            next.remove(QStringLiteral("replyTo"));
            changed.append(next);
        } else if (json_body::idText(m.value(QStringLiteral("replyTo"))) == id) {
            QJsonObject next = m;
            next.insert(QStringLiteral("replyText"), deletedReplyText());
            changed.append(next);
        }
    }
    return changed;
}

QList<QJsonObject> afterKept(const QList<QJsonObject> &messages, const QString &id)
{
    QList<QJsonObject> changed;
    for (const QJsonObject &m : messages) {
        // Only the copies that gained "delMark" are returned; the caller applies them to its list.
        if (!id.isEmpty() && mk::idOf(m) == id) {
            QJsonObject next = m;
            next.insert(QStringLiteral("delMark"), 1);
            changed.append(next);
        }
    }
    return changed;
}

QList<QJsonObject> afterOnceOpened(const QList<QJsonObject> &messages, const QString &id)
{
    QList<QJsonObject> changed;
    for (const QJsonObject &m : messages) {
        // Like afterKept, but sets "onceOpened"; an empty id matches nothing.
        if (!id.isEmpty() && mk::idOf(m) == id) {
            QJsonObject next = m;
            next.insert(QStringLiteral("onceOpened"), 1);
            changed.append(next);
        }
    }
    return changed;
}

// Every row whose id equals id goes, keeping the order of the rest.
QList<QJsonObject> without(const QList<QJsonObject> &messages, const QString &id)
{
    QList<QJsonObject> out;
    out.reserve(messages.size());
    for (const QJsonObject &m : messages)
        if (mk::idOf(m) != id)
            out.append(m);
    return out;
}

QStringList linksIn(const QString &text)
{
    // \s as Unicode has it: a no-break or ideographic space ends an address too.
    static const QRegularExpression link(QStringLiteral("https?://[^\\s]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (auto it = link.globalMatch(text); it.hasNext();)
        out.append(it.next().captured(0));
    return out;
}

Gallery sortGallery(const QList<QJsonObject> &messages)
{
    Gallery g;
    for (const QJsonObject &m : messages) {
        // Deleted messages are skipped. "[img]"/"[vid]" go to media, "[doc]" to docs, other
        // bracketed texts nowhere, and plain texts give their links.
        if (json_body::isOne(m.value(QStringLiteral("deleted"))))
            continue;
        const QString text = mk::textOf(m);
        if (text.startsWith(QLatin1String("[img]")) || text.startsWith(QLatin1String("[vid]")))
            g.media.append(m);
        else if (text.startsWith(QLatin1String("[doc]")))
            g.docs.append(m);
        else if (!text.startsWith(QLatin1Char('[')))
            g.links.append(linksIn(text));
    }
    // The input is oldest first; reversing makes each list newest first, and links keep
    // left-to-right order reversed with them.
    std::reverse(g.media.begin(), g.media.end());
    std::reverse(g.docs.begin(), g.docs.end());
    std::reverse(g.links.begin(), g.links.end());
    return g;
}

QString wallpaperKeyOfChat(const QString &phone)
{
    // Example: wallpaperKeyOfChat("+1 555") gives "c_1555".
    return QStringLiteral("c_") + fileSafe(phone);
}

QString wallpaperKeyOfGroup(const QString &groupId)
{
    return QStringLiteral("g_") + fileSafe(groupId);
}

QString wallpaperPrefKey(const QString &key)
{
    // "wp_" goes inside Store::k here, while wallpaperFileName puts Store::k(key) after "wp_".
    return Store::k(QStringLiteral("wp_") + key);
}

QString wallpaperFileName(const QString &key, qint64 msSinceEpoch)
{
    // Example: key "c_1" at 1000 ms gives "wp_" + Store::k("c_1") + "_1000.png"; the time keeps
    // each new file's name distinct.
    return QStringLiteral("wp_") + Store::k(key) + QLatin1Char('_') + QString::number(msSinceEpoch) +
           QStringLiteral(".png");
}

} // namespace conversation_logic
