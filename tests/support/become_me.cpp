#include "become_me.h"

#include "core/api.h"
#include "core/config.h"
#include "core/prefs.h"
#include "core/socket_service.h"

#include <QTest>

namespace palvo::test {

bool becomeMe(const SignedIn &who, const QString &serverUrl, const QString &restUrl, int timeoutMs)
{
    prefs::freshPrefs().setString(Store::k(QStringLiteral("phone")), who.phone);
    config::setServerUrl(serverUrl);
    Session::token = who.token;
    Session::unauthorizedHandled = false;
    // A new session: the last account's socket goes, and the next connection is a first one.
    SocketService::instance()->disconnect();
    SocketService::instance()->connect(who.token);
    const bool ready = QTest::qWaitFor([] { return SocketService::instance()->canSend(); }, timeoutMs);
    if (!restUrl.isEmpty())
        config::setServerUrl(restUrl);
    return ready;
}

} // namespace palvo::test
