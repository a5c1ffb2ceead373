#include "ChunkFile.h"
#include "audio/TvelWAVEInfo.h"
#include "audio/WaveHeader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

using TestAudio::ChunkFile;
using TestAudio::le32;

constexpr qint32 kInt32Max = std::numeric_limits<qint32>::max();
constexpr qint32 kInt32Min = std::numeric_limits<qint32>::min();

// The usual 16-bit stereo 44.1 kHz file with a data chunk of the given size.
ChunkFile cdFile(quint32 dataSize, qint64 present = -1)
{
    return ChunkFile::riff().fmt(44100, 176400).data(dataSize, present);
}

// The file every header row is read after: its facts must survive a failed read.
const QByteArray kBaseline = ChunkFile::riff().fmt(11025, 11025).data(33075).bytes();
constexpr qint32 kBaselineSize = 33075;
constexpr qint32 kBaselineRate = 11025;
constexpr qint32 kBaselineSeconds = 3;

// A device that notes every read the walk makes, as [from, to) ranges.
class RecordingBuffer : public QBuffer
{
public:
    QList<std::pair<qint64, qint64>> reads;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 from = pos();
        const qint64 got = QBuffer::readData(data, maxSize);
        reads.append({from, from + maxSize});
        return got;
    }
};

#ifdef Q_OS_LINUX
int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}
#endif

} // namespace

Q_DECLARE_METATYPE(TestAudio::ChunkFile)

class tst_WavInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readsHeader_data();
    void readsHeader();
    void walkReadsOnlyHeaders_data();
    void walkReadsOnlyHeaders();
    void mp3Estimate_data();
    void mp3Estimate();

    void startsWithDefaults();
    void publishesSixProperties();
    void fileNameReadsBackAsAssigned_data();
    void fileNameReadsBackAsAssigned();
    void unreadableNameKeepsFacts_data();
    void unreadableNameKeepsFacts();
    void readOnlyFactsIgnoreWrites();
    void sameNameReadsAgain();
    void refreshReadsChangedFile();
    void rateChangeShowsWithoutRead();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QString writeBaseline() { return write(QStringLiteral("baseline.wav"), kBaseline); }

    QTemporaryDir m_dir;
};

