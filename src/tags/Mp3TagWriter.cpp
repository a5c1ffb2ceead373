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
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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

// Writes front, then the MP3's bytes from..to byte for byte, then back into a
// new file beside the MP3, and moves it over the MP3 only when it is complete:
// a failure leaves the MP3 exactly as it was. With sync its bytes reach the
// disk before the move. lastCheck, when given, runs right before the move; a
// non-empty text it returns is the failure, and the MP3 stays as it was.
// Returns an empty text on success, otherwise why (without the file's name).
QString rewriteMp3(const QString &mp3Path, const TagLib::ByteVector &front, qint64 from, qint64 to,
                   const TagLib::ByteVector &back, bool sync, const std::function<QString()> &lastCheck)
{
    QFile in(mp3Path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(from))
        return in.errorString();
    QSaveFile out(mp3Path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    // QSaveFile refuses to commit after a failed write, but not after a short one
    // or a failed flush (a full disk, a file size limit): each write is checked
    // whole here, and the data flushed before the commit.
    const auto write = [&out](const char *data, qint64 size) { return out.write(data, size) == size; };
    const auto abandon = [&out](const QString &why) {
        out.cancelWriting();
        return why;
    };
    // A short write leaves no error behind to name.
    const auto writeError = [&out] {
        return out.error() != QFileDevice::NoError ? out.errorString()
                                                   : QStringLiteral("the tagged file could not be written in full");
    };
    if (!write(front.data(), qint64(front.size())))
        return abandon(writeError());
    QByteArray buffer;
    for (qint64 left = to - from; left > 0;) {
        buffer = in.read(qMin<qint64>(left, 1 << 20));
        if (buffer.isEmpty())
            return abandon(in.error() != QFileDevice::NoError ? in.errorString()
                                                              : QStringLiteral("the file ended while it was read"));
        if (!write(buffer.constData(), buffer.size()))
            return abandon(writeError());
        left -= buffer.size();
    }
    if (!back.isEmpty() && !write(back.data(), qint64(back.size())))
        return abandon(writeError());
    if (!out.flush())
        return abandon(writeError());
#ifdef Q_OS_UNIX
    // QSaveFile syncs too, but does not say when that fails.
    if (sync && ::fsync(out.handle()) != 0)
        return abandon(QStringLiteral("the tagged file could not be written to the disk (%1)")
                           .arg(QString::fromLocal8Bit(strerror(errno))));
#else
    Q_UNUSED(sync);
#endif
    in.close();
    if (lastCheck) {
        const QString refused = lastCheck();
        if (!refused.isEmpty())
            return abandon(refused);
    }
    if (!out.commit())
        return out.errorString();
    return QString();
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
    const QString error =
        rewriteMp3(mp3Path, id3v2, audioStart, audioEnd, id3v1 ? *id3v1 : TagLib::ByteVector(), false, {});
    return error.isEmpty() ? QString() : fail(error);
}

QString writeAlbumGain(const QString &mp3Path, double albumGainDb, double albumPeak,
                       const std::function<bool()> &unchanged)
{
    const auto fail = [&](const QString &why) {
        return QStringLiteral("Unable to write the album gain of %1: %2").arg(QDir::toNativeSeparators(mp3Path), why);
    };
    const QString changed = QStringLiteral("another program changed or replaced it since it was encoded");
    if (unchanged && !unchanged())
        return fail(changed);
    const QFileInfo info(mp3Path);
    if (!info.isFile())
        return fail(QStringLiteral("it is not a regular file"));

    // The tag as it is, with any album gain it held replaced, and everything
    // after it (audio, an ID3v1 tag) byte for byte.
    TagLib::ByteVector id3v2;
    qint64 audioStart = 0;
    qint64 fileEnd = 0;
    {
        const TagLibText::FileName name(mp3Path);
        TagLib::FileStream stream(name, true);
        if (!stream.isOpen())
            return fail(QStringLiteral("the file cannot be opened"));
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        const qint64 firstFrame = file.isValid() ? qint64(file.firstFrameOffset()) : -1;
        if (firstFrame < 0)
            return fail(QStringLiteral("it holds no MPEG audio"));
        fileEnd = qint64(stream.length());
        TagLib::ID3v2::Tag fresh;
        TagLib::ID3v2::Tag *tag = &fresh;
        if (file.hasID3v2Tag()) {
            tag = file.ID3v2Tag();
            audioStart = firstFrame;
        }
        // Frames of any letter case go: players differ in which they read first.
        const TagLib::ID3v2::FrameList frames = tag->frameList("TXXX");
        for (TagLib::ID3v2::Frame *frame : frames) {
            const auto *text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
            const TagLib::String description = text ? text->description().upper() : TagLib::String();
            if (description == "REPLAYGAIN_ALBUM_GAIN" || description == "REPLAYGAIN_ALBUM_PEAK")
                tag->removeFrame(frame);
        }
        const auto add = [tag](const char *description, const QString &value) {
            auto *frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::Latin1);
            frame->setDescription(description);
            frame->setText(toTagLib(value));
            tag->addFrame(frame);
        };
        add("REPLAYGAIN_ALBUM_GAIN", ReplayGainTags::gainText(albumGainDb));
        add("REPLAYGAIN_ALBUM_PEAK", ReplayGainTags::peakText(albumPeak));
        id3v2 = tag->render(TagLib::ID3v2::v4);
    }
    if (fileEnd <= audioStart)
        return fail(QStringLiteral("it holds no MPEG audio"));

    const QString error = rewriteMp3(mp3Path, id3v2, audioStart, fileEnd, TagLib::ByteVector(), true,
                                     [&]() { return unchanged && !unchanged() ? changed : QString(); });
    return error.isEmpty() ? QString() : fail(error);
}
