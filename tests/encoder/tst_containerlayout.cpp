// The walk of an input's container (ContainerLayout) on bytes made by the
// test: which container, where its header starts, the frames it declares, and
// why a file may hold audio that would not be encoded.

#include "ChunkFile.h"
#include "TestAudio.h"
#include "encoder/ContainerLayout.h"

#include <QBuffer>
#include <QtTest>

using TestAudio::be32;
using TestAudio::ChunkFile;
using TestAudio::le16;
using TestAudio::le32;

namespace {

// A WAV format chunk of a block-coded format: its 16 bytes, then cbSize 2 and
// the frames in each block (none when framesPerBlock is 0).
QByteArray blockFormat(quint16 tag, quint16 channels, quint16 blockAlign, quint16 framesPerBlock)
{
    QByteArray body =
        le16(tag) + le16(channels) + le32(44100) + le32(44100u * blockAlign / 512u) + le16(blockAlign) + le16(4);
    if (framesPerBlock)
        body += le16(2) + le16(framesPerBlock);
    return body;
}

// WAVE_FORMAT_EXTENSIBLE carrying the given sub-format.
QByteArray extensibleFormat(quint16 subFormat, quint16 channels, quint16 bits)
{
    const QByteArray plain = TestAudio::waveFormat(TestAudio::WaveFormatExtensible, channels, 44100, bits);
    return plain + le16(22) + le16(bits) + le32(3) + le16(subFormat) +
           QByteArray("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
}

} // namespace

class TestContainerLayout : public QObject
{
    Q_OBJECT

private slots:
    void walk_data();
    void walk();
};

void TestContainerLayout::walk_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("headerAt");
    QTest::addColumn<qint64>("declaredFrames");
    QTest::addColumn<bool>("unfinished");
    QTest::addColumn<QString>("problem"); // "" for none, else a part of it

    const int riff = ContainerLayout::Riff, rf64 = ContainerLayout::Rf64, wave64 = ContainerLayout::Wave64,
              aiff = ContainerLayout::Aiff, flac = ContainerLayout::Flac, ogg = ContainerLayout::Ogg,
              none = ContainerLayout::Headerless;
    const QByteArray fmt = TestAudio::waveFormat(TestAudio::WaveFormatPcm, 2, 44100, 16);
    const QByteArray audio(4000, '\x5a'); // 1000 stereo 16-bit frames
    const QByteArray silence(4000, '\0');
    const QByteArray info("INFOISFT\x05\0\0\0tool\0", 17);
    const auto wav = [&] { return ChunkFile::riff().chunk("fmt ", fmt); };

