#include "settings/RecentFiles.h"

#include <QSignalSpy>
#include <QtTest>

class TestRecentFiles : public QObject
{
    Q_OBJECT

private slots:
    void elevenOpensKeepTenNewestFirst();
    void reopeningMovesToTopIgnoringCase();
    void captions_data();
    void captions();
    void restoredListIsCleaned();
};

void TestRecentFiles::elevenOpensKeepTenNewestFirst()
{
    RecentFiles recent;
    QSignalSpy changed(&recent, &RecentFiles::changed);
    QVERIFY(recent.isEmpty());
    for (int i = 1; i <= 11; ++i)
        recent.add(QStringLiteral("/b/%1.mkb").arg(i));
    QCOMPARE(changed.count(), 11);
    QStringList expected;
    for (int i = 11; i >= 2; --i)
        expected << QStringLiteral("/b/%1.mkb").arg(i);
    QCOMPARE(recent.paths(), expected);
}

void TestRecentFiles::reopeningMovesToTopIgnoringCase()
{
    RecentFiles recent;
    recent.add("/b/One.mkb");
    recent.add("/b/two.mkb");
    recent.add("/b/three.mkb");
    recent.add("/B/ONE.MKB");
    QCOMPARE(recent.paths(), QStringList({"/B/ONE.MKB", "/b/three.mkb", "/b/two.mkb"}));
}

void TestRecentFiles::captions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("caption");
    QTest::newRow("first") << 0 << "&1 /b/x.mkb";
    QTest::newRow("ninth") << 8 << "&9 /b/x.mkb";
    QTest::newRow("tenth") << 9 << "&A /b/x.mkb";
}

void TestRecentFiles::captions()
{
    QFETCH(int, position);
    QFETCH(QString, caption);
    QCOMPARE(RecentFiles::caption(position, "/b/x.mkb"), caption);
}

void TestRecentFiles::restoredListIsCleaned()
{
    RecentFiles recent;
    QStringList stored;
    for (int i = 0; i < 12; ++i)
        stored << QStringLiteral("/s/%1.mkb").arg(i);
    stored.insert(3, QString());
    stored.insert(5, "/S/1.MKB");
    recent.setPaths(stored);
    QCOMPARE(recent.paths().size(), 10);
    QCOMPARE(recent.paths().first(), QStringLiteral("/s/0.mkb"));
    QCOMPARE(recent.paths().at(1), QStringLiteral("/s/1.mkb")); // the first of the two spellings wins
    QVERIFY(!recent.paths().contains(QString()));
}

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
