/*
 * Checks track records built from file paths, and the holding, queue and done lists of TrackLists,
 * with TrackList also used alone for its sorted bulk insertion. The lists own their records
 * through TrackPtr. Moving a record between lists must hand it over, while clearing or removing a
 * record destroys it. CountedTrack makes this visible by counting destructions in g_destroyed,
 * which init resets before every test. Removal goes through ConfirmRemoveTrack with a question
 * callback, which the tests answer directly, throw from, or use to move tracks while the question
 * is open.
 */
#include "tracks/TfileInfo.h"
#include "tracks/TrackList.h"
#include "tracks/TrackLists.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts destructions, to prove which operations destroy records and which only move them.
int g_destroyed = 0;
// The override keyword compiles only if TfileInfo's destructor is virtual, which lets a
// destruction through a TfileInfo pointer reach this counter.
class CountedTrack : public TfileInfo
{
public:
    ~CountedTrack() override { ++g_destroyed; }
};

// Gives a counted record whose fields are those MakeTrackFromFile works out for the name; only the
// TfileInfo part is assigned. The record made by MakeTrackFromFile is not a CountedTrack, so
// dropping it at return does not count.
TrackPtr track(const QString &name)
{
    auto t = std::make_unique<CountedTrack>();
    auto made = MakeTrackFromFile(name);
    static_cast<TfileInfo &>(*t) = *made;
    return t;
}

// Each entry's text in list order. For records from track(), it is the name passed in, as the rows
// compare.
QStringList texts(const TrackList *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->text(i);
    return result;
}

} // namespace

class TestTracks : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts its destruction count from zero, so counts in one test never include
    // another's.
    void init() { g_destroyed = 0; }

    void makeTrackFromFile_data();
    void makeTrackFromFile();
    void makeTrackCutsLongNames();
    void makeTrackFromLongPath();
    void joinedPaths_data();
    void joinedPaths();
    void namesStayAsGiven_data();
    void namesStayAsGiven();

    void holdingSortsIgnoringCaseAndKeepsDuplicates();
    void holdingOrder_data();
    void holdingOrder();
    void bulkAddMatchesOneByOne();
    void bulkAddKeepsSelectionAndCurrent();
    void queueKeepsArrivalOrder();
    void outsideIndexes();
    void findQueuedTrack();

    void enqueueSelectedKeepsAlphabeticalOrderBehindQueue();
    void enqueueEveryTrack();
    void dequeueKeepsEveryField();
    void dequeueRefusedWhileEncoding();

    void confirmRemove_data();
    void confirmRemove();
    void confirmRemoveOnlyFocusedEntry();
    void confirmRemoveFailureKeepsList();
    void confirmRemoveWhileTracksMove_data();
    void confirmRemoveWhileTracksMove();

    void ownership();
};

// Rows of a path and the names MakeTrackFromFile must derive: the file name after the last '/',
// the folder with its trailing '/', and the MP3 name.
void TestTracks::makeTrackFromFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("inputFileName");
    QTest::addColumn<QString>("inputPathName");
    QTest::addColumn<QString>("outputFileName");

    QTest::newRow("plain") << "/Music/Song.wav"
                           << "Song.wav"
                           << "/Music/"
                           << "Song.mp3";
    // Only the last dot starts the extension, so "Live.Set.aif" keeps "Live.Set".
    QTest::newRow("two dots") << "/Music/Live.Set.aif"
                              << "Live.Set.aif"
                              << "/Music/"
                              << "Live.Set.mp3";
    // With no '/' the folder is empty; with no dot, ".mp3" is appended.
    QTest::newRow("no folder") << "Take1"
                               << "Take1"
                               << ""
                               << "Take1.mp3";
    QTest::newRow("text file") << "/docs/Notes.txt"
                               << "Notes.txt"
                               << "/docs/"
                               << "Notes.mp3";
    // A dot in the folder is not an extension, so "track" gets ".mp3" added.
    QTest::newRow("dot only in folder") << "/a.b/track"
                                        << "track"
                                        << "/a.b/"
                                        << "track.mp3";
    // A trailing '/' leaves an empty file name, whose MP3 name is ".mp3" alone.
    QTest::newRow("folder path") << "/Music/Album/"
                                 << ""
                                 << "/Music/Album/"
                                 << ".mp3";
    QTest::newRow("root file") << "/x.wav"
                               << "x.wav"
                               << "/"
                               << "x.mp3";
    // Leading, inner and trailing blanks of the name are kept.
    QTest::newRow("blanks kept") << "/My Music/ a b .wav"
                                 << " a b .wav"
                                 << "/My Music/"
                                 << " a b .mp3";
    // An upper-case extension is replaced as well.
    QTest::newRow("unicode") << "/Musik/Über Äpfel.WAV"
                             << "Über Äpfel.WAV"
                             << "/Musik/"
                             << "Über Äpfel.mp3";
