#pragma once
// The base of the suites that publish sticker packs: a development server whose sticker
// administrator is one of two accounts signed in on it, and the client acting as the
// administrator until a case says otherwise.

#include "core/api.h"
#include "core/config.h"
#include "core/documents.h"
#include "dev_server.h"
#include "prefs_sandbox.h"
#include "toolkit/navigator.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class StickerServerSuite : public QObject {
protected:
    /// In initTestCase: starts the server, gives the suite its preferences file and signs
    /// in both accounts; false when the server did not start or a sign-in failed.
    bool startServer()
    {
        m_server = std::make_unique<palvo::test::DevServer>(QStringList{QStringLiteral("--sticker-admin"), kAdmin});
        if (!m_server->isRunning())
            return false;
        m_prefs.fresh();
        m_adminToken = m_server->signIn(kAdmin, QStringLiteral("Ada")).token;
        m_userToken = m_server->signIn(kUser, QStringLiteral("Bo")).token;
        tk::Navigator::setAnimationsEnabled(false);
        return !m_adminToken.isEmpty() && !m_userToken.isEmpty();
    }
    QString serverError() const { return m_server ? m_server->errorText() : QString(); }

    /// In init: the client talks to the server as the administrator.
    void actAsAdmin()
    {
        config::setServerUrl(m_server->baseUrl());
        Session::token = m_adminToken;
    }

    /// In cleanupTestCase: signed out, documents back in their own folder.
    static void endSession()
    {
        Session::token.reset();
        documents::setFolderForTesting({});
    }

    static inline const QString kAdmin = QStringLiteral("4915100000201");
    static inline const QString kUser = QStringLiteral("4915100000202");

    palvo::test::PrefsSandbox m_prefs;
    std::unique_ptr<palvo::test::DevServer> m_server;
    QString m_adminToken;
    QString m_userToken;
};
