// The main window with a screen or box open, as the operator touches it:
// every entry field of every screen and box opens its keypad clear of the
// field and of the box's Confirm and Cancel (the fields found by walking the
// widgets), and touches on the camera views and the IO strip around an open
// settings screen do nothing. Run at the screen's size (the 1024 and 1920
// runs give the panel's screen files).

#include "app/appwiring.h"
#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/screenshotfolder.h"
#include "common/testfolder.h"
#include "cycle/window/indexbutton.h"
#include "cycle/window/iostatuswidget.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/windowrig.h"
#include "link/othernetwidget.h"
#include "settings/iowidget.h"
#include "settings/wizardparawidget.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/editbox.h"
#include "ui/editparam.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/passwordbox.h"
#include "ui/skin.h"
#include "ui/tapguard.h"
#include "vision/cammerwidget.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QtTest>
#include <functional>
#include <memory>

class TestOpenScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void keypadClearOfFieldAndAnswers_data();
    void keypadClearOfFieldAndAnswers();
    void keypadPictures_data();
    void keypadPictures();
    void pressesAroundTheSettingsScreen();

private:
    void start(int lan);
    WizardParaWidget* openSettings();
    // Touches every visible entry field of `box` and adds what a keypad
    // covered to `faults`; the number of fields touched.
    int walkFields(QWidget* box, const QString& where, QStringList& faults);
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<MoJuWizard> win;
};

namespace {

QRect onScreen(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The buttons a keypad must leave clear: the box's Confirm and Cancel (and
// the YES and NO of the question boxes), as their captions say.
QList<QAbstractButton*> answers(QWidget* box)
{
    const QStringList captions{LanStr(121), LanStr(124), LanStr(122), LanStr(123)};
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->isVisible() && captions.contains(b->text()) && !b->parentWidget()->inherits("NumberInput") &&
            !b->parentWidget()->inherits("NumCharInput"))
            out << b;
    return out;
}

void closePads()
{
    if (gpNumPad)
        gpNumPad->hide();
    if (gpNumCharPad)
        gpNumCharPad->hide();
}

} // namespace

void TestOpenScreens::initTestCase()
{
    FillTextTable();
    CreateGlobalMutexes();
    AppWiring::install();
}

void TestOpenScreens::start(int lan)
{
    folder = std::make_unique<TestFolder>();
    QVERIFY(WindowRig::layOut(*folder, 2));
    Skin::loadSkin(); // as the program does before its window
    BoxHook::setAnswer(0);
    WindowRig::editParameters([&](WizardPara& p) {
        gLan = lan;
        p.isPswUsed = 1;
    });
    win = std::make_unique<MoJuWizard>();
    win->show();
    win->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(win.get()));
    QCOMPARE(gLan, lan);
}

void TestOpenScreens::cleanup()
{
    closePads();
    WindowRig::release(win);
    folder.reset();
    // The password box shown last holds back taps where its buttons stood
    // for a while (TapGuard): the next walk's taps come after that.
    QTRY_VERIFY_WITH_TIMEOUT(!TapGuard::holding(), 10000);
}

WizardParaWidget* TestOpenScreens::openSettings()
{
    win->userLevel = UserLevel::Advanced;
    win->SlotSystemPara();
    win->userLevel = UserLevel::Advanced;
    return qobject_cast<WizardParaWidget*>(win->wizardParaWidget);
}