#ifndef Q_OS_WIN
    // On Linux a colon and a backslash are ordinary characters in names.
    QTest::newRow("colon is a name character") << "/m/C:song.wav"
                                               << "C:song.wav"
                                               << "/m/"
                                               << "C:song.mp3";
    // Here the backslashes are not separators, so the whole text is the file name and the folder
    // is empty.
    QTest::newRow("backslash is a name character") << "C:\\Music\\Song.wav"
                                                   << "C:\\Music\\Song.wav"
                                                   << ""
                                                   << "C:\\Music\\Song.mp3";
#endif
}

// Besides the names, a new record must start with the MP3 folder equal to the input folder, a bit
// rate of 128, no encode flags, zero sizes, and an empty CD id and times.
void TestTracks::makeTrackFromFile()
{
    QFETCH(QString, path);
    QFETCH(QString, inputFileName);
    QFETCH(QString, inputPathName);
    QFETCH(QString, outputFileName);

    const TrackPtr t = MakeTrackFromFile(path);
    QCOMPARE(t->FullName(), path);
    QCOMPARE(t->InputFileName(), inputFileName);
    QCOMPARE(t->InputPathName(), inputPathName);
    QCOMPARE(t->OutputFileName(), outputFileName);
    QCOMPARE(t->OutputPathName, inputPathName);
    QCOMPARE(t->inputPath(), path);
    // outputPath is the MP3 folder joined to the MP3 name.
    QCOMPARE(t->outputPath(), inputPathName + outputFileName);
    QCOMPARE(t->EncodeBitRate, 128);
    QCOMPARE(t->EncodeStarted, false);
    QCOMPARE(t->Encoding, false);
    QCOMPARE(t->InputFileSize, 0);
    QCOMPARE(t->OutputFileSize, 0);
    QVERIFY(t->CDID.isEmpty());
    QVERIFY(t->StartTime().isEmpty());
    QVERIFY(t->EndTime().isEmpty());
}

void TestTracks::makeTrackCutsLongNames()
{
    // The base name is cut at 255 characters; the input names keep the whole path.
    const QString longName = QString(300, QLatin1Char('n'));
    const QString path = QStringLiteral("/x/") + longName + QStringLiteral(".wav");
    const TrackPtr t = MakeTrackFromFile(path);
    QCOMPARE(t->FullName(), path);
    QCOMPARE(t->InputFileName(), longName + QStringLiteral(".wav"));
    // From 300 n's the MP3 name keeps 255, then ".mp3", for 259 characters in all.
    QCOMPARE(t->OutputFileName(), QString(255, QLatin1Char('n')) + QStringLiteral(".mp3"));
}

void TestTracks::makeTrackFromLongPath()
{
    // Files in a folder whose path is longer than 260 characters each get
    // their own output name, worked out from the whole path.
    const QString folder = QStringLiteral("/music/") + QString(270, QLatin1Char('f')) + QLatin1Char('/');
    // The folder is 7 + 270 + 1 = 278 characters long.
    const TrackPtr a = MakeTrackFromFile(folder + QStringLiteral("a.wav"));
    const TrackPtr b = MakeTrackFromFile(folder + QStringLiteral("Second Song.aif"));
    QCOMPARE(a->OutputFileName(), QStringLiteral("a.mp3"));
    QCOMPARE(b->OutputFileName(), QStringLiteral("Second Song.mp3"));
    // The long folder is kept whole as both the input folder and the MP3 folder.
    QCOMPARE(a->OutputPathName, folder);
    QCOMPARE(b->InputPathName(), folder);
}

