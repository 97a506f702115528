// The frame share against the test relay over TCP with real System V
// segments and semaphores: the announcement's ids attach, frames read back
// are the views' pixels with a moving time stamp, a reader that stalls or
// dies holding a semaphore never holds up the device, and the checks of
// sizes, frame rates and rights.

#include "base/globals.h"
#include "common/testfolder.h"
#include "link/frameshare.h"
#include "link/linkhost.h"
#include "link/network.h"
#include "store/newdatabase.h"
#include "store/wizardpara.h"
#include "linkon.h"
#include "relay.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest>
#include <opencv2/imgproc.hpp>
#include <csignal>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A 32-bit test pattern (bytes blue, green, red, alpha) that differs per source.
std::vector<quint32> pattern(int w, int h, int seed)
{
    // Each channel climbs at its own rate, so a wrong stride, swapped axes or the wrong source all
    // show up in a comparison. With seed 1, the pixel at x 1, y 2 gets red 8, green 13 and blue 4,
    // that is 0xff080d04.
    std::vector<quint32> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = 0xff000000u | quint32((x * 7 + seed) & 255) << 16
                                    | quint32((y * 5 + seed * 3) & 255) << 8 | quint32((x + y + seed) & 255);
    return px;
}

// Computes the expected frame independently of the share. The result has h * 3 / 2 rows of w
// bytes, so 64 x 48 gives 4608; w and h must be even for this conversion.
QByteArray i420(const quint32* px, int w, int h)
{
    // The Mat only wraps the caller's pixels. Its constructor wants a non-const pointer, but the
    // conversion just reads them.
    cv::Mat in(h, w, CV_8UC4, const_cast<quint32*>(px));
    cv::Mat out;
    cv::cvtColor(in, out, cv::COLOR_BGRA2YUV_I420);
    return QByteArray(reinterpret_cast<const char*>(out.data), int(out.total()));
}

// Rows [0, rows) of every plane of an I420 frame.
QByteArray topRows(const QByteArray& f, int w, int h, int rows)
{
    // y is the size of the luma plane and c that of one chroma plane. For 320 x 240 and 140 rows
    // the pieces are 44800 bytes from 0, 11200 from 76800 and 11200 from 96000. Keep rows even, as
    // chroma has one row for two of luma.
    const int y = w * h, c = (w / 2) * (h / 2);
    return f.left(w * rows) + f.mid(y, (w / 2) * (rows / 2)) + f.mid(y + c, (w / 2) * (rows / 2));
}

// Serves whatever picture the test puts into screen, and a null image until then.
struct Window : LinkHost {
    QImage screen;
    QImage grabScreen() const override { return screen; }
};

// Members are built in the order declared, which matters here: port must exist before folder
// formats it into the settings, and params and window before the constructor body hands out their
// addresses.
struct Device {
    explicit Device(int videoType)
    {
        params.cntNetEnable = 1;
        params.videoType = videoType;
        params.videoFpsIndex = 3;
        WizardPara::setText(params.cntNetCard, QStringLiteral("eth0"));
        gpWPara = &params;
        LinkHost::install(&window);
        writeLinkOnDb();
        net = std::make_unique<CNT_Net>();
    }
    ~Device()
    {
        // The relay and then the net go while params and window still exist; only after that are
        // the global pointers cleared, so neither is torn down against a dangling one.
        relay.reset();
        net.reset();
        LinkHost::install(nullptr);
        gpWPara = nullptr;
    }
    void connect()
    {
        // The assignment builds the new relay before it destroys an old one. Tests that reconnect
        // therefore reset the relay themselves first and wait until the device has noticed.
        relay = std::make_unique<TestRelay>();
        relay->setLogFile(QStringLiteral("relay.log"));
        relay->connectTo(port);
    }
    quint16 port = freeLinkPort();
    TestFolder folder{QStringLiteral("[link]\nport=%1\nframeShareKeyPath=.\n").arg(port)};
    WizardPara params;
    Window window;
    std::unique_ptr<CNT_Net> net;
    std::unique_ptr<TestRelay> relay;
};

} // namespace

