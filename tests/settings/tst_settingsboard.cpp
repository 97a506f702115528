// Multi-detection raised from three to five detections on the settings
// screen of the real main window, then a machine cycle on the wire: the
// simulated IO board on a pseudo-terminal drives the rows' trigger inputs
// one after the other and the fifth detection inspects its frame from the
// simulated camera.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/testfolder.h"
#include "cycle/statistics/countfile.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/window/screenfactory.h"
#include "cycle/windowrig.h"
#include "peers/ioboard.h"
#include "settings/settingsscreens.h"
#include "settings/wizardparawidget.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/colorbutton.h"
#include "ui/editbox.h"

#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Detection d on row d; the rows wait for board inputs 1, 4, 5, 6, 7, 8, 9, 9.
void multiDetection(WizardPara& p)
{
    p.machineType = MachineType::MultiDetect;
    p.machineTypePending = MachineType::MultiDetect;
    p.multiDetectCount = 3;
    const int physical[8] = {0, 2, 3, 4, 5, 6, 7, 7};
    for (int d = 0; d < 8; ++d) {
        p.detectRow[d] = d;
        p.rowTriggerInput[d] = physical[d];
        p.rowCutMode[d] = 2;
        p.trigInDelay[d] = 1;
    }
    p.enableFirstDetect = 1;
    p.enableDefectAlgo = 1;
    p.debounceTime = 0;
    p.inputTimeout = 0;
}

bool until(const std::function<bool()>& cond, int ms = 15000)
{
    return QTest::qWaitFor(cond, ms);
}

} // namespace

class TestSettingsBoard : public QObject
{
    Q_OBJECT
private slots:
    void raisedCountRunsOnDetectionFive();
};

void TestSettingsBoard::raisedCountRunsOnDetectionFive()
{
    FillTextTable();
    CreateGlobalMutexes();
    SettingsScreens screens;
    ScreenFactory::install(&screens);
    IoBoard board;
    QVERIFY2(board.start(), qPrintable(board.errorString()));
    TestFolder folder(QStringLiteral("[io]\nserialDevice=%1\n").arg(board.slavePath()));
    QVERIFY(WindowRig::layOut(folder, 1));
    WindowRig::editParameters(multiDetection);
    BoxHook::setAnswer(1);
    auto win = std::make_unique<MoJuWizard>();
    win->show();
    gLan = 1;
    QCOMPARE(gDNum, 3);

    win->userLevel = UserLevel::Advanced;
    win->SlotSystemPara();
    auto* screen = qobject_cast<WizardParaWidget*>(win->wizardParaWidget);
    QVERIFY(screen && screen->isVisible());
    gpWParaBak->multiDetectCount = 5;   // as the IO assignment dialog leaves it
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    QCOMPARE(gDNum, 5);
    for (int d = 0; d < 5; ++d)
        QVERIFY(gpWPara->detectEnabled[d]);

    win->StartDetect();
    QVERIFY(until([&] { return numCamera == 1 && gCameraOpen[0]; }));
    QTest::qWait(300);
    // Each edge is held until the window could see it, as a machine holds
    // its signals longer than a loaded computer takes to look.
    auto pulse = [&](int input) {
        board.setInputs(board.inputs() | (1 << input));
        QTest::qWait(200);
        QVERIFY(WindowRig::inputSeen(*win, input, true));
        board.setInputs(board.inputs() & ~(1 << input));
        QVERIFY(WindowRig::inputSeen(*win, input, false));
    };
    const int shots = gAllNum[0];
    // Mould open starts the cycle and the first detection; the fifth waits.
    pulse(gpWPara->detectTrigInput[0]);
    QVERIFY(until([&] { return gAllNum[0] == shots + 1 && win->cycle().state().pendingCamMask[0] == 0; }));
    QCOMPARE(win->cycle().state().pendingCamMask[4], 1u);
    for (int d = 1; d < 5; ++d) {
        QCOMPARE(win->cycle().state().pendingCamMask[d], 1u);   // waits for its row's input
        pulse(gpWPara->detectTrigInput[d]);
        QVERIFY2(until([&] { return win->cycle().state().pendingCamMask[d] == 0; }),
                 qPrintable(QString("detection %1 did not run").arg(d + 1)));
    }
    QCOMPARE(win->cycle().state().chainStep, 4);
    QCOMPARE(gAllNum[0], shots + 1);

    WindowRig::release(win);
    board.stop();
    ScreenFactory::install(nullptr);
}

QTEST_MAIN(TestSettingsBoard)
#include "tst_settingsboard.moc"