// A record's fields as a batch file or the details panel leave them: the input
// and MP3 paths are folder and name joined, and an empty MP3 name stands for
// the input's own name with .mp3, in the MP3's folder.
void TestTracks::joinedPaths_data()
{
    QTest::addColumn<QString>("inputPathName");
    QTest::addColumn<QString>("inputFileName");
    QTest::addColumn<QString>("outputPathName");
    QTest::addColumn<QString>("outputFileName");
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("outputPath");
    QTest::newRow("both named") << "/in/"
                                << "a.flac"
                                << "/out/"
                                << "b.mp3"
                                << "/in/a.flac"
                                << "/out/b.mp3";
    // An empty MP3 name stands for the input name with its last extension swapped: "Live.Set.flac"
    // gives "Live.Set.mp3" in "/out/".
    QTest::newRow("empty MP3 name") << "/in/"
                                    << "Live.Set.flac"
                                    << "/out/"
                                    << ""
                                    << "/in/Live.Set.flac"
                                    << "/out/Live.Set.mp3";
    // With the MP3 folder empty too, the result is the bare name.
    QTest::newRow("empty MP3 name and folder") << "/in/"
                                               << "take.opus"
                                               << ""
                                               << ""
                                               << "/in/take.opus"
                                               << "take.mp3";
    // No separator is added between folder and name: "/in" and "a.wav" give "/ina.wav".
    QTest::newRow("folder without separator is joined as it stands") << "/in"
                                                                     << "a.wav"
                                                                     << "/out"
                                                                     << "b.mp3"
                                                                     << "/ina.wav"
                                                                     << "/outb.mp3";
}

// Sets each field on a default record, the MP3 folder as a plain member and the others through
// setters, then reads the two joined paths.
void TestTracks::joinedPaths()
{
    QFETCH(QString, inputPathName);
    QFETCH(QString, inputFileName);
    QFETCH(QString, outputPathName);
    QFETCH(QString, outputFileName);
    QFETCH(QString, inputPath);
    QFETCH(QString, outputPath);
    TfileInfo t;
    t.setInputPathName(inputPathName);
    t.setInputFileName(inputFileName);
    t.OutputPathName = outputPathName;
    t.setOutputFileName(outputFileName);
    QCOMPARE(t.inputPath(), inputPath);
    QCOMPARE(t.outputPath(), outputPath);
}

// The path as added is the list entry's text and the MP3's name is what the
// track was given: editing the input's name or folder, in any order, changes
// neither, and a copy keeps them. ("-": not set, or not edited.)
void TestTracks::namesStayAsGiven_data()
{
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("setFullName");
    QTest::addColumn<QString>("setOutputName");
    QTest::addColumn<QString>("newFolder");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("outputFileName");
    QTest::addColumn<QString>("outputPath");

    // Builds one row from ten values, so each case fits in one call.
    const auto row = [](const char *name, const QString &added, const QString &setFullName,
                        const QString &setOutputName, const QString &newFolder, const QString &newName,
                        const QString &fullName, const QString &inputPath, const QString &outputFileName,
                        const QString &outputPath) {
        QTest::newRow(name) << added << setFullName << setOutputName << newFolder << newName << fullName << inputPath
                            << outputFileName << outputPath;
    };
    // Renaming the input changes inputPath only: the list text stays "/m/a.wav" and the MP3 name
    // stays "a.mp3".
    row("name edited", "/m/a.wav", "-", "-", "-", "b.wav", "/m/a.wav", "/m/b.wav", "a.mp3", "/m/a.mp3");
    row("folder edited", "/m/a.wav", "-", "-", "/n/", "-", "/m/a.wav", "/n/a.wav", "a.mp3", "/m/a.mp3");
    row("edited and edited back", "/m/a.wav", "-", "-", "/m/", "a.wav", "/m/a.wav", "/m/a.wav", "a.mp3", "/m/a.mp3");
    // A full name set apart from the input stays as set. inputPath follows the later edits, and
    // the MP3 path stays in "/m/".
    row("set apart from the input, then edited", "/m/a.wav", "C:\\Music\\a.wav", "-", "/x/", "y.wav",
        "C:\\Music\\a.wav", "/x/y.wav", "a.mp3", "/m/a.mp3");
    // Setting both names empty leaves them empty, and the MP3 path falls back to the input name:
    // "a.wav" becomes "a.mp3" in "/m/".
    row("set empty", "/m/a.wav", "", "", "-", "-", "", "/m/a.wav", "", "/m/a.mp3");
    // An empty MP3 name follows the input, so after renaming to "b.wav" the MP3 path is
    // "/m/b.mp3".
    row("empty MP3 name follows the edit", "/m/a.wav", "-", "", "-", "b.wav", "/m/a.wav", "/m/b.wav", "", "/m/b.mp3");
    // An MP3 name set explicitly stays, even when it equals the derived one and the input is
    // renamed afterwards.
    row("MP3 name set to the input's, then edited", "/m/x.flac", "-", "x.mp3", "-", "y.flac", "/m/x.flac", "/m/y.flac",
        "x.mp3", "/m/x.mp3");
    row("MP3 name of a dotted input", "/m/Live.Set.flac", "-", "-", "-", "z.flac", "/m/Live.Set.flac", "/m/z.flac",
        "Live.Set.mp3", "/m/Live.Set.mp3");
    // An MP3 name may hold folders from a pattern; the MP3 path joins them under "/m/".
    row("MP3 name with a pattern's folders", "/m/a.wav", "-", "Artist/a.mp3", "-", "-", "/m/a.wav", "/m/a.wav",
        "Artist/a.mp3", "/m/Artist/a.mp3");
    row("not Latin-1", "/Musik/Björk ∞.flac", "-", "-", "/Musik/Ω/", "-", "/Musik/Björk ∞.flac",
        "/Musik/Ω/Björk ∞.flac", "Björk ∞.mp3", "/Musik/Björk ∞.mp3");
}

