// The settings screen's buttons as the program wires them: the real main
// window in a fresh working folder with the program's screens, two
// simulated cameras, every box answered by the test. Each button reaches
// its flow (record lines, files, the system actions recorded, never carried
// out), the two dialogs the screen hands over to come back or lead on, and
// start-up runs a program update's script only when it is the verified one.

#include "app/appwiring.h"
#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/testfolder.h"
#include "cycle/statistics/countfile.h"
#include "cycle/files/cycleassets.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/records/operationrecord.h"
#include "cycle/windowrig.h"
#include "link/network.h"
#include "platform/simcamera.h"
#include "settings/customionamewidget.h"
#include "settings/filecopy.h"
#include "settings/widgetchangecamera.h"
#include "settings/wizardparawidget.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/editbox.h"
#include "ui/editip.h"
#include "ui/skin.h"
#include "vision/cameraglobals.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <QSqlTableModel>
#include <QTableView>
#include <QtTest>
#include <functional>
#include <memory>

using WindowRig::records;

class TestSettingsWiring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startupUpdate_data();
    void startupUpdate();
    void maintenanceButtons_data();
    void maintenanceButtons();
    void parameterGroups();
    void recordPage();
    void renumberingLeadsToPowerOff_data();
    void renumberingLeadsToPowerOff();
    void ioNamesComeBack();
    void networkPage();
    void screenshots_data();
    void screenshots();

private:
    // A fresh working folder and the main window on it; `before` runs
    // after the folder is laid out and before the window starts.
    void start(const std::function<void()>& before = {});
    WizardParaWidget* open();
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<MoJuWizard> win;
    std::unique_ptr<CNT_Net> net;
    // Answer of every box; the texts listed in `no` are answered 0.
    QStringList no;
};

void TestSettingsWiring::initTestCase()
{
    FillTextTable();
    CreateGlobalMutexes();
    AppWiring::install();
}

void TestSettingsWiring::start(const std::function<void()>& before)
{
    folder = std::make_unique<TestFolder>();
    QVERIFY(WindowRig::layOut(*folder, 2));
    SystemActions::clearRecorded();
    no.clear();
    BoxHook::setAnswer([this](QDialog*, const QString& text) { return no.contains(text) ? 0 : 1; });
    if (before)
        before();
    win = std::make_unique<MoJuWizard>();
    win->show();
    gLan = 1;
}

void TestSettingsWiring::cleanup()
{
    WindowRig::release(win);
    gpNet = nullptr;
    net.reset();
    folder.reset();
}

WizardParaWidget* TestSettingsWiring::open()
{
    win->userLevel = UserLevel::Advanced;
    win->SlotSystemPara();
    // Opening drops the level; the administrator logs in again.
    win->userLevel = UserLevel::Advanced;
    auto* screen = qobject_cast<WizardParaWidget*>(win->wizardParaWidget);
    if (screen && !screen->chkDefectAlgo->isChecked())
        screen->chkDefectAlgo->setChecked(true);
    return screen;
}

// A pending "update.sh" with the verified-update record as the update
// function leaves it (the script's SHA-256), a record of another script,
// or none.
void TestSettingsWiring::startupUpdate_data()
{
    QTest::addColumn<QString>("record");   // "match", "other" or "none"
    QTest::addColumn<bool>("runs");
    QTest::newRow("verified") << "match" << true;
    QTest::newRow("record of another script") << "other" << false;
    QTest::newRow("no record") << "none" << false;
}

void TestSettingsWiring::startupUpdate()
{
    QFETCH(QString, record);
    QFETCH(bool, runs);
    start([&] {
        folder->write("update.sh", "#!/bin/sh\necho updated\n");
        folder->write("other.sh", "#!/bin/sh\nrm -rf /\n");
        const QByteArray hash = FileCopy::sha256(record == "other" ? "other.sh" : "update.sh");
        if (record != "none")
            folder->write("newupdate.verified", "archive 00\nscript " + hash + "\n");
    });
    QCOMPARE(SystemActions::recorded().contains("/bin/sh ./update.sh"), runs);
    QVERIFY(!QFile::exists("update.sh"));
    QVERIFY(!QFile::exists("newupdate.verified"));
}

