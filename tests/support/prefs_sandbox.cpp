/*
 * Each fresh() call gives a new numbered file, prefs_1.json then prefs_2.json, in the sandbox's
 * temporary folder.
 */
#include "prefs_sandbox.h"

#include "core/prefs.h"

#include <QStandardPaths>

namespace palvo::test {

PrefsSandbox::PrefsSandbox()
{
    QStandardPaths::setTestModeEnabled(true);
}

QString PrefsSandbox::fresh()
{
    const QString path = m_dir.filePath(QStringLiteral("prefs_%1.json").arg(++m_fileNo));
    Store::profilePrefix.clear();
    prefs::setFilePathForTesting(path);
    return path;
}

} // namespace palvo::test
