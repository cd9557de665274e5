// The entry points the engine resolves in app.so. No exception leaves them.
#include "core/app_host.h"
#include "start/main.h"
#include "start/my_app.h"
#include "palvo/host.h"
#include "core/socket_service.h"
#include "toolkit/navigator.h"

#include <QLoggingCategory>
#include <QStringList>

#include <exception>

Q_LOGGING_CATEGORY(lcEntry, "palvo.app.entry")

extern "C" Q_DECL_EXPORT int palvo_app_main(PalvoHost *host, int argc, const char *const *argv)
{
    try {
        if (!host)
            return 1;
        setAppHost(host);
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromUtf8(argv[i]);
        host->setRoot(appMain(arguments));
        return 0;
    } catch (const std::exception &e) {
        qCCritical(lcEntry) << "start failed:" << e.what();
    } catch (...) {
        qCCritical(lcEntry) << "start failed";
    }
    return 1;
}

extern "C" Q_DECL_EXPORT void palvo_app_shutdown()
{
    try {
        // The plug-ins and QApplication still live: drop what talks to them first.
        SocketService::instance()->dispose();
        tk::navigatorKey().install(nullptr);
        setAppHost(nullptr);
    } catch (...) {
        qCCritical(lcEntry) << "shutdown failed";
    }
}
