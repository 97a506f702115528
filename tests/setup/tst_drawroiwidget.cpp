// The set-up panel in the real main window: opening and closing, what each
// source and page shows, the refused password of an alarm stop, the
// detection edited on opening per machine type, and the tools.
#include "setup/panelrig.h"

#include "common/cyclestaging.h"
#include "cycle/window/indexbutton.h"
#include "io/controlport.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "vision/cammerwidget.h"
#include "vision/viewtoolhost.h"

#include <QtTest>

using PanelRig::Window;

namespace {

// Object names of the panel's items that are shown, top to bottom.
QStringList shownItems(const DrawROIWidget& p)
{
    // Direct children come in the order the parent holds them, so expected lists must follow that
    // order. isHidden() reads the item's own state, and children without an object name are left
    // out.
    QStringList out;
    for (QWidget* w : p.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->objectName().isEmpty() && !w->isHidden())
            out << w->objectName();
    return out;
}

// Reads an output back as a raw level. Which level means "on" is not assumed, so callers sample
// both states first.
int driven(int out)
{
    return gpControlIO->IOState(1, out);
}

} // namespace

class TestDrawRoiWidget : public QObject
{
    Q_OBJECT
private slots:
    // The text table must be filled before any LanStr() comparison, and the mutexes are created
    // once, ahead of the first window of the run.
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
    }
    void opensAndClosesInMainWindow();
    void itemsBySource_data();
    void itemsBySource();
    void refusedPasswordKeepsSource();
    void editedDetectionOnOpen_data();
    void editedDetectionOnOpen();
    void toolsAndCameraChoice();
    void productDetectionOffChoosesMould();
    void multiDetectionList();
    void sharedParameterNoteOncePerRun();
};

// Follows one visit to the set-up: hidden after start, opened by the window's slot, moved to the
// left edge, closed with End Set.
void TestDrawRoiWidget::opensAndClosesInMainWindow()
{
    Window w(2);
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    QVERIFY(p.isHidden());
    // The panel is itself the host the window talks to. The cast matters: a base class part can
    // lie at another address than the whole object.
    QCOMPARE(&SetupPanelHost::instance(), static_cast<SetupPanelHost*>(&p));

    win.SlotAdjustArea();
    QVERIFY(!p.isHidden());
    QCOMPARE(win.cycle().state().showState, int(ShowState::Setup));
    QCOMPARE(gSource, int(ImageSource::Template));
    QCOMPARE(p.sourceCombo->currentIndex(), int(ImageSource::Template));
    QCOMPARE(p.cameraCombo->count(), 3); // two cameras and "All Camera"
    QCOMPARE(p.pageButton->text(), LanStr(50));
    // At the right edge, wholly on the screen.
    QCOMPARE(p.geometry().right(), gShowW - 1);
    QCOMPARE(p.y(), 0);

    p.SlotShowHide();
    QCOMPARE(p.x(), 0);
    QVERIFY(p.panelOnLeft);

    // Leaving undoes the opening: live state, no picture source, and the index buttons shown
    // again.
    p.endSetButton->click();
    QVERIFY(p.isHidden());
    QCOMPARE(win.cycle().state().showState, int(ShowState::Live));
    QCOMPARE(gSource, int(ImageSource::None));
    QVERIFY(win.indexButton->GetShowFlag());
}

