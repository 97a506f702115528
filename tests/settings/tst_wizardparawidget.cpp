// The settings screen built as on the device: its widgets by machine type
// and layout, loading from the edit copy, page switching with its access
// rule, simple display, the combos that keep a value they cannot show, the
// camera values given back when the screen is hidden, and pictures of every
// page in both layouts, both languages and both machine-type families
// (written under $MM_BUILD_DIR/screenshots/settings/).

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/recordlines.h"
#include "common/testfolder.h"
#include "store/startupstores.h"
#include "cycle/files/cycleassets.h"
#include "settings/longwork.h"
#include "settings/mainwindowcalls.h"
#include "settings/settingsrules.h"
#include "settings/wizardparawidget.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/c_slider.h"
#include "ui/checkbox.h"
#include "ui/choosebox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/editbox.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/skin.h"
#include "ui/uihost.h"
#include "ui/warnbox.h"

#include <QDir>
#include <QSqlDatabase>
#include <QLabel>
#include <QPainter>
#include <QtTest>
#include <memory>

class TestWizardParaWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void build_data();
    void build();
    void pagesShowWhatTheRulesName_data();
    void pagesShowWhatTheRulesName();
    void administratorPages();
    void loading_data();
    void loading();
    void reopeningShowsTheStoredValues();
    void comboWithoutItemKeepsTheValue();
    void simpleDisplay();
    void machineTypeCombo();
    void automaticShadingStoresTheCheckState();
    void delayBoxesFollowTheCount();
    void confirmUnchanged();
    void confirmWithoutAlgorithmStaysOpen();
    void confirmDeclined();
    void confirmKept();
    void hiddenOtherwiseGivesBackCameraValues();
    void leavingActions_data();
    void leavingActions();
    void screenshots_data();
    void screenshots();

private:
    void makeScreen(int w, int h, int lan, int type, int count = 8);
    std::unique_ptr<TestFolder> folder;
    // Stands for the main window behind the screen; the record lines go here.
    std::unique_ptr<QWidget> window;
    RecordLines records;
    WizardParaWidget* screen = nullptr;
    WizardPara loaded;
};

void TestWizardParaWidget::initTestCase()
{
    folder = std::make_unique<TestFolder>();
    // The working folder's stores, the cycle's files and the skin pictures.
    QVERIFY(StoreTemplates::layOut(folder->path()));
    QVERIFY(CycleAssets::layOut(folder->path()));
    QVERIFY(Skin::writeSkinImages(folder->file(QStringLiteral("images"))));
    QCOMPARE(StartupStores::openDatabases(), 0);
    FillTextTable();
    StartupStores::loadParameters();
    loaded = *gpWPara;
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
}

void TestWizardParaWidget::cleanupTestCase()
{
    window.reset();
    delete gpWarnBox;
    delete gpChooseBox;
    gpWarnBox = nullptr;
    gpChooseBox = nullptr;
}

void TestWizardParaWidget::init()
{
    BoxHook::setAnswer(0);
    UiHost::setUserLevel(UserLevel::Advanced);
    // The parameters of a new device, as loaded.
    *gpWPara = loaded;
    gpWPara->enableDefectAlgo = 1;
    gpWPara->filterSize = 1;
    gpWPara->volume = 60;
    gpWPara->exposeTime[0] = 20;
    gpWPara->contrast[0] = 100;
}

void TestWizardParaWidget::cleanup()
{
    window.reset();
    screen = nullptr;
    BoxHook::clear();
}

// A main window of the screen's size with the settings screen built over it
// for `type` (the applied machine type), and the screen shown.
void TestWizardParaWidget::makeScreen(int w, int h, int lan, int type, int count)
{
    window.reset();
    records.lines.clear();
    gShowW = w;
    gShowH = h;
    gLan = lan;
    Skin::loadSkin();
    delete gpNumPad;
    delete gpNumCharPad;
    gpNumPad = new NumberInput;
    gpNumCharPad = new NumCharInput;
    gpWPara->machineType = type;
    gpWPara->machineTypePending = type;
    gpWPara->multiDetectCount = count;
    window = std::make_unique<QWidget>();
    window->setGeometry(0, 0, w, h);
    // Dark behind the screen, as the camera views are on the device.
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    screen = new WizardParaWidget(window.get());
    window->show();
    *gpWParaBak = *gpWPara;
    screen->show();
}