void tst_WavInfo::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString tst_WavInfo::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void tst_WavInfo::readsHeader_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint32>("encRate");
    QTest::addColumn<bool>("read"); // false: the baseline's facts must stay
    QTest::addColumn<qint32>("wavFileSize");
    QTest::addColumn<qint32>("wavBitRate");
    QTest::addColumn<qint32>("wavSeconds");
    QTest::addColumn<qint32>("mp3FileSize");

    const auto read = [](const char *name, const ChunkFile &file, qint32 rate, qint32 size, qint32 bitRate,
                         qint32 seconds, qint32 mp3) {
        QTest::newRow(name) << file.bytes() << rate << true << size << bitRate << seconds << mp3;
    };
    // At rate 128 the baseline's 3 seconds give 48.
    const auto kept = [](const char *name, const QByteArray &file) {
        QTest::newRow(name) << file << 128 << false << kBaselineSize << kBaselineRate << kBaselineSeconds << 48;
    };

    read("10 s of 44.1 kHz stereo", cdFile(1764000), 128, 1764000, 44100, 10, 160);
    read("one byte short of a second", cdFile(176399), 128, 176399, 44100, 0, 0);
    read("rate 32 for 3 s", cdFile(3 * 176400), 32, 529200, 44100, 3, 12);
    read("rate 56 for 1 s drops the remainder", cdFile(176400), 56, 176400, 44100, 1, 7);
    read("extensible format chunk with garbage after 18 bytes",
         ChunkFile::riff().fmt(48000, 192000, 40, '\xff').data(384000), 128, 384000, 48000, 2, 32);
    read("extensible format chunk with zeros after 18 bytes",
         ChunkFile::riff().fmt(48000, 192000, 40, '\0').data(384000), 128, 384000, 48000, 2, 32);
    read("LIST between fmt and data",
         ChunkFile::riff()
             .fmt(44100, 176400)
             .chunk("LIST", "INFO" + QByteArray("ISFT") + le32(5) + "tool\0" + '\0')
             .data(4 * 176400),
         128, 705600, 44100, 4, 64);
    read("odd-sized chunk and its pad byte", ChunkFile::riff().fmt(44100, 176400).chunk("JUNK", "odd").data(2 * 176400),
         128, 352800, 44100, 2, 32);
    read("odd-sized format chunk and its pad byte", ChunkFile::riff().fmt(22050, 88200, 17, '\x01').data(88200), 128,
         88200, 22050, 1, 16);
    read("odd-sized data chunk", cdFile(176401), 128, 176401, 44100, 1, 16);
    read("data before and after fmt takes the later one",
         ChunkFile::riff().data(100).fmt(44100, 176400).data(5 * 176400), 128, 882000, 44100, 5, 80);
    read("form type other than WAVE", ChunkFile::riff("AVI ").fmt(8000, 16000).data(16000 * 7), 128, 112000, 8000, 7,
         112);
    read("file cut short inside data reports the declared size", cdFile(1764000, 100), 128, 1764000, 44100, 10, 160);
    read("data header with no audio after it", cdFile(1764000).truncate(44), 128, 1764000, 44100, 10, 160);
    read("junk chunk before RIFF", ChunkFile().chunk("JUNK", "xyz").beginRiff().fmt(44100, 176400).data(176400), 128,
         176400, 44100, 1, 16);
    read("RIFF size 0xFFFFFFFF", ChunkFile::riff().fmt(44100, 176400).data(176400).declareSize(0xFFFFFFFFu), 128,
         176400, 44100, 1, 16);
    {
        ChunkFile zeros;
        zeros.beginRiff().fmt(44100, 176400);
        for (int i = 0; i < 1000; ++i)
            zeros.rawChunk("\0\0\0\0", 0);
        read("run of 1000 zero-sized chunks", zeros.data(176400), 128, 176400, 44100, 1, 16);
    }
    read("zero byte rate gives 0 s", ChunkFile::riff().fmt(44100, 0).data(1000), 128, 1000, 44100, 0, 0);
    read("format chunk of 8 bytes has no byte rate", ChunkFile::riff().fmt(44100, 176400, 8).data(1000), 128, 1000,
         44100, 0, 0);
    // 176400 is 0x0002B110: only its low half, 45328, is inside a 10-byte chunk.
    read("format chunk of 10 bytes gives half a byte rate", ChunkFile::riff().fmt(44100, 176400, 10).data(453280), 128,
         453280, 44100, 10, 160);
    read("empty format chunk", ChunkFile::riff().fmt(44100, 176400, 0).data(500), 128, 500, 0, 0, 0);
    read("data size 0x80000000", cdFile(0x80000000u, 16), 128, kInt32Max, 44100, 12173, 194768);
    read("data size 0xFFFFFFFF", cdFile(0xFFFFFFFFu, 16), 128, kInt32Max, 44100, 24347, 389552);
    read("0xFFFFFFFF bytes at one byte per second", ChunkFile::riff().fmt(1, 1).data(0xFFFFFFFFu, 16), 128, kInt32Max,
         1, kInt32Max, kInt32Max);
    read("sample rate above 2^31 - 1", ChunkFile::riff().fmt(0x90000000u, 176400).data(176400), 128, 176400, kInt32Max,
         1, 16);

    const QByteArray good = cdFile(1764000, 64).bytes();
    kept("empty file", QByteArray());
    kept("truncated after 4 bytes", good.left(4));
    kept("truncated after 8 bytes", good.left(8));
    kept("truncated after 12 bytes", good.left(12));
    kept("truncated after 20 bytes", good.left(20));
    kept("truncated inside fmt", good.left(30));
    kept("truncated after fmt", good.left(36));
    kept("truncated inside the data header", good.left(40));
    kept("data before fmt only", ChunkFile::riff().data(176400).fmt(44100, 176400).bytes());
    kept("no fmt chunk", ChunkFile::riff().data(176400).bytes());
    kept("no data chunk", ChunkFile::riff().fmt(44100, 176400).chunk("LIST", "INFO").bytes());
    kept("AIFF file", "FORM" + le32(30) + "AIFFCOMM" + le32(18) + QByteArray(18, '\1'));
    kept("lower-case riff", "riff" + good.mid(4));
    kept("LIST container instead of RIFF", "LIST" + good.mid(4));
    kept("fmt size 0xFFFFFFFF",
         ChunkFile::riff().rawChunk("fmt ", 0xFFFFFFFFu, QByteArray(16, '\1')).data(176400).bytes());
    kept("skipped chunk size 0xFFFFFFFF",
         ChunkFile::riff().fmt(44100, 176400).rawChunk("JUNK", 0xFFFFFFFFu, "abcd").data(176400).bytes());
    kept("top-level chunk size 0xFFFFFFFF before RIFF",
         ChunkFile().rawChunk("JUNK", 0xFFFFFFFFu).beginRiff().fmt(44100, 176400).data(176400).bytes());
    kept("top-level chunk running past the file",
         ChunkFile().rawChunk("JUNK", 0x1000, "abcd").beginRiff().fmt(44100, 176400).data(176400).bytes());
    kept("data beyond the RIFF chunk's declared end",
         ChunkFile::riff().fmt(44100, 176400).data(176400).declareSize(4 + 24).bytes());
    kept("data header across the RIFF chunk's declared end",
         ChunkFile::riff().fmt(44100, 176400).data(176400).declareSize(4 + 24 + 4).bytes());
    kept("RIFF size 0", ChunkFile::riff().fmt(44100, 176400).data(176400).declareSize(0).bytes());
    kept("64 KiB of zeros", QByteArray(65536, '\0'));
    {
        ChunkFile zeros;
        zeros.beginRiff().fmt(44100, 176400);
        for (int i = 0; i < kMaxChunkHeaders; ++i)
            zeros.rawChunk("\0\0\0\0", 0);
        kept("zero-sized chunks past the walk's limit", zeros.data(176400).bytes());
    }
}

