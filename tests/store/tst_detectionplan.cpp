/*
 * Checks how a machine's settings become a detection plan and how the names of inputs and outputs
 * follow from the same record. The plan test fills a WizardPara from one data row, lets
 * DetectionPlan::derive rewrite it in place, then derives again through the record's own operation
 * to see gDNum and the side handed out. The name tests build into a local array or into gaName.
 * The language is a process-wide variable, so the tests that change it set it back to 0.
 */
#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/testfolder.h"
#include "store/detectionplan.h"
#include "store/ionames.h"
#include "store/wizardpara.h"

#include <QtTest>

using Ints = QVector<int>;
Q_DECLARE_METATYPE(Ints)

namespace {

// Gathers the first n values so that one comparison covers them all; n must stay within the
// field's length.
Ints head(const int32_t* a, int n)
{
    Ints v;
    for (int i = 0; i < n; ++i)
        v << a[i];
    return v;
}

// Writes only as many entries as the list has. An empty list changes nothing, so the record's
// constructed values stay in force.
void fill(int32_t* a, const Ints& v)
{
    for (int i = 0; i < v.size(); ++i)
        a[i] = v[i];
}

} // namespace

class TestDetectionPlan : public QObject
{
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void groupOutputIdleStates();
    void ioNamesByType_data();
    void ioNamesByType();
    void ioNamesMultiDetect();
    void ioNamesFromFile();
};

