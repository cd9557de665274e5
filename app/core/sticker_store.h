#pragma once
// The local sticker store: sticker images as plain files in a folder tree of its own under
// the documents folder, one tree per profile. The root holds "My stickers" (pack id "");
// each other pack on this device is a folder "pack_<id>" directly in the root. A registry
// in the preferences (Store::k("sticker_pack_names"), a JSON object text) gives packs
// their display names.
//
// Local pack ids: "" (My stickers), "k_<server id>" (community packs), "tg_<name>"
// (imported Telegram packs), "gif" (stickers saved from the GIF search).
//
// The routines are awaitable for their callers; the file work underneath is synchronous
// (sticker files are small). UI thread only.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace emoji_panel {

struct StickerPackInfo {
    QString id;        // "" for My stickers; else the sanitised id, read from the folder name
    QString name;      // "My stickers", the registered name, or the id when none is registered
    QStringList files; // full paths in display order
};

/// The new sticker's path, or why it could not be written.
struct SavedSticker {
    QString path;
    QString error;
    bool ok() const { return !path.isEmpty(); }
};

/// My stickers first, then the packs by name; or why the tree could not be read.
struct StickerPacks {
    QList<StickerPackInfo> packs;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

/// The root folder (created with its parents when missing); empty when it cannot be made.
QCoro::Task<QString> stickerDirectory();
/// The root for "", else the pack's folder, created when missing; empty when it cannot be made.
QCoro::Task<QString> stickerPackDir(QString id);
/// The id as its folder and registry entry spell it: every character that is not an ASCII
/// letter, digit, "_" or "-" becomes "_". Never shortened.
QString packId(const QString &id);

/// Writes the bytes unchanged as a new sticker of pack (default My stickers) named
/// "<ms since epoch>_<counter>.<ext>". ext stays only when it is exactly one of png, jpg,
/// jpeg, webp or gif; anything else is stored as png. Never replaces an existing file.
QCoro::Task<SavedSticker> saveSticker(QByteArray bytes, QString ext, QString pack = {});
/// My stickers (always, even when empty; newest first), then every pack folder that holds
/// a sticker (oldest first), the packs sorted by their lower-cased names.
QCoro::Task<StickerPacks> loadStickerPacks();
/// Records the display name of a pack; failures are ignored.
QCoro::Task<> registerStickerPack(QString id, QString name);
/// Deletes a pack's folder and everything in it; failures are ignored. An id that names
/// My stickers (its sanitised form is empty) is refused, so the root is never cleared.
QCoro::Task<> clearStickerPack(QString id);

/// A pack downloaded anew goes into a staging folder first ("staging_<id>" in the root,
/// which never lists as a pack) and replaces the pack only when commitStagedPack is
/// called, so a download that fails half-way leaves the earlier copy as it was.
/// Starts an empty staging folder for the pack (clearing a leftover one); empty when it
/// cannot be made. An id that names My stickers is refused.
QCoro::Task<QString> beginStagedPack(QString id);
/// saveSticker's naming and rules, into the pack's staging folder (begun before).
QCoro::Task<SavedSticker> saveStagedSticker(QByteArray bytes, QString ext, QString id);
/// Puts the staging folder in the place of the pack (the earlier copy goes). False when
/// nothing was staged or the swap failed; the earlier copy then stays.
QCoro::Task<bool> commitStagedPack(QString id);
/// Deletes the staging folder; the pack stays as it was.
QCoro::Task<> dropStagedPack(QString id);

/// Seams for tests: the clock behind new names (nullptr: the system's), and the counter's
/// next value (it starts at a random value in each process).
void setClockForTesting(std::function<qint64()> msSinceEpoch);
void setSaveCounterForTesting(qint64 next);

} // namespace emoji_panel
