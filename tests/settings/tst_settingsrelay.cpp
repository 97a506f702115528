// Confirm through the real main window with the data-system link on and
// the test relay connected over loopback: a kept change writes its one
// change-record line into "RECORD.db" and the relay receives that same line
// once as a record message; Confirm without a change sends none.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/freeport.h"
#include "common/testfolder.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/window/screenfactory.h"
#include "cycle/windowrig.h"
#include "link/network.h"
#include "relay.h"
#include "settings/settingsscreens.h"
#include "settings/wizardparawidget.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/colorbutton.h"
#include "ui/editbox.h"

#include <QTcpServer>
#include <QtTest>
#include <memory>

namespace {

// The record messages (type 1) the relay has received from `from` on.
QList<QByteArray> recordBodies(const TestRelay& relay, int from)
{
    // Frames before index from are skipped. The test notes frames.size() before an action and so
    // counts only the records that action caused.
    QList<QByteArray> out;
    for (int i = from; i < relay.frames.size(); ++i)
        if (relay.frames[i].type == 1)
            out << relay.frames[i].body;
    return out;
}

} // namespace

class TestSettingsRelay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void changeRecordReachesTheRelay();

private:
    // Handed to the screen factory by address, so it is a member that lives as long as the test
    // object.
    SettingsScreens screens;
};

void TestSettingsRelay::initTestCase()
{
    FillTextTable();
    CreateGlobalMutexes();
    ScreenFactory::install(&screens);
}

void TestSettingsRelay::changeRecordReachesTheRelay()
{
    // The port is picked first because both sides need it: it goes into the folder's
    // configuration, and the relay connects to it later. The link is switched on in the stored
    // parameters before CNT_Net and the window are built.
    const quint16 port = freePort();
    TestFolder folder(QStringLiteral("[link]\nport=%1\n").arg(port));
    QVERIFY(WindowRig::layOut(folder, 1));
    WindowRig::editParameters([](WizardPara& p) { p.cntNetEnable = 1; });
    auto net = std::make_unique<CNT_Net>();
    QVERIFY(net->serverOpen);
    gpNet = net.get();
    TestRelay relay;
    relay.connectTo(port);
    // Both ends have to report the connection. qWaitFor keeps the event loop running meanwhile,
    // which the sockets need to make progress.
    QVERIFY(QTest::qWaitFor([&] { return relay.isConnected() && net->connected; }, 5000));
    BoxHook::setAnswer(1);
    auto win = std::make_unique<MoJuWizard>();
    win->show();
    gLan = 1;
    // Start-up's own lines first.
    QVERIFY(QTest::qWaitFor([&] { return recordBodies(relay, 0).size() >= WindowRig::records().size(); }, 5000));

    auto open = [&] {
        win->userLevel = UserLevel::Advanced;
        win->SlotSystemPara();
        return qobject_cast<WizardParaWidget*>(win->wizardParaWidget);
    };
    WizardParaWidget* screen = open();
    QVERIFY(screen && screen->isVisible());
    int from = relay.frames.size();
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    // That nothing arrives cannot be waited for, so a fixed half second gives an unwanted message
    // time to show up.
    QTest::qWait(500);
    QCOMPARE(recordBodies(relay, from).size(), 0);

    screen = open();
    const int old = gpWPara->filterSize;
    // Choosing between 3 and 4 guarantees a value that differs from the stored one: 3 becomes 4,
    // and anything else becomes 3.
    const int filter = old == 3 ? 4 : 3;
    screen->boxFilterSize->setValue(filter);
    const QStringList before = WindowRig::records();
    from = relay.frames.size();
    QTest::mouseClick(screen->btnConfirm, Qt::LeftButton);
    QVERIFY(!screen->isVisible());
    const QString line =
        QString("Modify the system parameters, filter Size is changed from %1 to %2").arg(old).arg(filter);
    QCOMPARE(WindowRig::records(), before + QStringList{line});
    QVERIFY(QTest::qWaitFor([&] { return !recordBodies(relay, from).isEmpty(); }, 5000));
    // The first message has already arrived; the extra time would reveal a duplicate, which the
    // size check below rejects.
    QTest::qWait(500);
    const QList<QByteArray> sent = recordBodies(relay, from);
    QCOMPARE(sent.size(), 1);
    QVERIFY2(sent[0].contains(("description=" + line).toUtf8()), sent[0].constData());

    // The window goes first, while the link still exists. The global pointer does not own the
    // link, so it is cleared before net destroys the object.
    WindowRig::release(win);
    gpNet = nullptr;
    net.reset();
}

QTEST_MAIN(TestSettingsRelay)
#include "tst_settingsrelay.moc"
