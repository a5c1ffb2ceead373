// MP3 names from tags (the pure naming of an output tree) and the shares of
// a collection split over several machines.

#include "tracks/CollectionShard.h"
#include "tracks/OutputNaming.h"

#include <QSet>
#include <QtTest>

using OutputNaming::Fields;

Q_DECLARE_METATYPE(Fields)

namespace {

Fields tagged()
{
    Fields fields;
    fields.artist = QStringLiteral("Nils Frahm");
    fields.album = QStringLiteral("Spaces");
    fields.title = QStringLiteral("Says");
    fields.track = QStringLiteral("3/12");
    fields.disc = QStringLiteral("1");
    fields.year = QStringLiteral("2013-11-15");
    fields.genre = QStringLiteral("Ambient");
    fields.name = QStringLiteral("03-says");
    return fields;
}

Fields untagged()
{
    Fields fields;
    fields.name = QStringLiteral("take 7");
    return fields;
}

Fields withTitle(const QString &title)
{
    Fields fields = tagged();
    fields.title = title;
    return fields;
}

// A compilation's track: its album artist, its disc, and tags beyond the nine fields.
Fields compilation()
{
    Fields fields = tagged();
    fields.artist = QStringLiteral("Arvo Pärt");
    fields.albumArtist = QStringLiteral("Various Artists");
    fields.disc = QStringLiteral("2/3");
    fields.tags = {{QStringLiteral("COMPOSER"), QStringLiteral("Arvo Pärt")},
                   {QStringLiteral("LABEL"), QStringLiteral("ECM/New Series")},
                   {QStringLiteral("BPM"), QStringLiteral("72")},
                   {QStringLiteral("ALBUM ARTIST"), QStringLiteral("Various")}};
    return fields;
}

} // namespace

class TestOutputNaming : public QObject
{
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void badPatterns_data();
    void badPatterns();
    void longNames_data();
    void longNames();
    void collisions();
    void shardForms_data();
    void shardForms();
    void everyInputInExactlyOneShare_data();
    void everyInputInExactlyOneShare();
};

void TestOutputNaming::paths_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("path");

    const QString album = QStringLiteral("{artist}/{album}/{track:02} - {title}");
    QTest::newRow("every field") << "{albumartist}|{artist}|{album}|{title}|{track}|{disc:02}|{year}|{genre}|{name}"
                                 << tagged() << "Nils Frahm_Nils Frahm_Spaces_Says_3_01_2013_Ambient_03-says.mp3";
    QTest::newRow("album tree") << album << tagged() << "Nils Frahm/Spaces/03 - Says.mp3";
    QTest::newRow("missing tags") << album << untagged() << "Unknown Artist/Unknown Album/Unknown Track - take 7.mp3";
    QTest::newRow("missing year, genre, disc")
        << "{year}/{genre}/{disc}" << untagged() << "Unknown Year/Unknown Genre/Unknown Disc.mp3";
    QTest::newRow("album artist falls back to the artist") << "{albumartist}" << tagged() << "Nils Frahm.mp3";
    QTest::newRow("album artist and disc of a compilation")
        << "{albumartist}/{disc:02}-{track:02} {artist}" << compilation() << "Various Artists/02-03 Arvo Pärt.mp3";
    QTest::newRow("any tag by its name, in any case")
        << "{Composer}/{LABEL}/{album artist}" << compilation() << "Arvo Pärt/ECM_New Series/Various.mp3";
    QTest::newRow("a tag with a width") << "{bpm:03} {title}" << compilation() << "072 Says.mp3";
    QTest::newRow("a missing tag") << "{composer}/{album artist}/{title}" << tagged()
                                   << "Unknown Composer/Unknown Album Artist/Says.mp3";
    QTest::newRow("blank title is the file name") << "{title}" << withTitle(QStringLiteral("  ")) << "03-says.mp3";
    QTest::newRow("wider padding, number kept whole") << "{track:03}" << withTitle(QString()) << "003.mp3";
    QTest::newRow("slash and backslash inside a tag")
        << "{title}" << withTitle(QStringLiteral("AC/DC\\live")) << "AC_DC_live.mp3";
    QTest::newRow("refused characters") << "{title}" << withTitle(QStringLiteral("What? <No> \"a:b\" |*"))
                                        << "What_ _No_ _a_b_ __.mp3";
    QTest::newRow("control characters") << "{title}" << withTitle(QStringLiteral("a\tb\nc\x7F")) << "a_b_c_.mp3";
    QTest::newRow("leading dot") << "{title}" << withTitle(QStringLiteral(".hidden")) << "_hidden.mp3";
    QTest::newRow("dot and dot-dot cannot climb") << "{artist}/{title}" << [] {
        Fields fields = tagged();
        fields.artist = QStringLiteral("..");
        fields.title = QStringLiteral(".");
        return fields;
    }() << "__/_.mp3";
    QTest::newRow("dot-dot in the pattern") << "../{title}" << tagged() << "__/Says.mp3";
    QTest::newRow("trailing dots and spaces in a folder") << "{album}/{title}" << [] {
        Fields fields = tagged();
        fields.album = QStringLiteral("Vol. 2 ...");
        return fields;
    }() << "Vol. 2____/Says.mp3";
    QTest::newRow("empty parts and a leading slash left out")
        << "/{artist}//{title}/" << tagged() << "Nils Frahm/Says.mp3";
    QTest::newRow("literal text kept") << "Mix - {year}/{name}" << tagged() << "Mix - 2013/03-says.mp3";
    QTest::newRow("Unicode kept") << "{title}" << withTitle(QStringLiteral("Für Älise – 東京"))
                                  << "Für Älise – 東京.mp3";
}

