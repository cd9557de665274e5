#include "core/sticker_store.h"

#include "core/documents.h"
#include "core/json_body.h"
#include "core/prefs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace emoji_panel {

namespace {

const QString kPackPrefix = QStringLiteral("pack_");

std::function<qint64()> &clock()
{
    static std::function<qint64()> c;
    return c;
}

qint64 now()
{
    return clock() ? clock()() : QDateTime::currentMSecsSinceEpoch();
}

/// One counter for the process. It starts at a random value, so two processes of one
/// profile saving in the same millisecond are unlikely to pick the same name (and the
/// write refuses to replace a file if they do).
qint64 &saveCounter()
{
    static qint64 counter = QRandomGenerator::global()->bounded(1000000);
    return counter;
}

QString rootPath()
{
    const QString name = Store::profilePrefix.isEmpty() ? QStringLiteral("stickers")
                                                        : QStringLiteral("stickers_") + Store::profilePrefix;
    return QDir(documents::folder()).filePath(name);
}

QString packPath(const QString &id)
{
    const QString root = rootPath();
    return id.isEmpty() ? root : QDir(root).filePath(kPackPrefix + packId(id));
}

QString stagingPath(const QString &id)
{
    return QDir(rootPath()).filePath(QStringLiteral("staging_") + packId(id));
}

/// Removes a folder, or the link standing for one (never what it points at).
void removeFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

QString ensureFolder(const QString &path)
{
    if (QFileInfo(path).isDir() || QDir().mkpath(path))
        return path;
    return {};
}

bool isStickerFile(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("\\.(png|jpe?g|webp|gif)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(path).hasMatch();
}

/// The sticker files directly in folder (links followed), sorted by full path.
QStringList stickerFiles(const QString &folder, bool newestFirst)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        const QString path = dir.filePath(name);
        if (isStickerFile(path))
            out.append(path);
    }
    std::sort(out.begin(), out.end());
    if (newestFirst)
        std::reverse(out.begin(), out.end());
    return out;
}

QString packNamesKey()
{
    return Store::k(QStringLiteral("sticker_pack_names"));
}

QMap<QString, QString> packNames()
{
    QMap<QString, QString> out;
    const auto stored = prefs::freshPrefs().getString(packNamesKey());
    if (!stored)
        return out;
    const auto doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject())
        return out;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), json_body::asText(it.value()));
    return out;
}

QString savedExtension(const QString &ext)
{
    static const QStringList kept{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp"), QStringLiteral("gif")};
    return kept.contains(ext) ? ext : QStringLiteral("png");
}

} // namespace

QString packId(const QString &id)
{
    QString out = id;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (!keep)
            c = u'_';
    }
    return out;
}

QCoro::Task<QString> stickerDirectory()
{
    co_return ensureFolder(rootPath());
}

QCoro::Task<QString> stickerPackDir(QString id)
{
    co_return ensureFolder(packPath(id));
}

namespace {

SavedSticker writeSticker(const QString &folder, const QByteArray &bytes, const QString &ext)
{
    const QString extension = savedExtension(ext);
    // Never replace a file: another process of this profile may have saved under the same
    // name within this millisecond. Take the next counter value instead. The bytes go to a
    // temporary name first (not a sticker name, so no list shows it) and are renamed in
    // place whole: a kill never leaves a torn picture.
    const qint64 ms = now();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("%1_%2.%3").arg(ms).arg(saveCounter()++).arg(extension));
        if (QFileInfo::exists(path))
            continue;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return SavedSticker{{}, file.errorString()};
        if (file.write(bytes) != bytes.size() || !file.commit()) {
            const QString error = file.errorString();
            file.cancelWriting();
            return SavedSticker{{}, error};
        }
        return SavedSticker{path, {}};
    }
    return SavedSticker{{}, QStringLiteral("no free file name in %1").arg(folder)};
}

} // namespace