void tst_WavInfo::readsHeader()
{
    QFETCH(QByteArray, file);
    QFETCH(qint32, encRate);
    QFETCH(bool, read);
    QFETCH(qint32, wavFileSize);
    QFETCH(qint32, wavBitRate);
    QFETCH(qint32, wavSeconds);
    QFETCH(qint32, mp3FileSize);

    TvelWAVEInfo info;
    info.setMP3EncRate(encRate);
    info.setFileName(writeBaseline());
    QCOMPARE(info.getWavFileSize(), kBaselineSize);

    const QString path = write(QStringLiteral("row.wav"), file);
#ifdef Q_OS_LINUX
    const int descriptors = openDescriptors();
#endif
    info.setFileName(path);
#ifdef Q_OS_LINUX
    QCOMPARE(openDescriptors(), descriptors); // closed on every path
#endif

    QCOMPARE(info.getFileName(), path);
    QCOMPARE(info.getWavFileSize(), wavFileSize);
    QCOMPARE(info.getWavBitRate(), wavBitRate);
    QCOMPARE(info.getWavSeconds(), wavSeconds);
    QCOMPARE(info.getMP3FileSize(), mp3FileSize);
    QCOMPARE(info.property("MP3FileSize").toInt(), mp3FileSize);

    // The walk over the same bytes in memory agrees on whether the file reads.
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(readWaveHeader(buffer).has_value(), read);
}

void tst_WavInfo::walkReadsOnlyHeaders_data()
{
    QTest::addColumn<ChunkFile>("file");

    QTest::newRow("plain") << cdFile(1764000);
    QTest::newRow("junk first, LIST, odd chunk, extensible format") << ChunkFile()
                                                                           .chunk("JUNK", "xyz")
                                                                           .beginRiff()
                                                                           .data(3000)
                                                                           .chunk("LIST", "INFO" + QByteArray(40, 'i'))
                                                                           .fmt(48000, 192000, 40, '\xff')
                                                                           .chunk("odd ", QByteArray(11, 'o'))
                                                                           .chunk("LIST", "adtl")
                                                                           .data(192000);
    QTest::newRow("odd format chunk") << ChunkFile::riff().fmt(22050, 88200, 19, '\x7f').data(88200);
}

void tst_WavInfo::walkReadsOnlyHeaders()
{
    QFETCH(ChunkFile, file);
    QByteArray bytes = file.bytes();
    RecordingBuffer buffer;
    buffer.setBuffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered));

    QVERIFY(readWaveHeader(buffer).has_value());
    QVERIFY(!buffer.reads.isEmpty());
    for (const auto &read : std::as_const(buffer.reads)) {
        QVERIFY2(file.mayRead(read.first, read.second),
                 qPrintable(QStringLiteral("read of bytes %1 to %2").arg(read.first).arg(read.second)));
    }
}

