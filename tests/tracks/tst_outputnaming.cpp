// MP3 names from tags (the pure naming of an output tree) and the shares of
// a collection split over several machines.

#include "tracks/CollectionShard.h"
#include "tracks/OutputNaming.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

using OutputNaming::Fields;

// QTest data columns can only hold types registered with the meta-type system, so Fields and the
// list of sizes are declared here before addColumn<Fields> and addColumn<QList<qint64>> use them.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// A track with every named field set. The track is "3/12" and the year a full date, so rows can
// show that {track} keeps only the number before the slash and {year} only the leading year. The
// name is what a blank title falls back to.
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

// Only the file name is set, so every other field in a pattern takes its "Unknown …" default.
Fields untagged()
{
    Fields fields;
    fields.name = QStringLiteral("take 7");
    return fields;
}

// Starts from tagged() so that a row varies the title alone while the other fields stay as they
// are.
Fields withTitle(const QString &title)
{
    Fields fields = tagged();
    fields.title = title;
    return fields;
}

// A compilation's track: its album artist, its disc, and tags beyond the nine fields.
Fields compilation()
{
    // The album artist field differs from the artist, and the disc "2/3" pads to "02". The extra
    // tags are looked up by name: the "ALBUM ARTIST" tag holds "Various" while the field holds
    // "Various Artists", so a row can tell {albumartist} (the field) from {album artist} (the
    // tag).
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

// QtTest fills the rows of each slot ending in _data, then runs the slot of the same name without
// it once per row.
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
    void sharesBySize_data();
    void sharesBySize();
};

