// The entry points the engine resolves in app.so.
#include "palvo/host.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QWidget>

#include <exception>

Q_LOGGING_CATEGORY(lcEntry, "palvo.app.entry")

extern "C" Q_DECL_EXPORT int palvo_app_main(PalvoHost *host, int argc, const char *const *argv)
{
    // Exceptions must not cross this C entry point: any thrown while building the root are logged
    // and turned into the return code 1.
    try {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromUtf8(argv[i]);
        auto *root = new QWidget;
        root->setObjectName(QStringLiteral("appRoot"));
        host->setRoot(root);
        return 0;
    } catch (const std::exception &e) {
        qCCritical(lcEntry) << "start failed:" << e.what();
    } catch (...) {
        qCCritical(lcEntry) << "start failed";
    }
    // Reached only after one of the catch blocks has run; 0 means the root widget reached the
    // host.
    return 1;
}

extern "C" Q_DECL_EXPORT void palvo_app_shutdown() {}