void TestOutputNaming::paths()
{
    QFETCH(QString, pattern);
    QFETCH(Fields, fields);
    QFETCH(QString, path);
    QCOMPARE(OutputNaming::patternError(pattern), QString());
    QCOMPARE(OutputNaming::pathFromPattern(pattern, fields), path);
}

void TestOutputNaming::badPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("no tag can have that name") << "{a=b}"
                                               << "unknown field {a=b}";
    QTest::newRow("empty field") << "{}"
                                 << "unknown field {}";
    QTest::newRow("not closed") << "{artist/{title}"
                                << "unknown field";
    QTest::newRow("brace at the end") << "{title"
                                      << "not closed";
    QTest::newRow("closing brace alone") << "title}"
                                         << "without its '{'";
    QTest::newRow("width not a number") << "{track:xx}"
                                        << "bad format";
    QTest::newRow("width without zero") << "{track:2}"
                                        << "bad format";
    QTest::newRow("empty") << "  "
                           << "empty";
}

void TestOutputNaming::badPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, complaint);
    const QString error = OutputNaming::patternError(pattern);
    QVERIFY2(error.contains(complaint), qPrintable(error));
}

void TestOutputNaming::longNames_data()
{
    QTest::addColumn<QString>("title");
    // 300 letters of one byte, of two bytes, and characters outside the BMP
    // (four bytes, two UTF-16 units: never cut in half).
    QTest::newRow("ASCII") << QString(300, QLatin1Char('a'));
    QTest::newRow("two-byte letters") << QString(300, QChar(0x00E9));
    QTest::newRow("four-byte characters") << QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(100);
    QTest::newRow("space at the cut") << QString(250, QLatin1Char('a')) + QStringLiteral(" tail of it");
}

void TestOutputNaming::longNames()
{
    QFETCH(QString, title);
    const QString path = OutputNaming::pathFromPattern(QStringLiteral("{title}/{title}"), withTitle(title));
    const QStringList parts = path.split(QLatin1Char('/'));
    QCOMPARE(parts.size(), 2);
    for (const QString &part : parts) {
        QVERIFY2(part.toUtf8().size() <= 255, qPrintable(part));
        QVERIFY(part.toUtf8().size() > 240);
        QVERIFY(!part.endsWith(QLatin1Char(' ')));
        QCOMPARE(QString::fromUtf8(part.toUtf8()), part); // no half character
        QVERIFY(title.startsWith(part.left(part.size() - (part.endsWith(QLatin1String(".mp3")) ? 4 : 0))));
    }
    QVERIFY(parts.last().endsWith(QLatin1String(".mp3")));
}

