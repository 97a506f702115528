#include "cycle/engineworkers.h"

#include "base/globals.h"
#include "vision/cammerrecongnize.h"

#include <opencv2/core.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Threads that stay for the program's life and take the jobs of one run
// between them, the calling thread with them. Made at the first run that
// needs them (up to one less than the jobs); they end when the program ends.
class WorkerPool
{
public:
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    // Runs job(0) .. job(n - 1), each once, and returns when all have ended.
    void run(size_t n, const std::function<void(size_t)>& job)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            while (m_threads.size() + 1 < n)
                m_threads.emplace_back([this, seen = m_round] { serve(seen); });
            m_job = &job;
            m_count = n;
            m_next = 0;
            m_pending = n;
            ++m_round;
        }
        m_wake.notify_all();
        take();
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
    }

private:
    void serve(unsigned long seen)
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
                if (m_stop)
                    return;
                seen = m_round;
            }
            take();
        }
    }

    // Runs jobs of the current round until none is left to start.
    void take()
    {
        for (;;) {
            size_t i = 0;
            const std::function<void(size_t)>* job = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (!m_job || m_next >= m_count)
                    return;
                i = m_next++;
                job = m_job;
            }
            (*job)(i);
            std::lock_guard<std::mutex> lock(m_lock);
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_count = 0, m_next = 0, m_pending = 0;
    unsigned long m_round = 0;
    bool m_stop = false;
};

// OpenCV's thread count from before parallel detections set it to one; -1
// while it is not lowered. Only the detecting thread touches it.
int gThreadsBefore = -1;

// OpenCV runs single-threaded inside the workers. The count is set down once
// and stays so while detections run in parallel: setting it rebuilds
// OpenCV's thread pool, and a pool rebuilt on every detection keeps a few kB
// for good each time the calling thread uses it in between.
void lowerThreads()
{
    if (gThreadsBefore >= 0)
        return;
    gThreadsBefore = cv::getNumThreads();
    cv::setNumThreads(1);
}

void restoreThreads()
{
    if (gThreadsBefore < 0)
        return;
    cv::setNumThreads(gThreadsBefore);
    gThreadsBefore = -1;
}

WorkerPool& pool()
{
    static WorkerPool p;
    return p;
}

} // namespace

void EngineWorkers::run(const std::vector<CammerRecong*>& engines, int s, int trigSource, bool parallel)
{
    std::vector<CammerRecong*> used;
    for (CammerRecong* e : engines)
        if (e)
            used.push_back(e);
    auto one = [s, trigSource](CammerRecong* e) {
        e->ShapeMatch(s);
        e->Run(s, trigSource);
    };
    if (!parallel)
        restoreThreads();
    if (used.size() < 2 || !parallel) {
        for (CammerRecong* e : used)
            one(e);
        return;
    }
    lowerThreads();
    std::vector<QList<param_roi>> rois(used.size());
    std::vector<QStringList> records(used.size());
    pool().run(used.size(), [&](size_t i) {
        WorkerCapture capture;
        one(used[i]);
        rois[i] = capture.rois;
        records[i] = capture.records;
    });
    for (size_t i = 0; i < used.size(); ++i)
        WorkerCapture::replay(rois[i], records[i]);
}
