/*
 * Checks the rules that decide what the set-up panel shows and edits: the visible controls, the
 * detection picked on opening, whether product detection is off, and the note about shared
 * parameters. The rules are called as plain functions with their whole situation passed in, so a
 * row is a complete case and no state carries over between rows. The tables pair a situation with
 * one expected value, and the test compares for equality.
 */
#include "base/types.h"
#include "setup/setuprules.h"
#include "store/wizardpara.h"

#include <QtTest>

using R = SetupRules;

class TestSetupRules : public QObject
{
    Q_OBJECT
private slots:
    void visible_data();
    void visible();
    void editDetectOnOpen_data();
    void editDetectOnOpen();
    void productDetection();
    void sharedParameterNote_data();
    void sharedParameterNote();
};

// The expected value is the complete bit mask, so a control shown too many fails a row just as a
// missing one does.
void TestSetupRules::visible_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<unsigned>("shown");

    const unsigned common = R::DispSwitch | R::SourceCombo | R::CameraCombo;
    const unsigned pictures = R::PrevPicture | R::NextPicture;
    const unsigned tools = R::DrawRect | R::DrawCircle | R::DrawPolygon | R::DrawHand | R::Copy | R::DeleteRoi
                           | R::DeleteAll;
    // The full set belongs to the live picture during an alarm stop. Single members also turn up
    // elsewhere: AddTemp with the recent NG frames, LiveTemp on the template page during an alarm.
    const unsigned alarmActions = R::AddTemp | R::NoDetect | R::Help | R::LiveTemp | R::ReCheck | R::NotCheckStop
                                  | R::IgnoreAlarm | R::DeleteIgnore;

    QTest::newRow("templates") << int(ImageSource::Template) << 0 << false << 2
                               << (common | R::DetectCombo | R::EndSet | R::PageButton | pictures | R::DeleteTemp);
    QTest::newRow("templates, alarm stop")
        << int(ImageSource::Template) << 0 << true << 2
        << (common | R::DetectCombo | R::EndSet | R::PageButton | pictures | R::DeleteTemp | R::LiveTemp);
    // Page 1 swaps the picture stepping and DeleteTemp for the drawing tools. An alarm stop
    // changes nothing here, while on page 0 it adds LiveTemp.
    QTest::newRow("ROI editing") << int(ImageSource::Template) << 1 << false << 2
                                 << (common | R::DetectCombo | R::EndSet | R::PageButton | tools);
    QTest::newRow("ROI editing, alarm stop") << int(ImageSource::Template) << 1 << true << 2
                                             << (common | R::DetectCombo | R::EndSet | R::PageButton | tools);
    QTest::newRow("live") << int(ImageSource::Live) << 0 << false << 2 << (common | R::EndSet);
    // Page 1 is passed on purpose: with the live source it brings up no drawing tools and no page
    // button.
    QTest::newRow("live, alarm stop: no End Set") << int(ImageSource::Live) << 1 << true << 2
                                                  << (common | alarmActions);
    // The alarm flag is set, but away from the live picture it brings none of the other alarm
    // actions.
    QTest::newRow("recent NG") << int(ImageSource::RecentNg) << 0 << true << 2
                               << (common | R::DetectCombo | R::EndSet | pictures | R::AddTemp);
    QTest::newRow("OK record") << int(ImageSource::OkRecord) << 1 << false << 2
                               << (common | R::DetectCombo | R::EndSet | pictures);
    QTest::newRow("NG record") << int(ImageSource::NgRecord) << 0 << true << 2
                               << (common | R::DetectCombo | R::EndSet | pictures);
    // The cast is needed because a cell must have exactly the column's type, and a bare enumerator
    // is not unsigned. The rows above get it from the unsigned constants.
    QTest::newRow("none") << int(ImageSource::None) << 0 << false << 2 << unsigned(R::DispSwitch);
    QTest::newRow("one camera: no camera combo")
        << int(ImageSource::Live) << 0 << false << 1 << unsigned(R::DispSwitch | R::SourceCombo | R::EndSet);
}

void TestSetupRules::visible()
{
    QFETCH(int, source);
    QFETCH(int, page);
    QFETCH(bool, alarm);
    QFETCH(int, cameras);
    QFETCH(unsigned, shown);
    QCOMPARE(R::Visible(source, page, alarm, cameras), shown);
}

