// The REST client and the session: headers, status versus transport failure, redirects
// with the token, the once-only rejected-token rule, and log-out.
#include "core/api.h"
#include "core/config.h"
#include "http_stub.h"
#include "stream_server.h"
#include "core/prefs.h"
#include "prefs_sandbox.h"
#include "core/socket_service.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Registers both types with the meta-type system so they can serve as QTest data columns.
Q_DECLARE_METATYPE(api::Headers)
Q_DECLARE_METATYPE(api::Upload::Failure)

class TestApi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefs.isValid());
    }

    // Each test gets fresh prefs and a new stub, with the server URL pointing at it. There is no
    // token, the rejected-token rule is re-armed and the logout limit is back to 5000 ms, which
    // logoutAgainstAServerThatNeverAnswersIsBounded checks before changing it.
    void init()
    {
        m_prefs.fresh();
        m_stub = std::make_unique<HttpStub>();
        config::setServerUrl(m_stub->url());
        Session::token.reset();
        Session::unauthorizedHandled = false;
        m_reactions = 0;
        // Counts the session's reactions to a rejected token; the once-only tests compare this
        // count.
        Session::onUnauthorized = [this] { ++m_reactions; };
        Session::setLogoutLimitMs(5000);
    }

    // Signed out, the given headers pass through untouched. With a token, any Authorization,
    // matched in any letter case, is replaced by "Bearer <token>" under the name Authorization. An
    // empty but present token still counts: it yields "Bearer ".
    void headers_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<api::Headers>("given");
        QTest::addColumn<api::Headers>("expected");
        const std::optional<QString> none;
        const std::optional<QString> tok(QStringLiteral("t1"));
        QTest::newRow("signed out, nothing given") << none << api::Headers{} << api::Headers{};
        QTest::newRow("signed out keeps a given Authorization")
            << none << api::Headers{{"Authorization", "Basic x"}} << api::Headers{{"Authorization", "Basic x"}};
        QTest::newRow("token added to given headers")
            << tok << api::Headers{{"Content-Type", "application/json"}}
            << api::Headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer t1"}};
        QTest::newRow("token replaces a given Authorization")
            << tok << api::Headers{{"Authorization", "Basic x"}} << api::Headers{{"Authorization", "Bearer t1"}};
        QTest::newRow("token replaces it in any case")
            << tok << api::Headers{{"authorization", "Basic x"}} << api::Headers{{"Authorization", "Bearer t1"}};
        QTest::newRow("empty stored token still counts as set")
            << std::optional<QString>(QString()) << api::Headers{} << api::Headers{{"Authorization", "Bearer "}};
    }

    void headers()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(api::Headers, given);
        QFETCH(api::Headers, expected);
        Session::token = token;
        QCOMPARE(Session::headers(given), expected);
    }

    // A 404 is a reply: the result is true but not ok. Its headers are found by lower-case name
    // and its error text is readable. After the stub is destroyed, a request to its old address
    // has no reply at all, and the result carries an error text.
    void statusIsAReplyAndNoConnectionIsAFailure()
    {
        Session::token = QStringLiteral("tok");
        m_stub->setHandler([](const StubRequest &) {
            // The fields are status, body and extra headers, in StubResponse's order.
            return StubResponse{404, R"({"error":"No such group"})", {{"X-Thing", "a"}}};
        });
        const auto result = QCoro::waitFor(api::post(QStringLiteral("/groups/9"),
                                                     {{"Content-Type", "application/json"}}, R"({"a":1})"));
        QVERIFY(result);
        QCOMPARE(result->status, 404);
        QVERIFY(!result.ok());
        QCOMPARE(result->header("x-thing"), QStringLiteral("a"));
        QCOMPARE(ErrorReply::textOr(result->body, QStringLiteral("fallback")), QStringLiteral("No such group"));
        const auto &request = m_stub->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/groups/9"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.body, QByteArray(R"({"a":1})"));

        // Nobody listens on the stub's port once it is gone.
        const QString gone = m_stub->url();
        m_stub.reset();
        config::setServerUrl(gone);
        const auto failed = QCoro::waitFor(api::get(QStringLiteral("/chats")));
        QVERIFY(!failed);
        QVERIFY(!failed.error.isEmpty());
    }

    // With an empty body, the request must carry no Content-Type while still carrying the token.
    void postWithoutBodyCarriesNoContentType()
    {
        Session::token = QStringLiteral("t1");
        const auto result = QCoro::waitFor(api::post(QStringLiteral("/link/request"), {}, {}));
        QVERIFY(result);
        QCOMPARE(m_stub->requests().size(), 1);
        const auto &request = m_stub->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.body.isEmpty());
        QVERIFY(!request.headers.contains("content-type"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer t1"));
    }

    // textOr gives the "error" field only when the body parses as a JSON object and that field is
    // a string. Every other shape gives the fallback.
    void errorReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("error text") << QByteArray(R"({"error":"Too many"})") << "Too many";
        QTest::newRow("not JSON") << QByteArray("<html>") << "fallback";
        QTest::newRow("not an object") << QByteArray(R"(["error"])") << "fallback";
        QTest::newRow("no error") << QByteArray(R"({"ok":true})") << "fallback";
        QTest::newRow("error not a text") << QByteArray(R"({"error":5})") << "fallback";
    }

    void errorReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QCOMPARE(ErrorReply::textOr(body, QStringLiteral("fallback")), shown);
    }

    // The stub answers 302 to another stub's address. The other stub must get no request at all,
    // and the result must not be ok.
    void tokenIsNotForwardedToAnotherOrigin()
    {
        HttpStub other;
        m_stub->setHandler([&](const StubRequest &) {
            return StubResponse{302, {}, {{"Location", other.url().toUtf8() + "/steal"}}};
        });
        Session::token = QStringLiteral("secret");
        const auto result = QCoro::waitFor(api::get(QStringLiteral("/profile")));
        // Gives any follow-up request time to reach the other stub before checking that it got
        // none.
        QTest::qWait(50);
        QVERIFY(other.requests().isEmpty());
        QVERIFY(!result.ok());
    }

    // A full address on another origin is fetched without the session: the token never
    // leaves for another host, and that host's 401 cannot end the session.
    void fullAddressOfAnotherOriginCarriesNoToken_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("the server's own origin") << true;
        QTest::newRow("another origin") << false;
    }
    // On the server's own origin, the full address is signed: the token replaces "mine" and the
    // 401 causes one reaction. On another origin, the given header goes out as is and the 401
    // causes none.
    void fullAddressOfAnotherOriginCarriesNoToken()
    {
        QFETCH(bool, sameOrigin);
        HttpStub other;
        HttpStub &target = sameOrigin ? *m_stub : other;
        target.setHandler([](const StubRequest &) { return StubResponse{401, {}, {}}; });
        Session::token = QStringLiteral("secret");
        const auto result = QCoro::waitFor(
            api::post(target.url() + QStringLiteral("/x"), {{QStringLiteral("Authorization"), QStringLiteral("mine")}}));
        QVERIFY(result);
        QCOMPARE(result->status, 401);
        QCOMPARE(target.requests().size(), 1);
        QCOMPARE(target.requests().at(0).headers.value("authorization"),
                 sameOrigin ? QByteArray("Bearer secret") : QByteArray("mine"));
        QCOMPARE(m_reactions, sameOrigin ? 1 : 0);
    }

    // Both requests are held, so both are in flight when the 401s arrive together. Only one
    // reaction happens, and the flag stays set.
    void twoRejectionsAtOnceReactOnce()
    {
        Session::token = QStringLiteral("t1");
        m_stub->setHandler([](const StubRequest &) { return std::nullopt; });
        auto first = api::get(QStringLiteral("/chats"));
        auto second = api::get(QStringLiteral("/groups"));
        QTRY_COMPARE(m_stub->heldCount(), 2);
        m_stub->respondHeld(StubResponse{401, R"({"error":"unauthorized"})"});
        const auto a = QCoro::waitFor(first);
        const auto b = QCoro::waitFor(second);
        QCOMPARE(a->status, 401);
        QCOMPARE(b->status, 401);
        QCOMPARE(m_reactions, 1);
        QVERIFY(Session::unauthorizedHandled);
    }

    // The first 401 sets the flag, and the second is then ignored. A new token with the flag
    // cleared re-arms the rule, so the next 401 counts again.
    void signInReArmsTheRule()
    {
        Session::token = QStringLiteral("t1");
        m_stub->setHandler([](const StubRequest &) { return StubResponse{401}; });
        QCoro::waitFor(api::get(QStringLiteral("/chats")));
        QCoro::waitFor(api::get(QStringLiteral("/chats")));
        QCOMPARE(m_reactions, 1);
        // A new sign-in: new token, flag cleared.
        Session::token = QStringLiteral("t2");
        Session::unauthorizedHandled = false;
        QCoro::waitFor(api::get(QStringLiteral("/chats")));
        QCOMPARE(m_reactions, 2);
    }

    // The request went out with "old" but is answered after the token became "new". Its 401
    // belongs to the old session, so there is no reaction and the flag stays clear.
    void lateRejectionOfAnOldTokenDoesNothing()
    {
        Session::token = QStringLiteral("old");
        m_stub->setHandler([](const StubRequest &) { return std::nullopt; });
        auto pending = api::get(QStringLiteral("/chats"));
        QTRY_COMPARE(m_stub->heldCount(), 1);
        // Signed out and in again while the request was on its way.
        Session::token = QStringLiteral("new");
        Session::unauthorizedHandled = false;
        m_stub->respondHeld(StubResponse{401});
        const auto result = QCoro::waitFor(pending);
        QCOMPARE(result->status, 401);
        QCOMPARE(m_reactions, 0);
        QVERIFY(!Session::unauthorizedHandled);
    }

    // With no token, the request carries no Authorization and its 401 causes no reaction.
    void rejectionWhileSignedOutDoesNothing()
    {
        m_stub->setHandler([](const StubRequest &) { return StubResponse{401}; });
        QCoro::waitFor(api::get(QStringLiteral("/chats")));
        QCOMPARE(m_reactions, 0);
        QVERIFY(m_stub->requests().at(0).headers.value("authorization").isEmpty());

        // Sent without a token, answered after a sign-in: not this session's rejection.
        m_stub->setHandler([](const StubRequest &) { return std::nullopt; });
        auto pending = api::get(QStringLiteral("/chats"));
        QTRY_COMPARE(m_stub->heldCount(), 1);
        // The token appears only after the request was sent unsigned, so its 401 still causes no
        // reaction.
        Session::token = QStringLiteral("t");
        m_stub->respondHeld(StubResponse{401});
        QCoro::waitFor(pending);
        QCOMPARE(m_reactions, 0);
    }

    // Logout posts /logout signed with the old token and an empty body. It then clears the token,
    // the stored token and phone, and the socket, and keeps other prefs such as lang.
    void logoutSendsTheOldTokenAndForgetsTheSession()
    {
        prefs::freshPrefs().setString(QStringLiteral("token"), QStringLiteral("t9"));
        prefs::freshPrefs().setString(QStringLiteral("phone"), QStringLiteral("4915550001"));
        prefs::freshPrefs().setString(QStringLiteral("lang"), QStringLiteral("ta"));
        Session::token = QStringLiteral("t9");
        QCoro::waitFor(Session::logout());
        QVERIFY(!Session::token);
        QCOMPARE(m_stub->requests().size(), 1);
        const auto &request = m_stub->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/logout"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer t9"));
        QVERIFY(request.body.isEmpty());
        // No body means no content type either: the server reads the request as empty.
        QVERIFY(!request.headers.contains("content-type"));
        QVERIFY(!prefs::freshPrefs().containsKey(QStringLiteral("token")));
        QVERIFY(!prefs::freshPrefs().containsKey(QStringLiteral("phone")));
        QCOMPARE(prefs::freshPrefs().getString(QStringLiteral("lang")), QStringLiteral("ta"));
        QVERIFY(!SocketService::instance()->socket());
        // Logging out does not re-arm the rule.
        Session::unauthorizedHandled = true;
        QCoro::waitFor(Session::logout());
        QVERIFY(Session::unauthorizedHandled);
        QCOMPARE(m_stub->requests().size(), 1); // no token: no request
    }

    void logoutAgainstAServerThatNeverAnswersIsBounded()
    {
        QCOMPARE(Session::logoutLimitMs(), 5000);
        // With a 400 ms limit and a stub that never answers, logout must still return and clear
        // the stored token. The 350 ms lower bound leaves room for timer slack below 400.
        Session::setLogoutLimitMs(400);
        m_stub->setHandler([](const StubRequest &) { return std::nullopt; });
        prefs::freshPrefs().setString(QStringLiteral("token"), QStringLiteral("t9"));
        Session::token = QStringLiteral("t9");
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(Session::logout());
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(clock.elapsed() >= 350);
        QCOMPARE(m_stub->heldCount(), 1);
        QVERIFY(!prefs::freshPrefs().containsKey(QStringLiteral("token")));
    }

    // The limit bounds the whole request, the options' headers go out beside the token.
    void optionsBoundTheRequestAndAddHeaders()
    {
        // A 300 ms limit aborts a GET that is never answered and gives an error text. The 250–2000
        // ms window allows for timer slack.
        Session::token = QStringLiteral("t1");
        m_stub->setHandler([](const StubRequest &) { return std::nullopt; }); // never answers
        api::Options options;
        options.limitMs = 300;
        options.headers.insert(QStringLiteral("User-Agent"), QStringLiteral("PalvoTest/1"));
        QElapsedTimer clock;
        clock.start();
        const auto held = QCoro::waitFor(api::get(QStringLiteral("/sticker_search?q=x"), options));
        QVERIFY(!held);
        QVERIFY(!held.error.isEmpty());
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_stub->requests().size(), 1);
        QCOMPARE(m_stub->requests().at(0).headers.value("user-agent"), QByteArray("PalvoTest/1"));
        QCOMPARE(m_stub->requests().at(0).headers.value("authorization"), QByteArray("Bearer t1"));
        m_stub->respondHeld(StubResponse{200, "late"}); // a late answer to an aborted reply is harmless
        QTest::qWait(20);

        // A post: given headers, the options' over them, the token over both.
        m_stub->setHandler([](const StubRequest &) { return std::optional(StubResponse{200, "{}"}); });
        // The options' Content-Type overrides the given one, and the token overrides the options'
        // Authorization. X-Given, set only in the given headers, passes through.
        options.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
        options.headers.insert(QStringLiteral("Authorization"), QStringLiteral("Basic x"));
        const auto posted = QCoro::waitFor(
            api::post(QStringLiteral("/report"), {{"Content-Type", "application/json"}, {"X-Given", "1"}}, "b", options));
        QVERIFY(posted.ok());
        const auto &request = m_stub->requests().at(1);
        QCOMPARE(request.headers.value("content-type"), QByteArray("text/plain"));
        QCOMPARE(request.headers.value("x-given"), QByteArray("1"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer t1"));
    }

    // A byte limit refuses a body while it comes, never after reading it whole: a declared
    // length over it ends the request at the headers, a body without one once it passes it.
    void byteLimitAbortsTheReplyWhenPassed_data()
    {
        QTest::addColumn<QString>("serving");
        QTest::newRow("declared longer, body never sent") << "announce only";
        QTest::newRow("no length, grows past the limit") << "stream";
        QTest::newRow("within the limit") << "small";
    }
    void byteLimitAbortsTheReplyWhenPassed()
    {
        // The limit is 64 KiB (65536 bytes). A 60 KiB body passes whole. The stream server offers
        // 9 MiB and must fail with "larger than" well inside 5 s, though the time limit is 20 s.
        // In stream mode the client must leave after under 1 MiB has been sent.
        QFETCH(QString, serving);
        api::Options options;
        options.limitMs = 20000;
        options.maxBytes = 64 * 1024;
        if (serving == "small") {
            m_stub->answer(200, QByteArray(60 * 1024, 'x'));
            const auto small = QCoro::waitFor(api::get(QStringLiteral("/gif/small.gif"), options));
            QVERIFY(small.ok());
            QCOMPARE(small->body.size(), 60 * 1024);
            return;
        }
        StreamServer stream(serving == "stream" ? StreamServer::Mode::StreamWithoutLength : StreamServer::Mode::AnnounceOnly,
                            9 * 1024 * 1024);
        QElapsedTimer clock;
        clock.start();
        const auto big = QCoro::waitFor(api::get(stream.url(QStringLiteral("/gif/big.gif")), options));
        QVERIFY(!big);
        QVERIFY2(big.error.contains(QStringLiteral("larger than")), qPrintable(big.error));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        if (serving == "stream") {
            QTRY_VERIFY(stream.clientLeft);
            QVERIFY2(stream.sent < 1024 * 1024, qPrintable(QString::number(stream.sent)));
        }
    }

    // The object is sent with a JSON content type and the token. The body is compared as a parsed
    // object, so key order and spacing do not matter.
    void postJsonSendsTheObjectAsJson()
    {
        Session::token = QStringLiteral("t1");
        const auto result = QCoro::waitFor(api::postJson(QStringLiteral("/read"), QJsonObject{{"me", "91"}, {"other", "92"}}));
        QVERIFY(result.ok());
        const auto &request = m_stub->requests().at(0);
        QCOMPARE(request.path, QByteArray("/read"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer t1"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"me", "91"}, {"other", "92"}}));
    }

    // Unsigned requests carry only their own headers, and a 401 says nothing of the session.
    void unsignedPostCarriesNoTokenAndEndsNothing()
    {
        Session::token = QStringLiteral("t1");
        m_stub->setHandler([](const StubRequest &) { return std::optional(StubResponse{401, "{}"}); });
        api::Options options;
        options.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        const auto result = QCoro::waitFor(api::postUnsigned(QStringLiteral("/otp/verify"), "{}", options));
        QCOMPARE(result->status, 401);
        QVERIFY(!m_stub->requests().at(0).headers.contains("authorization"));
        QCOMPARE(m_stub->requests().at(0).headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(m_reactions, 0);
    }

    // Only 200 with a non-empty string name is stored. Any other status is Refused, with the
    // body's error text or an empty one. A 200 without a usable name counts as NoConnection.
    void uploadRaw_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<api::Upload::Failure>("failure");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        using F = api::Upload::Failure;
        QTest::newRow("stored") << 200 << QByteArray(R"({"name":"1700_ab.jpg"})") << F::None << "1700_ab.jpg" << "";
        QTest::newRow("too large") << 413 << QByteArray(R"x({"error":"File is too large (must be under 60 MB)"})x")
                                   << F::Refused << "" << "File is too large (must be under 60 MB)";
        QTest::newRow("refused without text") << 500 << QByteArray("<html>") << F::Refused << "" << "";
        QTest::newRow("only 200 stores") << 201 << QByteArray(R"({"name":"1700_ab.jpg"})") << F::Refused << "" << "";
        QTest::newRow("rejected token") << 401 << QByteArray(R"({"error":"unauthorized"})") << F::Refused << ""
                                        << "unauthorized";
        QTest::newRow("200 not JSON") << 200 << QByteArray("ok") << F::NoConnection << "" << "";
        QTest::newRow("200 without a name") << 200 << QByteArray(R"({"name":17})") << F::NoConnection << "" << "";
        QTest::newRow("200 empty name") << 200 << QByteArray(R"({"name":""})") << F::NoConnection << "" << "";
    }

    void uploadRaw()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(api::Upload::Failure, failure);
        QFETCH(QString, name);
        QFETCH(QString, error);
        Session::token = QStringLiteral("t1");
        m_stub->setHandler([&](const StubRequest &) { return std::optional(StubResponse{status, body}); });
        // The bytes include NUL, CR LF and 0xFF. The explicit length of 8 keeps the leading NUL
        // from ending the array, and the body must arrive unchanged.
        const QByteArray bytes("\x00\x01raw\r\n\xff", 8);
        // The extension's space and ampersand must be percent-encoded in the query, as %20 and
        // %26.
        const api::Upload upload = QCoro::waitFor(api::uploadRaw(bytes, QStringLiteral("jp g&x"), {}));
        QCOMPARE(upload.failure, failure);
        QCOMPARE(bool(upload), failure == api::Upload::Failure::None);
        QCOMPARE(upload.name, name);
        QCOMPARE(upload.error, error);
        const auto &request = m_stub->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/upload_raw?ext=jp%20g%26x"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer t1"));
        QCOMPARE(request.body, bytes);
    }

    // With no listener, the upload fails as NoConnection with an error text and an empty name.
    void uploadRawWithoutAConnection()
    {
        const QString gone = m_stub->url();
        m_stub.reset();
        config::setServerUrl(gone);
        const api::Upload upload = QCoro::waitFor(api::uploadRaw("x", QStringLiteral("png"), {}));
        QCOMPARE(upload.failure, api::Upload::Failure::NoConnection);
        QVERIFY(!upload);
        QVERIFY(!upload.error.isEmpty());
        QVERIFY(upload.name.isEmpty());
    }

    void uploadAddressEncodesTheNameAsOneSegment()
    {
        // The slash in the name is encoded as %2F, so the name stays a single path segment under
        // /uploads; the space becomes %20.
        config::setServerUrl(QStringLiteral("https://chat.example.org"));
        QCOMPARE(api::uploadUrl(QStringLiteral("17_a b/c.jpg")),
                 QStringLiteral("https://chat.example.org/uploads/17_a%20b%2Fc.jpg"));
    }

private:
    // fresh() in init gives each test empty prefs inside this sandbox.
    palvo::test::PrefsSandbox m_prefs;
    // A pointer, so tests can destroy the stub mid-test and leave its port with no listener.
    std::unique_ptr<HttpStub> m_stub;
    int m_reactions = 0;
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
