/*
 * Keeps sent messages in a list mirrored to a JSON file and moves each one through socket sends
 * until an answer removes or fails it. send() and retry() reset an entry and call trySend(), which
 * hands it to SocketService::sendConfirmed and marks it in flight. The callback clears that mark
 * and routes to onAnswer() or onNoAnswer(). flush(), wired to the socket's connected signal,
 * offers pending entries of the signed-in account again. Each change from sending or answering is
 * followed by save(), which rewrites the whole file.
 */
#include "core/outbox.h"

#include "core/json_body.h"
#include "core/prefs.h"
#include "core/socket_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcOutbox, "palvo.outbox")

namespace {

// Prefixed to the cid to form a bubble's "id"; cidOf() uses it to tell outbox bubbles from other
// records.
constexpr const char *kPendingPrefix = "pending-";

QString newCid()
{
    // 128 random bits as 32 hex digits: inside the server's id alphabet.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // Each word is padded to 8 hex digits, so the cid always has 32 characters; for example 0x1a
    // becomes 0000001a.
    QString cid;
    for (const quint32 w : words)
        cid += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return cid;
}

QString stateText(OutboxEntry::State state)
{
    // Any state other than Failed is written as "pending", matching fromJson, which reads anything
    // but "failed" as Pending.
    return state == OutboxEntry::State::Failed ? QStringLiteral("failed") : QStringLiteral("pending");
}

} // namespace

QJsonObject OutboxEntry::record() const
{
    // Starts from the reply fields, so the entry's own keys inserted below overwrite any
    // same-named key there.
    QJsonObject r = replyFields;
    r.insert(QStringLiteral("id"), QLatin1String(kPendingPrefix) + cid);
    r.insert(QStringLiteral("cid"), cid);
    r.insert(QStringLiteral("from"), from);
    r.insert(group ? QStringLiteral("groupId") : QStringLiteral("to"), to);
    r.insert(QStringLiteral("text"), text);
    // Stored as a JSON double, which holds a millisecond epoch time exactly within its 53-bit
    // mantissa.
    r.insert(QStringLiteral("time"), double(time));
    if (replyTo)
        r.insert(QStringLiteral("replyTo"), *replyTo);
    r.insert(QLatin1String(Outbox::kStateKey), stateText(state));
    return r;
}

QJsonObject OutboxEntry::toJson() const
{
    // The file form differs from record(): it keeps "group" and "tries" as their own keys and has
    // no "id" or state key.
    QJsonObject o{{QStringLiteral("cid"), cid},     {QStringLiteral("from"), from},
                  {QStringLiteral("to"), to},       {QStringLiteral("group"), group},
                  {QStringLiteral("text"), text},   {QStringLiteral("time"), double(time)},
                  {QStringLiteral("tries"), tries}, {QStringLiteral("state"), stateText(state)}};
    if (replyTo)
        o.insert(QStringLiteral("replyTo"), *replyTo);
    if (!replyFields.isEmpty())
        o.insert(QStringLiteral("replyFields"), replyFields);
    if (!error.isEmpty())
        o.insert(QStringLiteral("error"), error);
    return o;
}

std::optional<OutboxEntry> OutboxEntry::fromJson(const QJsonObject &o)
{
    OutboxEntry e;
    e.cid = json_body::asText(o.value(QStringLiteral("cid")));
    e.from = json_body::asText(o.value(QStringLiteral("from")));
    e.to = json_body::asText(o.value(QStringLiteral("to")));
    e.text = o.value(QStringLiteral("text")).toString();
    // An entry lacking any of cid, from, to or text is rejected, so load() skips it.
    if (e.cid.isEmpty() || e.from.isEmpty() || e.to.isEmpty() || e.text.isEmpty())
        return std::nullopt;
    e.group = o.value(QStringLiteral("group")).toBool();
    if (o.value(QStringLiteral("replyTo")).isString())
        e.replyTo = o.value(QStringLiteral("replyTo")).toString();
    e.replyFields = o.value(QStringLiteral("replyFields")).toObject();
    e.time = json_body::wholeNumber(o.value(QStringLiteral("time")));
    e.tries = int(json_body::wholeNumber(o.value(QStringLiteral("tries"))));
    // Any state string other than "failed", including a missing one, loads as Pending.
    e.state = o.value(QStringLiteral("state")).toString() == QLatin1String("failed") ? OutboxEntry::State::Failed
                                                                                     : OutboxEntry::State::Pending;
    e.error = o.value(QStringLiteral("error")).toString();
    return e;
}

