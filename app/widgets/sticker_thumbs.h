#pragma once
// Small pictures of local sticker files for the sticker grid and the pack bar: decoded at
// the size asked, off the UI thread, kept in a cache bounded in bytes.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

class StickerThumbs : public QObject {
    Q_OBJECT
public:
    static StickerThumbs *instance();

    /// The picture of path at most side×side device pixels, or a null image while it is
    /// being decoded (ready() follows) or when the file cannot be read (failed() tells).
    QImage get(const QString &path, int side);
    bool failed(const QString &path, int side) const;
    /// Forgets everything about path (the file was deleted).
    void forget(const QString &path);

signals:
    void ready(const QString &path);

private:
    StickerThumbs();
    static QString keyOf(const QString &path, int side);

    QCache<QString, QImage> m_cache;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};
