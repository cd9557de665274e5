#pragma once
// Accounts on the development server for the settings suites: the client's own session
// and the socket of another person's device.

#include "settings_fixture.h"

#include "dev_server.h"
#include "signin/sign_in.h"
#include "toolkit/completion.h"

#include <QCoroTask>

#include <socketio/client.h>

#include <QJsonObject>

#include <memory>

/// Signs phone in on the development server and starts the client's session with it
/// (stored keys, token, socket), at the server's address.
inline palvo::test::SignedIn signInClient(palvo::test::DevServer &server, const QString &phone,
                                          const QString &name)
{
    const palvo::test::SignedIn account = server.signIn(phone, name);
    config::setServerUrl(server.baseUrl());
    if (account.isValid())
        sign_in::startSession(account.phone, account.name, account.token);
    return account;
}

/// A socket of another account, as that person's device would hold it.
inline std::unique_ptr<sio::Client> otherSocket(const QString &baseUrl, const palvo::test::SignedIn &account)
{
    sio::Options options;
    options.url = baseUrl;
    options.auth = QJsonObject{{QStringLiteral("token"), account.token}};
    return std::make_unique<sio::Client>(options);
}

/// Keeps what a screen opened with a result answers once it closes.
inline QCoro::Task<> keepResult(QCoro::Task<tk::Result> task, std::optional<tk::Result> *out)
{
    *out = co_await std::move(task);
}

/// Ends the client's session without telling the server.
inline void endClientSession()
{
    Session::token.reset();
    SocketService::instance()->disconnect();
}
