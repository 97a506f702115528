/*
 * Checks the way of the settings between the sysparam table and a WizardPara. A test lays out both
 * databases with a Stores object, loads a record and compares its fields; the saving tests then
 * write the record and read the table back. Stores has to exist before the load and outlive the
 * last read, since it opens and closes the connections. Loading also sets process-wide values,
 * which Stores resets for each test. The rows of one full device are the base, with some replaced
 * or dropped per case.
 */
#include "base/globals.h"
#include "store/startupstores.h"
#include "base/texttable.h"
#include "store/newdatabase.h"
#include "common/testfolder.h"
#include "store/passwordhash.h"
#include "store/serialstore.h"
#include "store/wizardpara.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <cstring>
#include <functional>

using Rows = QList<QPair<QString, QString>>;
using Ints = QVector<int>;
Q_DECLARE_METATYPE(Ints)

namespace {

// Every row as a device in the field wrote it (distinct values, a clear
// password of the old firmware, Chinese link texts).
const Rows kOldDevice = {
    {"trigInDelay", "5 10 15 20 25 30 35 40"},
    {"exposeTime", "800 900 1000 1100"},
    {"sharp", "1 2 3 4"},
    {"contrast", "101 102 103 104"},
    {"adjustPlus", "40 41 42 43"},
    {"numFailDetect", "3 1 1 0 1 1 0 1"},
    {"numAllDetect", "110 111 112 113 114 115 116 117"},
    {"isPswUsed", "1"},
    {"password", "Secret-77"},
    {"system1", "1 1 1 0 1 1 5 2 20 1"},
    {"system2", "1 12 4 30 8 9 1 1 1 1 1 1 1 2 500 600 15 120"},
    {"system3", "3 1 3 1 1 1 1 1 300 1 1"},
    {"system4", "1 192 168 1 20 255 255 255 0 192 168 1 1 5 500"},
    {"system5", "1200 1300 44 45 5 6 105 106 1 30 1 1"},
    {"system6", "1400 1500 46 47 7 8 107 108 3 1 1 77"},
    {"system7", "2 1 1 1 0 0 1 1 1 1 1 80 1 1 0 0 0 0 1 1"},
    {"system8", "4 0 1 2 3 4 5 6 7 0 1 2 0 1 2 0 1 1 77 77"},
    {"system9", "0 1 2 -1 3 0 0 0 77 77 77 77 77 77 77 77 77 77 77 77"},
    {"system10", "0 2 3 4 5 6 7 8 0 1 2 3 4 5 6 7 77 77 77 77"},
    {"system11", "1 0 1 0 0 0 0 0 0 1 0 1 0 0 0 0 77 77 77 77"},
    {"CntNet", "1 2 4 1 1 8 5000 20001"},
    {"CntNet_UseName", "eth0"},
    {"CntNet_MsgTechName", "张工"},
    {"CntNet_MsgTechNum", "13800000000"},
    {"CntNet_ProName", "盖子"},
    {"CntNet_Operator", "李四"},
};

// Works on a copy, so kOldDevice stays as it is. A name that is not in the list changes nothing
// and gives no error, so a misspelt one would test the unchanged rows.
Rows withRow(Rows rows, const QString& name, const QString& value)
{
    for (auto& r : rows)
        if (r.first == name)
            r.second = value;
    return rows;
}

Rows withoutRows(Rows rows, const QStringList& names)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const auto& r) { return names.contains(r.first); }),
               rows.end());
    return rows;
}

// Serves both databases, as the serial numbers are kept in a table of the same name and shape. A
// failed QVERIFY marks the test as failed but returns only from this function.
void writeTable(const QString& file, const Rows& rows)
{
    QVERIFY(NewDatabase::write(file, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        bool ok = q.exec("create table sysparam (name varchar(50), value varchar(500))");
        for (const auto& r : rows) {
            q.prepare("insert into sysparam values(?, ?)");
            q.addBindValue(r.first);
            q.addBindValue(r.second);
            // The insert stands left of the && so that it still runs after an earlier row has
            // failed; ok stays false from the first failure on.
            ok = q.exec() && ok;
        }
        return ok;
    }));
}

