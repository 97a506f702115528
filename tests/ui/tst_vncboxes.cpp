// The modal boxes and the keypads on the "vnc" platform, which shares its
// window code with the panel's frame buffer: a viewer connected over the
// loopback address must see every box and keypad on every showing, and its
// touches must reach them. Each is opened three times and closed by a touch
// sent as a viewer sends it; what the viewer receives must show the box.

#include "rfbclient.h"
#include "uitest.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "common/screenshotfolder.h"
#include "common/testfolder.h"
#include "store/wizardpara.h"
#include "ui/choosebox.h"
#include "ui/choosecalinumwidget.h"
#include "ui/colorbutton.h"
#include "ui/edit.h"
#include "ui/modifytimewidget.h"
#include "ui/numberinput.h"
#include "ui/numcharinput.h"
#include "ui/passwordbox.h"
#include "ui/tapguard.h"
#include "ui/uihost.h"
#include "ui/warnbox.h"

#include <QPainter>
#include <QtTest>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

quint16 gPort = 0;

// The platform's VNC server listens on every interface: where the test may
// (as root), it runs in a network namespace of its own, which has only its
// loopback interface, switched on here.
bool ownNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    up = up && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    ::close(s);
    return up;
}

// A port nobody listens on just now (the server binds it right after).
quint16 freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        ::close(s);
    return port;
}

// The main window behind the boxes: one flat colour, so that a box that is
// not drawn cannot pass for one.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(20, 40, 90)); }
};

// Share of the pixels of `want` that the screen shows at `at` (within a
// small difference per colour).
double shownShare(const QImage& screen, const QImage& want, QPoint at)
{
    qint64 same = 0, all = 0;
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            const QPoint p = at + QPoint(x, y);
            if (!screen.rect().contains(p))
                continue;
            ++all;
            const QRgb a = screen.pixel(p), b = want.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8)
                ++same;
        }
    }
    return all ? double(same) / double(all) : 0.0;
}

QPoint centreOnScreen(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

} // namespace

class TestVncBoxes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void boxShownEveryTime_data();
    void boxShownEveryTime();
    void keypadShownEveryTime_data();
    void keypadShownEveryTime();

private:
    // True once the viewer's screen shows `w` as the widget paints itself.
    bool onScreen(QWidget* w);
    // Keeps what the viewer shows now as vnc-NAME.png in the screenshot folder.
    void keepScreen(const QString& name);
    // Runs `box`'s exec(); `answer` runs inside it, as the person at the
    // viewer. A box the viewer could not close in time is closed from here,
    // so that a fault fails the test instead of hanging it.
    int execWithViewer(QDialog* box, const std::function<void()>& answer, bool* closedByViewer);
    void touch(QWidget* w) { viewer->click(centreOnScreen(w)); }

    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<WizardPara> para;
    std::unique_ptr<Backdrop> window;
    std::unique_ptr<RfbClient> viewer;
    QString failure; // what an answer inside a box found wrong
};

void TestVncBoxes::initTestCase()
{
    QVERIFY2(gPort != 0, "no free port");
    folder = std::make_unique<TestFolder>();
    UiTest::loadTexts(1);
    UiTest::setScreen(1024, 768);
    para = std::make_unique<WizardPara>();
    gpWPara = para.get();
    // As the main window does: the boxes are made without a parent, the
    // warning box shows the start-up notice, and then they all become the
    // window's.
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
    gpPasswordBox = new PasswordBox;
    window = std::make_unique<Backdrop>();
    window->setGeometry(0, 0, gShowW, gShowH);
    window->show();
    gpWarnBox->setText(LanStr(133));
    gpWarnBox->show();
    QCoreApplication::processEvents();
    gpWarnBox->hide();
    for (QWidget* box : std::initializer_list<QWidget*>{gpWarnBox, gpChooseBox, gpNumPad, gpNumCharPad, gpPasswordBox})
        box->setParent(window.get(), box->windowFlags());

    viewer = std::make_unique<RfbClient>();
    viewer->connectTo(gPort);
    QTRY_VERIFY_WITH_TIMEOUT(viewer->ready() || !viewer->error().isEmpty(), 20000);
    QVERIFY2(viewer->ready(), qPrintable(viewer->error()));
    QCOMPARE(viewer->screen().size(), QSize(1024, 768));
    QVERIFY(onScreen(window.get()));
}

