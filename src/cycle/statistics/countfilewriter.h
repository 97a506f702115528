#pragma once
// Writes "count.txt" (CountFile::write: aside and renamed) on a thread of its
// own, so that a change of the counters never waits for the file. The GUI
// thread hands over a copy of the sixteen counters at each change; a newer
// copy replaces one not yet written, so the file always ends at the newest
// counts. A write that fails (a full disk) is tried again every `retryMs`
// until it succeeds or a newer copy replaces it, with a log line when the
// failures begin and one when the file takes the counters again.
//
// flush() writes the copy still waiting (one try) and returns once that is
// done: at every end, so that the file holds every counter counted.

#include "cycle/records/writerthread.h"

#include <QString>

#include <chrono>
#include <optional>

class CountFileWriter : public WriterThread
{
public:
    explicit CountFileWriter(const QString& file, int retryMs = 1000);
    // Flushes, then ends the thread; a copy still not written is logged.
    ~CountFileWriter() override;

    // Hands over a copy of the counters; returns at once.
    void save(const int all[8], const int fail[8]);
    // Writes the copy waiting (one try); false when it could not be written.
    bool flush();
    // Copies written since the start.
    int written() const;

private:
    struct Counts {
        int all[8];
        int fail[8];
    };
    void run() override;
    // Writes the waiting copy, the lock let go around the file; a failed
    // one is kept for the next try unless a newer copy came.
    void writePending(std::unique_lock<std::mutex>& lock);

    const QString m_file;
    const int m_retryMs;
    std::optional<Counts> m_pending;
    bool m_retrying = false; // the waiting copy failed its last try
    bool m_failing = false;  // the file has not taken the counters since a failure
    bool m_flushOk = true;
    int m_written = 0;
    std::chrono::steady_clock::time_point m_nextTry;
};
