// Confirm of the settings screen over real camera views on the simulated
// camera bus, in a fresh working folder: a declined edit and any other way
// of hiding the screen give the cameras their applied values back (the
// simulated SDK's call log shows them), a kept edit writes "sysparam" and
// one record line, and a multi-detection count raised from 3 to 5 derives
// the plan, retrains the new detections and takes effect at once; paired
// detections that share their parameters get their ROIs copied and saved.

#include "base/systemactions.h"
#include "base/texttable.h"
#include "cycle/files/cycleassets.h"
#include "cycle/window/loginlevels.h"
#include "settings/wizardparawidget.h"
#include "store/cammersingleton.h"
#include "store/detectionplan.h"
#include "store/ionames.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "ui/boxhook.h"
#include "ui/c_slider.h"
#include "ui/checkbox.h"
#include "ui/choosebox.h"
#include "ui/colorbutton.h"
#include "ui/editbox.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/skin.h"
#include "ui/uihost.h"
#include "ui/warnbox.h"
#include "vision/cammerrecongnize.h"
#include "vision/tst_camerarig.h"

#include <QSqlQuery>
#include <functional>
#include <QtTest>

namespace {

// Takes the record lines with the level the main window writes beside each
// (the user column of the record and the link's operator).
class LevelledLines : public RecordHost
{
public:
    LevelledLines() { RecordHost::install(this); }
    ~LevelledLines() override { RecordHost::install(nullptr); }
    void insertRecord(const QString& text) override
    {
        lines << LoginLevels::levelText(UiHost::userLevel()) + QStringLiteral(": ") + text;
    }
    QStringList lines;
};

QString storedRow(const QString& name)
{
    QSqlQuery q(QSqlDatabase::database(WizardPara::kConnection));
    q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

// One stored parameter as a test row names it.
using Field = std::function<int32_t&(WizardPara&)>;

} // namespace

Q_DECLARE_METATYPE(Field)

class TestSettingsAccept : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void switchCameraShowsItsValues();
    void declineGivesBackCameraValues();
    void hidingOtherwiseGivesBackCameraValues();
    void keptEditIsSavedAndRecorded();
    void changeRecordedUnderItsLevel_data();
    void changeRecordedUnderItsLevel();
    void multiDetectionCountRaised();
    void pairedParametersCopied_data();
    void pairedParametersCopied();
    void storedValueKeptThroughConfirm_data();
    void storedValueKeptThroughConfirm();

private:
    // Two simulated MindVision cameras, their views, and the settings
    // screen over a main window; `multi` applies the multi-detection type;
    // `stored` changes the parameters, which are then saved, before the
    // screen is shown.
    void makeRig(int type, int count = 2, const std::function<void(WizardPara&)>& stored = {});
    std::unique_ptr<CameraRig> rig;
    std::unique_ptr<QWidget> window; // stands for the main window behind the screen
    WizardParaWidget* screen = nullptr;
};

void TestSettingsAccept::initTestCase()
{
    FillTextTable();
    gLan = 1;
    gShowW = 1920;
    gShowH = 1080;
    Skin::loadSkin();
    gpNumPad = new NumberInput;
    gpNumCharPad = new NumCharInput;
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
}

void TestSettingsAccept::cleanup()
{
    window.reset();
    StartupStores::closeDatabases();
    rig.reset();
    BoxHook::clear();
}

void TestSettingsAccept::makeRig(int type, int count, const std::function<void(WizardPara&)>& stored)
{
    rig = std::make_unique<CameraRig>(iniFor(CameraKind::MindVision, 2));
    QVERIFY(StoreTemplates::layOut(rig->folder.path()));
    QVERIFY(CycleAssets::layOut(rig->folder.path()));
    QCOMPARE(StartupStores::openDatabases(), 0);
    StartupStores::loadParameters();
    gLan = 1; // the language is stored with the parameters
    gpWPara->enableDefectAlgo = 1;
    gpWPara->machineType = type;
    gpWPara->machineTypePending = type;
    gpWPara->multiDetectCount = count;
    for (int d = 0; d < 8; ++d) {
        gpWPara->detectRow[d] = d;
        gpWPara->rowTriggerInput[d] = d;
    }
    gpWPara->exposeTime[1] = 20;
    gpWPara->adjustPlus[1] = 10;
    gpWPara->enableFirstDetect = 1;
    if (stored) {
        stored(*gpWPara);
        gpWPara->SaveDatatoFile();
    }
    gDNum = DetectionPlan::derive(*gpWPara).detections;
    gShowW = 1920;
    gShowH = 1080;
    rig->detectAndBuild(2);
    QVERIFY(gCameraOpen[0] && gCameraOpen[1]);
    window = std::make_unique<QWidget>();
    window->setGeometry(0, 0, gShowW, gShowH);
    screen = new WizardParaWidget(window.get());
    window->show();
    UiHost::setUserLevel(UserLevel::Advanced);
    *gpWParaBak = *gpWPara;
    rig->screens.settingsShown = true;
    screen->show();
    SimCamera::instance().clearCalls();
}