// Rows of pattern, fields and the expected relative path. Every expected path ends in ".mp3",
// which the pattern never names.
void TestOutputNaming::paths_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("path");

    const QString album = QStringLiteral("{artist}/{album}/{track:02} - {title}");
    // Traced: '|' is refused and turns into '_', and the empty album artist takes the artist.
    // "3/12" gives "3", "{disc:02}" pads "1" to "01", and "2013-11-15" gives "2013".
    QTest::newRow("every field") << "{albumartist}|{artist}|{album}|{title}|{track}|{disc:02}|{year}|{genre}|{name}"
                                 << tagged() << "Nils Frahm_Nils Frahm_Spaces_Says_3_01_2013_Ambient_03-says.mp3";
    QTest::newRow("album tree") << album << tagged() << "Nils Frahm/Spaces/03 - Says.mp3";
    // A missing track is "Unknown Track" even under ":02": the width pads only a number.
    QTest::newRow("missing tags") << album << untagged() << "Unknown Artist/Unknown Album/Unknown Track - take 7.mp3";
    QTest::newRow("missing year, genre, disc")
        << "{year}/{genre}/{disc}" << untagged() << "Unknown Year/Unknown Genre/Unknown Disc.mp3";
    QTest::newRow("album artist falls back to the artist") << "{albumartist}" << tagged() << "Nils Frahm.mp3";
    QTest::newRow("album artist and disc of a compilation")
        << "{albumartist}/{disc:02}-{track:02} {artist}" << compilation() << "Various Artists/02-03 Arvo Pärt.mp3";
    QTest::newRow("any tag by its name, in any case")
        << "{Composer}/{LABEL}/{album artist}" << compilation() << "Arvo Pärt/ECM_New Series/Various.mp3";
    // The BPM tag "72" padded to three digits gives "072", so widths work on any tag, not only on
    // track and disc.
    QTest::newRow("a tag with a width") << "{bpm:03} {title}" << compilation() << "072 Says.mp3";
    // A missing tag's default spells its name with each word capitalised: "{album artist}" gives
    // "Unknown Album Artist". tagged() has no extra tags.
    QTest::newRow("a missing tag") << "{composer}/{album artist}/{title}" << tagged()
                                   << "Unknown Composer/Unknown Album Artist/Says.mp3";
    // A title of only spaces counts as missing and takes the file name rather than "Unknown
    // Track".
    QTest::newRow("blank title is the file name") << "{title}" << withTitle(QStringLiteral("  ")) << "03-says.mp3";
    // From "3/12" only the 3 is padded, to "003"; the title plays no part in this pattern.
    QTest::newRow("wider padding, number kept whole") << "{track:03}" << withTitle(QString()) << "003.mp3";
    // Separators inside a value each become '_', so a tag can never add a folder level; only the
    // pattern's own slashes do.
    QTest::newRow("slash and backslash inside a tag")
        << "{title}" << withTitle(QStringLiteral("AC/DC\\live")) << "AC_DC_live.mp3";
    // Each of ? < > " : | * becomes one '_', and the spaces between them stay.
    QTest::newRow("refused characters") << "{title}" << withTitle(QStringLiteral("What? <No> \"a:b\" |*"))
                                        << "What_ _No_ _a_b_ __.mp3";
    // Tab, newline and DEL each become '_'.
    QTest::newRow("control characters") << "{title}" << withTitle(QStringLiteral("a\tb\nc\x7F")) << "a_b_c_.mp3";
    // A leading dot would hide the file on Unix-like systems, so it becomes '_'.
    QTest::newRow("leading dot") << "{title}" << withTitle(QStringLiteral(".hidden")) << "_hidden.mp3";
    // A part that is only "." or ".." has each dot replaced, giving "_" and "__", so a tag cannot
    // step out of the output folder.
    QTest::newRow("dot and dot-dot cannot climb") << "{artist}/{title}" << [] {
        Fields fields = tagged();
        fields.artist = QStringLiteral("..");
        fields.title = QStringLiteral(".");
        return fields;
    }() << "__/_.mp3";
    // The same rule holds for a ".." written in the pattern itself.
    QTest::newRow("dot-dot in the pattern") << "../{title}" << tagged() << "__/Says.mp3";
    // Only the trailing run is replaced. In "Vol. 2 ..." the space and three dots at the end give
    // four underscores, while the inner dot and space stay.
    QTest::newRow("trailing dots and spaces in a folder") << "{album}/{title}" << [] {
        Fields fields = tagged();
        fields.album = QStringLiteral("Vol. 2 ...");
        return fields;
    }() << "Vol. 2____/Says.mp3";
    // Empty parts from a leading, doubled or trailing slash are dropped, so the result stays
    // relative.
    QTest::newRow("empty parts and a leading slash left out")
        << "/{artist}//{title}/" << tagged() << "Nils Frahm/Says.mp3";
    // Text outside braces is copied as it stands.
    QTest::newRow("literal text kept") << "Mix - {year}/{name}" << tagged() << "Mix - 2013/03-says.mp3";
    // Letters beyond ASCII and the en dash are kept unchanged.
    QTest::newRow("Unicode kept") << "{title}" << withTitle(QStringLiteral("Für Älise – 東京"))
                                  << "Für Älise – 東京.mp3";
}

// Every row's pattern must first pass patternError with no message; only then is its path
// compared.
void TestOutputNaming::paths()
{
    QFETCH(QString, pattern);
    QFETCH(Fields, fields);
    QFETCH(QString, path);
    QCOMPARE(OutputNaming::patternError(pattern), QString());
    QCOMPARE(OutputNaming::pathFromPattern(pattern, fields), path);
}

