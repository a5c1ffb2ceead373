#include "tags/Mp3InputRecord.h"

#include "tags/TagLibText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>

namespace {

constexpr int RecordVersion = 1;

QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QByteArray Mp3InputRecord::toBytes() const
{
    // JSON keeps the frame readable with any tag editor and lets later
    // versions add fields; the numbers are written as text so 64-bit times
    // survive whole.
    QJsonObject object;
    object.insert(QStringLiteral("version"), RecordVersion);
    object.insert(QStringLiteral("input"), input);
    if (!folder.isEmpty())
        object.insert(QStringLiteral("folder"), folder);
    object.insert(QStringLiteral("size"), QString::number(size));
    object.insert(QStringLiteral("modifiedNs"), QString::number(modifiedNs));
    object.insert(QStringLiteral("deleteAfter"), deleteAfter);
    object.insert(QStringLiteral("partial"), partial);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Mp3InputRecord> Mp3InputRecord::fromBytes(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("version")).toInt() < 1 || !object.value(QStringLiteral("input")).isString())
        return std::nullopt;
    Mp3InputRecord record;
    bool sizeOk = false;
    bool timeOk = false;
    record.input = object.value(QStringLiteral("input")).toString();
    record.folder = object.value(QStringLiteral("folder")).toString();
    record.size = object.value(QStringLiteral("size")).toString().toLongLong(&sizeOk);
    record.modifiedNs = object.value(QStringLiteral("modifiedNs")).toString().toLongLong(&timeOk);
    record.deleteAfter = object.value(QStringLiteral("deleteAfter")).toBool();
    // A record that does not say is taken as partial: nothing is called up to
    // date on a guess.
    record.partial = object.value(QStringLiteral("partial")).toBool(true);
    if (!sizeOk || !timeOk || record.input.isEmpty())
        return std::nullopt;
    return record;
}

bool Mp3InputRecord::namesInput(const QString &recordName, qint64 inputSize, qint64 inputModifiedNs) const
{
    if (input == recordName)
        return true;
    return fileNameOf(input) == fileNameOf(recordName) && size == inputSize && modifiedNs == inputModifiedNs;
}

bool Mp3InputRecord::operator==(const Mp3InputRecord &other) const
{
    return input == other.input && folder == other.folder && size == other.size && modifiedNs == other.modifiedNs &&
           deleteAfter == other.deleteAfter && partial == other.partial;
}

namespace {

// What one read takes of a file at first: the tag of an MP3 without a large
// picture, whole.
constexpr qint64 HeadBytes = 8192;

// What an ID3v2 tag (nullptr: none) says of the MP3 whose file was readable.
Mp3TagFacts factsOf(bool readable, TagLib::ID3v2::Tag *tag)
{
    Mp3TagFacts facts;
    facts.readable = readable;
    if (!readable || !tag)
        return facts;
    facts.tagged = !tag->frameList().isEmpty();
    for (TagLib::ID3v2::Frame *frame : tag->frameList("PRIV")) {
        const auto *priv = dynamic_cast<TagLib::ID3v2::PrivateFrame *>(frame);
        if (!priv || priv->owner() != Mp3InputRecord::Owner)
            continue;
        const TagLib::ByteVector data = priv->data();
        facts.record = Mp3InputRecord::fromBytes(QByteArray(data.data(), int(data.size())));
        if (facts.record)
            break;
    }
    return facts;
}

Mp3TagFacts readWholeFile(const QString &path)
{
    const TagLibText::FileName name(path);
    TagLib::FileStream stream(name, true);
    if (!stream.isOpen())
        return Mp3TagFacts();
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    return factsOf(file.isValid(), file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
}

// The bytes of an ID3v2 tag as a file of their own, for TagLib to read the
// tag from as an MPEG::File reads it (which would look for more tags at the
// end of the bytes besides).
class TagBytes : public TagLib::File
{
public:
    explicit TagBytes(TagLib::IOStream *stream) : TagLib::File(stream) {}
    TagLib::Tag *tag() const override { return nullptr; }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

} // namespace

Mp3TagFacts readMp3TagFacts(const QString &path)
{
    // Only a regular file is opened: a FIFO would wait for a writer.
    if (!QFileInfo(path).isFile())
        return Mp3TagFacts();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Mp3TagFacts();
    return readMp3TagFacts(path, file.read(HeadBytes));
}

Mp3TagFacts readMp3TagFacts(const QString &path, const QByteArray &head)
{
    // TagLib takes a file that starts with "ID3" for one whose tag is there,
    // and of that tag reads its header and then the body the header gives the
    // size of: those bytes, and no others, are handed to it.
    const TagLib::ByteVector identifier = TagLib::ID3v2::Header::fileIdentifier();
    if (head.size() < qsizetype(TagLib::ID3v2::Header::size()) ||
        !head.startsWith(QByteArray::fromRawData(identifier.data(), qsizetype(identifier.size()))))
        return readWholeFile(path);
    const TagLib::ID3v2::Header header(TagLib::ByteVector(head.constData(), TagLib::ID3v2::Header::size()));
    const qint64 tagBytes = header.completeTagSize();
    QByteArray bytes = head.left(tagBytes);
    if (bytes.size() < tagBytes) {
        // A tag larger than the first read (a large picture among its frames).
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.seek(head.size()))
            bytes += file.read(tagBytes - head.size());
    }
    TagLib::ByteVectorStream stream(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
    TagBytes file(&stream);
    TagLib::ID3v2::Tag tag(&file, 0, TagLib::ID3v2::FrameFactory::instance());
    return factsOf(file.isValid(), &tag);
}
