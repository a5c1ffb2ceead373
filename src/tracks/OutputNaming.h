#pragma once

#include <QMap>
#include <QString>

#include <functional>

// The names of MP3s made from their inputs' tags, without touching any file:
// a pattern such as "{artist}/{album}/{track:02} - {title}" gives the path of
// the MP3, relative to the output folder, every part of it a name that the
// file systems music is copied to (ext4, FAT and exFAT sticks, NTFS, Samba
// shares) take as it is.
namespace OutputNaming {

// What a pattern may name. Every field is text as the input's tags hold it;
// empty when the input has no such tag.
struct Fields
{
    QString artist;
    QString albumArtist; // falls back to the artist
    QString album;
    QString title; // falls back to the input's own name
    QString track; // "3" or "3/12": the number before the slash counts
    QString disc;
    QString year; // "2003" or "2003-05-12": the year is its first four digits
    QString genre;
    QString name; // the input's file name without its extension: "{name}"
    // Every tag of the input by its upper-case name ("COMPOSER", "LABEL"), for
    // a pattern that names a tag other than the fields above ("{composer}").
    QMap<QString, QString> tags;
};

// The fields a pattern knows, in the order --help lists them, and that any
// other tag may be named.
QString fieldNames();

// Why a pattern cannot be used ("unknown field {a=b}", "a '{' is not
// closed"); empty when it can. A field that is none of the nine names a tag:
// letters, digits, blanks, "_", "-" and "." make such a name.
QString patternError(const QString &pattern);

// The MP3's path relative to the output folder, parts separated by "/",
// ".mp3" at its end. "{field}" is the field's text; "{field:02}" a number
// padded with zeros to two digits. Field names are compared without regard to
// case. A missing title gives the input's name, any other missing field a
// plain word ("Unknown Artist", "Unknown Album", ..., "Unknown Composer").
// "/" in the pattern starts a folder; "/" or "\" inside a field does not.
// Empty parts are left out. The pattern must pass patternError().
QString pathFromPattern(const QString &pattern, const Fields &fields);

// One part of a path made safe: characters that FAT, NTFS or Samba refuse
// (< > : " / \ | ? *), control characters, a leading dot (a hidden file, or
// "." and ".."), and trailing dots and spaces (which Windows drops, so two
// names would become one) are each replaced by "_"; an empty part becomes "_".
QString safePart(const QString &part);

// The name shortened to 255 bytes of UTF-8 (the limit of ext4, and of FAT's
// and NTFS's 255 UTF-16 units in the common case) keeping its extension, cut
// between whole characters.
QString fitName(const QString &name);

// The first of "x.mp3", "x (2).mp3", "x (3).mp3", ... (path's last part, each
// fitted to 255 bytes) that taken() does not claim.
QString distinctName(const QString &path, const std::function<bool(const QString &path)> &taken);

} // namespace OutputNaming