// The complaint is a piece of the message, so rows fix its key words and not its full wording.
void TestOutputNaming::badPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("complaint");
    // '=' cannot appear in a tag name, so the field is reported as unknown by its whole text.
    QTest::newRow("no tag can have that name") << "{a=b}"
                                               << "unknown field {a=b}";
    QTest::newRow("empty field") << "{}"
                                 << "unknown field {}";
    // The field runs to the first '}', giving the name "artist/{title". That name is reported as
    // unknown rather than as unclosed.
    QTest::newRow("not closed") << "{artist/{title}"
                                << "unknown field";
    // Without any '}' after the '{', the message says the field is not closed.
    QTest::newRow("brace at the end") << "{title"
                                      << "not closed";
    QTest::newRow("closing brace alone") << "title}"
                                         << "without its '{'";
    QTest::newRow("width not a number") << "{track:xx}"
                                        << "bad format";
    // A width must start with a zero: "2" is refused where "02" is taken.
    QTest::newRow("width without zero") << "{track:2}"
                                        << "bad format";
    // A pattern of blanks only is treated as empty.
    QTest::newRow("empty") << "  "
                           << "empty";
}

// The actual message is printed on failure, so a changed wording shows up at once.
void TestOutputNaming::badPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, complaint);
    const QString error = OutputNaming::patternError(pattern);
    QVERIFY2(error.contains(complaint), qPrintable(error));
}

// One title per row; longNames repeats it as both a folder and the file name.
void TestOutputNaming::longNames_data()
{
    QTest::addColumn<QString>("title");
    // 300 letters of one byte, of two bytes, and characters outside the BMP
    // (four bytes, two UTF-16 units: never cut in half).
    QTest::newRow("ASCII") << QString(300, QLatin1Char('a'));
    // U+00E9 takes two bytes in UTF-8, so 300 of them are 600 bytes. The cut must land on a letter
    // boundary.
    QTest::newRow("two-byte letters") << QString(300, QChar(0x00E9));
    // 100 copies of a four-byte character make 400 bytes. A cut between the character's two UTF-16
    // units would leave half a character.
    QTest::newRow("four-byte characters") << QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(100);
    // With the four bytes of ".mp3", the file part has room for 251 bytes of title. Those bytes
    // end on the space after the 250 a's. The space must go, leaving 254 bytes, which is still
    // above 240.
    QTest::newRow("space at the cut") << QString(250, QLatin1Char('a')) + QStringLiteral(" tail of it");
}

// Each part must fit 255 UTF-8 bytes yet keep more than 240, so a cut removes little more than it
// must. The part must also survive a UTF-8 round trip and be the start of the title.
void TestOutputNaming::longNames()
{
    QFETCH(QString, title);
    // "{title}/{title}" checks the folder limit and, with ".mp3" counted, the file-name limit in
    // one path.
    const QString path = OutputNaming::pathFromPattern(QStringLiteral("{title}/{title}"), withTitle(title));
    const QStringList parts = path.split(QLatin1Char('/'));
    QCOMPARE(parts.size(), 2);
    for (const QString &part : parts) {
        QVERIFY2(part.toUtf8().size() <= 255, qPrintable(part));
        QVERIFY(part.toUtf8().size() > 240);
        QVERIFY(!part.endsWith(QLatin1Char(' ')));
        // A cut inside a character would not come back unchanged from the UTF-8 round trip.
        QCOMPARE(QString::fromUtf8(part.toUtf8()), part); // no half character
        // ".mp3" is stripped from the file part before the prefix check; the folder part is
        // compared whole.
        QVERIFY(title.startsWith(part.left(part.size() - (part.endsWith(QLatin1String(".mp3")) ? 4 : 0))));
    }
    // Only the last part carries the extension.
    QVERIFY(parts.last().endsWith(QLatin1String(".mp3")));
}

