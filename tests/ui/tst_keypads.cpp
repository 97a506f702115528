// Entry fields and the on-screen keypads: where a keypad opens, what the keys
// type into each kind of field, and the range rules of the compound fields.

#include "uitest.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/editbox.h"
#include "ui/editip.h"
#include "ui/editparam.h"
#include "ui/keypadplacement.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/slider.h"
#include "ui/uihost.h"

#include <QtTest>

// Drives entry fields as a user would: touch a field, press keys on the shared global keypad,
// confirm, then compare text, value and signals. Touching comes before typing, because the keys
// act on the field the keypad was opened for. The fields are locals parented to one host window,
// so they leave it when their function returns, while the host and the keypads live on from test
// to test. Expected positions count on a 1920 by 1080 screen and expected labels on language 1.
class TestKeypads : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void padPosition_data();
    void padPosition();
    void numericFieldEntry();
    void hardwareReturnOpensAndCloses();
    void alphanumericPages();
    void spinBoxEntry_data();
    void spinBoxEntry();
    void spinBoxRangeAtEachKey_data();
    void spinBoxRangeAtEachKey();
    void spinBoxSteps();
    void spinBoxStoredValue_data();
    void spinBoxStoredValue();
    void addressOctetByKeypad_data();
    void addressOctetByKeypad();
    void addressFromText_data();
    void addressFromText();
    void addressDotMovesOn();
    void sliderDragAndTypedValue();

private:
    TestFolder folder;
    // A widget needs the application object first. QTEST_MAIN creates that before this object, so
    // the host can be a plain member.
    QWidget host;
};

// Qt Test calls init before each test function and each data row, so no row inherits the screen or
// language of another.
void TestKeypads::init()
{
    UiTest::setScreen(1920, 1080);
    UiTest::loadTexts(1);
    // Qt gives keyboard focus only inside the active window, and the hasFocus checks in the tests
    // depend on it.
    UiTest::activeHost(&host);
}

// The pad keeps 5 pixels from the field and is tried below, above, right and left, in that order.
// Below and above it starts at the field's left edge and is pulled in where it would leave the
// area.
void TestKeypads::padPosition_data()
{
    QTest::addColumn<QRect>("field");
    QTest::addColumn<QSize>("pad");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QVector<QRect>>("keepClear");
    QTest::addColumn<QPoint>("expected");
    const QRect large(0, 0, 1920, 1080), small(0, 0, 1024, 768);
    const QSize largePad(427, 230), smallPad(345, 155);
    QTest::newRow("below") << QRect(100, 100, 200, 50) << largePad << large << QVector<QRect>{} << QPoint(100, 155);
    QTest::newRow("no room below goes above")
        << QRect(100, 900, 200, 50) << largePad << large << QVector<QRect>{} << QPoint(100, 665);
    // 795 + 50 + 5 + 230 is exactly 1080, which still counts as inside. One pixel lower ends at
    // 1081, so the next row goes above: 796 - 5 - 230 = 561.
    QTest::newRow("bottom exactly at the edge stays below")
        << QRect(0, 795, 100, 50) << largePad << large << QVector<QRect>{} << QPoint(0, 850);
    QTest::newRow("one past the edge goes above")
        << QRect(0, 796, 100, 50) << largePad << large << QVector<QRect>{} << QPoint(0, 561);
    // From x 1700 the pad would end at 2127, so it is pulled back to 1920 - 427 = 1493.
    QTest::newRow("right edge") << QRect(1700, 100, 200, 50) << largePad << large << QVector<QRect>{}
                                << QPoint(1493, 155);
    QTest::newRow("short host puts it above")
        << QRect(10, 300, 100, 40) << smallPad << QRect(0, 0, 420, 420) << QVector<QRect>{} << QPoint(10, 140);
    // The password boxes on the screen: below past Confirm and Cancel where
    // the screen is wide enough, else above.
    QTest::newRow("large password box")
        << QRect(830, 425, 350, 50) << largePad << large
        << QVector<QRect>{QRect(685, 575, 220, 100), QRect(1015, 575, 220, 100)} << QPoint(253, 480);
    // Below, the pad has to clear both buttons. Left of the first it would start at 332 - 5 - 345
    // = -18, and right of the second it would end at 682 + 5 + 345 = 1032, past 1024, so it goes
    // above at 304 - 5 - 155 = 144. In the large row the left place fits: 685 - 5 - 427 = 253.
    QTest::newRow("small password box")
        << QRect(442, 304, 160, 40) << smallPad << small
        << QVector<QRect>{QRect(332, 389, 140, 60), QRect(542, 389, 140, 60)} << QPoint(442, 144);
    // Below would end at 460 of 400 and above would start at -60, so the pad stands beside the
    // field at 100 + 200 + 5 = 305, level with its top.
    QTest::newRow("neither below nor above: right")
        << QRect(100, 100, 200, 200) << smallPad << QRect(0, 0, 1024, 400) << QVector<QRect>{} << QPoint(305, 100);
    // Right would end at 1350, so the pad goes to 700 - 5 - 345 = 350.
    QTest::newRow("no room right: left")
        << QRect(700, 100, 300, 200) << smallPad << QRect(0, 0, 1024, 400) << QVector<QRect>{} << QPoint(350, 100);
    // No place clears both the field and the buttons. The field wins: the pad stays 5 below it and
    // overlaps the rectangle that starts at y 200.
    QTest::newRow("the field before the buttons")
        << QRect(0, 0, 400, 60) << smallPad << QRect(0, 0, 400, 300) << QVector<QRect>{QRect(0, 200, 400, 100)}
        << QPoint(0, 65);
    // The pad is as large as the area, so the corner is the only place inside it, even though that
    // covers the field.
    QTest::newRow("nowhere: inside the area")
        << QRect(10, 10, 50, 20) << smallPad << QRect(0, 0, 345, 155) << QVector<QRect>{} << QPoint(0, 0);
}

