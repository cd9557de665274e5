#pragma once
// Whether the desktop prefers dark, for the "system" theme mode. Qt 6.4 has no
// colour-scheme API, so we read the desktop's own setting (GNOME color-scheme / GTK
// theme name, KDE colour scheme, GTK settings files) and fall back to light.

#include <QObject>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace tk {

class DarkModeWatcher : public QObject {
    Q_OBJECT
public:
    static DarkModeWatcher *instance();

    bool isDark() const { return m_dark; }
    /// Reads the preference again; emits changed() when it flipped.
    void refresh();
    /// Follows the desktop while on (the "system" theme mode); reads once when turned on.
    void setWatching(bool on);

    /// Seam: where the preference comes from (nothing = unknown, read as light).
    using Source = std::function<std::optional<bool>()>;
    void setSourceForTesting(Source source);

signals:
    void changed(bool dark);

private:
    explicit DarkModeWatcher(QObject *parent = nullptr);
    static std::optional<bool> readDesktop();

    Source m_source;
    bool m_dark = false;
    bool m_testSource = false;
    QFileSystemWatcher *m_files = nullptr;
    QTimer *m_poll = nullptr;
};

} // namespace tk
