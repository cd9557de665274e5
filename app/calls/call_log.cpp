/*
 * Keeps the call history as one compact JSON string in the profile preferences, rereading and
 * rewriting the whole array on each add. A single process-wide CallLog object exists only to count
 * changes and emit changed(). Both add and clear go through it. Entry times come from a clock that
 * can be replaced.
 */
#include "calls/call_log.h"

#include "core/prefs.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCallLog, "palvo.calls.log")

namespace {

std::function<qint64()> &logClock()
{
    // Empty until setClockForTesting sets it; while empty, now() uses the system clock.
    static std::function<qint64()> c;
    return c;
}

qint64 now()
{
    return logClock() ? logClock()() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace

CallLog *CallLog::notifier()
{
    // Created on first use and never deleted; every static operation bumps this one instance.
    static CallLog *log = new CallLog;
    return log;
}

int CallLog::changes()
{
    return notifier()->m_changes;
}

void CallLog::bump()
{
    ++m_changes;
    emit changed(m_changes);
}

QString CallLog::key()
{
    return Store::k(QStringLiteral("call_log"));
}

void CallLog::setClockForTesting(std::function<qint64()> c)
{
    logClock() = std::move(c);
}

QList<QJsonObject> CallLog::all()
{
    const auto stored = prefs::freshPrefs().getString(key());
    if (!stored)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isArray())
        return {};
    QList<QJsonObject> entries;
    const QJsonArray array = doc.array();
    entries.reserve(array.size());
    for (const auto &value : array) {
        // One element that is not an object makes the whole stored value unreadable, so no entries
        // are returned.
        if (!value.isObject())
            return {};
        entries.append(value.toObject());
    }
    return entries;
}

void CallLog::add(const QString &phone, const QString &name, bool video, bool out, bool ok, int sec)
{
    QList<QJsonObject> entries = all();
    entries.prepend(QJsonObject{{QStringLiteral("phone"), phone},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("video"), video},
                                {QStringLiteral("out"), out},
                                {QStringLiteral("ok"), ok},
                                {QStringLiteral("sec"), sec},
                                {QStringLiteral("time"), now()}});
    // Prepend, then cut: with 200 entries stored, adding one drops the oldest.
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    QJsonArray array;
    for (const auto &e : std::as_const(entries))
        array.append(e);
    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    // On a failed write the count stays unchanged and changed() is not emitted.
    if (!prefs::freshPrefs().setString(key(), text)) {
        qCWarning(lcCallLog) << "a call could not be written to the history";
        return;
    }
    notifier()->bump();
}

void CallLog::clear()
{
    // The bump happens whatever remove does, even when nothing was stored.
    prefs::freshPrefs().remove(key());
    notifier()->bump();
}