void TestKeypads::padPosition()
{
    QFETCH(QRect, field);
    QFETCH(QSize, pad);
    QFETCH(QRect, area);
    QFETCH(QVector<QRect>, keepClear);
    QFETCH(QPoint, expected);
    const QRect at = KeypadPlacement::place(field, pad, area, keepClear);
    QCOMPARE(at.topLeft(), expected);
    QCOMPARE(at.size(), pad);
}

void TestKeypads::numericFieldEntry()
{
    // Kind 5 opens the numeric keypad; kind 6, used in later tests, opens the alphanumeric one.
    Edit field(5, &host, 1);
    field.setGeometry(1700, 900, 150, 50);
    field.show();
    field.setText("old");
    UiTest::touch(&field);
    QCOMPARE(UiHost::currentEdit(), &field);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->parentWidget(), &host);
    // Below would end at 1185 and the left-aligned pad at 2127, so it sits above the field and is
    // pulled in from the right edge.
    QCOMPARE(gpNumPad->pos(), QPoint(1920 - 427, 900 - 5 - 230));
    QCOMPARE(field.text(), QString()); // the numeric keypad empties the field

    UiTest::digits("12");
    QTest::mouseClick(gpNumPad->eraseKey, Qt::LeftButton);
    UiTest::digit(3);
    QCOMPARE(field.text(), QString("13"));
    QVERIFY(field.hasFocus()); // keys take no focus

    // A second touch while the keypad is open empties the field again.
    UiTest::touch(&field);
    QCOMPARE(field.text(), QString());
    // Erase on an empty field keeps it empty; the next digit replaces.
    QTest::mouseClick(gpNumPad->eraseKey, Qt::LeftButton);
    QCOMPARE(field.text(), QString());
    UiTest::digit(7);
    UiTest::digit(0);
    QCOMPARE(field.text(), QString("70"));

    // Confirm closes the keypad and takes the focus off the field, but leaves the text as typed.
    QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    QVERIFY(!gpNumPad->isVisible());
    QVERIFY(!field.hasFocus());
    QCOMPARE(field.text(), QString("70"));
}