void tst_WavInfo::mp3Estimate_data()
{
    QTest::addColumn<qint32>("encRate");
    QTest::addColumn<qint32>("seconds");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("128 for 180 s") << 128 << 180 << 2880;
    QTest::newRow("32 for 3 s") << 32 << 3 << 12;
    QTest::newRow("56 for 1 s") << 56 << 1 << 7;
    QTest::newRow("no seconds") << 320 << 0 << 0;
    QTest::newRow("negative rate truncates toward zero") << -56 << 1 << -7;
    QTest::newRow("largest that fits") << 320 << 53687091 << 2147483640;
    QTest::newRow("one second more saturates") << 320 << 53687092 << kInt32Max;
    QTest::newRow("largest product") << kInt32Max << kInt32Max << kInt32Max;
    QTest::newRow("negative product saturates") << kInt32Min << kInt32Max << kInt32Min;
}

void tst_WavInfo::mp3Estimate()
{
    QFETCH(qint32, encRate);
    QFETCH(qint32, seconds);
    QFETCH(qint32, expected);
    QCOMPARE(mp3SizeEstimate(encRate, seconds), expected);
}

void tst_WavInfo::startsWithDefaults()
{
    QObject owner;
    auto *info = new TvelWAVEInfo(&owner);
    info->setObjectName(QStringLiteral("waveInfo"));
    QCOMPARE(owner.findChild<TvelWAVEInfo *>(QStringLiteral("waveInfo")), info);
    QCOMPARE(info->getFileName(), QString());
    QCOMPARE(info->getWavFileSize(), 0);
    QCOMPARE(info->getWavBitRate(), 0);
    QCOMPARE(info->getWavSeconds(), 0);
    QCOMPARE(info->getMP3EncRate(), 128);
    QCOMPARE(info->getMP3FileSize(), 0);
}

void tst_WavInfo::publishesSixProperties()
{
    const QMetaObject &meta = TvelWAVEInfo::staticMetaObject;
    const QStringList expected = {"FileName", "WavFileSize", "WavBitRate", "WavSeconds", "MP3EncRate", "MP3FileSize"};
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaProperty property = meta.property(meta.propertyOffset() + i);
        QCOMPARE(QString::fromLatin1(property.name()), expected.at(i));
        QCOMPARE(property.metaType(), i == 0 ? QMetaType::fromType<QString>() : QMetaType::fromType<int>());
        QVERIFY(property.isWritable());
    }
}

void tst_WavInfo::fileNameReadsBackAsAssigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");

    QTest::newRow("plain") << QStringLiteral("plain.wav") << false;
#ifndef Q_OS_WIN
    // Here only "/" separates folders: ":" and "\" are parts of names.
    QTest::newRow("colon in the name") << QStringLiteral("side:a.wav") << false;
    QTest::newRow("backslash in the name") << QStringLiteral("back\\slash.wav") << false;
    QTest::newRow("no folder part") << QStringLiteral("c:loose.wav") << true;
#endif
}

void tst_WavInfo::fileNameReadsBackAsAssigned()
{
    QFETCH(QString, name);
    QFETCH(bool, relative);
    const QString path = write(name, cdFile(2 * 176400).bytes());
    const QString previous = QDir::currentPath();
    if (relative)
        QVERIFY(QDir::setCurrent(m_dir.path()));

    TvelWAVEInfo info;
    info.setFileName(relative ? name : path);
    QDir::setCurrent(previous);
    QCOMPARE(info.getFileName(), relative ? name : path);
    QCOMPARE(info.property("FileName").toString(), relative ? name : path);
    QCOMPARE(info.getWavSeconds(), 2);
}

void tst_WavInfo::unreadableNameKeepsFacts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("empty name") << QStringLiteral("empty");
    QTest::newRow("file name with a trailing slash") << QStringLiteral("slash");
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << QStringLiteral("fifo");
#endif
}

