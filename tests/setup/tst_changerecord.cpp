/*
 * Checks how the difference between an applied and an edited camera store is turned into text
 * lines. edits() builds the applied store, copies it, makes one change in the copy and compares
 * the generated lines and the positioning flag with the row. It then commits the copy and expects
 * no difference to be left. The other tests cover selection marks, detection names and the Chinese
 * wording. The texts depend on the global language, so initTestCase() fills the text table and
 * selects English first.
 */
#include "base/texttable.h"
#include "base/types.h"
#include "setup/changerecord.h"
#include "store/cammersingleton.h"

#include <QtTest>
#include <memory>

namespace {

// Each value names one case of edits(), where it selects both the areas of the applied store and
// the change made in the copy. A value missing from the first switch starts with a single default
// defect rectangle.
enum Edit {
    ThirdRect,
    MiddleOfThreeDeleted,
    KindChanged,
    SpotMinGray,
    FunctionOnly,
    FunctionAndParameter,
    IgnoreMoved,
    CavityOnly,
    DetectParamOnly,
    PositionLeastMatch,
    PositionAdded,
    PositionEveryParameter,
    PositionKeptOtherChanged,
    PositionDeleted,
    AboveDetections,
    SecondCameraMould,
};

// Appends a rectangle to detection d and raises its count. The defaults are those of a defect
// area: filter size 3, sensitivity 70, alarm area 100. The meaning of the three parameters changes
// with the function, so callers with another function pass their own.
void addRect(CammerSingleton& s, int d, int x, int func = RoiFunc::Defect, int p1 = 3, int p2 = 70, int p3 = 100)
{
    const int i = s.roiCount[d]++;
    s.roiKind[d][i] = RoiKind::Rect;
    s.roiFunction[d][i] = func;
    s.roiParam1[d][i] = p1;
    s.roiParam2[d][i] = p2;
    s.roiParam3[d][i] = p3;
    s.roiRect[d][i].rect = QRect(x, 10, 40, 30);
    // Takes no argument, so it has to follow the assignment of the rectangle; the moved area in
    // edits() repeats the same pair of steps.
    s.roiRect[d][i].setImageRect();
}

// Start of a line for camera index 0, detection 0 of a standard machine; the text counts cameras
// from 1.
const QString kPrefix = QStringLiteral("Detection Prod of camera 1 ");

} // namespace

class TestChangeRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        gLan = 1;
    }
    void edits_data();
    void edits();
    void selectionIsNoEdit();
    void detectionNames_data();
    void detectionNames();
    void chineseLine();
};