void TestWizardParaWidget::build_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("delays");
    QTest::addColumn<QString>("firstDelay");
    QTest::addColumn<QString>("recheck");
    QTest::addColumn<QString>("firstDetect");
    QTest::addColumn<bool>("mirrors");
    QTest::addColumn<QSize>("size");
    QTest::newRow("standard large") << 1920 << 0 << 2 << "Proc DLY" << "Re-Mold" << "Enable detection prod"
                                    << true << QSize(1800, 950);
    QTest::newRow("multi large") << 1920 << 4 << 8 << "1st DLY" << "re-detect 8th" << "Enable the 1st detection"
                                 << true << QSize(1800, 950);
    QTest::newRow("standard 1024 is small") << 1024 << 0 << 2 << "Proc DLY" << "Re-Mold"
                                            << "Enable detection prod" << false << QSize(700, 500);
    QTest::newRow("multi 1025 is large") << 1025 << 4 << 8 << "1st DLY" << "re-detect 8th"
                                         << "Enable the 1st detection" << true << QSize(1800, 950);
}

void TestWizardParaWidget::build()
{
    QFETCH(int, w);
    QFETCH(int, type);
    QFETCH(int, delays);
    QFETCH(QString, firstDelay);
    QFETCH(QString, recheck);
    QFETCH(QString, firstDetect);
    QFETCH(bool, mirrors);
    QFETCH(QSize, size);
    makeScreen(w, 768, 1, type);
    QCOMPARE(screen->size(), size);
    for (int k = 0; k < 8; ++k)
        QCOMPARE(screen->boxTrigDelay[k] != nullptr, k < delays);
    for (int k = 0; k < 9; ++k)
        QCOMPARE(screen->cmbOutInit[k] != nullptr, k < (type == MachineType::MultiDetect ? 9 : 4));
    QCOMPARE(screen->boxTrigDelay[0]->title, firstDelay);
    QCOMPARE(screen->boxRecheck->titleLabel->text(), recheck);
    QCOMPARE(screen->chkFirstDetect->text(), firstDetect);
    QCOMPARE(screen->chkHMirror != nullptr, mirrors);
    QCOMPARE(screen->chkVMirror != nullptr, mirrors);
    QCOMPARE(screen->btnLanguage->text(), QStringLiteral("English"));
    QCOMPARE(screen->cmbSerialPort->itemText(1), QStringLiteral("  COM3"));
    QCOMPARE(screen->curPage, int(SettingsPage::Common));
}

void TestWizardParaWidget::pagesShowWhatTheRulesName_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("page");
    for (int w : {1024, 1920}) {
        for (int type : {0, 1, 3, 4}) {
            for (int page = 0; page <= 5; ++page)
                QTest::addRow("%d type %d page %d", w, type, page) << w << type << page;
        }
    }
}

// Every widget the rules name exists under that name, and after a page switch
// exactly the rules' widgets (and the bottom row) are visible.
void TestWizardParaWidget::pagesShowWhatTheRulesName()
{
    QFETCH(int, w);
    QFETCH(int, type);
    QFETCH(int, page);
    gpWPara->showFactoryParams = 1;
    gpWPara->cntNetEnable = 1;
    gpWPara->screenSound = 1;
    makeScreen(w, w == 1024 ? 768 : 1080, 1, type, 5);
    screen->curPage = page;
    screen->DoChangePage();
    QStringList expected = SettingsRules::shownWidgets(screen->pageState());
    expected << SettingsRules::bottomRow();
    if (page == SettingsPage::Advanced)
        expected << "sliderVolume";
    QStringList visible;
    for (QObject* o : screen->children()) {
        auto* wd = qobject_cast<QWidget*>(o);
        if (wd && !wd->objectName().isEmpty() && wd->isVisible())
            visible << wd->objectName();
    }
    for (const QString& n : expected)
        QVERIFY2(visible.contains(n), qPrintable(n + " not shown"));
    for (const QString& n : visible)
        QVERIFY2(expected.contains(n), qPrintable(n + " shown"));
}

