#pragma once
// Shared bits of the runner suites: where the fake application lives and how to read
// what it recorded.

#include <QFile>
#include <QString>
#include <QStringList>

namespace runner_test {

inline QString smokeDataFolder() { return QStringLiteral(PALVO_TEST_SMOKE_DIR "/data"); }
inline QString noEntryDataFolder() { return QStringLiteral(PALVO_TEST_SMOKE_DIR "/noentry"); }
inline QString smokeProgram() { return QStringLiteral(PALVO_TEST_SMOKE_DIR "/Palvo"); }

inline QStringList readRecord(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

inline QStringList valuesOf(const QStringList &lines, const QString &key)
{
    QStringList values;
    for (const QString &l : lines) {
        if (l.startsWith(key + u'='))
            values << l.mid(key.size() + 1);
    }
    return values;
}

} // namespace runner_test