// Source is the index in the source combo and equals the ImageSource value. Page 0 is the template
// library, page 1 region editing; only the template source uses it. The lists are compared in
// order, not as sets.
void TestDrawRoiWidget::itemsBySource_data()
{
    QTest::addColumn<int>("cameraCount");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("shown");

    // The items common to the rows with two cameras; the row with one camera spells its list out
    // because the camera combo is missing from the middle.
    const QStringList head{"dispSwitchButton", "sourceCombo", "cameraCombo"};
    QTest::newRow("template library")
        << 2 << false << 0 << 0
        << head + QStringList{"detectCombo", "endSetButton", "pageButton", "prevPictureButton", "nextPictureButton",
                              "deleteTempButton"};
    QTest::newRow("region editing")
        << 2 << false << 0 << 1
        << head + QStringList{"detectCombo", "endSetButton", "pageButton", "drawRectButton", "drawCircleButton",
                              "drawPolygonButton", "drawHandButton", "copyButton", "deleteRoiButton",
                              "deleteAllButton"};
    QTest::newRow("one camera: no camera combo")
        << 1 << false << 0 << 0
        << QStringList{"dispSwitchButton", "sourceCombo", "detectCombo", "endSetButton", "pageButton",
                       "prevPictureButton", "nextPictureButton", "deleteTempButton"};
    // Without an alarm the live picture offers no detection choice, only the way out.
    QTest::newRow("live") << 2 << false << 1 << 0 << head + QStringList{"endSetButton"};
    // In an alarm stop End Set is absent on the live picture and the buttons that deal with the
    // alarm take its place.
    QTest::newRow("live, alarm stop")
        << 2 << true << 1 << 0
        << head + QStringList{"noDetectButton", "addTempButton", "helpButton", "liveTempButton", "btnReCheck",
                              "notCheckStopButton", "ignoreAlarmButton", "deleteIgnoreButton"};
    QTest::newRow("template, alarm stop")
        << 2 << true << 0 << 0
        << head + QStringList{"detectCombo", "endSetButton", "pageButton", "prevPictureButton", "nextPictureButton",
                              "deleteTempButton", "liveTempButton"};
    // Differs from the two record sources by the button that adds a template.
    QTest::newRow("recent NG")
        << 2 << false << 2 << 0
        << head + QStringList{"detectCombo", "endSetButton", "prevPictureButton", "nextPictureButton",
                              "addTempButton"};
    QTest::newRow("OK record")
        << 2 << false << 3 << 0
        << head + QStringList{"detectCombo", "endSetButton", "prevPictureButton", "nextPictureButton"};
    QTest::newRow("NG record")
        << 2 << false << 4 << 0
        << head + QStringList{"detectCombo", "endSetButton", "prevPictureButton", "nextPictureButton"};
}

void TestDrawRoiWidget::itemsBySource()
{
    QFETCH(int, cameraCount);
    QFETCH(bool, alarm);
    QFETCH(int, source);
    QFETCH(int, page);
    QFETCH(QStringList, shown);

    Window w(cameraCount);
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    if (alarm) {
        // The state is set directly instead of running an inspection into an alarm. Reset(false)
        // then opens the panel, which has to start on the live picture.
        stageCycle(win.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::AlarmStop; });
        p.Reset(false);
        QCOMPARE(gSource, int(ImageSource::Live));
    } else {
        win.SlotAdjustArea();
    }
    // Shows the first camera alone, so every row starts from the same view.
    win.showCammer = 0;
    // A combo box signals only a real change of index. When the wanted source is already selected,
    // the slot has to be called by hand or nothing would be refreshed.
    if (p.sourceCombo->currentIndex() == source)
        p.SlotChangeSource(source);
    else
        p.sourceCombo->setCurrentIndex(source);
    // The panel opens on page 0, so one click leads to region editing.
    if (page == 1)
        p.pageButton->click();
    QCOMPARE(gSource, source);
    QCOMPARE(shownItems(p), shown);
    if (source == ImageSource::Template)
        QCOMPARE(p.pageButton->text(), LanStr(page == 0 ? 50 : 52));
}