// Tests that call CNT_FirstInit wait for frames to arrive by themselves. The others leave it out
// and call CopyTick by hand, so that no copy happens between two checks. The registration tests
// use a FrameShare directly, with no network.
class TestFrameShare : public QObject
{
    Q_OBJECT
private slots:
    void cameraFramesReadBack();
    void screenGrabOfAnotherSize();
    void stalledReaderNeverHoldsUp();
    void stalledReaderOfSeveralSources();
    void viewFramesFollowRepaints();
    void killedReaderLeavesDeviceRunning();
    void noCardNoCopy();
    void registration_data();
    void registration();
    void leftoverOfOwnUserNarrowed();
};

void TestFrameShare::cameraFramesReadBack()
{
    const int w = 320, h = 240;
    const auto view0 = pattern(w, h, 1);
    const auto view3 = pattern(w, h, 2);
    // The device gets these copies because the time stamp is drawn into the registered buffer
    // itself; view0 and view3 stay unstamped as the reference. They are declared before the Device
    // and so outlive its use of the pointers.
    auto shown0 = view0, shown3 = view3;
    Device d(2);
    d.net->CNT_AddUseMemory(0, w, h, shown0.data());
    d.net->CNT_AddUseMemory(3, w, h, shown3.data());
    d.net->CNT_FirstInit();
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 2);
    QCOMPARE(d.relay->frames.first().type, 9);
    for (const TestRelay::Share& s : d.relay->shares) {
        QVERIFY(s.addr);
        QVERIFY(s.semid >= 0);
        QCOMPARE(s.size, w * h * 3 / 2);
        // Index 3, set in Device, stands for 20 frames a second.
        QCOMPARE(s.fps, 20);
    }
    // The list holds just the registered sources, so position 1 is camera 3. readFrame takes the
    // camera id, not the position.
    QCOMPARE(d.relay->shares[1].cameraid, 3);

    // The stamp takes the bottom 100 rows; above them the frame is the view's.
    const int rows = h - 100;
    QTRY_COMPARE(topRows(d.relay->readFrame(0), w, h, rows), topRows(i420(view0.data(), w, h), w, h, rows));
    QTRY_COMPARE(topRows(d.relay->readFrame(3), w, h, rows), topRows(i420(view3.data(), w, h), w, h, rows));
    const QByteArray first = d.relay->readFrame(0);
    // Luma only: 32000 bytes from offset 44800, the bottom 100 rows. They must differ from the
    // plain view, which shows that a stamp was drawn.
    QVERIFY(first.mid(w * rows, w * 100) != i420(view0.data(), w, h).mid(w * rows, w * 100));
    QTRY_VERIFY_WITH_TIMEOUT(d.relay->readFrame(0).mid(w * rows, w * 100) != first.mid(w * rows, w * 100), 30000);

    // A second connection is announced again with the same ids.
    const int shmid = d.relay->shares[0].shmid;
    d.relay.reset();
    // Waits for the device to see the loss, so that the next announcement belongs to the new
    // connection and not to the old one.
    QTRY_VERIFY(!d.net->connected);
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 2);
    QCOMPARE(d.relay->shares[0].shmid, shmid);
    QVERIFY(QFile(QStringLiteral("relay.log")).size() > 0);
}

void TestFrameShare::screenGrabOfAnotherSize()
{
    // The shared size comes from these globals, not from the grabbed image. At 80 x 40 the image
    // is wider and lower than 64 x 48, so one run covers both cutting and padding.
    gShowW = 64;
    gShowH = 48;
    Device d(1);
    const auto px = pattern(80, 40, 5);
    // A QImage built over a foreign buffer does not own it; copy() gives the window pixels of its
    // own.
    d.window.screen = QImage(reinterpret_cast<const uchar*>(px.data()), 80, 40, QImage::Format_ARGB32).copy();
    d.net->CNT_FirstInit();
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 1);
    QCOMPARE(d.relay->shares[0].width, 64);
    // Cut to 64 columns, padded with black below row 40.
    std::vector<quint32> expected(64 * 48, 0xff000000u);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            expected[size_t(y) * 64 + x] = px[size_t(y) * 80 + x];
    // The whole frame is compared, so a grabbed screen must carry no time stamp here.
    QTRY_COMPARE(d.relay->readFrame(0), i420(expected.data(), 64, 48));
}