    // RIFF: every byte in a whole chunk, or not.
    QTest::newRow("RIFF, PCM") << wav().chunk("data", audio).bytes() << riff << 0ll << 1000ll << false << "";
    const QByteArray rifxFormat =
        TestAudio::be16(1) + TestAudio::be16(2) + be32(44100) + be32(176400) + TestAudio::be16(4) + TestAudio::be16(16);
    QTest::newRow("RIFX, PCM") << QByteArray("RIFX") + be32(4 + 24 + 8 + 4000) + "WAVEfmt " + be32(16) + rifxFormat +
                                      "data" + be32(4000) + audio
                               << riff << 0ll << 1000ll << false << "";
    QTest::newRow("an odd last chunk without its pad byte")
        << wav().chunk("data", audio).chunk("LIST", info).bytes().chopped(1) << riff << 0ll << 1000ll << false << "";
    QTest::newRow("a cut-off frame after the audio")
        << wav().chunk("data", audio + "xy").bytes() << riff << 0ll << 1000ll << false << "";
    QTest::newRow("bytes after the last chunk")
        << wav().chunk("data", audio).chunk("LIST", info).append("abc").bytes() << riff << 0ll << 1000ll << false
        << "the 3 bytes after its 'LIST' chunk are not chunks";
    QTest::newRow("a chunk before the data running past the end")
        << wav().rawChunk("LIST", 100000, "INFO").bytes() << riff << 0ll << -1ll << false
        << "its 'LIST' chunk declares 100000 bytes, and the file ends 4 bytes into it";
    QTest::newRow("the data chunk running past the end")
        << wav().rawChunk("data", 8000, audio).bytes() << riff << 0ll << 2000ll << false
        << "its data chunk declares 8000 bytes, and the file ends 4000 bytes into it";
    QTest::newRow("an empty data chunk before other chunks")
        << wav().data(0).chunk("LIST", info).bytes() << riff << 0ll << 0ll << false << "";
    // The RIFF size must cover the file: two files joined hold audio the
    // first header does not declare.
    const QByteArray one = wav().chunk("data", audio).bytes();
    QTest::newRow("two RIFF files joined") << one + one << riff << 0ll << 1000ll << false
                                           << "its RIFF header declares 4044 bytes, and the file holds 8088";
    QTest::newRow("RIFF size past the file's end")
        << wav().chunk("data", audio).declareSize(5000).bytes() << riff << 0ll << 1000ll << false
        << "its RIFF header declares 5008 bytes, and the file holds 4044";
    QTest::newRow("a second data chunk") << wav().chunk("data", audio).chunk("data", audio).bytes() << riff << 0ll
                                         << 1000ll << false << "it has a second data chunk at byte 4044";
    QTest::newRow("unfinished, audio to the end of the file")
        << wav().declareSize(0).rawChunk("data", 0, audio + "x").bytes() << riff << 0ll << 1000ll << true << "";
    QTest::newRow("extensible float") << ChunkFile::riff()
                                             .chunk("fmt ", extensibleFormat(TestAudio::WaveFormatFloat, 2, 32))
                                             .chunk("data", audio)
                                             .bytes()
                                      << riff << 0ll << 500ll << false << "";

    // Block-coded WAV: whole blocks, the fact chunk ending the audio in the last one.
    const QByteArray msAdpcm = blockFormat(0x0002, 1, 256, 500);
    const QByteArray threeBlocks(3 * 256, '\x11');
    QTest::newRow("MS ADPCM, fact in the last block")
        << ChunkFile::riff().chunk("fmt ", msAdpcm).chunk("fact", le32(1400)).chunk("data", threeBlocks).bytes() << riff
        << 0ll << 1400ll << false << "";
    QTest::newRow("MS ADPCM, no fact") << ChunkFile::riff().chunk("fmt ", msAdpcm).chunk("data", threeBlocks).bytes()
                                       << riff << 0ll << 1500ll << false << "";
    QTest::newRow("MS ADPCM, fact short of the blocks")
        << ChunkFile::riff().chunk("fmt ", msAdpcm).chunk("fact", le32(900)).chunk("data", threeBlocks).bytes() << riff
        << 0ll << 900ll << false
        << "its fact chunk declares 900 frames, and its 768 bytes of audio hold 3 blocks of 500 frames";
    QTest::newRow("MS ADPCM, fact ending the audio a block early")
        << ChunkFile::riff().chunk("fmt ", msAdpcm).chunk("fact", le32(1000)).chunk("data", threeBlocks).bytes() << riff
        << 0ll << 1000ll << false
        << "its fact chunk declares 1000 frames, and its 768 bytes of audio hold 3 blocks of 500 frames";
    QTest::newRow("MS ADPCM, fact past the blocks")
        << ChunkFile::riff().chunk("fmt ", msAdpcm).chunk("fact", le32(1501)).chunk("data", threeBlocks).bytes() << riff
        << 0ll << 1501ll << false << "its fact chunk declares 1501 frames";
    QTest::newRow("IMA ADPCM, last block cut short")
        << ChunkFile::riff()
               .chunk("fmt ", blockFormat(0x0011, 2, 512, 505))
               .chunk("data", QByteArray(2 * 512 + 100, '\x22'))
               .bytes()
        << riff << 0ll << 1010ll << false << "its last block of audio is cut short: 100 of the 512 bytes a block takes";
    QTest::newRow("GSM 6.10, 320 frames a block")
        << ChunkFile::riff().chunk("fmt ", blockFormat(0x0031, 1, 65, 0)).chunk("data", QByteArray(650, '\x33')).bytes()
        << riff << 0ll << 3200ll << false << "";

