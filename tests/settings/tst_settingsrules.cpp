// The page rules of the settings screen as tables: which widgets each page
// shows under which conditions, the simple display, the machine-type
// widgets, and the page access table by login level and password
// protection.

#include "base/types.h"
#include "settings/settingsrules.h"

#include <QtTest>

using Pages = QList<int>;
Q_DECLARE_METATYPE(Pages)

class TestSettingsRules : public QObject
{
    Q_OBJECT
private slots:
    void shown_data();
    void shown();
    void machineTypeWidgets();
    void simpleDisplayKeepsTuning();
    void access_data();
    void access();
};

// A row is a page with its conditions, followed by widgets that must and must not be shown. Both
// lists are samples, so a widget named in neither is not checked for that row. type is the machine
// type in force, while combo is the one currently chosen in the box; the two may differ until the
// choice is applied.
void TestSettingsRules::shown_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("large");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("factory");
    QTest::addColumn<bool>("allParams");
    QTest::addColumn<bool>("net");
    QTest::addColumn<int>("combo");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    using S = QStringList;
    // Outside multi-detection two delays are shown, indexes 0 and 1, one for the product and one
    // for the mould.
    QTest::newRow("common standard") << 0 << true << 0 << 2 << false << false << false << 0
        << S{"boxTrigDelay0", "boxTrigDelay1", "boxRecheck", "boxFilterSize", "boxAlarmArea", "btnShutDown"}
        << S{"boxTrigDelay2", "chkTemplateAutoUpdate"};
    // Showing all parameters takes the filter size and alarm area away from this page; the same
    // state without it, in the row above, has them.
    QTest::newRow("common all params hides filter and area") << 0 << true << 0 << 2 << false << true << false << 0
        << S{"boxRecheck"} << S{"boxFilterSize", "boxAlarmArea"};
    QTest::newRow("common auto parts") << 0 << true << 3 << 2 << false << false << false << 0
        << S{"chkTemplateAutoUpdate"} << S{};
    // With multi-detection the number of delay boxes follows the count: 3 gives indexes 0 to 2.
    QTest::newRow("common multi count 3") << 0 << true << 4 << 3 << false << false << false << 0
        << S{"boxTrigDelay2"} << S{"boxTrigDelay3"};
    QTest::newRow("common multi count 8") << 0 << false << 4 << 8 << false << false << false << 0
        << S{"boxTrigDelay7"} << S{};
    // A count of 40 is not cut down to the largest possible number but falls back to two delays,
    // so index 2 is already absent.
    QTest::newRow("common multi count out of range") << 0 << true << 4 << 40 << false << false << false << 0
        << S{"boxTrigDelay1"} << S{"boxTrigDelay2"};
    QTest::newRow("camera not factory") << 1 << true << 0 << 2 << false << false << false << 0
        << S{"boxExposure", "boxGain", "btnReorder", "chkHMirror", "chkVMirror"}
        << S{"boxSharp", "chkAutoWDR", "chkExternalTrigger", "boxCaptureSpeed"};
    // The mirror switches depend on the large layout: they are missing here even with the factory
    // parameters shown, while the large row above has them without.
    QTest::newRow("camera factory small") << 1 << false << 0 << 2 << true << false << false << 0
        << S{"boxSharp", "boxGamma", "chkSimilarity", "chkExternalTrigger"} << S{"chkHMirror", "chkVMirror"};
    // The link switch, address and card stay visible while the link is off, so that it can be set
    // up and turned on from this page.
    QTest::newRow("network link off") << 2 << true << 0 << 2 << false << false << false << 0
        << S{"chkCntNet", "ipAddress", "cmbCard"} << S{"editHostName", "btnOtherNet", "cmbSerialPort"};
    QTest::newRow("network link on, factory") << 2 << true << 0 << 2 << true << false << true << 0
        << S{"editHostName", "cmbVideoFps", "btnTestConnection", "btnOtherNet", "cmbSerialPort"} << S{};
    QTest::newRow("io standard") << 3 << true << 0 << 2 << false << false << false << 0
        << S{"boxDebounce", "chkDoorBuzzer", "cmbMachineType"}
        << S{"cmbOutInit0", "cmbMoldSide", "btnCustomIO"};
    // Factory parameters bring the idle states of outputs 0 to 3, and the two-colour type adds the
    // mould side.
    QTest::newRow("io factory two-colour") << 3 << true << 1 << 2 << true << false << false << 1
        << S{"cmbOutInit0", "cmbOutInit3", "cmbMoldSide"} << S{"cmbOutInit4", "btnIOName"};
    // Five detections add outputs 4 and 5 to the four standard ones. Output 6 stays hidden, and
    // the multi-detection type has its two IO buttons in place of the mould side.
    QTest::newRow("io factory multi count 5") << 3 << true << 4 << 5 << true << false << false << 4
        << S{"cmbOutInit4", "cmbOutInit5", "btnCustomIO", "btnIOName"} << S{"cmbOutInit6", "cmbMoldSide"};
    // Separates the two machine types: the IO buttons follow the choice in the box, but the
    // additional outputs follow the type in force. The count of 8 therefore has no effect while
    // the standard type is still applied.
    QTest::newRow("io multi chosen, standard applied") << 3 << true << 0 << 8 << true << false << false << 4
        << S{"btnCustomIO", "btnIOName"} << S{"cmbOutInit4"};
    QTest::newRow("advanced large") << 4 << true << 0 << 2 << false << false << false << 0
        << S{"boxMaxOffset", "btnCalibration", "chkShowCavityNo"} << S{"sliderVolume"};
    // The offset is tied to the large layout; the other advanced values remain.
    QTest::newRow("advanced small has no offset") << 4 << false << 0 << 2 << false << false << false << 0
        << S{"boxDiffMultiplier"} << S{"boxMaxOffset"};
    QTest::newRow("record") << 5 << true << 0 << 2 << true << false << true << 0
        << S{"tableRecord", "listRecordDays"} << S{"boxExposure"};
    // An unknown page number must give no widgets rather than those of a neighbouring page.
    QTest::newRow("no such page") << 9 << true << 0 << 2 << true << false << true << 0 << S{} << S{"boxExposure"};
}