void TestKeypads::hardwareReturnOpensAndCloses()
{
    Edit num(5, &host, 1);
    num.setGeometry(10, 10, 100, 40);
    num.show();
    num.setFocus();
    QVERIFY(num.hasFocus());
    // Both key presses go to the field, not to the keypad, so the field itself has to open the pad
    // and close it again.
    QTest::keyClick(&num, Qt::Key_Return);
    QVERIFY(gpNumPad->isVisible());
    QTest::keyClick(&num, Qt::Key_Return);
    QVERIFY(!gpNumPad->isVisible());

    Edit chars(6, &host, 1);
    chars.setGeometry(10, 100, 100, 40);
    chars.show();
    chars.setFocus();
    QTest::keyClick(&chars, Qt::Key_Return);
    QVERIFY(gpNumCharPad->isVisible());
    QVERIFY(!gpNumPad->isVisible());
    QTest::keyClick(&chars, Qt::Key_Return);
    QVERIFY(!gpNumCharPad->isVisible());
}

void TestKeypads::alphanumericPages()
{
    Edit field(6, &host, 1);
    field.setGeometry(100, 100, 300, 50);
    field.show();
    // Text set beforehand shows that this keypad appends, where the numeric one starts from an
    // empty field.
    field.setText("ab");
    UiTest::touch(&field);
    NumCharInput* pad = gpNumCharPad;
    QVERIFY(pad->isVisible());
    QCOMPARE(field.text(), QString("ab")); // kept

    // Ids 11 to 36 are the 26 keys that change with the page, in the order of the strings below.
    // Key n types character n - 11, so on the symbols 15 is index 4, the backslash, and 21 is
    // index 10, the @.
    auto rows = [pad] {
        QString s;
        for (int id = 11; id <= 36; ++id)
            s += pad->keys[id]->text();
        return s;
    };
    auto type = [](int id) { QTest::mouseClick(gpNumCharPad->keys[id], Qt::LeftButton); };
    const QString upper = "QWERTYUIOPASDFGHJKLZXCVBNM";
    const QString lower = upper.toLower();
    const QString symbols = "-=[]\\;',./@#$%^?*()`~!{}:\"";

    QCOMPARE(rows(), upper);
    QCOMPARE(pad->pageKey->text(), LanStr(441));
    QCOMPARE(pad->capsKey->text(), LanStr(158));
    type(11); // Q
    type(10); // _
    type(0);  // 1
    QTest::mouseClick(pad->capsKey, Qt::LeftButton);
    QCOMPARE(rows(), lower);
    QCOMPARE(pad->capsKey->text(), LanStr(159));
    type(36); // m
    // Turning to the symbols drops the small letters: the caps label returns to text 158, and
    // turning back later shows capitals, not the case left behind.
    QTest::mouseClick(pad->pageKey, Qt::LeftButton);
    QCOMPARE(rows(), symbols);
    QCOMPARE(pad->pageKey->text(), LanStr(442));
    QCOMPARE(pad->capsKey->text(), LanStr(158));
    type(15); // backslash
    type(36); // double quote
    type(21); // @
    QCOMPARE(field.text(), QString("abQ_1m\\\"@"));
    QVERIFY(UiHost::currentEdit() == &field); // keys took the focus, typing still goes to the field

    // Caps while the symbols show brings the lower-case letters.
    QTest::mouseClick(pad->capsKey, Qt::LeftButton);
    QCOMPARE(rows(), lower);
    QCOMPARE(pad->pageKey->text(), LanStr(441));
    QTest::mouseClick(pad->pageKey, Qt::LeftButton);
    QTest::mouseClick(pad->pageKey, Qt::LeftButton);
    QCOMPARE(rows(), upper);

    QTest::mouseClick(pad->eraseKey, Qt::LeftButton);
    QCOMPARE(field.text(), QString("abQ_1m\\\""));
    // Leaves the small letters showing when the keypad closes, so the check after reopening can
    // pass only through a reset.
    QTest::mouseClick(pad->capsKey, Qt::LeftButton);
    QTest::mouseClick(pad->confirmKey, Qt::LeftButton);
    QVERIFY(!pad->isVisible());
    // Opened again it starts with the capitals, whatever showed when it closed.
    UiTest::touch(&field);
    QCOMPARE(rows(), upper);
    QCOMPARE(pad->capsKey->text(), LanStr(158));
}