void TestSettingsAccept::switchCameraShowsItsValues()
{
    makeRig(MachineType::Standard);
    QTest::mouseClick(screen->btnPageCamera, Qt::LeftButton);
    QCOMPARE(screen->curCamera, 0);
    QTest::mouseClick(screen->btnSwitchCamera, Qt::LeftButton);
    QCOMPARE(screen->curCamera, 1);
    QCOMPARE(screen->boxExposure->value(), 20);
    QCOMPARE(screen->boxGain->value(), 10);
    SimCamera::instance().clearCalls();
    screen->boxExposure->setValue(44);
    QCOMPARE(gpWParaBak->exposeTime[1], 44);
    QCOMPARE(calls("CameraSetExposureTime").last(), QStringLiteral("CameraSetExposureTime SN2000002 44000"));
    // Back to the first camera after the last one.
    QTest::mouseClick(screen->btnSwitchCamera, Qt::LeftButton);
    QCOMPARE(screen->curCamera, 0);
}

void TestSettingsAccept::declineGivesBackCameraValues()
{
    makeRig(MachineType::Standard);
    screen->curCamera = 1;
    screen->boxExposure->setValue(55);
    screen->boxGain->setValue(30);
    QCOMPARE(calls("CameraSetExposureTime").last(), QStringLiteral("CameraSetExposureTime SN2000002 55000"));
    SimCamera::instance().clearCalls();
    BoxHook::setAnswer(0);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    rig->screens.settingsShown = false;
    QCOMPARE(BoxHook::messages(), QStringList{LanStr(234)});
    QCOMPARE(calls("CameraSetExposureTime"), QStringList{"CameraSetExposureTime SN2000002 20000"});
    QVERIFY(!calls("CameraSetAnalogGain").isEmpty());
    QVERIFY(calls("CameraSetExposureTime SN1000001").isEmpty());
    QVERIFY(rig->records.lines.isEmpty());
    QVERIFY(gpWParaBak->sameAs(*gpWPara));
}

void TestSettingsAccept::hidingOtherwiseGivesBackCameraValues()
{
    makeRig(MachineType::Standard);
    screen->curCamera = 1;
    screen->boxExposure->setValue(70);
    SimCamera::instance().clearCalls();
    // An alarm stop hides the screen.
    screen->hide();
    rig->screens.settingsShown = false;
    QCOMPARE(calls("CameraSetExposureTime"), QStringList{"CameraSetExposureTime SN2000002 20000"});
    QCOMPARE(gpWPara->exposeTime[1], 20);
}

void TestSettingsAccept::keptEditIsSavedAndRecorded()
{
    makeRig(MachineType::Standard);
    screen->curCamera = 1;
    screen->boxExposure->setValue(35);
    screen->chkSemiAuto->setChecked(true);
    BoxHook::setAnswer(1);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    rig->screens.settingsShown = false;
    QVERIFY(!screen->isVisible());
    QCOMPARE(rig->records.lines, QStringList{"Modify the system parameters, Semiauto is changed to active"
                                             ", The exposure time of camera 2is changed from 20 to 35 "});
    QCOMPARE(gpWPara->exposeTime[1], 35);
    QCOMPARE(gpWPara->semiAuto, 1);
    // The plan follows the switch at once: detection 1 starts from the ejector-back input.
    QCOMPARE(gpWPara->detectTrigInput[1], int(InputIndex::EjectorBack));
    WizardPara stored;
    stored.LoadDatafromFile();
    QCOMPARE(stored.exposeTime[1], 35);
    QCOMPARE(stored.semiAuto, 1);
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Unlogged));
}

// Confirm lowers the administrator level before the change is recorded; the
// line still names the level that made the change.
void TestSettingsAccept::changeRecordedUnderItsLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("protection");
    QTest::addColumn<int>("after");
    QTest::newRow("administrator, password protection on") << int(UserLevel::Advanced) << 1 << int(UserLevel::Primary);
    QTest::newRow("administrator, password protection off")
        << int(UserLevel::Advanced) << 0 << int(UserLevel::Unlogged);
    QTest::newRow("user") << int(UserLevel::Primary) << 1 << int(UserLevel::Primary);
}

