#pragma once
// Threads that stay for the pool's life and run the jobs of one run, the
// calling thread with them: job 0 on the calling thread and job k always on
// the pool's k-th thread, so what a job left in its core's caches is there
// for the same job of the next run. Made at the first run that needs them
// (one less than the jobs); they end with the pool. One run at a time.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool
{
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Runs job(0) .. job(n - 1), each once, and returns when all have ended.
    void run(size_t n, const std::function<void(size_t)>& job);

private:
    // The k-th thread (from 1): runs job k of every run that has one.
    void serve(size_t k, unsigned long seen);

    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_count = 0, m_pending = 0;
    unsigned long m_round = 0;
    bool m_stop = false;
};
