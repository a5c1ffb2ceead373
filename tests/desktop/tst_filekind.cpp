// What a path handed to the program from outside is: WAV or AIFF audio by its
// content, a batch file by its name, missing, or something else, without
// blocking on a FIFO.

#include "TestAudio.h"
#include "tracks/FileKind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(FileKind)

namespace {

enum class Make
{
    Wav,
    Aiff,
    Aifc,
    Text,
    Empty,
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

bool make(Make what, const QString &path)
{
    switch (what) {
    case Make::Wav:
        return testaudio::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.1, 440);
    case Make::Aiff:
        return testaudio::writeTone(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, 0.1, 440);
    case Make::Aifc: // libsndfile writes float AIFF as AIFC
        return testaudio::writeTone(path, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 22050, 1, 0.1, 440);
    case Make::Text:
        return writeFile(path, "These are notes, not audio.\n");
    case Make::Empty:
        return writeFile(path, QByteArray());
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

} // namespace

Q_DECLARE_METATYPE(Make)

class tst_filekind : public QObject
{
    Q_OBJECT

private slots:
    void kindOf_data();
    void kindOf();
};

void tst_filekind::kindOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Make>("what");
    QTest::addColumn<FileKind>("kind");

    QTest::newRow("wav") << "song.wav" << Make::Wav << FileKind::Audio;
    QTest::newRow("aiff") << "song.aiff" << Make::Aiff << FileKind::Audio;
    QTest::newRow("aifc") << "song.aifc" << Make::Aifc << FileKind::Audio;
    QTest::newRow("wav under another name") << "take.bin" << Make::Wav << FileKind::Audio;
    QTest::newRow("aiff without extension") << "take" << Make::Aiff << FileKind::Audio;
    QTest::newRow("text") << "notes.txt" << Make::Text << FileKind::Other;
    QTest::newRow("text named as a wav") << "fake.wav" << Make::Text << FileKind::Other;
    QTest::newRow("empty file named as a wav") << "empty.wav" << Make::Empty << FileKind::Other;
    QTest::newRow("batch file") << "list.mkb" << Make::Batch << FileKind::BatchFile;
    QTest::newRow("batch file, capitals") << "LIST.MKB" << Make::Batch << FileKind::BatchFile;
    QTest::newRow("missing") << "gone.wav" << Make::Nothing << FileKind::Missing;
    QTest::newRow("link to nothing") << "dangling.wav" << Make::BrokenLink << FileKind::Missing;
    QTest::newRow("folder") << "album" << Make::Folder << FileKind::Other;
    QTest::newRow("folder named as a batch file") << "album.mkb" << Make::Folder << FileKind::Other;
    // Opening a FIFO to read its first bytes would wait for a writer forever.
    QTest::newRow("fifo named as a wav") << "pipe.wav" << Make::Fifo << FileKind::Other;
}

void tst_filekind::kindOf()
{
    QFETCH(QString, name);
    QFETCH(Make, what);
    QFETCH(FileKind, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(make(what, path));
    QCOMPARE(fileKindOf(path), kind);
}

QTEST_GUILESS_MAIN(tst_filekind)
#include "tst_filekind.moc"