// The camera column is zero-based, and the detections column limits how many detections are
// compared. Lines are matched exactly, so the doubled spaces and commas in the texts count.
void TestChangeRecord::edits_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("camera");
    QTest::addColumn<int>("machineType");
    QTest::addColumn<int>("detections");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("positioning");

    const int std = MachineType::Standard;
    QTest::newRow("a third rectangle") << int(ThirdRect) << 0 << std << 2
        << QStringList{kPrefix + "Added rectangular  area 3, function is Defect Detection,the sensitivity is 70,, "
                                 "the filter size is 3, the alarm area is 100"}
        << false;
    // Areas are compared slot by slot. With the middle one gone, the former third sits in slot 2,
    // which reads as a move from x 60 to x 110, and slot 3 reads as the deleted one.
    QTest::newRow("the middle of three deleted") << int(MiddleOfThreeDeleted) << 0 << std << 2
        << QStringList{kPrefix + "Changed the rectangular  area 2, The function is Defect detection,Detection "
                                 "position has been modified",
                       kPrefix + "Deleted rectangular  area 3, function is Defect"}
        << false;
    // A new shape in the same slot counts as a changed position and is named by its new kind.
    QTest::newRow("rectangle replaced by a circle") << int(KindChanged) << 0 << std << 2
        << QStringList{kPrefix + "Changed the circle area 1, The function is Defect detection,Detection position "
                                 "has been modified"}
        << false;
    // Spot areas pack two gray limits into parameter 1, the maximum in the high byte: 12800 is 50
    // * 256 + 0 and 12810 is 50 * 256 + 10, so only the minimum differs.
    QTest::newRow("spot minimum gray 0 to 10") << int(SpotMinGray) << 0 << std << 2
        << QStringList{kPrefix + "Changed the rectangular  area 1, The function is Spot detection , Changing the "
                                 "minimum gradation from 0 to 10"}
        << false;
    // The stores differ, yet a new function without a new parameter value gives no line.
    QTest::newRow("function change alone") << int(FunctionOnly) << 0 << std << 2 << QStringList{} << false;
    // The changed parameter is named by the new function: parameter 2 was the sensitivity of the
    // defect area and is the minimum area of the spot area.
    QTest::newRow("function and parameter") << int(FunctionAndParameter) << 0 << std << 2
        << QStringList{kPrefix + "Changed the rectangular  area 1, Changing the function from Defectto Spot "
                                 "detection ，Changing the minimum area from 70 to 80"}
        << false;
    QTest::newRow("an ignore area moved") << int(IgnoreMoved) << 0 << std << 2
        << QStringList{kPrefix + "Changed the rectangular  area 1, The function is Ignore Area,Detection position "
                                 "has been modified"}
        << false;
    // Cavity boxes and detection parameters make the stores unequal but are not written as lines.
    QTest::newRow("only a cavity box") << int(CavityOnly) << 0 << std << 2 << QStringList{} << false;
    QTest::newRow("only a detection parameter") << int(DetectParamOnly) << 0 << std << 2 << QStringList{} << false;
    QTest::newRow("positioning least match") << int(PositionLeastMatch) << 0 << std << 2
        << QStringList{kPrefix + "Changed the rectangular  area 1, The function is Target positioning , Changing "
                                 "the least match from 10 to 20"}
        << true;
    // An added and a changed positioning ROI name each parameter alike:
    // parameter 1 the least match (the editor's "Least Match"), 2 the search
    // speed, 3 the accuracy.
    QTest::newRow("positioning added") << int(PositionAdded) << 0 << std << 2
        << QStringList{kPrefix + "Added rectangular  area 1, function is Target Position,the search speed is 12, the "
                                 "positioning accuracy is 13, the least match is 11"}
        << true;
    // The text lists parameter 3 first, then 1, then 2, which is why 13 comes before 11 and 12.
    QTest::newRow("positioning, every parameter") << int(PositionEveryParameter) << 0 << std << 2
        << QStringList{kPrefix + "Changed the rectangular  area 1, The function is Target positioning , Changing "
                                 "the positioning accuracy from 10 to 13, Changing the least match from 10 to 11, "
                                 "Changing the search speed from 10 to 12"}
        << true;
    // The flag is set although the positioning area in slot 1 is untouched: its presence is
    // enough, not a change to it.
    QTest::newRow("positioning kept, other ROI changed") << int(PositionKeptOtherChanged) << 0 << std << 2
        << QStringList{kPrefix + "Changed the rectangular  area 2, The function is Defect detection, Changing the "
                                 "sensitivity  from 70 to 60"}
        << true;
    // The flag is also set when the positioning area exists only in the applied store.
    QTest::newRow("positioning deleted") << int(PositionDeleted) << 0 << std << 2
        << QStringList{kPrefix + "Deleted rectangular  area 1, function is Position"} << true;
    // The area is added to detection index 3, while a count of 3 covers indexes 0 to 2, so it
    // gives no line.
    QTest::newRow("multi-detection above the count") << int(AboveDetections) << 0 << int(MachineType::MultiDetect)
                                                        << 3 << QStringList{} << false;
    // Camera index 1 and detection index 3 give "camera 2" and "Right mold". The 12800 passed as
    // parameter 1 splits into minimum 0 and maximum 50.
    QTest::newRow("two-colour camera 2 right mould") << int(SecondCameraMould) << 1 << int(MachineType::TwoColor)
        << 4
        << QStringList{"Detection Right mold of camera 2 Added rectangular  area 1, function is Spot Detection, the "
                       "minimum gradation is 0,the maximum gradation is 50, the minimum area is 80,the maximum area "
                       "is 500"}
        << false;
}