    // RF64: the sizes in ds64 must account for the file.
    const auto rf64File = [&](quint64 data, quint64 frames, std::optional<quint64> riffSize = std::nullopt) {
        return ChunkFile::rf64().ds64(data, frames, riffSize).chunk("fmt ", fmt);
    };
    QTest::newRow("RF64") << rf64File(4000, 1000).rawChunk("data", 0xffffffffu, audio).bytes() << rf64 << 0ll << 1000ll
                          << false << "";
    QTest::newRow("RF64, stale RIFF size")
        << rf64File(4000, 1000, 100).rawChunk("data", 0xffffffffu, audio).bytes() << rf64 << 0ll << 1000ll << false
        << "its ds64 chunk declares 100 bytes after the RF64 header, and the file "
           "holds 4072";
    QTest::newRow("RF64, stale sample count")
        << rf64File(4000, 500).rawChunk("data", 0xffffffffu, audio).bytes() << rf64 << 0ll << 1000ll << false
        << "its ds64 chunk declares 500 frames, and its data chunk holds 1000";
    QTest::newRow("RF64, ds64 zero") << rf64File(0, 0, 0).rawChunk("data", 0xffffffffu, silence).bytes() << rf64 << 0ll
                                     << 0ll << false
                                     << "its ds64 chunk declares 0 bytes of data, and the 4000 bytes after it are not "
                                        "chunks";
    QTest::newRow("RF64 without ds64")
        << ChunkFile::rf64().chunk("fmt ", fmt).rawChunk("data", 0xffffffffu, audio).bytes() << rf64 << 0ll << -1ll
        << false << "its data chunk's size is in a ds64 chunk it does not have";

    // Sony Wave64: GUIDs, 64-bit sizes, 8-byte alignment.
    QTest::newRow("Wave64 with an odd chunk before the data")
        << ChunkFile::wave64().chunk("fmt ", fmt).chunk("junk", "12345").chunk("data", audio).bytes() << wave64 << 0ll
        << 1000ll << false << "";
    QTest::newRow("Wave64, bytes after the data")
        << ChunkFile::wave64().chunk("fmt ", fmt).chunk("data", audio).append(QByteArray(30, '\0')).bytes() << wave64
        << 0ll << 1000ll << false << "its data chunk declares 4000 bytes, and the 30 bytes after it are not chunks";
    const QByteArray wave64One = ChunkFile::wave64().chunk("fmt ", fmt).chunk("data", audio).bytes();
    QTest::newRow("two Wave64 files joined") << wave64One + wave64One << wave64 << 0ll << 1000ll << false
                                             << "its Wave64 header declares 4104 bytes, and the file holds 8208";
    QTest::newRow("Wave64, one header over two data chunks")
        << ChunkFile::wave64().chunk("fmt ", fmt).chunk("data", audio).chunk("data", audio).bytes() << wave64 << 0ll
        << 1000ll << false << "it has a second data chunk at byte 4104";
    QTest::newRow("Wave64, last chunk without its alignment")
        << ChunkFile::wave64().chunk("fmt ", fmt).chunk("data", audio).chunk("junk", "12345").bytes().chopped(3)
        << wave64 << 0ll << 1000ll << false << "";
    QTest::newRow("Wave64, data running past the end")
        << ChunkFile::wave64().chunk("fmt ", fmt).rawChunk("data", 8000, audio).bytes() << wave64 << 0ll << 2000ll
        << false << "its data chunk declares 8000 bytes, and the file ends 4000 bytes into it";

