// The IO assignment and IO function dialogs as the user sees them: presses
// on boxes and combos, Confirm, and the relabelling between the two.

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/testfolder.h"
#include "settings/customionamewidget.h"
#include "settings/iocheckcombo.h"
#include "settings/iowidget.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/checkbox.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

class TestIoWidget : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initialParametersShowRowZero();
    void pressesFollowTheRules();
    void confirmRefusedThenAccepted();
    void functionDialogRelabels();

private:
    std::unique_ptr<TestFolder> folder;
    // Parent of the dialogs. The tests create these as locals, so they are destroyed at the end of
    // the test function, before cleanup deletes the host.
    std::unique_ptr<QWidget> host;
};

// Runs before each test function, so every case starts from freshly built parameter objects and
// cannot see what an earlier one confirmed.
void TestIoWidget::init()
{
    folder = std::make_unique<TestFolder>();
    FillTextTable();
    gLan = 1;
    gShowW = 1920;
    gShowH = 1080;
    Skin::loadSkin();
    gpWPara = new WizardPara;
    gpWParaBak = new WizardPara;
    gpWarnBox = new WarnBox;
    // Message boxes get the answer 1 from the hook, so a warning does not wait for a person.
    BoxHook::setAnswer(1);
    host = std::make_unique<QWidget>();
    host->resize(gShowW, gShowH);
    // The host has to be visible, since isVisible() of a child is false while its parent is
    // hidden.
    host->show();
}

void TestIoWidget::cleanup()
{
    // The host goes first, while the parameter objects its children may use still exist.
    host.reset();
    BoxHook::clear();
    delete gpWarnBox;
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = gpWParaBak = nullptr;
    folder.reset();
}

void TestIoWidget::initialParametersShowRowZero()
{
    IOWidget w(host.get());
    QVERIFY(w.isHidden());
    // The combo starts at a count of two: index 0 stands for 2 and index 1 for 3.
    QCOMPARE(w.countCombo()->currentIndex(), 0);
    QVERIFY(w.row(0)->box(0)->isChecked() && w.row(0)->box(1)->isChecked());
    // The dialog itself is still hidden, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the box would appear once the dialog is shown.
    QVERIFY(!w.row(0)->box(2)->isVisibleTo(&w));
    // A box barred by the rules is one that is not checkable; this is what '-' means in the grid
    // of the assignment rules.
    QVERIFY(!w.row(1)->box(0)->isCheckable() && !w.row(1)->box(1)->isCheckable());
    QVERIFY(!w.row(2)->isVisibleTo(&w));
}

void TestIoWidget::pressesFollowTheRules()
{
    for (int d = 0; d < 8; ++d)
        gpWPara->detectRow[d] = -1;
    IOWidget w(host.get());
    w.show();
    w.countCombo()->setCurrentIndex(1);  // three detections
    QVERIFY(w.row(2)->isVisible());
    QTest::mouseClick(w.row(1)->box(1), Qt::LeftButton);
    QVERIFY(w.row(1)->box(1)->isChecked());
    QVERIFY(!w.row(0)->box(2)->isCheckable());
    QVERIFY(!w.row(2)->box(0)->isCheckable());
    // A press on a disabled box changes nothing.
    QTest::mouseClick(w.row(0)->box(2), Qt::LeftButton);
    QVERIFY(!w.row(0)->box(2)->isChecked());
    QCOMPARE(w.model().rowOfDetect(2), -1);
    // The trigger cascade: row 0 on input 2 leaves rows below a single item.
    w.row(0)->triggerCombo()->setCurrentIndex(2);
    // Three detections offer inputs 0 to 2. Row 1 may not go below row 0's input 2, so that is its
    // only entry.
    QCOMPARE(w.row(1)->triggerCombo()->count(), 1);
    QCOMPARE(w.model().triggerInput(2), 2);
    w.row(1)->cutCombo()->setCurrentIndex(2);
    QCOMPARE(w.model().cutMode(1), 2);
}

void TestIoWidget::confirmRefusedThenAccepted()
{
    for (int d = 0; d < 8; ++d)
        gpWPara->detectRow[d] = -1;
    gpWPara->machineType = gpWParaBak->machineType = MachineType::MultiDetect;
    IOWidget w(host.get());
    // Both spies listen from before the first press, so their counts cover the refused Confirm as
    // well as the accepted one.
    QSignalSpy text(&w, &IOWidget::reCheckTextChanged);
    QSignalSpy redraw(&w, &IOWidget::pageRedrawRequested);
    w.show();
    QTest::mouseClick(w.confirmButton(), Qt::LeftButton);
    // No detection has a row yet, so the last one is unassigned and Confirm warns instead of
    // closing.
    QCOMPARE(BoxHook::messages(), QStringList{gaLanStr[512][1]});
    QVERIFY(w.isVisible());
    QCOMPARE(redraw.count(), 0);

    // Box 1 belongs to the last of the two detections. Ticking it is enough, although detection 0
    // stays at -1.
    QTest::mouseClick(w.row(0)->box(1), Qt::LeftButton);
    QTest::mouseClick(w.confirmButton(), Qt::LeftButton);
    QVERIFY(w.isHidden());
    QCOMPARE(gpWParaBak->detectRow[1], 0);
    QCOMPARE(gpWParaBak->detectRow[0], -1);
    QCOMPARE(gpWParaBak->multiDetectCount, 2);
    QCOMPARE(text.count(), 1);
    QCOMPARE(text.at(0).at(0).toString(), QString("re-detect 2nd"));
    QCOMPARE(redraw.count(), 1);
    QCOMPARE(gpWPara->detectRow[1], -1);  // only the edit copy
}

void TestIoWidget::functionDialogRelabels()
{
    gpWPara->multiDetectCount = 4;
    IOWidget w(host.get());
    // Declared after w, so it is destroyed first and never outlives the dialog it was given.
    CustomIONameWidget names(host.get(), &w);
    names.init();
    // The output starts at 0, so choosing 8 below is a real change.
    QCOMPARE(names.outputCombo(0)->currentIndex(), 0);
    QSignalSpy closed(&names, &CustomIONameWidget::closed);
    names.show();
    names.outputCombo(0)->setCurrentIndex(8);   // "Al thread" on physical output 0
    names.inputCombo(0)->setCurrentIndex(3);    // "Thim O" on physical input 0
    QTest::mouseClick(names.confirmButton(), Qt::LeftButton);
    QVERIFY(names.isHidden());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(gpWParaBak->outputFunction[0], 8);
    QCOMPARE(gpWParaBak->inputFunction[0], 3);
    // Of the four detections the last, index 3, is named after physical output 0. The dialog w was
    // never shown and is relabelled all the same.
    QCOMPARE(w.row(0)->box(3)->text(), QString("Al thread"));   // the last detection
    QCOMPARE(w.row(0)->triggerCombo()->itemText(0), QString("Thim O"));
}

QTEST_MAIN(TestIoWidget)
#include "tst_iowidget.moc"
