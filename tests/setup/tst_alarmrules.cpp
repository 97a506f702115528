#include "base/types.h"
#include "setup/alarmrules.h"
#include "store/wizardpara.h"

#include <QtTest>

using Flags = std::vector<bool>;
Q_DECLARE_METATYPE(Flags)

class TestAlarmRules : public QObject
{
    Q_OBJECT
private slots:
    void withheld_data();
    void withheld();
    void reCheckMask();
    void nextNgCamera_data();
    void nextNgCamera();
    void gate_data();
    void gate();
};

void TestAlarmRules::withheld_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("detections");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("output");
    const int std = MachineType::Standard, two = MachineType::TwoColor, multi = MachineType::MultiDetect;
    const int clamp = OutputIndex::Clamp, ejector = OutputIndex::Ejector;
    QTest::newRow("standard cavity: clamp") << std << 1 << 2 << "" << clamp;
    QTest::newRow("standard cavity, cut clamp on") << std << 1 << 2 << "cutClamp" << -1;
    QTest::newRow("standard product: ejector") << std << 0 << 2 << "" << ejector;
    QTest::newRow("product, no ejector control") << std << 0 << 2 << "noEjector" << -1;
    QTest::newRow("product, NG ejector pulse") << std << 0 << 2 << "pulse" << -1;
    QTest::newRow("product, cut ejector") << std << 0 << 2 << "cutEjector" << -1;
    QTest::newRow("two-colour detection 3: clamp") << two << 3 << 4 << "" << clamp;
    QTest::newRow("two-colour detection 2: ejector") << two << 2 << 4 << "" << ejector;
    QTest::newRow("multi middle: none") << multi << 2 << 5 << "" << -1;
    QTest::newRow("multi last: clamp") << multi << 4 << 5 << "" << clamp;
}

void TestAlarmRules::withheld()
{
    QFETCH(int, type);
    QFETCH(int, d);
    QFETCH(int, detections);
    QFETCH(QString, setting);
    QFETCH(int, output);
    WizardPara p;
    p.cutClampOnCavityAlarm = setting == "cutClamp";
    p.productNoEjectorControl = setting == "noEjector";
    p.ngEjectorPulseNoAlarm = setting == "pulse";
    p.cutEjectorOnProductAlarm = setting == "cutEjector";
    QCOMPARE(AlarmRules::WithheldOutput(AlarmRules::ChainOf(type, d, detections), p), output);
}

void TestAlarmRules::reCheckMask()
{
    QCOMPARE(AlarmRules::ReCheckMask(3, Flags{false, true, false}, true), 0b101);
    QCOMPARE(AlarmRules::ReCheckMask(3, Flags{false, false, false}, false), 0);
    QCOMPARE(AlarmRules::ReCheckMask(2, Flags{false, false, true}, true), 0b11);
}

void TestAlarmRules::nextNgCamera_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<Flags>("ok");
    QTest::addColumn<int>("next");
    QTest::newRow("shown is NG") << 1 << Flags{false, false, true} << 1;
    QTest::newRow("step on") << 1 << Flags{true, true, false} << 2;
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
    QTest::newRow("password refused") << true << 0 << true << true << int(AlarmRules::PasswordRefused);
    QTest::newRow("password given") << true << 2 << false << false << int(AlarmRules::Allowed);
    QTest::newRow("door not opened") << false << 0 << true << false << int(AlarmRules::DoorNotOpened);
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