void TestWizardParaWidget::administratorPages()
{
    makeScreen(1920, 1080, 1, 0);
    UiHost::setUserLevel(UserLevel::Primary);
    for (ColorButton* b : {screen->btnPageNetwork, screen->btnPageIO, screen->btnPageAdvanced}) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(screen->curPage, int(SettingsPage::Common));
    }
    QTest::mouseClick(screen->btnPageCamera, Qt::LeftButton);
    QCOMPARE(screen->curPage, int(SettingsPage::Camera));
    UiHost::setUserLevel(UserLevel::Advanced);
    QTest::mouseClick(screen->btnPageIO, Qt::LeftButton);
    QCOMPARE(screen->curPage, int(SettingsPage::InputOutput));
    // Already there: the check is not asked again, nothing changes.
    UiHost::setUserLevel(UserLevel::Unlogged);
    QTest::mouseClick(screen->btnPageIO, Qt::LeftButton);
    QCOMPARE(screen->curPage, int(SettingsPage::InputOutput));
    UiHost::setUserLevel(UserLevel::Advanced);
    QTest::mouseClick(screen->btnPageAdvanced, Qt::LeftButton);
    QTest::mouseClick(screen->btnRecord, Qt::LeftButton);
    QCOMPARE(screen->curPage, int(SettingsPage::Record));
    screen->hide();
    QCOMPARE(screen->curPage, int(SettingsPage::Common));
}

void TestWizardParaWidget::loading_data()
{
    QTest::addColumn<int>("motion");
    QTest::addColumn<int>("screenOff");
    QTest::addColumn<int>("serialPort");
    QTest::addColumn<bool>("motionTicked");
    QTest::addColumn<int>("screenOffShown");
    QTest::addColumn<QString>("port");
    QTest::newRow("motion off, screen never off, COM3") << -1 << 0 << 1 << false << 0 << "  COM3";
    QTest::newRow("motion on, 10 s shown as 30") << 0 << 10 << 0 << true << 30 << "  COM1";
    QTest::newRow("port 6 is COM8") << 0 << 9999 << 6 << true << 9999 << "  COM8";
}

void TestWizardParaWidget::loading()
{
    QFETCH(int, motion);
    QFETCH(int, screenOff);
    QFETCH(int, serialPort);
    QFETCH(bool, motionTicked);
    QFETCH(int, screenOffShown);
    QFETCH(QString, port);
    gpWPara->motionCorrection = motion;
    gpWPara->screenOffSeconds = screenOff;
    gpWPara->serialPort = serialPort;
    makeScreen(1920, 1080, 1, 0);
    QCOMPARE(screen->chkMotionCorrection->isChecked(), motionTicked);
    QCOMPARE(screen->boxScreenOff->value(), screenOffShown);
    QCOMPARE(screen->cmbSerialPort->currentText(), port);
    WizardPara read = *gpWParaBak;
    screen->readWidgets(read);
    QCOMPARE(read.motionCorrection, motion);
    QCOMPARE(read.screenOffSeconds, screenOffShown);
    QCOMPARE(read.serialPort, serialPort);
}

void TestWizardParaWidget::reopeningShowsTheStoredValues()
{
    gpWPara->filterSize = 3;
    makeScreen(1920, 1080, 1, 0);
    screen->boxFilterSize->setValue(7);
    screen->chkSemiAuto->setChecked(true);
    screen->hide();
    *gpWParaBak = *gpWPara;
    screen->show();
    QCOMPARE(screen->boxFilterSize->value(), 3);
    QVERIFY(!screen->chkSemiAuto->isChecked());
}

// A stored value that no item shows is kept: reading the widgets back never
// writes -1 (a mould side of 3, a port beyond the list).
void TestWizardParaWidget::comboWithoutItemKeepsTheValue()
{
    gpWPara->moldSide = 3;
    gpWPara->serialPort = 9;
    gpWPara->spareInputFunction = 7;
    makeScreen(1920, 1080, 1, 1);
    QCOMPARE(screen->cmbMoldSide->currentIndex(), -1);
    WizardPara read = *gpWParaBak;
    screen->readWidgets(read);
    QCOMPARE(read.moldSide, 3);
    QCOMPARE(read.serialPort, 9);
    QCOMPARE(read.spareInputFunction, 7);
    screen->cmbMoldSide->setCurrentIndex(1);
    screen->readWidgets(read);
    QCOMPARE(read.moldSide, 1);
}

