// The modal boxes: where they stand on both screen sizes, how a person and a
// test answer them, the password box's levels and prompts, the time dialog.

#include "uitest.h"

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/logcapture.h"
#include "common/testfolder.h"
#include "store/wizardpara.h"
#include "ui/boxcondition.h"
#include "ui/boxhook.h"
#include "ui/boxturn.h"
#include "ui/choosebox.h"
#include "ui/choosecalinumwidget.h"
#include "ui/colorbutton.h"
#include "ui/combobox.h"
#include "ui/edit.h"
#include "ui/editdatetime.h"
#include "ui/modifytimewidget.h"
#include "ui/numberinput.h"
#include "ui/passwordbox.h"
#include "ui/tapguard.h"
#include "ui/uiclock.h"
#include "ui/uihost.h"
#include "ui/warnbox.h"

#include <QDateEdit>
#include <QTimeEdit>
#include <QtTest>
#include <memory>

class TestBoxes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void geometry_data();
    void geometry();
    void answeredByAPerson();
    void answeredByTheHook();
    void closedWhenItsStateEnds_data();
    void closedWhenItsStateEnds();
    void warningWakesTheScreen();
    void passwordLevels_data();
    void passwordLevels();
    void passwordPrompts();
    void passwordCheckedFromBackgroundAndCancel();
    void tapsHeldAfterThePasswordBoxCloses();
    void timeDialogSetsClock();
    void openBoxKeepsItsWords_data();
    void openBoxKeepsItsWords();
    void workWaitsForTheOpenBox();
    void noticeComesBackAfterAWarning();

private:
    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<WizardPara> para;
    void typePassword(const QString& digits);
};

void TestBoxes::init()
{
    // The password box closed by a test holds back taps where its buttons
    // stood for a while: the next test's taps come after that.
    QTRY_VERIFY_WITH_TIMEOUT(!TapGuard::holding(), 10000);
    folder = std::make_unique<TestFolder>();
    UiTest::setScreen(1920, 1080);
    UiTest::loadTexts(1);
    BoxHook::clear();
    UiClock::setNow(QDateTime(QDate(2026, 3, 7), QTime(9, 15, 30)));
    para = std::make_unique<WizardPara>();
    gpWPara = para.get();
    UiHost::setUserLevel(UserLevel::Unlogged);
    delete gpPasswordBox;
    gpPasswordBox = new PasswordBox;
}

void TestBoxes::cleanup()
{
    delete gpPasswordBox;
    gpPasswordBox = nullptr;
    gpWPara = nullptr;
    UiClock::reset();
    BoxHook::clear();
    UiHost::install(nullptr);
    folder.reset();
}

void TestBoxes::geometry_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QRect>("expected");
    for (const char* b : {"warn", "choose", "time", "calibration"}) {
        QTest::addRow("%s 1024", b) << 1024 << 768 << b << QRect(302, 294, 420, 180);
        QTest::addRow("%s 1920", b) << 1920 << 1080 << b << QRect(585, 355, 750, 370);
    }
    QTest::newRow("password 1024") << 1024 << 768 << "password" << QRect(302, 264, 420, 240);
    QTest::newRow("password 1920") << 1920 << 1080 << "password" << QRect(585, 355, 750, 370);
    QTest::newRow("warn 1280 is large") << 1280 << 1024 << "warn" << QRect(265, 327, 750, 370);
}

void TestBoxes::geometry()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, box);
    QFETCH(QRect, expected);
    UiTest::setScreen(w, h);
    std::unique_ptr<QDialog> d;
    if (box == "warn")
        d = std::make_unique<WarnBox>();
    else if (box == "choose")
        d = std::make_unique<ChooseBox>();
    else if (box == "time")
        d = std::make_unique<ModifyTimeWidget>(nullptr);
    else if (box == "calibration")
        d = std::make_unique<ChooseCaliNumWidget>(nullptr);
    else
        d = std::make_unique<PasswordBox>();
    d->show();
    QCOMPARE(d->geometry(), expected);
    // Every child stays inside the box.
    for (QWidget* c : d->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->isHidden() && !qobject_cast<NumberInput*>(c))
            QVERIFY2(d->rect().contains(c->geometry()), qPrintable(c->metaObject()->className()));
}