// The entry is cut to the range after each digit, and the next digit is added to the cut result.
// With a minimum of 10, the keys 2 and 5 therefore give 105: 2 is raised to 10 and 5 goes behind
// it.
void TestKeypads::spinBoxEntry_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("use0");
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("keys"); // digits, 'e' for erase
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("in range") << 1 << 100 << false << 0 << 1 << 50 << "42" << 42 << "42";
    QTest::newRow("above max") << 1 << 100 << false << 0 << 1 << 50 << "250" << 100 << "100";
    QTest::newRow("partial below min is raised at once") << 10 << 9999 << false << 0 << 1 << 50 << "25" << 105 << "105";
    QTest::newRow("below min") << 10 << 9999 << false << 0 << 1 << 50 << "5" << 10 << "10";
    // With use0, exactly 0 is let through below the minimum of 30; the next row shows that 7 is
    // still raised to 30.
    QTest::newRow("0 kept with use0") << 30 << 9999 << true << 0 << 1 << 50 << "0" << 0 << "0";
    QTest::newRow("use0 raises others") << 30 << 9999 << true << 0 << 1 << 50 << "7" << 30 << "30";
    QTest::newRow("0 without use0") << 30 << 9999 << false << 0 << 1 << 50 << "0" << 30 << "30";
    QTest::newRow("erase takes back a digit") << 0 << 1000 << false << 0 << 1 << 50 << "12e3" << 13 << "13";
    // An empty field is no entry, so Confirm goes back to 77 and not to 0, although 0 is in range.
    QTest::newRow("erased entry keeps old value") << 0 << 1000 << false << 0 << 1 << 77 << "5e" << 77 << "77";
    QTest::newRow("no key keeps old value") << 0 << 1000 << false << 0 << 1 << 77 << "" << 77 << "77";
    // Digits count in the stored unit: 25 is held as 25 and only the display divides it by 10. A
    // whole result drops its decimals, so 10000 shows as 1000.
    QTest::newRow("tenths") << 0 << 1000 << false << 2 << 10 << 3 << "25" << 25 << "2.5";
    QTest::newRow("tenths whole") << 0 << 100000 << false << 2 << 10 << 3 << "10000" << 10000 << "1000";
    // Fifteen nines do not fit an int. Cutting at each key keeps the number small: 99999 with one
    // more 9 is 999999, cut to 99999 again.
    QTest::newRow("endless digits") << 0 << 99999 << false << 0 << 1 << 1 << "999999999999999" << 99999 << "99999";
}

void TestKeypads::spinBoxEntry()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(bool, use0);
    QFETCH(int, display);
    QFETCH(int, scale);
    QFETCH(int, start);
    QFETCH(QString, keys);
    QFETCH(int, value);
    QFETCH(QString, shown);

    EditBox box(min, max, &host, "Exposure", "ms", display, scale);
    box.move(200, 300);
    box.show();
    box.setUse0(use0);
    // Done before the spy exists, so the signal checked at the end has to come from the keypad
    // session, even in the row without a key.
    box.setValue(start);
    QSignalSpy changed(&box, &EditBox::valueChanged);

    UiTest::touch(box.field);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->parentWidget(), &host); // beside the box, not inside it
    UiTest::digits(keys);
    QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    QCOMPARE(box.value(), value);
    QCOMPARE(box.field->text(), shown);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toInt(), value);
}

// The field shows the value the box holds after every key, before the
// keypad's Confirm: a value beyond the range never shows.
void TestKeypads::spinBoxRangeAtEachKey_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("shown"); // after each key
    QTest::newRow("filter size") << 1 << 10 << "15" << QStringList{"1", "10"};
    QTest::newRow("above max at the third key") << 1 << 100 << "250" << QStringList{"2", "25", "100"};
    QTest::newRow("below min at the first key") << 10 << 9999 << "25" << QStringList{"10", "105"};
    // Erase works on the cut text, not on the keys pressed: 15 became 10, erasing leaves 1, and 3
    // makes 13, which is cut to 10 again.
    QTest::newRow("erase after a cut") << 1 << 10 << "15e3" << QStringList{"1", "10", "1", "10"};
    QTest::newRow("erased to nothing, then a digit") << 1 << 10 << "7e4" << QStringList{"7", "", "4"};
}