int TestOpenScreens::walkFields(QWidget* box, const QString& where, QStringList& faults)
{
    int touched = 0;
    const QRect screen = onScreen(win.get());
    for (Edit* field : box->findChildren<Edit*>()) {
        if (!field->isVisible())
            continue;
        closePads();
        QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
        QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
        QWidget* pad = (field->editType & Edit::CharPad) ? static_cast<QWidget*>(gpNumCharPad)
                                                         : static_cast<QWidget*>(gpNumPad);
        const QWidget* named = field;
        while (named->objectName().isEmpty() && named->parentWidget() && named->parentWidget() != box)
            named = named->parentWidget();
        const QRect f = onScreen(field);
        const QString name = QStringLiteral("%1 field %2 (%3,%4 %5x%6)")
                                 .arg(where, named->objectName().isEmpty() ? QString::fromLatin1(named->metaObject()->className())
                                                                           : named->objectName())
                                 .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
        if (!pad || !pad->isVisible()) {
            faults << name + QStringLiteral(": no keypad");
            continue;
        }
        ++touched;
        const QRect at = onScreen(pad);
        if (at.intersects(onScreen(field)))
            faults << name + QStringLiteral(": keypad over the field");
        for (QAbstractButton* b : answers(box))
            if (at.intersects(onScreen(b)))
                faults << name + QStringLiteral(": keypad over \"%1\"").arg(b->text());
        if (!screen.contains(at))
            faults << name + QStringLiteral(": keypad off the screen");
        // A second touch while it is open leaves it where it is.
        QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
        QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
        if (onScreen(pad) != at)
            faults << name + QStringLiteral(": keypad moved on a second touch");
    }
    closePads();
    return touched;
}

void TestOpenScreens::keypadClearOfFieldAndAnswers_data()
{
    QTest::addColumn<int>("lan");
    QTest::newRow("zh") << 0;
    QTest::newRow("en") << 1;
}

void TestOpenScreens::keypadClearOfFieldAndAnswers()
{
    QFETCH(int, lan);
    start(lan);
    QStringList faults;
    QMap<QString, int> fields;

    WizardParaWidget* settings = openSettings();
    QVERIFY(settings && settings->isVisible());
    const QList<QPair<QString, std::function<void()>>> pages = {
        {"common", [&] { settings->SlotToCommon(); }},   {"camera", [&] { settings->SlotToCamera(); }},
        {"network", [&] { settings->SlotToNetwork(); }}, {"io", [&] { settings->SlotToIO(); }},
        {"advanced", [&] { settings->SlotToAdvance(); }}, {"record", [&] { settings->SlotToRecord(); }},
    };
    for (const auto& page : pages) {
        page.second();
        QCoreApplication::processEvents();
        fields[page.first] = walkFields(settings, page.first, faults);
    }
    // The IO function dialog of the IO page.
    settings->SlotToIO();
    settings->SlotShowIOWidget();
    if (settings->ioWidget && settings->ioWidget->isVisible()) {
        fields["io dialog"] = walkFields(settings->ioWidget, "io dialog", faults);
        settings->ioWidget->hide();
    }
    settings->hide();

    // The link settings box, shown as the network page shows it.
    if (auto* link = qobject_cast<OtherNetWidget*>(win->linkSettingsDialog())) {
        link->show();
        QVERIFY(QTest::qWaitForWindowExposed(link));
        fields["link settings"] = walkFields(link, "link settings", faults);
        link->hide();
    }
    // The set-up panel.
    win->userLevel = UserLevel::Advanced;
    win->SlotAdjustArea();
    if (win->drawROIWidget && win->drawROIWidget->isVisible()) {
        fields["set-up panel"] = walkFields(win->drawROIWidget, "set-up panel", faults);
        QMetaObject::invokeMethod(win->drawROIWidget, "SlotReturn");
    }
    // The password box.
    gpPasswordBox->show();
    QVERIFY(QTest::qWaitForWindowExposed(gpPasswordBox));
    fields["password box"] = walkFields(gpPasswordBox, "password box", faults);
    gpPasswordBox->hide();

    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        qInfo("%s: %d fields", qPrintable(it.key()), it.value());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // The walk found the fields: every settings page with fields, the
    // link settings and the password box.
    for (const char* where : {"common", "camera", "network", "advanced", "link settings", "password box"})
        QVERIFY2(fields.value(where) > 0, where);
}

void TestOpenScreens::keypadPictures_data()
{
    keypadClearOfFieldAndAnswers_data();
}

