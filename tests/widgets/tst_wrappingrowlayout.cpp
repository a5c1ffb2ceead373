// A row of group boxes that stands them one below the other when it is too
// narrow for them side by side.

#include "widgets/WrappingRowLayout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>
#include <QtTest>

class TestWrappingRowLayout : public QObject
{
    Q_OBJECT

private slots:
    void standsThemWhereTheyFit_data();
    void standsThemWhereTheyFit();
};

void TestWrappingRowLayout::standsThemWhereTheyFit_data()
{
    QTest::addColumn<int>("extra"); // the width given beyond the row's width side by side
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("room to spare") << 40 << true;
    QTest::newRow("just the room") << 0 << true;
    QTest::newRow("a pixel short") << -1 << false;
    QTest::newRow("as narrow as it goes") << -100000 << false;
}

void TestWrappingRowLayout::standsThemWhereTheyFit()
{
    QFETCH(int, extra);
    QFETCH(bool, sideBySide);
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *row = new WrappingRowLayout;
    outer->addLayout(row);
    outer->addStretch();
    QList<QGroupBox *> groups;
    for (const char *caption : {"Options", "Flags"}) {
        auto *group = new QGroupBox(QLatin1String(caption));
        auto *boxes = new QVBoxLayout(group);
        for (int i = 0; i < 4; ++i)
            boxes->addWidget(new QCheckBox(QStringLiteral("%1 choice number %2").arg(QLatin1String(caption)).arg(i)));
        row->addWidget(group);
        groups << group;
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Never narrower than its widest group: the window's minimum follows.
    const int widest = std::max(groups[0]->minimumSizeHint().width(), groups[1]->minimumSizeHint().width());
    QVERIFY(window.minimumSizeHint().width() < groups[0]->sizeHint().width() + groups[1]->sizeHint().width());
    QVERIFY(window.minimumSizeHint().width() >= widest);
    const QMargins margins = outer->contentsMargins();
    const int rowWidth = row->sizeHint().width();
    const int width = std::max(rowWidth + extra, window.minimumSizeHint().width() - margins.left() - margins.right());
    window.resize(width + margins.left() + margins.right(), window.height());
    QTRY_COMPARE(row->geometry().width(), width);
    QCOMPARE(row->sideBySideAt(width), sideBySide);
    QTRY_VERIFY(sideBySide ? groups[0]->y() == groups[1]->y() : groups[1]->y() > groups[0]->geometry().bottom());
    // Nothing squeezed or cut: the window makes room for the height.
    for (QGroupBox *group : std::as_const(groups)) {
        QTRY_VERIFY2(group->height() >= group->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("%1 < %2").arg(group->height()).arg(group->minimumSizeHint().height())));
        QVERIFY(group->width() >= group->minimumSizeHint().width());
        QVERIFY(window.rect().contains(group->geometry()));
    }
}

QTEST_MAIN(TestWrappingRowLayout)
#include "tst_wrappingrowlayout.moc"