void TestFrameShare::stalledReaderNeverHoldsUp()
{
    auto view = pattern(64, 48, 3);
    Device d(2);
    d.net->CNT_AddUseMemory(0, 64, 48, view.data());
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 1);
    // Puts a first frame into the segment, to be compared with what is there after the stall.
    d.net->CopyTick();
    const QByteArray before = d.relay->readFrame(0);
    QVERIFY(!before.isEmpty());
    QVERIFY(d.relay->holdSemaphore(0, true));
    // Changes the picture while the semaphore is held, so that a copy made in spite of it would be
    // visible below.
    std::fill(view.begin(), view.end(), 0xff00ff00u);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10; ++i)
        d.net->CopyTick();
    const qint64 ms = t.elapsed();
    // Ten ticks at a few milliseconds each, not a wait for the reader.
    QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 ms for ten ticks").arg(ms)));
    qInfo("ten ticks with the semaphore held: %lld ms", ms);
    QVERIFY(d.relay->holdSemaphore(0, false));
    // The skipped ticks left the segment untouched, and releasing the semaphore does not deliver
    // them late. Only the next tick brings the new picture.
    QCOMPARE(d.relay->readFrame(0), before);
    d.net->CopyTick();
    QVERIFY(d.relay->readFrame(0) != before);
}

void TestFrameShare::viewFramesFollowRepaints()
{
    // A view that reports its repaints: after every tick the frame is the
    // view's picture with the stamp of that tick, whether the view was
    // repainted or not, across the stamp's change of second.
    const int w = 320, h = 240;
    auto shown = pattern(w, h, 7);
    Device d(2);
    d.net->CNT_AddUseMemory(0, w, h, shown.data());
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 1);
    FrameShare& share = d.net->frameShare();
    // Marks the source as one that reports its repaints. From here on the device may rely on such
    // reports, which is why the unreported rewrite at the end is a case of its own.
    share.frameChanged(0);
    d.net->CopyTick();
    QCOMPARE(d.relay->readFrame(0), i420(shown.data(), w, h));

    const QByteArray bottom = d.relay->readFrame(0).mid(w * (h - 100), w * 100);
    QElapsedTimer t;
    t.start();
    bool moved = false;
    while (!moved && t.elapsed() < 3000) {
        d.net->CopyTick();
        // shown is converted afresh each time, because a tick may have redrawn the stamp in it.
        QCOMPARE(d.relay->readFrame(0), i420(shown.data(), w, h));
        moved = d.relay->readFrame(0).mid(w * (h - 100), w * 100) != bottom;
        QTest::qWait(20);
    }
    QVERIFY2(moved, "the time stamp did not move");

    // A repaint: the next tick has the new picture.
    const auto repainted = pattern(w, h, 8);
    // Written in place, since the device keeps reading the buffer it was given at registration.
    std::copy(repainted.begin(), repainted.end(), shown.begin());
    share.frameChanged(0);
    d.net->CopyTick();
    QCOMPARE(d.relay->readFrame(0), i420(shown.data(), w, h));

    // A rewrite nobody reported still reaches the relay within a second of ticks.
    const auto rewritten = pattern(w, h, 9);
    std::copy(rewritten.begin(), rewritten.end(), shown.begin());
    bool caught = false;
    // An unreported change may be missed by single ticks, but one of any kWholeEvery ticks in a
    // row must pick it up.
    for (int tick = 0; tick < FrameShare::kWholeEvery && !caught; ++tick) {
        d.net->CopyTick();
        caught = d.relay->readFrame(0) == i420(shown.data(), w, h);
    }
    QVERIFY(caught);
}

void TestFrameShare::stalledReaderOfSeveralSources()
{
    // A relay stalled on three of four sources: the tick waits once, not
    // three times, and the free source still gets its frame.
    const int w = 64, h = 48;
    std::vector<std::vector<quint32>> views;
    for (int id = 0; id < 4; ++id)
        views.push_back(pattern(w, h, 20 + id));
    Device d(2);
    for (int id = 0; id < 4; ++id)
        d.net->CNT_AddUseMemory(id, w, h, views[size_t(id)].data());
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 4);
    for (int id = 0; id < 3; ++id)
        QVERIFY(d.relay->holdSemaphore(id, true));
    const int timeoutMs = 300;
    // Long enough to tell the cases apart: three separate waits would take about 900 ms, one takes
    // about 300, and the check below allows less than 600.
    d.net->frameShare().semTimeoutMs = timeoutMs;
    QElapsedTimer t;
    t.start();
    d.net->CopyTick();
    const qint64 ms = t.elapsed();
    qInfo("one tick with three semaphores held: %lld ms (time-out %d ms)", ms, timeoutMs);
    QVERIFY2(ms < 2 * timeoutMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QCOMPARE(d.relay->readFrame(3), i420(views[3].data(), w, h));
    for (int id = 0; id < 3; ++id)
        QVERIFY(d.relay->holdSemaphore(id, false));
}