// The record is copy-constructed into before after the setters, and copy-assigned into after once
// the edits are done, so both kinds of copy are checked.
void TestTracks::namesStayAsGiven()
{
    QFETCH(QString, added);
    QFETCH(QString, setFullName);
    QFETCH(QString, setOutputName);
    QFETCH(QString, newFolder);
    QFETCH(QString, newName);
    QFETCH(QString, fullName);
    QFETCH(QString, inputPath);
    QFETCH(QString, outputFileName);
    QFETCH(QString, outputPath);
    const QLatin1String unset("-");
    const TrackPtr t = MakeTrackFromFile(added);
    if (setFullName != unset)
        t->setFullName(setFullName);
    if (setOutputName != unset)
        t->setOutputFileName(setOutputName);
    // Taken between the setters and the edits, this copy must already hold the final full name and
    // MP3 name, since the edits change neither.
    const TfileInfo before(*t);
    if (newFolder != unset)
        t->setInputPathName(newFolder);
    if (newName != unset)
        t->setInputFileName(newName);
    // A copy made before the edits keeps the names; one made after, the record as it is.
    TfileInfo after;
    // Assignment into a default record, not copy construction, is what this line checks.
    after = *t;
    // The record itself and its assigned copy must agree on all four names.
    for (const TfileInfo *record : std::initializer_list<const TfileInfo *>{t.get(), &after}) {
        QCOMPARE(record->FullName(), fullName);
        QCOMPARE(record->inputPath(), inputPath);
        QCOMPARE(record->OutputFileName(), outputFileName);
        QCOMPARE(record->outputPath(), outputPath);
    }
    QCOMPARE(before.FullName(), fullName);
    QCOMPARE(before.OutputFileName(), outputFileName);
}

// Holding is sorted ignoring case. Names equal apart from case keep the order they arrived in, and
// duplicates all stay.
void TestTracks::holdingSortsIgnoringCaseAndKeepsDuplicates()
{
    TrackLists lists;
    for (const char *name : {"b.wav", "A.wav", "c.wav", "a.wav", "B.WAV", "b.wav"})
        lists.AddToHolding(track(QString::fromLatin1(name)));
    // "A.wav" came before "a.wav", and "b.wav", "B.WAV", "b.wav" arrived in that order.
    QCOMPARE(texts(lists.Holding()), QStringList({"A.wav", "a.wav", "b.wav", "B.WAV", "b.wav", "c.wav"}));

    // The index given back is where the entry went.
    QCOMPARE(lists.AddToHolding(track("aa.wav")), 2);
    // Done is sorted too: "Y" goes before "z", at 0.
    QCOMPARE(lists.AddToDone(track("z")), 0);
    QCOMPARE(lists.AddToDone(track("Y")), 0);
    QCOMPARE(texts(lists.Done()), QStringList({"Y", "z"}));
}

// Rows of the names added and the order Holding must show.
void TestTracks::holdingOrder_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    // A name comes before the longer names it begins: "a", "ab", "ab.wav".
    QTest::newRow("a name before the names it starts")
        << QStringList{"ab.wav", "ab", "a"} << QStringList{"a", "ab", "ab.wav"};
    // Prefix order holds ignoring case: "/m/ab" begins "/M/AB.wav" and comes first.
    QTest::newRow("starts another, other case")
        << QStringList{"/M/AB.wav", "/m/ab"} << QStringList{"/m/ab", "/M/AB.wav"};
    // Case is ignored beyond ASCII as well, so "Ä" and "ä" compare alike.
    QTest::newRow("starts another, beyond ASCII")
        << QStringList{"/Ä/äb.wav", "/ä/Äb"} << QStringList{"/ä/Äb", "/Ä/äb.wav"};
    // Only where the letters tie does arrival order decide: "A" before "a" and "b" before "B", as
    // added.
    QTest::newRow("letters before the case of a later one")
        << QStringList{"b", "A", "a", "B"} << QStringList{"A", "a", "b", "B"};
}

