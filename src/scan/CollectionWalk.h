#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// The files of a collection, a folder tree of music: every regular file below
// the folder, recursively, through the folder scan (each folder entered once,
// symbolic links followed without loops, a folder reached twice by two links
// listed once), hidden files and folders left out, and only the names the
// caller takes. The walk is breadth-first; its result is sorted afterwards, so
// two runs over the same tree (on any machine) give the same list.
namespace CollectionWalk {

// Paths relative to folder, "/" between their parts, sorted by lessPath.
// stop (when given) ends the walk early; what was found so far is returned.
// sizes (when given) takes each returned file's size in bytes, in the same
// order (-1 when it could not be read): one stat() per file, made as its
// folder is read, which a walk without sizes does not make.
QStringList files(const QString &folder, const std::function<bool(const QString &fileName)> &take,
                  const std::atomic<bool> *stop = nullptr, std::vector<qint64> *sizes = nullptr);

// Whether a file's name says it holds audio the encoder reads: its extension
// (through the MIME database's globs, no file opened) is one of WAV, AIFF,
// FLAC, Ogg, AU, VOC, XI, or one of libsndfile's own formats the database has
// no type for (.w64, .rf64, .caf, ...). MP3s, playlists, pictures, text and
// files without an extension are not. A collection is listed by names so
// that a tree of 100,000 files is ready at once; the encoder still looks at
// each file's content before it encodes it.
bool hasAudioName(const QString &fileName);

// files() with hasAudioName.
// passedOver (when given) takes the other files' paths, relative to folder;
// sizes (when given) the audio files' sizes, as files() gives them.
QStringList audioFiles(const QString &folder, const std::atomic<bool> *stop = nullptr,
                       QStringList *passedOver = nullptr, std::vector<qint64> *sizes = nullptr);

// The collection's order: part by part, so the files of one folder stay
// together ("a/b/x" before "a b/x", whatever the characters sort as), and
// parts by their Unicode code points (not the locale's collation: every
// machine of a shared run must agree).
bool lessPath(const QString &a, const QString &b);

} // namespace CollectionWalk