// Values are streamed by position: the stored settings first, then the expected plan, so a new
// column needs a value in each row.
void TestDetectionPlan::plan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("side");       // moldSide stored
    QTest::addColumn<int>("first");      // enableFirstDetect
    QTest::addColumn<int>("semi");       // semiAuto
    QTest::addColumn<int>("multiCount");
    QTest::addColumn<Ints>("rows");      // detectRow
    QTest::addColumn<Ints>("inputs");    // rowTriggerInput
    QTest::addColumn<int>("dNum");
    QTest::addColumn<int>("slots");
    QTest::addColumn<Ints>("enabled");   // detectEnabled[0..7]
    QTest::addColumn<Ints>("trig");      // detectTrigInput[0..7]
    QTest::addColumn<Ints>("rowCopy");   // detectRowCopy[0..7]
    QTest::addColumn<int>("curSide");    // -1: unchanged
    QTest::addColumn<int>("sideAfter");  // moldSide after deriving

    // Untouched entries keep the start values: detectEnabled 0 but [1] = 1,
    // detectTrigInput 7 (a marker), detectRowCopy 5 (a marker).
    const Ints none;
    const Ints keepTrig = {7, 7, 7, 7, 7, 7, 7, 7};
    const Ints keepRow = {5, 5, 5, 5, 5, 5, 5, 5};
    using MT = int;
    // The second trigger entry is 2 because semiAuto is 1; the auto parts row below has semiAuto 0
    // and expects 0.
    QTest::newRow("standard, product off, semi-auto")
        << MT(MachineType::Standard) << 0 << 0 << 1 << 2 << none << none << 2 << 4
        << Ints{0, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 2, 7, 7, 7, 7, 7, 7} << keepRow << -1 << 0;
    QTest::newRow("auto parts, product on")
        << MT(MachineType::AutoParts) << 0 << 1 << 0 << 2 << none << none << 2 << 4
        << Ints{1, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 0, 7, 7, 7, 7, 7, 7} << keepRow << -1 << 0;
    QTest::newRow("corrupt type plans as standard")
        << 9 << 0 << 1 << 1 << 2 << none << none << 2 << 4
        << Ints{1, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 2, 7, 7, 7, 7, 7, 7} << keepRow << -1 << 0;
    QTest::newRow("two-colour left")
        << MT(MachineType::TwoColor) << 0 << 1 << 0 << 2 << none << none << 4 << 4
        << Ints{1, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 2, 7, 7, 7, 7, 7, 7} << keepRow << 1 << 0;
    // Stored side 1 uses entries 2 and 3, so the start value detectEnabled[1] = 1 has to be
    // cleared. The side handed out is the reverse of the stored one: 0 gives 1, and 1 gives 0.
    QTest::newRow("two-colour right")
        << MT(MachineType::TwoColor) << 1 << 1 << 0 << 2 << none << none << 4 << 4
        << Ints{0, 0, 1, 1, 0, 0, 0, 0} << Ints{0, 3, 7, 7, 7, 7, 7, 7} << keepRow << 0 << 1;
    // With both sides in use no side is handed out, and the second trigger entry is 255 instead of
    // 2 (left) or 3 (right).
    QTest::newRow("two-colour both, product off")
        << MT(MachineType::TwoColor) << 3 << 0 << 1 << 2 << none << none << 4 << 4
        << Ints{0, 1, 0, 1, 0, 0, 0, 0} << Ints{0, 255, 7, 7, 7, 7, 7, 7} << keepRow << -1 << 3;
    QTest::newRow("two-colour side 9 becomes left")
        << MT(MachineType::TwoColor) << 9 << 1 << 0 << 2 << none << none << 4 << 4
        << Ints{1, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 2, 7, 7, 7, 7, 7, 7} << keepRow << 1 << 0;
    QTest::newRow("turntable left, not semi")
        << MT(MachineType::Turntable) << 0 << 1 << 0 << 2 << none << none << 4 << 4
        << Ints{1, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 0, 7, 7, 7, 7, 7, 7} << keepRow << 1 << 0;
    // In the turntable rows the first trigger entry follows the side: 0 left, 3 right, 255 both.
    // The second is 2 when semi-automatic and otherwise repeats the first.
    QTest::newRow("turntable right, semi")
        << MT(MachineType::Turntable) << 1 << 0 << 1 << 2 << none << none << 4 << 4
        << Ints{0, 0, 0, 1, 0, 0, 0, 0} << Ints{3, 2, 7, 7, 7, 7, 7, 7} << keepRow << 0 << 1;
    QTest::newRow("turntable right, not semi")
        << MT(MachineType::Turntable) << 1 << 1 << 0 << 2 << none << none << 4 << 4
        << Ints{0, 0, 1, 1, 0, 0, 0, 0} << Ints{3, 3, 7, 7, 7, 7, 7, 7} << keepRow << 0 << 1;
    QTest::newRow("turntable both, not semi")
        << MT(MachineType::Turntable) << 2 << 1 << 0 << 2 << none << none << 4 << 4
        << Ints{1, 1, 1, 1, 0, 0, 0, 0} << Ints{255, 255, 7, 7, 7, 7, 7, 7} << keepRow << -1 << 2;
    QTest::newRow("turntable both, semi; negative side becomes left")
        << MT(MachineType::Turntable) << -1 << 1 << 1 << 2 << none << none << 4 << 4
        << Ints{1, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 2, 7, 7, 7, 7, 7, 7} << keepRow << 1 << 0;
    // The trigger is looked up through the row: detection 2 has row 1, whose input 2 gives 3,
    // while row -1 disables detection 1. Unused trigger entries become -1, but row copies past the
    // count keep their marker.
    QTest::newRow("multi 3: rows 0, none, 1")
        << MT(MachineType::MultiDetect) << 0 << 1 << 0 << 3 << Ints{0, -1, 1} << Ints{0, 2} << 3 << 3
        << Ints{1, 0, 1, 0, 0, 0, 0, 0} << Ints{0, -1, 3, -1, -1, -1, -1, -1}
        << Ints{0, -1, 1, 5, 5, 5, 5, 5} << -1 << 0;
    // Both detections use row 0, whose input 7 gives 8. Detection 0 gets -1 instead, yet its row
    // copy is still written.
    QTest::newRow("multi 2: product off disables detection 0")
        << MT(MachineType::MultiDetect) << 0 << 0 << 0 << 2 << Ints{0, 0} << Ints{7} << 2 << 2
        << Ints{0, 1, 0, 0, 0, 0, 0, 0} << Ints{-1, 8, -1, -1, -1, -1, -1, -1}
        << Ints{0, 0, 5, 5, 5, 5, 5, 5} << -1 << 0;
    // Inputs 0 to 7 become 0 and then 2 to 8, with 1 left out. The rows run from 7 down to 0, and
    // so do the results.
    QTest::newRow("multi 8: every row and input")
        << MT(MachineType::MultiDetect) << 0 << 1 << 0 << 8 << Ints{7, 6, 5, 4, 3, 2, 1, 0}
        << Ints{0, 1, 2, 3, 4, 5, 6, 7} << 8 << 8 << Ints{1, 1, 1, 1, 1, 1, 1, 1}
        << Ints{8, 7, 6, 5, 4, 3, 2, 0} << Ints{7, 6, 5, 4, 3, 2, 1, 0} << -1 << 0;
    // Corrupt stored tables must never index TriginNo out of range.
    QTest::newRow("multi 4: corrupt rows and inputs disable their detections")
        << MT(MachineType::MultiDetect) << 0 << 1 << 0 << 4 << Ints{8, -2, 1, 2}
        << Ints{0, 8, -1} << 4 << 4 << Ints{0, 0, 0, 0, 0, 0, 0, 0}
        << Ints{-1, -1, -1, -1, -1, -1, -1, -1} << Ints{-1, -1, 1, 2, 5, 5, 5, 5} << -1 << 0;
    // Count 40 falls back to 2, so the third row is not used; both detections take input 1, which
    // gives 2.
    QTest::newRow("multi: corrupt count planned as 2")
        << MT(MachineType::MultiDetect) << 0 << 1 << 0 << 40 << Ints{0, 0, 0} << Ints{1} << 2 << 2
        << Ints{1, 1, 0, 0, 0, 0, 0, 0} << Ints{2, 2, -1, -1, -1, -1, -1, -1}
        << Ints{0, 0, 5, 5, 5, 5, 5, 5} << -1 << 0;
}