// Checks that a refused password leaves source, combo, items and alarm output as they were, and
// that a source without a password still works afterwards.
void TestDrawRoiWidget::refusedPasswordKeepsSource()
{
    Window w(2);
    // Has to come before run(), since it edits the stored parameters the window starts with.
    w.parameters([](WizardPara& p) { p.isPswUsed = 1; });
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.userLevel = UserLevel::Unlogged;
    stageCycle(win.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::AlarmStop; });
    // The output is switched off and on once to learn both raw levels. It ends switched on, which
    // is the state the refusal must preserve.
    gpControlIO->IOSetOut(OutputIndex::Alarm, 0);
    const int alarmOff = driven(OutputIndex::Alarm);
    gpControlIO->IOSetOut(OutputIndex::Alarm, 1);
    const int alarmOn = driven(OutputIndex::Alarm);
    QVERIFY(alarmOn != alarmOff);
    p.Reset(false);
    const QStringList alarmItems = shownItems(p);
    QCOMPARE(gSource, int(ImageSource::Live));

    // The password box is answered with a refusal: nothing changes.
    w.answer = 0;
    p.sourceCombo->setCurrentIndex(ImageSource::Template);
    QCOMPARE(gSource, int(ImageSource::Live));
    // The combo has already moved when the panel asks for the password, so a refusal must also set
    // the index back.
    QCOMPARE(p.sourceCombo->currentIndex(), int(ImageSource::Live));
    QCOMPARE(shownItems(p), alarmItems);
    QCOMPARE(driven(OutputIndex::Alarm), alarmOn);

    // "Live<->Temp" asks the same and is refused the same way.
    win.showCammer = 0;
    p.liveTempButton->click();
    QCOMPARE(gSource, int(ImageSource::Live));
    QCOMPARE(p.sourceCombo->currentIndex(), int(ImageSource::Live));

    // Recent NG needs no password and switches the alarm output off.
    p.sourceCombo->setCurrentIndex(ImageSource::RecentNg);
    // The boxes are still answered with 0, so this source could not have been reached if it had
    // asked for a password.
    QCOMPARE(gSource, int(ImageSource::RecentNg));
    QCOMPARE(driven(OutputIndex::Alarm), alarmOff);
}

// Two-colour machines and turntables number left product, left mould, right product, right mould
// as 0 to 3, so the right side adds 2. Standard machines use 0 for product and 1 for mould.
void TestDrawRoiWidget::editedDetectionOnOpen_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("firstDetect"); // enableFirstDetect
    QTest::addColumn<int>("follows");     // cavityFollowsProduct
    QTest::addColumn<int>("side");        // moldSide
    QTest::addColumn<int>("cur");         // curDetect
    QTest::addColumn<int>("edited");

    QTest::newRow("standard, product off") << 0 << 0 << 0 << 0 << 0 << 1;
    QTest::newRow("standard, product on, at mould") << 0 << 1 << 0 << 0 << 1 << 1;
    // With shared parameters the product's detection is edited, although the cycle stands at the
    // mould.
    QTest::newRow("standard, shared parameters") << 0 << 1 << 1 << 0 << 1 << 0;
    // Product detection switched off outweighs shared parameters: the result is the mould, not 0.
    QTest::newRow("auto parts, product off") << 3 << 0 << 1 << 0 << 0 << 1;
    QTest::newRow("two-colour, right mould") << 1 << 1 << 0 << 1 << 0 << 2;
    // The cycle stands at the right mould (3) but the left side is set: the mould is kept and the
    // side replaced, giving 1.
    QTest::newRow("two-colour, left mould at 3") << 1 << 1 << 0 << 0 << 3 << 1;
    // Product off leaves the mould, and the right side adds 2: 1 + 2 = 3.
    QTest::newRow("two-colour, product off") << 1 << 0 << 0 << 1 << 0 << 3;
    // Shared parameters turn mould into product, and the right side adds 2: 0 + 2 = 2.
    QTest::newRow("turntable, shared, right") << 2 << 1 << 1 << 1 << 3 << 2;
    QTest::newRow("multi-detection, product off") << 4 << 0 << 0 << 0 << 0 << 1;
    QTest::newRow("multi-detection, at 2") << 4 << 1 << 0 << 0 << 2 << 2;
}