// Both ways of adding must give the expected order.
void TestTracks::holdingOrder()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);

    // One at a time and all at once (as a batch file loads) give one order.
    TrackLists oneByOne;
    std::vector<TrackPtr> all;
    for (const QString &name : added) {
        oneByOne.AddToHolding(track(name));
        all.push_back(track(name));
    }
    QCOMPARE(texts(oneByOne.Holding()), expected);
    TrackLists bulk;
    // addAll takes the whole vector at once, as loading a batch file does.
    bulk.Holding()->addAll(std::move(all));
    QCOMPARE(texts(bulk.Holding()), expected);
}

void TestTracks::bulkAddMatchesOneByOne()
{
    // Loading a batch file adds all its tracks at once; the result must be the
    // order of adding them one by one, duplicates and case variants included.
    QRandomGenerator random(42);
    const QStringList pool = {"a", "A", "b", "B", "ab", "Ab", "aB", "c", "", "ä", "Ä", "z"};
    for (int round = 0; round < 50; ++round) {
        TrackList oneByOne(TrackList::Order::Sorted, TrackList::Selection::Multiple);
        TrackList bulk(TrackList::Order::Sorted, TrackList::Selection::Multiple);
        // Zero to five entries are already in the list, each made distinct by its number.
        const int existing = random.bounded(6);
        for (int i = 0; i < existing; ++i) {
            const QString name = pool[random.bounded(pool.size())] + QString::number(i);
            oneByOne.add(track(name));
            bulk.add(track(name));
        }
        std::vector<TrackPtr> added;
        // bounded(2, 20) gives 2 to 19 new tracks drawn from the pool, so equal names and case
        // variants are common.
        const int count = random.bounded(2, 20);
        for (int i = 0; i < count; ++i) {
            const QString name = pool[random.bounded(pool.size())];
            auto t = track(name);
            t->CDID = QString::number(i); // tells equal names apart
            added.push_back(std::move(t));
        }
        for (const auto &t : added) {
            // The one-by-one list gets plain copies, because the originals are moved into addAll.
            auto copy = std::make_unique<TfileInfo>(*t);
            oneByOne.add(std::move(copy));
        }
        bulk.addAll(std::move(added));
        QCOMPARE(bulk.count(), oneByOne.count());
        for (int i = 0; i < bulk.count(); ++i) {
            // Matching CD ids show that entries with equal names also keep the same relative
            // order.
            QCOMPARE(bulk.at(i)->FullName(), oneByOne.at(i)->FullName());
            QCOMPARE(bulk.at(i)->CDID, oneByOne.at(i)->CDID);
        }
    }
}

// The selected "m" and the current "t" must follow their records when others are inserted around
// them.
void TestTracks::bulkAddKeepsSelectionAndCurrent()
{
    TrackList list(TrackList::Order::Sorted, TrackList::Selection::Multiple);
    list.add(track("m"));
    list.add(track("t"));
    list.select(0);
    list.setCurrentIndex(1);
    std::vector<TrackPtr> more;
    more.push_back(track("a"));
    more.push_back(track("z"));
    more.push_back(track("p"));
    list.addAll(std::move(more));
    QCOMPARE(texts(&list), QStringList({"a", "m", "p", "t", "z"}));
    // "m" moves from 0 to 1 behind "a", and "t" from 1 to 3 behind "p".
    QCOMPARE(list.selectedIndexes(), std::vector<int>({1}));
    QCOMPARE(list.currentIndex(), 3);
}

// The Queue is not sorted: entries stay in the order they arrived, and the index returned is the
// end.
void TestTracks::queueKeepsArrivalOrder()
{
    TrackLists lists;
    lists.AddToQueue(track("c"));
    lists.AddToQueue(track("A"));
    QCOMPARE(lists.AddToQueue(track("b")), 2);
    QCOMPARE(texts(lists.Queue()), QStringList({"c", "A", "b"}));
    // FirstQueuedTrack is the top entry, "c".
    QCOMPARE(lists.FirstQueuedTrack()->FullName(), QStringLiteral("c"));
    QCOMPARE(lists.QueuedTrackAt(2)->FullName(), QStringLiteral("b"));
}