// distinctName asks the predicate whether a path is taken. The caller records each name it is
// given, case-folded, so names differing only in letter case collide.
void TestOutputNaming::collisions()
{
    QSet<QString> taken;
    // Case folding makes "A/X.mp3" and "A/x.mp3" the same key.
    const auto isTaken = [&taken](const QString &path) { return taken.contains(path.toCaseFolded()); };
    QStringList given;
    // Three tracks with one name (in two letter cases), then a long name.
    for (const QString &path :
         {QStringLiteral("A/x.mp3"), QStringLiteral("A/X.mp3"), QStringLiteral("A/x.mp3"), QStringLiteral("B/x.mp3")}) {
        const QString name = OutputNaming::distinctName(path, isTaken);
        taken.insert(name.toCaseFolded());
        given << name;
    }
    // Traced: "A/X.mp3" collides with "A/x.mp3" and gets " (2)" before the extension, keeping its
    // own case. The third path finds "a/x (2).mp3" taken as well and gets " (3)". "B/x.mp3" is in
    // another folder and is free.
    QCOMPARE(given, QStringList({"A/x.mp3", "A/X (2).mp3", "A/x (3).mp3", "B/x.mp3"}));

    // 251 b's plus ".mp3" is 255 bytes, the limit, so " (2)" fits only if four b's are dropped.
    const QString longName = QString(251, QLatin1Char('b')) + QStringLiteral(".mp3");
    taken.insert(longName.toCaseFolded());
    // The result must stay at 255 bytes, with the counter right before the extension.
    const QString second = OutputNaming::distinctName(longName, isTaken);
    QCOMPARE(second.toUtf8().size(), 255);
    QVERIFY(second.endsWith(QLatin1String("b (2).mp3")));
}

// Each row gives text of the form "index/count". An index of 0 marks text that parse refuses.
void TestOutputNaming::shardForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index"); // 0: refused
    QTest::addColumn<int>("count");
    QTest::newRow("first of four") << "1/4" << 1 << 4;
    QTest::newRow("last of four") << "4/4" << 4 << 4;
    QTest::newRow("one share") << "1/1" << 1 << 1;
    // Shares are numbered from 1, so index 0 is refused, as is an index above the count.
    QTest::newRow("zero") << "0/4" << 0 << 0;
    QTest::newRow("beyond the count") << "5/4" << 0 << 0;
    QTest::newRow("no count") << "1/0" << 0 << 0;
    QTest::newRow("one number") << "2" << 0 << 0;
    QTest::newRow("negative") << "-1/4" << 0 << 0;
    // Blanks around the slash are refused rather than trimmed.
    QTest::newRow("blanks") << "1 / 4" << 0 << 0;
    QTest::newRow("words") << "a/b" << 0 << 0;
    QTest::newRow("three numbers") << "1/2/3" << 0 << 0;
}

void TestOutputNaming::shardForms()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(int, count);
    // parse gives a value exactly when the row expects one; then both numbers are compared.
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

// Every path must be taken by one share and no other; the number of paths in each share is counted
// as well.
void TestOutputNaming::everyInputInExactlyOneShare()
{
    QFETCH(int, count);
    // A collection's relative paths, non-ASCII ones included.
    QStringList paths;
    // 20 artists of 25 songs give 500 paths, with "Ä" and "å" so that the share test sees
    // multi-byte characters.
    for (int artist = 0; artist < 20; ++artist) {
        for (int song = 0; song < 25; ++song)
            paths << QStringLiteral("Artist %1/Älbum/%2 - Sång.flac").arg(artist).arg(song);
    }
    // The fairness bound below is 2 × 500 / count + 1 in integer arithmetic. For 7 shares that is
    // 142 + 1, so each share must hold between 1 and 142 paths.
    QList<int> sizes(count, 0);
    for (const QString &path : paths) {
        int holders = 0;
        for (int index = 1; index <= count; ++index) {
            // Shares are numbered 1 to count, hence index - 1 into sizes.
            if (CollectionShard{index, count}.takes(path)) {
                ++holders;
                ++sizes[index - 1];
            }
        }
        // Zero holders or two would mean the shares do not split the collection.
        QCOMPARE(holders, 1);
    }
    // Every share gets a fair part (500 paths: no share is empty or holds
    // twice its part).
    for (int size : sizes)
        QVERIFY2(size > 0 && size < 2 * paths.size() / count + 1, qPrintable(QString::number(size)));
    // The share is fixed by the path's bytes alone: FNV-1a of "a" is 0xE40C292C.
    QCOMPARE(CollectionShard::shareOf(QStringLiteral("a"), 1000), int(0xE40C292Cu % 1000u) + 1);
}

