#pragma once
// Ends the test program with a line when the code under test does not come
// back in time: a hang of the thread that runs the test (a deadlock, say)
// then fails the test at once instead of holding the run until the test
// driver gives up.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog
{
public:
    Watchdog(const char* what, int ms) : m_what(what)
    {
        m_thread = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_disarmed; }))
                return;
            std::fprintf(stderr, "FAIL! watchdog: %s still not done after %d ms: the test thread hangs\n",
                         m_what.c_str(), ms);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_disarmed = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_disarmed = false;
    std::thread m_thread;
};