// name -> value of every row of "sysparam" on `connection`.
QMap<QString, QString> table(const char* connection = "dbIn")
{
    QMap<QString, QString> m;
    QSqlQuery q(QSqlDatabase::database(connection));
    q.exec("select name, value from sysparam");
    while (q.next())
        m.insert(q.value(0).toString(), q.value(1).toString());
    return m;
}

Ints ints(const int32_t* a, int n)
{
    return Ints(a, a + n);
}

// One folder with "PARAM.db" and "SN.db" open as the program opens them.
struct Stores {
    // As a member it is destroyed after the destructor's body has run, so the databases are closed
    // before the folder goes.
    TestFolder folder;
    explicit Stores(const Rows& param, const Rows& serials = {})
    {
        writeTable(folder.file("PARAM.db"), param);
        writeTable(folder.file("SN.db"), serials);
        StartupStores::openDatabases();
        // These outlive a test: loading sets the language and the detection count, and a serial
        // slot keeps its text when the stored one is refused.
        gLan = 0;
        gDNum = 0;
        std::memset(gSerialNB, 0, sizeof(gSerialNB));
    }
    ~Stores() { StartupStores::closeDatabases(); }
};

// Lets a data row name the field it checks. An unknown name gives an empty std::function, and
// calling that throws std::bad_function_call, so a new field name in repair_data needs an entry
// here.
int fieldByName(const WizardPara& p, const QString& name)
{
    static const QMap<QString, std::function<int(const WizardPara&)>> fields = {
        {"screenOffSeconds", [](const WizardPara& p) { return p.screenOffSeconds; }},
        {"motionCorrection", [](const WizardPara& p) { return p.motionCorrection; }},
        {"machineType", [](const WizardPara& p) { return p.machineType; }},
        {"machineTypePending", [](const WizardPara& p) { return p.machineTypePending; }},
        {"inputTimeout", [](const WizardPara& p) { return p.inputTimeout; }},
        {"templateCount", [](const WizardPara& p) { return p.templateCount; }},
        {"maxOffset", [](const WizardPara& p) { return p.maxOffset; }},
        {"captureSpeed", [](const WizardPara& p) { return p.captureSpeed; }},
        {"diffMultiplier", [](const WizardPara& p) { return p.diffMultiplier; }},
        {"multiDetectCount", [](const WizardPara& p) { return p.multiDetectCount; }},
        {"alarmArea", [](const WizardPara& p) { return p.alarmArea; }},
        {"filterSize", [](const WizardPara& p) { return p.filterSize; }},
        {"minSpot", [](const WizardPara& p) { return p.minSpot; }},
        {"rotationAngle", [](const WizardPara& p) { return p.rotationAngle; }},
        {"spare", [](const WizardPara& p) { return p.spare; }},
        {"gLan", [](const WizardPara&) { return gLan; }},
        {"contrast0", [](const WizardPara& p) { return p.contrast[0]; }},
        {"gamma7", [](const WizardPara& p) { return p.gamma[7]; }},
        {"moldSide", [](const WizardPara& p) { return p.moldSide; }},
        {"enableDefectAlgo", [](const WizardPara& p) { return p.enableDefectAlgo; }},
        {"autoWDR", [](const WizardPara& p) { return p.autoWDR; }},
    };
    return fields.value(name)(p);
}

} // namespace

class TestWizardPara : public QObject
{
    Q_OBJECT
private slots:
    void constructedValues();
    void everyValueLoads();
    void saveWritesTheRowsItRead();
    void repair_data();
    void repair();
    void numericRowParsing_data();
    void numericRowParsing();
    void longTextKeepsField();
    void missingRowsCreatedAsOnTheDevice();
    void clearPasswordStoredHashed();
    void newPasswordIsHashed();
    void boundSerials();
    void linkSwitchForOtherThreads();
};

// These values also matter for an incomplete file, because the fields of a missing row keep them
// when the record is loaded.
void TestWizardPara::constructedValues()
{
    WizardPara a;
    QCOMPARE(ints(a.detectEnabled, 3), Ints({0, 1, 0}));
    QCOMPARE(a.videoType, 1);
    QCOMPARE(a.videoFpsIndex, 3);
    QCOMPARE(a.productSerial, 10000);
    QCOMPARE(a.productCavities, 6);
    QCOMPARE(a.productPlanned, 1);
    QCOMPARE(a.multiDetectCount, 2);
    QCOMPARE(a.motionCorrection, 0);
    QCOMPARE(WizardPara::text(a.password), QString());
    WizardPara b = a;
    QVERIFY(a == b);
    b.vMirror[7] = 1;  // the last field counts in the whole comparison
    QVERIFY(a != b);
}

