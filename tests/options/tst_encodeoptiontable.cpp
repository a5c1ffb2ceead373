// The one table of encode settings: its rows agree with each other and with
// the value types, and a switch's or a store's text becomes a value only
// within the row's range.

#include "options/EncodeOptionTable.h"

#include <QSet>
#include <QTest>

using namespace EncodeOptionTable;

class TestEncodeOptionTable : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreConsistent();
    void defaultsRoundTrip();
    void switchText_data();
    void switchText();
    void storedText_data();
    void storedText();
    void limitsAreTheValueTypes();
};

void TestEncodeOptionTable::rowsAreConsistent()
{
    QSet<QByteArray> names;
    QSet<QString> switches;
    QSet<QString> entries;
    for (const Setting &s : settings()) {
        const QByteArray name(s.name);
        QVERIFY2(!names.contains(name), s.name);
        names.insert(name);
        // One switch, one setting; a "no-" twin names no other switch.
        for (const char *sw : {s.shortSwitch, s.longSwitch}) {
            if (!sw)
                continue;
            QVERIFY2(!switches.contains(QString::fromLatin1(sw)), sw);
            switches.insert(QString::fromLatin1(sw));
        }
        if (s.hasNoTwin()) {
            const QString twin = QStringLiteral("no-") + QString::fromLatin1(s.longSwitch);
            QVERIFY2(!switches.contains(twin), qPrintable(twin));
            switches.insert(twin);
        }
        if (s.hasSwitch())
            QVERIFY2(s.help, s.name);
        if (s.stored != Stored::No) {
            QVERIFY2(!entries.contains(s.storedEntry()), s.name);
            entries.insert(s.storedEntry());
            QVERIFY2(s.place != Place::CommandLine, s.name);
        }
        // A control the window shows has what it needs to show it.
        if (s.place != Place::CommandLine)
            QVERIFY2(s.caption, s.name);
        if (s.kind == Kind::Choice) {
            QVERIFY2(!s.choiceCaptions.isEmpty(), s.name);
            QCOMPARE(s.choiceWords.size(), s.choiceCaptions.size());
            QVERIFY(s.defaultValue.toInt() >= 0 && s.defaultValue.toInt() < s.choiceCaptions.size());
        }
        if (s.kind == Kind::Number || s.kind == Kind::Decimal) {
            QVERIFY2(s.minimum < s.maximum, s.name);
            QVERIFY2(s.defaultValue.toDouble() >= s.minimum && s.defaultValue.toDouble() <= s.maximum, s.name);
        }
        QVERIFY2(bool(s.get) == bool(s.set), s.name);
    }
    // The names code reaches the table by.
    for (const char *known :
         {BitRate, EncodeAtOnce, QualityMode, VbrQuality, AbrBitRate, ReplayGain, AlbumGain, StereoMode, NamePattern,
          OutputFolder, ExistingMp3, CoverFromFolder, DeletePermanently, UseDll})
        QVERIFY2(names.contains(QByteArray(known)), known);
}

void TestEncodeOptionTable::defaultsRoundTrip()
{
    // Every row reads back the default it set; the command line keeps its own
    // where it has one (an existing MP3 is skipped there, replaced in the window).
    const EncodeChoices window = defaultChoices(For::Window);
    const EncodeChoices command = defaultChoices(For::CommandLine);
    for (const Setting &s : settings()) {
        if (!s.get)
            continue;
        QCOMPARE(s.get(window), s.defaultValue);
        QCOMPARE(s.get(command), s.commandLineDefault.isValid() ? s.commandLineDefault : s.defaultValue);
    }
    QCOMPARE(int(window.existing), int(ExistingMp3Policy::Replace));
    QCOMPARE(int(command.existing), int(ExistingMp3Policy::Skip));
    QCOMPARE(window.bladeOptions.bits(), BladeOptionSet{boQuitAfter}.bits());
}