void TestKeypads::spinBoxRangeAtEachKey()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);
    EditBox box(min, max, &host, "Filter", "", 0, 1);
    box.move(200, 300);
    box.show();
    box.setValue(min);
    QSignalSpy changed(&box, &EditBox::valueChanged);
    UiTest::touch(box.field);
    QVERIFY(gpNumPad->isVisible());
    QStringList seen;
    // The field is read after each single key, because a box that checked its range only at
    // Confirm could still end on the right value.
    for (const QChar k : keys) {
        UiTest::digits(QString(k));
        seen << box.field->text();
        if (k != QLatin1Char('e') && !box.field->text().isEmpty()) // every digit reports the held value
            QCOMPARE(changed.last().at(0).toInt(), box.value());
    }
    QCOMPARE(seen, shown);
    QVERIFY(gpNumPad->isVisible()); // all of it while the keypad is still open
    QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    QCOMPARE(box.field->text(), shown.last());
}

void TestKeypads::spinBoxSteps()
{
    EditBox box(1, 100, &host, "Gain", "", 0, 1);
    QSignalSpy changed(&box, &EditBox::valueChanged);
    box.setValue(1);
    box.SubOne();
    QCOMPARE(box.value(), 1);
    box.setValue(98);
    QTest::mouseClick(box.addFiveButton, Qt::LeftButton);
    QCOMPARE(box.value(), 100);
    // One report each from setValue(1), SubOne, setValue(98) and the click. SubOne leaves the
    // value at 1, and 98 + 5 = 103 is cut to 100.
    QCOMPARE(changed.count(), 4); // every range check reports, changed or not
    QCOMPARE(box.subFiveButton->text(), QString("- 5"));

    EditBox off(30, 9999, &host, "Logout", "s", 0, 1);
    // Has to come before setValue(0), which would otherwise be raised to 30.
    off.setUse0(true);
    off.setValue(0);
    QCOMPARE(off.value(), 0);
    off.setValue(30);
    off.SubOne();
    QCOMPARE(off.value(), 30); // 29 is raised to the minimum, not lowered to 0
    off.setValue(-1);
    QCOMPARE(off.value(), 30);

    EditBox tenths(0, 100000, &host, "Delay", "s", 2, 10);
    tenths.setValue(25);
    QCOMPARE(tenths.field->text(), QString("2.5"));
    tenths.setValue(10000);
    QCOMPARE(tenths.field->text(), QString("1000"));
    // The step labels use the scale too: 5 stored units read as 0.5 and 1 as 0.1.
    QCOMPARE(tenths.subFiveButton->text(), QString("- 0.5"));
    QCOMPARE(tenths.addOneButton->text(), QString("+ 0.1"));

    // The unit follows the centred number.
    QCOMPARE(EditParam::unitLabelX(150, 37, 2), 70);
}

// A stored value outside the box's range stays as it is until the user
// makes one: opening and closing the keypad is no change, a key or a step
// is, and takes the range; an entry erased to nothing is no change either.
void TestKeypads::spinBoxStoredValue_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("action"); // "": none; "keypad": keys (digits, 'e') on the keypad; "+1", "-5": a step
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("above max, untouched") << 20000 << "" << "" << 20000 << "20000";
    QTest::newRow("above max, keypad without a key") << 50000 << "keypad" << "" << 50000 << "50000";
    // The 3 is raised to 10 at once, so it takes two erases to empty the field.
    QTest::newRow("above max, erased to nothing") << 50000 << "keypad" << "3ee" << 50000 << "50000";
    // The first digit replaces the stored 50000. Then 2 is raised to 10, the zeros make 100, 1000
    // and 10000, and the last one makes 100000, which is cut to 10000.
    QTest::newRow("above max, typed over") << 50000 << "keypad" << "20000" << 10000 << "10000";
    // 3 is raised to 10 and two zeros follow, hence 1000 and not 300.
    QTest::newRow("above max, typed in range") << 50000 << "keypad" << "300" << 1000 << "1000";
    // 20000 - 5 = 19995 is still above the maximum, so the step lands on 10000.
    QTest::newRow("above max, stepped") << 20000 << "-5" << "" << 10000 << "10000";
    QTest::newRow("below min, untouched") << 3 << "" << "" << 3 << "3";
    QTest::newRow("below min, stepped") << 3 << "+1" << "" << 10 << "10";
}