// Runs one row in three stages: applied store, changed copy, comparison before and after the
// commit.
void TestChangeRecord::edits()
{
    QFETCH(int, edit);
    QFETCH(int, camera);
    QFETCH(int, machineType);
    QFETCH(int, detections);
    QFETCH(QStringList, lines);
    QFETCH(bool, positioning);

    // A failing QVERIFY or QCOMPARE returns from the function at once; the smart pointers free the
    // stores then too.
    std::unique_ptr<CammerSingleton> old(new CammerSingleton(camera));
    switch (edit) {
    case ThirdRect:
        addRect(*old, 0, 10);
        addRect(*old, 0, 60);
        break;
    case MiddleOfThreeDeleted:
        addRect(*old, 0, 10);
        addRect(*old, 0, 60);
        addRect(*old, 0, 110);
        break;
    case SpotMinGray:
        addRect(*old, 0, 10, RoiFunc::Spot, 12800, 80, 500);
        break;
    case IgnoreMoved:
        addRect(*old, 0, 10, RoiFunc::Ignore);
        break;
    case PositionLeastMatch:
    case PositionEveryParameter:
    case PositionDeleted:
        addRect(*old, 0, 10, RoiFunc::Position, 10, 10, 10);
        break;
    // Stays empty, so that the positioning area of the copy is an addition in slot 1.
    case PositionAdded:
        break;
    case PositionKeptOtherChanged:
        addRect(*old, 0, 10, RoiFunc::Position, 10, 10, 10);
        addRect(*old, 0, 60);
        break;
    default:
        addRect(*old, 0, 10);
        break;
    }
    // Copied only after the first switch has filled the applied store, so that the second switch
    // makes the sole difference.
    std::unique_ptr<CammerSingleton> neu(new CammerSingleton(camera));
    *neu = *old;
    switch (edit) {
    case ThirdRect:
        addRect(*neu, 0, 110);
        break;
    case MiddleOfThreeDeleted:
        // The three areas share kind, function and parameters, so moving the rectangle alone is
        // enough to close the gap. The old data in the third slot lies past the count.
        neu->roiCount[0] = 2;
        neu->roiRect[0][1] = old->roiRect[0][2];
        break;
    case KindChanged:
        neu->roiKind[0][0] = RoiKind::Circle;
        neu->roiCircle[0][0].cx = 30;
        neu->roiCircle[0][0].cy = 30;
        neu->roiCircle[0][0].outerR = 20;
        break;
    case SpotMinGray:
        neu->roiParam1[0][0] = 12810;
        break;
    case FunctionOnly:
        neu->roiFunction[0][0] = RoiFunc::Spot;
        break;
    case FunctionAndParameter:
        neu->roiFunction[0][0] = RoiFunc::Spot;
        // Already 100 by the default of addRect(), so the row expects only the change of parameter
        // 2 from 70 to 80.
        neu->roiParam3[0][0] = 100;
        neu->roiParam2[0][0] = 80;
        break;
    case IgnoreMoved:
        neu->roiRect[0][0].rect.translate(5, 0);
        neu->roiRect[0][0].setImageRect();
        break;
    case CavityOnly:
        neu->roiCavity[0] = 2;
        break;
    case DetectParamOnly:
        neu->detectParam[1][3] = 7;
        break;
    case PositionLeastMatch:
        neu->roiParam1[0][0] = 20;
        break;
    case PositionAdded:
        addRect(*neu, 0, 10, RoiFunc::Position, 11, 12, 13);
        break;
    case PositionEveryParameter:
        neu->roiParam1[0][0] = 11;
        neu->roiParam2[0][0] = 12;
        neu->roiParam3[0][0] = 13;
        break;
    case PositionKeptOtherChanged:
        neu->roiParam2[0][1] = 60;
        break;
    case PositionDeleted:
        // Only the count drops; the area's data stay in the slot and must not be read as an
        // existing area.
        neu->roiCount[0] = 0;
        break;
    case AboveDetections:
        addRect(*neu, 3, 10);
        neu->roiParam2[0][0] = 70; // unchanged
        break;
    case SecondCameraMould:
        addRect(*neu, 3, 10, RoiFunc::Spot, 12800, 80, 500);
        break;
    }

    // Holds for the rows without lines too: equality covers more than the record describes.
    QVERIFY(!ChangeRecord::SameStores(*old, *neu));
    const ChangeRecord::Lines got = ChangeRecord::Build(camera, *old, *neu, detections, machineType);
    QCOMPARE(got.lines, lines);
    QCOMPARE(got.positioning, positioning);

    // Brings the applied store up to the copy. A second build then has nothing to tell, so the
    // same edit is not recorded twice.
    ChangeRecord::Commit(*old, *neu);
    QVERIFY(ChangeRecord::SameStores(*old, *neu));
    QVERIFY(ChangeRecord::Build(camera, *old, *neu, detections, machineType).lines.isEmpty());
}