Outbox::Outbox(QObject *parent) : QObject(parent)
{
    // Each new socket connection runs flush(), so entries left pending go out again.
    connect(SocketService::instance(), &SocketService::connected, this, &Outbox::flush);
}

Outbox *Outbox::instance()
{
    // Created once and never deleted; load() runs on every call but reads the file only the first
    // time.
    static Outbox *outbox = new Outbox;
    outbox->load();
    return outbox;
}

QString Outbox::filePath() const
{
    if (!m_fileOverride.isEmpty())
        return m_fileOverride;
    // Beside the preferences, one file per profile.
    return QFileInfo(prefs::filePath()).absoluteDir().filePath(Store::k(QStringLiteral("outbox")) +
                                                               QStringLiteral(".json"));
}

void Outbox::load()
{
    if (m_loaded)
        return;
    // Set before the read, so a missing or unreadable file is not read again on later calls.
    m_loaded = true;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A file that is not JSON, not an object, or lacks "entries" yields an empty array and an
    // empty outbox.
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("entries")).toArray();
    for (const QJsonValue &v : list) {
        // A duplicate cid in the file keeps only its first occurrence.
        if (auto e = OutboxEntry::fromJson(v.toObject()); e && indexOf(e->cid) < 0)
            m_entries.append(*e);
    }
}

void Outbox::save() const
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonArray list;
    for (const OutboxEntry &e : m_entries)
        list.append(e.toJson());
    // Written whole under a temporary name and renamed: a kill never leaves half a file.
    QSaveFile file(path);
    // A failure at open, write or commit is only logged, so the list in memory stays changed while
    // the file stays as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("entries"), list}}).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        qCWarning(lcOutbox) << "could not store the outbox:" << file.errorString();
}

qint64 Outbox::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

int Outbox::indexOf(const QString &cid) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).cid == cid)
            return i;
    return -1;
}

QString Outbox::send(OutboxEntry entry)
{
    // Any cid, time, tries, state or error the caller set is overwritten, so the entry starts as a
    // fresh pending message.
    entry.cid = newCid();
    entry.time = now();
    entry.tries = 0;
    entry.state = OutboxEntry::State::Pending;
    entry.error.clear();
    // Recorded so that flush() can still choose this entry when no phone is stored.
    m_writtenHere.insert(entry.cid);
    m_entries.append(entry);
    // Saved and announced before the send attempt, so the bubble appears and the entry survives a
    // crash even when the socket is down.
    save();
    emit changed(entry.cid);
    trySend(entry.cid);
    return entry.cid;
}

void Outbox::retry(const QString &cid)
{
    const int i = indexOf(cid);
    // Only a Failed entry can be retried; a pending one is already being sent.
    if (i < 0 || m_entries.at(i).state != OutboxEntry::State::Failed)
        return;
    m_entries[i].state = OutboxEntry::State::Pending;
    // tries restarts at zero, giving kMaxTries fresh attempts: with kMaxTries 3, three more after
    // failing at 3.
    m_entries[i].tries = 0;
    m_entries[i].error.clear();
    save();
    emit changed(cid);
    trySend(cid);
}

void Outbox::remove(const QString &cid)
{
    const int i = indexOf(cid);
    if (i < 0)
        return;
    m_entries.removeAt(i);
    // A later answer for this cid finds no entry in onAnswer() and is ignored.
    m_inFlight.remove(cid);
    save();
    emit removed(cid);
}

QList<OutboxEntry> Outbox::entriesOf(const QString &to, bool group) const
{
    QList<OutboxEntry> out;
    for (const OutboxEntry &e : m_entries)
        if (e.to == to && e.group == group)
            out.append(e);
    return out;
}

std::optional<OutboxEntry> Outbox::entry(const QString &cid) const
{
    const int i = indexOf(cid);
    return i < 0 ? std::nullopt : std::optional(m_entries.at(i));
}

void Outbox::flush()
{
    // Only the signed-in account's messages go with its token. Without a stored number
    // (a session not started through sign-in), those written in this run are its own.
    const auto me = prefs::freshPrefs().getString(Store::k(QStringLiteral("phone")));
    // An absent or empty stored phone counts as unknown.
    const bool known = me && !me->isEmpty();
    // Cids are gathered first, so the loop over m_entries has finished before trySend() changes
    // entries.
    QStringList due;
    for (const OutboxEntry &e : std::as_const(m_entries)) {
        // With a known phone, entries of another account stay untouched until that account signs
        // in.
        const bool mine = known ? e.from == *me : m_writtenHere.contains(e.cid);
        if (e.state == OutboxEntry::State::Pending && mine)
            due.append(e.cid);
    }
    // In the order they were written: one socket keeps them in that order.
    for (const QString &cid : std::as_const(due))
        trySend(cid);
}

