#include "tags/Mp3InputRecord.h"

#include "tags/TagLibText.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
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

Mp3TagFacts readMp3TagFacts(const QString &path)
{
    Mp3TagFacts facts;
    // Only a regular file is opened: a FIFO would wait for a writer.
    if (!QFileInfo(path).isFile())
        return facts;
    const TagLibText::FileName name(path);
    TagLib::FileStream stream(name, true);
    if (!stream.isOpen())
        return facts;
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    facts.readable = file.isValid();
    if (!facts.readable || !file.hasID3v2Tag())
        return facts;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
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