// The keypad as the operator sees it, written to the screenshot folder:
// open on the Advanced page's NG records field, and beside the password box.
void TestOpenScreens::keypadPictures()
{
    QFETCH(int, lan);
    start(lan);
    const QString dir = screenshotFolder();
    QVERIFY(!dir.isEmpty());
    const auto file = [&](const char* what) {
        return QDir(dir).filePath(
            QStringLiteral("keypad_%1_%2x%3_%4.png").arg(what).arg(gShowW).arg(gShowH).arg(lan ? "en" : "zh"));
    };
    WizardParaWidget* settings = openSettings();
    QVERIFY(settings);
    settings->SlotToAdvance();
    QCoreApplication::processEvents();
    Edit* ng = settings->boxNgRecord->field;
    QVERIFY(ng->isVisible());
    QTest::mouseClick(ng, Qt::LeftButton);
    QVERIFY(gpNumPad->isVisible());
    QVERIFY(!gpNumPad->isWindow());
    for (int id : {0, 1, 9}) // "1", "2", "0"
        QTest::mouseClick(gpNumPad->digitKeys[id], Qt::LeftButton);
    QCOMPARE(ng->text(), QStringLiteral("120"));
    QCoreApplication::processEvents();
    QVERIFY(win->grab().save(file("ngrecord")));
    closePads();
    settings->hide();

    gpPasswordBox->show();
    QVERIFY(QTest::qWaitForWindowExposed(gpPasswordBox));
    QTest::mouseClick(gpPasswordBox->passwordEdit, Qt::LeftButton);
    QVERIFY(gpNumPad->isVisible() && gpNumPad->isWindow());
    QTest::mouseClick(gpNumPad->digitKeys[2], Qt::LeftButton);
    QImage shot = win->grab().toImage();
    {
        QPainter p(&shot);
        const QPoint origin = win->mapToGlobal(QPoint(0, 0));
        p.drawPixmap(gpPasswordBox->pos() - origin, gpPasswordBox->grab());
        p.drawPixmap(gpNumPad->pos() - origin, gpNumPad->grab());
    }
    QVERIFY(shot.save(file("password")));
    closePads();
    gpPasswordBox->hide();
}

void TestOpenScreens::pressesAroundTheSettingsScreen()
{
    start(1);
    // Both views tiled: the first one's top strip stands above the screen.
    win->showCammer = numCamera;
    win->ChangeCammer();
    WizardParaWidget* settings = openSettings();
    QVERIFY(settings && settings->isVisible());
    QCOMPARE(win->userLevel, int(UserLevel::Advanced));
    IndexButton* panel = win->indexButton;
    QVERIFY(!panel->isVisible());
    const QRect over = settings->geometry();

    // A press on every view and on the strip outside the screen.
    QVector<QPair<QWidget*, QPoint>> presses;
    for (int c = 0; c < numCamera; ++c) {
        CammerWidget* v = win->cammerWidget[c];
        QVERIFY(v && v->isVisible());
        const QRect cell = v->geometry();
        const QRegion around = QRegion(cell).subtracted(over);
        QVERIFY2(!around.isEmpty(), "the view stands wholly under the screen");
        presses << qMakePair(static_cast<QWidget*>(v), around.begin()->center() - cell.topLeft());
    }
    QWidget* strip = win->ioStatusWidget;
    QVERIFY(strip->isVisible());
    const QRegion stripAround = QRegion(strip->geometry()).subtracted(over);
    QVERIFY(!stripAround.isEmpty());
    presses << qMakePair(strip, stripAround.begin()->center() - strip->geometry().topLeft());
    const int showCammer = win->showCammer;
    for (const auto& press : presses) {
        QTest::mouseClick(press.first, Qt::LeftButton, Qt::NoModifier, press.second);
        QCoreApplication::processEvents();
        QVERIFY(settings->isVisible());
        QVERIFY(!panel->isVisible());
        QCOMPARE(win->showCammer, showCammer);
        QCOMPARE(win->userLevel, int(UserLevel::Advanced));
    }
    // The screen's Confirm still answers: nothing changed, it closes.
    settings->btnConfirm->click();
    QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), 10000);
    // With the screen closed the same presses do their work again.
    QTest::mouseClick(presses.first().first, Qt::LeftButton, Qt::NoModifier, presses.first().second);
    QVERIFY(panel->isVisible());
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, presses.last().second);
    QCOMPARE(win->userLevel, int(UserLevel::Unlogged));
}

QTEST_MAIN(TestOpenScreens)
#include "tst_openscreens.moc"