// Out-of-range indexes, an empty queue and a null list give null records or false, and change
// nothing.
void TestTracks::outsideIndexes()
{
    TrackLists lists;
    QVERIFY(!lists.FirstQueuedTrack());
    QVERIFY(!lists.QueuedTrackAt(0));
    QVERIFY(!TrackLists::TrackAt(lists.Holding(), -1));
    // TrackAt is static and takes the list, so it must also answer for a null list.
    QVERIFY(!TrackLists::TrackAt(nullptr, 0));
    lists.AddToHolding(track("a"));
    QVERIFY(!TrackLists::TrackAt(lists.Holding(), 1));
    QVERIFY(!lists.DeleteFromHolding(1));
    QVERIFY(!lists.DeleteFromHolding(-1));
    QVERIFY(!lists.DeleteFromQueue(0));
    QCOMPARE(lists.Holding()->count(), 1);
    // Neither list has a current entry, shown as -1, until one is set.
    QCOMPARE(lists.Holding()->currentIndex(), -1);
    QCOMPARE(lists.Queue()->currentIndex(), -1);
}

// Lookup ignores case and needs the whole text to match; -1 means not found.
void TestTracks::findQueuedTrack()
{
    TrackLists lists;
    lists.AddToQueue(track("/m/One.wav"));
    lists.AddToQueue(track("/m/two.wav"));
    lists.AddToQueue(track("/m/TWO.wav"));
    QCOMPARE(lists.FindQueuedTrack("/m/one.WAV"), 0);
    QCOMPARE(lists.FindQueuedTrack("/M/Two.wav"), 1); // the first from the top
    QCOMPARE(lists.FindQueuedTrack("/m/two"), -1);    // whole text only
    QCOMPARE(lists.FindQueuedTrack(""), -1);
}

// Selected Holding entries move to the end of the Queue in Holding's order, behind what was queued
// before.
void TestTracks::enqueueSelectedKeepsAlphabeticalOrderBehindQueue()
{
    TrackLists lists;
    lists.AddToQueue(track("zz-queued"));
    for (const char *name : {"e", "D", "c", "B", "a"})
        lists.AddToHolding(track(QString::fromLatin1(name)));
    // Holding: a B c D e; select B, D and e.
    lists.Holding()->select(1);
    lists.Holding()->select(3);
    lists.Holding()->select(4);
    lists.EnqueueSelected();
    QCOMPARE(texts(lists.Holding()), QStringList({"a", "c"}));
    QCOMPARE(texts(lists.Queue()), QStringList({"zz-queued", "B", "D", "e"}));
    // Moving hands the records over, so none is destroyed.
    QCOMPARE(g_destroyed, 0);

    // Nothing selected: nothing moves.
    lists.Holding()->clearSelection();
    lists.EnqueueSelected();
    QCOMPARE(lists.Holding()->count(), 2);
    QCOMPARE(lists.Queue()->count(), 4);
}

// 1000 tracks are added from 999 down. Four-digit padding makes text order the number order, so
// Holding and then the Queue read 0000 to 0999.
void TestTracks::enqueueEveryTrack()
{
    TrackLists lists;
    for (int i = 999; i >= 0; --i)
        lists.AddToHolding(track(QStringLiteral("/t/%1.wav").arg(i, 4, 10, QLatin1Char('0'))));
    lists.Holding()->selectAll();
    lists.EnqueueSelected();
    QVERIFY(lists.Holding()->isEmpty());
    QCOMPARE(lists.Queue()->count(), 1000);
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(lists.Queue()->text(i), QStringLiteral("/t/%1.wav").arg(i, 4, 10, QLatin1Char('0')));
}

