// The tags module: what it reads from WAV INFO lists, ID3 chunks and AIFF text
// chunks; the ID3v2.4 tag and ID3v1 copy it writes into an MP3, read back with
// TagLib; and that a tag that cannot be read or written never costs the audio.
#include "tags/FolderCover.h"
#include "tags/InputTagReader.h"
#include "tags/Mp3InputRecord.h"
#include "tags/Mp3TagWriter.h"
#include "tags/TagCopy.h"

#include "ChunkFile.h"
#include "TestAudio.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

// Lets QCOMPARE print both TrackTags when they differ; QTest frees the text with delete[], which
// suits qstrdup. Only the first seven fields are printed, so two values that differ only in the
// last three print alike.
char *toString(const TrackTags &t)
{
    const QString text = QStringLiteral("title \"%1\" artist \"%2\" album \"%3\" track \"%4\" date \"%5\" genre \"%6\" "
                                        "comment \"%7\"")
                             .arg(t.title, t.artist, t.album, t.trackNumber, t.date, t.genre, t.comment);
    return qstrdup(text.toUtf8().constData());
}

namespace {

using Fields = QList<std::pair<QByteArray, QByteArray>>;

// How a row's input is made: its file name and what is written into it.
struct Input
{
    QString fileName;
    // Writes the input at the given path; false on any failure, which makes buildInput return an
    // empty path.
    std::function<bool(const QString &path)> build;
};

TagLib::String tl(const QString &text)
{
    // Goes through UTF-8 so text outside Latin-1 reaches TagLib whole.
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

QString qs(const TagLib::String &text)
{
    // toCString(true) gives UTF-8 bytes, which are decoded as such.
    return QString::fromUtf8(text.toCString(true));
}

QByteArray fileName(const QString &path)
{
    // The path in the encoding the file system expects, as TagLib's char* constructors and mkfifo
    // take it.
    return QFile::encodeName(path);
}

bool tone(const QString &path)
{
    // The container is chosen by suffix: ".aif" gives AIFF, any other name WAV; the tone is 0.1 s
    // of 440 Hz, stereo 16-bit at 44.1 kHz.
    const int container = path.endsWith(QLatin1String(".aif")) ? SF_FORMAT_AIFF : SF_FORMAT_WAV;
    return TestAudio::writeTone(path, container | SF_FORMAT_PCM_16, 44100, 2, 0.1, 440.0);
}

// An ID3 chunk written by TagLib the way older rippers write it: ID3v2.3 with
// UTF-16 text and the genre as a number.
bool addId3Chunk(const QString &path, const QList<std::pair<QByteArray, QString>> &frames)
{
    // Adds the frames in the order given: COMM becomes a comments frame in English, every other ID
    // a text frame, both in UTF-16.
    const auto fill = [&frames](TagLib::ID3v2::Tag *tag) {
        for (const auto &[id, text] : frames) {
            if (id == "COMM") {
                auto *comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF16);
                comment->setLanguage("eng");
                comment->setText(tl(text));
                tag->addFrame(comment);
            } else {
                // The ID is taken as exactly four bytes, so every ID passed must have four
                // characters.
                auto *frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id.constData(), 4),
                                                                         TagLib::String::UTF16);
                frame->setText(tl(text));
                tag->addFrame(frame);
            }
        }
    };
    if (path.endsWith(QLatin1String(".aif"))) {
        TagLib::RIFF::AIFF::File file(fileName(path).constData());
        // For AIFF the ID3v2 tag comes from tag(); it is saved as ID3v2.3.
        fill(file.tag());
        return file.save(TagLib::ID3v2::v3);
    }
    TagLib::RIFF::WAV::File file(fileName(path).constData());
    fill(file.ID3v2Tag());
    // StripNone keeps the INFO list already in the file, so the rows built with both() hold an
    // INFO list and an id3 chunk side by side.
    return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
}

Input wav(const QString &name, std::function<bool(const QString &)> add = {})
{
    // The tone is written first and the extra step only after it succeeds; without one the tone
    // alone is the input.
    return {name + QStringLiteral(".wav"), [add](const QString &path) { return tone(path) && (!add || add(path)); }};
}

Input aiff(const QString &name, std::function<bool(const QString &)> add = {})
{
    return {name + QStringLiteral(".aif"), [add](const QString &path) { return tone(path) && (!add || add(path)); }};
}

std::function<bool(const QString &)> info(const Fields &fields)
{
    // The fields go into one LIST chunk of INFO type, appended after the audio.
    return [fields](const QString &path) { return TestAudio::appendChunk(path, "LIST", TestAudio::infoList(fields)); };
}

std::function<bool(const QString &)> chunks(const Fields &list)
{
    // Each pair becomes a chunk of its own, in order, so a repeated ID such as ANNO gives two
    // chunks; the first failure stops the rest.
    return [list](const QString &path) {
        for (const auto &[id, text] : list) {
            if (!TestAudio::appendChunk(path, id, text))
                return false;
        }
        return true;
    };
}

std::function<bool(const QString &)> id3(const QList<std::pair<QByteArray, QString>> &frames)
{
    return [frames](const QString &path) { return addId3Chunk(path, frames); };
}

std::function<bool(const QString &)> both(std::function<bool(const QString &)> first,
                                          std::function<bool(const QString &)> second)
{
    // The first step runs before the second, so INFO is in place before TagLib adds the ID3 chunk.
    return [first, second](const QString &path) { return first(path) && second(path); };
}

TrackTags tags(const QString &title, const QString &artist, const QString &album = QString(),
               const QString &trackNumber = QString(), const QString &date = QString(),
               const QString &genre = QString(), const QString &comment = QString())
{
    // The last three fields are always empty here, as the rows of the reader's table expect.
    return TrackTags{title, artist, album, trackNumber, date, genre, comment, QString(), QString(), {}};
}

// The ID3v2 tag of an MP3 as TagLib reads it back.
TrackTags id3v2Of(TagLib::MPEG::File &file)
{
    // TagLib's property map names the frames as TITLE, ARTIST and so on; a field with several
    // values is joined with "; ", and a missing one gives a null QString.
    const TagLib::PropertyMap map = file.ID3v2Tag()->properties();
    const auto value = [&map](const char *key) {
        const auto it = map.find(key);
        return it == map.end() ? QString() : qs(it->second.toString("; "));
    };
    return tags(value("TITLE"), value("ARTIST"), value("ALBUM"), value("TRACKNUMBER"), value("DATE"), value("GENRE"),
                value("COMMENT"));
}

// The text of the ID3v2 tag's TXXX frame of that description; empty without one.
QString userText(TagLib::MPEG::File &file, const char *description)
{
    const TagLib::ID3v2::UserTextIdentificationFrame *frame =
        TagLib::ID3v2::UserTextIdentificationFrame::find(file.ID3v2Tag(), description);
    // The first field of a TXXX frame is its description and the second its first value, so fewer
    // than two fields means no value.
    if (!frame || frame->fieldList().size() < 2)
        return QString();
    return qs(frame->fieldList()[1]);
}

