/*
 * Two table-driven checks of rules that need no window, camera or I/O. The first picks the camera
 * to show from a list of OK flags, the second decides whether an action is allowed from the stored
 * parameters, a password result and the door state.
 */
#include "base/types.h"
#include "setup/alarmrules.h"
#include "store/wizardpara.h"

#include <QtTest>

using Flags = std::vector<bool>;
// Lets the flag vector travel through QVariant, which addColumn() and QFETCH() need.
Q_DECLARE_METATYPE(Flags)

class TestAlarmRules : public QObject
{
    Q_OBJECT
private slots:
    void nextNgCamera_data();
    void nextNgCamera();
    void gate_data();
    void gate();
};

void TestAlarmRules::nextNgCamera_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<Flags>("ok");
    QTest::addColumn<int>("next");
    // Camera 0 is NG too, but the search starts at the shown camera, so 1 stays.
    QTest::newRow("shown is NG") << 1 << Flags{false, false, true} << 1;
    QTest::newRow("step on") << 1 << Flags{true, true, false} << 2;
    // From 2, which is OK, the search passes the end and finds 0.
    QTest::newRow("wraps") << 2 << Flags{false, true, true} << 0;
    QTest::newRow("none NG") << 1 << Flags{true, true, true} << 1;
}

void TestAlarmRules::nextNgCamera()
{
    QFETCH(int, shown);
    QFETCH(Flags, ok);
    QFETCH(int, next);
    QCOMPARE(AlarmRules::NextNgCamera(shown, ok), next);
}

void TestAlarmRules::gate_data()
{
    QTest::addColumn<bool>("psw");
    QTest::addColumn<int>("password");
    QTest::addColumn<bool>("doorRule");
    QTest::addColumn<bool>("doorOpened");
    QTest::addColumn<int>("gate");
    QTest::newRow("free") << false << 0 << false << false << int(AlarmRules::Allowed);
    // The door is open here, so only the password can refuse.
    QTest::newRow("password refused") << true << 0 << true << true << int(AlarmRules::PasswordRefused);
    QTest::newRow("password given") << true << 2 << false << false << int(AlarmRules::Allowed);
    QTest::newRow("door not opened") << false << 0 << true << false << int(AlarmRules::DoorNotOpened);
    // Both rules refuse; the password is the one reported.
    QTest::newRow("refused before the door") << true << 0 << true << false << int(AlarmRules::PasswordRefused);
    QTest::newRow("door opened") << true << 1 << true << true << int(AlarmRules::Allowed);
}

void TestAlarmRules::gate()
{
    QFETCH(bool, psw);
    QFETCH(int, password);
    QFETCH(bool, doorRule);
    QFETCH(bool, doorOpened);
    QFETCH(int, gate);
    WizardPara p;
    p.pswNoDetect = psw;
    p.doorClearsAlarm = doorRule;
    QCOMPARE(AlarmRules::NeedsPassword(p), psw);
    QCOMPARE(int(AlarmRules::Check(p, password, doorOpened)), gate);
}

QTEST_GUILESS_MAIN(TestAlarmRules)
#include "tst_alarmrules.moc"