void TestDetectionPlan::plan()
{
    QFETCH(int, type);
    QFETCH(int, side);
    QFETCH(int, first);
    QFETCH(int, semi);
    QFETCH(int, multiCount);
    QFETCH(Ints, rows);
    QFETCH(Ints, inputs);

    WizardPara p;
    p.machineType = type;
    p.moldSide = side;
    p.enableFirstDetect = first;
    p.semiAuto = semi;
    p.multiDetectCount = multiCount;
    fill(p.detectRow, rows);
    fill(p.rowTriggerInput, inputs);
    for (int d = 0; d < 8; ++d) {
        p.detectTrigInput[d] = 7;
        p.detectRowCopy[d] = 5;
    }

    const DetectionPlan::Outcome out = DetectionPlan::derive(p);
    QTEST(out.detections, "dNum");
    QTEST(int(p.detectSlots), "slots");
    QTEST(head(p.detectEnabled, 8), "enabled");
    QTEST(head(p.detectTrigInput, 8), "trig");
    QTEST(head(p.detectRowCopy, 8), "rowCopy");
    QTEST(out.side, "curSide");
    QTEST(int(p.moldSide), "sideAfter");

    // The record's operation sets gDNum and hands the side to the main window.
    gDNum = 0;
    int curSide = 42;
    // The record has already been derived once, so this also requires a second derivation to give
    // the same count and side.
    p.DeriveDetectPlan(&curSide);
    QCOMPARE(gDNum, out.detections);
    // -1 means that there is no side to report, and the caller's variable keeps its 42.
    QCOMPARE(curSide, out.side == -1 ? 42 : out.side);
}

