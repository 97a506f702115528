/*
 * Prepares the globals that the widgets read and plays a finger's input to them as mouse events.
 * The keypad clicks of digit and digits go to the global keypad that setScreen creates, and
 * activeHost sizes its window from the same screen globals, so setScreen comes first.
 */
#include "uitest.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "ui/colorbutton.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/skin.h"

#include <QtTest>

void UiTest::setScreen(int w, int h)
{
    gShowW = w;
    gShowH = h;
    Skin::loadSkin();
    delete gpNumPad;
    delete gpNumCharPad;
    gpNumPad = new NumberInput;
    gpNumCharPad = new NumCharInput;
}

void UiTest::loadTexts(int lan)
{
    FillTextTable();
    gLan = lan;
}

void UiTest::touch(QWidget* w, QPoint at)
{
    if (at.isNull())
        at = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
}

void UiTest::digit(int d)
{
    // The key array starts at 1 and ends with 0: digit 1 gives index 0, 9 gives 8 and 0 gives 9.
    QTest::mouseClick(gpNumPad->digitKeys[(d + 9) % 10], Qt::LeftButton);
}

void UiTest::digits(const QString& ds)
{
    for (QChar c : ds) {
        if (c == 'e')
            QTest::mouseClick(gpNumPad->eraseKey, Qt::LeftButton);
        else
            digit(c.digitValue());
    }
}

QWidget* UiTest::activeHost(QWidget* host)
{
    host->setGeometry(0, 0, gShowW, gShowH);
    host->show();
    host->activateWindow();
    if (!QTest::qWaitForWindowActive(host))
        qWarning("host window did not become active");
    return host;
}
