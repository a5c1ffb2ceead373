#pragma once

#include "tags/TrackTags.h"

#include <QString>

#include <optional>

// The cover image a collection keeps beside its audio files: cover.jpg,
// folder.jpg, front.jpg, cover.png, folder.png or front.png in the input's
// folder, the first of these names found (letter case ignored). Empty when the
// folder has none.
QString folderCoverOf(const QString &inputPath);

// The image file as a front cover; nothing when it cannot be read or is too
// large to be a cover (more than 16 MiB).
std::optional<CoverPicture> readCoverImage(const QString &imagePath);

// Copies the cover image into the MP3's folder under its own name, when that
// is another folder and holds no file of that name (letter case ignored):
// a file there is never replaced. Returns whether a copy was made.
bool copyCoverToFolder(const QString &imagePath, const QString &mp3Folder);