void TestBoxes::answeredByAPerson()
{
    WarnBox warn;
    warn.setText("Camera 1 lost");
    QTimer::singleShot(0, [&] { QTest::mouseClick(warn.confirmButton, Qt::LeftButton); });
    QCOMPARE(warn.exec(), int(QDialog::Accepted));

    ChooseBox choose;
    choose.setText("Save?");
    QTimer::singleShot(0, [&] { QTest::mouseClick(choose.noButton, Qt::LeftButton); });
    QCOMPARE(choose.exec(), 0);
    QTimer::singleShot(0, [&] { QTest::mouseClick(choose.yesButton, Qt::LeftButton); });
    QCOMPARE(choose.exec(), 1);

    ModifyTimeWidget time(nullptr);
    QCOMPARE(time.yesButton->text(), LanStr(121));
    QCOMPARE(time.noButton->text(), LanStr(124));
    QTimer::singleShot(0, [&] { QTest::mouseClick(time.yesButton, Qt::LeftButton); });
    QCOMPARE(time.exec(), 1);

    ChooseCaliNumWidget cali(nullptr);
    QCOMPARE(cali.pointCombo->count(), 3);
    QCOMPARE(cali.pointCombo->itemText(2), QString(" 25 "));
    QTimer::singleShot(0, [&] {
        cali.pointCombo->setCurrentIndex(1);
        QTest::mouseClick(cali.yesButton, Qt::LeftButton);
    });
    QCOMPARE(cali.exec(), 1);
    QCOMPARE(cali.pointCombo->currentIndex(), 1);

    gpPasswordBox->setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, [&] {
        typePassword("6482");
        QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    });
    QCOMPARE(gpPasswordBox->exec(), int(QDialog::Accepted));
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Advanced));
}

void TestBoxes::answeredByTheHook()
{
    BoxHook::setAnswer(0);
    gpChooseBox = new ChooseBox;
    gpChooseBox->setText("Clear the serials?");
    QCOMPARE(gpChooseBox->exec(), 0);
    QVERIFY(!gpChooseBox->isVisible());
    WarnBox warn;
    warn.setText("No input");
    QCOMPARE(warn.exec(), 0);
    warn.setText(LanStr(133)); // a notice: shown without waiting, noted too
    warn.show();
    warn.hide();
    QCOMPARE(BoxHook::messages(), QStringList({"Clear the serials?", "No input", LanStr(133)}));

    // An answer may act on the box: here it types the administrator code.
    BoxHook::setAnswer([](QDialog* d, const QString&) {
        auto* p = qobject_cast<PasswordBox*>(d);
        p->passwordEdit->setText("6482");
        p->accept();
        return p->result();
    });
    QCOMPARE(gpPasswordBox->exec(), 1);
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Advanced));
    delete gpChooseBox;
    gpChooseBox = nullptr;
}

void TestBoxes::closedWhenItsStateEnds_data()
{
    QTest::addColumn<bool>("hook");     // answered by the hook, else by a person in the box's loop
    QTest::addColumn<QString>("ends");  // when the state ends: never, before, open (while the box waits)
    QTest::addColumn<int>("result");    // the person or the hook answers YES
    QTest::addColumn<QString>("line");  // the log line, empty: none

    QTest::newRow("person, state holds") << false << "never" << 1 << "";
    QTest::newRow("person, state ends while open") << false << "open" << 0 << "closed itself as NO";
    QTest::newRow("person, state ended before") << false << "before" << 0 << "not shown";
    QTest::newRow("hook, state holds") << true << "never" << 1 << "";
    QTest::newRow("hook, state ends before the answer") << true << "open" << 0 << "answer taken as NO";
    QTest::newRow("hook, state ended before") << true << "before" << 0 << "not shown";
}

