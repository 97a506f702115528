// The change record of the settings screen against the exact texts of both
// languages: each phrase form and its variants, a value changed alone,
// several at once in their fixed order, the camera block, and the values
// that add no phrase.

#include "base/texttable.h"
#include "settings/settingsrecord.h"
#include "store/passwordhash.h"
#include "store/wizardpara.h"

#include <QtTest>
#include <functional>

using Change = std::function<void(WizardPara& applied, WizardPara& edited)>;
// Declares the function type to Qt's metatype system, which the data table uses to store a cell
// and QFETCH to check and return it, so a row can carry the edit itself as data.
Q_DECLARE_METATYPE(Change)

namespace {

// Head of every English line. Each phrase brings its own leading ", ", so an expected text is this
// head with the phrases appended directly.
const QString kHead = QStringLiteral("Modify the system parameters");
// The Chinese counterpart, used for rows with lan 0; its phrases are led by the full-width comma
// "，" instead of ", ".
const QString kHeadZh = QStringLiteral("修改系统参数");

} // namespace

// The table-driven line() checks phrases singly or in small groups, and the two longer tests check
// the full order and the filling of the phrase. The parameter sets are local to each run; the one
// thing shared between tests is the global caption table, so a test that alters it has to put it
// back.
class TestSettingsRecord : public QObject
{
    Q_OBJECT
private slots:
    // The captions in the phrases come from the global text table, so it has to be filled before
    // the first call of SettingsRecord::text.
    void initTestCase() { FillTextTable(); }
    void line_data();
    void line();
    void everyPhraseInOrder();
    void captionWithPercentIsNotFilledAgain();
};

