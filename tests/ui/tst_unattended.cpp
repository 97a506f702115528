// A run started with MM_BOX_ANSWER answers every box at once, so that an
// unattended start cannot hang on a question or a warning.

#include "base/types.h"
#include "common/testfolder.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/passwordbox.h"
#include "ui/uihost.h"
#include "ui/warnbox.h"

#include <QtTest>

class TestUnattended : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("MM_BOX_ANSWER", "1"); }
    void boxesAnswerThemselves();
};

void TestUnattended::boxesAnswerThemselves()
{
    TestFolder tf;
    ChooseBox choose;
    choose.setText("Clear the bound serials?");
    QCOMPARE(choose.exec(), 1);
    WarnBox warn;
    warn.setText("Warning: The camera is unavailable");
    QCOMPARE(warn.exec(), 1);
    QVERIFY(!choose.isVisible() && !warn.isVisible());
    // The answer opens no door: the password box returns, the level stays.
    PasswordBox password;
    QCOMPARE(password.exec(), 1);
    QCOMPARE(UiHost::userLevel(), int(UserLevel::Unlogged));
    QCOMPARE(BoxHook::messages().mid(0, 2),
             QStringList({"Clear the bound serials?", "Warning: The camera is unavailable"}));
}

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