QCoro::Task<SavedSticker> saveSticker(QByteArray bytes, QString ext, QString pack)
{
    const QString folder = co_await stickerPackDir(pack);
    if (folder.isEmpty())
        co_return SavedSticker{{}, QStringLiteral("could not create the folder %1").arg(packPath(pack))};
    co_return writeSticker(folder, bytes, ext);
}

QCoro::Task<QString> beginStagedPack(QString id)
{
    if (packId(id).isEmpty())
        co_return QString();
    const QString root = co_await stickerDirectory();
    if (root.isEmpty())
        co_return QString();
    const QString path = stagingPath(id);
    removeFolder(path);
    co_return ensureFolder(path);
}

QCoro::Task<SavedSticker> saveStagedSticker(QByteArray bytes, QString ext, QString id)
{
    const QString folder = stagingPath(id);
    if (packId(id).isEmpty() || !QFileInfo(folder).isDir())
        co_return SavedSticker{{}, QStringLiteral("no staging folder %1").arg(folder)};
    co_return writeSticker(folder, bytes, ext);
}

QCoro::Task<bool> commitStagedPack(QString id)
{
    const QString staged = stagingPath(id);
    if (packId(id).isEmpty() || !QFileInfo(staged).isDir() || QFileInfo(staged).isSymLink())
        co_return false;
    const QString target = packPath(id);
    // Move the earlier copy aside first, so a failed swap can put it back.
    const QString aside = staged + QStringLiteral(".old");
    removeFolder(aside);
    const bool hadEarlier = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
    if (hadEarlier && !QDir().rename(target, aside))
        co_return false;
    if (!QDir().rename(staged, target)) {
        if (hadEarlier)
            QDir().rename(aside, target);
        co_return false;
    }
    removeFolder(aside);
    co_return true;
}

QCoro::Task<> dropStagedPack(QString id)
{
    if (!packId(id).isEmpty())
        removeFolder(stagingPath(id));
    co_return;
}

QCoro::Task<StickerPacks> loadStickerPacks()
{
    const QString root = co_await stickerDirectory();
    if (root.isEmpty() || !QFileInfo(root).isReadable())
        co_return StickerPacks{{}, QStringLiteral("cannot read the sticker folder %1").arg(rootPath())};
    const auto names = packNames();

    StickerPacks out;
    out.packs.append(StickerPackInfo{{}, QStringLiteral("My stickers"), stickerFiles(root, true)});

    QList<StickerPackInfo> packs;
    const QDir dir(root);
    for (const QString &name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort)) {
        if (!name.startsWith(kPackPrefix))
            continue;
        const QString id = name.mid(kPackPrefix.size());
        QStringList files = stickerFiles(dir.filePath(name), false);
        if (files.isEmpty())
            continue;
        packs.append(StickerPackInfo{id, names.value(id, id), std::move(files)});
    }
    std::stable_sort(packs.begin(), packs.end(), [](const StickerPackInfo &a, const StickerPackInfo &b) {
        return a.name.toLower() < b.name.toLower();
    });
    out.packs += packs;
    co_return out;
}

QCoro::Task<> registerStickerPack(QString id, QString name)
{
    auto names = packNames();
    names.insert(packId(id), name);
    QJsonObject object;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        object.insert(it.key(), it.value());
    prefs::freshPrefs().setString(packNamesKey(),
                                  QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    co_return;
}

QCoro::Task<> clearStickerPack(QString id)
{
    // A stray folder named just "pack_" lists with the id "", which is My stickers: the
    // root itself. Clearing it would delete every sticker of the profile.
    if (packId(id).isEmpty())
        co_return;
    // A pack folder may be a link (listing follows links): remove the link, never what it
    // points at.
    removeFolder(packPath(id));
    co_return;
}

void setClockForTesting(std::function<qint64()> msSinceEpoch)
{
    clock() = std::move(msSinceEpoch);
}

void setSaveCounterForTesting(qint64 next)
{
    saveCounter() = next;
}

} // namespace emoji_panel