void TestWizardParaWidget::simpleDisplay()
{
    gpWPara->showFactoryParams = 1;
    makeScreen(1920, 1080, 1, 0);
    QTest::mouseClick(screen->btnPageCamera, Qt::LeftButton);
    QTest::mouseClick(screen->btnShowMode, Qt::LeftButton);
    QVERIFY(screen->simpleDisplay);
    QCOMPARE(screen->btnShowMode->text(), QStringLiteral("Completely D"));
    QVERIFY(!screen->btnConfirm->isVisible());
    QVERIFY(!screen->boxCaptureSpeed->isVisible());
    QVERIFY(!screen->chkHMirror->isVisible());
    QVERIFY(screen->boxGamma->isVisible());
    QVERIFY(screen->boxExposure->isVisible());
    QTest::mouseClick(screen->btnShowMode, Qt::LeftButton);
    QVERIFY(screen->btnConfirm->isVisible());
    QVERIFY(screen->boxCaptureSpeed->isVisible());
    QCOMPARE(screen->btnShowMode->text(), QStringLiteral("Simplely D"));
    // Simple display, then the screen is hidden (an alarm): complete again next time.
    QTest::mouseClick(screen->btnShowMode, Qt::LeftButton);
    screen->hide();
    screen->show();
    QVERIFY(!screen->simpleDisplay);
    QCOMPARE(screen->btnShowMode->text(), QStringLiteral("Simplely D"));
    QCOMPARE(screen->curPage, int(SettingsPage::Common));
    QVERIFY(screen->btnConfirm->isVisible());
}

void TestWizardParaWidget::machineTypeCombo()
{
    makeScreen(1920, 1080, 1, 0);
    QTest::mouseClick(screen->btnPageIO, Qt::LeftButton);
    QVERIFY(!screen->btnCustomIO->isVisible());
    screen->cmbMachineType->setCurrentIndex(MachineType::MultiDetect);
    QVERIFY(screen->btnCustomIO->isVisible());
    QVERIFY(screen->btnIOName->isVisible());
    QVERIFY(!screen->cmbMoldSide->isVisible());
    QVERIFY(!screen->boxTrigDelay[2]);
    screen->cmbMachineType->setCurrentIndex(MachineType::Turntable);
    QVERIFY(screen->cmbMoldSide->isVisible());
    QVERIFY(!screen->btnCustomIO->isVisible());
}

// Automatic shading stores its box's check state (2 ticked, 0 not). A
// device whose parameters were saved with 1 for ticked opens the screen
// ticked, and a confirm without changes finds nothing changed.
void TestWizardParaWidget::automaticShadingStoresTheCheckState()
{
    gpWPara->showFactoryParams = 1;
    gpWPara->autoWDR = 1;
    gpWPara->SaveDatatoFile();
    gpWPara->LoadDatafromFile();
    QCOMPARE(gpWPara->autoWDR, int(Qt::Checked));
    makeScreen(1920, 1080, 1, 0);
    QVERIFY(screen->chkAutoWDR->isChecked());
    screen->chkAutoWDR->setChecked(false);
    QCOMPARE(gpWParaBak->autoWDR, 0);
    screen->chkAutoWDR->setChecked(true);
    QCOMPARE(gpWParaBak->autoWDR, int(Qt::Checked));
    BoxHook::setAnswer(1);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QVERIFY2(records.lines.isEmpty(), qPrintable(records.lines.join("|")));
    QCOMPARE(gpWPara->autoWDR, int(Qt::Checked));
    gpWPara->autoWDR = 0;
    gpWPara->SaveDatatoFile();
}

void TestWizardParaWidget::delayBoxesFollowTheCount()
{
    makeScreen(1920, 1080, 1, MachineType::MultiDetect, 3);
    QVERIFY(screen->boxTrigDelay[2]->isVisible());
    QVERIFY(!screen->boxTrigDelay[3]->isVisible());
    QCOMPARE(screen->boxRecheck->y(), 155 + 3 * 53);
    gpWPara->multiDetectCount = 8;
    makeScreen(1920, 1080, 1, MachineType::MultiDetect, 8);
    QCOMPARE(screen->boxRecheck->y(), 155 + 8 * 53);
    QVERIFY(screen->boxTrigDelay[7]->isVisible());
}

// Confirm without a change: no question, no record, the screen closes and the
// administrator level drops.
void TestWizardParaWidget::confirmUnchanged()
{
    makeScreen(1920, 1080, 1, 0);
    BoxHook::setAnswer(1);
    UiHost::setUserLevel(UserLevel::Advanced);
    const WizardPara before = *gpWPara;
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QVERIFY2(BoxHook::messages().isEmpty(), qPrintable(BoxHook::messages().join("|")));
    QVERIFY(records.lines.isEmpty());
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Unlogged));
    QVERIFY(gpWPara->sameAs(before));
}