// A question about a state that ends: it closes itself as a NO (or is not
// shown), whoever answers and whenever it ends, and the log says so.
void TestBoxes::closedWhenItsStateEnds()
{
    QFETCH(bool, hook);
    QFETCH(QString, ends);
    QFETCH(int, result);
    QFETCH(QString, line);

    LogCapture log;
    ChooseBox box;
    box.setText("Don't detect?");
    bool holds = ends != QLatin1String("before");
    bool shown = false;
    if (hook) {
        BoxHook::setAnswer([&](QDialog*, const QString&) {
            shown = true;
            if (ends == QLatin1String("open"))
                holds = false;
            return 1;
        });
    } else {
        QTimer::singleShot(0, &box, [&] {
            shown = box.isVisible();
            if (ends == QLatin1String("open")) {
                holds = false;
                // The box closes itself on its own, before anyone answers.
                if (!QTest::qWaitFor([&] { return !box.isVisible(); }, 10000))
                    return;
            }
            QTest::mouseClick(box.yesButton, Qt::LeftButton);
        });
    }
    QCOMPARE(BoxCondition::exec(box, box.message, [&] { return holds; }, QStringLiteral("the alarm stop")), result);
    QCOMPARE(shown, ends != QLatin1String("before"));
    QVERIFY(!box.isVisible());
    const QStringList lines = log.matching(QStringLiteral("the alarm stop ended"));
    if (line.isEmpty()) {
        QVERIFY(lines.isEmpty());
    } else {
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(line) && lines.first().contains("Don't detect?"), qPrintable(lines.first()));
    }
    // Run again while the state holds, it is an ordinary box.
    if (!hook && result == 0 && ends == QLatin1String("open")) {
        holds = true;
        QTimer::singleShot(0, &box, [&] { QTest::mouseClick(box.yesButton, Qt::LeftButton); });
        QCOMPARE(BoxCondition::exec(box, box.message, [&] { return holds; }, QStringLiteral("the alarm stop")), 1);
    }
}

void TestBoxes::warningWakesTheScreen()
{
    struct Waker : UiHost {
        int wakes = 0;
        void wakeScreen() override { ++wakes; }
    } host;
    UiHost::install(&host);
    int& wakes = host.wakes;
    WarnBox warn;
    warn.show();
    warn.hide();
    warn.show();
    QCOMPARE(wakes, 2);
    ChooseBox choose;
    choose.show();
    QCOMPARE(wakes, 2);
    UiHost::install(nullptr);
}

void TestBoxes::typePassword(const QString& digits)
{
    UiTest::touch(gpPasswordBox->passwordEdit);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->parentWidget(), gpPasswordBox);
    UiTest::digits(digits);
}

void TestBoxes::passwordLevels_data()
{
    QTest::addColumn<QString>("deviceIni");
    QTest::addColumn<int>("pswUsed");
    QTest::addColumn<QString>("userPassword");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("level");
    // The clock stands at 09:15 on 7 March: the time digits are 090307.
    QTest::newRow("code, protection off") << "" << 0 << "1357" << 0 << "6482" << 2;
    QTest::newRow("code with time, protection off") << "" << 0 << "1357" << 0 << "6482090307" << 0;
    QTest::newRow("code alone, protection on") << "" << 1 << "1357" << 0 << "6482" << 0;
    QTest::newRow("code with time, protection on") << "" << 1 << "1357" << 0 << "6482090307" << 2;
    QTest::newRow("previous hour, protection on") << "" << 1 << "1357" << 0 << "6482080307" << 0;
    QTest::newRow("day and month swapped") << "" << 1 << "1357" << 0 << "6482090703" << 0;
    QTest::newRow("user password") << "" << 1 << "1357" << 0 << "1357" << 1;
    QTest::newRow("user password equal to code") << "" << 0 << "6482" << 0 << "6482" << 2;
    QTest::newRow("wrong drops primary") << "" << 0 << "1357" << 1 << "1358" << 0;
    QTest::newRow("wrong drops advanced") << "" << 1 << "1357" << 2 << "6482" << 0;
    QTest::newRow("device's own code") << "[access]\nmasterCode=2468\n" << 0 << "1357" << 0 << "2468" << 2;
    QTest::newRow("factory code not valid on device") << "[access]\nmasterCode=2468\n" << 0 << "1357" << 0 << "6482" << 0;
    QTest::newRow("empty code never matches") << "[access]\nmasterCode=\n" << 0 << "1357" << 0 << "" << 0;
}

void TestBoxes::passwordLevels()
{
    QFETCH(QString, deviceIni);
    QFETCH(int, pswUsed);
    QFETCH(QString, userPassword);
    QFETCH(int, before);
    QFETCH(QString, entry);
    QFETCH(int, level);
    TestFolder tf(deviceIni);
    para->isPswUsed = pswUsed;
    para->SetUserPassword(userPassword);
    QVERIFY(QByteArray(para->password).startsWith("$pbkdf2$")); // never kept in the clear
    UiHost::setUserLevel(before);

    gpPasswordBox->show();
    if (entry.isEmpty()) {
        QTest::mouseClick(gpPasswordBox->confirmButton, Qt::LeftButton);
    } else {
        typePassword(entry);
        QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    }
    QCOMPARE(UiHost::userLevel(), level);
    QCOMPARE(gpPasswordBox->isVisible(), level == 0); // a wrong entry keeps the box open
    QCOMPARE(gpPasswordBox->passwordEdit->text(), QString()); // the entry is not kept
    if (level == 0) {
        QCOMPARE(gpPasswordBox->passwordEdit->placeholderText(), LanStr(357));
        QVERIFY(!gpNumPad->isVisible());
    } else {
        QCOMPARE(gpPasswordBox->result(), int(QDialog::Accepted));
    }
}