// Each row gives the sizes in collection order, the share count and, where worked out by hand, the
// share of each input.
void TestOutputNaming::sharesBySize_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // in the collection's order; -1 unknown
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("expected"); // worked out by hand; empty: only the properties below

    const qint64 mb = 1000000;
    // The hand-worked rows all match giving each input the share that holds the middle of its
    // bytes. Here the middles fall at 1/12, 3/12, …, 11/12 of the total; times 3 shares they run
    // from 0.25 to 2.75, hence 1, 1, 2, 2, 3, 3.
    QTest::newRow("alike, by count") << QList<qint64>{5, 5, 5, 5, 5, 5} << 3 << QList<int>{1, 1, 2, 2, 3, 3};
    // One large file is a share of its own; the small ones fill the other.
    QTest::newRow("one large among small") << QList<qint64>{10, 10, 100, 10, 10, 10, 10, 10, 10, 10, 10} << 2
                                           << QList<int>{1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
    // Unknown sizes weigh the average known one (100).
    QTest::newRow("unknown as the average") << QList<qint64>{150, 50, -1, -1} << 2 << QList<int>{1, 1, 2, 2};
    // With no size known all inputs weigh alike: the middles at (i + 0.5) / 6, times 2 shares,
    // give 1, 1, 1, 2, 2, 2.
    QTest::newRow("none known: by count") << QList<qint64>{-1, -1, -1, -1, -1, -1} << 2 << QList<int>{1, 1, 1, 2, 2, 2};
    // Empty files leave no bytes to split, so the inputs again go by count, one to each of the
    // four shares.
    QTest::newRow("all empty: by count") << QList<qint64>{0, 0, 0, 0} << 4 << QList<int>{1, 2, 3, 4};
    // The file's middle is half the total; times 4 shares that gives 2, which is share 3.
    QTest::newRow("a lone file: the share of its middle") << QList<qint64>{42} << 4 << QList<int>{3};
    // The middles at 1/6, 3/6 and 5/6, times 7, are 1.17, 3.5 and 5.83, giving shares 2, 4 and 6;
    // shares 1, 3, 5 and 7 stay empty.
    QTest::newRow("more shares than inputs") << QList<qint64>{1, 1, 1} << 7 << QList<int>{2, 4, 6};

    // Albums of many sizes, empty files and unknown ones among them.
    std::mt19937 random(29);
    // Sixty albums whose tracks share a base size, so runs of like sizes follow each other.
    QList<qint64> collection;
    for (int album = 0; album < 60; ++album) {
        // Each album's base is 5 to 64 MB, and each track adds less than 1 MB to it.
        const qint64 trackSize = qint64(random() % 60 + 5) * mb;
        // Each album gets 1 to 14 tracks.
        for (int track = 0, tracks = int(random() % 14) + 1; track < tracks; ++track)
            collection << trackSize + qint64(random() % mb);
    }
    // Empty and unknown sizes are placed among the others. With one size unknown, these rows skip
    // the byte check in sharesBySize, which needs every size known.
    collection[7] = 0;
    collection[100] = 0;
    collection[33] = -1;
    for (int count : {2, 3, 4, 7, 16, 64})
        QTest::addRow("collection in %d", count) << collection << count << QList<int>();
    // A machine's share of a petabyte cut fine: the halving against overflow.
    QList<qint64> huge;
    // 1000 inputs of about 2^50 bytes sum to about 2^60. That total times a million shares would
    // need about 80 bits, far past qint64.
    for (int i = 0; i < 1000; ++i)
        huge << (qint64(1) << 50) + i;
    // With a million shares for a thousand inputs, most shares stay empty, and only the properties
    // are checked.
    QTest::newRow("petabytes in a million shares") << huge << 1000000 << QList<int>();
}