// Each maintenance and leaving button runs its flow: the record line it
// writes and the system actions it asks for, in order, recorded and never
// carried out; before a reboot or power-off the databases are closed.
void TestSettingsWiring::maintenanceButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("declined");   // texts answered NO
    QTest::addColumn<int>("recordEntry");        // -1: no record line
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("reset count") << "btnResetCount" << QStringList{} << 255 << QStringList{};
    QTest::newRow("calibration, 4 points") << "btnCalibration" << QStringList{} << -1
                                           << QStringList{"./tsc 4", "reboot"};
    QTest::newRow("calibration declined") << "btnCalibration" << QStringList{LanStr(459)} << -1 << QStringList{};
    QTest::newRow("export, no stick, not inserted") << "btnExportData" << QStringList{LanStr(320)} << -1
                                                    << QStringList{};
    QTest::newRow("update, no stick, not inserted") << "btnUpdateApp" << QStringList{LanStr(320)} << -1
                                                    << QStringList{};
    QTest::newRow("shut down, power off") << "btnShutDown" << QStringList{LanStr(293)} << 292
                                          << QStringList{"init 0"};
    QTest::newRow("shut down, restart") << "btnShutDown" << QStringList{} << 292 << QStringList{"reboot"};
    QTest::newRow("shut down declined") << "btnShutDown" << QStringList{LanStr(291)} << -1 << QStringList{};
    QTest::newRow("language") << "btnLanguage" << QStringList{} << 319 << QStringList{"reboot"};
    QTest::newRow("exit") << "btnExit" << QStringList{} << 295 << QStringList{"exit 0"};
    QTest::newRow("time") << "btnModifyTime" << QStringList{} << 401
                          << QStringList{"clock_settime", "hwclock --systohc", "reboot"};
}

void TestSettingsWiring::maintenanceButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, declined);
    QFETCH(int, recordEntry);
    QFETCH(QStringList, actions);
    start();
    gAllNum[0] = 7;
    gFailNum[1] = 3;
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    auto* b = screen->findChild<ColorButton*>(button);
    QVERIFY(b);
    no = declined;
    const QStringList before = records();
    const QString line = recordEntry < 0 ? QString() : LanStr(recordEntry);   // before a language change
    SystemActions::clearRecorded();
    QTest::mouseClick(b, Qt::LeftButton);
    QStringList recorded = SystemActions::recorded();
    // Only what the flow itself asks for (the stick search may list mounts).
    recorded.erase(std::remove_if(recorded.begin(), recorded.end(),
                                  [](const QString& a) { return a.startsWith("mount") || a.startsWith("umount"); }),
                   recorded.end());
    for (QString& a : recorded)
        if (a.startsWith("clock_settime"))
            a = "clock_settime"; // its value is the time of the test
    QCOMPARE(recorded, actions);
    if (actions.contains("reboot") || actions.contains("init 0")) {
        QVERIFY(!QSqlDatabase::database(WizardPara::kConnection, false).isOpen());
        QVERIFY(!QSqlDatabase::database(OperationRecord::kConnection, false).isOpen());
    }
    const QStringList after = records();
    if (button == "btnLanguage")
        QCOMPARE(gLan, 0);
    if (recordEntry < 0) {
        QCOMPARE(after, before);
    } else {
        QVERIFY(after.size() > before.size());
        QVERIFY2(after.mid(before.size()).contains(line), qPrintable(after.join("|")));
    }
    if (button == "btnResetCount") {
        QCOMPARE(gAllNum[0], 0);
        QCOMPARE(gFailNum[1], 0);
    }
}

// Back up under a typed name, the list shows it; restore records the line
// and reboots; delete removes folder and item; "default" stays.
void TestSettingsWiring::parameterGroups()
{
    start();
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    screen->SlotToAdvance();
    QCOMPARE(screen->curPage, int(SettingsPage::Advanced));
    screen->editGroupName->setText("night shift");
    QTest::mouseClick(screen->btnGroupBackup, Qt::LeftButton);
    QVERIFY(QFile::exists("paraGroup/night shift/PARAM.db"));
    const int index = screen->cmbGroups->findText("night shift");
    QVERIFY(index >= 0);

    screen->cmbGroups->setCurrentIndex(index);
    QCOMPARE(screen->editGroupName->text(), QString("night shift"));
    SystemActions::clearRecorded();
    QTest::mouseClick(screen->btnGroupRestore, Qt::LeftButton);
    QCOMPARE(SystemActions::recorded(), QStringList{"reboot"});
    QVERIFY(records().contains(LanStr(286).arg("night shift")));

    screen->cmbGroups->setCurrentIndex(screen->cmbGroups->findText("night shift"));
    QTest::mouseClick(screen->btnGroupDelete, Qt::LeftButton);
    QVERIFY(!QFileInfo::exists("paraGroup/night shift"));
    QCOMPARE(screen->cmbGroups->findText("night shift"), -1);
}