// Selection marks are display state: the comparison ignores them and a commit does not carry them
// over.
void TestChangeRecord::selectionIsNoEdit()
{
    std::unique_ptr<CammerSingleton> applied(new CammerSingleton(0));
    addRect(*applied, 0, 10);
    std::unique_ptr<CammerSingleton> edit(new CammerSingleton(0));
    *edit = *applied;
    edit->roiRect[0][0].SetSelected(true);
    // This polygon lies in a slot that was never filled, so the mark has to be ignored there as
    // well.
    edit->roiPolygon[2][7].SetSelected(true);
    QVERIFY(ChangeRecord::SameStores(*applied, *edit));

    // A real edit next to the marks makes the stores differ, so the commit has something to copy
    // and the checks below can tell value from mark.
    edit->roiParam2[0][0] = 71;
    QVERIFY(!ChangeRecord::SameStores(*applied, *edit));
    ChangeRecord::Commit(*applied, *edit);
    QVERIFY(!applied->roiRect[0][0].IsSelected());
    QVERIFY(!applied->roiPolygon[2][7].IsSelected());
    QCOMPARE(applied->roiParam2[0][0], 71);

    // A point past the polygon's count is a stored value too.
    edit->roiPolygon[1][0].points[8000] = QPoint(1, 1);
    QVERIFY(!ChangeRecord::SameStores(*applied, *edit));
}

// The index is zero-based and its meaning depends on the machine type: index 1 is the mould on
// auto parts and the left mould on a turntable. Multi-detection uses ordinals, so 7 gives "8th".
void TestChangeRecord::detectionNames_data()
{
    QTest::addColumn<int>("machineType");
    QTest::addColumn<int>("d");
    QTest::addColumn<QString>("name");
    QTest::newRow("standard 0") << int(MachineType::Standard) << 0 << "Prod";
    QTest::newRow("auto parts 1") << int(MachineType::AutoParts) << 1 << "Mold";
    QTest::newRow("two-colour 2") << int(MachineType::TwoColor) << 2 << "Right prod";
    QTest::newRow("turntable 1") << int(MachineType::Turntable) << 1 << "Left mold";
    QTest::newRow("multi 7") << int(MachineType::MultiDetect) << 7 << "8th";
}

void TestChangeRecord::detectionNames()
{
    QFETCH(int, machineType);
    QFETCH(int, d);
    QFETCH(QString, name);
    QCOMPARE(ChangeRecord::DetectionName(machineType, d), name);
}

void TestChangeRecord::chineseLine()
{
    // The language is global. It is set back before the comparison, because a failing QCOMPARE
    // would return and leave Chinese on for the tests that follow.
    gLan = 0;
    std::unique_ptr<CammerSingleton> old(new CammerSingleton(0));
    std::unique_ptr<CammerSingleton> neu(new CammerSingleton(0));
    addRect(*neu, 1, 10, RoiFunc::Ignore);
    const QStringList lines = ChangeRecord::Build(0, *old, *neu, 2, MachineType::Standard).lines;
    gLan = 1;
    QCOMPARE(lines, QStringList{QString::fromUtf8("1号相机模具检测，添加矩形区域1，功能为屏蔽区域")});
}

QTEST_GUILESS_MAIN(TestChangeRecord)
#include "tst_changerecord.moc"
