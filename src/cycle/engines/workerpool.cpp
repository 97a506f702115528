/*
 * Hands each run to the threads through a round number under one lock: run() publishes the job,
 * its count and a new round, takes job 0 itself, then sleeps until m_pending, the jobs on the
 * other threads, reaches zero.
 */
#include "cycle/engines/workerpool.h"

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void WorkerPool::run(size_t n, const std::function<void(size_t)>& job)
{
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        while (m_threads.size() + 1 < n) {
            const size_t k = m_threads.size() + 1;
            // seen is the round before this run's increment, so a thread that starts late still
            // finds m_round changed and takes its job.
            m_threads.emplace_back([this, k, seen = m_round] { serve(k, seen); });
        }
        m_job = &job;
        m_count = n;
        m_pending = n - 1;
        ++m_round;
    }
    if (n > 1)
        m_wake.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_job = nullptr;
}

void WorkerPool::serve(size_t k, unsigned long seen)
{
    for (;;) {
        const std::function<void(size_t)>* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
            if (m_stop)
                return;
            seen = m_round;
            // With four threads from an earlier run and n = 3, threads 3 and 4 skip here;
            // m_pending counts only threads 1 and 2.
            if (k >= m_count)
                continue; // not needed this run
            job = m_job;
        }
        (*job)(k);
        std::lock_guard<std::mutex> lock(m_lock);
        if (--m_pending == 0)
            m_done.notify_all();
    }
}