void TestSettingsAccept::changeRecordedUnderItsLevel()
{
    QFETCH(int, level);
    QFETCH(int, protection);
    QFETCH(int, after);
    makeRig(MachineType::Standard);
    gpWPara->isPswUsed = protection;
    *gpWParaBak = *gpWPara;
    screen->chkPassword->setChecked(protection != 0);
    UiHost::setUserLevel(level);
    screen->chkSemiAuto->setChecked(true);
    BoxHook::setAnswer(1);
    LevelledLines records;
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    rig->screens.settingsShown = false;
    QVERIFY(!screen->isVisible());
    QCOMPARE(records.lines, QStringList{LoginLevels::levelText(level)
                                        + ": Modify the system parameters, Semiauto is changed to active"});
    QCOMPARE(UiHost::userLevel(), after);
}

void TestSettingsAccept::multiDetectionCountRaised()
{
    makeRig(MachineType::MultiDetect, 3);
    QCOMPARE(gDNum, 3);
    gpWParaBak->multiDetectCount = 5;
    gpWParaBak->inputFunction[1] = 3;
    BoxHook::setAnswer(1);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    rig->screens.settingsShown = false;
    QVERIFY(!screen->isVisible());
    QCOMPARE(gDNum, 5);
    QCOMPARE(gpWPara->detectSlots, 5);
    for (int d = 0; d < 8; ++d) {
        QCOMPARE(gpWPara->detectEnabled[d], d < 5 ? 1 : 0);
        QCOMPARE(gpWPara->detectTrigInput[d], d < 5 ? TriginNo[d] - 1 : -1);
    }
    QCOMPARE(gaName[2], IoNames::inputFunction(3, gLan));
    QCOMPARE(storedRow("system8").section(' ', 0, 0), QStringLiteral("5"));
    QCOMPARE(rig->records.lines, QStringList{"Modify the system parameters"});
}

// Ticking "cavity follows product" shares the ROIs of paired detections:
// on Confirm each camera's applied store copies them and is saved.
void TestSettingsAccept::pairedParametersCopied_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("firstDetect");
    QTest::addColumn<QList<int>>("counts"); // ROIs of detections 0..3 after Confirm
    QTest::addColumn<bool>("copied");
    QTest::newRow("standard, first detection on")
        << int(MachineType::Standard) << true << QList<int>{2, 2, 0, 0} << true;
    QTest::newRow("standard, first detection off")
        << int(MachineType::Standard) << false << QList<int>{2, 3, 0, 0} << false;
    QTest::newRow("two-colour") << int(MachineType::TwoColor) << true << QList<int>{2, 3, 2, 3} << true;
    QTest::newRow("multi-detection: no pairs")
        << int(MachineType::MultiDetect) << true << QList<int>{2, 3, 0, 0} << false;
}

void TestSettingsAccept::pairedParametersCopied()
{
    QFETCH(int, type);
    QFETCH(bool, firstDetect);
    QFETCH(QList<int>, counts);
    QFETCH(bool, copied);
    makeRig(type, 4);
    for (int c = 0; c < 2; ++c) {
        CammerSingleton& s = *gpCammerViews[c]->pSingleton;
        for (int d = 0; d < 4; ++d)
            s.roiCount[d] = 0;
        s.roiCount[0] = 2;
        s.SetDefaultRoi(0, 0);
        s.SetDefaultRoi(0, 1);
        s.roiCount[1] = 3;
        for (int i = 0; i < 3; ++i)
            s.SetDefaultRoi(1, i);
    }
    screen->chkCavityFollows->setChecked(true);
    screen->chkFirstDetect->setChecked(firstDetect);
    BoxHook::setAnswer(1);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    rig->screens.settingsShown = false;
    QVERIFY(!screen->isVisible());
    for (int c = 0; c < 2; ++c) {
        auto stored = std::make_unique<CammerSingleton>(c); // too large for the stack
        QCOMPARE(stored->LoadDatafromFile(static_cast<RoiMasks*>(nullptr)), 0);
        for (int d = 0; d < 4; ++d) {
            QCOMPARE(gpCammerViews[c]->pSingleton->roiCount[d], counts[d]);
            if (copied) // saved as applied
                QCOMPARE(stored->roiCount[d], counts[d]);
        }
    }
}

