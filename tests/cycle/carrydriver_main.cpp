// carrydriver: one run of the program's two writers of kept data, the
// counters (StatisticsWriter) and the record lines (RecordWriter), in the
// working folder DIR, each with its side file as the program names it
// ("ResStatistics.db.unsaved", "RECORD.db.unsaved").
//
//   carrydriver DIR RUN FIRST [POINT FILE]
//
// Two cycles and two record lines come in every run, numbered FIRST and
// FIRST + 1 (see carryrun.h). RUN is one of:
//   start  the files are free: what the side files keep is added first;
//          then the cycles and lines come and are written;
//   end    the stored counters are read, the first cycle and line are
//          written, then both files are held (by a connection of this
//          program) and the second cycle and line come: the run ends with
//          them kept in the side files;
//   held   both files are held from the start: the stored counters are
//          never read, and the run ends with both cycles and lines kept;
//   mid    the lines are written; the counters are read, the file is held,
//          the first cycle comes and a flush keeps it in the side file; the
//          file is let go and the second cycle is saved, with the kept one.
// At the end the writer of the file named FILE ends last.
//
// POINT FILE: the run kills itself (SIGKILL) at POINT on the file named
// FILE (a name in DIR): "unlink" before it is removed, "write" halfway
// through writing it, "fsync" before it is synced (all written), "rename"
// before it is renamed. The calls are caught here, in front of the C
// library's, so the writers run as they are.
//
// Prints "done" at the end of a run that was not killed.

#include "base/globals.h"
#include "carryrun.h"
#include "common/fdpath.h"
#include "cycle/records/recordwriter.h"
#include "cycle/statistics/resultsstatistics.h"
#include "cycle/statistics/statisticswriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace {

std::string killPoint, killFile;
// The kill point is reached from now on.
std::atomic<bool> armed{false};

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool at(const char* point, const std::string& path)
{
    return armed && !killPoint.empty() && killPoint == point && nameOf(path) == killFile;
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int unlink(const char* path)
{
    static const auto real = next<int (*)(const char*)>("unlink");
    if (at("unlink", path))
        std::raise(SIGKILL);
    return real(path);
}

extern "C" int rename(const char* from, const char* to)
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (at("rename", from))
        std::raise(SIGKILL);
    return real(from, to);
}

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (!killPoint.empty() && at("fsync", fdPath(fd)))
        std::raise(SIGKILL);
    return real(fd);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (armed && killPoint == "write" && n > 1 && at("write", fdPath(fd))) {
        real(fd, buf, n / 2);
        std::raise(SIGKILL);
    }
    return real(fd, buf, n);
}

namespace {

// Waits for `done`, at most a minute; the run fails when it does not come.
void waitFor(const char* what, const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) {
            std::fprintf(stderr, "carrydriver: no %s\n", what);
            std::exit(3);
        }
        QThread::msleep(5);
    }
}

// The cycles the counters' side file holds, its parts together.
int keptCycles()
{
    QFile f(QStringLiteral("ResStatistics.db.unsaved"));
    int n = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("C|")) {
                const QList<QByteArray> v = line.split('|');
                n += v.value(1).trimmed().toInt() + v.value(2).trimmed().toInt();
            }
    return n;
}

