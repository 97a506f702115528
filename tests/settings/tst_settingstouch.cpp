// Taps on the screens as an operator makes them over a running machine: the
// main window with the set-up panel, the settings screen and the help
// viewer, simulated cameras, the IO board on a pseudo-terminal and the test
// relay on the link, at the platform's screen size (the test runs once per
// panel size) and in both languages.
// - Logging in on the numeric keypad: its Confirm accepts the password box
//   and the page opens; a second tap where the box's Confirm stood reaches
//   nothing of the page beneath, so nothing is stored.
// - Help opened from the alarm page while the door lifts the alarm: no side
//   panel comes up over the help page.
// - A host name that cannot be one is refused with its message; nothing is
//   written, and a good one is taken afterwards.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/sqlfile.h"
#include "cycle/cyclerig.h"
#include "cycle/window/indexbutton.h"
#include "cycle/window/mojuwizard.h"
#include "link/network.h"
#include "settings/helppages.h"
#include "settings/helpwidget.h"
#include "settings/maintenancetexts.h"
#include "settings/settingsrules.h"
#include "settings/wizardparawidget.h"
#include "setup/drawroiwidget.h"
#include "setup/panelrig.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/passwordbox.h"
#include "ui/tapguard.h"
#include "vision/cammerwidget.h"

#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

namespace {

// The application's screens: the set-up panel, the settings screen, help.
struct Screens : PanelRig::Screens {
    QWidget* settingsScreen(MoJuWizard* window) override { return new WizardParaWidget(window); }
    QWidget* help(QWidget* parent) override { return new HelpWidget(parent); }
};

// The mould-cavity detection alone; the screens in language `lan`.
CycleRig::Options machine(Screens* screens, int lan)
{
    CycleRig::Options o;
    o.screens = screens;
    o.edit = [lan](WizardPara& p) {
        CycleRig::cavityOnly(p);
        gLan = lan;
    };
    o.beforeStart = [](const QString& folder) { HelpPages::write(folder); };
    return o;
}

// A tap at screen point `at`, as the touch screen gives it: to the window
// there, which hands it to the widget beneath.
bool tapAt(const QPoint& at)
{
    QWindow* window = QGuiApplication::topLevelAt(at);
    if (!window)
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(at));
    return true;
}

QStringList storedParameters()
{
    return sqlRows(QStringLiteral("PARAM.db"), QStringLiteral("select * from sysparam order by 1"));
}

WizardParaWidget* openSettings(MoJuWizard& w)
{
    w.SlotSystemPara();
    auto* screen = qobject_cast<WizardParaWidget*>(w.wizardParaWidget);
    return screen && screen->isVisible() ? screen : nullptr;
}

} // namespace

class TestSettingsTouch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        CycleRig::board();
    }
    void cleanup()
    {
        BoxHook::setAnswer(1);
        gLan = 0;
    }
    void languages_data();
    void loginSecondTap_data() { languages_data(); }
    void loginSecondTap();
    void helpOverALift_data() { languages_data(); }
    void helpOverALift();
    void hostNameRefused_data();
    void hostNameRefused();

private:
    Screens m_screens;
};

void TestSettingsTouch::languages_data()
{
    QTest::addColumn<int>("lan");
    QTest::newRow("zh") << 0;
    QTest::newRow("en") << 1;
}

// The Advanced page asks for the administrator code, typed on the keypad
// and confirmed with the keypad's Confirm; the operator then taps where the
// box's own Confirm stood.
void TestSettingsTouch::loginSecondTap()
{
    QFETCH(int, lan);
    CycleRig rig(machine(&m_screens, lan));
    MoJuWizard& w = rig.win();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WizardParaWidget* screen = openSettings(w);
    QVERIFY(screen);
    QCOMPARE(w.userLevel, int(UserLevel::Unlogged));

    QPoint boxConfirm;
    bool typed = false;
    BoxHook::setAnswer([&](QDialog* box, const QString&) {
        auto* pwd = qobject_cast<PasswordBox*>(box);
        if (!pwd)
            return 1;
        QTimer::singleShot(0, pwd, [&, pwd] {
            QTest::mouseClick(pwd->passwordEdit, Qt::LeftButton);
            if (!gpNumPad->isVisible())
                return;
            for (QChar c : QStringLiteral("6482"))
                gpNumPad->digitKeys[(c.digitValue() + 9) % 10]->click();
            boxConfirm = pwd->confirmButton->mapToGlobal(pwd->confirmButton->rect().center());
            typed = true;
            gpNumPad->confirmKey->click();
        });
        return pwd->QDialog::exec();
    });
    QTest::mouseClick(screen->btnPageAdvanced, Qt::LeftButton);
    BoxHook::setAnswer(1);

    // The keypad's Confirm logged in and the page opened.
    QVERIFY(typed);
    QCOMPARE(w.userLevel, int(UserLevel::Advanced));
    QVERIFY(!gpPasswordBox->isVisible());
    QCOMPARE(screen->curPage, int(SettingsPage::Advanced));
    const QStringList stored = storedParameters();
    QVERIFY(!stored.isEmpty());
    const QStringList records = rig.newRecords();

    // The second tap, meant for the box, reaches nothing beneath it.
    QWidget* beneath = QApplication::widgetAt(boxConfirm);
    QVERIFY(beneath && screen->isAncestorOf(beneath));
    QVERIFY(TapGuard::holding());
    QVERIFY(tapAt(boxConfirm));
    QVERIFY2(!gpNumPad->isVisible() && !gpNumCharPad->isVisible(), "a keypad opened beneath the box");

    // Confirm: nothing was changed, nothing is stored.
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QCOMPARE(storedParameters(), stored);
    QCOMPARE(rig.newRecords(), records);
    QVERIFY(!BoxHook::messages().contains(LanStr(234)));
}

