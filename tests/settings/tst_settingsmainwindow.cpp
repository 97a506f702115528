// Confirm through the real main window in a fresh working folder with two
// simulated cameras: the main window opens the settings screen from its
// factory; Confirm without a change asks nothing and writes nothing; a kept
// change writes "sysparam" and one line into "RECORD.db"; a declined camera
// edit gives the camera its applied exposure back (simulated SDK call log);
// the exit action is recorded, never carried out, after the databases were
// closed.

#include "base/globals.h"
#include "base/types.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/cyclestaging.h"
#include "common/testfolder.h"
#include "cycle/windowrig.h"
#include "cycle/files/cycleassets.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/records/operationrecord.h"
#include "cycle/window/screenfactory.h"
#include "platform/simcamera.h"
#include "settings/settingsscreens.h"
#include "settings/wizardparawidget.h"
#include "store/detectionplan.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/editbox.h"
#include "ui/skin.h"
#include "ui/uihost.h"
#include "vision/cameraglobals.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <cstring>
#include <memory>

namespace {

using WindowRig::records;

} // namespace

class TestSettingsMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void confirmThroughTheMainWindow();
    void declinedCameraEdit();
    void exitIsRecorded();
    void multiDetectionCountRaised();
    void machineTypeChanged();

private:
    WizardParaWidget* open();
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<MoJuWizard> win;
    SettingsScreens screens;
    int answer = 1;
};

void TestSettingsMainWindow::initTestCase()
{
    FillTextTable();
    CreateGlobalMutexes();
    ScreenFactory::install(&screens);
}

void TestSettingsMainWindow::init()
{
    folder = std::make_unique<TestFolder>();
    QVERIFY(WindowRig::layOut(*folder, 2));
    SystemActions::clearRecorded();
    BoxHook::setAnswer([this](QDialog*, const QString&) { return answer; });
    win = std::make_unique<MoJuWizard>();
    win->show();
    gLan = 1;
}

void TestSettingsMainWindow::cleanup()
{
    WindowRig::release(win);
    folder.reset();
}

WizardParaWidget* TestSettingsMainWindow::open()
{
    win->userLevel = UserLevel::Advanced;
    win->SlotSystemPara();
    auto* screen = qobject_cast<WizardParaWidget*>(win->wizardParaWidget);
    if (screen && !screen->chkDefectAlgo->isChecked())
        screen->chkDefectAlgo->setChecked(true);
    return screen;
}

void TestSettingsMainWindow::confirmThroughTheMainWindow()
{
    WizardParaWidget* screen = open();
    QVERIFY(screen && screen->isVisible());
    const QStringList before = records();
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QVERIFY2(!BoxHook::messages().contains(LanStr(234)), qPrintable(BoxHook::messages().join("|")));
    QCOMPARE(records(), before);

    screen = open();
    const int filter = gpWPara->filterSize == 3 ? 4 : 3;
    const int old = gpWPara->filterSize;
    screen->boxFilterSize->setValue(filter);
    answer = 1;
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QVERIFY(BoxHook::messages().contains(LanStr(234)));
    const QStringList after = records();
    QCOMPARE(after.size(), before.size() + 1);
    QCOMPARE(after.last(), QString("Modify the system parameters, filter Size is changed from %1 to %2").arg(old).arg(filter));
    QCOMPARE(gpWPara->filterSize, filter);
    WizardPara stored;
    stored.LoadDatafromFile();
    QCOMPARE(stored.filterSize, filter);
}

void TestSettingsMainWindow::declinedCameraEdit()
{
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    QVERIFY(gCameraOpen[0]);
    const int applied = gpWPara->exposeTime[0];
    screen->boxExposure->setValue(applied == 50 ? 60 : 50);
    SimCamera::instance().clearCalls();
    answer = 0;
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    const QStringList calls = SimCamera::instance().callsMatching("CameraSetExposureTime MV0000001");
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.last(), QString("CameraSetExposureTime MV0000001 %1").arg(applied * 1000));
    QCOMPARE(gpWPara->exposeTime[0], applied);
}