void TestDetectionPlan::groupOutputIdleStates()
{
    // Standard and auto parts force the group outputs' idle state by the
    // NG ejector pulse switch; the two-sided types leave them alone.
    WizardPara p;
    // Only entries 4 to 7 belong to the group; 3 and 8 stand next to it and would show a range
    // that is off by one.
    fill(p.outInitState, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    p.ngEjectorPulseNoAlarm = 1;
    DetectionPlan::derive(p);
    QCOMPARE(head(p.outInitState, 9), Ints({1, 1, 1, 1, 0, 0, 0, 0, 1}));
    p.ngEjectorPulseNoAlarm = 0;
    p.machineType = MachineType::AutoParts;
    fill(p.outInitState, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    DetectionPlan::derive(p);
    QCOMPARE(head(p.outInitState, 9), Ints({0, 0, 0, 0, 1, 1, 1, 1, 0}));
    // The switch goes back to 1, which would clear entries 4 to 7 on a standard machine; here they
    // keep their 1.
    p.machineType = MachineType::TwoColor;
    p.ngEjectorPulseNoAlarm = 1;
    DetectionPlan::derive(p);
    QCOMPARE(head(p.outInitState, 9), Ints({0, 0, 0, 0, 1, 1, 1, 1, 0}));
}

void TestDetectionPlan::ioNamesByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Ints>("entries");
    QTest::newRow("standard") << int(MachineType::Standard) << Ints{301, 302, 303, 304, 305, 306, 307, 304};
    QTest::newRow("auto parts") << int(MachineType::AutoParts) << Ints{301, 302, 303, 304, 305, 306, 307, 304};
    QTest::newRow("two-colour") << int(MachineType::TwoColor) << Ints{301, 302, 376, 377, 305, 378, 307, 304};
    QTest::newRow("turntable") << int(MachineType::Turntable) << Ints{379, 380, 381, 382, 378, 306, 307, 304};
}

void TestDetectionPlan::ioNamesByType()
{
    QFETCH(int, type);
    QFETCH(Ints, entries);
    FillTextTable();
    TestFolder tf;
    // A text that no expected name contains, so reading the file in spite of the false below would
    // fail the comparison.
    QVERIFY(tf.write("name.txt", "from the file\n"));
    WizardPara p;
    p.machineType = type;
    QString names[kIoNameCount];
    names[8] = QStringLiteral("kept");
    // The global itself is the loop variable, since build takes no language argument. It is 2
    // after the loop and has to be set back.
    for (gLan = 0; gLan <= 1; ++gLan) {
        IoNames::build(p, false, names);  // the name file is not asked for
        for (int i = 0; i < 8; ++i)
            QCOMPARE(names[i], gaLanStr[entries[i]][gLan]);
        QCOMPARE(names[8], QStringLiteral("kept"));
    }
    gLan = 0;
}

void TestDetectionPlan::ioNamesMultiDetect()
{
    FillTextTable();
    TestFolder tf;
    WizardPara p;
    p.machineType = MachineType::MultiDetect;
    fill(p.inputFunction, {3, 0, 15, 16, -1, 1, 2, 8});
    fill(p.outputFunction, {0, 13, 14, -1, 8, 9, 10, 11});
    gLan = 1;
    p.BuildIoNames(true);  // no name file: names by type
    const QStringList expected = {"Thim O", gaLanStr[302][1], "Mol op", "Neu C O", "", "", "clo door",
                                  "op door", "Slid bac", "Al clam", "Mac mov", gaLanStr[307][1], "",
                                  "", "Al thread", "Rot", "L shift", "R shift"};
    for (int i = 0; i < kIoNameCount; ++i)
        QCOMPARE(gaName[i], expected[i]);
    gLan = 0;
    // The names already in gaName do not follow a language change by themselves; they have to be
    // built again.
    p.BuildIoNames(false);
    QCOMPARE(gaName[0], QString::fromUtf8("顶针退"));
    QCOMPARE(gaName[9], QString::fromUtf8("允许合模"));
    QCOMPARE(gaName[17], QString::fromUtf8("允许右移"));
}

void TestDetectionPlan::ioNamesFromFile()
{
    TestFolder tf;
    // Covers both kinds of line end, a UTF-8 name and a last line without an end; the carriage
    // return must not stay in the name.
    QVERIFY(tf.write("name.txt", "Mould\r\n\xe5\xae\x89\xe5\x85\xa8\nBack"));
    WizardPara p;
    p.machineType = MachineType::MultiDetect;
    QString names[kIoNameCount];
    // Old text in all entries shows two effects: 3 to 7, for which the file has no line, become
    // empty, while those from 8 on are left alone even for multi-detection.
    for (QString& n : names)
        n = QStringLiteral("old");
    IoNames::build(p, true, names);
    const QStringList expected = {"Mould", QString::fromUtf8("安全"), "Back", "", "", "", "", ""};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(names[i], expected[i]);
    for (int i = 8; i < kIoNameCount; ++i)
        QCOMPARE(names[i], QStringLiteral("old"));
}

QTEST_GUILESS_MAIN(TestDetectionPlan)
#include "tst_detectionplan.moc"
