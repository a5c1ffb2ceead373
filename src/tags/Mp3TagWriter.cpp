#include "tags/Mp3TagWriter.h"

#include "tags/TagLibText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <optional>

using TagLibText::toTagLib;

namespace {

TagLib::ByteVector renderId3v2(const TrackTags &tags, const ReplayGainTags &gain, const Mp3InputRecord *record)
{
    TagLib::PropertyMap map;
    const auto put = [&map](const char *key, const QString &value) {
        if (!value.isEmpty())
            map.insert(key, TagLib::StringList(toTagLib(value)));
    };
    put("TITLE", tags.title);
    put("ARTIST", tags.artist);
    put("ALBUM", tags.album);
    put("TRACKNUMBER", tags.trackNumber);
    put("DATE", tags.date);
    put("GENRE", tags.genre);
    put("COMMENT", tags.comment);
    put("ALBUMARTIST", tags.albumArtist);
    put("DISCNUMBER", tags.discNumber);
    // Keys ID3v2 has no frame of its own for go into TXXX frames under their
    // own names, where players look for the ReplayGain.
    if (gain.present) {
        put("REPLAYGAIN_TRACK_GAIN", gain.gainText());
        if (gain.trackPeak > 0)
            put("REPLAYGAIN_TRACK_PEAK", gain.peakText());
    }
    // TagLib writes text that Latin-1 cannot hold as UTF-8, which ID3v2.4 allows.
    TagLib::ID3v2::Tag id3;
    id3.setProperties(map);
    // The pictures as APIC frames, in the order given (the front cover first).
    for (const CoverPicture &picture : tags.pictures) {
        auto *apic = new TagLib::ID3v2::AttachedPictureFrame;
        apic->setTextEncoding(TagLib::String::UTF8);
        apic->setMimeType(toTagLib(picture.mimeType));
        apic->setDescription(toTagLib(picture.description));
        // APIC knows types 0 to 20; a damaged input's other number is "other".
        const int type = picture.type >= 0 && picture.type <= 0x14 ? picture.type : CoverPicture::Other;
        apic->setType(TagLib::ID3v2::AttachedPictureFrame::Type(type));
        apic->setPicture(TagLib::ByteVector(picture.data.constData(), unsigned(picture.data.size())));
        id3.addFrame(apic);
    }
    // What the MP3 was made from, in a frame of its own that players pass over.
    if (record) {
        auto *priv = new TagLib::ID3v2::PrivateFrame;
        priv->setOwner(TagLib::String(Mp3InputRecord::Owner, TagLib::String::Latin1));
        const QByteArray bytes = record->toBytes();
        priv->setData(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
        id3.addFrame(priv);
    }
    return id3.render(TagLib::ID3v2::v4);
}

bool isLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xff)
            return false;
    }
    return true;
}

// ID3v1 holds Latin-1 texts of fixed size: 30 characters for title, artist and
// album, 28 for the comment (ID3v1.1 keeps two bytes for the track number). A
// player that reads only ID3v1 would show a cut or garbled text as the title, so
// the copy is written only when every text fits whole. Year, track and genre are
// carried when ID3v1 can hold them (a date's leading year, a number up to 255, a
// genre of ID3v1's list) and are left out of the copy otherwise.
std::optional<TagLib::ByteVector> renderId3v1(const TrackTags &tags)
{
    const auto fits = [](const QString &text, int length) { return text.size() <= length && isLatin1(text); };
    if (!fits(tags.title, 30) || !fits(tags.artist, 30) || !fits(tags.album, 30) || !fits(tags.comment, 28))
        return std::nullopt;

    TagLib::ID3v1::Tag id3;
    id3.setTitle(toTagLib(tags.title));
    id3.setArtist(toTagLib(tags.artist));
    id3.setAlbum(toTagLib(tags.album));
    id3.setComment(toTagLib(tags.comment));

    static const QRegularExpression leadingYear(QStringLiteral("^(\\d{4})(?!\\d)"));
    const QRegularExpressionMatch year = leadingYear.match(tags.date);
    if (year.hasMatch())
        id3.setYear(year.captured(1).toUInt());

    static const QRegularExpression trackOfTotal(QStringLiteral("^(\\d{1,3})(?:/\\d*)?$"));
    const QRegularExpressionMatch track = trackOfTotal.match(tags.trackNumber);
    if (track.hasMatch() && track.captured(1).toUInt() <= 255)
        id3.setTrack(track.captured(1).toUInt());

    // ID3v1 stores a genre as its index in a fixed list, matched here without
    // regard to case.
    const TagLib::StringList genres = TagLib::ID3v1::genreList();
    for (const TagLib::String &genre : genres) {
        if (TagLibText::toQString(genre).compare(tags.genre, Qt::CaseInsensitive) == 0) {
            id3.setGenre(genre);
            break;
        }
    }
    if (id3.isEmpty())
        return std::nullopt;
    return id3.render();
}

} // namespace

