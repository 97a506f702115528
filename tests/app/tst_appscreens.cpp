// The screens the program installs open from the main window: the settings
// screen (and the cameras read the edit copy meanwhile), the link settings
// from its network page, help, renumbering, the set-up panel.
#include "app/appscreens.h"
#include "app/workfolder.h"
#include "base/globals.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/records/operationrecord.h"
#include "link/linkhost.h"
#include "link/othernetwidget.h"
#include "platform/simcamera.h"
#include "settings/helpwidget.h"
#include "settings/widgetchangecamera.h"
#include "settings/wizardparawidget.h"
#include "setup/drawroiwidget.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/skin.h"
#include "vision/cameraglobals.h"
#include "vision/visionhost.h"

#include <QDir>
#include <QtTest>

class TestAppScreens : public QObject
{
    Q_OBJECT
private slots:
    void settingsHelpAndRenumbering();
};

void TestAppScreens::settingsHelpAndRenumbering()
{
    FillTextTable();
    CreateGlobalMutexes();
    TestFolder tf;
    QVERIFY(WorkFolder::init(tf.path()));
    tf.write("cameras.ini", "[bus]\nsdk = mindvision\n[camera1]\nserial = MV1\nwidth = 320\nheight = 240\n");
    SimCamera::instance().reset();
    // Camera pauses become a call that returns at once, so the test spends no time in them.
    SetCameraPause([](int) {});
    BoxHook::setAnswer(0);
    Skin::loadSkin();
    AppScreens screens;
    // The factory goes in before the window is built, because the settings and help screens are
    // checked straight after construction. `screens` is declared outside the block, so it outlives
    // the window that uses it.
    ScreenFactory::install(&screens);
    {
        MoJuWizard w;
        // The cast gives null for a missing widget as well as for one of another class, so one
        // check covers both.
        QVERIFY(qobject_cast<WizardParaWidget*>(w.wizardParaWidget));
        QVERIFY(qobject_cast<HelpWidget*>(w.helpWidget));
        QVERIFY(qobject_cast<WidgetChangeCamera*>(w.cameraRenumberingDialog()));
        QVERIFY(!w.wizardParaWidget->isVisible() && !w.helpWidget->isVisible());
        w.show();
        // With the password off, the slot shows the settings screen directly, which the next check
        // relies on.
        gpWPara->isPswUsed = 0;
        w.SlotSystemPara();
        QVERIFY(w.wizardParaWidget->isVisible());
        QVERIFY(VisionHost::instance().settingsScreenVisible());
        const QString out = QDir(qEnvironmentVariable("MM_BUILD_DIR", QDir::tempPath())).filePath("screenshots");
        QDir().mkpath(out);
        w.grab().save(QDir(out).filePath(QStringLiteral("mainwindow_settings_%1x%2.png").arg(gShowW).arg(gShowH)));
        // The network page's button runs the link settings over the edit copy.
        auto* link = qobject_cast<OtherNetWidget*>(w.linkSettingsDialog());
        QVERIFY(link && !link->isVisible());
        // The hook plays the operator and must be in place before the click that runs the dialog.
        // It types the name and returns 1 for the link box alone; another box gets 0.
        BoxHook::setAnswer([link](QDialog* box, const QString&) {
            if (box != link)
                return 0;
            link->operatorEdit->setText(QStringLiteral("王五"));
            return 1;
        });
        auto* settings = qobject_cast<WizardParaWidget*>(w.wizardParaWidget);
        settings->btnOtherNet->click();
        BoxHook::setAnswer(0);
        // The name typed in the link box lands in gpWParaBak while gpWPara keeps its old one:
        // accepting that box does not apply the edit to the running parameters.
        QCOMPARE(WizardPara::text(gpWParaBak->operatorName), QStringLiteral("王五"));
        QVERIFY(WizardPara::text(gpWPara->operatorName) != QStringLiteral("王五"));
        // The link's frame of the whole screen is the main window.
        QCOMPARE(LinkHost::instance().grabScreen().size(), w.size());
        // Hiding the screen without Confirm is enough to turn the host's answer back to false.
        w.wizardParaWidget->hide();
        QVERIFY(!VisionHost::instance().settingsScreenVisible());
        w.SlotHelp();
        QVERIFY(w.helpWidget->isVisible());
        w.helpWidget->hide();
        // "Area Settings" opens the set-up panel on the templates; End Set closes it.
        auto* panel = qobject_cast<DrawROIWidget*>(w.drawROIWidget);
        QVERIFY(panel && !panel->isVisible());
        w.SlotAdjustArea();
        QVERIFY(panel->isVisible());
        // Opening the panel switches the global image source to the templates, and ending the
        // set-up must put it back to None.
        QCOMPARE(gSource, int(ImageSource::Template));
        panel->endSetButton->click();
        QVERIFY(!panel->isVisible());
        QCOMPARE(gSource, int(ImageSource::None));
    }
    // The window is gone by now, so nothing of it can still ask the factory. The pointer is
    // cleared before `screens` goes out of scope.
    ScreenFactory::install(nullptr);
    BoxHook::clear();
    OperationRecord::close();
    // The databases are closed while their folder still exists, since `tf` is destroyed only on
    // return.
    StartupStores::closeDatabases();
    SimCamera::instance().reset();
}

QTEST_MAIN(TestAppScreens)
#include "tst_appscreens.moc"