// "Op-Record": today first, the archives newest first, today's table holds
// the live record, newest line first.
void TestSettingsWiring::recordPage()
{
    start();
    folder->write("RECORD/2026-01-02.db", "");
    folder->write("RECORD/2026-03-04.db", "");
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    screen->SlotToAdvance();
    win->InsertRecord("the last line");
    QTest::mouseClick(screen->btnRecord, Qt::LeftButton);
    QCOMPARE(screen->curPage, int(SettingsPage::Record));
    QVERIFY(screen->tableRecord->isVisible());
    QStringList days;
    for (int i = 0; i < screen->listRecordDays->count(); ++i)
        days << screen->listRecordDays->item(i)->text();
    QCOMPARE(days, (QStringList{QDate::currentDate().toString("yyyy-MM-dd"), "2026-03-04", "2026-01-02"}));
    QVERIFY(screen->recordModel);
    QCOMPARE(screen->tableRecord->model(), screen->recordModel);
    QStringList shown;
    for (int r = 0; r < screen->recordModel->rowCount(); ++r) {
        shown << screen->recordModel->index(r, 2).data().toString();
        if (r > 0)
            QVERIFY(screen->recordModel->index(r - 1, 0).data().toString() >=
                    screen->recordModel->index(r, 0).data().toString());
    }
    QStringList live = records();
    std::sort(shown.begin(), shown.end());
    std::sort(live.begin(), live.end());
    QCOMPARE(shown, live);
    QVERIFY(live.contains("the last line"));
}

// "reordering" hides the screen with the camera edit kept and shows the
// renumbering dialog; its Confirm stores the serials and asks the power-off
// question. Declined there, the camera gets its applied exposure back.
void TestSettingsWiring::renumberingLeadsToPowerOff_data()
{
    QTest::addColumn<bool>("powerOff");
    QTest::newRow("power off") << true;
    QTest::newRow("declined") << false;
}

