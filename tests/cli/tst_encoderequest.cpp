// The command line's request: every switch of the option table reaches its
// setting, contradictions and bad values are refused, and --help lists every
// switch the parser takes.

#include "cli/EncodeHelp.h"
#include "cli/EncodeRequest.h"
#include "options/EncodeOptionTable.h"

#include <QTemporaryDir>
#include <QTest>

using namespace EncodeOptionTable;

class TestEncodeRequest : public QObject
{
    Q_OBJECT

private slots:
    void everySwitchReachesItsSetting();
    void refused_data();
    void refused();
    void givenSwitchesAreKnown();
    void helpListsEverySwitch();
};

namespace {

ParsedRequest parse(const QStringList &switches, const EncodeChoices &defaults = {})
{
    return parseEncodeRequest(QStringList{QStringLiteral("marlisk"), QStringLiteral("--encode")} + switches +
                                  QStringList{QStringLiteral("x.wav")},
                              defaults);
}

} // namespace

void TestEncodeRequest::everySwitchReachesItsSetting()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const EncodeChoices defaults = defaultChoices(For::CommandLine);
    for (const Setting &s : settings()) {
        if (!s.hasSwitch() || !s.set)
            continue;
        const QString sw = s.switchText();
        QStringList args;
        QVariant expected;
        switch (s.kind) {
        case Kind::Check:
            args << sw;
            // What --watch watches is a folder among FILE.
            if (qstrcmp(s.name, "watch") == 0)
                args << folder.path();
            expected = !s.switchNegates;
            // Pruning needs a mirror to prune.
            if (qstrcmp(s.name, EncodeOptionTable::Prune) == 0)
                args << QStringLiteral("-o") << folder.path() << QStringLiteral("--existing")
                     << QStringLiteral("update");
            // Copies need a tree to go to.
            if (qstrcmp(s.name, EncodeOptionTable::CopyMp3) == 0)
                args << QStringLiteral("-o") << folder.path();
            break;
        case Kind::Choice:
            expected = (s.get(defaults).toInt() + 1) % int(s.choiceWords.size());
            args << sw << s.choiceWords.at(expected.toInt());
            break;
        case Kind::Number:
            expected = int(s.maximum);
            args << sw << QString::number(int(s.maximum));
            break;
        case Kind::Decimal:
            expected = 4.5;
            args << sw << QStringLiteral("4.5");
            break;
        case Kind::Text:
            expected = qstrcmp(s.name, "shard") == 0 ? QStringLiteral("2/3") : QStringLiteral("{artist}/{title}");
            args << sw << expected.toString();
            break;
        case Kind::Folder:
            args << sw << folder.path();
            expected = folder.path() + QLatin1Char('/');
            break;
        }
        const ParsedRequest parsed = parse(args, defaults);
        QVERIFY2(parsed.request, qPrintable(sw + QStringLiteral(": ") + parsed.error));
        QCOMPARE(s.get(parsed.request->choices), expected);
        if (s.selectsMode >= 0)
            QCOMPARE(int(parsed.request->choices.quality.mode), s.selectsMode);
        // The "no-" twin says the opposite over a stored default.
        if (s.hasNoTwin()) {
            EncodeChoices stored = defaults;
            s.set(stored, !s.switchNegates);
            const ParsedRequest off = parse({QStringLiteral("--no-") + QString::fromLatin1(s.longSwitch)}, stored);
            QVERIFY(off.request);
            QCOMPARE(s.get(off.request->choices), QVariant(s.switchNegates));
        }
    }
}

void TestEncodeRequest::refused_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("error");

    QTest::newRow("two modes") << QStringList{"-b", "128", "-V", "2"}
                               << "-b, -V and --abr contradict each other (choose one)";
    QTest::newRow("a box and its twin") << QStringList{"--crc", "--no-crc"}
                                        << "--crc and --no-crc contradict each other";
    QTest::newRow("bit rate") << QStringList{"-b", "500"} << "bad bit rate '500' (8 to 320 kbit/s)";
    QTest::newRow("VBR") << QStringList{"-V", "10"} << "bad VBR quality '10' (0 to 9.999, 0 is best)";
    QTest::newRow("policy") << QStringList{"--existing", "keep"}
                            << "bad --existing 'keep' (replace, skip, rename or update)";
    QTest::newRow("pattern") << QStringList{"--pattern", "{a=b}"} << "bad --pattern '{a=b}'";
    QTest::newRow("shard") << QStringList{"--shard", "3/2"} << "bad --shard '3/2' (K/N, 1 <= K <= N, as 2/4)";
    QTest::newRow("output folder") << QStringList{"-o", "/no/such/folder"} << "no such folder '/no/such/folder'";
    QTest::newRow("unknown switch") << QStringList{"--fast"} << "Unknown option 'fast'.";
    // --watch watches the folders among FILE after a run; the FILE here is x.wav.
    QTest::newRow("watch without a folder") << QStringList{"--watch"}
                                            << "--watch needs a folder among FILE (single files and batch files "
                                               "are not watched)";
    QTest::newRow("watch a dry run") << QStringList{"--watch", "--dry-run", "/"}
                                     << "--watch and --dry-run contradict each other";
    QTest::newRow("watch a share") << QStringList{"--watch", "--shard", "1/2", "/"}
                                   << "--watch and --shard contradict each other (a share cannot tell which new "
                                      "files are its own)";
}

void TestEncodeRequest::refused()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, error);
    const ParsedRequest parsed = parse(switches);
    QVERIFY(!parsed.request);
    QVERIFY2(parsed.error.startsWith(error), qPrintable(parsed.error));
}

void TestEncodeRequest::givenSwitchesAreKnown()
{
    // A batch file's track keeps its own bit rate unless -b is given, so the
    // request says which switches were.
    const ParsedRequest plain = parse({});
    QVERIFY(plain.request);
    QVERIFY(!plain.request->isGiven(BitRate));
    const ParsedRequest rate = parse({QStringLiteral("-b"), QStringLiteral("192")});
    QVERIFY(rate.request);
    QVERIFY(rate.request->isGiven(BitRate));
    QVERIFY(!rate.request->isGiven(VbrQuality));
}

void TestEncodeRequest::helpListsEverySwitch()
{
    const QString help = encodeHelpText();
    for (const Setting &s : settings()) {
        if (s.shortSwitch)
            QVERIFY2(help.contains(QStringLiteral("-%1").arg(QString::fromLatin1(s.shortSwitch))), s.name);
        if (s.longSwitch)
            QVERIFY2(help.contains(QStringLiteral("--%1").arg(QString::fromLatin1(s.longSwitch))), s.name);
        if (s.hasNoTwin())
            QVERIFY2(help.contains(QStringLiteral("--no-%1").arg(QString::fromLatin1(s.longSwitch))), s.name);
    }
    // Ranges come from the table, not from the text.
    QVERIFY(help.contains(QStringLiteral("(8 to 320)")));
    QVERIFY(help.contains(QStringLiteral("9.999")));
    for (const QString &line : help.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

QTEST_MAIN(TestEncodeRequest)
#include "tst_encoderequest.moc"