TrackTags id3v1Of(TagLib::MPEG::File &file)
{
    // Null when the MP3 has no ID3v1 tag, so callers check hasID3v1Tag first.
    const TagLib::ID3v1::Tag *v1 = file.ID3v1Tag();
    // ID3v1 stores track and year as numbers where 0 means none; those become empty strings so
    // they compare equal to rows that leave them out.
    return tags(qs(v1->title()), qs(v1->artist()), qs(v1->album()),
                v1->track() ? QString::number(v1->track()) : QString(),
                v1->year() ? QString::number(v1->year()) : QString(), qs(v1->genre()), qs(v1->comment()));
}

// The bytes of a regular file (never of a FIFO, whose opening would wait).
// What TagLib finds in the ID3v2 tag of the whole MP3: the reading that
// readMp3TagFacts must agree with.
Mp3TagFacts wholeFileTagFacts(const QString &path)
{
    Mp3TagFacts facts;
    // false: TagLib reads no audio properties, only the tags.
    TagLib::MPEG::File file(fileName(path).constData(), false);
    facts.readable = file.isValid();
    if (!facts.readable || !file.hasID3v2Tag())
        return facts;
    // A tag without any frame counts as not tagged.
    facts.tagged = !file.ID3v2Tag()->frameList().isEmpty();
    for (const TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList("PRIV")) {
        const auto *priv = dynamic_cast<const TagLib::ID3v2::PrivateFrame *>(frame);
        // Only the first frame of our owner that yields a record is taken; any later ones are
        // skipped.
        if (priv && priv->owner() == Mp3InputRecord::Owner && !facts.record)
            facts.record = Mp3InputRecord::fromBytes(QByteArray(priv->data().data(), int(priv->data().size())));
    }
    return facts;
}