void TestSettingsWiring::renumberingLeadsToPowerOff()
{
    QFETCH(bool, powerOff);
    start();
    WizardParaWidget* screen = open();
    QVERIFY(screen && gCameraOpen[0]);
    auto* dialog = qobject_cast<WidgetChangeCamera*>(win->cameraRenumberingDialog());
    QVERIFY(dialog);
    screen->SlotToCamera();
    const int applied = gpWPara->exposeTime[0];
    const int tuned = applied == 50 ? 60 : 50;
    screen->boxExposure->setValue(tuned);
    SimCamera::instance().clearCalls();
    QTest::mouseClick(screen->btnReorder, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QVERIFY(dialog->isVisible());
    QCOMPARE(gpWParaBak->exposeTime[0], tuned);
    QVERIFY(SimCamera::instance().callsMatching("CameraSetExposureTime MV0000001").isEmpty());

    dialog->combo(0)->setCurrentIndex(1);
    dialog->combo(1)->setCurrentIndex(0);
    if (!powerOff)
        no << LanStr(291);
    no << LanStr(293);
    SystemActions::clearRecorded();
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(BoxHook::messages().contains(LanStr(291)));
    if (powerOff) {
        QCOMPARE(SystemActions::recorded(), QStringList{"init 0"});
        QCOMPARE(gpWPara->exposeTime[0], tuned);
    } else {
        QCOMPARE(SystemActions::recorded(), QStringList{});
        const QStringList calls = SimCamera::instance().callsMatching("CameraSetExposureTime MV0000001");
        QVERIFY(!calls.isEmpty());
        QCOMPARE(calls.last(), QString("CameraSetExposureTime MV0000001 %1").arg(applied * 1000));
    }
}

// "IO name" hides the screen and shows the IO function dialog; its Confirm
// writes the edit copy and brings the screen back.
void TestSettingsWiring::ioNamesComeBack()
{
    start();
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    auto* dialog = qobject_cast<CustomIONameWidget*>(win->ioNamesDialog());
    QVERIFY(dialog);
    QVERIFY(!dialog->isVisible());
    QTest::mouseClick(screen->btnIOName, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QVERIFY(dialog->isVisible());
    const int function = gpWParaBak->inputFunction[2] == 5 ? 6 : 5;
    dialog->inputCombo(2)->setCurrentIndex(function);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(screen->isVisible());
    QCOMPARE(gpWParaBak->inputFunction[2], function);
}

// The Network page lists the cards of the edited snapshot; choosing one
// shows its addresses and whether it carries the link; a typed address goes
// into the snapshot; only a press on the link-card box changes the link card.
void TestSettingsWiring::networkPage()
{
    start([&] {
        net = std::make_unique<CNT_Net>();
        gpNet = net.get();
    });
    net->netCard.interfaces = {{"eth0", {"10.1.1.5", "255.255.0.0", "10.1.1.1"}},
                               {"eth1", {"192.168.3.7", "255.255.255.0", "192.168.3.1"}}};
    net->netCard.macs = {{"eth1", "00:11:22:33:44:55"}};
    net->netCard.hostName = "press-7";
    gpWPara->cntNetEnable = 1;
    WizardPara::setText(gpWPara->cntNetCard, QString("eth1"));
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    screen->SlotToNetwork();
    QCOMPARE(screen->curPage, int(SettingsPage::Network));
    QCOMPARE(screen->cmbCard->count(), 2);
    QCOMPARE(screen->cmbCard->itemText(0), QString("eth0"));
    QCOMPARE(screen->ipAddress->getTextIP(), QString("10.1.1.5"));
    QVERIFY(!screen->chkUseCard->isChecked());
    QCOMPARE(screen->editHostName->text(), QString("press-7"));
    QVERIFY(screen->chkUseCard->isVisible());

    screen->cmbCard->setCurrentIndex(1);
    QCOMPARE(screen->ipGateway->getTextIP(), QString("192.168.3.1"));
    QCOMPARE(screen->macText, QString("00:11:22:33:44:55"));
    QVERIFY(screen->chkUseCard->isChecked());
    QCOMPARE(WizardPara::text(gpWParaBak->cntNetCard), QString("eth1"));

    screen->ipAddress->setTextIP("192.168.3.9");
    QCOMPARE(net->netCardBak.interfaces["eth1"][0], QString("192.168.3.9"));

    screen->cmbCard->setCurrentIndex(0);
    screen->chkUseCard->click();
    QCOMPARE(WizardPara::text(gpWParaBak->cntNetCard), QString("eth0"));
    screen->chkUseCard->click();
    QCOMPARE(WizardPara::text(gpWParaBak->cntNetCard), QString("null"));

    screen->chkCntNet->click();
    QVERIFY(!screen->chkUseCard->isVisible());
    QVERIFY(!screen->btnTestConnection->isVisible());
    screen->chkCntNet->click();
    QVERIFY(screen->btnTestConnection->isVisible());
}

void TestSettingsWiring::screenshots_data()
{
    QTest::addColumn<int>("lan");
    QTest::newRow("zh") << 0;
    QTest::newRow("en") << 1;
}

// The pages and dialogs the wiring fills, as the operator sees them over the
// main window: the Network page with two cards, the Record page with the
// day's lines, the IO function dialog and the renumbering dialog. Written
// to $MM_BUILD_DIR/screenshots/settings/ at the size of the screen.
void TestSettingsWiring::screenshots()
{
    QFETCH(int, lan);
    start([&] {
        WindowRig::editParameters([&](WizardPara& p) {
            gLan = lan;
            p.cntNetEnable = 1;
            p.showFactoryParams = 1;
        });
        net = std::make_unique<CNT_Net>();
        gpNet = net.get();
    });
    gLan = lan;
    net->netCard.interfaces = {{"eth0", {"10.1.1.5", "255.255.0.0", "10.1.1.1"}},
                               {"wlan0", {"192.168.3.7", "255.255.255.0", "192.168.3.1"}}};
    net->netCard.macs = {{"eth0", "00:11:22:33:44:55"}};
    net->netCard.hostName = "press-7";
    for (int i = 0; i < 5; ++i)
        win->InsertRecord(QStringLiteral("Modify the system parameters, filter Size is changed from %1 to %2").arg(i).arg(i + 1));
    const QString dir = QDir(qEnvironmentVariable("MM_BUILD_DIR", QDir::tempPath())).filePath("screenshots/settings");
    QVERIFY(QDir().mkpath(dir));
    const auto shoot = [&](const QString& name) {
        QCoreApplication::processEvents();
        QVERIFY(win->grab().save(
            QDir(dir).filePath(QString("wired_%1_%2x%3_%4.png").arg(name).arg(gShowW).arg(gShowH).arg(lan ? "en" : "zh"))));
    };
    WizardParaWidget* screen = open();
    QVERIFY(screen);
    screen->SlotToNetwork();
    shoot("network");
    screen->SlotToRecord();
    QVERIFY(screen->recordModel && screen->recordModel->rowCount() >= 5);
    shoot("record");
    screen->SlotShowCustomIONameWidget();
    QVERIFY(win->ioNamesDialog()->isVisible());
    shoot("ionames");
    qobject_cast<CustomIONameWidget*>(win->ioNamesDialog())->accept();
    QVERIFY(screen->isVisible());
    // The update's file dialog on a stick holding one archive.
    folder->write("root/proc/mounts", "/dev/sdb1 /opt vfat rw 0 0\n");
    folder->write("root/opt/update-2026.tar.gz", "x");
    bool shown = false;
    QTimer::singleShot(300, this, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            QVERIFY(dialog->grab().save(QDir(dir).filePath(
                QString("wired_updatefile_%1x%2_%3.png").arg(gShowW).arg(gShowH).arg(lan ? "en" : "zh"))));
            dialog->reject();
        }
    });
    screen->SlotUpdateApp();
    QVERIFY(shown);
    QCOMPARE(SystemActions::recorded().contains("reboot"), false);

    screen->SlotTuneCamera();
    QVERIFY(win->cameraRenumberingDialog()->isVisible());
    shoot("renumbering");
}

QTEST_MAIN(TestSettingsWiring)
#include "tst_settingswiring.moc"
