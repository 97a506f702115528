// The application-wide touch filter on a real main window under offscreen:
// a press on a dark screen wakes it and reaches no widget, the next one
// clicks; every press restarts the idle timers.
#include "app/touchfilter.h"
#include "app/workfolder.h"
#include "base/globals.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/records/operationrecord.h"
#include "cycle/window/panellamps.h"
#include "platform/leddevice.h"
#include "platform/simcamera.h"
#include "store/startupstores.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "vision/cameraglobals.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestTouchFilter : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<MoJuWizard> m_win;
    TouchFilter m_filter;
    // Owned by the window as its child, so this pointer is invalid once m_win is reset.
    QPushButton* m_button = nullptr;

private slots:
    void initTestCase()
    {
        FillTextTable();
        CreateGlobalMutexes();
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(WorkFolder::init(m_folder->path()));
        m_folder->write("cameras.ini", "[bus]\nsdk = mindvision\n[camera1]\nserial = MV1\nwidth = 320\nheight = 240\n");
        SimCamera::instance().reset();
        SetCameraPause([](int) {});
        BoxHook::setAnswer(0);
        m_win = std::make_unique<MoJuWizard>();
        // Both limits are in seconds; pressRestartsIdleTimers() expects them back as timer
        // intervals of 30000 and 60000 milliseconds.
        gpWPara->screenOffSeconds = 30;
        gpWPara->autoLogoutSeconds = 60;
        m_button = new QPushButton("press", m_win.get());
        m_button->setGeometry(100, 100, 200, 100);
        m_win->show();
        // The touch test aims at a point of the window, not at the button, so the button must lie
        // on top of its siblings there.
        m_button->raise();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        // A filter on the application object sees an event before the receiving widget does, which
        // is what lets it hold back a press.
        qApp->installEventFilter(&m_filter);
    }
    void cleanupTestCase()
    {
        // Tear-down starts with the filter, while the window still exists, and releases the folder
        // last, after the stores are closed.
        qApp->removeEventFilter(&m_filter);
        m_win.reset();
        BoxHook::clear();
        OperationRecord::close();
        StartupStores::closeDatabases();
        SimCamera::instance().reset();
        m_folder.reset();
    }

    void wakingPressClicksNothing();
    void wakingTouchClicksNothing();
    void pressRestartsIdleTimers();
};

void TestTouchFilter::wakingPressClicksNothing()
{
    QSignalSpy clicks(m_button, &QPushButton::clicked);
    m_win->TimerLCD();
    QVERIFY(m_win->isScreenDark());
    // Drops whatever going dark requested, so the comparison below sees only what the click
    // caused: exactly one kBacklightOn.
    LedDevice::clearRequests();
    QTest::mouseClick(m_button, Qt::LeftButton);
    QVERIFY(!m_win->isScreenDark());
    QCOMPARE(LedDevice::requests(), QList<unsigned long>{kBacklightOn});
    QCOMPARE(clicks.count(), 0);
    // The screen is lit now, so the same click passes through and the count goes from 0 to 1.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

void TestTouchFilter::wakingTouchClicksNothing()
{
    QPointingDevice* screen = QTest::createTouchDevice();
    QSignalSpy clicks(m_button, &QPushButton::clicked);
    // The button is a direct child of the window, so its geometry is already in window
    // coordinates: 100,100 with size 200 x 100 gives the centre 199,149.
    const QPoint at = m_button->geometry().center();
    m_win->TimerLCD();
    // Each temporary sequence sends its event when it is destroyed at the end of the statement, so
    // press and release arrive as two separate events.
    QTest::touchEvent(m_win.get(), screen).press(0, at);
    QTest::touchEvent(m_win.get(), screen).release(0, at);
    QVERIFY(!m_win->isScreenDark());
    QCOMPARE(clicks.count(), 0);
    // The next touch is an ordinary one.
    QTest::touchEvent(m_win.get(), screen).press(0, at);
    QTest::touchEvent(m_win.get(), screen).release(0, at);
    QCOMPARE(clicks.count(), 1);
}

void TestTouchFilter::pressRestartsIdleTimers()
{
    // With both timers stopped first, finding them active afterwards can only be the work of the
    // press.
    m_win->lcdTimer->stop();
    m_win->logoutTimer->stop();
    QTest::mousePress(m_button, Qt::LeftButton);
    QVERIFY(m_win->lcdTimer->isActive() && m_win->logoutTimer->isActive());
    QCOMPARE(m_win->lcdTimer->interval(), 30000);
    QCOMPARE(m_win->logoutTimer->interval(), 60000);
    QTest::mouseRelease(m_button, Qt::LeftButton);
    // The logout timer alone is left when it is switched off.
    gpWPara->autoLogoutSeconds = 0;
    // The earlier press left this timer running. It is stopped by hand so that the check shows
    // whether a press starts it again with a limit of 0.
    m_win->logoutTimer->stop();
    QTest::mouseClick(m_button, Qt::LeftButton);
    QVERIFY(!m_win->logoutTimer->isActive());
    QVERIFY(m_win->lcdTimer->isActive());
}

QTEST_MAIN(TestTouchFilter)
#include "tst_touchfilter.moc"