void TestSettingsRules::shown()
{
    QFETCH(int, page);
    QFETCH(bool, large);
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(bool, factory);
    QFETCH(bool, allParams);
    QFETCH(bool, net);
    QFETCH(int, combo);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // The fetched cells are copied into one state, so the rule is a plain function of these values
    // and needs no window.
    SettingsRules::PageState s;
    s.page = page, s.large = large, s.appliedType = type, s.count = count;
    s.factory = factory, s.allParams = allParams, s.cntNetEnable = net, s.machineCombo = combo;
    const QStringList shown = SettingsRules::shownWidgets(s);
    for (const QString& n : present)
        QVERIFY2(shown.contains(n), qPrintable(n));
    for (const QString& n : absent)
        QVERIFY2(!shown.contains(n), qPrintable(n));
    // Whatever a page shows, a page switch hides first.
    const QStringList all = SettingsRules::allPageWidgets(large, type);
    // allPageWidgets gets only the layout size and the machine type, so its list has to cover
    // every setting of the other conditions. A widget added to shownWidgets alone fails here; in
    // use it would stay visible after leaving its page.
    for (const QString& n : shown)
        QVERIFY2(all.contains(n), qPrintable(n));
}

void TestSettingsRules::machineTypeWidgets()
{
    QCOMPARE(SettingsRules::machineTypeWidgets(0), QStringList());
    QCOMPARE(SettingsRules::machineTypeWidgets(1), QStringList{"cmbMoldSide"});
    QCOMPARE(SettingsRules::machineTypeWidgets(2), QStringList{"cmbMoldSide"});
    QCOMPARE(SettingsRules::machineTypeWidgets(3), QStringList());
    // The parentheses around the list are needed because braces do not protect a comma from the
    // macro, which would see three arguments.
    QCOMPARE(SettingsRules::machineTypeWidgets(4), (QStringList{"btnCustomIO", "btnIOName"}));
    // -1 is what a Qt combo box reports when nothing is selected, and it must give an empty list.
    QCOMPARE(SettingsRules::machineTypeWidgets(-1), QStringList());
}