void TestFrameShare::killedReaderLeavesDeviceRunning()
{
    auto view = pattern(64, 48, 4);
    Device d(2);
    d.net->CNT_AddUseMemory(0, 64, 48, view.data());
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 1);
    const int semid = d.relay->shares[0].semid;
    // System V ids hold across processes, so the child can use semid as it is.
    const pid_t child = fork();
    if (child == 0) {
        // The flags are 0, without SEM_UNDO, so the kernel does not give the count back when the
        // child dies. That is what leaves the semaphore taken for good.
        sembuf take {0, -1, 0};
        semop(semid, &take, 1);
        pause();
        _exit(0);
    }
    QVERIFY(child > 0);
    // The count reaching 0 proves that the child has the semaphore; killing it earlier could leave
    // nothing to test.
    QTRY_COMPARE(semctl(semid, 0, GETVAL), 0);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Taken for good: the ticks skip and return.
    QElapsedTimer t;
    t.start();
    d.net->CopyTick();
    QVERIFY(t.elapsed() < 1000);
    QCOMPARE(semctl(semid, 0, GETVAL), 0);
    // The relay goes and comes again: the semaphore is free once, copies resume.
    d.relay.reset();
    QTRY_VERIFY(!d.net->connected);
    // Exactly 1: a count of 2 would let reader and writer in together. It must already be restored
    // when connected turns false, as this check does not wait.
    QCOMPARE(semctl(semid, 0, GETVAL), 1);
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 1);
    std::fill(view.begin(), view.end(), 0xff0000ffu);
    d.net->CopyTick();
    // Compares the luma plane alone, the first 3072 of 4608 bytes.
    QCOMPARE(d.relay->readFrame(0).left(64 * 48), i420(view.data(), 64, 48).left(64 * 48));
    QCOMPARE(semctl(semid, 0, GETVAL), 1);
}

void TestFrameShare::noCardNoCopy()
{
    auto view = pattern(64, 48, 6);
    Device d(2);
    WizardPara::setText(d.params.cntNetCard, QStringLiteral("null"));
    d.net->CNT_AddUseMemory(0, 64, 48, view.data());
    d.connect();
    QTRY_COMPARE(d.relay->shares.size(), 1);
    d.net->CopyTick();
    QCOMPARE(d.relay->readFrame(0, 10), QByteArray(64 * 48 * 3 / 2, '\0'));
    // The card is looked up on each tick: the change takes effect without a new connection or
    // registration.
    WizardPara::setText(d.params.cntNetCard, QStringLiteral("eth0"));
    d.net->CopyTick();
    QVERIFY(d.relay->readFrame(0) != QByteArray(64 * 48 * 3 / 2, '\0'));
}

void TestFrameShare::registration_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fpsIndex");
    QTest::addColumn<bool>("added");
    QTest::addColumn<int>("sharedWidth");
    QTest::addColumn<int>("sharedHeight");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("fps");
    QTest::newRow("1920x1080") << 1920 << 1080 << 3 << true << 1920 << 1080 << 3110400 << 20;
    // Odd sizes lose a column and a row, as chroma covers 2 x 2 pixels: 640 * 480 * 3 / 2 =
    // 460800.
    QTest::newRow("odd size cut") << 641 << 481 << 0 << true << 640 << 480 << 460800 << 5;
    // An index outside the table is clamped to its nearest end, here to 5 frames a second and in
    // the next row to 25.
    QTest::newRow("fps index below") << 64 << 48 << -1 << true << 64 << 48 << 4608 << 5;
    QTest::newRow("fps index above") << 64 << 48 << 9 << true << 64 << 48 << 4608 << 25;
    // Cut to even numbers, 1 x 1 leaves nothing to share, so it is refused.
    QTest::newRow("one pixel") << 1 << 1 << 0 << false << 0 << 0 << 0 << 0;
    QTest::newRow("negative") << -4 << 4 << 0 << false << 0 << 0 << 0 << 0;
}