void TestWizardParaWidget::confirmWithoutAlgorithmStaysOpen()
{
    makeScreen(1920, 1080, 1, 0);
    screen->chkDefectAlgo->setChecked(false);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(screen->isVisible());
    QCOMPARE(BoxHook::messages(), QStringList{LanStr(232)});
}

// A change declined: the edit copy and the cameras' values go back, no record.
void TestWizardParaWidget::confirmDeclined()
{
    makeScreen(1920, 1080, 1, 0);
    BoxHook::setAnswer(0);
    screen->boxFilterSize->setValue(6);
    screen->boxExposure->setValue(55);
    QCOMPARE(gpWParaBak->exposeTime[0], 55);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QCOMPARE(BoxHook::messages(), QStringList{LanStr(234)});
    QVERIFY(records.lines.isEmpty());
    QVERIFY(gpWParaBak->sameAs(*gpWPara));
    QCOMPARE(gpWPara->filterSize, 1);
}

// A change kept: one record line with the change, the applied copy takes it,
// a machine type among the standard ones applies its plan at once.
void TestWizardParaWidget::confirmKept()
{
    makeScreen(1920, 1080, 1, 0);
    BoxHook::setAnswer(1);
    screen->boxFilterSize->setValue(6);
    screen->cmbMachineType->setCurrentIndex(MachineType::TwoColor);
    screen->cmbMoldSide->setCurrentIndex(1);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QCOMPARE(records.lines.size(), 1);
    QCOMPARE(records.lines,
             QStringList{"Modify the system parameters, filter Size is changed from 1 to 6"
                         ", Mold is changed from Left mold to Right mold"});
    QCOMPARE(gpWPara->filterSize, 6);
    QCOMPARE(gpWPara->machineType, int(MachineType::TwoColor));
    QCOMPARE(gpWPara->detectEnabled[3], 1);
    QCOMPARE(gpWPara->detectEnabled[0], 0);
    QVERIFY(BoxHook::messages().contains(LanStr(277)));
}

// Hidden by anything but Confirm: the tuned camera values go back to the
// applied ones.
void TestWizardParaWidget::hiddenOtherwiseGivesBackCameraValues()
{
    makeScreen(1920, 1080, 1, 0);
    screen->boxExposure->setValue(70);
    screen->boxGain->setValue(9);
    screen->hide();
    QCOMPARE(gpWParaBak->exposeTime[0], gpWPara->exposeTime[0]);
    QCOMPARE(gpWParaBak->adjustPlus[0], gpWPara->adjustPlus[0]);
}

// Leaving actions: recorded through the system actions, never carried out.
// The watchdog stop before the reboot or the power-off is a pause on a
// worker: the screen and the cycle go on meanwhile.
void TestWizardParaWidget::leavingActions_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("pauses");
    QTest::newRow("shut down, no restart") << 0 << QStringList{"init 0"} << QStringList{"1000 worker after 0 actions"};
    QTest::newRow("language") << 1 << QStringList{"reboot"} << QStringList{"1000 worker after 0 actions"};
    QTest::newRow("exit") << 2 << QStringList{"exit 0"} << QStringList{};
    QTest::newRow("time") << 3 << QStringList{"clock_settime", "hwclock --systohc", "reboot"}
                          << QStringList{"1000 worker after 2 actions"};
}

void TestWizardParaWidget::leavingActions()
{
    QFETCH(int, which);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, pauses);
    makeScreen(1920, 1080, 1, 0);
    SystemActions::clearRecorded();
    QStringList paused;
    QMutex pausedLock;
    LongWork::setPauseHook([&](int ms) {
        const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        const qsizetype done = SystemActions::recorded().size();
        QMutexLocker lock(&pausedLock);
        paused << QStringLiteral("%1 %2 after %3 actions").arg(ms).arg(gui ? "gui" : "worker").arg(done);
    });
    int asked = 0;
    // Yes to every question but the shut-down's restart question.
    BoxHook::setAnswer([&](QDialog*, const QString& m) {
        ++asked;
        return m == LanStr(293) ? 0 : 1;
    });
    const int lan = gLan;
    if (which == 0)
        screen->SlotShutDown();
    else if (which == 1)
        screen->SlotChangeLan();
    else if (which == 2)
        screen->SlotExit();
    else
        screen->SlotModifyTime();
    LongWork::setPauseHook({});
    QCOMPARE(paused, pauses);
    QStringList recorded = SystemActions::recorded();
    if (which == 3 && !recorded.isEmpty())
        recorded[0] = recorded[0].section(' ', 0, 0); // the clock's value is the time of the test
    QCOMPARE(recorded, actions);
    // The databases were closed before the restart or the power-off.
    if (which != 2)
        QVERIFY(!QSqlDatabase::database(WizardPara::kConnection, false).isOpen());
    QVERIFY(QSqlDatabase::database(WizardPara::kConnection).isOpen());
    QVERIFY(!screen->isVisible());
    if (which == 1) {
        QCOMPARE(gLan, 1 - lan);
        gLan = lan;
    }
    QVERIFY(asked >= 1);
}