    // AIFF and AIFC: COMM's frames held by SSND, after its offset.
    const QByteArray common = TestAudio::aiffCommon(2, 1000, 16, 44100);
    QTest::newRow("AIFF")
        << ChunkFile::form().chunk("COMM", common).chunk("SSND", TestAudio::aiffSoundHeader() + audio).bytes() << aiff
        << 0ll << 1000ll << false << "";
    const QByteArray aiffOne =
        ChunkFile::form().chunk("COMM", common).chunk("SSND", TestAudio::aiffSoundHeader() + audio).bytes();
    QTest::newRow("two AIFF files joined") << aiffOne + aiffOne << aiff << 0ll << 1000ll << false
                                           << "its FORM header declares 4054 bytes, and the file holds 8108";
    QTest::newRow("AIFF, a second SSND chunk")
        << ChunkFile::form()
               .chunk("COMM", common)
               .chunk("SSND", TestAudio::aiffSoundHeader() + audio)
               .chunk("SSND", TestAudio::aiffSoundHeader() + audio)
               .bytes()
        << aiff << 0ll << 1000ll << false << "it has a second SSND chunk at byte 4054";
    QTest::newRow("AIFF, SSND offset inside the chunk")
        << ChunkFile::form().chunk("COMM", common).chunk("SSND", TestAudio::aiffSoundHeader(4) + "pad!" + audio).bytes()
        << aiff << 0ll << 1000ll << false << "";
    QTest::newRow("AIFF, SSND offset past the chunk's end")
        << ChunkFile::form().chunk("COMM", common).chunk("SSND", TestAudio::aiffSoundHeader(5000) + audio).bytes()
        << aiff << 0ll << 1000ll << false << "its SSND chunk's audio offset of 5000 bytes points past the chunk's end";
    QTest::newRow("AIFF, COMM declaring fewer frames than SSND holds")
        << ChunkFile::form()
               .chunk("COMM", TestAudio::aiffCommon(2, 900, 16, 44100))
               .chunk("SSND", TestAudio::aiffSoundHeader() + audio)
               .bytes()
        << aiff << 0ll << 900ll << false << "its COMM chunk declares 900 frames, and its SSND chunk holds 1000";
    QTest::newRow("AIFC, little-endian samples")
        << ChunkFile::form("AIFC")
               .chunk("COMM", TestAudio::aifcCommon(2, 1000, 16, 44100, "sowt"))
               .chunk("SSND", TestAudio::aiffSoundHeader() + audio)
               .bytes()
        << aiff << 0ll << 1000ll << false << "";
    QTest::newRow("AIFC, IMA ADPCM") << ChunkFile::form("AIFC")
                                            .chunk("COMM", TestAudio::aifcCommon(2, 1000, 16, 44100, "ima4"))
                                            .chunk("SSND", TestAudio::aiffSoundHeader() + audio)
                                            .bytes()
                                     << aiff << 0ll << 1000ll << false
                                     << "its audio is compressed as 'ima4', and the frames its SSND chunk holds cannot "
                                        "be counted";

    // Bytes before the header.
    const QByteArray plain = wav().chunk("data", audio).bytes();
    QTest::newRow("ID3v2 tag before RIFF")
        << TestAudio::id3v2Tag(100) + plain << riff << 110ll << 1000ll << false << "";
    QTest::newRow("ID3v2 tag and zeros before RIFF")
        << TestAudio::id3v2Tag(100) + QByteArray(7, '\0') + plain << riff << 117ll << 1000ll << false << "";
    QTest::newRow("zeros before FORM")
        << QByteArray(64, '\0') +
               ChunkFile::form().chunk("COMM", common).chunk("SSND", TestAudio::aiffSoundHeader() + audio).bytes()
        << aiff << 64ll << 1000ll << false << "";
    QTest::newRow("zeros only") << QByteArray(5000, '\0') << none << 0ll << -1ll << false << "";
    QTest::newRow("ID3v2 tag before other bytes")
        << TestAudio::id3v2Tag(100) + QByteArray("\xff\xfb\x90\x00", 4) << none << 0ll << -1ll << false << "";