void TestSettingsMainWindow::exitIsRecorded()
{
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    answer = 1;
    SystemActions::clearRecorded();
    screen->SlotExit();
    QVERIFY(SystemActions::recorded().contains("exit 0"));
    QVERIFY(records().last().contains(LanStr(295).trimmed()) || records().contains(LanStr(295)));
}

// Multi-detection with three detections raised to five: applied at once,
// the cycle's state of the new detections is clean and the last one is the
// detection being edited.
void TestSettingsMainWindow::multiDetectionCountRaised()
{
    win.reset();
    OperationRecord::close();
    StartupStores::closeDatabases();
    StartupStores::openDatabases();
    StartupStores::loadParameters();
    gpWPara->machineType = MachineType::MultiDetect;
    gpWPara->machineTypePending = MachineType::MultiDetect; // the type stored, active at the next start
    gpWPara->multiDetectCount = 3;
    for (int d = 0; d < 8; ++d) {
        gpWPara->detectRow[d] = d;
        gpWPara->rowTriggerInput[d] = d;
    }
    gpWPara->enableFirstDetect = 1;
    gpWPara->enableDefectAlgo = 1;
    gpWPara->SaveDatatoFile();
    StartupStores::closeDatabases();
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = gpWParaBak = nullptr;
    win = std::make_unique<MoJuWizard>();
    win->show();
    QCOMPARE(gDNum, 3);
    WizardParaWidget* screen = open();
    QVERIFY(screen && screen->boxTrigDelay[7]);
    gpWParaBak->multiDetectCount = 5;   // as the IO assignment dialog sets it
    win->cycle().setImageSaveState(1, 4, 3);
    stageCycle(win->cycle(), [](InspectionCycle::State& s) {
        s.shotCountPending[0] = true;
        s.netReportPending[4] = 1;
    });
    answer = 1;
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QCOMPARE(gDNum, 5);
    QCOMPARE(win->cycle().state().curDetect, 4);
    QCOMPARE(win->cycle().state().imageSaveState[1][4], 0);
    QVERIFY(!win->cycle().state().shotCountPending[0]);
    QCOMPARE(win->cycle().state().netReportPending[4], 0);
    for (int d = 0; d < 8; ++d)
        QCOMPARE(gpWPara->detectEnabled[d], d < 5 ? 1 : 0);
    WizardPara stored;
    stored.LoadDatafromFile();
    QCOMPARE(stored.multiDetectCount, 5);
}

// A machine type among the standard ones chosen on the IO page: applied at
// once with its detection plan, stored, the restart note shown.
void TestSettingsMainWindow::machineTypeChanged()
{
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    QCOMPARE(gpWPara->machineType, int(MachineType::Standard));
    screen->cmbMachineType->setCurrentIndex(MachineType::TwoColor);
    answer = 1;
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QVERIFY(BoxHook::messages().contains(LanStr(277)));
    QCOMPARE(gpWPara->machineType, int(MachineType::TwoColor));
    // The two-colour plan of the stored mould side, not the standard one.
    WizardPara planned = *gpWPara;
    DetectionPlan::derive(planned);
    WizardPara standard = *gpWPara;
    standard.machineType = MachineType::Standard;
    DetectionPlan::derive(standard);
    bool differs = false;
    for (int d = 0; d < 8; ++d) {
        QCOMPARE(gpWPara->detectEnabled[d], planned.detectEnabled[d]);
        QCOMPARE(gpWPara->detectTrigInput[d], planned.detectTrigInput[d]);
        differs = differs || standard.detectTrigInput[d] != planned.detectTrigInput[d];
    }
    QVERIFY(differs);
    WizardPara stored;
    stored.LoadDatafromFile();
    QCOMPARE(stored.machineTypePending, int(MachineType::TwoColor));
}

QTEST_MAIN(TestSettingsMainWindow)
#include "tst_settingsmainwindow.moc"
