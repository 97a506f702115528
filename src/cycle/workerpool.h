#pragma once
// Threads that stay for the pool's life and take the jobs of one run between
// them, the calling thread with them. Made at the first run that needs them
// (up to one less than the jobs); they end with the pool. One run at a time.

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
    void serve(unsigned long seen);
    // Runs jobs of the current round until none is left to start.
    void take();

    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_count = 0, m_next = 0, m_pending = 0;
    unsigned long m_round = 0;
    bool m_stop = false;
};