// Dequeuing moves the selected Queue entry back into Holding at its sorted place, as the same
// record with every field untouched.
void TestTracks::dequeueKeepsEveryField()
{
    TrackLists lists;
    lists.AddToHolding(track("a"));
    lists.AddToHolding(track("c"));
    auto t = track("B");
    t->setInputFileName("in.wav");
    t->setInputPathName("/in/");
    t->setOutputFileName("out.mp3");
    t->OutputPathName = "/out/";
    t->InputFileSize = 1234;
    t->OutputFileSize = 56;
    t->CDID = "cd7";
    t->EncodeStarted = true;
    t->setStartTime("1/2/26 10:00:00");
    t->setEndTime("1/2/26 10:05:00");
    t->EncodeBitRate = 320;
    // Kept to check that the record in Holding is the very one queued, not a copy.
    TfileInfo *const record = t.get();
    lists.AddToQueue(track("first"));
    lists.AddToQueue(std::move(t));
    // The Queue is "first", "B", so row 1 is "B".
    lists.Queue()->select(1);
    QVERIFY(lists.CanDequeue());

    lists.DequeueSelected();
    // "B" lands between "a" and "c", since case is ignored.
    QCOMPARE(texts(lists.Holding()), QStringList({"a", "B", "c"}));
    QCOMPARE(texts(lists.Queue()), QStringList({"first"}));
    QCOMPARE(lists.Holding()->at(1), record); // the same record, moved
    QCOMPARE(record->InputFileName(), QStringLiteral("in.wav"));
    QCOMPARE(record->InputPathName(), QStringLiteral("/in/"));
    QCOMPARE(record->OutputFileName(), QStringLiteral("out.mp3"));
    QCOMPARE(record->OutputPathName, QStringLiteral("/out/"));
    QCOMPARE(record->InputFileSize, 1234);
    QCOMPARE(record->OutputFileSize, 56);
    QCOMPARE(record->CDID, QStringLiteral("cd7"));
    QCOMPARE(record->EncodeStarted, true);
    QCOMPARE(record->StartTime(), QStringLiteral("1/2/26 10:00:00"));
    QCOMPARE(record->EndTime(), QStringLiteral("1/2/26 10:05:00"));
    QCOMPARE(record->EncodeBitRate, 320);
    QCOMPARE(g_destroyed, 0);

    // No current Queue entry: nothing happens.
    lists.Queue()->clearSelection();
    // With the selection cleared, CanDequeue is false and DequeueSelected leaves the Queue as it
    // was.
    QVERIFY(!lists.CanDequeue());
    lists.DequeueSelected();
    QCOMPARE(lists.Queue()->count(), 1);
}

// A record being encoded may not leave the Queue.
void TestTracks::dequeueRefusedWhileEncoding()
{
    TrackLists lists;
    lists.AddToQueue(track("busy"));
    lists.AddToQueue(track("waiting"));
    lists.QueuedTrackAt(0)->Encoding = true;
    lists.Queue()->select(0);
    QVERIFY(!lists.CanDequeue());
    lists.DequeueSelected();
    QCOMPARE(lists.Queue()->count(), 2);
    QVERIFY(lists.Holding()->isEmpty());

    // Selecting the waiting track makes dequeuing possible again.
    lists.Queue()->select(1);
    QVERIFY(lists.CanDequeue());
}

// Rows: the number of tracks in Holding, the index asked about, the answer, whether a question is
// expected, and the texts left.
void TestTracks::confirmRemove_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("yes") << 3 << 1 << true << true << QStringList({"/m/t0.wav", "/m/t2.wav"});
    QTest::newRow("no") << 3 << 1 << false << true << QStringList({"/m/t0.wav", "/m/t1.wav", "/m/t2.wav"});
    // Index 0 in an empty list is out of range, so nothing is asked.
    QTest::newRow("empty list") << 0 << 0 << true << false << QStringList();
    // Out-of-range indexes are refused before any question.
    QTest::newRow("index -1") << 2 << -1 << true << false << QStringList({"/m/t0.wav", "/m/t1.wav"});
    QTest::newRow("index past end") << 2 << 2 << true << false << QStringList({"/m/t0.wav", "/m/t1.wav"});
}

// The callback records caption and text. The question names the file without its folder, and each
// record removed is destroyed once.
void TestTracks::confirmRemove()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, left);

    TrackLists lists;
    for (int i = 0; i < count; ++i)
        lists.AddToHolding(track(QStringLiteral("/m/t%1.wav").arg(i)));
    QStringList questions;
    lists.ConfirmRemoveTrack(lists.Holding(), index, [&](const QString &text, const QString &caption) {
        questions << caption + QLatin1Char('|') + text;
        return answer;
    });
    if (asked)
        QCOMPARE(questions,
                 QStringList({QStringLiteral("Confirm?|Do you want to remove Track 't%1.wav'?").arg(index)}));
    else
        QVERIFY(questions.isEmpty());
    QCOMPARE(texts(lists.Holding()), left);
    // The number destroyed equals the number removed: "yes" leaves two of three, so 3 - 2 = 1.
    QCOMPARE(g_destroyed, count - left.size());
}