// A flawed mould stops in the alarm; the operator opens help from the alarm
// page, takes the part out and opens and closes the door: the re-detection
// is OK and the alarm lifts while help shows.
void TestSettingsTouch::helpOverALift()
{
    QFETCH(int, lan);
    CycleRig rig(machine(&m_screens, lan));
    MoJuWizard& w = rig.win();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* panel = qobject_cast<DrawROIWidget*>(w.drawROIWidget);
    QVERIFY(panel);

    rig.serve(true);
    rig.pulse(InputIndex::MouldOpen);
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState == ShowState::AlarmStop; }));
    QVERIFY(CycleRig::until([&] { return panel->isVisible() && panel->helpButton->isVisible(); }));
    QTest::mouseClick(panel->helpButton, Qt::LeftButton);
    QVERIFY(w.helpWidget->isVisible());

    rig.serve(false);
    rig.pulse(InputIndex::SafetyDoor);
    QVERIFY(CycleRig::until([&] { return w.cycle().state().showState != ShowState::AlarmStop; }));
    QVERIFY(rig.atRest());
    QCOMPARE(rig.outputs() & 1, 0);
    QVERIFY(w.helpWidget->isVisible());
    QVERIFY2(!w.indexButton->isVisible(), "the side panel stands over the help page");

    // Help closed, a touch on the view brings the side panel as ever.
    auto* help = qobject_cast<HelpWidget*>(w.helpWidget);
    QVERIFY(help);
    QTest::mouseClick(help->returnButton(), Qt::LeftButton);
    QVERIFY(!w.helpWidget->isVisible());
    CammerWidget* view = w.cammerWidget[0];
    QVERIFY(tapAt(view->mapToGlobal(view->rect().center())));
    QVERIFY(w.indexButton->isVisible());
}

void TestSettingsTouch::hostNameRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("lan");
    QTest::newRow("62 characters with an underscore") << (QString(30, 'a') + "_" + QString(31, 'b')) << 0;
    QTest::newRow("64 characters") << QString(64, 'a') << 1;
    QTest::newRow("hyphen first") << "-panel" << 0;
    QTest::newRow("dotted") << "panel.plant" << 0;
    QTest::newRow("an address") << "10.0.0.7" << 1;
    QTest::newRow("digits alone") << "2024" << 0;
    QTest::newRow("Chinese") << QString::fromUtf8("三号机") << 1;
    QTest::newRow("empty") << QString() << 0;
}

void TestSettingsTouch::hostNameRefused()
{
    QFETCH(QString, name);
    QFETCH(int, lan);
    CycleRig rig(machine(&m_screens, lan));
    MoJuWizard& w = rig.win();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WizardParaWidget* screen = openSettings(w);
    QVERIFY(screen);
    w.userLevel = UserLevel::Advanced; // logged in for the administrator's pages
    QTest::mouseClick(screen->btnPageNetwork, Qt::LeftButton);
    QCOMPARE(screen->curPage, int(SettingsPage::Network));
    QVERIFY(screen->editHostName->isVisible());
    const QString inForce = gpNet->netCard.hostName;
    const QStringList stored = storedParameters();
    const QStringList records = rig.newRecords();
    SystemActions::clearRecorded();

    screen->editHostName->setText(name);
    BoxHook::setAnswer(1);
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(screen->isVisible());
    QVERIFY(!BoxHook::messages().isEmpty());
    QCOMPARE(BoxHook::messages().last(), MaintenanceTexts::text(MaintenanceTexts::HostNameInvalid));
    QVERIFY(!QFile::exists(QStringLiteral("cnt_net/ls_hostname")));
    QVERIFY(!QFile::exists(QStringLiteral("cnt_net/ls_hosts")));
    QCOMPARE(SystemActions::recorded(), QStringList());
    QCOMPARE(gpNet->netCard.hostName, inForce);
    QCOMPARE(storedParameters(), stored);
    QCOMPARE(rig.newRecords(), records);

    // A host name is taken afterwards.
    screen->editHostName->setText(QStringLiteral("line7-panel"));
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QFile staged(QStringLiteral("cnt_net/ls_hostname"));
    QVERIFY(staged.open(QIODevice::ReadOnly));
    QCOMPARE(staged.readAll(), QByteArray("line7-panel"));
    QCOMPARE(gpNet->netCard.hostName, QStringLiteral("line7-panel"));
}

QTEST_MAIN(TestSettingsTouch)
#include "tst_settingstouch.moc"