QString writeMp3Tags(const QString &mp3Path, const TrackTags &tags, const ReplayGainTags &gain,
                     const Mp3InputRecord *record)
{
    const auto fail = [&](const QString &why) {
        return QStringLiteral("Unable to write the tags of %1: %2").arg(QDir::toNativeSeparators(mp3Path), why);
    };
    if (tags.isEmpty() && !gain.present && !record)
        return QString();

    const QFileInfo info(mp3Path);
    if (!info.exists())
        return fail(QStringLiteral("the file does not exist"));
    if (!info.isFile())
        return fail(QStringLiteral("it is not a regular file"));

    // TagLib finds where the audio lies: after an ID3v2 tag at the start, before
    // an ID3v1 tag at the end. Everything between is copied byte for byte.
    qint64 audioStart = 0;
    qint64 audioEnd = 0;
    {
        const TagLibText::FileName name(mp3Path);
        TagLib::FileStream stream(name, true);
        if (!stream.isOpen())
            return fail(QStringLiteral("the file cannot be opened"));
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        const qint64 firstFrame = file.isValid() ? qint64(file.firstFrameOffset()) : -1;
        if (firstFrame < 0)
            return fail(QStringLiteral("it holds no MPEG audio"));
        audioStart = file.hasID3v2Tag() ? firstFrame : 0;
        audioEnd = qint64(stream.length()) - (file.hasID3v1Tag() ? 128 : 0);
        if (audioEnd <= audioStart)
            return fail(QStringLiteral("it holds no MPEG audio"));
    }

    const TagLib::ByteVector id3v2 = renderId3v2(tags, gain, record);
    const std::optional<TagLib::ByteVector> id3v1 = renderId3v1(tags);

    QFile in(mp3Path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(audioStart))
        return fail(in.errorString());
    QSaveFile out(mp3Path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    // QSaveFile refuses to commit after a failed write, but not after a short one
    // or a failed flush (a full disk, a file size limit): each write is checked
    // whole here, and the data flushed before the commit.
    const auto write = [&out](const char *data, qint64 size) { return out.write(data, size) == size; };
    const auto abandon = [&](const QString &why) {
        out.cancelWriting();
        return fail(why);
    };
    // A short write leaves no error behind to name.
    const auto writeError = [&out] {
        return out.error() != QFileDevice::NoError ? out.errorString()
                                                   : QStringLiteral("the tagged file could not be written in full");
    };
    if (!write(id3v2.data(), qint64(id3v2.size())))
        return abandon(writeError());
    QByteArray buffer;
    for (qint64 left = audioEnd - audioStart; left > 0;) {
        buffer = in.read(qMin<qint64>(left, 1 << 20));
        if (buffer.isEmpty())
            return abandon(in.error() != QFileDevice::NoError ? in.errorString()
                                                              : QStringLiteral("the file ended while it was read"));
        if (!write(buffer.constData(), buffer.size()))
            return abandon(writeError());
        left -= buffer.size();
    }
    if (id3v1 && !write(id3v1->data(), qint64(id3v1->size())))
        return abandon(writeError());
    if (!out.flush())
        return abandon(writeError());
    in.close();
    if (!out.commit())
        return fail(out.errorString());
    return QString();
}