void TestOutputNaming::collisions()
{
    QSet<QString> taken;
    const auto isTaken = [&taken](const QString &path) { return taken.contains(path.toCaseFolded()); };
    QStringList given;
    // Three tracks with one name (in two letter cases), then a long name.
    for (const QString &path :
         {QStringLiteral("A/x.mp3"), QStringLiteral("A/X.mp3"), QStringLiteral("A/x.mp3"), QStringLiteral("B/x.mp3")}) {
        const QString name = OutputNaming::distinctName(path, isTaken);
        taken.insert(name.toCaseFolded());
        given << name;
    }
    QCOMPARE(given, QStringList({"A/x.mp3", "A/X (2).mp3", "A/x (3).mp3", "B/x.mp3"}));

    const QString longName = QString(251, QLatin1Char('b')) + QStringLiteral(".mp3");
    taken.insert(longName.toCaseFolded());
    const QString second = OutputNaming::distinctName(longName, isTaken);
    QCOMPARE(second.toUtf8().size(), 255);
    QVERIFY(second.endsWith(QLatin1String("b (2).mp3")));
}

void TestOutputNaming::shardForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // 0: refused
    QTest::addColumn<int>("count");
    QTest::newRow("first of four") << "1/4" << 1 << 4;
    QTest::newRow("last of four") << "4/4" << 4 << 4;
    QTest::newRow("one share") << "1/1" << 1 << 1;
    QTest::newRow("zero") << "0/4" << 0 << 0;
    QTest::newRow("beyond the count") << "5/4" << 0 << 0;
    QTest::newRow("no count") << "1/0" << 0 << 0;
    QTest::newRow("one number") << "2" << 0 << 0;
    QTest::newRow("negative") << "-1/4" << 0 << 0;
    QTest::newRow("blanks") << "1 / 4" << 0 << 0;
    QTest::newRow("words") << "a/b" << 0 << 0;
    QTest::newRow("three numbers") << "1/2/3" << 0 << 0;
}

void TestOutputNaming::shardForms()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(int, count);
    const std::optional<CollectionShard> shard = CollectionShard::parse(text);
    QCOMPARE(shard.has_value(), index > 0);
    if (shard) {
        QCOMPARE(shard->index, index);
        QCOMPARE(shard->count, count);
    }
}

void TestOutputNaming::everyInputInExactlyOneShare_data()
{
    QTest::addColumn<int>("count");
    for (int count : {1, 2, 3, 4, 7, 16})
        QTest::addRow("%d shares", count) << count;
}

void TestOutputNaming::everyInputInExactlyOneShare()
{
    QFETCH(int, count);
    // A collection's relative paths, non-ASCII ones included.
    QStringList paths;
    for (int artist = 0; artist < 20; ++artist) {
        for (int song = 0; song < 25; ++song)
            paths << QStringLiteral("Artist %1/Älbum/%2 - Sång.flac").arg(artist).arg(song);
    }
    QList<int> sizes(count, 0);
    for (const QString &path : paths) {
        int holders = 0;
        for (int index = 1; index <= count; ++index) {
            if (CollectionShard{index, count}.takes(path)) {
                ++holders;
                ++sizes[index - 1];
            }
        }
        QCOMPARE(holders, 1);
    }
    // Every share gets a fair part (500 paths: no share is empty or holds
    // twice its part).
    for (int size : sizes)
        QVERIFY2(size > 0 && size < 2 * paths.size() / count + 1, qPrintable(QString::number(size)));
    // The share is fixed by the path's bytes alone: FNV-1a of "a" is 0xE40C292C.
    QCOMPARE(CollectionShard::shareOf(QStringLiteral("a"), 1000), int(0xE40C292Cu % 1000u) + 1);
}

QTEST_GUILESS_MAIN(TestOutputNaming)
#include "tst_outputnaming.moc"