// A stored value beyond its box's range (the store allows more than the
// box offers) goes back as it was when the screen is confirmed with its
// field untouched: no question, no record line, the stored row unchanged.
// A value typed in keeps the box's range.
void TestSettingsAccept::storedValueKeptThroughConfirm_data()
{
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("typed"); // -1: the field is not touched
    QTest::addColumn<int>("saved");
#define FIELD(m) Field([](WizardPara& p) -> int32_t& { return p.m; })
    QTest::newRow("input time-out 20000") << FIELD(inputTimeout) << "boxInputTimeout" << 20000 << -1 << 20000;
    QTest::newRow("input time-out 50000") << FIELD(inputTimeout) << "boxInputTimeout" << 50000 << -1 << 50000;
    QTest::newRow("input time-out typed") << FIELD(inputTimeout) << "boxInputTimeout" << 50000 << 20000 << 10000;
    QTest::newRow("cavity delay") << FIELD(trigInDelay[1]) << "boxTrigDelay1" << 20000 << -1 << 20000;
    QTest::newRow("re-checks") << FIELD(recheckCount) << "boxRecheck" << 50 << -1 << 50;
    QTest::newRow("re-checks typed") << FIELD(recheckCount) << "boxRecheck" << 50 << 40 << 10;
    QTest::newRow("filter size") << FIELD(filterSize) << "boxFilterSize" << 50 << -1 << 50;
    QTest::newRow("alarm area") << FIELD(alarmArea) << "boxAlarmArea" << 50000 << -1 << 50000;
    QTest::newRow("exposure") << FIELD(exposeTime[0]) << "boxExposure" << 500 << -1 << 500;
    QTest::newRow("exposure 0") << FIELD(exposeTime[0]) << "boxExposure" << 0 << -1 << 0;
    QTest::newRow("gain") << FIELD(adjustPlus[0]) << "boxGain" << 200 << -1 << 200;
    QTest::newRow("sharpness") << FIELD(sharp[0]) << "boxSharp" << 500 << -1 << 500;
    QTest::newRow("contrast") << FIELD(contrast[0]) << "boxContrast" << 500 << -1 << 500;
    QTest::newRow("gamma") << FIELD(gamma[0]) << "boxGamma" << 500 << -1 << 500;
    QTest::newRow("capture speed") << FIELD(captureSpeed) << "boxCaptureSpeed" << 50 << -1 << 50;
    QTest::newRow("ejector pulse") << FIELD(ejectorPulse) << "boxEjectorPulse" << 5000 << -1 << 5000;
    QTest::newRow("clamp pulse") << FIELD(clampPulse) << "boxClampPulse" << 5000 << -1 << 5000;
    QTest::newRow("clamp pre-cut") << FIELD(preCutClamp) << "boxPreCutClamp" << 500 << -1 << 500;
    QTest::newRow("debounce") << FIELD(debounceTime) << "boxDebounce" << 500 << -1 << 500;
    QTest::newRow("smallest spot") << FIELD(minSpot) << "boxMinSpot" << 50 << -1 << 50;
    QTest::newRow("auto logout") << FIELD(autoLogoutSeconds) << "boxAutoLogout" << 5000 << -1 << 5000;
    QTest::newRow("NG pictures kept") << FIELD(ngRecordCount) << "boxNgRecord" << 5000 << -1 << 5000;
    QTest::newRow("OK pictures kept") << FIELD(okRecordCount) << "boxOkRecord" << 5000 << -1 << 5000;
    // The volume slider offers 50..85 of 0..100.
    QTest::newRow("volume") << FIELD(volume) << "sliderVolume" << 30 << -1 << 30;
    QTest::newRow("volume, slider released") << FIELD(volume) << "sliderVolume" << 30 << 60 << 60;
#undef FIELD
}

void TestSettingsAccept::storedValueKeptThroughConfirm()
{
    QFETCH(Field, field);
    QFETCH(QString, box);
    QFETCH(int, stored);
    QFETCH(int, typed);
    QFETCH(int, saved);
    makeRig(MachineType::Standard, 2, [&](WizardPara& p) { field(p) = stored; });
    if (auto* slider = screen->findChild<C_Slider*>(box)) {
        if (typed >= 0) { // released at that value
            slider->setValue(typed);
            emit slider->cChgValue(typed);
        }
    } else {
        EditBox* b = screen->findChild<EditBox*>(box);
        QVERIFY(b);
        QCOMPARE(b->value(), stored);
        if (typed >= 0) {
            // Digits as the keypad hands them over, then the entry ends.
            const QString digits = QString::number(typed);
            for (int i = 0; i < digits.size(); ++i)
                b->typeDigit(digits[i].digitValue(), i == 0);
            b->CheckRange();
        }
    }
    BoxHook::setAnswer(1);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    rig->screens.settingsShown = false;
    QVERIFY(!screen->isVisible());
    QCOMPARE(field(*gpWPara), saved);
    WizardPara reloaded;
    reloaded.LoadDatafromFile();
    QCOMPARE(field(reloaded), saved);
    if (typed < 0) {
        QCOMPARE(BoxHook::messages(), QStringList());
        QCOMPARE(rig->records.lines, QStringList());
    }
}

QTEST_MAIN(TestSettingsAccept)
#include "tst_settingsaccept.moc"