void TestVncBoxes::cleanupTestCase()
{
    viewer.reset();
    window.reset(); // takes the boxes and keypads with it
    gpWPara = nullptr;
}

void TestVncBoxes::init()
{
    // The password box closed by a touch holds back touches where its
    // buttons stood for a while (TapGuard): the next box comes after that.
    QTRY_VERIFY_WITH_TIMEOUT(!TapGuard::holding(), 10000);
    failure.clear();
    UiHost::setUserLevel(UserLevel::Unlogged);
}

bool TestVncBoxes::onScreen(QWidget* w)
{
    return QTest::qWaitFor(
        [&] {
            if (!w->isVisible())
                return false;
            const int before = viewer->frames();
            viewer->requestFrame();
            if (!QTest::qWaitFor([&] { return viewer->frames() > before || !viewer->ready(); }, 3000))
                return false;
            // Drawn as its window draws it, over what lies behind it there.
            QWidget* top = w->window();
            const QImage want = top->grab(QRect(w->mapTo(top, QPoint(0, 0)), w->size())).toImage();
            const bool shown = shownShare(viewer->screen(), want, w->mapToGlobal(QPoint(0, 0))) > 0.9;
            return shown;
        },
        5000);
}

void TestVncBoxes::keepScreen(const QString& name)
{
    const QString dir = screenshotFolder();
    if (!dir.isEmpty())
        viewer->screen().save(dir + QStringLiteral("/vnc-%1.png").arg(name));
}

int TestVncBoxes::execWithViewer(QDialog* box, const std::function<void()>& answer, bool* closedByViewer)
{
    bool watchdog = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, box, [&] {
        watchdog = true;
        box->done(-1);
    });
    QTimer::singleShot(0, box, [&] {
        guard.start(20000);
        answer();
    });
    const int result = box->exec();
    *closedByViewer = !watchdog;
    return result;
}

void TestVncBoxes::boxShownEveryTime_data()
{
    QTest::addColumn<QString>("box");
    for (const char* b : {"warning", "question", "password", "time", "calibration"})
        QTest::newRow(b) << b;
}