void Outbox::trySend(const QString &cid)
{
    const int i = indexOf(cid);
    // Skips unknown cids, cids already awaiting an answer, and Failed entries, so a flush during a
    // send does not send twice.
    if (i < 0 || m_inFlight.contains(cid) || m_entries.at(i).state != OutboxEntry::State::Pending)
        return;
    const OutboxEntry &e = m_entries.at(i);
    SocketService::Outgoing out{e.from, e.to, e.group, e.text, e.replyTo, e.cid};
    // Not connected: the next connection sends it (flush()).
    const bool taken = SocketService::instance()->sendConfirmed(
        out, this, m_ackTimeoutMs, [this, cid](const std::optional<QJsonObject> &answer) {
            m_inFlight.remove(cid);
            if (answer)
                onAnswer(cid, *answer);
            else
                onNoAnswer(cid);
        });
    // A refused hand-over leaves tries unchanged, so being offline uses up no attempts.
    if (!taken)
        return;
    m_inFlight.insert(cid);
    // Counts sends handed over; with kMaxTries 3, the third send that gets no answer brings tries
    // to 3, and onNoAnswer() then fails the entry.
    ++m_entries[i].tries;
    save();
}

void Outbox::onAnswer(const QString &cid, const QJsonObject &answer)
{
    const int i = indexOf(cid);
    if (i < 0)
        return; // deleted meanwhile
    const QJsonValue ok = answer.value(QStringLiteral("ok"));
    // An object under "ok" is the server's stored record, and the entry leaves the outbox.
    if (ok.isObject()) {
        QJsonObject record = ok.toObject();
        // An older server answers without it; the screens match by cid.
        if (!record.contains(QStringLiteral("cid")))
            record.insert(QStringLiteral("cid"), cid);
        // Removed and saved before confirmed() is emitted, so slots no longer see the entry.
        m_entries.removeAt(i);
        save();
        emit confirmed(cid, record);
        return;
    }
    const QJsonValue error = answer.value(QStringLiteral("error"));
    // An answer with neither an "ok" object nor an "error" string is treated like no answer and
    // counts toward kMaxTries.
    if (!error.isString()) {
        onNoAnswer(cid);
        return;
    }
    qCInfo(lcOutbox) << "a message was refused:" << error.toString();
    // A refusal fails the entry at once, whatever its tries count.
    m_entries[i].state = OutboxEntry::State::Failed;
    m_entries[i].error = error.toString();
    save();
    emit changed(cid);
}

void Outbox::settle(const QString &cid, const QJsonObject &record)
{
    const int i = indexOf(cid);
    if (i < 0)
        return;
    m_entries.removeAt(i);
    // An answer arriving later finds no entry and does nothing.
    m_inFlight.remove(cid);
    save();
    emit confirmed(cid, record);
}

void Outbox::onNoAnswer(const QString &cid)
{
    const int i = indexOf(cid);
    if (i < 0)
        return;
    // Its fate is unknown: it stays pending and goes again on the next connection. A
    // connection that still looks alive is not used again for it: a frame lost on it is
    // one whose connection is about to fail, and sending more into it adds nothing.
    if (m_entries.at(i).tries < kMaxTries)
        return;
    // error stays empty here, which tells this failure apart from a server refusal.
    m_entries[i].state = OutboxEntry::State::Failed;
    save();
    emit changed(cid);
}

QString Outbox::cidOf(const QJsonObject &record)
{
    const QString id = json_body::idText(record.value(QStringLiteral("id")));
    // Only ids with the pending prefix count; a record whose id lacks it gives an empty cid even
    // when it carries "cid".
    return id.startsWith(QLatin1String(kPendingPrefix)) ? record.value(QStringLiteral("cid")).toString() : QString();
}

bool Outbox::isUnconfirmed(const QJsonObject &record)
{
    // Only a string is checked for, not whether it reads "pending" or "failed".
    return record.value(QLatin1String(kStateKey)).isString();
}

void Outbox::setFileForTesting(const QString &path)
{
    m_fileOverride = path;
}

void Outbox::setAckTimeoutMsForTesting(int ms)
{
    // A zero or negative value restores kAckTimeoutMs.
    m_ackTimeoutMs = ms > 0 ? ms : kAckTimeoutMs;
}

void Outbox::setClockForTesting(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void Outbox::reloadForTesting()
{
    m_entries.clear();
    m_inFlight.clear();
    m_writtenHere.clear();
    // Resetting the flag lets load() read the file again; with m_writtenHere emptied, flush()
    // without a stored phone sends none of the loaded entries.
    m_loaded = false;
    load();
}