void TestKeypads::spinBoxStoredValue()
{
    QFETCH(int, stored);
    QFETCH(QString, action);
    QFETCH(QString, keys);
    QFETCH(int, value);
    QFETCH(QString, shown);
    EditBox box(10, 10000, &host, "Time-out", "s", 2, 1);
    box.move(200, 300);
    box.show();
    QSignalSpy changed(&box, &EditBox::valueChanged);
    // Skips the range but still reports, so whoever is connected receives the out-of-range number
    // as it is.
    box.setStoredValue(stored);
    QCOMPARE(box.value(), stored);
    QCOMPARE(changed.last().at(0).toInt(), stored);
    if (action == "keypad") {
        UiTest::touch(box.field);
        QVERIFY(gpNumPad->isVisible());
        UiTest::digits(keys);
        QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    } else if (action == "+1") {
        QTest::mouseClick(box.addOneButton, Qt::LeftButton);
    } else if (action == "-5") {
        QTest::mouseClick(box.subFiveButton, Qt::LeftButton);
    }
    QCOMPARE(box.value(), value);
    QCOMPARE(box.field->text(), shown);
    QCOMPARE(changed.last().at(0).toInt(), value);
    // A plain setValue keeps the range whatever came before.
    box.setValue(stored);
    QCOMPARE(box.value(), EditBox::clampValue(stored, 10, 10000, false));
}

void TestKeypads::addressOctetByKeypad_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("octet");
    QTest::newRow("plain") << "192"
                           << "192";
    // The octet passes through 3 and 30; 300 is cut to 255.
    QTest::newRow("above 255") << "300"
                               << "255";
    // A digit typed after a lone 0 takes its place, so 0, 0, 7 leaves 7.
    QTest::newRow("leading zeros vanish") << "007"
                                          << "7";
    QTest::newRow("emptied shows 0") << "5e"
                                     << "0";
    QTest::newRow("digit after 0 replaces it") << "5e8"
                                               << "8";
    // 999 is cut to 255, and each further 9 makes 2559, which is cut back again.
    QTest::newRow("long run") << "99999"
                              << "255";
}

void TestKeypads::addressOctetByKeypad()
{
    QFETCH(QString, keys);
    QFETCH(QString, octet);
    EditIP ip("IP", &host);
    ip.setGeometry(100, 400, 700, 80);
    ip.show();
    ip.setTextIP("10.1.2.3");
    QSignalSpy changes(&ip, &EditIP::textchange);
    UiTest::touch(ip.octets[1]);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(ip.octets[1]->text(), QString("0")); // emptied by the keypad, shown as 0
    UiTest::digits(keys);
    QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    QCOMPARE(ip.octets[1]->text(), octet);
    QCOMPARE(ip.getTextIP(), QString("10.%1.2.3").arg(octet));
    QVERIFY(!changes.isEmpty());
    QCOMPARE(changes.last().at(0).toString(), ip.getTextIP());
}

void TestKeypads::addressFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("emitted");
    // The signal count equals the number of characters that are not dots: 3 + 3 + 1 + 2 = 9 here,
    // and 2 + 1 + 1 = 4 in the next row.
    QTest::newRow("full") << "192.168.1.10"
                          << "192.168.1.10" << 9;
    QTest::newRow("three parts keep the fourth") << "10.0.0"
                                                 << "10.0.0.44" << 4;
    // The fourth octet takes 4 and is then overwritten with 5.
    QTest::newRow("fifth part lands on the fourth") << "1.2.3.4.5"
                                                    << "1.2.3.5" << 5;
    // Nothing stands between the two dots, so the second octet keeps its preset 22 and sends no
    // signal.
    QTest::newRow("double dot keeps the octet") << "7..9.1"
                                                << "7.22.9.1" << 3;
    QTest::newRow("not a number") << "a.b.c.d"
                                  << "0.0.0.0" << 4;
}

void TestKeypads::addressFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(int, emitted);
    EditIP ip("IP", &host);
    // Presets 11, 22, 33 and 44 differ from each other, so an octet that was skipped can be told
    // by its old number. They are set before the spy and do not count as signals.
    for (int n = 0; n < 4; ++n)
        ip.octets[n]->setText(QString::number(11 * (n + 1)));
    QSignalSpy changes(&ip, &EditIP::textchange);
    ip.setTextIP(text);
    QCOMPARE(ip.getTextIP(), address);
    QCOMPARE(changes.count(), emitted);
    QCOMPARE(changes.last().at(0).toString(), address);
}

