// Export to a fixture stick (the system root's "/opt", mounted when the
// fixture's "/proc/mounts" says so): success, a stick pulled out during
// the copy, the list of exported files without secrets, the flow with its
// questions, and an export beside the cycle's writers: raw frames and
// database lines written during the copy, a database in the middle of a
// commit. On a stick that is a file system of its own (a small tmpfs in
// the test's own mount namespace; skipped where none may be made): FIFOs
// and sockets in the working folder, the stick's flush and the unmount
// failing, a copy that reads back wrong, a database held beyond the wait.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/dblock.h"
#include "common/heldcommit.h"
#include "common/logcapture.h"
#include "common/readfile.h"
#include "common/screenshotfolder.h"
#include "common/testfolder.h"
#include "common/watchdog.h"
#include "cycle/records/operationrecord.h"
#include "cycle/statistics/resultsstatistics.h"
#include "settings/dataexport.h"
#include "settings/filecopy.h"
#include "settings/longwork.h"
#include "settings/maintenance.h"
#include "settings/maintenancetexts.h"
#include "settings/usbstick.h"
#include "ui/boxhook.h"
#include "ui/choosebox.h"
#include "ui/skin.h"
#include "ui/warnbox.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray kMounted("/dev/root / ext4 rw 0 0\n/dev/sdb1 /opt vfat rw,relatime 0 0\n");
const QByteArray kBrokenDatabase = QByteArray("SQLite format 3", 16) + QByteArray(4080, 'z');

void layOut(const TestFolder& f, bool mounted)
{
    f.write("PARAM.db", "param");
    f.write("RECORD/2026-12-18.db", "record");
    // A broken database kept for a look (nothing writes it): copied as it is.
    f.write("RECORD/2026-12-17.db", kBrokenDatabase);
    f.write("cnt_net/wlanpwd.conf", "psk=secret");
    f.write("cnt_net/sysconf.db", "servers");
    f.write("cnt_net/sysconf.db-journal", "servers");
    f.write("cnt_net/whichsend.config", "1");
    for (const char* raw : {"cammer11", "cammer12", "cammer13", "cammer21", "cammer23", "cammer31", "cammer14"})
        f.write(QString("originalimage/%1/2026-12-18_10.00.00.jpg").arg(raw), "raw");
    f.write("root/proc/mounts", mounted ? kMounted : QByteArray("/dev/root / ext4 rw 0 0\n"));
    QDir().mkpath(f.file("root/opt"));
}

// "umount" ends with `exit` from now on (in this test folder).
void failUnmount(int exit)
{
    SystemActions::Result failed;
    failed.ok = false;
    failed.exitCode = exit;
    SystemActions::setScriptedResult("umount", failed);
}

// What an export of layOut's folder carries: its plain files less the
// secrets and the system root.
QStringList plainFiles()
{
    QStringList out{"PARAM.db", "RECORD/2026-12-17.db", "RECORD/2026-12-18.db", "cnt_net/whichsend.config"};
    for (const char* raw : {"cammer11", "cammer12", "cammer13", "cammer14", "cammer21", "cammer23", "cammer31"})
        out << QString("originalimage/%1/2026-12-18_10.00.00.jpg").arg(raw);
    return out;
}

// The test's own mount namespace, made once, whose mounts reach neither the
// host nor anything outside this process and what it starts: empty, or why
// there is none.
QString ownMountNamespace()
{
    static const QString why = []() -> QString {
        if (::unshare(CLONE_NEWNS) != 0)
            return QString("no mount namespace of its own may be made here: %1").arg(std::strerror(errno));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QString("the mounts cannot be made private: %1").arg(std::strerror(errno));
        return {};
    }();
    return why;
}