void TestBoxes::passwordPrompts()
{
    para->SetUserPassword("1357");
    PasswordBox* box = gpPasswordBox;
    Edit* field = box->passwordEdit;
    box->show();
    QCOMPARE(field->placeholderText(), LanStr(125));

    // Wrong with an empty field: the notice waits for the field to be emptied again.
    QTest::mouseClick(box->confirmButton, Qt::LeftButton);
    QCOMPARE(box->failState, 2);
    typePassword("4");
    QCOMPARE(field->placeholderText(), QString());
    QCOMPARE(box->failState, 2);
    QTest::mouseClick(gpNumPad->eraseKey, Qt::LeftButton);
    QCOMPARE(field->placeholderText(), LanStr(357)); // emptied again: the notice, once
    QCOMPARE(box->failState, 0);
    UiTest::digit(5);
    QTest::mouseClick(gpNumPad->eraseKey, Qt::LeftButton);
    QCOMPARE(field->placeholderText(), LanStr(125));

    // Wrong with text in the field: the field empties at once, the notice shows.
    UiTest::digit(9);
    QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    QCOMPARE(field->placeholderText(), LanStr(357));
    QCOMPARE(box->failState, 0);
    QVERIFY(!gpNumPad->isVisible());
    // Touching the field again brings back the prompt and the keypad.
    typePassword("13");
    QCOMPARE(field->text(), QString("13"));
    QCOMPARE(field->placeholderText(), QString());
    QCOMPARE(field->echoMode(), QLineEdit::Password);

    // Hidden and shown again: empty field, the prompt; failState kept.
    box->failState = 2;
    box->hide();
    QVERIFY(!gpNumPad->isVisible());
    box->show();
    QCOMPARE(field->text(), QString());
    QCOMPARE(field->placeholderText(), LanStr(125));
    QCOMPARE(box->failState, 2);
}

void TestBoxes::passwordCheckedFromBackgroundAndCancel()
{
    para->SetUserPassword("1357");
    PasswordBox* box = gpPasswordBox;
    box->show();
    typePassword("1357");
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); // the background
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Primary));
    QVERIFY(!box->isVisible());
    QVERIFY(!gpNumPad->isVisible());
    // Each opening after the taps of the last one are no longer held back.
    QTRY_VERIFY_WITH_TIMEOUT(!TapGuard::holding(), 10000);

    // Primary, then a wrong entry for an administrator action and Cancel: level 0.
    QTimer::singleShot(0, [&] {
        typePassword("1111");
        QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
        QVERIFY(box->isVisible());
        QTest::mouseClick(box->cancelButton, Qt::LeftButton);
    });
    QCOMPARE(box->exec(), 0);
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Unlogged));

    // Cancel alone leaves the level as it is.
    QTRY_VERIFY_WITH_TIMEOUT(!TapGuard::holding(), 10000);
    UiHost::setUserLevel(UserLevel::Primary);
    QTimer::singleShot(0, [&] { QTest::mouseClick(box->cancelButton, Qt::LeftButton); });
    QCOMPARE(box->exec(), 0);
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Primary));
}

// A tap that follows the password box's closing where its buttons stood
// reaches nothing, not even the question that opens there next, whose YES
// stands where the box's Confirm stood; once the hold is over it does.
void TestBoxes::tapsHeldAfterThePasswordBoxCloses()
{
    LogCapture log;
    QRect confirm;
    QTimer::singleShot(0, [&] {
        typePassword("6482");
        confirm = QRect(gpPasswordBox->confirmButton->mapToGlobal(QPoint(0, 0)), gpPasswordBox->confirmButton->size());
        QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    });
    QCOMPARE(gpPasswordBox->exec(), int(QDialog::Accepted));
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Advanced));

    ChooseBox question;
    question.setText("Don't detect?");
    bool samePlace = false, heldBack = false;
    QTimer::singleShot(0, &question, [&] {
        samePlace = confirm.contains(question.yesButton->mapToGlobal(question.yesButton->rect().center()));
        QTest::mouseClick(question.yesButton, Qt::LeftButton);
        heldBack = question.isVisible();
        if (QTest::qWaitFor([] { return !TapGuard::holding(); }, 10000))
            QTest::mouseClick(question.yesButton, Qt::LeftButton);
        else
            question.reject();
    });
    QCOMPARE(question.exec(), 1);
    QVERIFY(samePlace);
    QVERIFY(heldBack);
    QCOMPARE(log.matching(QStringLiteral("a press where the password box stood")).size(), 1);
}

