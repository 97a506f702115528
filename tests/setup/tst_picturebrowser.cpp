/*
 * Checks how the picture browser picks the next picture and the slot for an added template, on
 * plain flags, counts and file names, so no window or template file is needed. Qt Test runs the
 * function ending in _data first, then the test of the same name once per row. QFETCH finds a cell
 * by its column name and type, so the two functions must agree on both.
 */
#include "setup/picturebrowser.h"

#include <QtTest>

using Ints = std::vector<int>;
// Test columns are stored and fetched through the meta-type system, which has to know the vector
// before it can be a column.
Q_DECLARE_METATYPE(Ints)

class TestPictureBrowser : public QObject
{
    Q_OBJECT
private slots:
    void stepTemplate_data();
    void stepTemplate();
    void stepRecentNg_data();
    void stepRecentNg();
    void stepRecord_data();
    void stepRecord();
    void addSlot_data();
    void addSlot();
};

void TestPictureBrowser::stepTemplate_data()
{
    QTest::addColumn<Ints>("valid");
    QTest::addColumn<int>("cur");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("next");
    // From slot 0, slot 1 is empty, so the step lands on 2.
    QTest::newRow("next skips empty") << Ints{1, 0, 1, 0, 1} << 0 << true << 2;
    QTest::newRow("next wraps") << Ints{1, 0, 1, 0, 1} << 4 << true << 0;
    QTest::newRow("previous wraps") << Ints{1, 0, 1, 0, 1} << 0 << false << 4;
    // The current slot may itself be empty: slot 2 was just deleted, and the step passes 3 to
    // reach 4.
    QTest::newRow("after a delete") << Ints{1, 0, 0, 0, 1} << 2 << true << 4;
    QTest::newRow("base only") << Ints{1, 0, 0} << 0 << true << 0;
}

void TestPictureBrowser::stepTemplate()
{
    QFETCH(Ints, valid);
    QFETCH(int, cur);
    QFETCH(bool, forward);
    QFETCH(int, next);
    QCOMPARE(PictureBrowser::StepTemplate(valid, cur, forward), next);
}

void TestPictureBrowser::stepRecentNg_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cur");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("next");
    QTest::newRow("none") << 0 << 0 << true << 0;
    QTest::newRow("two: 0 to 1") << 2 << 0 << true << 1;
    QTest::newRow("two: 1 wraps to 0") << 2 << 1 << true << 0;
    QTest::newRow("two: back from 0") << 2 << 0 << false << 1;
    // Seven frames counted, yet the index stays within 0 to 2: the count limits the range only
    // while fewer than three have come.
    QTest::newRow("many: 2 wraps") << 7 << 2 << true << 0;
    QTest::newRow("many: back from 0") << 7 << 0 << false << 2;
}

void TestPictureBrowser::stepRecentNg()
{
    QFETCH(int, count);
    QFETCH(int, cur);
    QFETCH(bool, forward);
    QFETCH(int, next);
    QCOMPARE(PictureBrowser::StepRecentNg(count, cur, forward), next);
}

void TestPictureBrowser::stepRecord_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cur");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("next");
    // An empty folder gives -1, unlike the recent NG step, which stays at 0.
    QTest::newRow("empty folder") << 0 << 0 << true << -1;
    QTest::newRow("older") << 3 << 0 << true << 1;
    QTest::newRow("wraps to newest") << 3 << 2 << true << 0;
    QTest::newRow("back wraps to oldest") << 3 << 0 << false << 2;
}

void TestPictureBrowser::stepRecord()
{
    QFETCH(int, count);
    QFETCH(int, cur);
    QFETCH(bool, forward);
    QFETCH(int, next);
    QCOMPARE(PictureBrowser::StepRecord(count, cur, forward), next);
}

void TestPictureBrowser::addSlot_data()
{
    QTest::addColumn<Ints>("valid");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<QString>("deleteFile");
    const QStringList none;
    QTest::newRow("lowest free slot") << Ints{1, 1, 0, 1, 0} << 5 << none << 2 << true << QString();
    // The names come oldest first, so template3.bmp gives up its slot; no deletion is asked for,
    // as slot 3 is reused.
    QTest::newRow("full: oldest file")
        << Ints{1, 1, 1, 1, 1} << 5
        << QStringList{"template3.bmp", "template0.bmp", "template1.bmp", "template2.bmp", "template4.bmp"} << 3
        << false << QString();
    QTest::newRow("full, base oldest")
        << Ints{1, 1, 1} << 3 << QStringList{"template0.bmp", "template2.bmp", "template1.bmp"} << 2 << false
        << QString();
    // template7.bmp lies outside slots 0 to 4, so it is named for deletion and the frame goes to
    // the last slot, 4.
    QTest::newRow("count lowered from 8 to 5")
        << Ints{1, 1, 1, 1, 1} << 5 << QStringList{"template7.bmp", "template1.bmp"} << 4 << false
        << "template7.bmp";
    // Only the base file is left to give up, so the answer is -1.
    QTest::newRow("full, files gone") << Ints{1, 1, 1} << 3 << QStringList{"template0.bmp"} << -1 << false
                                      << QString();
    QTest::newRow("one slot") << Ints{1} << 1 << none << -1 << false << QString();
}

void TestPictureBrowser::addSlot()
{
    QFETCH(Ints, valid);
    QFETCH(int, slotCount);
    QFETCH(QStringList, files);
    QFETCH(int, slot);
    QFETCH(bool, grows);
    QFETCH(QString, deleteFile);
    // The flags are 0 or 1, so their sum is the number of valid slots and cannot disagree with the
    // row.
    int validCount = 0;
    for (int v : valid)
        validCount += v;
    const PictureBrowser::AddChoice c = PictureBrowser::ChooseAddSlot(valid, validCount, slotCount, files);
    QCOMPARE(c.slot, slot);
    QCOMPARE(c.grows, grows);
    QCOMPARE(c.deleteFile, deleteFile);
}

QTEST_GUILESS_MAIN(TestPictureBrowser)
#include "tst_picturebrowser.moc"
