// The worker pool: every job of a run once, the run returning when all have
// ended, and job k on the same thread run after run (job 0 on the calling
// thread), with more or fewer jobs than the run before.

#include "cycle/engines/workerpool.h"

#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class TstWorkerPool : public QObject
{
    Q_OBJECT

private slots:
    void jobsKeepTheirThreads();
};

void TstWorkerPool::jobsKeepTheirThreads()
{
    WorkerPool pool;
    std::map<size_t, std::thread::id> threadOf;
    const std::thread::id caller = std::this_thread::get_id();
    // In this order: the threads made for eight serve fewer, then more again.
    for (size_t n : {8, 3, 1, 0, 5, 10, 10, 2}) {
        std::mutex lock;
        std::vector<std::thread::id> ran(n);
        std::vector<int> times(n, 0);
        std::atomic<int> running{0};
        pool.run(n, [&](size_t k) {
            ++running;
            std::this_thread::sleep_for(std::chrono::milliseconds(k % 3));
            std::lock_guard<std::mutex> l(lock);
            ran[k] = std::this_thread::get_id();
            ++times[k];
            --running;
        });
        QCOMPARE(running.load(), 0);
        for (size_t k = 0; k < n; ++k) {
            QCOMPARE(times[k], 1);
            if (k == 0)
                QVERIFY(ran[k] == caller);
            if (threadOf.count(k))
                QVERIFY2(ran[k] == threadOf[k], qPrintable(QStringLiteral("job %1 of %2 changed threads").arg(k).arg(n)));
            threadOf[k] = ran[k];
            for (size_t other = 0; other < k; ++other)
                QVERIFY(ran[other] != ran[k]);
        }
    }
}

QTEST_GUILESS_MAIN(TstWorkerPool)
#include "tst_workerpool.moc"
