#pragma once
// A folder of preferences files for one suite, so no case sees what the last one saved.

#include <QString>
#include <QTemporaryDir>

namespace palvo::test {

/// Owns a temporary folder for the suite's lifetime. Constructing it turns on Qt's test
/// mode for standard paths; fresh() then gives each case its own empty preferences file.
class PrefsSandbox {
public:
    PrefsSandbox();

    PrefsSandbox(const PrefsSandbox &) = delete;
    PrefsSandbox &operator=(const PrefsSandbox &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    /// A path inside the folder, for files a case writes beside the preferences.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    /// Points the preferences at a new, not yet existing file in the folder and clears the
    /// profile prefix a previous case may have set. Returns the file's path.
    QString fresh();

private:
    QTemporaryDir m_dir;
    int m_fileNo = 0;
};

} // namespace palvo::test
