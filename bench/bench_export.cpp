// The export of raw frames to the stick against a plain copy of the same
// files: N raw frames of 2 MiB (camera 1, detection 1) in a working folder,
// the stick a folder beside it, both in memory (/dev/shm where there is one,
// else the temporary folder). Each iteration times
//  - the reference: "cp -rf" of the frames' folder onto the stick and one
//    read of every copy;
//  - DataExport::run of the working folder onto the stick: each frame read
//    once for its copy, the stick flushed, each copy read back once, the
//    frames removed (the fixed pauses of the sequence left out; the frames
//    older than a second, as those of a running machine are);
// the iteration's (manual) time is the export's; the counter ratio is the
// export's time over the reference's, both over the whole run.
//
//   build/bench/bench_export            (MM_BENCH_FRAMES=N, default 300)

#include "base/devicesettings.h"
#include "settings/dataexport.h"
#include "settings/longwork.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kFrameBytes = 2 << 20;

QString memoryFolder()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isDir() && QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? QStringLiteral("/dev/shm")
               : QDir::tempPath();
}

// Frames that differ from each other (a simple generator's bytes).
bool writeFrames(const QString& dir, int frames)
{
    if (!QDir().mkpath(dir))
        return false;
    std::vector<std::uint64_t> words(kFrameBytes / 8);
    std::uint64_t x = 0x9e3779b97f4a7c15ULL;
    for (int n = 0; n < frames; ++n) {
        for (std::uint64_t& w : words) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        QFile f(QDir(dir).filePath(QStringLiteral("template%1.bmp").arg(n)));
        if (!f.open(QIODevice::WriteOnly)
            || f.write(reinterpret_cast<const char*>(words.data()), kFrameBytes) != kFrameBytes)
            return false;
    }
    return true;
}

// Reads every file under `dir` once; the bytes read.
qint64 readAll(const QString& dir)
{
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t r;
        while ((r = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += r;
        ::close(fd);
    }
    return total;
}

double since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void exportAgainstCp(benchmark::State& state)
{
    const int frames
        = qEnvironmentVariableIntValue("MM_BENCH_FRAMES") > 0 ? qEnvironmentVariableIntValue("MM_BENCH_FRAMES") : 300;
    const QString base = memoryFolder();
    QTemporaryDir work(base + QStringLiteral("/mm-export-work-XXXXXX"));
    QTemporaryDir stick(base + QStringLiteral("/mm-export-stick-XXXXXX"));
    const QString raw = QDir(work.path()).filePath(QStringLiteral("originalimage/cammer11"));
    if (!work.isValid() || !stick.isValid() || !writeFrames(raw, frames)) {
        state.SkipWithError("cannot lay out the frames");
        return;
    }
    const QString old = QDir::currentPath();
    QDir::setCurrent(work.path());
    DeviceSettings::reload(QDir(work.path()).filePath(QStringLiteral("device.ini"))); // none: record mode
    LongWork::setPauseHook([](int) {});
    // Frames written (or moved) in the last second before their copy are
    // read once more before they go; those of a running machine are older.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    settle();
    double reference = 0, exported = 0;
    for (auto _ : state) {
        const QString ref = QDir(stick.path()).filePath(QStringLiteral("cp"));
        auto t = std::chrono::steady_clock::now();
        const int cp = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-rf"), raw, ref});
        const qint64 read = readAll(ref);
        reference += since(t);
        QDir(ref).removeRecursively();
        if (cp != 0 || read != frames * kFrameBytes) {
            state.SkipWithError("cp -rf failed");
            break;
        }

        t = std::chrono::steady_clock::now();
        const DataExport::Outcome o = DataExport::run(stick.path(), 1, 1, [] { return true; });
        const double s = since(t);
        exported += s;
        state.SetIterationTime(s);
        if (!o.ok || !o.rawImagesCleared || o.files < frames) {
            state.SkipWithError("the export failed");
            break;
        }
        // The frames back in place for the next round (the same file system).
        state.PauseTiming();
        const QString copied = QDir(o.folder).filePath(QStringLiteral("originalimage/cammer11"));
        QDir().mkpath(raw);
        for (const QString& name : QDir(copied).entryList(QDir::Files))
            QFile::rename(QDir(copied).filePath(name), QDir(raw).filePath(name));
        QDir(QFileInfo(o.folder).absolutePath()).removeRecursively();
        settle();
        state.ResumeTiming();
    }
    LongWork::setPauseHook({});
    QDir::setCurrent(old);
    state.counters["frames"] = frames;
    state.counters["cp_and_read_s"] = benchmark::Counter(reference, benchmark::Counter::kAvgIterations);
    state.counters["export_s"] = benchmark::Counter(exported, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = reference > 0 ? exported / reference : 0;
}

} // namespace

BENCHMARK(exportAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
