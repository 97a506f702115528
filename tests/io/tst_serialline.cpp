// The serial line on a real pseudo-terminal: a full queue is busy, a closed
// other end is lost, what is not a terminal is refused, and a device another
// line holds is refused as taken.

#include "io/serialline.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The board's side of a pair; the test opens the other side as the line.
struct Pair {
    int master = -1;
    int slave = -1;
    QString path;
    Pair()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pair()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
};
} // namespace

class TestSerialLine : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void fullQueueIsBusy();
    void otherEndClosedIsLost();
    void heldDeviceIsTaken_data();
    void heldDeviceIsTaken();
};

void TestSerialLine::refused_data()
{
    QTest::addColumn<bool>("create");
    QTest::newRow("missing device") << false;
    QTest::newRow("plain file") << true;
}

void TestSerialLine::refused()
{
    QFETCH(bool, create);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyIO"));
    if (create) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    SerialLine line;
    QVERIFY(!line.open(path));
    QVERIFY(!line.isOpen());
    QVERIFY(!line.errorString().isEmpty());
    QVERIFY(!line.taken());
    QCOMPARE(line.bytesWaiting(), int64_t(-1));
}

void TestSerialLine::fullQueueIsBusy()
{
    Pair pair;
    QVERIFY(!pair.path.isEmpty());
    SerialLine line;
    QVERIFY2(line.open(pair.path), qPrintable(line.errorString()));
    QCOMPARE(line.bytesWaiting(), int64_t(0));
    char buf[64];
    LineResult r = line.read(buf, sizeof buf);
    QCOMPARE(r.status, LineStatus::Ok);
    QCOMPARE(r.bytes, int64_t(0));

    // Nobody reads the other side: the queue fills and the line says busy,
    // with the bytes it took counted, and stays usable.
    const QByteArray block(4096, 'x');
    int64_t total = 0;
    for (int i = 0; i < 1000; ++i) {
        r = line.write(block.constData(), block.size());
        total += r.bytes;
        if (r.status != LineStatus::Ok)
            break;
    }
    QCOMPARE(r.status, LineStatus::Busy);
    QVERIFY(total > 0);
    QVERIFY(line.isOpen());

    const QByteArray reply("\x5F\x00\x01\x00\x00\x00\x60\xF5", 8);
    QCOMPARE(::write(pair.master, reply.constData(), size_t(reply.size())), ssize_t(reply.size()));
    QTRY_COMPARE(line.bytesWaiting(), int64_t(reply.size()));
    r = line.read(buf, sizeof buf);
    QCOMPARE(r.status, LineStatus::Ok);
    QCOMPARE(QByteArray(buf, int(r.bytes)), reply);
}

void TestSerialLine::otherEndClosedIsLost()
{
    Pair pair;
    QVERIFY(!pair.path.isEmpty());
    SerialLine line;
    QVERIFY2(line.open(pair.path), qPrintable(line.errorString()));
    pair.closeMaster();
    QCOMPARE(line.bytesWaiting(), int64_t(-1));
    const QByteArray poll("\x5F\x02\x00\x00\x61\xF5", 6);
    QCOMPARE(line.write(poll.constData(), poll.size()).status, LineStatus::Lost);
    QVERIFY(!line.errorString().isEmpty());
}

void TestSerialLine::heldDeviceIsTaken_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("same name") << false;
    QTest::newRow("through a link") << true;
}

void TestSerialLine::heldDeviceIsTaken()
{
    // The first line holds the device: the terminal in exclusive mode (which
    // root passes) and its lock (which root does not). The second is refused
    // as taken, leaves the first one's line working, and gets the device once
    // the first lets go; the exclusive mode goes with the first line.
    QFETCH(bool, throughLink);
    Pair pair;
    QVERIFY(!pair.path.isEmpty());
    QTemporaryDir dir;
    QString second = pair.path;
    if (throughLink) {
        second = dir.filePath(QStringLiteral("ttyIO"));
        QVERIFY(QFile::link(pair.path, second));
    }
    const auto exclusive = [&pair] {
        int on = -1;
        return ::ioctl(pair.slave, TIOCGEXCL, &on) == 0 ? on : -1;
    };
    QCOMPARE(exclusive(), 0);

    SerialLine first;
    QVERIFY2(first.open(pair.path), qPrintable(first.errorString()));
    QVERIFY(!first.taken());
    QCOMPARE(exclusive(), 1);
    SerialLine other;
    QVERIFY(!other.open(second));
    QVERIFY(other.taken());
    QVERIFY(!other.isOpen());
    QVERIFY2(other.errorString().contains(QStringLiteral("another program")), qPrintable(other.errorString()));
    QCOMPARE(exclusive(), 1);

    const QByteArray poll("\x5F\x02\x00\x00\x61\xF5", 6);
    QCOMPARE(first.write(poll.constData(), poll.size()).status, LineStatus::Ok);
    const auto arrived = [&pair] {
        int n = -1;
        return ::ioctl(pair.master, FIONREAD, &n) == 0 ? n : -1;
    };
    QTRY_COMPARE(arrived(), int(poll.size()));

    first.close();
    QCOMPARE(exclusive(), 0);
    QVERIFY2(other.open(second), qPrintable(other.errorString()));
    QVERIFY(!other.taken());
    QVERIFY(!first.open(pair.path));
    QVERIFY(first.taken());
}

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serialline.moc"