void TestDrawRoiWidget::editedDetectionOnOpen()
{
    QFETCH(int, type);
    QFETCH(int, firstDetect);
    QFETCH(int, follows);
    QFETCH(int, side);
    QFETCH(int, cur);
    QFETCH(int, edited);

    Window w(1);
    // The type is written to the current and the pending field alike so that they agree at start.
    // The detection count matters only for type 4.
    w.parameters([&](WizardPara& p) {
        p.machineType = p.machineTypePending = type;
        p.enableFirstDetect = firstDetect;
        p.cavityFollowsProduct = follows;
        p.moldSide = side;
        p.multiDetectCount = 3;
    });
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    QCOMPARE(p.detectCombo->count(), type == 4 ? 3 : (type == 1 || type == 2) ? 4 : 2);
    // Staged before the set-up opens, because the choice of the edited detection starts from it.
    stageCycle(win.cycle(), [&](InspectionCycle::State& s) { s.curDetect = cur; });
    win.SlotAdjustArea();
    QCOMPARE(win.editDetect, edited);
    QCOMPARE(p.detectCombo->currentIndex(), edited);

    // An alarm stop edits the detection that stopped.
    p.endSetButton->click();
    stageCycle(win.cycle(), [](InspectionCycle::State& s) { s.showState = ShowState::AlarmStop; });
    stageCycle(win.cycle(), [&](InspectionCycle::State& s) { s.curDetect = cur; });
    p.Reset(false);
    // No rule moves the choice here. In the row with shared parameters the set-up opened at 0,
    // while the alarm stop edits 1.
    QCOMPARE(win.editDetect, cur);
}

// Walks through the camera choice and the drawing tools in one window; each step starts from the
// tool state the one before it left.
void TestDrawRoiWidget::toolsAndCameraChoice()
{
    Window w(2);
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    // All views tiled: the tools need one camera shown alone.
    QCOMPARE(win.showCammer, 0);
    p.cameraCombo->setCurrentIndex(2); // "All Camera" on the Template source
    // With two cameras, index 2 means all of them. The template source needs a single one and
    // settles on the last, index 1, and the combo follows.
    QCOMPARE(win.showCammer, 1);
    QCOMPARE(p.cameraCombo->currentIndex(), 1);

    p.pageButton->click();
    p.drawRectButton->click();
    QCOMPARE(win.drawTool, int(DrawTool::Rect));
    p.drawCircleButton->click();
    QCOMPARE(win.drawTool, int(DrawTool::Circle));
    p.drawPolygonButton->click();
    QCOMPARE(win.drawTool, int(DrawTool::Polygon));
    // The caption is text 33 while a polygon is open and 53 otherwise, so it tells whether the
    // next press finishes one.
    QCOMPARE(p.drawPolygonButton->text(), LanStr(33));
    QVERIFY(!win.freeHand);
    // Pressed again with fewer than three points: the polygon stays open;
    // with three it is stored and the caption comes back.
    CammerWidget& v = w.view(1);
    // The corner points are written straight into the view in place of mouse clicks. Three are
    // filled in, but the count of 2 decides how many are valid.
    v.editState = 1;
    v.polyCount = 2;
    v.polyPoints[0] = QPoint(100, 100);
    v.polyPoints[1] = QPoint(300, 100);
    v.polyPoints[2] = QPoint(200, 300);
    p.drawPolygonButton->click();
    QCOMPARE(p.drawPolygonButton->text(), LanStr(33));
    v.polyCount = 3;
    const int rois = v.pSingletonEdit->roiCount[win.editDetect];
    p.drawPolygonButton->click();
    // The finished polygon goes into the edit copy, for the detection being edited.
    QCOMPARE(v.pSingletonEdit->roiCount[win.editDetect], rois + 1);
    QCOMPARE(win.drawTool, int(DrawTool::None));
    QCOMPARE(p.drawPolygonButton->text(), LanStr(53));
    p.drawPolygonButton->click();
    // Switching to free hand abandons the polygon just begun, so its caption has to return to 53.
    p.drawHandButton->click();
    QVERIFY(win.freeHand);
    QCOMPARE(p.drawPolygonButton->text(), LanStr(53));
    p.copyButton->click();
    QVERIFY(win.copyArea);
    QCOMPARE(win.drawTool, int(DrawTool::None));

    // Delete with nothing selected only warns.
    p.deleteRoiButton->click();
    QCOMPARE(w.boxes().last(), LanStr(65));
    QVERIFY(!win.copyArea);

    // Live allows all views; the tools do nothing there.
    p.sourceCombo->setCurrentIndex(ImageSource::Live);
    p.cameraCombo->setCurrentIndex(2);
    QCOMPARE(win.showCammer, 2);
    // Cleared by hand so that the check below sees only what the slot does. The slot is called
    // directly because the button is not shown on the live source.
    win.drawTool = DrawTool::None;
    p.SlotDrawRect();
    QCOMPARE(win.drawTool, int(DrawTool::None));
}

