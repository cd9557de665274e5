#pragma once
// The history of one-to-one calls on this machine: a JSON array of entries under the
// profile's "call_log" preference, newest first, at most 200.
//
// Entry keys: "phone", "name", "video", "out" (placed by us), "ok" (connected when it
// ended), "sec" (connected seconds), "time" (when it was written, ms since the epoch).

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>

class CallLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 200;

    /// Puts a new entry at the front and drops what falls past the limit. A failed read
    /// or write loses this entry silently; only a stored entry counts as a change.
    static void add(const QString &phone, const QString &name, bool video, bool out, bool ok, int sec);
    /// The entries, newest first; empty when nothing is stored or the stored value is not
    /// an array of objects.
    static QList<QJsonObject> all();
    /// Removes the history.
    static void clear();

    /// Counts every stored add and every clear; changed() tells listeners.
    static int changes();
    static CallLog *notifier();
    /// The profile's preference key.
    static QString key();

    /// Seam: the clock the entries' "time" comes from.
    static void setClockForTesting(std::function<qint64()> clock);

signals:
    void changed(int changes);

private:
    CallLog() = default;
    void bump();
    int m_changes = 0;
};