QByteArray contents(const QString &path)
{
    // Anything that is not a regular file (missing, a folder, a FIFO) gives empty bytes without
    // being opened, and so does a file that cannot be opened.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets Input be a QTest data column.
Q_DECLARE_METATYPE(Input)

class TestTags : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_mp3;         // made once by the lame command; every test tags a copy
    QByteArray m_mp3Bytes; // its bytes untagged

    // A fresh copy of the untagged MP3 under the name given.
    QString mp3Copy(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        // QFile::copy does not overwrite, so the copy from an earlier test or row is removed
        // first.
        QFile::remove(path);
        return QFile::copy(m_mp3, path) ? path : QString();
    }

    QString buildInput(const Input &input)
    {
        const QString path = m_dir.filePath(input.fileName);
        // Removed first so the build always starts from no file, as an append would otherwise
        // extend the last row's file.
        QFile::remove(path);
        return input.build(path) ? path : QString();
    }

    // The table shared by the reader's test and the whole copy into an MP3.
    void inputTable()
    {
        // Shared by readInputTags and copyIntoMp3, so each row checks both what is read and what
        // reaches the MP3.
        QTest::addColumn<Input>("input");
        QTest::addColumn<TrackTags>("expected");

        // Recorders write INFO text in UTF-8 or in their code page, with no mark
        // of which; text that is not valid UTF-8 reads as Windows-1252, AIFF
        // text chunks as Mac Roman.
        QTest::newRow("WAV INFO, all fields, UTF-8")
            << wav("info-utf8", info({{"INAM", "Café ∞ Nights"},
                                      {"IART", "Björk"},
                                      {"IPRD", "Homogenic"},
                                      {"IPRT", "3"},
                                      {"ICRD", "1997-09-22"},
                                      {"IGNR", "Electronic"},
                                      {"ICMT", "first take"}}))
            << tags(QStringLiteral("Café ∞ Nights"), QStringLiteral("Björk"), QStringLiteral("Homogenic"),
                    QStringLiteral("3"), QStringLiteral("1997-09-22"), QStringLiteral("Electronic"),
                    QStringLiteral("first take"));
        // The bytes are not valid UTF-8, so they are read as Windows-1252; trailing spaces are
        // trimmed, and ITRK's "07" is kept with its zero.
        QTest::newRow("WAV INFO, Latin-1, padded, track in ITRK")
            << wav("info-latin1", info({{"INAM", "Caf\xe9 del Mar  "}, {"IART", "Jos\xe9 Padilla"}, {"ITRK", "07"}}))
            << tags(QStringLiteral("Café del Mar"), QStringLiteral("José Padilla"), QString(), QStringLiteral("07"));
        // Windows' quotes, dashes and euro sign, not C1 control characters; the
        // bytes Windows-1252 leaves undefined read as Latin-1 reads them.
        QTest::newRow("WAV INFO, Windows-1252")
            << wav("info-cp1252", info({{"INAM", "It\x92s \x93quoted\x94 \x80"},
                                        {"IART", "Sigur R\xf3s \x96 \x84Live\x93"},
                                        {"ICMT", "undefined \x81\x8d\x8f\x90\x9d kept"}}))
            << tags(QStringLiteral("It’s “quoted” €"), QStringLiteral("Sigur Rós – „Live“"), QString(), QString(),
                    QString(), QString(), QStringLiteral("undefined \u0081\u008d\u008f\u0090\u009d kept"));
        // The numeric genre "(17)" is expected back as a name, "Rock"; "2/10" is kept whole, and
        // TYER gives the date.
        QTest::newRow("WAV id3 chunk, ID3v2.3 UTF-16")
            << wav("id3", id3({{"TIT2", QStringLiteral("東京 Sessions")},
                               {"TPE1", QStringLiteral("Ryūichi")},
                               {"TALB", QStringLiteral("Live")},
                               {"TRCK", QStringLiteral("2/10")},
                               {"TYER", QStringLiteral("1985")},
                               {"TCON", QStringLiteral("(17)")},
                               {"COMM", QStringLiteral("encore")}}))
            << tags(QStringLiteral("東京 Sessions"), QStringLiteral("Ryūichi"), QStringLiteral("Live"),
                    QStringLiteral("2/10"), QStringLiteral("1985"), QStringLiteral("Rock"), QStringLiteral("encore"));
        // The merge is field by field: the ID3 title hides INFO's, and INFO's album fills the
        // field the ID3 chunk lacks.
        QTest::newRow("WAV id3 chunk wins over INFO, INFO fills the rest")
            << wav("id3-info", both(info({{"INAM", "From INFO"}, {"IPRD", "Album from INFO"}}),
                                    id3({{"TIT2", QStringLiteral("From ID3")}})))
            << tags(QStringLiteral("From ID3"), QString(), QStringLiteral("Album from INFO"));
        // The two ANNO chunks are joined with a newline and the trailing NULs of the second are
        // dropped; AUTH here is valid UTF-8 and is read as such.
        QTest::newRow("AIFF NAME, AUTH and two ANNO chunks")
            << aiff("text",
                    chunks(
                        {{"NAME", "Caf\x8e"}, {"AUTH", "Björk"}, {"ANNO", "one"}, {"ANNO", QByteArray("two\0\0", 5)}}))
            << tags(QStringLiteral("Café"), QStringLiteral("Björk"), QString(), QString(), QString(), QString(),
                    QStringLiteral("one\ntwo"));
        QTest::newRow("AIFF NAME, AUTH and ANNO in Mac Roman")
            << aiff("text-macroman", chunks({{"NAME", "\xd2"
                                                      "Caf\x8e\xd3 \xd0 \xa5 \xdb"
                                                      "5"},
                                             {"AUTH", "Bj\x9ark \xa9 \xaa"},
                                             {"ANNO", "\xb9 \xad \xb0, \xde\xdf"}}))
            << tags(QStringLiteral("“Café” – • €5"), QStringLiteral("Björk © ™"), QString(), QString(), QString(),
                    QString(), QStringLiteral("π ≠ ∞, ﬁﬂ"));
        // The ID3 chunk has no artist frame, so AUTH gives the artist while the title and album
        // come from the ID3 chunk.
        QTest::newRow("AIFF ID3 chunk wins over NAME, AUTH fills the artist")
            << aiff("id3", both(chunks({{"NAME", "From NAME"}, {"AUTH", "From AUTH"}}),
                                id3({{"TIT2", QStringLiteral("From ID3")}, {"TALB", QStringLiteral("Ålbum")}})))
            << tags(QStringLiteral("From ID3"), QStringLiteral("From AUTH"), QStringLiteral("Ålbum"));
        // An input without tags gives an empty TrackTags, which copyIntoMp3 expects to leave the
        // MP3 byte for byte as it was.
        QTest::newRow("WAV without metadata") << wav("plain") << TrackTags();
        QTest::newRow("AIFF without metadata") << aiff("plain") << TrackTags();
        // A file with no audio header at all still gives no error: empty tags, not a failure.
        QTest::newRow("raw input without a header")
            << Input{QStringLiteral("raw.wav"),
                     [](const QString &path) {
                         QFile file(path);
                         return file.open(QIODevice::WriteOnly) && file.write(QByteArray(4000, '\x11')) == 4000;
                     }}
            << TrackTags();
        // A field whose size runs past its list: TagLib drops the list.
        QTest::newRow("WAV with a corrupt INFO list") << wav("info-corrupt", [](const QString &path) {
            // One byte of the built list is overwritten to give the damaged field; the expected
            // result is no tags and still no error.
            QByteArray list = TestAudio::infoList({{"INAM", "Title"}});
            list[8] = '\x7f';
            return TestAudio::appendChunk(path, "LIST", list);
        }) << TrackTags();
    }

private slots:
    // The record of an MP3 is read from the bytes of its tag alone; what it
    // finds is what TagLib finds reading the whole file, for our MP3s,
    // other programs' and damaged ones.
    void mp3TagFactsFromTheTag_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("hasRecord"); // 1 yes, 0 no, -1 either (as long as both readings agree)

        // The same record is written into each of our MP3s and is what a match must find.
        Mp3InputRecord record;
        record.input = QStringLiteral("album/01.flac");
        record.size = 1234;
        record.modifiedNs = 5678;
        // Our own tagging of a fresh copy; any failure gives an empty path, so contents returns
        // empty bytes and the row then tests an empty file.
        const auto ours = [&](const QString &name) {
            const QString mp3 = mp3Copy(name);
            return !mp3.isEmpty() && writeMp3Tags(mp3, tags("Title", "Artist", "Album"), {}, &record).isEmpty()
                       ? mp3
                       : QString();
        };
        // The file after TagLib changed its tags.
        const auto edited = [](const QString &mp3, const std::function<bool(TagLib::MPEG::File &)> &edit) {
            if (mp3.isEmpty())
                return QByteArray();
            {
                TagLib::MPEG::File file(fileName(mp3).constData());
                if (!edit(file))
                    return QByteArray();
            }
            return contents(mp3);
        };
        const auto privateFrame = [](const char *owner, const QByteArray &data) {
            // Made on the heap: addFrame passes it to the tag, which owns it from then on.
            auto *frame = new TagLib::ID3v2::PrivateFrame;
            frame->setOwner(owner);
            frame->setData(TagLib::ByteVector(data.constData(), unsigned(data.size())));
            return frame;
        };
        const QByteArray oursBytes = contents(ours(QStringLiteral("ours.mp3")));
        // The ID3v2 header is 10 bytes and bytes 6 to 9 hold the tag's size in 7 bits each; bytes
        // 00 00 02 01 give 2 << 7 | 1 = 257, so the tag ends at byte 267.
        const qsizetype tagEnd = 10 + ((oursBytes[6] & 0x7f) << 21 | (oursBytes[7] & 0x7f) << 14 |
                                       (oursBytes[8] & 0x7f) << 7 | (oursBytes[9] & 0x7f));

        QTest::newRow("ours") << oursBytes << 1;
        QTest::newRow("ours, ID3v2.3") << edited(ours(QStringLiteral("v3.mp3")), [](TagLib::MPEG::File &file) {
            // Rewritten as ID3v2.3, whose header and frames differ from 2.4 but must still yield
            // the record.
            return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
        }) << 1;
        QTest::newRow("ours, with an ID3v1 tag too")
            << edited(ours(QStringLiteral("v1.mp3")),
                      [](TagLib::MPEG::File &file) {
                          // AllTags adds an ID3v1 tag at the end of the file beside the ID3v2 one.
                          return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone);
                      })
            << 1;
        QTest::newRow("ours, its record behind a picture of 100 kB")
            << edited(ours(QStringLiteral("picture.mp3")),
                      [](TagLib::MPEG::File &file) {
                          // The record goes last, beyond what the first read takes.
                          TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
                          // The PRIV frames are taken out without being deleted (false) and added
                          // again after the picture, so the record sits behind 100 kB of picture
                          // data.
                          const TagLib::ID3v2::FrameList records = tag->frameList("PRIV");
                          for (TagLib::ID3v2::Frame *frame : records)
                              tag->removeFrame(frame, false);
                          auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
                          const QByteArray jpeg = TestAudio::jpegBytes('p') + QByteArray(100000, 'p');
                          picture->setMimeType("image/jpeg");
                          picture->setPicture(TagLib::ByteVector(jpeg.constData(), unsigned(jpeg.size())));
                          tag->addFrame(picture);
                          for (TagLib::ID3v2::Frame *frame : records)
                              tag->addFrame(frame);
                          return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
                      })
            << 1;
        QByteArray footer = oursBytes;
        // Bit 0x10 of the flags byte marks a footer; the footer is "3DI" followed by the header's
        // version, flags and size bytes, placed right after the tag.
        footer[5] = char(footer[5] | 0x10);
        footer.insert(tagEnd, QByteArray("3DI") + oursBytes.mid(3, 7));
        QTest::newRow("ours, with a footer") << footer << 1;
        // -1 for these damaged files: whether a record is found is not fixed, only that both
        // readings agree.
        QTest::newRow("ours, behind other bytes") << QByteArray("JUNKJUNK") + oursBytes << -1;
        QTest::newRow("ours, cut off inside its tag") << oursBytes.left(tagEnd / 2) << -1;
        QTest::newRow("ours, cut off after 20 bytes") << oursBytes.left(20) << -1;
        QByteArray brokenSize = oursBytes;
        // A syncsafe size byte may not have its top bit set, so 0x80 makes the header's size
        // invalid.
        brokenSize[7] = char(0x80);
        QTest::newRow("ours, a size byte of its header broken") << brokenSize << -1;

        // A tag with a title but no private frame: tagged, without a record.
        QTest::newRow("another program's tag") << edited(mp3Copy(QStringLiteral("foreign.mp3")),
                                                         [](TagLib::MPEG::File &file) {
                                                             file.ID3v2Tag(true)->setTitle("Foreign");
                                                             return file.save(TagLib::MPEG::File::ID3v2);
                                                         })
                                               << 0;
        QTest::newRow("another owner's private frame")
            << edited(mp3Copy(QStringLiteral("owner.mp3")),
                      [&](TagLib::MPEG::File &file) {
                          // A valid record under another owner must not count.
                          file.ID3v2Tag(true)->addFrame(privateFrame("someone:else", record.toBytes()));
                          return file.save(TagLib::MPEG::File::ID3v2);
                      })
            << 0;
        QTest::newRow("our frame, holding no record")
            << edited(mp3Copy(QStringLiteral("garbled.mp3")),
                      [&](TagLib::MPEG::File &file) {
                          // Our owner, but data that is not a whole record, so fromBytes finds
                          // none.
                          file.ID3v2Tag(true)->addFrame(privateFrame(Mp3InputRecord::Owner, "{\"input\": 3"));
                          return file.save(TagLib::MPEG::File::ID3v2);
                      })
            << 0;
        // The lame output as made, with no tag at all.
        QTest::newRow("no tag") << m_mp3Bytes << 0;
        QTest::newRow("an empty file") << QByteArray() << 0;
        // Not an MP3 at all; the two readings must still agree on whether it is readable.
        QTest::newRow("a WAV") << TestAudio::toneFileBytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1) << 0;
    }

    void mp3TagFactsFromTheTag()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, hasRecord);
        const QString path = m_dir.filePath(QStringLiteral("read.mp3"));
        // Every row writes the same file; Truncate drops the previous row's bytes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        // readMp3TagFacts must give the same readable, tagged and record answers as TagLib's
        // reading of the whole file.
        const Mp3TagFacts fromTag = readMp3TagFacts(path);
        const Mp3TagFacts whole = wholeFileTagFacts(path);
        QCOMPARE(fromTag.readable, whole.readable);
        QCOMPARE(fromTag.tagged, whole.tagged);
        QCOMPARE(fromTag.record.has_value(), whole.record.has_value());
        if (whole.record)
            QVERIFY(*fromTag.record == *whole.record);
        // The expected answer is checked only where the row fixes one.
        if (hasRecord >= 0)
            QCOMPARE(whole.record.has_value(), hasRecord == 1);
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
        // The MP3 is made by the lame command, so the tests cannot run without it.
        QVERIFY2(!lame.isEmpty(), "the lame command is needed to make the MP3 fixture");
        const QString wavPath = m_dir.filePath(QStringLiteral("source.wav"));
        QVERIFY(TestAudio::writeTone(wavPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, 440.0));
        m_mp3 = m_dir.filePath(QStringLiteral("source.mp3"));
        QProcess process;
        // One second of tone at 128 kbit/s, about 16000 bytes, hence the check for more than 10000
        // below.
        process.start(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wavPath, m_mp3});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        m_mp3Bytes = contents(m_mp3);
        QVERIFY(m_mp3Bytes.size() > 10000);
    }

    void readInputTags_data() { inputTable(); }

    void readInputTags()
    {
        QFETCH(Input, input);
        QFETCH(TrackTags, expected);
        const QString path = buildInput(input);
        QVERIFY(!path.isEmpty());
        // Set beforehand so the comparison below shows readInputTags clears the error on success.
        QString error = QStringLiteral("left over");
        QCOMPARE(::readInputTags(path, &error), expected);
        QCOMPARE(error, QString());
    }

    // Vorbis comments name some fields in more than one way: the name most
    // taggers write counts first, the others when it is not there.
    void vorbisCommentNames_data()
    {
        QTest::addColumn<QStringList>("fields"); // "NAME=value"
        QTest::addColumn<TrackTags>("expected");

        // Only the other names are present: TOTALTRACKS joins the number as "3/12", TOTALDISCS
        // gives "1/2", YEAR the date, DESCRIPTION the comment and ALBUM ARTIST the album artist.
        QTest::newRow("the other names alone")
            << QStringList{"ALBUM ARTIST=Sextet", "YEAR=1959",    "DESCRIPTION=take 3", "TRACKNUMBER=3",
                           "TOTALTRACKS=12",      "DISCNUMBER=1", "TOTALDISCS=2"}
            << TrackTags{{}, {}, {}, "3/12", "1959", {}, "take 3", "Sextet", "1/2", {}};
        // Each usual name beats its other name; with no DISCNUMBER the disc stays empty.
        QTest::newRow("the usual names win")
            << QStringList{"ALBUMARTIST=Quintet", "ALBUM ARTIST=Sextet", "DATE=1959-08-17",
                           "YEAR=1959",           "COMMENT=take 1",      "DESCRIPTION=take 3",
                           "TRACKNUMBER=3",       "TRACKTOTAL=5",        "TOTALTRACKS=12"}
            << TrackTags{{}, {}, {}, "3/5", "1959-08-17", {}, "take 1", "Quintet", {}, {}};
        // A number already holding a total keeps it, and TRACKTOTAL is ignored.
        QTest::newRow("a number that holds its total keeps it")
            << QStringList{"TRACKNUMBER=3/7", "TRACKTOTAL=5"} << TrackTags{{}, {}, {}, "3/7", {}, {}, {}, {}, {}, {}};
    }

    void vorbisCommentNames()
    {
        QFETCH(QStringList, fields);
        QFETCH(TrackTags, expected);
        const QString path = m_dir.filePath(QStringLiteral("names.flac"));
        QFile::remove(path);
        QVERIFY(TestAudio::writeFlacTone(path, 44100, 2, 0.1));
        QList<std::pair<QString, QString>> pairs;
        // The split is at the first '=', so a value may hold '=' itself.
        for (const QString &field : fields)
            pairs << std::pair(field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
        QVERIFY(TestAudio::writeTags(path, pairs));
        QCOMPARE(::readInputTags(path), expected);
    }

    void everyTagByName_data()
    {
        using TagMap = QMap<QString, QString>;
        QTest::addColumn<Input>("input");
        QTest::addColumn<TagMap>("expected");

        // INFO's title is hidden by the ID3 title, while frames with no TrackTags field show up
        // under their property names.
        QTest::newRow("WAV id3 chunk beside INFO")
            << wav("names-id3", both(info({{"INAM", "From INFO"}, {"IPRD", "Album from INFO"}}),
                                     id3({{"TIT2", QStringLiteral("From ID3")},
                                          {"TCOM", QStringLiteral("Arvo Pärt")},
                                          {"TPE2", QStringLiteral("Various")},
                                          {"TPOS", QStringLiteral("2/3")}})))
            << TagMap{{"TITLE", "From ID3"},
                      {"ALBUM", "Album from INFO"},
                      {"COMPOSER", QStringLiteral("Arvo Pärt")},
                      {"ALBUMARTIST", "Various"},
                      {"DISCNUMBER", "2/3"}};
        // Vorbis comments under their own names; the fields read under
        // another name are there under the property name too.
        QTest::newRow("FLAC Vorbis comments")
            << Input{QStringLiteral("names.flac"),
                     [](const QString &path) {
                         return TestAudio::writeFlacTone(path, 44100, 2, 0.1) &&
                                TestAudio::writeTags(path, {{"COMPOSER", QStringLiteral("Pärt")},
                                                            {"ALBUM ARTIST", "Various"},
                                                            {"TRACKNUMBER", "3"},
                                                            {"TRACKTOTAL", "12"},
                                                            {"LABEL", "ECM"}});
                     }}
            << TagMap{{"COMPOSER", QStringLiteral("Pärt")},
                      {"ALBUM ARTIST", "Various"},
                      {"ALBUMARTIST", "Various"},
                      {"TRACKNUMBER", "3/12"},
                      {"TRACKTOTAL", "12"},
                      {"LABEL", "ECM"}};
        QTest::newRow("AIFF text chunks") << aiff("names-text", chunks({{"NAME", "Dawn"}, {"AUTH", "Choir"}}))
                                          << TagMap{{"TITLE", "Dawn"}, {"ARTIST", "Choir"}};
        QTest::newRow("WAV without metadata") << wav("names-plain") << TagMap();
    }

    // Every tag of an input by its property name, as a name pattern asks for it.
    void everyTagByName()
    {
        using TagMap = QMap<QString, QString>;
        QFETCH(Input, input);
        QFETCH(TagMap, expected);
        const QString path = buildInput(input);
        QVERIFY(!path.isEmpty());
        // Filled beforehand so the comparison shows the map is replaced, not added to; the error
        // pointer may be null.
        TagMap all{{QStringLiteral("LEFT"), QStringLiteral("over")}};
        ::readInputTags(path, nullptr, &all);
        QCOMPARE(all, expected);
    }

    // The whole road the worker takes, against what TagLib reads from the MP3.
    void copyIntoMp3_data() { inputTable(); }

    void copyIntoMp3()
    {
        QFETCH(Input, input);
        QFETCH(TrackTags, expected);
        const QString inputPath = buildInput(input);
        QVERIFY(!inputPath.isEmpty());
        const QString mp3 = mp3Copy(QStringLiteral("copy.mp3"));
        QVERIFY(!mp3.isEmpty());

        // An empty string means success.
        QCOMPARE(copyInputTagsToMp3(inputPath, mp3), QString());

        const QByteArray tagged = contents(mp3);
        if (expected.isEmpty()) {
            // No tag at all, not an empty one: the MP3 is not touched.
            QCOMPARE(tagged, m_mp3Bytes);
            return;
        }
        TagLib::MPEG::File file(fileName(mp3).constData());
        QVERIFY(file.hasID3v2Tag());
        // Whatever the input held, the MP3 gets an ID3v2.4 tag.
        QCOMPARE(file.ID3v2Tag()->header()->majorVersion(), 4u);
        QCOMPARE(id3v2Of(file), expected);

        // The audio is the old file's, byte for byte, between the two tags.
        const int front = int(file.ID3v2Tag()->header()->completeTagSize());
        const int back = file.hasID3v1Tag() ? 128 : 0;
        QCOMPARE(tagged.size(), front + m_mp3Bytes.size() + back);
        QVERIFY(tagged.mid(front, m_mp3Bytes.size()) == m_mp3Bytes);
        // And a decoder steps over the tags to the same samples.
        const TestAudio::Mp3Info before = TestAudio::decodeMp3(m_mp3);
        const TestAudio::Mp3Info after = TestAudio::decodeMp3(mp3);
        QVERIFY2(after.ok, qPrintable(after.error));
        // The same decoded samples show the tags do not disturb the decoder.
        QVERIFY(after.samples == before.samples);
    }

    void id3v1Copy_data()
    {
        QTest::addColumn<TrackTags>("written");
        QTest::addColumn<bool>("hasId3v1");
        QTest::addColumn<TrackTags>("id3v1");

        const QString thirty(30, QLatin1Char('x'));
        // Only ID3v1's forms are kept: "3/12" gives track 3, the date's year 2003, and "rock" the
        // listed genre name "Rock".
        QTest::newRow("ASCII texts, every field carried")
            << tags("Title", "Artist", "Album", "3/12", "2003-05-12", "rock", "Comment") << true
            << tags("Title", "Artist", "Album", "3", "2003", "Rock", "Comment");
        // Exactly 30 characters for title and album, 28 for the comment, and Latin-1 letters: all
        // fit, so the copy is written.
        QTest::newRow("30 characters and Latin-1 fit")
            << tags(thirty, QStringLiteral("Björk"), thirty, QString(), QString(), QString(), QString(28, 'c')) << true
            << tags(thirty, QStringLiteral("Björk"), thirty, QString(), QString(), QString(), QString(28, 'c'));
        // One character too many and there is no ID3v1 tag at all, not a shortened one.
        QTest::newRow("31-character title") << tags(thirty + "y", "Artist") << false << TrackTags();
        QTest::newRow("29-character comment")
            << tags("Title", "Artist", QString(), QString(), QString(), QString(), QString(29, 'c')) << false
            << TrackTags();
        // Text outside Latin-1 cannot go into ID3v1, so no copy is written.
        QTest::newRow("artist outside Latin-1") << tags("Title", QStringLiteral("坂本龍一")) << false << TrackTags();
        // Genre, year and track that ID3v1 cannot hold are dropped from the copy, yet it is still
        // written with the title.
        QTest::newRow("genre, year and track ID3v1 cannot hold are left out")
            << tags("Title", QString(), QString(), "A1", "circa 1970", "Chillwave") << true << tags("Title", QString());
        // ID3v1 keeps the track in one byte, so 300 is left out.
        QTest::newRow("track number above 255")
            << tags("Title", QString(), QString(), "300") << true << tags("Title", QString());
    }

    // ID3v1 is Latin-1 in fields of 30 (comment 28) characters: the copy is
    // written only when every text fits whole; the ID3v2 tag always has it all.
    void id3v1Copy()
    {
        QFETCH(TrackTags, written);
        QFETCH(bool, hasId3v1);
        QFETCH(TrackTags, id3v1);
        const QString mp3 = mp3Copy(QStringLiteral("v1.mp3"));
        // The ID3v2 tag always carries every field as written, whether or not an ID3v1 copy is
        // made.
        QCOMPARE(writeMp3Tags(mp3, written), QString());
        TagLib::MPEG::File file(fileName(mp3).constData());
        QCOMPARE(id3v2Of(file), written);
        QCOMPARE(file.hasID3v1Tag(), hasId3v1);
        if (hasId3v1)
            QCOMPARE(id3v1Of(file), id3v1);
    }

    void replayGainFrames_data()
    {
        QTest::addColumn<TrackTags>("texts");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("peak");
        QTest::addColumn<QString>("gainText");
        QTest::addColumn<QString>("peakText");

        // The gain is written with two decimals and " dB", so -3.2149 becomes "-3.21 dB"; the peak
        // gets six decimals, 0.9876543 becoming "0.987654".
        QTest::newRow("gain and peak beside the texts") << tags("Title", "Artist") << -3.2149 << 0.9876543 << "-3.21 dB"
                                                        << "0.987654";
        // Without texts a measured gain still makes a tag.
        QTest::newRow("a positive gain, no texts") << TrackTags() << 7.5 << 0.25 << "7.50 dB"
                                                   << "0.250000";
        // A library that measured no peak: the gain alone.
        QTest::newRow("no peak") << tags("Title", QString()) << -0.04 << 0.0 << "-0.04 dB"
                                 << "";
    }

    // The ReplayGain goes into the TXXX frames players read, beside the input's
    // texts, and the audio stays as it was.
    void replayGainFrames()
    {
        QFETCH(TrackTags, texts);
        QFETCH(double, gain);
        QFETCH(double, peak);
        QFETCH(QString, gainText);
        QFETCH(QString, peakText);
        const QString mp3 = mp3Copy(QStringLiteral("gain.mp3"));
        ReplayGainTags replayGain;
        replayGain.present = true;
        replayGain.trackGainDb = gain;
        replayGain.trackPeak = peak;
        QCOMPARE(writeMp3Tags(mp3, texts, replayGain), QString());

        TagLib::MPEG::File file(fileName(mp3).constData());
        QVERIFY(file.hasID3v2Tag());
        QCOMPARE(id3v2Of(file), texts);
        QCOMPARE(userText(file, "REPLAYGAIN_TRACK_GAIN"), gainText);
        QCOMPARE(userText(file, "REPLAYGAIN_TRACK_PEAK"), peakText);
        const int front = int(file.ID3v2Tag()->header()->completeTagSize());
        // The audio follows the new tag unchanged.
        QVERIFY(contents(mp3).mid(front, m_mp3Bytes.size()) == m_mp3Bytes);

        // Without a measured gain, an MP3 with no texts to write stays untouched.
        const QString plain = mp3Copy(QStringLiteral("plain.mp3"));
        // Neither texts nor a present gain: the MP3 keeps its original bytes.
        QCOMPARE(writeMp3Tags(plain, TrackTags(), ReplayGainTags()), QString());
        QCOMPARE(contents(plain), m_mp3Bytes);
    }

    void albumGainFrames_data()
    {
        QTest::addColumn<QString>("start");        // what the MP3 holds before: "ours", "bare", "other tagger's"
        QTest::addColumn<int>("unchangedAnswers"); // how many times unchanged() says yes before it says no
        QTest::addColumn<QString>("error");        // the end of the failure; empty: written

        // 2 answers of yes get past both checks; 0 fails at the first, and 1 fails at the second,
        // just before the move.
        QTest::newRow("beside this program's tag") << "ours" << 2 << "";
        QTest::newRow("an MP3 without a tag") << "bare" << 2 << "";
        QTest::newRow("another tagger's album gain replaced") << "other tagger's" << 2 << "";
        QTest::newRow("changed since it was encoded")
            << "ours" << 0 << "another program changed or replaced it since it was encoded";
        QTest::newRow("changed while it was rewritten")
            << "ours" << 1 << "another program changed or replaced it since it was encoded";
    }

    // An album's gain joins a finished MP3's tag and changes nothing else of
    // it; an MP3 that is no longer the one written is left as it is, and no
    // copy is left beside it.
    void albumGainFrames()
    {
        QFETCH(QString, start);
        QFETCH(int, unchangedAnswers);
        QFETCH(QString, error);
        // A folder of its own, so the listing below holds only this MP3 and would show any copy
        // left beside it.
        QTemporaryDir dir;
        const QString mp3 = dir.filePath(QStringLiteral("album.mp3"));
        QVERIFY(QFile::copy(m_mp3, mp3));
        ReplayGainTags track;
        track.present = true;
        track.trackGainDb = -4.5;
        track.trackPeak = 0.75;
        Mp3InputRecord record;
        record.input = QStringLiteral("album/01.flac");
        record.size = 1234;
        record.modifiedNs = 5678;
        const TrackTags texts = tags("Title", "Artist", "Album", "1/9");
        // "ours" starts from our tag with track gain and record; "other tagger's" adds two album
        // gain frames differing only in letter case; "bare" keeps lame's output.
        if (start == QLatin1String("ours")) {
            QCOMPARE(writeMp3Tags(mp3, texts, track, &record), QString());
        } else if (start == QLatin1String("other tagger's")) {
            TagLib::MPEG::File file(fileName(mp3).constData());
            for (const char *description : {"replaygain_album_gain", "REPLAYGAIN_ALBUM_GAIN"}) {
                auto *frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::Latin1);
                frame->setDescription(description);
                frame->setText("+1.00 dB");
                file.ID3v2Tag(true)->addFrame(frame);
            }
            QVERIFY(file.save(TagLib::MPEG::File::ID3v2));
        }
        const QByteArray before = contents(mp3);
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        int asked = 0;
        // The callback counts every call and says yes while fewer than unchangedAnswers calls were
        // made before it.
        const QString failure =
            writeAlbumGain(mp3, -7.1234, 0.9, [&asked, unchangedAnswers] { return asked++ < unchangedAnswers; });
        // Whether written or refused, no other file is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
        if (!error.isEmpty()) {
            QVERIFY2(failure.startsWith(
                         QStringLiteral("Unable to write the album gain of %1: ").arg(QDir::toNativeSeparators(mp3))) &&
                         failure.endsWith(error),
                     qPrintable(failure));
            // A refused write leaves the MP3's bytes as they were.
            QCOMPARE(contents(mp3), before);
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(asked, 2); // before reading, and right before the move

        TagLib::MPEG::File file(fileName(mp3).constData());
        QVERIFY(file.hasID3v2Tag());
        // -7.1234 is written as "-7.12 dB" and 0.9 as "0.900000".
        QCOMPARE(userText(file, "REPLAYGAIN_ALBUM_GAIN"), QStringLiteral("-7.12 dB"));
        QCOMPARE(userText(file, "REPLAYGAIN_ALBUM_PEAK"), QStringLiteral("0.900000"));
        int albumFrames = 0;
        for (const TagLib::ID3v2::Frame *frame : file.ID3v2Tag()->frameList("TXXX")) {
            const auto *text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
            // The description is compared in upper case, so frames of any letter case count.
            albumFrames += text && text->description().upper().startsWith("REPLAYGAIN_ALBUM_") ? 1 : 0;
        }
        // Exactly two album frames: the other tagger's two frames are replaced, not kept beside
        // the new ones.
        QCOMPARE(albumFrames, 2);
        // Everything from the audio on, the ID3v1 copy included, as it was.
        const qsizetype oldFront = before.size() - m_mp3Bytes.size() - (file.hasID3v1Tag() ? 128 : 0);
        const QByteArray after = contents(mp3);
        const int front = int(file.ID3v2Tag()->header()->completeTagSize());
        // Everything after the new tag equals everything after the old one.
        QVERIFY(after.mid(front) == before.mid(oldFront));
        if (start == QLatin1String("ours")) {
            QCOMPARE(id3v2Of(file), texts);
            QCOMPARE(userText(file, "REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-4.50 dB"));
            QCOMPARE(userText(file, "REPLAYGAIN_TRACK_PEAK"), QStringLiteral("0.750000"));
            const Mp3TagFacts facts = readMp3TagFacts(mp3);
            // Our record survives the rewrite and is still found in the tag.
            QVERIFY(facts.record && *facts.record == record);
        }
    }

    // Tagging an MP3 that already has tags replaces them (an ID3v1 copy that no
    // longer fits goes too), keeps the audio and the file's permissions.
    void retagReplacesTags()
    {
        const QString mp3 = mp3Copy(QStringLiteral("retag.mp3"));
        // Unusual permissions are set first so the check at the end shows a rewrite keeps them.
        QVERIFY(QFile::setPermissions(mp3, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions before = QFile::permissions(mp3);
        QCOMPARE(writeMp3Tags(mp3, tags("First", "Artist", "Album")), QString());
        // A 40-character title cannot go into ID3v1, so the copy the first tagging wrote must go.
        const TrackTags second = tags(QString(40, QLatin1Char('t')), QStringLiteral("Second"));
        QCOMPARE(writeMp3Tags(mp3, second), QString());

        TagLib::MPEG::File file(fileName(mp3).constData());
        QCOMPARE(id3v2Of(file), second);
        QVERIFY(!file.hasID3v1Tag());
        const QByteArray tagged = contents(mp3);
        const int front = int(file.ID3v2Tag()->header()->completeTagSize());
        // The size is exactly the new tag plus the original audio, so no trace of the first tags
        // is left.
        QCOMPARE(tagged.size(), front + m_mp3Bytes.size());
        QVERIFY(tagged.mid(front) == m_mp3Bytes);
        QCOMPARE(QFile::permissions(mp3), before);
    }

    // The formats a collection is kept in: their comments (or ID3 chunk) and
    // pictures become the MP3's ID3v2 frames, the front cover's APIC first.
    void collectionTagsReachTheMp3_data()
    {
        QTest::addColumn<QString>("format");
        // One row for each input format the test helpers can write.
        for (const TestAudio::InputFormat &input : TestAudio::inputFormats())
            QTest::newRow(input.name) << QString::fromLatin1(input.name);
    }

    void collectionTagsReachTheMp3()
    {
        QFETCH(QString, format);
        const TestAudio::InputFormat *input = TestAudio::inputFormat(qPrintable(format));
        QVERIFY(input);
        const QString path = m_dir.filePath(QStringLiteral("collection.") + QLatin1String(input->suffix));
        QFile::remove(path);
        QVERIFY(TestAudio::writeInputTone(path, *input, 44100, 2, 0.2));
        QList<std::pair<QString, QString>> fields{{"TITLE", "Blue in Green"}, {"ARTIST", "Miles Davis"},
                                                  {"ALBUM", "Kind of Blue"},  {"ALBUMARTIST", "Sextet ∞"},
                                                  {"DATE", "1959-08-17"},     {"GENRE", "Jazz"},
                                                  {"COMMENT", "take 3"}};
        // Vorbis comments keep the totals in fields of their own, ID3 in the number.
        const bool id3 = format == QLatin1String("WAV") || format == QLatin1String("AIFF");
        if (id3)
            fields << std::pair<QString, QString>{"TRACKNUMBER", "3/5"}
                   << std::pair<QString, QString>{"DISCNUMBER", "1/2"};
        else
            fields << std::pair<QString, QString>{"TRACKNUMBER", "3"} << std::pair<QString, QString>{"TRACKTOTAL", "5"}
                   << std::pair<QString, QString>{"DISCNUMBER", "1"} << std::pair<QString, QString>{"DISCTOTAL", "2"};
        // The back cover is written first as picture type 4 and the front cover second as type 3;
        // the MP3 must list the front cover first.
        const TestAudio::Picture back{TestAudio::jpegBytes('B'), QStringLiteral("image/jpeg"), 4,
                                      QStringLiteral("back")};
        const TestAudio::Picture front{TestAudio::jpegBytes('F'), QStringLiteral("image/png"), 3,
                                       QStringLiteral("front")};
        QVERIFY(TestAudio::writeTags(path, fields, {back, front}));
        const QString mp3 = mp3Copy(QStringLiteral("collection.mp3"));
        QVERIFY(!mp3.isEmpty());

        QCOMPARE(copyInputTagsToMp3(path, mp3), QString());

        {
            TagLib::MPEG::File file(fileName(mp3).constData());
            QVERIFY(file.hasID3v2Tag());
            // Only the first frame of each ID is compared; a missing frame shows as "ID=" and
            // fails the comparison.
            const TagLib::ID3v2::FrameListMap frames = file.ID3v2Tag()->frameListMap();
            QStringList texts;
            for (const char *id : {"TIT2", "TPE1", "TALB", "TPE2", "TRCK", "TPOS", "TDRC", "TCON", "COMM"}) {
                const auto it = frames.find(id);
                texts << QStringLiteral("%1=%2").arg(
                    QLatin1String(id), it == frames.end() ? QString() : qs(it->second.front()->toString()));
            }
            QCOMPARE(texts, QStringList({"TIT2=Blue in Green", "TPE1=Miles Davis", "TALB=Kind of Blue",
                                         QStringLiteral("TPE2=Sextet ∞"), "TRCK=3/5", "TPOS=1/2", "TDRC=1959-08-17",
                                         "TCON=Jazz", "COMM=take 3"}));
        }
        const QList<TestAudio::Picture> pictures = TestAudio::mp3Pictures(mp3);
        QCOMPARE(pictures.size(), 2);
        // The front cover must come first, then the back cover, each with its data, MIME type,
        // type and description unchanged.
        for (const auto &[got, wanted] : {std::pair(pictures.at(0), front), std::pair(pictures.at(1), back)}) {
            QVERIFY(got.data == wanted.data);
            QCOMPARE(got.mimeType, wanted.mimeType);
            QCOMPARE(got.type, wanted.type);
            QCOMPARE(got.description, wanted.description);
        }
        QVERIFY(TestAudio::decodeMp3(mp3).ok);
    }

    void folderCover_data()
    {
        QTest::addColumn<QStringList>("files"); // beside the input; a name ending in '/' is a folder
        QTest::addColumn<QString>("chosen");
        // The choice goes cover, then folder, then front, whatever order the files are in.
        QTest::newRow("cover before folder before front")
            << QStringList{"front.jpg", "folder.jpg", "cover.jpg"} << "cover.jpg";
        QTest::newRow("letter case ignored") << QStringList{"Folder.JPG"} << "Folder.JPG";
        // A JPEG is chosen before any PNG, even one whose name would rank higher.
        QTest::newRow("a JPEG before a PNG") << QStringList{"COVER.PNG", "front.jpg"} << "front.jpg";
        QTest::newRow("a PNG when there is no JPEG") << QStringList{"front.png", "back.jpg"} << "front.png";
        // ".jpeg" is not taken, and neither is any name other than the three.
        QTest::newRow("none of the names") << QStringList{"back.jpg", "cover.jpeg", "scan.png"} << "";
        QTest::newRow("a folder is no cover") << QStringList{"cover.jpg/", "folder.png"} << "folder.png";
    }

    void folderCover()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        // Every file gets JPEG bytes whatever its suffix, so the choice rests on names alone.
        for (const QString &name : files) {
            if (name.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
                continue;
            }
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(TestAudio::jpegBytes('c')) > 0);
        }
        // The input file itself is never created; the cover is searched beside the path given, and
        // a full path or a null string comes back.
        const QString cover = folderCoverOf(dir.filePath(QStringLiteral("song.flac")));
        QCOMPARE(cover, chosen.isEmpty() ? QString() : dir.filePath(chosen));
    }

    // With the folder's cover asked for, an input without a picture of its own
    // takes it, and it is copied beside an MP3 in another folder, never over a
    // file of that name.
    void coverFromFolder_data()
    {
        QTest::addColumn<bool>("embedded");    // the input holds a picture of its own ('E')
        QTest::addColumn<bool>("otherFolder"); // the MP3 goes into another folder
        QTest::addColumn<QString>("there");    // a file in the MP3's folder before ('X')
        QTest::addColumn<bool>("asked");
        QTest::addColumn<char>("apic"); // the mark of the MP3's one picture; 0: none
        QTest::addColumn<bool>("copied");
        QTest::newRow("copied beside the MP3") << false << true << QString() << true << 'C' << true;
        // A file that differs only in letter case blocks the copy, even on a file system that
        // would let both names exist.
        QTest::newRow("a file of that name stays") << false << true << "COVER.jpg" << true << 'C' << false;
        // An MP3 in the input's own folder already has the cover beside it, so nothing is copied.
        QTest::newRow("MP3 beside its input") << false << false << QString() << true << 'C' << false;
        QTest::newRow("an embedded picture first") << true << true << QString() << true << 'E' << false;
        QTest::newRow("not asked for") << false << true << QString() << false << '\0' << false;
    }

    void coverFromFolder()
    {
        QFETCH(bool, embedded);
        QFETCH(bool, otherFolder);
        QFETCH(QString, there);
        QFETCH(bool, asked);
        QFETCH(char, apic);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkpath(QStringLiteral("album")) && root.mkpath(QStringLiteral("out")));
        const QString input = dir.filePath(QStringLiteral("album/song.flac"));
        QVERIFY(TestAudio::writeFlacTone(input, 44100, 2, 0.2));
        // The input's own picture is a front cover marked 'E'.
        if (embedded)
            QVERIFY(TestAudio::writeTags(
                input, {}, {{TestAudio::jpegBytes('E'), QStringLiteral("image/jpeg"), 3, QStringLiteral("own")}}));
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // The folder's cover, marked 'C', sits beside the input.
        QVERIFY(write(dir.filePath(QStringLiteral("album/cover.jpg")), TestAudio::jpegBytes('C')));
        const QString mp3Folder = dir.filePath(otherFolder ? QStringLiteral("out") : QStringLiteral("album"));
        const QString mp3 = mp3Folder + QStringLiteral("/song.mp3");
        QVERIFY(QFile::copy(m_mp3, mp3));
        if (!there.isEmpty())
            QVERIFY(write(mp3Folder + QLatin1Char('/') + there, TestAudio::jpegBytes('X')));
        // Taken after the MP3 and any blocking file exist, so only a copied cover may add to it.
        const QStringList before = QDir(mp3Folder).entryList(QDir::Files);

        // The third argument asks for the folder's cover.
        QCOMPARE(copyInputTagsToMp3(input, mp3, asked), QString());

        const QList<TestAudio::Picture> pictures = TestAudio::mp3Pictures(mp3);
        // At most one picture, and an embedded one is taken before the folder's.
        QCOMPARE(pictures.size(), apic ? 1 : 0);
        if (apic) {
            QVERIFY(pictures.at(0).data == TestAudio::jpegBytes(apic));
            QCOMPARE(pictures.at(0).type, 3);
        }
        QStringList expected = before;
        if (copied)
            expected << QStringLiteral("cover.jpg");
        expected.sort();
        QCOMPARE(QDir(mp3Folder).entryList(QDir::Files, QDir::Name), expected);
        if (copied)
            QVERIFY(contents(mp3Folder + QStringLiteral("/cover.jpg")) == TestAudio::jpegBytes('C'));
        if (!there.isEmpty())
            QVERIFY(contents(mp3Folder + QLatin1Char('/') + there) == TestAudio::jpegBytes('X'));
    }

    void unwritableMp3_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // what the file holds; empty: made below
        QTest::addColumn<int>("fileSizeLimit");

        QTest::newRow("missing") << "missing.mp3" << QByteArray() << 0;
        QTest::newRow("a folder") << "folder.mp3" << QByteArray() << 0;
        QTest::newRow("a FIFO") << "fifo.mp3" << QByteArray() << 0;
        QTest::newRow("text, no MPEG audio") << "text.mp3" << QByteArray("no MPEG frames in here\n").repeated(100) << 0;
        // QByteArray("") is empty but not null, so the file is written empty; a null array stands
        // for the lame bytes below.
        QTest::newRow("empty file") << "empty.mp3" << QByteArray("") << 0;
        // The tagged copy cannot be written whole, as on a full disk.
        QTest::newRow("write fails part way") << "full.mp3" << QByteArray() << 1;
    }

    // Every failure is a text naming the MP3, and the MP3 is left as it was.
    void unwritableMp3()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, fileSizeLimit);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == QLatin1String("folder.mp3")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (name == QLatin1String("fifo.mp3")) {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(fileName(path).constData(), 0600), 0);