void TestKeypads::addressDotMovesOn()
{
    EditIP ip("IP", &host);
    ip.setGeometry(100, 400, 700, 80);
    ip.show();
    ip.setTextIP("1.2.3.4");
    ip.octets[0]->setFocus();
    // The dot moves the focus on and also empties the next octet, which then shows 0 in place of
    // its 2.
    QTest::keyClick(ip.octets[0], '.');
    QCOMPARE(ip.octets[1]->text(), QString("0"));
    QVERIFY(ip.octets[1]->hasFocus());
    ip.octets[3]->setFocus();
    QTest::keyClick(ip.octets[3], '.'); // the last octet has nowhere to go
    QCOMPARE(ip.getTextIP(), QString("1.0.3.4"));
}

void TestKeypads::sliderDragAndTypedValue()
{
    // Steps are pixels * range / span, cut toward zero: 3 * 128 / 512 is 0.75 and gives 0. A span
    // of 0 gives no steps instead of a division by zero.
    QCOMPARE(Slider::dragSteps(3, 512, 128), 0);
    QCOMPARE(Slider::dragSteps(4, 512, 128), 1);
    QCOMPARE(Slider::dragSteps(-4, 512, 128), -1);
    QCOMPARE(Slider::dragSteps(10, 0, 128), 0);
    // With minimum and maximum equal there is no range to divide by, and nothing is filled.
    QCOMPARE(Slider::fillWidth(512, 5, 5, 5), 0);

    Slider s(5, 128, 1, 64, &host, "Area");
    s.setGeometry(0, 500, 909, 60); // track 539 long, range covers 512 pixels
    s.show();
    // repaint draws at once instead of waiting for the event loop, so trackSpan and thumbX are
    // read after a paint.
    s.repaint();
    QCOMPARE(s.trackSpan, 512);
    QSignalSpy changed(&s, &QAbstractSlider::valueChanged);
    const int x = s.thumbX + 5;
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x, 30));
    QTest::mouseMove(&s, QPoint(x + 3, 30));
    QCOMPARE(s.value(), 64);
    QTest::mouseMove(&s, QPoint(x + 4, 30)); // 4 px of 512 over a range of 123: still nothing
    QCOMPARE(s.value(), 64);
    // Moves too short for a step leave the reference at the press, so all 9 pixels count: 9 * 123
    // / 512 is 2.16, two steps. Measured from the previous move, 5 pixels would give only one.
    QTest::mouseMove(&s, QPoint(x + 9, 30));
    QCOMPARE(s.value(), 66);
    // The two steps moved the reference to x + 9. From there -4 * 123 / 512 is -0.96, no step; the
    // move after this is 6 back, -1.44, one step down.
    QTest::mouseMove(&s, QPoint(x + 5, 30)); // back 4 from the last step
    QCOMPARE(s.value(), 66);
    QTest::mouseMove(&s, QPoint(x + 3, 30));
    QCOMPARE(s.value(), 65);
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x + 3, 30));
    // -1 means that no drag is in progress.
    QCOMPARE(s.pressX, -1);

    // A touch on the value box opens the keypad beside the slider; the
    // emptied field gives the minimum, typed digits the value.
    UiTest::touch(&s, QPoint(150, 30));
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->parentWidget(), &host);
    QCOMPARE(s.value(), 5);
    UiTest::digits("70");
    QCOMPARE(s.value(), 70);
    // 700 is above the maximum, so the value is cut to 128, but the field keeps the typed 700,
    // unlike an EditBox, whose field shows the cut value.
    UiTest::digit(0);
    QCOMPARE(s.value(), 128);
    QCOMPARE(s.valueField->text(), QString("700"));
    QTest::mouseClick(gpNumPad->confirmKey, Qt::LeftButton);
    QVERIFY(!gpNumPad->isVisible());
    // Text that is not a number gives the minimum, as the emptied field did.
    s.SetText("x1");
    QCOMPARE(s.value(), 5);
    QVERIFY(!changed.isEmpty());
}

QTEST_MAIN(TestKeypads)
#include "tst_keypads.moc"