// Record line k is in the lines' side file.
bool keptLine(int k)
{
    QFile f(QStringLiteral("RECORD.db.unsaved"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    const qsizetype check = bytes.lastIndexOf("\n-- whole ");
    if (check >= 0)
        bytes.truncate(check + 1);
    const QJsonObject top = QJsonDocument::fromJson(bytes).object();
    for (const QJsonValue& part : top.value(QStringLiteral("parts")).toArray())
        for (const QJsonValue& line : part.toObject().value(QStringLiteral("lines")).toArray())
            if (line.toObject().value(QStringLiteral("text")).toString() == CarryRun::lineText(k))
                return true;
    return false;
}

// Both files held by this program's own connections, as another process would.
class Hold
{
public:
    void start()
    {
        for (const QString& file : {QStringLiteral("ResStatistics.db"), QStringLiteral("RECORD.db")}) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hold ") + file);
            db.setDatabaseName(file);
            if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("begin exclusive"))) {
                std::fprintf(stderr, "carrydriver: %s cannot be held\n", qPrintable(file));
                std::exit(3);
            }
            m_names << db.connectionName();
        }
    }
    // Lets go of `file`, or of both.
    void stop(const QString& file = QString())
    {
        for (const QString& name : QStringList(m_names)) {
            if (!file.isEmpty() && name != QStringLiteral("hold ") + file)
                continue;
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                QSqlQuery(db).exec(QStringLiteral("rollback"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            m_names.removeOne(name);
            if (!file.isEmpty())
                return;
        }
        if (file.isEmpty())
            m_names.clear();
    }

private:
    QStringList m_names;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: carrydriver DIR RUN FIRST [POINT FILE]\n");
        return 2;
    }
    const QString run = QString::fromLocal8Bit(argv[2]);
    const int first = std::atoi(argv[3]);
    if (argc >= 6) {
        killPoint = argv[4];
        killFile = argv[5];
    }
    numCamera = CarryRun::kCameras;
    const QString statFile = QFileInfo(QStringLiteral("ResStatistics.db")).absoluteFilePath();
    const QString recordFile = QFileInfo(QStringLiteral("RECORD.db")).absoluteFilePath();
    Hold hold;
    {
        StatisticsWriter stats(statFile, 50);
        stats.keepUnsaved(statFile + QStringLiteral(".unsaved"), CarryRun::kDay);
        RecordWriter record(recordFile, 10000, 20);
        record.keepUnsaved(recordFile + QStringLiteral(".unsaved"), CarryRun::kDay);

        std::mutex mutex;
        std::optional<CountAllCamera> stored;
        auto load = [&] {
            stats.load([&](const CountAllCamera& c) {
                std::lock_guard<std::mutex> lock(mutex);
                stored = c;
            });
            waitFor("stored counters", [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return stored.has_value();
            });
            return *stored;
        };
        auto linesIn = [&] { waitFor("lines written", [&] { return record.waiting() == 0; }); };
        auto countsIn = [&] { waitFor("counters written", [&] { return !stats.waiting(); }); };
        CountAllCamera counts;
        ResultsStatistics::initStuCountAllCamera(counts);
        auto decide = [&](int k, bool read) {
            ResultsStatistics::updateCount(counts, CarryRun::cycle(k));
            read ? stats.save(counts) : stats.countedUnread(counts);
        };
        auto line = [&](int k) { record.add(CarryRun::lineTime(k), QStringLiteral("Unlogged"), CarryRun::lineText(k)); };

        // While the files are held: a cycle or line, kept in its side file
        // before the next comes (the kill point is reached at the last).
        const bool recordLast = QString::fromStdString(killFile).startsWith(QLatin1String("RECORD"));
        auto keptCycle = [&](int k, bool read, bool last) {
            if (last)
                armed = true;
            const int before = keptCycles();
            decide(k, read);
            waitFor("cycle kept", [&] { return keptCycles() > before; });
        };
        auto keptLineOf = [&](int k, bool last) {
            if (last)
                armed = true;
            line(k);
            waitFor("line kept", [&] { return keptLine(k); });
        };
        // The cycle and line k kept, the one of the writer of FILE last.
        auto keptBoth = [&](int k, bool read, bool last) {
            if (recordLast) {
                keptCycle(k, read, false);
                keptLineOf(k, last);
            } else {
                keptLineOf(k, false);
                keptCycle(k, read, last);
            }
        };

        if (run == QLatin1String("start")) {
            armed = true;
            counts = load();
            waitFor("kept lines written",
                    [&] { return record.waiting() == 0 && !QFileInfo::exists(recordFile + QStringLiteral(".unsaved")); });
            for (int k = first; k < first + 2; ++k) {
                decide(k, true);
                line(k);
            }
        } else if (run == QLatin1String("end")) {
            counts = load();
            decide(first, true);
            line(first);
            countsIn();
            linesIn();
            hold.start();
            keptBoth(first + 1, true, true);
        } else if (run == QLatin1String("held")) {
            hold.start();
            stats.load([](const CountAllCamera&) {});
            keptBoth(first, false, false);
            keptBoth(first + 1, false, true);
        } else if (run == QLatin1String("mid")) {
            armed = true;
            line(first);
            line(first + 1);
            linesIn();
            counts = load();
            hold.start();
            decide(first, true);
            stats.flush();
            hold.stop();
            decide(first + 1, true);
            countsIn();
        } else if (run == QLatin1String("letgo")) {
            armed = true;
            counts = load();
            hold.start();
            keptBoth(first, true, false);
            keptBoth(first + 1, true, false);
            // The file of the writer of FILE let go last.
            if (recordLast) {
                hold.stop(QStringLiteral("ResStatistics.db"));
                countsIn();
                hold.stop(QStringLiteral("RECORD.db"));
                linesIn();
            } else {
                hold.stop(QStringLiteral("RECORD.db"));
                linesIn();
                hold.stop(QStringLiteral("ResStatistics.db"));
                countsIn();
            }
        } else {
            std::fprintf(stderr, "carrydriver: unknown run %s\n", argv[2]);
            return 2;
        }
        if (killPoint == "kill")
            std::raise(SIGKILL);

        // The end of the run: the writer of FILE last.
        if (recordLast) {
            stats.flush();
            record.finish();
        } else {
            record.finish();
            stats.flush();
        }
    }
    hold.stop();
    std::printf("done\n");
    return 0;
}