    // FLAC: STREAMINFO's frame count, when it has one, and a last frame that
    // ends at the file's last byte.
    const QByteArray flacFile = TestAudio::toneFileBytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    QVERIFY(!flacFile.isEmpty());
    QTest::newRow("FLAC") << flacFile << flac << 0ll << 22050ll << false << "";
    for (int extra : {1, 7, 5000})
        QTest::addRow("FLAC and %d bytes after its last frame", extra)
            << flacFile + QByteArray(extra, '\x5a') << flac << 0ll << 22050ll << false
            << QStringLiteral("its last FLAC frame does not end at the end of the file (%1 after it %2 not audio)")
                   .arg(extra == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(extra))
                   .arg(extra == 1 ? "is" : "are");
    QTest::newRow("FLAC cut in its last frame")
        << flacFile.chopped(10) << flac << 0ll << 22050ll << false << "is cut short by the end of the file";
    QTest::newRow("FLAC without its last frame") << flacFile.left(flacFile.size() * 3 / 4) << flac << 0ll << 22050ll
                                                 << false << "its last frame could not be found";
    QTest::newRow("FLAC, no frame after its metadata")
        << TestAudio::flacStreamInfo(123456) + QByteArray(100, '\x44') << flac << 0ll << 123456ll << false
        << "no frame follows its metadata blocks at byte 42";
    QTest::newRow("FLAC, total frames unknown")
        << TestAudio::flacStreamInfo(0) + QByteArray(100, '\x44') << flac << 0ll << -1ll << false
        << "its STREAMINFO block does not say how many frames it holds";

    // Ogg: whole pages of one stream, from its first page to its last; Opus
    // counts at 48 kHz and is decoded at the rate it was made from.
    const QByteArray vorbis = TestAudio::toneFileBytes(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 0.5);
    const QByteArray opus = TestAudio::toneFileBytes(SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, 0.5);
    const QByteArray opus16k = TestAudio::toneFileBytes(SF_FORMAT_OGG | SF_FORMAT_OPUS, 16000, 1, 0.5);
    QVERIFY(!vorbis.isEmpty() && !opus.isEmpty() && !opus16k.isEmpty());
    QTest::newRow("Ogg Vorbis") << vorbis << ogg << 0ll << 22050ll << false << "";
    QTest::newRow("Opus") << opus << ogg << 0ll << 24000ll << false << "";
    QTest::newRow("Opus made at 16 kHz") << opus16k << ogg << 0ll << 8000ll << false << "";
    QTest::newRow("Ogg Vorbis, two files chained")
        << vorbis + vorbis << ogg << 0ll << -1ll << false
        << QStringLiteral("it is chained (or multiplexed): a second Ogg stream begins at byte %1").arg(vorbis.size());
    QTest::newRow("Opus and bytes after its last page")
        << opus + QByteArray(100, '\x5a') << ogg << 0ll << -1ll << false
        << QStringLiteral("the bytes at byte %1 are not an Ogg page").arg(opus.size());
    QTest::newRow("Ogg Vorbis cut in its last page")
        << vorbis.chopped(10) << ogg << 0ll << -1ll << false << "bytes after its last whole page are not a page";
    QTest::newRow("Ogg Vorbis without its end-of-stream flag")
        << TestAudio::withoutEndOfStream(vorbis) << ogg << 0ll << -1ll << false
        << "its last page does not end its stream";
}

void TestContainerLayout::walk()
{
    QFETCH(QByteArray, file);
    QFETCH(int, kind);
    QFETCH(qint64, headerAt);
    QFETCH(qint64, declaredFrames);
    QFETCH(bool, unfinished);
    QFETCH(QString, problem);

    QBuffer device(&file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    const ContainerLayout layout = scanContainerLayout(device);
    QCOMPARE(int(layout.kind), kind);
    QCOMPARE(layout.headerAt, headerAt);
    QCOMPARE(layout.declaredFrames, declaredFrames);
    QCOMPARE(layout.unfinished, unfinished);
    if (problem.isEmpty())
        QCOMPARE(layout.problem, QString());
    else
        QVERIFY2(layout.problem.contains(problem), qPrintable(layout.problem));
    // Only a count the container contradicts is not a limit to the reading.
    QCOMPARE(layout.countInDoubt, problem.startsWith(QLatin1String("its fact chunk")) ||
                                      problem.startsWith(QLatin1String("its COMM chunk")));
    // A file with bytes before its header names them.
    QCOMPARE(layout.leadingBytes.isEmpty(), headerAt == 0);
}

QTEST_GUILESS_MAIN(TestContainerLayout)
#include "tst_containerlayout.moc"
