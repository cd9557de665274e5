#pragma once
// Outbox: every message I send, from the moment it is written until the server has
// confirmed it. Each gets a client id ("cid", 128 random bits) and goes out asking for an
// acknowledgement; the server stores a cid once, so a message is sent again, with the
// same cid, whenever its fate is unknown: no answer within kAckTimeoutMs, the connection
// gone, the program ended. It is sent again on the next connection of the socket, at
// most kMaxTries times in all; after that, or after the server refused it, it stays as
// "not sent" until the user tries again or deletes it.
//
// The entries live in a file beside the preferences (one per profile), replaced
// atomically on every change, so pending messages survive a restart and go out once the
// account is signed in again. Screens show an entry as a bubble (record()) and replace it
// by the server's record on confirmed().
//
// Everything runs on the UI thread.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

struct OutboxEntry {
    enum class State { Pending, Failed };

    QString cid;
    QString from;
    /// The peer's phone, or the group's id when group is set.
    QString to;
    bool group = false;
    QString text;
    std::optional<QString> replyTo;
    /// What the pending bubble shows of the quoted message ("replyFrom", "replyName",
    /// "replyText"), as the server's record will.
    QJsonObject replyFields;
    qint64 time = 0;
    /// How many times it went out without an answer.
    int tries = 0;
    State state = State::Pending;
    /// The server's reason for a refusal; empty otherwise.
    QString error;

    /// The message as a bubble shows it: "id" is "pending-" + cid, "sendState" is
    /// "pending" or "failed", and the keys of a server record.
    QJsonObject record() const;
    QJsonObject toJson() const;
    static std::optional<OutboxEntry> fromJson(const QJsonObject &object);
};

class Outbox : public QObject {
    Q_OBJECT
public:
    static Outbox *instance();

    static constexpr int kAckTimeoutMs = 10000;
    static constexpr int kMaxTries = 3;
    /// The record key a bubble of the outbox carries: "pending" or "failed".
    static constexpr const char *kStateKey = "sendState";

    /// Adds a message (cid, time and state are filled in) and sends it when the socket is
    /// connected. changed() has told the screens before this returns. Returns the cid.
    QString send(OutboxEntry entry);
    /// "Try again": a message that was not sent goes out anew, with its cid.
    void retry(const QString &cid);
    /// "Delete": the message is dropped; one on its way may still be stored by the server.
    void remove(const QString &cid);

    QList<OutboxEntry> entries() const { return m_entries; }
    /// The entries of one conversation, oldest first.
    QList<OutboxEntry> entriesOf(const QString &to, bool group) const;
    std::optional<OutboxEntry> entry(const QString &cid) const;

    /// The server holds cid already (a history carries record): the entry goes as if
    /// confirmed. Nothing when there is no such entry.
    void settle(const QString &cid, const QJsonObject &record);

    /// Sends every pending entry of the signed-in account (the stored "phone"; without
    /// one, the entries written in this run) that is not on its way already. Runs on every
    /// connection of the socket.
    void flush();

    /// The cid of a bubble record of the outbox, or empty.
    static QString cidOf(const QJsonObject &record);
    /// Whether a record is a bubble of the outbox (pending or failed).
    static bool isUnconfirmed(const QJsonObject &record);

    // Seams for tests.
    /// Reads the entries from path instead (empty: the profile's file again).
    void setFileForTesting(const QString &path);
    QString filePath() const;
    void setAckTimeoutMsForTesting(int ms);
    int ackTimeoutMs() const { return m_ackTimeoutMs; }
    void setClockForTesting(std::function<qint64()> clock);
    /// Forgets every entry in memory (not in the file) and reads the file again, as a
    /// restart does.
    void reloadForTesting();

signals:
    /// An entry was added or its state changed (pending, failed).
    void changed(const QString &cid);
    /// The server stored it: record is its stored copy (with "cid").
    void confirmed(const QString &cid, const QJsonObject &record);
    /// The user deleted it.
    void removed(const QString &cid);

private:
    explicit Outbox(QObject *parent = nullptr);
    void load();
    void save() const;
    void trySend(const QString &cid);
    void onAnswer(const QString &cid, const QJsonObject &answer);
    void onNoAnswer(const QString &cid);
    int indexOf(const QString &cid) const;
    qint64 now() const;

    QList<OutboxEntry> m_entries;
    QSet<QString> m_inFlight;
    QSet<QString> m_writtenHere; // cids sent from this run
    QString m_fileOverride;
    int m_ackTimeoutMs = kAckTimeoutMs;
    std::function<qint64()> m_clock;
    bool m_loaded = false;
};
