#include "uitest.h"

#include "app/globals.h"
#include "app/texttable.h"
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
    struct T { int k; const char* zh; const char* en; };
    static const T own[] = {
        {121, "确认", "Confirm"}, {122, "是", "YES"}, {123, "否", "NO"}, {124, "取消", "Cancel"},
        {125, "请输入密码:", "Password:"}, {157, "退格", "BS"}, {158, "小写", "Lower"},
        {159, "大写", "Capital"}, {356, "密码", "PWD"}, {357, "密码错误", "The password is wrong"},
        {441, "符号", "symbol"}, {442, "字符", "character"},
        {459, "使用几点校准?", "Use how many point for calibration?"},
    };
    for (const T& t : own) {
        if (gaLanStr[t.k][0].isEmpty())
            gaLanStr[t.k][0] = QString::fromUtf8(t.zh);
        if (gaLanStr[t.k][1].isEmpty())
            gaLanStr[t.k][1] = QString::fromUtf8(t.en);
    }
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
    QTest::mouseClick(gpNumPad->digitKeys[(d + 9) % 10], Qt::LeftButton);
}

void UiTest::digits(const QString& ds)
{
    for (QChar c : ds)
        digit(c.digitValue());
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