#else
            QSKIP("FIFOs are a Unix matter");
#endif
        } else if (name != QLatin1String("missing.mp3")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray content = bytes.isNull() ? m_mp3Bytes : bytes;
            QCOMPARE(file.write(content), qint64(content.size()));
        }
        // Empty for a missing file, a folder or a FIFO, none of which is opened.
        const QByteArray before = contents(path);
        // System is included so the FIFO is listed too.
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        // The input's tags, and an album's gain added later.
        const std::pair<QString, std::function<QString()>> writers[] = {
            {QStringLiteral("tags"), [&path] { return writeMp3Tags(path, tags("Title", "Artist")); }},
            {QStringLiteral("album gain"), [&path] { return writeAlbumGain(path, -1.0, 0.5, [] { return true; }); }},
        };
        for (const auto &writer : writers) {
            QString error;
            if (fileSizeLimit) {
#ifdef Q_OS_UNIX
                // The limit is held only while this writer runs.
                const TestFolders::FileSizeLimit limit(quint64(m_mp3Bytes.size()));
                error = writer.second();
#else
                QSKIP("file size limits are a Unix matter");
#endif
            } else {
                error = writer.second();
            }

            QVERIFY2(
                error.startsWith(
                    QStringLiteral("Unable to write the %1 of %2: ").arg(writer.first, QDir::toNativeSeparators(path))),
                qPrintable(error));
            // The MP3, whatever it is, is left as it was.
            QCOMPARE(contents(path), before);
            // No half-written copy is left beside it.
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), entries);
        }
    }

    void unreadableInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.wav";
        QTest::newRow("a folder") << "folder.wav";
        QTest::newRow("a FIFO") << "fifo.wav";
    }

    // An input whose tags cannot be read gives an error naming it; the MP3 keeps
    // its audio, untagged. A FIFO is never opened (that would wait for a writer).
    void unreadableInput()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == QLatin1String("folder.wav")) {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (name == QLatin1String("fifo.wav")) {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(fileName(path).constData(), 0600), 0);
#else
            QSKIP("FIFOs are a Unix matter");
#endif
        }
        QString error;
        // Unreadable input gives empty tags and an error, never a guess.
        QCOMPARE(::readInputTags(path, &error), TrackTags());
        const QString start = QStringLiteral("Unable to read the tags of %1: ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(error.startsWith(start), qPrintable(error));

        const QString mp3 = mp3Copy(QStringLiteral("unread.mp3"));
        // Copying reports the very same error and leaves the MP3 with its original bytes.
        QCOMPARE(copyInputTagsToMp3(path, mp3), error);
        QCOMPARE(contents(mp3), m_mp3Bytes);
    }
};

// No window is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestTags)
#include "tst_tags.moc"