// Builds one input per size and checks the hand-worked shares where given. It then checks that
// shares are in range and in order, balanced by bytes, and the same whatever order the inputs are
// passed in.
void TestOutputNaming::sharesBySize()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, count);
    QFETCH(QList<int>, expected);

    std::vector<CollectionShard::Input> inputs;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // Keys are zero-padded so that their text order is the index order: input 23 gets
        // "Music/Artist 002/3.flac".
        const QString key = QStringLiteral("Music/Artist %1/%2.flac").arg(i / 10, 3, 10, QLatin1Char('0')).arg(i % 10);
        // Each input is its key, a source path under /srv/ and its size.
        inputs.push_back({key, QStringLiteral("/srv/") + key, sizes[i]});
    }
    const std::vector<int> shares = CollectionShard::sharesBySize(inputs, count);
    // One share number comes back per input, in the order the inputs were given.
    QCOMPARE(shares.size(), inputs.size());
    if (!expected.isEmpty())
        QCOMPARE(QList<int>(shares.begin(), shares.end()), expected);

    // Each input in one share, the shares in the collection's order (runs of
    // it, so an album stays together unless a cut falls inside it).
    for (size_t i = 0; i < shares.size(); ++i) {
        // Shares are numbered 1 to count.
        QVERIFY(shares[i] >= 1 && shares[i] <= count);
        // Non-decreasing shares mean each share is a run of consecutive inputs.
        if (i > 0)
            QVERIFY2(shares[i] >= shares[i - 1], qPrintable(QStringLiteral("input %1").arg(i)));
    }

    // Every share's bytes are within the largest input's size of an even
    // part (the rows whose sizes are all known; an unknown one weighs the
    // average, an empty file nothing).
    if (std::all_of(sizes.cbegin(), sizes.cend(), [](qint64 size) { return size >= 0; })) {
        // Sums are compared as doubles. The largest total, about 2^60 in the petabyte row, still
        // fits qint64 before conversion.
        const double total = double(std::accumulate(sizes.cbegin(), sizes.cend(), qint64(0)));
        const double largest = double(*std::max_element(sizes.cbegin(), sizes.cend()));
        // A collection of empty files only has nothing to balance.
        if (total > 0) {
            std::vector<double> bytes(size_t(count), 0.0);
            for (size_t i = 0; i < shares.size(); ++i)
                bytes[size_t(shares[i] - 1)] += double(sizes[qsizetype(i)]);
            // worst is the share furthest from the even part total / count, above or below.
            const auto worst = std::max_element(bytes.cbegin(), bytes.cend(), [&](double a, double b) {
                return std::abs(a - total / count) < std::abs(b - total / count);
            });
            // Worked on "one large among small": the total is 200 and the even part 100. Share 1
            // holds 120 and share 2 holds 80, so the worst is 20 off, within the largest size of
            // 100.
            QVERIFY2(
                std::abs(*worst - total / count) <= largest,
                qPrintable(
                    QStringLiteral("share %1 holds %2 of %3").arg(worst - bytes.cbegin() + 1).arg(*worst).arg(total)));
        }
    }

    // The shares depend on the inputs, not on the order they were given in.
    std::vector<size_t> order(inputs.size());
    // A fixed seed keeps the shuffled order the same on every run, so a failure repeats.
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<CollectionShard::Input> shuffled;
    for (const size_t i : order)
        shuffled.push_back(inputs[i]);
    // shuffled[j] is inputs[order[j]], so its share must equal that input's share from the first
    // call.
    const std::vector<int> again = CollectionShard::sharesBySize(shuffled, count);
    for (size_t j = 0; j < order.size(); ++j)
        QCOMPARE(again[j], shares[order[j]]);
}

// Creates a QCoreApplication without a GUI and runs every slot of the test object.
QTEST_GUILESS_MAIN(TestOutputNaming)
#include "tst_outputnaming.moc"