void TestWizardParaWidget::screenshots_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("lan");
    QTest::addColumn<int>("type");
    for (int type : {0, 4}) {
        for (int lan : {0, 1}) {
            QTest::addRow("1024 %s %s", lan ? "en" : "zh", type ? "multi" : "standard") << 1024 << 768 << lan << type;
            QTest::addRow("1920 %s %s", lan ? "en" : "zh", type ? "multi" : "standard") << 1920 << 1080 << lan << type;
        }
    }
}

// Each page with every widget it can show (factory parameters, the link, the
// screen sound on), drawn where it stands on the screen, and the camera page
// in simple display. Also checks what a picture would show wrong: a widget
// outside the screen, two visible widgets overlapping.
void TestWizardParaWidget::screenshots()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, lan);
    QFETCH(int, type);
    gpWPara->showFactoryParams = 1;
    gpWPara->cntNetEnable = 1;
    gpWPara->screenSound = 1;
    gpWPara->machineTypePending = type;
    makeScreen(w, h, lan, type, 8);
    screen->cntNetShown = true;
    const QString dir = QDir(qEnvironmentVariable("MM_BUILD_DIR", QDir::tempPath())).filePath("screenshots/settings");
    QVERIFY(QDir().mkpath(dir));
    const QString tag = QString("%1x%2_%3_%4").arg(w).arg(h).arg(lan ? "en" : "zh", type ? "multi" : "standard");
    const auto shoot = [&](const QString& name) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(QColor(0x30, 0x30, 0x30));
        QPainter p(&picture);
        p.drawPixmap(0, 0, window->grab());
        p.end();
        QVERIFY(picture.save(QDir(dir).filePath(name + "_" + tag + ".png")));
    };
    const char* names[6] = {"common", "camera", "network", "io", "advanced", "record"};
    for (int page = 0; page <= 5; ++page) {
        screen->curPage = page;
        if (page == SettingsPage::InputOutput)
            screen->cmbMachineType->setCurrentIndex(type == 4 ? 4 : 1);
        screen->DoChangePage();
        shoot(QString("settings_%1_%2").arg(page).arg(names[page]));
        QStringList problems;
        QList<QWidget*> shown;
        for (QObject* o : screen->children()) {
            auto* wd = qobject_cast<QWidget*>(o);
            if (!wd || wd->objectName().isEmpty() || !wd->isVisible())
                continue;
            if (!screen->rect().contains(wd->geometry()))
                problems << wd->objectName() + " outside";
            for (QWidget* other : shown) {
                if (other->geometry().intersects(wd->geometry()))
                    problems << wd->objectName() + " overlaps " + other->objectName();
            }
            shown << wd;
        }
        // Captions keep at least their size; one is cut only where its box already
        // reaches the next control on its row or the edge of its column.
        for (QWidget* wd : shown) {
            auto* c = qobject_cast<CheckBox*>(wd);
            if (!c)
                continue;
            if (c->font().pixelSize() < (w > 1024 ? 28 : 14))
                problems << c->objectName() + " caption at " + QString::number(c->font().pixelSize());
            if (c->shownText() == c->text())
                continue;
            int end = c->x() < screen->width() / 2 ? screen->width() / 2 + 20 : screen->width() - 5;
            for (QWidget* o : shown) {
                if (o != c && o->x() > c->x() && o->y() < c->y() + c->height() && o->y() + o->height() > c->y())
                    end = qMin(end, o->x() - 5);
            }
            if (c->x() + c->width() < end)
                problems << c->objectName() + " cut with room to spare";
        }
        QVERIFY2(problems.isEmpty(), qPrintable(names[page] + QString(": ") + problems.join("; ")));
    }
    screen->curPage = SettingsPage::Camera;
    screen->DoChangePage();
    screen->SlotChangeShowMode();
    shoot("settings_1_camera_simple");
}

QTEST_MAIN(TestWizardParaWidget)
#include "tst_wizardparawidget.moc"