// Each row is a language, an edit and the exact line expected. The edit receives the applied set
// first and the edited set second, both freshly default-constructed, so a row that assigns only
// one side relies on the default of the other: e.trigInDelay[1] = 120 alone reads "from 0 to 120".
// A changed default in WizardPara would therefore alter the expected texts here.
void TestSettingsRecord::line_data()
{
    // The cells of a row are streamed in this column order, and line() fetches them by these
    // names. lan is 1 for English and 0 for Chinese.
    QTest::addColumn<int>("lan");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("expected");

    // Two equal sets still give the head, not an empty string, so a caller cannot use an empty
    // result as the sign that nothing changed.
    QTest::newRow("nothing") << 1 << Change([](WizardPara&, WizardPara&) {}) << kHead;
    // Cameras are indexed from 0 but numbered from 1 in the text: index 2 is reported as camera 3.
    QTest::newRow("gain of camera 3") << 1
        << Change([](WizardPara& a, WizardPara& e) { a.adjustPlus[2] = 20; e.adjustPlus[2] = 25; })
        << kHead + ", The gain of camera 3 is changed from 20 to 25";
    QTest::newRow("semiauto on") << 1 << Change([](WizardPara&, WizardPara& e) { e.semiAuto = 1; })
        << kHead + ", Semiauto is changed to active";
    // Only the applied side is set, so the edited value is the default 0 and the switch reads as
    // turned off.
    QTest::newRow("semiauto off") << 1 << Change([](WizardPara& a, WizardPara&) { a.semiAuto = 1; })
        << kHead + ", Semiauto is changed to deactive";
    // The values are compared as numbers, but the wording looks only at whether the new one is
    // non-zero: 1 to 2 counts as a change and reads "active", although the switch was already on.
    QTest::newRow("switch to another non-zero") << 1
        << Change([](WizardPara& a, WizardPara& e) { a.screenSound = 1; e.screenSound = 2; })
        << kHead + ", Enable Screen Sound is changed to active";
    // This field runs against the other switches: 0 means on and -1 means off. Going from -1 to 0
    // must read "active", which a plain non-zero test would turn round.
    QTest::newRow("motion correction ticked") << 1
        << Change([](WizardPara& a, WizardPara& e) { a.motionCorrection = -1; e.motionCorrection = 0; })
        << kHead + ", Motion correcte is changed to active";
    QTest::newRow("motion correction unticked") << 1
        << Change([](WizardPara& a, WizardPara& e) { a.motionCorrection = 0; e.motionCorrection = -1; })
        << kHead + ", Motion correcte is changed to deactive";
    // This switch has a pair of words of its own in place of active and deactive: 1 reads
    // "Prohibit to clamp" and 0 reads "Allow to clamp".
    QTest::newRow("stop clamping on") << 1 << Change([](WizardPara&, WizardPara& e) { e.stopClampWhenStopped = 1; })
        << kHead + ", Stop clamping when stopping detection is changed to Prohibit to clamp";
    QTest::newRow("stop clamping off") << 1 << Change([](WizardPara& a, WizardPara&) { a.stopClampWhenStopped = 1; })
        << kHead + ", Stop clamping when stopping detection is changed to Allow to clamp";
    // The first two delays have separate captions, index 0 for the product and index 1 for the
    // mould. The comparison is exact, spacing included.
    QTest::newRow("product delay") << 1
        << Change([](WizardPara& a, WizardPara& e) { a.trigInDelay[0] = 5; e.trigInDelay[0] = 7; })
        << kHead + ", The time delay for detection Prodis changed from 5 to 7";
    QTest::newRow("mould delay") << 1 << Change([](WizardPara&, WizardPara& e) { e.trigInDelay[1] = 120; })
        << kHead + ", The time delay for detection Moldis changed from 0 to 120";
    QTest::newRow("re-detection") << 1 << Change([](WizardPara& a, WizardPara& e) { a.recheckCount = 1; e.recheckCount = 3; })
        << kHead + ", The automatic redetecting times for detection Mold is changed from 1 to 3";
    // Numbers are printed as plain signed decimals, so the minus sign of -3 has to survive and
    // 8000 gets no group separator.
    QTest::newRow("negative number") << 1
        << Change([](WizardPara& a, WizardPara& e) { a.maxOffset = -3; e.maxOffset = 8000; })
        << kHead + ", Offset is changed from -3 to 8000";
    // The phrase says only that the password changed. Neither the old nor the new stored value may
    // appear in the line, which is kept as a record.
    QTest::newRow("password only") << 1
        << Change([](WizardPara&, WizardPara& e) { WizardPara::setText(e.password, PasswordHash::make("1234")); })
        << kHead + ", the password has been modified";
    // The order of the line does not follow the order of assignment. Contrast of camera 2 is set
    // first and filter size last, yet filter size leads, followed by the cameras in ascending
    // number.
    QTest::newRow("camera block order and the filter size first") << 1
        << Change([](WizardPara&, WizardPara& e) {
               e.contrast[1] = 90;
               e.exposeTime[0] = 30;
               e.filterSize = 4;
           })
        << kHead + ", filter Size is changed from 0 to 4"
                   ", The exposure time of camera 1is changed from 0 to 30 "
                   ", the truth of camera 2 is changed from 0 to 90";
    // Assigned backwards on purpose of the check: the values 1 to 5 rise in the order the phrases
    // must appear, which is exposure, gain, sharpness, contrast, gamma. A swapped pair of fields
    // or phrases would show up as numbers out of sequence. The trailing spaces after the exposure
    // and clarity phrases belong to the exact text.
    QTest::newRow("five phrases of camera 8") << 1
        << Change([](WizardPara&, WizardPara& e) {
               e.gamma[7] = 5, e.contrast[7] = 4, e.sharp[7] = 3, e.adjustPlus[7] = 2, e.exposeTime[7] = 1;
           })
        << kHead + ", The exposure time of camera 8is changed from 0 to 1 "
                   ", The gain of camera 8 is changed from 0 to 2"
                   ", the clarity of camera 8 is changed from 0 to 3 "
                   ", the truth of camera 8 is changed from 0 to 4"
                   ", the Gamma of camera 8 is changed from 0 to 5";
    // Output index 2 is captioned as the alarm, not as "Output 3"; indexes 0, 1 and 3 are
    // captioned by their number.
    QTest::newRow("alarm idle state") << 1 << Change([](WizardPara&, WizardPara& e) { e.outInitState[2] = 1; })
        << kHead + ", Alarm initial state is changed from 0 to 1";
    // The mould side is reported by name: 0 is the left mould, 1 the right mould and 2 all moulds.
    QTest::newRow("mould side") << 1 << Change([](WizardPara&, WizardPara& e) { e.moldSide = 2; })
        << kHead + ", Mold is changed from Left mold to All molds";
    // A side without a name falls back to its number, so 7 is printed as it is instead of reading
    // past the list of names.
    QTest::newRow("mould side out of the list") << 1
        << Change([](WizardPara& a, WizardPara& e) { a.moldSide = 1; e.moldSide = 7; })
        << kHead + ", Mold is changed from Right mold to 7";
    // The output states come before the mould side, with output 4 directly in front of it.
    QTest::newRow("mould side next to output 4") << 1
        << Change([](WizardPara&, WizardPara& e) { e.outInitState[3] = 1; e.moldSide = 1; })
        << kHead + ", Output 4 initial state is changed from 0 to 1, Mold is changed from Left mold to Right mold";
    // All of these differ from the defaults and still the line is the bare head. An edit limited
    // to such values gives the same text as no edit at all, so the text cannot tell the two apart.
    QTest::newRow("values without a phrase") << 1
        << Change([](WizardPara&, WizardPara& e) {
               // For the arrays the index decides: delays 0 and 1 and output states 0 to 3 have
               // phrases in the other rows, while delay 5 and output state 6 are left out.
               e.machineTypePending = 4, e.trigInDelay[5] = 9, e.outInitState[6] = 1, e.debounceTime = 3;
               e.doorBuzzer = 1, e.cutEjectorTimedAfterOk = 1, e.cutEjectorOnProductAlarm = 1;
               e.cutClampOnCavityAlarm = 1, e.templateIsNg = 1, e.showRoiLive = 1, e.showCavityNo = 1;
               e.showFactoryParams = 1, e.showManualSnapshot = 1, e.volume = 70, e.hMirror[0] = 1;
               e.vMirror[3] = 1, e.cntNetEnable = 1, e.videoType = 2, e.videoFpsIndex = 4;
               e.multiDetectCount = 5, e.detectRow[2] = 3, e.inputFunction[1] = 2;
               WizardPara::setText(e.cntNetCard, QByteArray("eth1"));
           })
        << kHead;

    // The Chinese rows repeat a selection of the phrase forms, since word order and the names of
    // values differ, not only the captions.
    QTest::newRow("zh nothing") << 0 << Change([](WizardPara&, WizardPara&) {}) << kHeadZh;
    QTest::newRow("zh product delay") << 0
        << Change([](WizardPara& a, WizardPara& e) { a.trigInDelay[0] = 5; e.trigInDelay[0] = 7; })
        << kHeadZh + "，产品检测延时从5改为7";
    QTest::newRow("zh gain of camera 3") << 0
        << Change([](WizardPara& a, WizardPara& e) { a.adjustPlus[2] = 20; e.adjustPlus[2] = 25; })
        << kHeadZh + "，3号相机增益从20改为25";
    QTest::newRow("zh filter size and semiauto") << 0
        << Change([](WizardPara&, WizardPara& e) { e.filterSize = 3; e.semiAuto = 1; })
        << kHeadZh + "，滤波尺寸从0改为3，半自动改为启用";
    // Both switches go from 1 to the default 0. The clamping phrase comes first although the
    // password switch is assigned first, and it names the old and the new state in words.
    QTest::newRow("zh switch off and clamping") << 0
        << Change([](WizardPara& a, WizardPara&) { a.isPswUsed = 1; a.stopClampWhenStopped = 1; })
        << kHeadZh + "，停止检测时禁止合模改为允许合模，启用密码改为停用";
    QTest::newRow("zh password") << 0
        << Change([](WizardPara&, WizardPara& e) { WizardPara::setText(e.password, PasswordHash::make("1")); })
        << kHeadZh + "，密码已修改";
    // The side names are translated too: 0 to 1 gives 左模 and 右模 where English gives Left mold and
    // Right mold.
    QTest::newRow("zh mould side") << 0 << Change([](WizardPara&, WizardPara& e) { e.moldSide = 1; })
        << kHeadZh + "，模具从左模改为右模";
}

