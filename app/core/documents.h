#pragma once
// The user's documents folder: where chat wallpapers, stickers and added tunes live.

#include <QString>

namespace documents {

/// The per-user documents folder (no trailing separator). It may not exist yet; the
/// writers create their subfolders.
QString folder();

/// Seam for tests: the folder folder() answers instead; an empty text restores the
/// system's.
void setFolderForTesting(const QString &folder);

} // namespace documents
