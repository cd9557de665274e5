#pragma once
// What the benchmarks that run the real program share: the program of this build, a
// profile folder of its own (HOME and the XDG folders) with the preferences a sign-in
// leaves, and the development server on a free loopback port over a data folder seeded by
// server/bench/seed_chats.js.

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace palvo::bench {

/// The source tree: $PALVO_SOURCE_DIR, else the one this program was built from.
QString sourceDir();
/// bin/Palvo of this build (the program's folder is tests/bin), or path when it is given.
QString programPath(const QString &path = {});
int freePort();

/// The program's environment for a profile folder: HOME and the XDG folders inside it,
/// QT_QPA_PLATFORM offscreen unless set, and no debug or info logging.
QProcessEnvironment profileEnvironment(const QString &profile);
/// Writes the preferences file the program reads (the organisation's folder) with values.
bool writePreferences(const QString &profile, const QJsonObject &values);

/// The development server over a seeded data folder, stopped when this goes.
class SeededServer {
public:
    SeededServer() = default;
    ~SeededServer();
    SeededServer(const SeededServer &) = delete;
    SeededServer &operator=(const SeededServer &) = delete;

    /// Seeds dataDir with seed_chats.js and seedArgs (--chats 1000, ...), then starts the
    /// server on it. False, with error set, when either fails.
    bool start(const QString &dataDir, const QStringList &seedArgs, QString *error);
    QString url() const { return m_url; }
    /// The seeded account: phone, name and a session token.
    QJsonObject me() const { return m_me; }
    /// The preferences of a client signed in as me on this server, plus extra.
    QJsonObject signedInPreferences(const QJsonObject &extra = {}) const;

private:
    QProcess m_server;
    QString m_url;
    QJsonObject m_me;
};

} // namespace palvo::bench