// Detections go in pairs on the two-colour machine: 0 and 1 for the left side, 2 and 3 for the
// right. Opening the panel first has to bring the current detection to the side in question, then
// move off one that should not be edited.
void TestSetupRules::editDetectOnOpen_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cur");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<bool>("productOff");
    QTest::addColumn<int>("detections");
    QTest::addColumn<int>("edited");

    const int std = MachineType::Standard, two = MachineType::TwoColor, turn = MachineType::Turntable;
    // Detection 0 is the product's; with that switched off the panel opens on 1.
    QTest::newRow("standard, product off") << std << 0 << 0 << true << true << 2 << 1;
    // When the mould's parameters follow the product's, editing starts at the product, so 1
    // becomes 0.
    QTest::newRow("standard, parameters follow product") << std << 1 << 0 << true << false << 2 << 0;
    QTest::newRow("standard, unchanged") << std << 1 << 0 << false << false << 2 << 1;
    QTest::newRow("auto parts, product off") << int(MachineType::AutoParts) << 0 << 0 << false << true << 2 << 1;
    // Side 1 moves detection 0 to its counterpart in the right pair, 0 + 2 = 2.
    QTest::newRow("two-colour, right mould, left detection") << two << 0 << 1 << false << false << 4 << 2;
    // Detection 1 moves to 1 + 2 = 3, which is not a product detection and so stays although the
    // product is off.
    QTest::newRow("two-colour, right mould, product off") << two << 1 << 1 << false << true << 4 << 3;
    QTest::newRow("two-colour, follows, right side") << two << 3 << 1 << true << false << 4 << 2;
    // Detection 3 moves to 1 on the left side and stays there: following parameters lead back to
    // the product on the right side (3 becomes 2), but not on the left.
    QTest::newRow("two-colour, follows, left side") << two << 3 << 0 << true << false << 4 << 1;
    QTest::newRow("two-colour, left side, right detection") << two << 2 << 0 << false << false << 4 << 0;
    // Two steps show here: 2 moves to 0 on the left side, and as the product is off, 0 gives way
    // to 1.
    QTest::newRow("two-colour, left side, product off") << two << 2 << 0 << false << true << 4 << 1;
    // Side 2 stands for both sides, so nothing is moved and 3 is kept.
    QTest::newRow("turntable, both sides keeps") << turn << 3 << 2 << false << false << 4 << 3;
    // Moving 1 to the right pair would give 3, but only detections 0 and 1 exist, so the result
    // falls back to 0.
    QTest::newRow("turntable, outside the detections") << turn << 1 << 1 << false << false << 2 << 0;
    QTest::newRow("multi, product off") << int(MachineType::MultiDetect) << 0 << 0 << false << true << 5 << 1;
    // Neither flag moves a later detection of this machine type, even with both set.
    QTest::newRow("multi, later detection kept") << int(MachineType::MultiDetect) << 4 << 0 << true << true << 5
                                                 << 4;
}

void TestSetupRules::editDetectOnOpen()
{
    QFETCH(int, type);
    QFETCH(int, cur);
    QFETCH(int, side);
    QFETCH(bool, follows);
    QFETCH(bool, productOff);
    QFETCH(int, detections);
    QFETCH(int, edited);
    QCOMPARE(R::EditDetectOnOpen(type, cur, side, follows, productOff, detections), edited);
}

// The two fields are set against each other both times, so a rule reading detectEnabled[0] instead
// of enableFirstDetect would fail.
void TestSetupRules::productDetection()
{
    WizardPara para;
    para.enableFirstDetect = 0;
    para.detectEnabled[0] = 1; // the derived flag does not decide
    QVERIFY(R::ProductDetectionOff(para));
    para.enableFirstDetect = 1;
    para.detectEnabled[0] = 0;
    QVERIFY(!R::ProductDetectionOff(para));

    QVERIFY(R::IsProductDetection(MachineType::Standard, 0));
    QVERIFY(!R::IsProductDetection(MachineType::Standard, 1));
    // Detection 2 is the product of the right pair here, whereas with MultiDetect the same number
    // is not a product detection.
    QVERIFY(R::IsProductDetection(MachineType::TwoColor, 2));
    QVERIFY(!R::IsProductDetection(MachineType::Turntable, 3));
    QVERIFY(!R::IsProductDetection(MachineType::MultiDetect, 2));
}

void TestSetupRules::sharedParameterNote_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("d");
    QTest::addColumn<bool>("productOff");
    QTest::addColumn<bool>("follows");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("note");
    const int tpl = ImageSource::Template;
    // The reference case, the one on the standard machine that gives a note. The four rows after
    // it each change a single input (product off, detection, following, source), and each change
    // alone brings the result to 0.
    QTest::newRow("standard mould") << int(MachineType::Standard) << 1 << false << true << tpl << 119;
    QTest::newRow("standard, product off") << int(MachineType::Standard) << 1 << true << true << tpl << 0;
    QTest::newRow("standard product") << int(MachineType::Standard) << 0 << false << true << tpl << 0;
    QTest::newRow("not following") << int(MachineType::Standard) << 1 << false << false << tpl << 0;
    QTest::newRow("recent NG source") << int(MachineType::Standard) << 1 << false << true
                                      << int(ImageSource::RecentNg) << 0;
    // Detection 3 has a note number of its own; detection 1 on the left gets none, though the
    // parameters are set to follow.
    QTest::newRow("two-colour right") << int(MachineType::TwoColor) << 3 << false << true << tpl << 371;
    QTest::newRow("two-colour left") << int(MachineType::TwoColor) << 1 << false << true << tpl << 0;
    QTest::newRow("multi") << int(MachineType::MultiDetect) << 1 << false << true << tpl << 0;
}

void TestSetupRules::sharedParameterNote()
{
    QFETCH(int, type);
    QFETCH(int, d);
    QFETCH(bool, productOff);
    QFETCH(bool, follows);
    QFETCH(int, source);
    QFETCH(int, note);
    QCOMPARE(R::SharedParameterNote(type, d, productOff, follows, source), note);
}

QTEST_GUILESS_MAIN(TestSetupRules)
#include "tst_setuprules.moc"
