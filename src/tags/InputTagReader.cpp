#include "tags/InputTagReader.h"

#include "tags/TagLibText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

using TagLibText::decodeLooseText;
using TagLibText::toQString;

namespace {

QByteArray toByteArray(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// INFO fields carry no encoding mark: recorders on one system write UTF-8, older
// ones their Windows code page (1252 in the West, Latin-1 with quotes, dashes and
// the euro sign in 0x80..0x9F). TagLib reads them all as UTF-8 and gives nothing
// for other text, so its own hook for INFO text is given the loose decoding. The
// hook is TagLib's process-wide setting; it is installed once, before the first
// INFO list is read, and renders UTF-8 as TagLib's own does.
class InfoTextHandler : public TagLib::RIFF::Info::StringHandler
{
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override
    {
        return TagLibText::toTagLib(
            decodeLooseText(QByteArray(data.data(), qsizetype(data.size())), TagLibText::LegacyText::Windows1252));
    }
    TagLib::ByteVector render(const TagLib::String &s) const override { return s.data(TagLib::String::UTF8); }
};

void installInfoTextHandler()
{
    static const InfoTextHandler handler;
    static const bool installed = [] {
        TagLib::RIFF::Info::Tag::setStringHandler(&handler);
        return true;
    }();
    Q_UNUSED(installed);
}

// TagLib's AIFF reader takes the ID3 chunk only, not the NAME, AUTH and ANNO text
// chunks that AIFF itself defines. They are found through TagLib's own chunk
// list (which walks and bounds the chunks); only their text is decoded here.
class AiffWithTextChunks : public TagLib::RIFF::AIFF::File
{
public:
    using TagLib::RIFF::AIFF::File::File;
    using TagLib::RIFF::File::chunkCount;
    using TagLib::RIFF::File::chunkData;
    using TagLib::RIFF::File::chunkDataSize;
    using TagLib::RIFF::File::chunkName;
};

// A text chunk longer than this is a damaged size, not a title: it is skipped
// rather than read whole into memory.
constexpr unsigned maxTextChunkSize = 64 * 1024;

// Fills the fields still empty, so the source read first wins.
void fillEmpty(QString &field, const QString &text)
{
    if (field.isEmpty())
        field = text.trimmed();
}

// Where each field of the tags is kept in each kind of tag an input carries,
// one row per field. ID3v2: TagLib's property name for its frame. Vorbis
// comments: the field names, the first one given counts (a track or disc
// number's total beside it). RIFF INFO: the ids, the first that holds text
// counts. AIFF: the text chunk (ANNO may come several times: all of them, one
// per line). Empty: that kind of tag has no place for the field.
struct TagField
{
    QString TrackTags::*field;
    const char *id3;
    std::array<const char *, 2> xiph;
    std::array<const char *, 2> xiphTotal;
    std::array<const char *, 2> info;
    const char *aiffChunk;
    bool aiffEveryChunk;
};

const TagField tagFields[] = {
    {&TrackTags::title, "TITLE", {"TITLE"}, {}, {"INAM"}, "NAME", false},
    {&TrackTags::artist, "ARTIST", {"ARTIST"}, {}, {"IART"}, "AUTH", false},
    {&TrackTags::album, "ALBUM", {"ALBUM"}, {}, {"IPRD"}, nullptr, false},
    {&TrackTags::albumArtist, "ALBUMARTIST", {"ALBUMARTIST", "ALBUM ARTIST"}, {}, {}, nullptr, false},
    // Both INFO ids are in use for the track number.
    {&TrackTags::trackNumber,
     "TRACKNUMBER",
     {"TRACKNUMBER"},
     {"TRACKTOTAL", "TOTALTRACKS"},
     {"IPRT", "ITRK"},
     nullptr,
     false},
    {&TrackTags::discNumber, "DISCNUMBER", {"DISCNUMBER"}, {"DISCTOTAL", "TOTALDISCS"}, {}, nullptr, false},
    {&TrackTags::date, "DATE", {"DATE", "YEAR"}, {}, {"ICRD"}, nullptr, false},
    {&TrackTags::genre, "GENRE", {"GENRE"}, {}, {"IGNR"}, nullptr, false},
    {&TrackTags::comment, "COMMENT", {"COMMENT", "DESCRIPTION"}, {}, {"ICMT"}, "ANNO", true},
};

// Every text of a property map into all, where the name has no text yet.
void fillAll(QMap<QString, QString> *all, const TagLib::PropertyMap &map)
{
    if (!all)
        return;
    for (const auto &property : map) {
        const QString value = toQString(property.second.toString("; ")).trimmed();
        const QString name = toQString(property.first).toUpper();
        if (!value.isEmpty() && all->value(name).isEmpty())
            all->insert(name, value);
    }
}

// An ID3v2 tag in a WAV or AIFF file; TagLib has decoded its text, in whichever
// of ID3's encodings it was written, and turned genre numbers into names.
void fillFromId3(TrackTags &tags, const TagLib::ID3v2::Tag &id3, QMap<QString, QString> *all)
{
    const TagLib::PropertyMap map = id3.properties();
    fillAll(all, map);
    for (const TagField &row : tagFields) {
        const auto it = map.find(row.id3);
        if (it != map.end())
            fillEmpty(tags.*row.field, toQString(it->second.toString("; ")));
    }
    const TagLib::ID3v2::FrameList frames = id3.frameList("APIC");
    for (const TagLib::ID3v2::Frame *frame : frames) {
        const auto *apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (apic && !apic->picture().isEmpty())
            tags.pictures << CoverPicture{toByteArray(apic->picture()), toQString(apic->mimeType()),
                                          toQString(apic->description()), int(apic->type())};
    }
}

// Vorbis comments, of FLAC, Ogg Vorbis and Opus files. A field may be given
// more than once (two artists); the values are joined as ID3 joins them.
// "3" with TRACKTOTAL "12" becomes "3/12", as ID3's TRCK and TPOS hold them.
void fillFromXiph(TrackTags &tags, const TagLib::Ogg::XiphComment &xiph, QMap<QString, QString> *all)
{
    fillAll(all, xiph.properties());
    const TagLib::Ogg::FieldListMap fields = xiph.fieldListMap();
    const auto value = [&fields](const std::array<const char *, 2> &keys) {
        for (const char *key : keys) {
            if (!key)
                break;
            const auto it = fields.find(key);
            if (it != fields.end() && !it->second.isEmpty())
                return toQString(it->second.toString("; ")).trimmed();
        }
        return QString();
    };
    const auto ofTotal = [](QString number, const QString &total) {
        if (!number.isEmpty() && !total.isEmpty() && !number.contains(QLatin1Char('/')))
            number += QLatin1Char('/') + total;
        return number;
    };
    for (const TagField &row : tagFields)
        fillEmpty(tags.*row.field, ofTotal(value(row.xiph), value(row.xiphTotal)));
}

// FLAC PICTURE blocks, and the METADATA_BLOCK_PICTURE fields of Ogg files
// (TagLib decodes both into the same picture).
void addPictures(TrackTags &tags, const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    for (const TagLib::FLAC::Picture *picture : pictures) {
        if (picture && !picture->data().isEmpty())
            tags.pictures << CoverPicture{toByteArray(picture->data()), toQString(picture->mimeType()),
                                          toQString(picture->description()), int(picture->type())};
    }
}

// The front cover goes first; the others keep their order.
void frontCoverFirst(QList<CoverPicture> &pictures)
{
    std::stable_partition(pictures.begin(), pictures.end(),
                          [](const CoverPicture &picture) { return picture.type == CoverPicture::FrontCover; });
}

void fillFromInfo(TrackTags &tags, const TagLib::RIFF::Info::Tag &info)
{
    for (const TagField &row : tagFields) {
        for (const char *id : row.info) {
            if (id)
                fillEmpty(tags.*row.field, toQString(info.fieldText(id)));
        }
    }
}

void fillFromAiffText(TrackTags &tags, AiffWithTextChunks &file)
{
    QStringList everyChunk[std::size(tagFields)];
    for (unsigned i = 0; i < file.chunkCount(); ++i) {
        const TagLib::ByteVector name = file.chunkName(i);
        const auto row = std::find_if(std::begin(tagFields), std::end(tagFields),
                                      [&name](const TagField &row) { return row.aiffChunk && name == row.aiffChunk; });
        if (row == std::end(tagFields))
            continue;
        if (file.chunkDataSize(i) > maxTextChunkSize)
            continue;
        const TagLib::ByteVector data = file.chunkData(i);
        // AIFF comes from the classic Mac OS: text that is not UTF-8 is Mac Roman.
        const QString text =
            decodeLooseText(QByteArray(data.data(), qsizetype(data.size())), TagLibText::LegacyText::MacRoman);
        if (!row->aiffEveryChunk)
            fillEmpty(tags.*row->field, text);
        else if (!text.isEmpty())
            everyChunk[row - std::begin(tagFields)] << text;
    }
    for (size_t i = 0; i < std::size(tagFields); ++i) {
        if (tagFields[i].aiffEveryChunk)
            fillEmpty(tags.*tagFields[i].field, everyChunk[i].join(QLatin1Char('\n')));
    }
}

} // namespace

TrackTags readInputTags(const QString &path, QString *error, QMap<QString, QString> *all)
{
    if (all)
        all->clear();
    if (error)
        error->clear();
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Unable to read the tags of %1: %2").arg(QDir::toNativeSeparators(path), why);
        return TrackTags();
    };

