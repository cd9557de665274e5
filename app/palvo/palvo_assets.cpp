#include "palvo/palvo_assets.h"

#include "core/app_host.h"
#include "palvo/host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>

namespace palvo_assets {

QString path(const QString &relative)
{
    if (auto *host = appHost())
        return host->assetPath(relative);
    const QString source = qEnvironmentVariable("PALVO_SOURCE_DIR");
    if (!source.isEmpty()) {
        const QString candidate = QDir(source).filePath(QStringLiteral("assets/") + relative);
        if (QFile::exists(candidate))
            return candidate;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/palvo_assets/") + relative;
}

QPixmap pixmap(const QString &relative)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(relative);
    if (it == cache.end())
        it = cache.insert(relative, QPixmap(path(relative)));
    return *it;
}

} // namespace palvo_assets