void TestVncBoxes::boxShownEveryTime()
{
    QFETCH(QString, box);
    std::unique_ptr<ModifyTimeWidget> time;
    std::unique_ptr<ChooseCaliNumWidget> calibration;
    QDialog* d = nullptr;
    ColorButton* close = nullptr;
    int closedWith = QDialog::Accepted;
    if (box == "warning") {
        gpWarnBox->setText(LanStr(232));
        d = gpWarnBox;
        close = gpWarnBox->confirmButton;
    } else if (box == "question") {
        gpChooseBox->setText(LanStr(234));
        d = gpChooseBox;
        close = gpChooseBox->noButton;
        closedWith = QDialog::Rejected;
    } else if (box == "time") {
        time = std::make_unique<ModifyTimeWidget>(window.get());
        d = time.get();
        close = time->yesButton;
    } else if (box == "calibration") {
        calibration = std::make_unique<ChooseCaliNumWidget>(window.get());
        calibration->setText(LanStr(459));
        d = calibration.get();
        close = calibration->noButton;
        closedWith = QDialog::Rejected;
    } else {
        d = gpPasswordBox;
    }

    for (int round = 0; round < 3; ++round) {
        bool byViewer = false;
        int result = 0;
        if (d == gpPasswordBox) {
            // First and last time the administrator code on the keypad, in
            // between Cancel.
            const bool code = round != 1;
            result = execWithViewer(
                d,
                [&] {
                    if (!onScreen(gpPasswordBox)) {
                        failure = QStringLiteral("the password box is not on the screen");
                        return;
                    }
                    if (!code) {
                        keepScreen(QStringLiteral("password-%1").arg(round + 1));
                        touch(gpPasswordBox->cancelButton);
                        return;
                    }
                    touch(gpPasswordBox->passwordEdit);
                    if (!onScreen(gpNumPad)) {
                        failure = QStringLiteral("the keypad in the password box is not on the screen");
                        return;
                    }
                    keepScreen(QStringLiteral("password-%1").arg(round + 1));
                    for (const int digit : {6, 4, 8, 2})
                        touch(gpNumPad->digitKeys[(digit + 9) % 10]);
                    touch(gpNumPad->confirmKey);
                },
                &byViewer);
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round + 1).arg(failure)));
            QVERIFY2(byViewer,
                     qPrintable(QStringLiteral("round %1: the touches did not reach the box").arg(round + 1)));
            QCOMPARE(result, code ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QCOMPARE(UiHost::userLevel(), code ? int(UserLevel::Advanced) : int(UserLevel::Unlogged));
            UiHost::setUserLevel(UserLevel::Unlogged);
            QTRY_VERIFY_WITH_TIMEOUT(!TapGuard::holding(), 10000);
        } else {
            result = execWithViewer(
                d,
                [&] {
                    if (!onScreen(d)) {
                        failure = QStringLiteral("the box is not on the screen");
                        return;
                    }
                    keepScreen(QStringLiteral("%1-%2").arg(box).arg(round + 1));
                    touch(close);
                },
                &byViewer);
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round + 1).arg(failure)));
            QVERIFY2(byViewer, qPrintable(QStringLiteral("round %1: the touch did not reach the box").arg(round + 1)));
            QCOMPARE(result, closedWith);
        }
        // Gone from the screen once closed.
        QVERIFY(onScreen(window.get()));
    }
}

void TestVncBoxes::keypadShownEveryTime_data()
{
    QTest::addColumn<bool>("characters");
    QTest::newRow("numeric keypad") << false;
    QTest::newRow("character keypad") << true;
}

// The keypads are no windows of their own: they open inside the window that
// holds the field.
void TestVncBoxes::keypadShownEveryTime()
{
    QFETCH(bool, characters);
    auto* field = new Edit(characters ? 6 : 5, window.get(), 1);
    field->setGeometry(100, 100, 200, 40);
    field->show();
    QWidget* pad = characters ? static_cast<QWidget*>(gpNumCharPad) : gpNumPad;
    QString typed;
    for (int round = 0; round < 3; ++round) {
        touch(field);
        QVERIFY2(onScreen(pad), qPrintable(QStringLiteral("round %1: the keypad is not on the screen").arg(round + 1)));
        keepScreen(QStringLiteral("%1-%2").arg(characters ? "charpad" : "numpad").arg(round + 1));
        if (characters) {
            touch(gpNumCharPad->keys[0]); // "1"
            typed += QLatin1Char('1');
            touch(gpNumCharPad->confirmKey);
        } else {
            touch(gpNumPad->digitKeys[round]);
            typed = QString::number(round + 1); // the numeric field is emptied when touched
            touch(gpNumPad->confirmKey);
        }
        QTRY_VERIFY(!pad->isVisible());
        QCOMPARE(field->text(), typed);
        QVERIFY(onScreen(window.get()));
    }
    delete field;
}

int main(int argc, char** argv)
{
    if (!ownNetwork())
        std::fprintf(stderr, "tst_vncboxes: no network namespace of its own; the VNC server listens on every "
                             "interface while the test runs\n");
    gPort = freePort();
    qputenv("QT_QPA_PLATFORM", QStringLiteral("vnc:size=1024x768:port=%1").arg(gPort).toLatin1());
    QApplication app(argc, argv);
    TestVncBoxes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vncboxes.moc"
