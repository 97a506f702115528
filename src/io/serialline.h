#pragma once
// The IO board's serial line: a non-blocking descriptor set to 115200 8N1,
// raw, no flow control. Every call returns at once and tells a line that is
// only busy for the moment (nothing waiting, output queue full, a signal)
// apart from a line that is gone (device unplugged, other end closed, I/O
// error).
//
// One program drives one board: the line is opened for this program alone,
// the terminal in exclusive mode (further opens refused, except to root) and
// an advisory lock on the device (refused to root as well). A device that
// another program holds is refused and reported as taken.

#include <QString>

#include <cstdint>

enum class LineStatus {
    Ok,   // done
    Busy, // would block or was interrupted: try again on the next pass
    Lost, // the device failed: close and open again
};

// What an errno of read or write means for the line.
LineStatus ClassifyLineError(int error);

struct LineResult {
    int64_t bytes = 0; // moved before the call ended
    LineStatus status = LineStatus::Ok;
};

class SerialLine
{
public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the device for this program alone and configures it; false (and
    // errorString) when it is not there, is not a terminal, or another program
    // holds it (taken()). A taken device is left as its holder set it.
    bool open(const QString& path);
    // Lets go of the device (its exclusive mode and its lock with it).
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The last open failed because another program holds the device.
    bool taken() const { return m_taken; }
    QString errorString() const { return m_error; }

    // Bytes that arrived and wait to be read; -1 when the line is lost.
    int64_t bytesWaiting();
    // Reads up to `max` bytes.
    LineResult read(char* data, int64_t max);
    // Writes what the driver takes of `len` bytes (a signal is retried).
    LineResult write(const char* data, int64_t len);

private:
    LineStatus fail(const char* what, int error);

    int m_fd = -1;
    bool m_taken = false;
    QString m_error;
};