// Runs once for each row of line_data. The sets are built anew each time, so no edit carries over
// into the next row.
void TestSettingsRecord::line()
{
    QFETCH(int, lan);
    QFETCH(Change, change);
    QFETCH(QString, expected);
    WizardPara applied;
    WizardPara edited;
    // The edit may touch both sides, which lets a row choose the old value as well as the new one.
    // The argument order in the call below matters: exchanging the sets would exchange "from" and
    // "to".
    change(applied, edited);
    QCOMPARE(SettingsRecord::text(applied, edited, lan), expected);
}

// Every field with a phrase changed at once: the whole line in its order.
void TestSettingsRecord::everyPhraseInOrder()
{
    // Both sets start equal, so each phrase in the result comes from an assignment below.
    WizardPara a;
    WizardPara e;
    // The edited side goes to -1, the off value, so the applied side is set to 0 to make it a
    // change whatever the default is. It is the one switch in the expected line that reads
    // "deactive".
    a.motionCorrection = 0;
    // The numbers 1 to 5 follow the expected order of the phrases, so two exchanged fields would
    // be noticed.
    e.trigInDelay[0] = 1, e.trigInDelay[1] = 2, e.recheckCount = 3, e.filterSize = 4, e.alarmArea = 5;
    e.semiAuto = 1, e.enableFirstDetect = 1, e.motionCorrection = -1, e.cavityFollowsProduct = 1;
    e.templateAutoUpdate = 1;
    // Shows that the camera block is grouped by camera and not by kind of value. Gain ranks before
    // gamma within one camera, yet the gain of camera 5 must follow the gamma of camera 1.
    e.exposeTime[0] = 11, e.gamma[0] = 15, e.adjustPlus[4] = 52;
    e.captureSpeed = 6, e.colorCamera = 1, e.grayChannel = 1, e.autoExpose = 1, e.autoWDR = 1;
    e.noLensOptimize = 1, e.externalTrigger = 1, e.enableDefectAlgo = 1, e.enableSpotAlgo = 1;
    e.enableIgnoreArea = 1, e.enableManualLocate = 1, e.showAllParams = 1, e.enableBlackArea = 1;
    e.enableWhiteArea = 1, e.enableWhiteCount = 1, e.enableSimilarity = 1, e.serialPort = 2;
    e.inputTimeout = 7, e.preCutClamp = 8, e.ejectorPulse = 9, e.clampPulse = 10;
    // The functions chosen for the spare input and output are reported by their number, not by a
    // name as the mould side is.
    e.spareInputFunction = 1, e.spareOutputFunction = 2;
    e.outInitState[0] = 1, e.outInitState[1] = 1, e.outInitState[2] = 1, e.outInitState[3] = 1;
    e.moldSide = 1;
    e.cutEjectorWhenClamp = 1, e.stopClampWhenStopped = 1, e.productNoEjectorControl = 1;
    e.ngEjectorPulseNoAlarm = 1, e.cutClampTimedAfterOk = 1, e.doorClearsAlarm = 1;
    e.doorTriggersDetect = 1, e.okNgPulses = 1, e.templateCount = 12, e.ngRecordCount = 13;
    e.okRecordCount = 14, e.diffMultiplier = 2, e.autoLogoutSeconds = 60, e.maxOffset = 100;
    e.screenOffSeconds = 30, e.minSpot = 3, e.rotationAngle = 45, e.pswNoDetect = 1;
    e.pswAddTemplate = 1, e.pswIgnoreAlarmPoint = 1, e.autoGenerateArea = 1;
    e.saveProductOkRecord = 1, e.screenSound = 1, e.isPswUsed = 1;
    // The password phrase closes the line, after the switch that enables the password.
    WizardPara::setText(e.password, PasswordHash::make("9"));

    // The adjacent literals are joined into one string before the + applies, so no operators stand
    // between them. A new phrase needs an assignment above and its text at the right place here.
    const QString expected = kHead
        + ", The time delay for detection Prodis changed from 0 to 1"
          ", The time delay for detection Moldis changed from 0 to 2"
          ", The automatic redetecting times for detection Mold is changed from 0 to 3"
          ", filter Size is changed from 0 to 4"
          ", Area is changed from 0 to 5"
          ", Semiauto is changed to active"
          ", Enable detection prod is changed to active"
          ", Motion correcte is changed to deactive"
          ", Two same parameters is changed to active"
          ", Template auto update is changed to active"
          ", The exposure time of camera 1is changed from 0 to 11 "
          ", the Gamma of camera 1 is changed from 0 to 15"
          ", The gain of camera 5 is changed from 0 to 52"
          ", Speed is changed from 0 to 6"
          ", Color camera instead of monochrome is changed to active"
          ", Gray channel instead of color is changed to active"
          ", Auto exposure is changed to active"
          ", Automatic shading is changed to active"
          ", No lens optimization is changed to active"
          ", Use External Trigger is changed to active"
          ", Enable the defect detection algorithm is changed to active"
          ", Enable the spot detection algorithm is changed to active"
          ", Enable ignore area algorithm is changed to active"
          ", Enable manually editing to locate area is changed to active"
          ", Display all the parameters is changed to active"
          ", Enable black area is changed to active"
          ", Enable white area is changed to active"
          ", Enable white number is changed to active"
          ", Enable similarity is changed to active"
          ", IO Port is changed from 0 to 2"
          ", I-Time is changed from 0 to 7"
          ", Pre-Cut is changed from 0 to 8"
          ", Thimble P is changed from 0 to 9"
          ", Clamp P is changed from 0 to 10"
          ", Iuput 4 used for is changed from 0 to 1"
          ", Output 4 used for is changed from 0 to 2"
          ", Output 1 initial state is changed from 0 to 1"
          ", Output 2 initial state is changed from 0 to 1"
          ", Alarm initial state is changed from 0 to 1"
          ", Output 4 initial state is changed from 0 to 1"
          ", Mold is changed from Left mold to Right mold"
          ", Cut ejector when clamping is changed to active"
          ", Stop clamping when stopping detection is changed to Prohibit to clamp"
          ", No ejector signal control in prod is changed to active"
          ", ejector pulse when NG in prod, don't' alarm is changed to active"
          ", Cut the clamping at fixed time after mold ok is changed to active"
          ", Open the safety door to lift the alarm is changed to active"
          ", Safety door trigger detection is changed to active"
          ", OK and NG output pulses is changed to active"
          ", Temp number is changed from 0 to 12"
          ", NG-Rec is changed from 0 to 13"
          ", OK-Rec is changed from 0 to 14"
          ", Amplify is changed from 0 to 2"
          ", A-Logout is changed from 0 to 60"
          ", Offset is changed from 0 to 100"
          ", Scr Off is changed from 0 to 30"
          ", Min Spot is changed from 0 to 3"
          ", Angle is changed from 0 to 45"
          ", Don't detect this password protection is changed to active"
          ", Add to template password protection is changed to active"
          ", Ignore alarm point password protection is changed to active"
          ", Automatic generate area is changed to active"
          ", Save the finished OK record is changed to active"
          ", Enable Screen Sound is changed to active"
          ", Enable Password is changed to active"
          ", the password has been modified";
    // One comparison of the whole string catches a missing, additional or moved phrase alike.
    QCOMPARE(SettingsRecord::text(a, e, 1), expected);
}

// A caption carrying "%2" stays as it is: the phrase is filled in one pass.
void TestSettingsRecord::captionWithPercentIsNotFilledAgain()
{
    // Column 1 of the global table is English, matching lan 1, and row 22 is the caption of the
    // filter size. The original is kept because later tests in this process read the same table.
    const QString kept = gaLanStr[22][1];
    // A second filling pass over the finished phrase could take this "%2" for a place marker and
    // put a value into the caption.
    gaLanStr[22][1] = QStringLiteral("100% filter %2");
    WizardPara a;
    WizardPara e;
    e.filterSize = 6;
    const QString line = SettingsRecord::text(a, e, 1);
    // Put back before the comparison: a failing QCOMPARE leaves the function at once and would
    // otherwise leave the altered caption behind.
    gaLanStr[22][1] = kept;
    QCOMPARE(line, kHead + ", 100% filter %2 is changed from 0 to 6");
}

// Building the text needs no window, so the test runs with a core application and no display.
QTEST_GUILESS_MAIN(TestSettingsRecord)
#include "tst_settingsrecord.moc"
