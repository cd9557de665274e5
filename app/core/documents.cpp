/*
 * Answers the system documents folder, or the test folder when one is set and non-empty; the
 * override lives in a function-local static.
 */
#include "core/documents.h"

#include <QStandardPaths>

namespace documents {

namespace {
QString &testFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString folder()
{
    if (!testFolder().isEmpty())
        return testFolder();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setFolderForTesting(const QString &folder)
{
    testFolder() = folder;
}

} // namespace documents
