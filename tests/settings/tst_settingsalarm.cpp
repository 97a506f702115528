// The settings screen's questions left open while the machine runs beneath
// them: the main window with the settings screen, the IO board on a
// pseudo-terminal and simulated cameras. An alarm stop that begins while
// "save the system parameter?", the touch calibration's question or "restore
// the camera's defaults?" waits hides the screen; the question closes itself
// as a NO, so a YES pressed after it does nothing.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/logcapture.h"
#include "cycle/cyclerig.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/window/screenfactory.h"
#include "platform/simcamera.h"
#include "settings/settingsscreens.h"
#include "settings/wizardparawidget.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/colorbutton.h"

#include <QTimer>
#include <QtTest>

class TestSettingsAlarm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        CycleRig::board();
    }
    void saveQuestionClosedByAnAlarmStop();
    void actionQuestionClosedByAnAlarmStop_data();
    void actionQuestionClosedByAnAlarmStop();
};

void TestSettingsAlarm::saveQuestionClosedByAnAlarmStop()
{
    SettingsScreens screens;
    CycleRig::Options o;
    o.screens = &screens;
    o.edit = CycleRig::cavityOnly;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    LogCapture log;

    w.show();
    w.userLevel = UserLevel::Advanced;
    w.SlotSystemPara();
    auto* screen = qobject_cast<WizardParaWidget*>(w.wizardParaWidget);
    QVERIFY(screen && screen->isVisible());
    const int count = gpWPara->multiDetectCount;
    gpWParaBak->multiDetectCount = count + 1; // an edit of the screen

    bool asked = false, openAtYes = false;
    BoxHook::setAnswer([&](QDialog* box, const QString& message) {
        if (message != LanStr(234))
            return 1;
        asked = true;
        // A flawed mould while the operator thinks: the alarm stop.
        rig.yesUnderNewAlarmStop(box, &openAtYes);
        return box->QDialog::exec();
    });
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    BoxHook::setAnswer(1);

    QVERIFY(asked);
    QCOMPARE(w.cycle().state().showState, int(ShowState::AlarmStop));
    QVERIFY(!screen->isVisible());
    QCOMPARE(gpWPara->multiDetectCount, count);
    QCOMPARE(rig.newRecords(), QStringList{CycleRig::alarmLine({0})});
    QCOMPARE(rig.outputs() & 1, 1);
    QVERIFY(!openAtYes);
    QCOMPARE(log.matching(QStringLiteral("the settings screen without an alarm stop ended while it was open")).size(), 1);
    ScreenFactory::install(nullptr);
}

void TestSettingsAlarm::actionQuestionClosedByAnAlarmStop_data()
{
    QTest::addColumn<QByteArray>("sdk");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("question");
    // What the action would leave in the system actions or the camera calls.
    QTest::addColumn<QStringList>("traces");
    QTest::newRow("touch calibration: no tool, no reboot")
        << QByteArray("mindvision") << QByteArray("btnPageAdvanced") << QByteArray("btnCalibration") << 459
        << QStringList{"./tsc", "reboot"};
    QTest::newRow("camera defaults: no factory set, no DHCP")
        << QByteArray("hikvision") << QByteArray("btnPageCamera") << QByteArray("btnRestoreCamera") << 527
        << QStringList{"UserSetLoad", "SetIpConfig"};
}

void TestSettingsAlarm::actionQuestionClosedByAnAlarmStop()
{
    QFETCH(QByteArray, sdk);
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, button);
    QFETCH(int, question);
    QFETCH(QStringList, traces);
    SettingsScreens screens;
    CycleRig::Options o;
    o.screens = &screens;
    o.sdk = sdk.constData();
    o.edit = CycleRig::cavityOnly;
    CycleRig rig(o);
    MoJuWizard& w = rig.win();
    LogCapture log;

    w.show();
    w.SlotSystemPara();
    auto* screen = qobject_cast<WizardParaWidget*>(w.wizardParaWidget);
    QVERIFY(screen && screen->isVisible());
    w.userLevel = UserLevel::Advanced; // logged in for the administrator's pages
    auto* pageButton = screen->findChild<ColorButton*>(QString::fromLatin1(page));
    QVERIFY(pageButton);
    QTest::mouseClick(pageButton, Qt::LeftButton);
    auto* action = screen->findChild<ColorButton*>(QString::fromLatin1(button));
    QVERIFY(action && action->isVisible());
    SystemActions::clearRecorded();
    SimCamera::instance().clearCalls();

    bool asked = false, openAtYes = false;
    BoxHook::setAnswer([&](QDialog* box, const QString& message) {
        if (message != LanStr(question))
            return 1;
        asked = true;
        rig.yesUnderNewAlarmStop(box, &openAtYes);
        return box->QDialog::exec();
    });
    QTest::mouseClick(action, Qt::LeftButton);
    BoxHook::setAnswer(1);

    QVERIFY(asked);
    QCOMPARE(w.cycle().state().showState, int(ShowState::AlarmStop));
    QVERIFY(!screen->isVisible());
    QVERIFY(!openAtYes);
    QCOMPARE(rig.outputs() & 1, 1);
    QCOMPARE(rig.newRecords(), QStringList{CycleRig::alarmLine({0})});
    const QString done = (SystemActions::recorded() + SimCamera::instance().calls()).join('\n');
    for (const QString& t : traces)
        QVERIFY2(!done.contains(t), qPrintable(done));
    QCOMPARE(log.matching(QStringLiteral("the settings screen without an alarm stop ended while it was open")).size(),
             1);
    ScreenFactory::install(nullptr);
}

QTEST_MAIN(TestSettingsAlarm)
#include "tst_settingsalarm.moc"