void TestWizardPara::everyValueLoads()
{
    Stores s(kOldDevice);
    WizardPara p;
    int side = -7;
    p.LoadDatafromFile(&side);

    QCOMPARE(ints(p.trigInDelay, 8), Ints({5, 10, 15, 20, 25, 30, 35, 40}));
    // The eight values come from three rows: four from exposeTime, 1200 and 1300 from system5,
    // 1400 and 1500 from system6. The next three fields are split the same way.
    QCOMPARE(ints(p.exposeTime, 8), Ints({800, 900, 1000, 1100, 1200, 1300, 1400, 1500}));
    QCOMPARE(ints(p.adjustPlus, 8), Ints({40, 41, 42, 43, 44, 45, 46, 47}));
    QCOMPARE(ints(p.sharp, 8), Ints({1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(ints(p.contrast, 8), Ints({101, 102, 103, 104, 105, 106, 107, 108}));
    QCOMPARE(ints(p.gamma, 8), Ints({110, 111, 112, 113, 114, 115, 116, 117}));
    // The first number of numFailDetect goes into both the active and the pending type; saving
    // writes the pending one.
    QCOMPARE(p.machineType, 3);
    QCOMPARE(p.machineTypePending, 3);
    QCOMPARE(p.moldSide, 1);
    QCOMPARE(Ints({p.autoExpose, p.autoWDR, p.saveProductOkRecord, p.enableBlackArea, p.enableWhiteArea,
                   p.enableSimilarity}),
             Ints({1, 0, 1, 1, 0, 1}));
    QCOMPARE(p.isPswUsed, 1);
    QCOMPARE(Ints({p.semiAuto, p.enableFirstDetect, p.cavityFollowsProduct, p.motionCorrection,
                   p.stopClampWhenStopped, p.screenSound, p.preCutClamp, p.recheckCount, p.okRecordCount,
                   p.autoGenerateArea}),
             Ints({1, 1, 1, 0, 1, 1, 5, 2, 20, 1}));
    // The language stands among the record's fields because system2 carries it, although it is
    // loaded into a global.
    QCOMPARE(Ints({p.cutEjectorWhenClamp, p.templateCount, p.minSpot, p.ngRecordCount, p.ejectorPulse,
                   p.clampPulse, p.ngEjectorPulseNoAlarm, p.cutClampTimedAfterOk, p.productNoEjectorControl,
                   p.pswNoDetect, p.pswAddTemplate, p.pswIgnoreAlarmPoint, gLan, p.spareOutputFunction,
                   p.maxOffset, p.screenOffSeconds, p.captureSpeed, p.inputTimeout}),
             Ints({1, 12, 4, 30, 8, 9, 1, 1, 1, 1, 1, 1, 1, 2, 500, 600, 15, 120}));
    QCOMPARE(Ints({p.spareInputFunction, p.doorClearsAlarm, p.diffMultiplier, p.enableDefectAlgo,
                   p.enableSpotAlgo, p.enableIgnoreArea, p.enableManualLocate, p.showAllParams,
                   p.autoLogoutSeconds, p.oneNotMold, p.doorTriggersDetect}),
             Ints({3, 1, 3, 1, 1, 1, 1, 1, 300, 1, 1}));
    QCOMPARE(p.templateAutoUpdate, 1);
    QCOMPARE(ints(p.ipAddr, 4) + ints(p.netMask, 4) + ints(p.gateway, 4),
             Ints({192, 168, 1, 20, 255, 255, 255, 0, 192, 168, 1, 1}));
    QCOMPARE(Ints({p.filterSize, p.alarmArea}), Ints({5, 500}));
    QCOMPARE(Ints({p.okNgPulses, p.rotationAngle, p.cutEjectorOnProductAlarm, p.externalTrigger}),
             Ints({1, 30, 1, 1}));
    QCOMPARE(Ints({p.debounceTime, p.doorBuzzer, p.cutClampOnCavityAlarm}), Ints({3, 1, 1}));
    QCOMPARE(Ints({p.serialPort, p.colorCamera, p.grayChannel, p.showManualSnapshot, p.noLensOptimize,
                   p.showFactoryParams, p.templateIsNg, p.volume, p.showRoiLive, p.showCavityNo,
                   p.enableWhiteCount}),
             Ints({2, 1, 1, 1, 1, 1, 1, 80, 1, 1, 1}));
    // Entries 4 to 7 are stored as 0, and the plan forces the same 0 because ngEjectorPulseNoAlarm
    // is 1 on an auto parts machine. With 1 stored there, the save test would not get its row
    // back.
    QCOMPARE(ints(p.outInitState, 9), Ints({0, 0, 1, 1, 0, 0, 0, 0, 1}));
    QCOMPARE(p.multiDetectCount, 4);
    QCOMPARE(ints(p.rowTriggerInput, 8), Ints({0, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(ints(p.rowCutMode, 8), Ints({0, 1, 2, 0, 1, 2, 0, 1}));
    QCOMPARE(p.cutEjectorTimedAfterOk, 1);
    // The -1 is a valid entry, a detection without a row, and has to pass the load unchanged.
    QCOMPARE(ints(p.detectRow, 8), Ints({0, 1, 2, -1, 3, 0, 0, 0}));
    QCOMPARE(ints(p.inputFunction, 8), Ints({0, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(ints(p.outputFunction, 8), Ints({0, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(ints(p.hMirror, 8), Ints({1, 0, 1, 0, 0, 0, 0, 0}));
    QCOMPARE(ints(p.vMirror, 8), Ints({0, 1, 0, 1, 0, 0, 0, 0}));
    QCOMPARE(p.spare, 77);
    QCOMPARE(Ints({p.cntNetEnable, p.videoType, p.videoFpsIndex, p.recordNgVideo, p.alarmSms,
                   p.productCavities, p.productPlanned, p.productSerial}),
             Ints({1, 2, 4, 1, 1, 8, 5000, 20001}));
    QCOMPARE(WizardPara::text(p.cntNetCard), QString("eth0"));
    QCOMPARE(WizardPara::text(p.techName), QString::fromUtf8("张工"));
    QCOMPARE(WizardPara::text(p.techPhone), QString("13800000000"));
    QCOMPARE(WizardPara::text(p.productName), QString::fromUtf8("盖子"));
    QCOMPARE(WizardPara::text(p.operatorName), QString::fromUtf8("李四"));
    QVERIFY(p.CheckUserPassword("Secret-77"));
    QVERIFY(!p.CheckUserPassword("Secret-7"));

    // The plan of the loaded type (auto parts) follows.
    QCOMPARE(gDNum, 2);
    QCOMPARE(p.detectSlots, 4);
    // The first is enabled by enableFirstDetect = 1. The second trigger is 2 because semiAuto is
    // 1; without it 0 would be expected.
    QCOMPARE(ints(p.detectEnabled, 2), Ints({1, 1}));
    QCOMPARE(ints(p.detectTrigInput, 2), Ints({0, 2}));
    // moldSide is 1, but auto parts hands out no side, so the caller's variable keeps its value.
    QCOMPARE(side, -7);
}

// An unchanged record must give back the same texts, so the values in kOldDevice have to be ones
// that loading does not repair.
void TestWizardPara::saveWritesTheRowsItRead()
{
    Stores s(kOldDevice);
    WizardPara p;
    p.LoadDatafromFile();
    p.SaveDatatoFile();
    const auto t = table();
    QCOMPARE(t.size(), kOldDevice.size());
    for (const auto& r : kOldDevice) {
        // Loading has replaced the clear text by a salted hash, so it is verified below instead of
        // compared.
        if (r.first == "password")
            continue;
        // The name is joined to both sides so that a failure shows which row differs.
        QCOMPARE(r.first + "=" + t.value(r.first), r.first + "=" + r.second);
    }
    QVERIFY(PasswordHash::verify(t.value("password").toUtf8(), "Secret-77"));

    // A value changed in the record lands at its position only.
    p.trigInDelay[7] = -4;
    p.machineTypePending = 4;  // saved in place of the active type
    p.productSerial = 123;
    // Loading set the language to 1. Saving takes it from the global, which changes the thirteenth
    // number of system2.
    gLan = 0;
    p.SaveDatatoFile();
    QCOMPARE(table().value("trigInDelay"), QString("5 10 15 20 25 30 35 -4"));
    QCOMPARE(table().value("numFailDetect"), QString("4 1 1 0 1 1 0 1"));
    QCOMPARE(table().value("CntNet"), QString("1 2 4 1 1 8 5000 123"));
    QCOMPARE(table().value("system2"), QString("1 12 4 30 8 9 1 1 1 1 1 1 0 2 500 600 15 120"));
}

// Each case replaces one stored row and checks one field. A row may end after the field in
// question, because positions that are not there read as 0 and go through the same checks.
void TestWizardPara::repair_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected");

    const QString s2 = "1 12 4 30 8 9 1 1 1 1 1 1 1 2 500 %1 15 120";  // %1: screenOffSeconds
    // 0 is accepted although 15 is not: besides 0 there is a range that starts above 15, at 30 or
    // lower, and ends at 9999.
    QTest::newRow("screen off 0 stays") << "system2" << s2.arg(0) << "screenOffSeconds" << 0;
    QTest::newRow("screen off 15") << "system2" << s2.arg(15) << "screenOffSeconds" << 600;
    QTest::newRow("screen off 30") << "system2" << s2.arg(30) << "screenOffSeconds" << 30;
    QTest::newRow("screen off 9999") << "system2" << s2.arg(9999) << "screenOffSeconds" << 9999;
    QTest::newRow("screen off 10000") << "system2" << s2.arg(10000) << "screenOffSeconds" << 600;
    QTest::newRow("screen off -30") << "system2" << s2.arg(-30) << "screenOffSeconds" << 600;
    const QString s2t = "1 12 4 30 8 9 1 1 1 1 1 1 1 2 500 600 15 %1";  // inputTimeout
    QTest::newRow("input time-out 10000") << "system2" << s2t.arg(10000) << "inputTimeout" << 10000;
    QTest::newRow("input time-out 20000") << "system2" << s2t.arg(20000) << "inputTimeout" << 20000;
    QTest::newRow("input time-out 100000000") << "system2" << s2t.arg(100000000) << "inputTimeout" << 100000000;
    QTest::newRow("input time-out 100000001") << "system2" << s2t.arg(100000001) << "inputTimeout" << 60;
    QTest::newRow("input time-out -1") << "system2" << s2t.arg(-1) << "inputTimeout" << 60;
    QTest::newRow("language 2") << "system2" << "1 12 4 30 8 9 1 1 1 1 1 1 2" << "gLan" << 0;
    QTest::newRow("language -1") << "system2" << "1 12 4 30 8 9 1 1 1 1 1 1 -1" << "gLan" << 0;
    QTest::newRow("template count 0") << "system2" << "1 0" << "templateCount" << 10;
    QTest::newRow("template count 50") << "system2" << "1 50" << "templateCount" << 50;
    QTest::newRow("template count 51") << "system2" << "1 51" << "templateCount" << 10;
    QTest::newRow("max offset 0") << "system2" << "1 12 4 30 8 9 1 1 1 1 1 1 1 2 0" << "maxOffset" << 8000;
    QTest::newRow("capture speed 101") << "system2" << "1 12 4 30 8 9 1 1 1 1 1 1 1 2 500 600 101"
                                       << "captureSpeed" << 12;
    // The row ends before this field, so 0 is read, and since 0 is out of range 3 takes its place.
    QTest::newRow("min spot missing reads 0") << "system2" << "1 12" << "minSpot" << 3;
    QTest::newRow("motion correction 1") << "system1" << "1 1 1 1" << "motionCorrection" << -1;
    QTest::newRow("motion correction -1") << "system1" << "1 1 1 -1" << "motionCorrection" << -1;
    QTest::newRow("motion correction 0") << "system1" << "1 1 1 0" << "motionCorrection" << 0;
    QTest::newRow("machine type 7") << "numFailDetect" << "7 1" << "machineType" << 0;
    // The pending type is the one that is saved, so it must be repaired as well.
    QTest::newRow("machine type 7, pending") << "numFailDetect" << "7 1" << "machineTypePending" << 0;
    QTest::newRow("machine type 4") << "numFailDetect" << "4 1" << "machineType" << 4;
    QTest::newRow("diff multiplier 5") << "system3" << "3 1 5" << "diffMultiplier" << 2;
    QTest::newRow("alarm area 100001") << "system4" << "1 0 0 0 0 0 0 0 0 0 0 0 0 5 100001" << "alarmArea" << 100;
    QTest::newRow("filter size 0") << "system4" << "1 0 0 0 0 0 0 0 0 0 0 0 0 0 5" << "filterSize" << 3;
    QTest::newRow("rotation 181") << "system5" << "1 1 1 1 1 1 1 1 1 181" << "rotationAngle" << 0;
    QTest::newRow("contrast 0") << "contrast" << "0 1 1 1" << "contrast0" << 100;
    QTest::newRow("gamma 10001") << "numAllDetect" << "1 1 1 1 1 1 1 10001" << "gamma7" << 100;
    QTest::newRow("multi count 9") << "system8" << "9" << "multiDetectCount" << 2;
    QTest::newRow("multi count 1") << "system8" << "1" << "multiDetectCount" << 2;
    // The rows system6 and system8 to system10 still end in 77, so the 5 can only come from here.
    QTest::newRow("spare: last position of system11 decides")
        << "system11" << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 77 77 77 5" << "spare" << 5;
    QTest::newRow("spare out of range") << "system11" << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -5"
                                        << "spare" << 0;
    // Stored 1 and 2 both load as 2; 0 stays 0.
    QTest::newRow("shading ticked") << "numFailDetect" << "3 1 1 2" << "autoWDR" << 2;
    QTest::newRow("shading ticked, earlier save") << "numFailDetect" << "3 1 1 1" << "autoWDR" << 2;
    QTest::newRow("shading off") << "numFailDetect" << "3 1 1 0" << "autoWDR" << 0;
    // This row clears only some of the switches; repair() clears the others. With all of them off,
    // loading turns the defect algorithm on.
    QTest::newRow("all ROI functions off") << "numFailDetect" << "3 1 1 0 1 0 0 0" << "enableDefectAlgo" << 1;
}

void TestWizardPara::repair()
{
    QFETCH(QString, row);
    QFETCH(QString, value);
    QFETCH(QString, field);
    Rows rows = withRow(kOldDevice, row, value);
    // The switches are spread over three rows, but a case replaces just one. The short system3
    // makes its later positions read as 0, and system7 now ends in 0.
    if (field == "enableDefectAlgo") {
        rows = withRow(rows, "system3", "3 1 3 0 0");
        rows = withRow(rows, "system7", "2 1 1 1 0 0 1 1 1 1 1 80 1 1 0 0 0 0 1 0");
    }
    Stores s(rows);
    WizardPara p;
    p.LoadDatafromFile();
    QTEST(fieldByName(p, field), "expected");
}

void TestWizardPara::numericRowParsing_data()
{
    QTest::addColumn<QString>("exposeTime");
    QTest::addColumn<Ints>("expected");
    // 500 is kept, while -3 and 20000 are out of range and become 30. The missing fourth position
    // reads as 0, which is accepted here and stays.
    QTest::newRow("short row, repaired") << "500 -3 20000" << Ints{500, 30, 30, 0};
    QTest::newRow("letter first") << "a1 2 3 4" << Ints{0, 0, 0, 0};
    QTest::newRow("not a number stops the row") << "7 8x 9 10" << Ints{7, 0, 0, 0};
    // 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits. The zeros
    // for 9 and 10 show that the row stops there instead.
    QTest::newRow("too large for 32 bits") << "7 4294967296 9 10" << Ints{7, 0, 0, 0};
    QTest::newRow("empty") << "" << Ints{0, 0, 0, 0};
    QTest::newRow("extra positions ignored") << "1 2 3 4 5 6" << Ints{1, 2, 3, 4};
}

void TestWizardPara::numericRowParsing()
{
    QFETCH(QString, exposeTime);
    Stores s(withRow(kOldDevice, "exposeTime", exposeTime));
    WizardPara p;
    p.LoadDatafromFile();
    QTEST(ints(p.exposeTime, 4), "expected");
    // This entry comes from system5, so neither a broken exposeTime row nor its extra numbers may
    // reach it.
    QCOMPARE(p.exposeTime[4], 1200);  // other rows unaffected
}

void TestWizardPara::longTextKeepsField()
{
    // The limit counts bytes, not characters: 33 characters of three bytes each fit, while 100
    // plain letters are one byte too many.
    const QString long99 = QString(33, QChar(0x4E2D));  // 99 UTF-8 bytes
    const QString long100 = QString(99, 'x') + "y";
    Stores s(withRow(withRow(withRow(kOldDevice, "CntNet_ProName", long99), "CntNet_Operator", long100),
                     "password", long100));
    WizardPara p;
    // Set before the load so that a field that was kept can be told from one that was cleared.
    WizardPara::setText(p.operatorName, QStringLiteral("before"));
    p.LoadDatafromFile();
    QCOMPARE(WizardPara::text(p.productName), long99);
    QCOMPARE(WizardPara::text(p.operatorName), QString("before"));
    // The constructed (empty) password stays in force; an empty entry never logs in.
    QVERIFY(!p.CheckUserPassword(""));
    QVERIFY(!p.CheckUserPassword(long100));
    QVERIFY(!WizardPara::setText(p.techName, long100));
}

void TestWizardPara::missingRowsCreatedAsOnTheDevice()
{
    Stores s(withoutRows(kOldDevice, {"system3", "system7", "system8", "system9", "system10", "system11",
                                      "CntNet", "CntNet_Operator"}));
    WizardPara p;
    p.LoadDatafromFile();
    // Created rows; the record keeps its constructed values for this run.
    auto t = table();
    QCOMPARE(t.value("system7"), QString("0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    for (const char* r : {"system8", "system9", "system10", "system11"})
        QCOMPARE(t.value(r), QString("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    QVERIFY(!t.contains("system3"));
    QVERIFY(!t.contains("CntNet"));
    QCOMPARE(p.outInitState[2], 0);
    QCOMPARE(p.multiDetectCount, 2);
    QCOMPARE(p.productSerial, 10000);
    QCOMPARE(p.diffMultiplier, 0);  // row missing: constructed 0 kept (in range)

    // Saving: the created rows take the record's values, the link rows are
    // created, other missing rows stay missing.
    p.SaveDatatoFile();
    t = table();
    // The 1 written when the row was created is gone, because the record still had 0 there.
    QCOMPARE(t.value("system7"), QString("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    QCOMPARE(t.value("CntNet"), QString("0 1 3 0 0 6 1 10000"));
    QCOMPARE(t.value("CntNet_Operator"), QString());
    // The empty value above would also be read from a missing row; only this shows that it was
    // created.
    QVERIFY(t.contains("CntNet_Operator"));
    QVERIFY(!t.contains("system3"));
}

void TestWizardPara::clearPasswordStoredHashed()
{
    Stores s(kOldDevice);
    WizardPara p;
    p.LoadDatafromFile();
    // Hashed at load time: the file and the record no longer hold the text.
    const QString stored = table().value("password");
    QVERIFY(PasswordHash::isHash(stored.toUtf8()));
    QVERIFY(!stored.contains("Secret"));
    // Searches the field to its full size, not just up to the terminating zero, so leftovers of
    // the old text would be found.
    QVERIFY(!QByteArray(p.password, sizeof p.password).contains("Secret"));
    QCOMPARE(WizardPara::text(p.password), stored);
    QVERIFY(p.CheckUserPassword("Secret-77"));

    // A hashed row loads unchanged and is still accepted.
    WizardPara again;
    again.LoadDatafromFile();
    // The text itself must be the same; hashing it again would bring a new salt and another
    // string.
    QCOMPARE(table().value("password"), stored);
    QVERIFY(again.CheckUserPassword("Secret-77"));
    QVERIFY(!again.CheckUserPassword(""));
}

void TestWizardPara::newPasswordIsHashed()
{
    Stores s(kOldDevice);
    WizardPara p;
    p.LoadDatafromFile();
    p.SetUserPassword("4711");
    QVERIFY(p.CheckUserPassword("4711"));
    QVERIFY(!p.CheckUserPassword("Secret-77"));
    p.SaveDatatoFile();
    const QString stored = table().value("password");
    QVERIFY(PasswordHash::isHash(stored.toUtf8()));
    QVERIFY(PasswordHash::verify(stored.toUtf8(), "4711"));
    // Only the first 32 bytes are kept, as the settings screen always did.
    const QString long40 = "0123456789012345678901234567890123456789";
    p.SetUserPassword(long40);
    // The text is cut when it is set, not when it is checked, so the first 32 characters are
    // accepted and all 40 are refused.
    QVERIFY(p.CheckUserPassword(long40.left(32)));
    QVERIFY(!p.CheckUserPassword(long40));
    // Both copies get the same password, so that only the salt makes them differ below.
    p.SetUserPassword("4711");
    // The edit copy differs from the applied copy after a password change.
    WizardPara bak = p;
    bak.SetUserPassword("4711");
    QVERIFY(bak != p);
}

void TestWizardPara::boundSerials()
{
    const QString s99(99, 'S');
    // Lengths at the limits: 9 and 99 bytes are taken, 8 and 100 are refused, and "0" stands for
    // no serial. Slots 5 to 7 have no row at all.
    Stores s(kOldDevice, {{"serialNB0", "DA0123456"}, {"serialNB1", "0"}, {"serialNB2", "12345678"},
                          {"serialNB3", s99}, {"serialNB4", s99 + "9"}});
    // Has to come after Stores, whose constructor clears the slots.
    std::strcpy(gSerialNB[2], "old");
    WizardPara p;
    p.LoadDatafromFile();
    // Only slots 0 and 3 hold an accepted serial.
    QCOMPARE(p.serialCount, 2);
    QCOMPARE(QString(gSerialNB[0]), QString("DA0123456"));
    QCOMPARE(QString(gSerialNB[1]), QString());     // "0" is no serial: slot kept
    QCOMPARE(QString(gSerialNB[2]), QString("old")); // 8 bytes: slot kept
    QCOMPARE(QString(gSerialNB[3]), s99);
    QCOMPARE(QString(gSerialNB[4]), QString());
    // A missing row is created as "0" and the slot gets the same text, unlike slot 1, where a
    // stored "0" leaves the slot as it was.
    for (int i = 5; i < 8; ++i)
        QCOMPARE(QString(gSerialNB[i]), QString("0"));
    auto t = table("dbT");
    QCOMPARE(t.size(), 8);
    for (int i = 5; i < 8; ++i)
        QCOMPARE(t.value(QString("serialNB%1").arg(i)), QString("0"));

    // Storing writes every slot, texts bound as they are.
    std::strcpy(gSerialNB[1], "it's 'quoted'");
    QVERIFY(SerialStore::store(gSerialNB));
    t = table("dbT");
    QCOMPARE(t.value("serialNB1"), QString("it's 'quoted'"));
    // Slot 2 kept its own text during the load, so storing replaces the refused 12345678 in the
    // file.
    QCOMPARE(t.value("serialNB2"), QString("old"));
    QCOMPARE(t.size(), 8);
}

void TestWizardPara::linkSwitchForOtherThreads()
{
    // The image writer reads the switch of the applied record as last loaded
    // or saved; an edit copy never changes it.
    Stores s(kOldDevice);
    WizardPara applied;
    // Makes this the applied record before the load, so that the load already passes its switch on
    // to the other threads.
    gpWPara = &applied;
    applied.LoadDatafromFile();
    QVERIFY(WizardPara::linkEnabledForThreads());
    WizardPara edit = applied;
    edit.cntNetEnable = 0;
    // The file now holds 0, yet the shared switch stays on, because gpWPara points to another
    // record.
    edit.SaveDatatoFile();
    QVERIFY(WizardPara::linkEnabledForThreads());
    // Copies the values only; the address, and so gpWPara, stays the same. The save that follows
    // passes the new switch on.
    applied = edit;
    applied.SaveDatatoFile();
    QVERIFY(!WizardPara::linkEnabledForThreads());
    // The record is a local variable, so the pointer must not outlive this function.
    gpWPara = nullptr;
}

QTEST_GUILESS_MAIN(TestWizardPara)
#include "tst_wizardpara.moc"
