#pragma once
// A simulated IO board on a pseudo-terminal pair. The host opens slavePath()
// as its serial port; the board answers every poll with its input word and
// the output word it drives, drives what set-output frames carry, and logs
// every host frame and every change of the driven word with its time.
// Faults can be injected for the next reply, and raw bytes sent at any time.
// The board runs its own thread; every method may be called from any thread.

#include "io/ioframe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class IoBoard
{
public:
    enum class Fault {
        BadSum,   // the reply's sum is off by one
        NoEnd,    // the reply lacks its end byte
        Split,    // the reply goes out in two pieces with a pause between
        Double,   // two replies in one write; the first carries other inputs
    };
    struct HostFrame {
        double ms; // time since start()
        int cmd;
        int value;
    };
    struct DrivenWord {
        double ms;
        int word;
    };

    IoBoard();
    ~IoBoard();
    IoBoard(const IoBoard&) = delete;
    IoBoard& operator=(const IoBoard&) = delete;

    // Opens the pair (raw, no echo) and starts answering.
    bool start();
    void stop();
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    void setInputs(int word);
    int inputs() const { return m_inputs.load(); }
    int driven() const { return m_driven.load(); }

    // Set-output frames are received and logged but change nothing.
    void setIgnoreSetOutputs(bool on) { m_ignoreSet = on; }
    // Polls are received and logged but not answered.
    void setSilent(bool on) { m_silent = on; }
    // The board stops reading the line: what the host writes stays in the
    // pseudo-terminal until the board reads again.
    void setPaused(bool on) { m_paused = on; }
    // The word the board drives, as if a set-output frame had carried it
    // (not logged).
    void setDriven(int word) { m_driven = word & 0x3FF; }
    // Fills the host-to-board direction of the pair with bytes that are no
    // frame (none is a start byte) until it takes no more; returns how many
    // went in. With the board paused the host's next writes find it full.
    int fillHostLine();
    // The next poll is answered with `fault`, also by a silent board. The
    // faulty reply carries `faultInputs` (BadSum, NoEnd) or the board's inputs
    // (Split); Double sends a reply with `faultInputs`, then the normal one.
    void injectNextReply(Fault fault, int faultInputs = 0);
    bool faultPending() const;
    // Writes bytes to the host now.
    void sendRaw(const QByteArray& bytes);
    // `n` random bytes, none of them a start byte, from `seed`.
    static QByteArray garbage(int n, unsigned seed);

    QVector<HostFrame> frames() const;
    // The output words the host wrote, in order, as "w" (clamp withheld) and
    // "g" (given), each change once.
    QString clampWords() const;
    QVector<DrivenWord> drivenLog() const;
    int count(int cmd) const;
    void clearLog();
    double now() const { return m_clock.nsecsElapsed() / 1e6; }

    // Called on the board's thread for every change of the driven word.
    std::function<void(double ms, int word)> onDriven;

private:
    void loop();
    void handle(const HostCommand& c);
    void reply();
    void writeAll(const char* data, int len);

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_inputs{0};
    std::atomic<int> m_driven{0};
    std::atomic<bool> m_ignoreSet{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_paused{false};
    QElapsedTimer m_clock;

    mutable std::mutex m_mutex; // guards everything below, and writes
    bool m_faultPending = false;
    Fault m_fault = Fault::BadSum;
    int m_faultInputs = 0;
    QVector<HostFrame> m_frames;
    QVector<DrivenWord> m_drivenLog;
    std::mutex m_writeMutex;
};