void TestBoxes::timeDialogSetsClock()
{
    ModifyTimeWidget time(nullptr);
    EditDateTime* e = time.dateTimeEdit;
    e->ShowDateTime();
    QCOMPARE(e->dateEdit->date(), QDate(2026, 3, 7));
    QCOMPARE(e->timeEdit->time(), QTime(9, 15, 30));
    QCOMPARE(e->dateEdit->displayFormat(), QString("yyyy-MM-dd"));
    QCOMPARE(e->timeEdit->displayFormat(), QString("HH:mm:ss"));
    e->dateEdit->setDate(QDate(2027, 1, 31));
    e->timeEdit->setTime(QTime(23, 59, 58));
    SystemActions::clearRecorded();
    e->setSysDateTime();
    const qint64 secs = QDateTime(QDate(2027, 1, 31), QTime(23, 59, 58), Qt::LocalTime).toSecsSinceEpoch();
    QCOMPARE(SystemActions::recorded(), QStringList({QString("clock_settime %1").arg(secs)}));
    QCOMPARE(e->dateTime.toSecsSinceEpoch(), secs);
}

void TestBoxes::openBoxKeepsItsWords_data()
{
    QTest::addColumn<QString>("open");  // the box a person has open: question, warning, password
    QTest::addColumn<QString>("asked"); // what comes up meanwhile
    QTest::addColumn<QString>("after"); // shown once it is answered, empty: nothing

    QTest::newRow("question in the open question") << "question"
                                                   << "question"
                                                   << "";
    QTest::newRow("warning in the open warning") << "warning"
                                                 << "warning"
                                                 << "Camera 2 lost";
    QTest::newRow("notice over the open warning") << "warning"
                                                  << "notice"
                                                  << "No input signal";
    QTest::newRow("password in the open password box") << "password"
                                                       << "password"
                                                       << "";
}

// One box at a time: a box that is open keeps its words and is not entered
// again; a question asked in it is a NO at once (with a log line), a
// warning or notice asked in it comes once it is answered.
void TestBoxes::openBoxKeepsItsWords()
{
    QFETCH(QString, open);
    QFETCH(QString, asked);
    QFETCH(QString, after);

    LogCapture log;
    gpChooseBox = new ChooseBox;
    gpWarnBox = new WarnBox;
    ModalBox* box = open == "question"  ? static_cast<ModalBox*>(gpChooseBox)
                    : open == "warning" ? static_cast<ModalBox*>(gpWarnBox)
                                        : static_cast<ModalBox*>(gpPasswordBox);
    gpChooseBox->setText("Don't detect this mould?");
    gpWarnBox->setText("Camera 1 lost");
    UiHost::setUserLevel(UserLevel::Primary);
    int inner = -1;
    bool openDuring = false;
    QString wordsDuring;
    QTimer::singleShot(0, box, [&] {
        openDuring = BoxTurn::isOpen(box) && BoxTurn::busy();
        if (asked == "question")
            inner = ChooseBox::ask(72) ? 1 : 0;
        else if (asked == "warning")
            WarnBox::warn(after);
        else if (asked == "notice")
            WarnBox::notice(after);
        else
            inner = gpPasswordBox->exec();
        wordsDuring = open == "question" ? gpChooseBox->message : gpWarnBox->message;
        QVERIFY(box->isVisible());
        if (open == "password")
            QTest::mouseClick(gpPasswordBox->cancelButton, Qt::LeftButton);
        else
            QTest::mouseClick(open == "question" ? gpChooseBox->yesButton : gpWarnBox->confirmButton, Qt::LeftButton);
    });
    // What comes after the box is seen (and a warning confirmed) by a person
    // looking on.
    bool answered = false, seen = false, modal = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!answered || seen || !gpWarnBox->isVisible() || gpWarnBox->message != after)
            return;
        seen = true;
        modal = BoxTurn::isOpen(gpWarnBox);
        if (modal)
            QTest::mouseClick(gpWarnBox->confirmButton, Qt::LeftButton);
    });
    look.start(5);
    const int result = box->exec();
    answered = true;
    QVERIFY(openDuring);
    QCOMPARE(result, open == "password" ? 0 : 1);
    QCOMPARE(wordsDuring, open == "question" ? QString("Don't detect this mould?") : QString("Camera 1 lost"));
    if (asked == "question" || asked == "password") {
        QCOMPARE(inner, 0);
        QCOMPARE(log.matching("answered NO, nothing shown").size(), 1);
        QCOMPARE(UiHost::userLevel(), int(UserLevel::Primary));
    }
    QVERIFY(!BoxTurn::isOpen(box));
    if (after.isEmpty()) {
        QTest::qWait(3 * BoxTurn::kPollMs);
        QVERIFY(!gpWarnBox->isVisible());
    } else {
        // The warning comes modal once the box is free, the notice without waiting.
        QTRY_VERIFY(seen);
        QCOMPARE(modal, asked == "warning");
    }
    QTRY_COMPARE(BoxTurn::waiting(), 0);
    gpWarnBox->hide();
    delete gpChooseBox;
    gpChooseBox = nullptr;
    delete gpWarnBox;
    gpWarnBox = nullptr;
}