void tst_WavInfo::unreadableNameKeepsFacts()
{
    QFETCH(QString, kind);
    TvelWAVEInfo info;
    const QString good = write(QStringLiteral("good.wav"), cdFile(1764000).bytes());
    info.setFileName(good);
    QCOMPARE(info.getWavSeconds(), 10);

    QString name;
    if (kind == QLatin1String("missing")) {
        name = m_dir.filePath(QStringLiteral("missing.wav"));
    } else if (kind == QLatin1String("folder")) {
        name = m_dir.filePath(QStringLiteral("folder.wav"));
        QVERIFY(QDir().mkpath(name));
    } else if (kind == QLatin1String("slash")) {
        name = good + QLatin1Char('/');
#ifdef Q_OS_UNIX
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading would wait for a writer that never comes.
        name = m_dir.filePath(QStringLiteral("fifo.wav"));
        QFile::remove(name);
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
#endif
    }

    info.setFileName(name);
    QCOMPARE(info.getFileName(), name);
    QCOMPARE(info.getWavFileSize(), 1764000);
    QCOMPARE(info.getWavBitRate(), 44100);
    QCOMPARE(info.getWavSeconds(), 10);
    QCOMPARE(info.getMP3FileSize(), 160);
}

void tst_WavInfo::readOnlyFactsIgnoreWrites()
{
    TvelWAVEInfo info;
    info.setFileName(write(QStringLiteral("facts.wav"), cdFile(1764000).bytes()));

    info.setNothing(5);
    for (const char *fact : {"WavFileSize", "WavBitRate", "WavSeconds", "MP3FileSize"})
        QVERIFY(info.setProperty(fact, 5));
    QCOMPARE(info.property("WavFileSize").toInt(), 1764000);
    QCOMPARE(info.property("WavBitRate").toInt(), 44100);
    QCOMPARE(info.property("WavSeconds").toInt(), 10);
    QCOMPARE(info.property("MP3FileSize").toInt(), 160);

    // The two values it takes go through the property system as well.
    QVERIFY(info.setProperty("MP3EncRate", 64));
    QCOMPARE(info.getMP3EncRate(), 64);
    QCOMPARE(info.property("MP3FileSize").toInt(), 80);
    const QString other = write(QStringLiteral("other.wav"), cdFile(3 * 176400).bytes());
    QVERIFY(info.setProperty("FileName", other));
    QCOMPARE(info.getWavSeconds(), 3);
}

void tst_WavInfo::sameNameReadsAgain()
{
    const QString path = write(QStringLiteral("again.wav"), cdFile(1764000).bytes());
    TvelWAVEInfo info;
    info.setFileName(path);
    QCOMPARE(info.getWavSeconds(), 10);

    write(QStringLiteral("again.wav"), ChunkFile::riff().fmt(22050, 44100).data(44100 * 4).bytes());
    info.setFileName(path);
    QCOMPARE(info.getWavFileSize(), 176400);
    QCOMPARE(info.getWavBitRate(), 22050);
    QCOMPARE(info.getWavSeconds(), 4);
}

void tst_WavInfo::refreshReadsChangedFile()
{
    const QString path = write(QStringLiteral("refresh.wav"), cdFile(1764000).bytes());
    TvelWAVEInfo info;
    info.setFileName(path);

    write(QStringLiteral("refresh.wav"), cdFile(6 * 176400).bytes());
    QCOMPARE(info.getWavSeconds(), 10); // nothing is read until asked
    info.Refresh();
    QCOMPARE(info.getWavSeconds(), 6);
    QCOMPARE(info.getFileName(), path);

    QVERIFY(QFile::remove(path));
    info.Refresh();
    QCOMPARE(info.getWavSeconds(), 6);
    QCOMPARE(info.getWavFileSize(), 6 * 176400);
}

void tst_WavInfo::rateChangeShowsWithoutRead()
{
    const QString path = write(QStringLiteral("rate.wav"), cdFile(1764000).bytes());
    TvelWAVEInfo info;
    info.setFileName(path);
    QVERIFY(QFile::remove(path));

    info.setMP3EncRate(320);
    QCOMPARE(info.getMP3FileSize(), 400);
    info.setMP3EncRate(8);
    QCOMPARE(info.getMP3FileSize(), 10);
    QCOMPARE(info.getWavSeconds(), 10);
}

QTEST_GUILESS_MAIN(tst_WavInfo)
#include "tst_wavinfo.moc"