// Removal takes the index given, here the focused "c", and leaves the selected rows alone.
void TestTracks::confirmRemoveOnlyFocusedEntry()
{
    TrackLists lists;
    for (const char *name : {"a", "b", "c", "d"})
        lists.AddToHolding(track(QString::fromLatin1(name)));
    lists.Holding()->select(0);
    lists.Holding()->select(1);
    lists.Holding()->select(3);
    lists.Holding()->setCurrentIndex(2); // focused but not selected
    const int index = lists.Holding()->currentIndex();
    QCOMPARE(index, 2);
    lists.ConfirmRemoveTrack(lists.Holding(), index, [](const QString &, const QString &) { return true; });
    QCOMPARE(texts(lists.Holding()), QStringList({"a", "b", "d"}));
}

// A callback that throws leaves the record in place and not destroyed. The test goes on past the
// call, so the exception does not leave ConfirmRemoveTrack.
void TestTracks::confirmRemoveFailureKeepsList()
{
    TrackLists lists;
    lists.AddToDone(track("a"));
    lists.ConfirmRemoveTrack(lists.Done(), 0, [](const QString &, const QString &) -> bool {
        throw std::runtime_error("the question box failed");
    });
    QCOMPARE(lists.Done()->count(), 1);
    QCOMPARE(g_destroyed, 0);
}

// Rows: the Queue index asked about, and what the Queue and Done hold afterwards.
void TestTracks::confirmRemoveWhileTracksMove_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("queueLeft");
    QTest::addColumn<QStringList>("doneLeft");

    // The question box runs the event loop, and the end of the running encode
    // takes the first queued track to Done meanwhile: Yes removes the track
    // asked about, never the one that moved into its row.
    QTest::newRow("a waiting track") << 1 << QStringList{"c"} << QStringList{"a"};
    // "a" moves to Done while it is being asked about. Yes then removes nothing: "a" stays in Done
    // and "b", "c" stay queued.
    QTest::newRow("the track that ended") << 0 << QStringList{"b", "c"} << QStringList{"a"};
}

// While the question is open, the callback moves the first queued track to Done, as the end of an
// encode does.
void TestTracks::confirmRemoveWhileTracksMove()
{
    QFETCH(int, index);
    QFETCH(QStringList, queueLeft);
    QFETCH(QStringList, doneLeft);

    TrackLists lists;
    for (const char *name : {"a", "b", "c"})
        lists.AddToQueue(track(QString::fromLatin1(name)));
    QStringList questions;
    lists.ConfirmRemoveTrack(lists.Queue(), index, [&](const QString &text, const QString &) {
        questions << text;
        // DeleteFromQueue hands the record out and AddToDone takes it, so nothing is destroyed
        // here.
        lists.AddToDone(lists.DeleteFromQueue(0));
        return true;
    });
    // The question is worded from the track at the index before anything moves: 'a' + 1 is 'b'.
    QCOMPARE(questions, QStringList{QStringLiteral("Do you want to remove Track '%1'?").arg(QChar('a' + index))});
    QCOMPARE(texts(lists.Queue()), queueLeft);
    QCOMPARE(texts(lists.Done()), doneLeft);
}

// Worked count: three records per list. After the two moves Holding holds 2, the Queue 3 and Done
// 4, so clearing them brings the count to 2, 5 and 9. The one record left in Holding makes 10 when
// the lists go.
void TestTracks::ownership()
{
    {
        TrackLists lists;
        for (int i = 0; i < 3; ++i) {
            lists.AddToHolding(track(QStringLiteral("h%1").arg(i)));
            lists.AddToQueue(track(QStringLiteral("q%1").arg(i)));
            lists.AddToDone(track(QStringLiteral("d%1").arg(i)));
        }
        // Moving hands the record over without destroying it.
        lists.AddToDone(lists.DeleteFromQueue(0));
        lists.AddToQueue(lists.DeleteFromHolding(0));
        QCOMPARE(g_destroyed, 0);

        lists.ClearHolding();
        QCOMPARE(g_destroyed, 2);
        lists.ClearQueue();
        QCOMPARE(g_destroyed, 5);
        lists.ClearDone();
        QCOMPARE(g_destroyed, 9);
        // This record is still held when the lists' scope ends.
        lists.AddToHolding(track("left"));
    }
    // The lists destroy what they still hold when they go.
    QCOMPARE(g_destroyed, 10);
}

QTEST_GUILESS_MAIN(TestTracks)
#include "tst_tracks.moc"