// A stick that is a file system of its own: a small tmpfs on `dir`, in the
// test's own mount namespace, gone with the object.
class StickDisk
{
public:
    explicit StickDisk(const QString& dir) : m_dir(QFile::encodeName(dir))
    {
        m_why = ownMountNamespace();
        if (m_why.isEmpty() && ::mount("stick", m_dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m") != 0)
            m_why = QString("no tmpfs may be mounted here: %1").arg(std::strerror(errno));
    }
    ~StickDisk()
    {
        if (m_why.isEmpty())
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    StickDisk(const StickDisk&) = delete;
    StickDisk& operator=(const StickDisk&) = delete;
    // Empty when the stick is mounted.
    QString why() const { return m_why; }

private:
    QByteArray m_dir;
    QString m_why;
};

// A Unix socket bound at `path` while the object lives, as a peer's.
class BoundSocket
{
public:
    explicit BoundSocket(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        m_bound = m_fd >= 0 && size_t(name.size()) < sizeof a.sun_path;
        if (m_bound) {
            std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
            m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        }
    }
    ~BoundSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

QStringList files(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

QStringList rawLeft(const TestFolder& f)
{
    return files(f.file("originalimage"));
}

// A record line of a hundred characters or so, as the cycle writes them.
QString recordLine(int n)
{
    return QStringLiteral("line %1 ").arg(n).leftJustified(100, QChar('.'));
}

// The record file with `lines` committed lines ("line 0" ...) and the
// statistics file as a new day's.
bool layOutDatabases(int lines)
{
    if (!OperationRecord::writeTemplate(QStringLiteral("RECORD.db"))
        || !ResultsStatistics::writeTemplate(QStringLiteral("ResStatistics.db")))
        return false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(QStringLiteral("RECORD.db"));
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        ok = ok
             && q.prepare(QStringLiteral("insert into RECORD (recordtime, recordpassword, remarks) values (?, ?, ?)"));
        for (int n = 0; ok && n < lines; ++n) {
            q.addBindValue(QStringLiteral("10.00.00"));
            q.addBindValue(QStringLiteral("operator"));
            q.addBindValue(recordLine(n));
            ok = q.exec();
        }
        ok = ok && db.commit();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Writes beside an export as the cycle does, on a thread of its own with
// its own connections: a raw frame of camera 1 written in place (as a
// picture is saved), a record line in its own commit, and two rows of the
// statistics set to the same count in one transaction, over and over.
class LiveWriter
{
public:
    explicit LiveWriter(int firstLine) : m_firstLine(firstLine), m_thread([this] { run(); }) {}
    ~LiveWriter() { stop(); }
    LiveWriter(const LiveWriter&) = delete;
    LiveWriter& operator=(const LiveWriter&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Committed, and frames whole on disk.
    int lines() const { return m_lines; }
    int counts() const { return m_counts; }
    int frames() const { return m_frames; }
    QString failure() const { return m_failure; } // after stop()
    // The writer's progress, `more` of each beyond the given (bounded: false after a minute).
    bool waitBeyond(int lines, int frames, int more = 3) const
    {
        QDeadlineTimer bound(60000);
        while (!bound.hasExpired() && !(m_lines >= lines + more && m_frames >= frames + more) && !m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return m_lines >= lines + more && m_frames >= frames + more;
    }

    static QString frame(int n) { return QStringLiteral("originalimage/cammer11/live%1.bmp").arg(n); }
    static QByteArray frameBytes(int n) { return QByteArray("frame ").append(QByteArray::number(n)).repeated(4000); }
    static QStringList countedRows() { return {QStringLiteral("countAll"), QStringLiteral("count0")}; }

private:
    void run()
    {
        {
            QSqlDatabase record = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-record"));
            QSqlDatabase stat = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("live-stat"));
            record.setDatabaseName(QStringLiteral("RECORD.db"));
            stat.setDatabaseName(QStringLiteral("ResStatistics.db"));
            for (QSqlDatabase* db : {&record, &stat}) {
                db->setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
                if (!db->open())
                    m_failure = db->lastError().text();
            }
            QSqlQuery s(stat);
            for (const QString& row : countedRows())
                if (m_failure.isEmpty()
                    && !s.exec(QStringLiteral("insert into resstatistics values('%1', '0', '0')").arg(row)))
                    m_failure = s.lastError().text();
            for (int n = 0; !m_stop && m_failure.isEmpty(); ++n) {
                QSqlQuery q(record);
                q.prepare(QStringLiteral("insert into RECORD (recordtime, recordpassword, remarks) values (?, ?, ?)"));
                q.addBindValue(QStringLiteral("10.00.01"));
                q.addBindValue(QStringLiteral("operator"));
                q.addBindValue(recordLine(m_firstLine + n));
                if (!q.exec()) {
                    m_failure = q.lastError().text();
                    break;
                }
                ++m_lines;
                bool ok = s.exec(QStringLiteral("begin immediate"));
                for (const QString& row : countedRows()) {
                    ok = ok && s.prepare(QStringLiteral("update resstatistics set value1 = ? where name = ?"));
                    s.addBindValue(QString::number(n + 1));
                    s.addBindValue(row);
                    ok = ok && s.exec();
                }
                if (!ok || !s.exec(QStringLiteral("commit"))) {
                    m_failure = s.lastError().text();
                    break;
                }
                ++m_counts;
                QFile f(frame(n));
                if (!f.open(QIODevice::WriteOnly) || f.write(frameBytes(n)) != frameBytes(n).size()) {
                    m_failure = f.errorString();
                    break;
                }
                f.close();
                ++m_frames;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            s.finish();
            record.close();
            stat.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("live-record"));
        QSqlDatabase::removeDatabase(QStringLiteral("live-stat"));
    }

    const int m_firstLine;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_lines{0}, m_counts{0}, m_frames{0};
    QString m_failure;
    std::thread m_thread;
};

QString exportCopy(const TestFolder& f)
{
    const QStringList exports = QDir(f.file("root/opt")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return exports.size() == 1 ? QDir(f.file("root/opt/" + exports[0])).filePath(QFileInfo(f.path()).fileName())
                               : QString();
}

} // namespace

class TestDataExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listHoldsNoSecret();
    void hostOptIsNeverAStick();
    void exportsAndClearsRawImages();
    void stickPulledOutKeepsRawImages();
    void exportBesideLiveWriter();
    void databaseMidCommitCopiedAsCommitted();
    void plainFilesOnly_data();
    void plainFilesOnly();
    void durableBeforeDeleted_data();
    void durableBeforeDeleted();
    void heldDatabaseNamed();
    void messagesFitTheBox_data();
    void messagesFitTheBox();
    void flow_data();
    void flow();

private:
    QStringList pauses; // ms of each pause (" gui" when the GUI thread took it)
};

void TestDataExport::initTestCase()
{
    FillTextTable();
    gLan = 1;
    LongWork::setPauseHook([this](int ms) {
        const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
        pauses << QStringLiteral("%1%2").arg(ms).arg(gui ? " gui" : "");
    });
}

void TestDataExport::listHoldsNoSecret()
{
    TestFolder f;
    layOut(f, true);
    const QStringList list = DataExport::fileList(f.path(), {f.root()});
    QVERIFY(list.contains("PARAM.db"));
    QVERIFY(list.contains("cnt_net/whichsend.config"));
    for (const char* secret : {"cnt_net/wlanpwd.conf", "cnt_net/sysconf.db", "cnt_net/sysconf.db-journal", "device.ini"})
        QVERIFY2(!list.contains(QString(secret)), secret);
    for (const QString& e : list)
        QVERIFY2(!e.startsWith("root/"), qPrintable(e));
}

void TestDataExport::hostOptIsNeverAStick()
{
    TestFolder f("[system]\nroot=/\n");
    QVERIFY(!UsbStick::mounted());
}

void TestDataExport::exportsAndClearsRawImages()
{
    TestFolder f;
    layOut(f, true);
    SystemActions::clearRecorded();
    pauses.clear();
    const QStringList listed = DataExport::fileList(f.path(), {f.root()});
    QList<int> progress;
    const DataExport::Outcome o =
        DataExport::run(UsbStick::mountPoint(), 2, 3, [] { return UsbStick::mounted(); }, [&](int d, int) { progress << d; });
    QVERIFY(o.ok);
    QVERIFY(o.rawImagesCleared);
    // One export folder named by its time, holding the working folder.
    const QStringList exports = QDir(f.file("root/opt")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(exports.size(), 1);
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d$").match(exports[0]).hasMatch());
    const QString copy = QDir(f.file("root/opt/" + exports[0])).filePath(QFileInfo(f.path()).fileName());
    QCOMPARE(files(copy), listed);
    QCOMPARE(o.files, progress.size());
    QCOMPARE(readFile(QDir(copy).filePath("RECORD/2026-12-17.db")), kBrokenDatabase);
    // Cameras 1..2, detections 1..3 emptied; their folders stay.
    QCOMPARE(rawLeft(f), (QStringList{"cammer14/2026-12-18_10.00.00.jpg", "cammer31/2026-12-18_10.00.00.jpg"}));
    QVERIFY(QDir(f.file("originalimage/cammer11")).exists());
    QCOMPARE(SystemActions::recorded(), QStringList{"umount /opt"});
    // 100 ms after the copy and after each of the 2 x 3 raw-image folders,
    // 300 ms before the unmount.
    QStringList ms; // called here directly, so on this thread
    for (const QString& p : pauses)
        ms << p.section(' ', 0, 0);
    QCOMPARE(ms, (QStringList{"100", "100", "100", "100", "100", "100", "100", "300"}));
}

void TestDataExport::stickPulledOutKeepsRawImages()
{
    TestFolder f;
    layOut(f, true);
    SystemActions::clearRecorded();
    int asked = 0;
    // The stick goes after the third file: the mount table no longer names it.
    const DataExport::Outcome o = DataExport::run(UsbStick::mountPoint(), 2, 3, [&] {
        if (++asked == 4) {
            f.write("root/proc/mounts", "/dev/root / ext4 rw 0 0\n");
            QDir(f.file("root/opt")).removeRecursively();
            QDir().mkpath(f.file("root/opt"));
        }
        return UsbStick::mounted();
    });
    QVERIFY(!o.ok);
    QVERIFY(!o.rawImagesCleared);
    QCOMPARE(rawLeft(f).size(), 7);
    // Nothing was written onto the empty mount point afterwards; the stick
    // is unmounted as after a finished export.
    QCOMPARE(files(f.file("root/opt")), QStringList());
    QCOMPARE(SystemActions::recorded(), QStringList{"umount /opt"});
}

void TestDataExport::exportBesideLiveWriter()
{
    TestFolder f;
    layOut(f, true);
    // A record file of some size, so its copy takes a while.
    const int filled = 20000;
    QVERIFY(layOutDatabases(filled));
    LiveWriter writer(filled);
    QVERIFY(writer.waitBeyond(0, 0, 10));
    const int lines = writer.lines(), counts = writer.counts(), frames = writer.frames();
    int asked = 0;
    const DataExport::Outcome o = DataExport::run(
        UsbStick::mountPoint(), 2, 3,
        [&] {
            // The files are listed: frames and lines come after it.
            if (++asked == 1)
                writer.waitBeyond(writer.lines(), writer.frames());
            return UsbStick::mounted();
        },
        [&](int done, int total) {
            // Every file is copied: frames come before the raw images go.
            if (done == total)
                writer.waitBeyond(writer.lines(), writer.frames());
        });
    writer.stop();
    QVERIFY2(writer.failure().isEmpty(), qPrintable(writer.failure()));
    QVERIFY2(o.ok, qPrintable(o.failedAt));
    const QString copy = exportCopy(f);
    QVERIFY(!copy.isEmpty());

    // Every frame is on the stick or still in place; the frames saved before
    // the export began were copied and cleared; some came later and stay.
    int stayed = 0;
    for (int n = 0; n < writer.frames(); ++n) {
        const QString frame = LiveWriter::frame(n);
        const bool onStick = readFile(QDir(copy).filePath(frame)) == LiveWriter::frameBytes(n);
        const bool inPlace = readFile(f.file(frame)) == LiveWriter::frameBytes(n);
        QVERIFY2(onStick || inPlace, qPrintable(frame));
        if (n < frames)
            QVERIFY2(onStick && !QFile::exists(f.file(frame)), qPrintable(frame));
        stayed += inPlace;
    }
    QVERIFY(stayed > 0);
    for (const char* raw : {"cammer11", "cammer12", "cammer13", "cammer21", "cammer23"})
        QVERIFY(!QFile::exists(f.file(QString("originalimage/%1/2026-12-18_10.00.00.jpg").arg(raw))));

    // Both databases whole, each a state of its writer that holds every line
    // committed before the export began.
    const QString record = QDir(copy).filePath("RECORD.db");
    QCOMPARE(HeldCommit::integrity(record), QString("ok"));
    const QStringList copied = HeldCommit::values(record, "select remarks from RECORD order by rowid");
    QVERIFY2(copied.size() >= filled + lines, qPrintable(QString::number(copied.size())));
    for (int n = 0; n < copied.size(); ++n)
        QCOMPARE(copied[n], recordLine(n));
    const QString stat = QDir(copy).filePath("ResStatistics.db");
    QCOMPARE(HeldCommit::integrity(stat), QString("ok"));
    const QString counted = LiveWriter::countedRows().join("', '");
    const QStringList values
        = HeldCommit::values(stat, QString("select value1 from resstatistics where name in ('%1')").arg(counted));
    QCOMPARE(values.size(), 2);
    QCOMPARE(values[0], values[1]);
    QVERIFY2(values[0].toInt() >= counts, qPrintable(values[0]));
}

void TestDataExport::databaseMidCommitCopiedAsCommitted()
{
    TestFolder f;
    layOut(f, true);
    QVERIFY(layOutDatabases(50));
    // The writer's uncommitted lines are in the file while the export runs;
    // it lets go a while later.
    HeldCommit held("RECORD.db", "RECORD", "remarks", 1500);
    QVERIFY(held.waitHeld());
    const DataExport::Outcome o = DataExport::run(UsbStick::mountPoint(), 2, 3, [] { return UsbStick::mounted(); });
    QVERIFY2(o.ok, qPrintable(o.failedAt));
    // The copy stands alone (no journal of the writer's beside it), whole,
    // with the committed lines only.
    const QString record = QDir(exportCopy(f)).filePath("RECORD.db");
    QVERIFY(!QFile::exists(record + "-journal"));
    QCOMPARE(HeldCommit::integrity(record), QString("ok"));
    QStringList committed;
    for (int n = 0; n < 50; ++n)
        committed << recordLine(n);
    QCOMPARE(HeldCommit::values(record, "select remarks from RECORD order by rowid"), committed);
}

void TestDataExport::plainFilesOnly_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<bool>("socket");
    QTest::newRow("control: plain files only") << false << false;
    QTest::newRow("a socket") << false << true;
    // (Last: a FIFO read would block for ever; the watchdog ends that.)
    QTest::newRow("a FIFO and a socket") << true << true;
}

void TestDataExport::plainFilesOnly()
{
    QFETCH(bool, fifo);
    QFETCH(bool, socket);
    TestFolder f;
    layOut(f, true);
    StickDisk disk(f.file("root/opt"));
    if (!disk.why().isEmpty())
        QSKIP(qPrintable(disk.why()));
    // The relay client's folder, with a FIFO and a socket as a relay could
    // leave them.
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(f.file("cnt_net/relay.fifo")).constData(), 0600), 0);
    std::unique_ptr<BoundSocket> peer;
    if (socket) {
        peer = std::make_unique<BoundSocket>(f.file("cnt_net/relay.sock"));
        QVERIFY(peer->bound());
    }
    LogCapture log;
    DataExport::Outcome o;
    {
        Watchdog dog("the export beside a FIFO", 120000);
        o = DataExport::run(UsbStick::mountPoint(), 2, 3, [] { return UsbStick::mounted(); });
    }
    QVERIFY2(o.ok, qPrintable(o.failedAt + ": " + o.detail));
    QCOMPARE(files(exportCopy(f)), plainFiles());
    QCOMPARE(rawLeft(f).size(), 2);
    QCOMPARE(log.matching("cnt_net/relay.fifo is a FIFO; skipped").size(), fifo ? 1 : 0);
    QCOMPARE(log.matching("cnt_net/relay.sock is a socket; skipped").size(), socket ? 1 : 0);
}

void TestDataExport::durableBeforeDeleted_data()
{
    QTest::addColumn<int>("flushError"); // errno of the stick's flush, 0: it passes
    QTest::addColumn<bool>("corrupt");   // a copy's bytes change on the stick before it is read back
    QTest::addColumn<int>("umountExit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rawLeft");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("message");
    using C = DataExport::Cause;
    using T = MaintenanceTexts::Id;
    const auto text = [](T id) { return MaintenanceTexts::text(id); };
    QTest::newRow("flushed, then removed") << 0 << false << 0 << true << 2 << int(C::None) << gaLanStr[147][1];
    QTest::newRow("full at the flush") << ENOSPC << false << 0 << false << 7 << int(C::StickFull)
                                       << text(T::ExportFailed);
    QTest::newRow("I/O error at the flush")
        << EIO << false << 0 << false << 7 << int(C::NotFlushed) << text(T::ExportNotFlushed);
    QTest::newRow("a copy reads back wrong")
        << 0 << true << 0 << false << 7 << int(C::Differs)
        << text(T::ExportFailedAt).arg("...-12-18_10.00.00.jpg", text(T::ExportDiffers));
    // The copies are on the stick's disk by then: the frames may go.
    QTest::newRow("the unmount fails") << 0 << false << 32 << false << 2 << int(C::NotUnmounted)
                                       << text(T::ExportNotUnmounted);
}

void TestDataExport::durableBeforeDeleted()
{
    QFETCH(int, flushError);
    QFETCH(bool, corrupt);
    QFETCH(int, umountExit);
    TestFolder f;
    layOut(f, true);
    StickDisk disk(f.file("root/opt"));
    if (!disk.why().isEmpty())
        QSKIP(qPrintable(disk.why()));
    if (umountExit)
        failUnmount(umountExit);
    // The flush stands in for the stick's: what is still in place when it
    // comes, and the stick's bytes changed under a copy.
    QStringList flushed;
    QList<int> rawAtFlush;
    FileCopy::setFlushHook([&](const QString& folder) {
        flushed << folder;
        rawAtFlush << int(rawLeft(f).size());
        if (corrupt)
            f.write(QDir(folder).filePath("originalimage/cammer11/2026-12-18_10.00.00.jpg"), "rax");
        return flushError;
    });
    const DataExport::Outcome o = DataExport::run(UsbStick::mountPoint(), 2, 3, [] { return UsbStick::mounted(); });
    FileCopy::setFlushHook({});
    QCOMPARE(flushed, QStringList{o.folder});
    QCOMPARE(rawAtFlush, QList<int>{7});
    QTEST(o.ok, "ok");
    QTEST(int(rawLeft(f).size()), "rawLeft");
    QTEST(int(o.cause), "cause");
    QTEST(DataExport::message(o), "message");
    // Unmounted after a failure too.
    QCOMPARE(SystemActions::recorded(), QStringList{"umount /opt"});
}

void TestDataExport::heldDatabaseNamed()
{
    TestFolder f;
    layOut(f, true);
    StickDisk disk(f.file("root/opt"));
    if (!disk.why().isEmpty())
        QSKIP(qPrintable(disk.why()));
    QVERIFY(layOutDatabases(10));
    // Held by another program well beyond the export's wait; let go after.
    DbLock lock;
    QVERIFY2(lock.start({f.file("RECORD.db")}, 120000), qPrintable(lock.error()));
    const DataExport::Outcome o = DataExport::run(UsbStick::mountPoint(), 2, 3, [] { return UsbStick::mounted(); });
    QVERIFY(!o.ok);
    QCOMPARE(int(o.cause), int(DataExport::Cause::Locked));
    QCOMPARE(o.failedAt, QString("RECORD.db"));
    QCOMPARE(rawLeft(f).size(), 7);
    // The file and the lock in either language, not the stick.
    const QString english = DataExport::message(o);
    gLan = 0;
    const QString chinese = DataExport::message(o);
    gLan = 1;
    for (const QString& m : {english, chinese})
        QVERIFY2(m.contains("RECORD.db"), qPrintable(m));
    QVERIFY2(english.contains("database is locked"), qPrintable(english));
    QVERIFY2(chinese.contains(QString::fromUtf8("数据库被其他程序锁定")), qPrintable(chinese));
    QVERIFY2(!english.contains("U disk"), qPrintable(english));
    QVERIFY2(!chinese.contains(QString::fromUtf8("U盘")), qPrintable(chinese));
}

void TestDataExport::messagesFitTheBox_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("lan");
    QTest::newRow("1024 zh") << 1024 << 768 << 0;
    QTest::newRow("1024 en") << 1024 << 768 << 1;
    QTest::newRow("1920 zh") << 1920 << 1080 << 0;
    QTest::newRow("1920 en") << 1920 << 1080 << 1;
}

void TestDataExport::messagesFitTheBox()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, lan);
    TestFolder f;
    QVERIFY(Skin::writeSkinImages(f.file("images")));
    gShowW = w;
    gShowH = h;
    gLan = lan;
    Skin::loadSkin();
    using C = DataExport::Cause;
    struct Case {
        const char* name;
        C cause;
        const char* at;
        const char* detail;
    };
    // The longest of their kind: a picture deep in its folders, the system's
    // longer words.
    const Case cases[] = {
        {"full", C::StickFull, "", ""},
        {"locked", C::Locked, "ResStatistics.db", "database is locked"},
        {"unreadable", C::Unreadable, "originalimage/cammer11/template199.bmp", "Permission denied"},
        {"unwritable", C::Unwritable, "alarmimage/2026-12-18/camera8/detect8/NG/2026-12-18_23.59.59_12.jpg",
         "Value too large for defined data type"},
        {"changing", C::Changing, "cnt_net/cnt_log_app/mouldmon.INFO.20261218-235959.12345", ""},
        {"differs", C::Differs, "originalimage/cammer88/template199.bmp", ""},
        {"flush", C::NotFlushed, "", "Input/output error"},
        {"unmount", C::NotUnmounted, "/opt", "umount exited with 32"},
    };
    WarnBox box;
    // Where the box writes its text, less a margin on either side.
    const QRect area = QRect(0, 5, box.width(), box.height() / 2).adjusted(box.width() / 40, 0, -box.width() / 40, 0);
    const QFontMetrics metrics(Skin::uiFont(Skin::isLarge() ? 40 : 20));
    for (const Case& c : cases) {
        DataExport::Outcome o;
        o.cause = c.cause;
        o.failedAt = c.at;
        o.detail = c.detail;
        const QString text = DataExport::message(o);
        const QRect need = metrics.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
        QVERIFY2(area.contains(need), qPrintable(QString("%1: %2 x %3 of %4 x %5: %6")
                                                     .arg(c.name)
                                                     .arg(need.width())
                                                     .arg(need.height())
                                                     .arg(area.width())
                                                     .arg(area.height())
                                                     .arg(text)));
        box.setText(text);
        const QString shot
            = QDir(screenshotFolder())
                  .filePath(QString("export_%1_%2x%3_%4.png").arg(c.name).arg(w).arg(h).arg(lan ? "en" : "zh"));
        QVERIFY(box.grab().save(shot));
    }
    gLan = 1;
}

void TestDataExport::flow_data()
{
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<int>("insertAnswer");   // answer to "There is not U disk ..."
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("rawLeft");
    QTest::addColumn<int>("umountExit");
    QTest::newRow("stick there") << true << 1 << QStringList{gaLanStr[324][1], gaLanStr[147][1]}
                                 << QStringList{"umount /opt"} << 2 << 0;
    QTest::newRow("no stick, no") << false << 0 << QStringList{gaLanStr[324][1], gaLanStr[320][1]} << QStringList() << 7
                                  << 0;
    QTest::newRow("the unmount fails") << true << 1
                                       << QStringList{gaLanStr[324][1],
                                                      MaintenanceTexts::text(MaintenanceTexts::ExportNotUnmounted)}
                                       << QStringList{"umount /opt"} << 2 << 32;
}

void TestDataExport::flow()
{
    QFETCH(bool, mounted);
    QFETCH(int, insertAnswer);
    QFETCH(int, umountExit);
    TestFolder f;
    layOut(f, mounted);
    if (umountExit)
        failUnmount(umountExit);
    gShowW = 1024;
    gShowH = 768;
    numCamera = 2;
    gDNum = 3;
    Skin::loadSkin();
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
    const QString insert = gaLanStr[320][1];
    BoxHook::setAnswer([&](QDialog*, const QString& m) { return m == insert ? insertAnswer : 1; });
    SystemActions::clearRecorded();
    pauses.clear();
    QWidget host;
    Maintenance::exportData(&host);
    // The pauses are the worker's, never the GUI thread's.
    for (const QString& p : pauses)
        QVERIFY2(!p.endsWith(QLatin1String(" gui")), qPrintable(p));
    QCOMPARE(pauses.isEmpty(), !mounted);
    QTEST(BoxHook::messages(), "messages");
    QStringList actions = SystemActions::recorded();
    QTEST(actions, "actions");
    QTEST(int(rawLeft(f).size()), "rawLeft");
    BoxHook::clear();
    delete gpWarnBox;
    delete gpChooseBox;
}

QTEST_MAIN(TestDataExport)
#include "tst_dataexport.moc"