    // Only a regular file is opened: a FIFO or a device would wait or never end.
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("the file does not exist"));
    if (!info.isFile())
        return fail(QStringLiteral("it is not a regular file"));

    installInfoTextHandler();
    const TagLibText::FileName name(path);
    TagLib::FileStream stream(name, true);
    if (!stream.isOpen())
        return fail(QStringLiteral("the file cannot be opened"));

    TrackTags tags;
    if (TagLib::RIFF::WAV::File::isSupported(&stream)) {
        TagLib::RIFF::WAV::File file(&stream, false);
        if (!file.isValid())
            return fail(QStringLiteral("its RIFF chunks cannot be read"));
        if (file.hasID3v2Tag())
            fillFromId3(tags, *file.ID3v2Tag(), all);
        if (file.hasInfoTag())
            fillFromInfo(tags, *file.InfoTag());
    } else if (TagLib::RIFF::AIFF::File::isSupported(&stream)) {
        AiffWithTextChunks file(&stream, false);
        if (!file.isValid())
            return fail(QStringLiteral("its AIFF chunks cannot be read"));
        if (file.hasID3v2Tag())
            fillFromId3(tags, *file.tag(), all);
        fillFromAiffText(tags, file);
    } else if (TagLib::FLAC::File::isSupported(&stream)) {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            return fail(QStringLiteral("its FLAC metadata cannot be read"));
        if (file.hasXiphComment())
            fillFromXiph(tags, *file.xiphComment(), all);
        if (file.hasID3v2Tag())
            fillFromId3(tags, *file.ID3v2Tag(), all);
        addPictures(tags, file.pictureList());
    } else if (TagLib::Ogg::Vorbis::File::isSupported(&stream) || TagLib::Ogg::Opus::File::isSupported(&stream)) {
        // Both are Ogg files whose comment packet TagLib reads the same way.
        std::unique_ptr<TagLib::Ogg::File> file;
        TagLib::Ogg::XiphComment *xiph = nullptr;
        if (TagLib::Ogg::Vorbis::File::isSupported(&stream)) {
            auto *vorbis = new TagLib::Ogg::Vorbis::File(&stream, false);
            file.reset(vorbis);
            xiph = vorbis->tag();
        } else {
            auto *opus = new TagLib::Ogg::Opus::File(&stream, false);
            file.reset(opus);
            xiph = opus->tag();
        }
        if (!file->isValid())
            return fail(QStringLiteral("its Ogg comments cannot be read"));
        if (xiph) {
            fillFromXiph(tags, *xiph, all);
            addPictures(tags, xiph->pictureList());
        }
    }
    frontCoverFirst(tags.pictures);
    if (all) {
        // The fields read from sources without a property map (INFO lists,
        // AIFF text chunks), or under another name (ALBUM ARTIST, TRACKTOTAL).
        const std::pair<const char *, const QString *> fields[] = {
            {"TITLE", &tags.title},
            {"ARTIST", &tags.artist},
            {"ALBUM", &tags.album},
            {"ALBUMARTIST", &tags.albumArtist},
            {"TRACKNUMBER", &tags.trackNumber},
            {"DISCNUMBER", &tags.discNumber},
            {"DATE", &tags.date},
            {"GENRE", &tags.genre},
            {"COMMENT", &tags.comment},
        };
        for (const auto &field : fields) {
            if (!field.second->isEmpty())
                all->insert(QString::fromLatin1(field.first), *field.second);
        }
    }
    return tags;
}
