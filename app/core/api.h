#pragma once
// The REST client and the session. Every request to the server but four goes through
// api::get / api::post, which add the bearer token and notice a rejected token.
// A status is never an error here: a reply with any status is a Reply; only a request
// that got no status at all (no connection, aborted, time limit) is a transport failure.

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace api {

/// Request headers by name. Reply headers are keyed by their lower-case name.
using Headers = QMap<QString, QString>;

struct Reply {
    int status = 0;
    Headers headers;
    QByteArray body;

    bool ok() const { return status >= 200 && status < 300; }
    /// A reply header by name, any case; empty when absent.
    QString header(const QString &name) const { return headers.value(name.toLower()); }
};

/// A reply, or the transport failure that prevented one.
struct Result {
    std::optional<Reply> reply;
    QString error; // why no reply came (only when reply is absent)

    explicit operator bool() const { return reply.has_value(); }
    const Reply *operator->() const { return &*reply; }
    const Reply &operator*() const { return *reply; }
    /// True when a reply arrived with a 2xx status.
    bool ok() const { return reply && reply->ok(); }
};

/// What a caller may add to one request.
struct Options {
    /// Bounds the whole request, from sending to the last byte; 0 for no limit. A request
    /// over its limit is aborted and reads as a transport failure.
    int limitMs = 0;
    /// Added to the request (after the caller's own headers, so these win).
    Headers headers;
    /// Bounds the reply's body; 0 for no limit. A reply declaring or sending more is
    /// aborted as soon as that is known (never read whole first) and reads as a transport
    /// failure.
    qint64 maxBytes = 0;
};

/// The address of a path on the server: config::serverUrl() + path. A full http(s)
/// address is taken as it stands; get and post send the session's token only to the
/// server's own origin.
QString url(const QString &path);

/// GET with Session::headers() only.
QCoro::Task<Result> get(QString path, Options options = {});
/// POST with Session::headers(headers) and the body as given (none when empty).
QCoro::Task<Result> post(QString path, Headers headers = {}, QByteArray body = {}, Options options = {});
/// POST of a JSON object, with "Content-Type: application/json".
QCoro::Task<Result> postJson(QString path, QJsonObject body, Options options = {});
/// POST with exactly options.headers: no session token, and a 401 ends nothing (the
/// requests made before a session exists, and the log-out).
QCoro::Task<Result> postUnsigned(QString path, QByteArray body, Options options = {});

/// The outcome of uploadRaw: the stored name, or why there is none.
struct Upload {
    enum class Failure {
        None,         // stored: name is set
        Refused,      // the server answered, but not with a stored name ("Could not send")
        NoConnection, // no answer, or one that is no stored name ("Could not connect to the server")
    };
    Failure failure = Failure::None;
    QString name;  // the storedName
    QString error; // Refused: the server's "error" text, empty when it gave none

    explicit operator bool() const { return failure == Failure::None; }
};

/// POSTs bytes as they are to "/upload_raw?ext=" + ext (query-encoded), as
/// application/octet-stream with the session's token.
QCoro::Task<Upload> uploadRaw(QByteArray bytes, QString ext, Options options = {});

/// The address of an uploaded file, fetched without a token.
QString uploadUrl(const QString &storedName);

/// The one network access manager of the REST layer; replies belong to it, not to screens.
QNetworkAccessManager *network();

} // namespace api

/// The JSON body of a refused request: {"error": text}.
struct ErrorReply {
    QString error;

    /// The "error" text of a body, or nothing when the body is not a JSON object with a text "error".
    static std::optional<ErrorReply> parse(const QByteArray &body);
    /// The "error" text, or fallback.
    static QString textOr(const QByteArray &body, const QString &fallback);
};

/// The signed-in session (process-wide).
class Session {
public:
    /// The bearer token; absent when signed out.
    static std::optional<QString> token;
    /// The reaction to a rejected token (the entry installs the forced log-out).
    static std::function<void()> onUnauthorized;
    /// The once flag: set by unauthorized(), cleared only when a session starts.
    static bool unauthorizedHandled;

    /// A copy of given plus "Authorization: Bearer <token>" when a token is set (it
    /// replaces any given Authorization header, whatever its case).
    static api::Headers headers(const api::Headers &given = {});
    /// Runs onUnauthorized at most once per session.
    static void unauthorized();
    /// Ends the session: clears the token, closes the socket, tells the server (bounded
    /// by logoutLimitMs(), reply ignored) and forgets the stored session.
    static QCoro::Task<> logout();

    /// Seam: the time limit of the log-out request (5 s).
    static int logoutLimitMs();
    static void setLogoutLimitMs(int ms);
};
