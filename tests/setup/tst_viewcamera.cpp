// End Set over a real camera view: the record line, the committed store and
// masks, and the rows of its table afterwards.
#include "common/roitables.h"
#include "setup/changerecord.h"
#include "setup/viewcamera.h"
#include "vision/viewrig.h"

#include <QtTest>

// Runs EndOfSetup with callbacks in place of the question box and the record, once answered yes
// and once no. The edit store holds the user's changes and the applied store what is in force;
// only a yes may carry one into the other and into the table.
class TestViewCamera : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test, when the rig and the query results of the test are gone, so the next
    // test can open the connection name afresh.
    void cleanup() { QSqlDatabase::removeDatabase(QStringLiteral("tst")); }
    void commitWritesTable();
    void noLeavesTableAlone();
};

void TestViewCamera::commitWritesTable()
{
    {
        ViewRig rig;
        QVERIFY(testDb().isOpen()); // makes "PARAM.db"
        gpWPara->machineType = MachineType::Standard;
        gpWPara->detectEnabled[0] = 1;
        gpWPara->detectEnabled[1] = 1;
        rig.addRect(0, QRect(100, 100, 60, 40));
        // These three values come back in the record line (filter size 3, sensitivity 70, alarm
        // area 100) and lead the saved row.
        rig.edit().roiParam1[0][0] = 3;
        rig.edit().roiParam2[0][0] = 70;
        rig.edit().roiParam3[0][0] = 100;
        rig.edit().roiRect[0][0].SetSelected(true);

        ViewCamera camera(rig.v);
        bool pending[8] = {};
        QStringList lines;
        int asked = 0;
        // The question callback counts its calls and says yes only to the first, so asked shows
        // how often the user was disturbed.
        EndOfSetup::Run({&camera}, pending, ViewCamera::CurrentSettings(), [&] { return ++asked == 1; },
                        [&](const QString& l) { lines << l; });
        QCOMPARE(asked, 1);
        QCOMPARE(lines, QStringList{"Detection Prod of camera 1 Added rectangular  area 1, function is Defect "
                                    "Detection,the sensitivity is 70,, the filter size is 3, the alarm area is 100"});
        QCOMPARE(rig.v->pSingleton->roiCount[0], 1);
        // The region was selected in the edit store; selection must not reach the applied one.
        QVERIFY(!rig.v->pSingleton->roiRect[0][0].IsSelected());
        QVERIFY(ChangeRecord::SameStores(*rig.v->pSingleton, *rig.v->pSingletonEdit));
        QVERIFY(!rig.v->roiMask[0][0].empty());
        // Comparing two masks gives a nonzero pixel wherever they differ, so a count of 0 means
        // they are identical.
        QCOMPARE(cv::countNonZero(rig.v->roiMask[0][0] != rig.v->roiMaskEdit[0][0]), 0);
        QVERIFY(!pending[0]);

        const Rows rows = readTable(0);
        QVERIFY(rows.value("detect0").startsWith("1 "));
        // After the three parameters come function 0, kind 1 for a rectangle and output group 0.
        QVERIFY2(rows.value("ROI0-0").startsWith("3 70 100 0 1 0 "), qPrintable(rows.value("ROI0-0")));

        // A second End Set without edits asks nothing.
        EndOfSetup::Run({&camera}, pending, ViewCamera::CurrentSettings(), [&] { return ++asked == 1; },
                        [&](const QString& l) { lines << l; });
        QCOMPARE(asked, 1);
        QCOMPARE(lines.size(), 1);
    }
}

void TestViewCamera::noLeavesTableAlone()
{
    {
        ViewRig rig;
        QVERIFY(testDb().isOpen());
        rig.addRect(0, QRect(100, 100, 60, 40));
        ViewCamera camera(rig.v);
        bool pending[8] = {};
        QStringList lines;
        EndOfSetup::Run({&camera}, pending, ViewCamera::CurrentSettings(), [] { return false; },
                        [&](const QString& l) { lines << l; });
        // A no writes no record and leaves the applied store empty, but the edited region stays in
        // the edit store and is not thrown away.
        QVERIFY(lines.isEmpty());
        QCOMPARE(rig.v->pSingleton->roiCount[0], 0);
        QCOMPARE(rig.v->pSingletonEdit->roiCount[0], 1);
        QVERIFY(!readTable(0).contains("ROI0-0"));
    }
}

QTEST_MAIN(TestViewCamera)
#include "tst_viewcamera.moc"
