// What a path offered as a track is: audio the encoder reads by its content,
// a batch file by its name, raw bytes of no known type, or refused with a
// reason naming its type; missing, unreadable or not a file, without blocking
// on a FIFO; and never a file reached through a name that is not valid UTF-8.

#include "ChunkFile.h"
#include "TestAudio.h"
#include "TestFolders.h"
#include "tracks/InputIntake.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(InputKind)

namespace {

enum class Make
{
    Wav,
    Aiff,
    Aifc,
    Flac,
    OggVorbis,
    Opus,
    Au,
    Nist,
    Svx,
    W64,
    Caf,
    RawPcm,
    Bytes, // the row's bytes
    Batch,
    Folder,
    Fifo,
    BrokenLink,
    Nothing
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool tone(const QString &path, int format, int rate = 44100, int channels = 2)
{
    return TestAudio::writeTone(path, format, rate, channels, 0.1, 440);
}

bool make(Make what, const QString &path, const QByteArray &bytes)
{
    switch (what) {
    case Make::Wav:
        return tone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    case Make::Aiff:
        return tone(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    case Make::Aifc: // libsndfile writes float AIFF as AIFC
        return tone(path, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 22050, 1);
    case Make::Flac:
        return tone(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    case Make::OggVorbis:
        return tone(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    case Make::Opus:
        return tone(path, SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000);
    case Make::Au:
        return tone(path, SF_FORMAT_AU | SF_FORMAT_PCM_16);
    case Make::Nist:
        return tone(path, SF_FORMAT_NIST | SF_FORMAT_PCM_16, 44100, 1);
    case Make::Svx:
        return tone(path, SF_FORMAT_SVX | SF_FORMAT_PCM_16, 44100, 1);
    case Make::W64:
        return tone(path, SF_FORMAT_W64 | SF_FORMAT_PCM_16);
    case Make::Caf:
        return tone(path, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    case Make::RawPcm: // a headerless recording: 16-bit samples and nothing else
        return writeFile(path, TestAudio::toneBytes(44100, 2, 0.1, 440));
    case Make::Bytes:
        return writeFile(path, bytes);
    case Make::Batch:
        return writeFile(path, "[FILE0]\r\nFullName=/music/a.wav\r\n");
    case Make::Folder:
        return QDir().mkpath(path);
    case Make::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Make::BrokenLink:
        return QFile::link(path + QStringLiteral(".gone"), path);
    case Make::Nothing:
        return true;
    }
    return false;
}

const QByteArray Jpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 14) + QByteArray(64, '\0');
const QByteArray Pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
const QByteArray M4a = QByteArray("\x00\x00\x00\x20"
                                  "ftypM4A \x00\x00\x00\x00"
                                  "M4A mp42isom",
                                  28) +
                       QByteArray(64, '\0');
const QByteArray WavPack = QByteArray("wvpk\x20\x00\x00\x00\x10\x04\x00\x00", 12) + QByteArray(64, '\0');
// The first page of an Ogg FLAC stream: its packet (at byte 28) begins "\x7fFLAC".
const QByteArray OggFlac = QByteArray("OggS\x00\x02", 6) + QByteArray(20, '\0') + QByteArray("\x01\x33", 2) +
                           QByteArray("\x7f"
                                      "FLAC\x01\x00\x00\x01"
                                      "fLaC",
                                      13) +
                           QByteArray(64, '\0');
// An ID3v2.4 tag header followed by one MPEG-1 Layer III frame header.
const QByteArray Mp3 = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00\xFF\xFB\x90\x64", 14) + QByteArray(400, '\0');

} // namespace

Q_DECLARE_METATYPE(Make)

class tst_inputintake : public QObject
{
    Q_OBJECT

private slots:
    void intakeOf_data();
    void intakeOf();
    void nameNotUtf8();
    void shownName_data();
    void shownName();
};

void tst_inputintake::intakeOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Make>("what");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<InputKind>("kind");
    QTest::addColumn<QString>("reason"); // a part of it; empty: no reason given

    const auto row = [](const char *title, const char *name, Make what, InputKind kind, const char *reason = "",
                        const QByteArray &bytes = {}) {
        QTest::newRow(title) << QString::fromUtf8(name) << what << bytes << kind << QString::fromUtf8(reason);
    };
    // What libsndfile reads, by content.
    row("wav", "song.wav", Make::Wav, InputKind::Audio);
    row("aiff", "song.aiff", Make::Aiff, InputKind::Audio);
    row("aifc", "song.aifc", Make::Aifc, InputKind::Audio);
    row("flac", "song.flac", Make::Flac, InputKind::Audio);
    row("ogg vorbis", "song.ogg", Make::OggVorbis, InputKind::Audio);
    row("opus", "song.opus", Make::Opus, InputKind::Audio);
    row("au", "song.au", Make::Au, InputKind::Audio);
    // Two formats the MIME database files under text and IFF.
    row("nist sphere", "song.nist", Make::Nist, InputKind::Audio);
    row("amiga 8svx", "song.8svx", Make::Svx, InputKind::Audio);
    row("wav under another name", "take.bin", Make::Wav, InputKind::Audio);
    row("aiff without extension", "take", Make::Aiff, InputKind::Audio);
    // No type the MIME database knows: the encoder's libsndfile still reads
    // these two, and takes other bytes as raw samples.
    row("w64", "song.w64", Make::W64, InputKind::Raw);
    row("caf", "song.caf", Make::Caf, InputKind::Raw);
    row("raw pcm bytes", "take.pcm", Make::RawPcm, InputKind::Raw);
    row("raw pcm bytes named as a wav", "take.wav", Make::RawPcm, InputKind::Raw);
    // Refused, with the type's own name.
    row("text", "notes.txt", Make::Bytes, InputKind::Refused, "it is a plain text document, not audio",
        "These are notes, not audio.\n");
    row("text named as a wav", "fake.wav", Make::Bytes, InputKind::Refused, "plain text document, not audio",
        "These are notes, not audio.\n");
    row("jpeg", "cover.jpg", Make::Bytes, InputKind::Refused, "it is a JPEG image, not audio", Jpeg);
    row("jpeg named as a wav", "cover.wav", Make::Bytes, InputKind::Refused, "it is a JPEG image, not audio", Jpeg);
    row("pdf", "booklet.pdf", Make::Bytes, InputKind::Refused, "it is a PDF document, not audio", Pdf);
    row("m4a", "song.m4a", Make::Bytes, InputKind::Refused, "it is MPEG-4 audio, which the encoder cannot read", M4a);
    row("wavpack", "song.wv", Make::Bytes, InputKind::Refused, "it is WavPack audio, which the encoder cannot read",
        WavPack);
    // libsndfile would read part of such a stream at best.
    row("ogg flac", "song.oga", Make::Bytes, InputKind::Refused, "Ogg FLAC audio, which the encoder cannot read",
        OggFlac);
    row("ogg flac named as ogg", "song.ogg", Make::Bytes, InputKind::Refused,
        "Ogg FLAC audio, which the encoder cannot read", OggFlac);
    // Encoding an MP3 again would only lose quality.
    row("mp3", "song.mp3", Make::Bytes, InputKind::Refused, "it is MP3 audio already", Mp3);
    row("empty file named as a wav", "empty.wav", Make::Bytes, InputKind::Refused, "it is empty");
    row("empty batch file", "empty.mkb", Make::Bytes, InputKind::Refused, "it is empty");
    // A batch file by its name.
    row("batch file", "list.mkb", Make::Batch, InputKind::BatchFile, "batch file");
    row("batch file, capitals", "LIST.MKB", Make::Batch, InputKind::BatchFile, "batch file");
    // Nothing to read.
    row("missing", "gone.wav", Make::Nothing, InputKind::Missing, "it does not exist");
    row("link to nothing", "dangling.wav", Make::BrokenLink, InputKind::Missing, "it does not exist");
    row("folder", "album", Make::Folder, InputKind::NotAFile, "it is a folder");
    row("folder named as a batch file", "album.mkb", Make::Folder, InputKind::NotAFile, "it is a folder");
    // Opening a FIFO to read its first bytes would wait for a writer forever.
    row("fifo named as a wav", "pipe.wav", Make::Fifo, InputKind::NotAFile, "it is not a regular file");
    // A name holding U+FFFD is what a name of bad bytes becomes; even when a
    // file of that very name exists, it is not the one meant.
    row("name holding U+FFFD", "Caf\xEF\xBF\xBD.wav", Make::Wav, InputKind::Refused,
        "its name is not valid UTF-8; rename it to encode it");
}

void tst_inputintake::intakeOf()
{
    QFETCH(QString, name);
    QFETCH(Make, what);
    QFETCH(QByteArray, bytes);
    QFETCH(InputKind, kind);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(make(what, path, bytes));
    const InputIntake intake = ::intakeOf(path);
    QCOMPARE(intake.kind, kind);
    QVERIFY2(reason.isEmpty() ? intake.reason.isEmpty() : intake.reason.contains(reason), qPrintable(intake.reason));
    QCOMPARE(intake.isTrack(), kind == InputKind::Audio || kind == InputKind::Raw);
}

// "Caf\xE9.wav" (a Latin-1 name) reaches a QString as "Caf\uFFFD.wav". With a
// WAV of that substituted name beside it, the intake must refuse both rather
// than hand on the other file.
void tst_inputintake::nameNotUtf8()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("staged.wav"));
    QVERIFY(tone(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const QByteArray wavBytes = TestFolders::fileBytes(wav);
    const TestFolders::RawNamedFile file(dir.path(), "Caf\xE9.wav", wavBytes);
    const QString latin1 = file.path();
    QVERIFY(!latin1.isEmpty());
    const QString decoy = dir.filePath(QStringLiteral("Caf\uFFFD.wav"));
    QVERIFY(QFile::rename(wav, decoy));

    QCOMPARE(latin1, decoy); // the name of bad bytes becomes the decoy's
    QVERIFY(!nameSurvivesDecoding(file.encodedPath()));
    const InputIntake intake = ::intakeOf(latin1);
    QCOMPARE(intake.kind, InputKind::Refused);
    QCOMPARE(intake.reason, nameNotUtf8Reason());
}

void tst_inputintake::shownName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("survives");

    QTest::newRow("utf-8") << QByteArray("/m/Café ∞.wav") << QStringLiteral("/m/Café ∞.wav") << true;
    QTest::newRow("latin-1 byte") << QByteArray("/m/Caf\xE9.wav") << QStringLiteral("/m/Caf\\xE9.wav") << false;
    QTest::newRow("cut-off sequence, then utf-8")
        << QByteArray("\xE2\x88 \xC3\xA9") << QStringLiteral("\\xE2\\x88 é") << false;
    // A real U+FFFD in the name is valid UTF-8 and names its own file.
    QTest::newRow("encoded U+FFFD") << QByteArray("Caf\xEF\xBF\xBD") << QStringLiteral("Caf\uFFFD") << true;
}

void tst_inputintake::shownName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QFETCH(bool, survives);
    QCOMPARE(::shownName(name), shown);
    QCOMPARE(nameSurvivesDecoding(name), survives);
}

QTEST_GUILESS_MAIN(tst_inputintake)
#include "tst_inputintake.moc"