void TestSettingsRules::simpleDisplayKeepsTuning()
{
    // The list names what is hidden, so the tuning widgets are checked for absence. Capture speed
    // and the mirror switch, from the same camera page as the exposure, must be in it.
    const QStringList hides = SettingsRules::simpleHides();
    for (const QString& n : SettingsRules::bottomRow())
        QVERIFY(hides.contains(n));
    for (const char* kept : {"btnShowMode", "btnSwitchCamera", "btnRestoreCamera", "btnAutoExpose", "boxExposure",
                             "boxGain", "boxSharp", "boxContrast", "boxGamma"})
        QVERIFY2(!hides.contains(kept), kept);
    QVERIFY(hides.contains("boxCaptureSpeed"));
    QVERIFY(hides.contains("chkHMirror"));
}

// The page access table: who opens the screen, which pages and which
// buttons are reached without entering a code.
void TestSettingsRules::access_data()
{
    // level is 0 for not logged in, 1 for primary and 2 for advanced; psw tells whether password
    // protection is on.
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("psw");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<QStringList>("reached");
    QTest::addColumn<QStringList>("notReached");

    const QStringList open = {"btnConfirm", "btnPageIO", "btnShutDown", "btnLanguage", "btnResetCount",
                              "btnShowMode", "btnSwitchCamera", "btnRestoreCamera", "btnAutoExpose"};
    // These buttons need the advanced level. Switching the protection off does not open them to
    // the lower levels.
    const QStringList admin = {"btnExit", "btnModifyTime", "btnCalibration", "btnRecord", "btnExportData",
                               "btnUpdateApp", "btnGroupBackup", "btnGroupRestore", "btnGroupDelete",
                               "btnChangePwd", "btnTestConnection", "btnOtherNet", "btnCustomIO", "btnIOName"};
    const Pages user{0, 1};
    const Pages all{0, 1, 2, 3, 4, 5};
    QTest::newRow("unlogged, protection off") << 0 << false << true << user << open << admin;
    // The one combination that keeps the screen shut. No page is reached, and even the buttons
    // open to everyone else are refused.
    QTest::newRow("unlogged, protection on") << 0 << true << false << Pages{} << QStringList{} << open;
    QTest::newRow("primary, protection off") << 1 << false << true << user << open << admin;
    QTest::newRow("primary, protection on") << 1 << true << true << user << open << admin;
    // At the advanced level the protection makes no difference, so this row and the next expect
    // the same.
    QTest::newRow("advanced, protection off") << 2 << false << true << all << (open + admin) << QStringList{};
    QTest::newRow("advanced, protection on") << 2 << true << true << all << (open + admin) << QStringList{};
}

void TestSettingsRules::access()
{
    QFETCH(int, level);
    QFETCH(bool, psw);
    QFETCH(bool, screen);
    QFETCH(Pages, pages);
    QFETCH(QStringList, reached);
    QFETCH(QStringList, notReached);
    // The conditions are set wide open, with multi-detection applied and chosen, factory
    // parameters shown and the link on. Buttons such as btnCustomIO and btnOtherNet are then
    // present on their pages, so one that is not reached is held back by level or protection and
    // not by being hidden.
    SettingsRules::PageState conditions;
    conditions.appliedType = MachineType::MultiDetect;
    conditions.machineCombo = MachineType::MultiDetect;
    conditions.factory = true;
    conditions.cntNetEnable = true;
    const SettingsRules::Reach r = SettingsRules::reach(level, psw, conditions);
    QCOMPARE(r.screen, screen);
    // The pages are compared as a whole, order included, whereas the buttons are checked one by
    // one and further ones would pass unnoticed.
    QCOMPARE(r.pages, pages);
    for (const QString& b : reached)
        QVERIFY2(r.buttons.contains(b), qPrintable(b));
    for (const QString& b : notReached)
        QVERIFY2(!r.buttons.contains(b), qPrintable(b));
}

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"