void TestFrameShare::registration()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fpsIndex);
    QFETCH(bool, added);
    TestFolder folder;
    FrameShare share(folder.path());
    // For -4 x 4 the product is -16; qMax keeps the buffer at one element instead of a huge
    // unsigned size.
    std::vector<quint32> buf(size_t(qMax(1, width * height)), 0xff123456u);
    QCOMPARE(share.add(2, width, height, buf.data(), fpsIndex), added);
    if (!added) {
        QVERIFY(!share.ready());
        return;
    }
    const VideoShareInfo info = share.shareInfo.value(2);
    QTEST(info.width, "sharedWidth");
    QTEST(info.height, "sharedHeight");
    QTEST(info.size, "size");
    QTEST(info.fps, "fps");
    shmid_ds ds {};
    QCOMPARE(shmctl(info.shmid, IPC_STAT, &ds), 0);
    // The mask drops status flags that the kernel keeps in the same field. 0600 leaves the segment
    // to its own user.
    QCOMPARE(int(ds.shm_perm.mode & 0777), 0600);
    QVERIFY(ds.shm_segsz >= size_t(info.size));
    semid_ds sds {};
    QCOMPARE(semctl(info.semid, 0, IPC_STAT, &sds), 0);
    QCOMPARE(int(sds.sem_perm.mode & 0777), 0600);
    // The semaphore starts free, so the first copy or read does not have to wait for the other
    // side.
    QCOMPARE(semctl(info.semid, 0, GETVAL), 1);
    // Copies from the registered buffer and from frames of any size never crash.
    QVERIFY(share.updateRegistered(2));
    QVERIFY(share.update(2, QImage(7, 3, QImage::Format_RGB888)));
    // U plane of 1920 x 1080 at 2,073,600, V at 2,592,000: the layout of the conversion.
    const QJsonObject e = QJsonDocument::fromJson(share.announcement())
                              .object().value("memoryinfo").toArray().at(0).toObject();
    QCOMPARE(e.keys().size(), 7);
    QCOMPARE(e.value("shmid").toInt(), info.shmid);
    QCOMPARE(e.value("cameraid").toInt(), 2);
    share.freeAll();
    // A removed segment can still be queried by id while somebody is attached, so this failure
    // shows that freeAll both detached and removed it.
    QVERIFY(shmctl(info.shmid, IPC_STAT, &ds) < 0);
}

void TestFrameShare::leftoverOfOwnUserNarrowed()
{
    TestFolder folder;
    const QByteArray path = QFile::encodeName(folder.path());
    // An earlier run's segment, too small and open to everyone.
    const int old = shmget(ftok(path.constData(), 1000), 16, IPC_CREAT | 0666);
    QVERIFY(old >= 0);
    // ftok uses only the low 8 bits of its number, 232 for 1000 and 208 for 2000, so the two keys
    // differ.
    const int oldSem = semget(ftok(path.constData(), 2000), 1, IPC_CREAT | 0666);
    QVERIFY(oldSem >= 0);
    FrameShare share(folder.path());
    std::vector<quint32> buf(64 * 48);
    // Needs 4608 bytes where the old segment has 16. shmget refuses a larger size for an existing
    // key, so the segment has to be replaced.
    QVERIFY(share.add(0, 64, 48, buf.data(), 0));
    const VideoShareInfo info = share.shareInfo.value(0);
    QVERIFY(info.shmid >= 0);
    QVERIFY(info.addr);
    shmid_ds ds {};
    QCOMPARE(shmctl(info.shmid, IPC_STAT, &ds), 0);
    QCOMPARE(int(ds.shm_perm.mode & 0777), 0600);
    // The semaphore set, unlike the segment, is kept. Opening an existing set does not change its
    // mode, so its rights must be narrowed explicitly.
    QCOMPARE(info.semid, oldSem);
    semid_ds sds {};
    semctl(info.semid, 0, IPC_STAT, &sds);
    QCOMPARE(int(sds.sem_perm.mode & 0777), 0600);
    QVERIFY(share.updateRegistered(0));
}

// Creates the application object; the relay's sockets and the QTRY waits need its event handling.
QTEST_MAIN(TestFrameShare)
#include "tst_frameshare.moc"