void TestEncodeOptionTable::switchText_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value"); // invalid: no value

    QTest::newRow("lowest bit rate") << BitRate << "8" << QVariant(8);
    QTest::newRow("highest bit rate") << BitRate << "320" << QVariant(320);
    QTest::newRow("bit rate below") << BitRate << "7" << QVariant();
    QTest::newRow("bit rate above") << BitRate << "321" << QVariant();
    QTest::newRow("bit rate not a number") << BitRate << "fast" << QVariant();
    QTest::newRow("VBR best") << VbrQuality << "0" << QVariant(0.0);
    QTest::newRow("VBR fraction") << VbrQuality << "4.5" << QVariant(4.5);
    QTest::newRow("VBR 9.999") << VbrQuality << "9.999" << QVariant(9.999);
    QTest::newRow("VBR 10") << VbrQuality << "10" << QVariant();
    QTest::newRow("VBR not a number") << VbrQuality << "nan" << QVariant();
    QTest::newRow("VBR negative") << VbrQuality << "-1" << QVariant();
    QTest::newRow("policy word") << ExistingMp3 << "update" << QVariant(int(ExistingMp3Policy::Update));
    QTest::newRow("policy in capitals") << ExistingMp3 << "SKIP" << QVariant();
    QTest::newRow("jobs 0") << EncodeAtOnce << "0" << QVariant();
    QTest::newRow("stereo mode as lame's -m") << StereoMode << "s" << QVariant(0);
    QTest::newRow("stereo mode other word") << StereoMode << "m" << QVariant();
}

void TestEncodeOptionTable::switchText()
{
    QFETCH(QString, setting);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const std::optional<QVariant> got =
        EncodeOptionTable::setting(setting.toLatin1().constData()).valueOfSwitchText(text);
    QCOMPARE(got.has_value(), value.isValid());
    if (got)
        QCOMPARE(*got, value);
}

void TestEncodeOptionTable::storedText_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value"); // invalid: nothing stored of it

    QTest::newRow("box true, any case") << ReplayGain << " tRUE " << QVariant(true);
    QTest::newRow("box false") << ReplayGain << "False" << QVariant(false);
    QTest::newRow("box other text") << ReplayGain << "yes" << QVariant();
    QTest::newRow("bit rate as the box keeps it") << BitRate << "096" << QVariant(96);
    QTest::newRow("bit rate out of range") << BitRate << "1000" << QVariant();
    QTest::newRow("spin box value clamped") << AbrBitRate << "999" << QVariant(320);
    QTest::newRow("list index") << QualityMode << "2" << QVariant(2);
    QTest::newRow("list index out of the list") << QualityMode << "3" << QVariant();
    QTest::newRow("decimal") << VbrQuality << "4.5" << QVariant(4.5);
    QTest::newRow("decimal out of range") << VbrQuality << "12" << QVariant();
    QTest::newRow("empty number") << EncodeAtOnce << "" << QVariant();
    QTest::newRow("text kept as it is") << NamePattern << " {artist} " << QVariant(QStringLiteral(" {artist} "));
}

void TestEncodeOptionTable::storedText()
{
    QFETCH(QString, setting);
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const std::optional<QVariant> got =
        EncodeOptionTable::setting(setting.toLatin1().constData()).valueOfStoredText(text);
    QCOMPARE(got.has_value(), value.isValid());
    if (got)
        QCOMPARE(*got, value);
}

void TestEncodeOptionTable::limitsAreTheValueTypes()
{
    // The rows' ranges are the value types' limits, written once.
    QCOMPARE(setting(VbrQuality).maximum, EncodeQuality::MaxVbrQuality);
    QCOMPARE(setting(AbrBitRate).minimum, double(EncodeQuality::MinBitRate));
    QCOMPARE(setting(BitRate).maximum, double(EncodeQuality::MaxBitRate));
    QCOMPARE(setting(BitRate).rangeText(), QStringLiteral("8 to 320 kbit/s"));
    QCOMPARE(setting(VbrQuality).rangeText(), QStringLiteral("0 to 9.999, 0 is best"));
    QCOMPARE(setting(ExistingMp3).rangeText(), QStringLiteral("replace, skip, rename or update"));
    EncodeQuality quality;
    quality.vbrQuality = setting(VbrQuality).maximum;
    QVERIFY(quality.isValid());
}

QTEST_MAIN(TestEncodeOptionTable)
#include "tst_encodeoptiontable.moc"