// Work that comes up while a box is open waits for its turn: it runs once
// the box is answered and its caller has taken the answer, in the order it
// was queued, never inside the call that queues it; work whose object went
// first is dropped.
void TestBoxes::workWaitsForTheOpenBox()
{
    ChooseBox box;
    box.setText("Save?");
    QStringList ran;
    auto gone = std::make_unique<QObject>();
    BoxTurn::whenFree(
        &box, [&] { ran << "before"; }, "before");
    QVERIFY(ran.isEmpty()); // not inside the call
    QTRY_COMPARE(ran, QStringList{"before"});
    QTimer::singleShot(0, &box, [&] {
        BoxTurn::whenFree(
            &box, [&] { ran << "first"; }, "first");
        BoxTurn::whenFree(
            gone.get(), [&] { ran << "dropped"; }, "dropped");
        BoxTurn::whenFree(
            &box, [&] { ran << "second"; }, "second");
        gone.reset();
        QTest::qWait(5 * BoxTurn::kPollMs);
        QCOMPARE(ran, QStringList{"before"});
        QTest::mouseClick(box.noButton, Qt::LeftButton);
    });
    QCOMPARE(box.exec(), 0);
    ran << "answer taken";
    QTRY_COMPARE(ran, (QStringList{"before", "answer taken", "first", "second"}));
    QCOMPARE(BoxTurn::waiting(), 0);
}

// A notice covered by a warning comes back once the warning is confirmed;
// a notice whose cause ended does not, and Confirm on a notice ends it.
void TestBoxes::noticeComesBackAfterAWarning()
{
    gpWarnBox = new WarnBox;
    WarnBox::notice("No input signal");
    QVERIFY(gpWarnBox->isVisible());
    QVERIFY(!BoxTurn::isOpen(gpWarnBox));
    QTimer::singleShot(0, gpWarnBox, [] {
        QCOMPARE(gpWarnBox->message, QString("Refused"));
        QTest::mouseClick(gpWarnBox->confirmButton, Qt::LeftButton);
    });
    WarnBox::warn("Refused");
    QVERIFY(gpWarnBox->isVisible());
    QCOMPARE(gpWarnBox->message, QString("No input signal"));
    QVERIFY(!BoxTurn::isOpen(gpWarnBox));

    QTimer::singleShot(0, gpWarnBox, [] {
        WarnBox::endNotice(); // the cause ends while the warning is open: the warning stays
        QVERIFY(gpWarnBox->isVisible());
        QTest::mouseClick(gpWarnBox->confirmButton, Qt::LeftButton);
    });
    WarnBox::warn("Refused");
    QVERIFY(!gpWarnBox->isVisible());

    WarnBox::notice("No input signal");
    QTest::mouseClick(gpWarnBox->confirmButton, Qt::LeftButton);
    QVERIFY(!gpWarnBox->isVisible());
    QTimer::singleShot(0, gpWarnBox, [] { QTest::mouseClick(gpWarnBox->confirmButton, Qt::LeftButton); });
    WarnBox::warn("Refused");
    QVERIFY(!gpWarnBox->isVisible());
    delete gpWarnBox;
    gpWarnBox = nullptr;
}

QTEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