// With product detection off, choosing it is refused, and the panel moves on to the mould by
// itself.
void TestDrawRoiWidget::productDetectionOffChoosesMould()
{
    Window w(1);
    w.parameters([](WizardPara& p) {
        p.enableFirstDetect = 0;
        p.autoGenerateArea = 1;
    });
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    QCOMPARE(win.editDetect, 1);
    // Earlier boxes stay in the record, so only those after this count are compared.
    const int before = w.boxes().size();
    w.answer = 0; // no automatic region
    p.detectCombo->setCurrentIndex(0);
    // Refused, detection 1 is chosen instead, and its empty store offers a region.
    QCOMPARE(w.boxes().mid(before), (QStringList{LanStr(118), LanStr(354)}));
    QCOMPARE(win.editDetect, 1);
    QCOMPARE(p.detectCombo->currentIndex(), 1);
}

// The window starts with three detections and the list grows to five while it is open.
void TestDrawRoiWidget::multiDetectionList()
{
    Window w(1);
    w.parameters([](WizardPara& p) {
        p.machineType = p.machineTypePending = MachineType::MultiDetect;
        p.enableFirstDetect = 1;
        p.multiDetectCount = 3;
    });
    w.run();
    // The names are made when the count changes, so English has to be selected before that call.
    gLan = 1;
    DrawROIWidget& p = w.panel();
    // The settings' count change reaches the panel through the window's host.
    SetupPanelHost::instance().changeDetectNum(5);
    QStringList names;
    for (int i = 0; i < p.detectCombo->count(); ++i)
        names << p.detectCombo->itemText(i);
    QCOMPARE(names, (QStringList{"1st", "2nd", "3rd", "4th", "5th"}));
    gLan = 0;
}

// The note about shared parameters may appear once, however often the mould is chosen; the choice
// itself must work each time.
void TestDrawRoiWidget::sharedParameterNoteOncePerRun()
{
    Window w(1);
    w.parameters([](WizardPara& p) {
        p.enableFirstDetect = 1;
        p.cavityFollowsProduct = 1;
    });
    MoJuWizard& win = w.run();
    DrawROIWidget& p = w.panel();
    win.SlotAdjustArea();
    QCOMPARE(win.editDetect, 0);
    w.answer = 0;
    // The only test of this run that chooses such a detection.
    for (int round = 0; round < 3; ++round) {
        p.detectCombo->setCurrentIndex(1);
        QCOMPARE(win.editDetect, 1);
        // Going back to 0 makes the next round a real change of index; otherwise the combo would
        // not signal it.
        p.detectCombo->setCurrentIndex(0);
    }
    QCOMPARE(w.boxes().count(LanStr(119)), 1);
}

// Real widgets need a QApplication, so the variant without a GUI used for plain rules would not do
// here.
QTEST_MAIN(TestDrawRoiWidget)
#include "tst_drawroiwidget.moc"
