/*
 * Plays the IO board at the far end of a pseudo terminal. start opens the pair and runs loop in
 * its own thread, which cuts the host's bytes into frames; handle logs each one, takes over output
 * words and answers polls through reply. Tests steer inputs and faults and read the logs from
 * other threads, so m_mutex guards the logs and the pending fault, while m_writeMutex keeps each
 * write in one piece. stop ends the thread before the descriptors are closed.
 */
#include "ioboard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <termios.h>
#include <unistd.h>

IoBoard::IoBoard() = default;

IoBoard::~IoBoard()
{
    stop();
}

bool IoBoard::start()
{
    // Starting a running board keeps the existing pair and thread.
    if (m_master >= 0)
        return true;
    char name[256] = {};
    termios tio;
    std::memset(&tio, 0, sizeof tio);
    // Raw mode passes every byte unchanged. With echo on, the board's own replies would come back
    // to it as if the host had sent them.
    cfmakeraw(&tio);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (openpty(&m_master, &m_slave, name, &tio, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return false;
    }
    // The board keeps its own slave descriptor open, so the pair survives the
    // host closing and reopening its port.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
    m_clock.start();
    // A previous stop leaves the flag set, so it must be cleared before the thread starts.
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
    return true;
}

void IoBoard::stop()
{
    // The thread must be joined before the descriptors close, or it could still poll or read them.
    // Resetting them to -1 permits a second stop and a new start.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

void IoBoard::setInputs(int word)
{
    // Only the low ten bits are kept: 0x7FF is stored as 0x3FF.
    m_inputs = word & 0x3FF;
}

void IoBoard::injectNextReply(Fault fault, int faultInputs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // There is room for one fault; a second call before the next poll replaces the first.
    m_faultPending = true;
    m_fault = fault;
    m_faultInputs = faultInputs;
}

bool IoBoard::faultPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faultPending;
}

void IoBoard::sendRaw(const QByteArray& bytes)
{
    // Goes straight to the line, whatever fault or silence is set for replies.
    writeAll(bytes.constData(), bytes.size());
}

QByteArray IoBoard::garbage(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray g;
    g.reserve(n);
    while (g.size() < n) {
        const char c = char(gen() & 0xFF);
        // The start byte is left out so that no frame can seem to begin inside the garbage. The
        // same seed gives the same bytes.
        if (uint8_t(c) != IoFrame::Start)
            g.append(c);
    }
    return g;
}

int IoBoard::fillHostLine()
{
    if (m_slave < 0)
        return 0;
    // The board's own slave descriptor writes into the same queue as the
    // host's; non-blocking only for this (the host has its own descriptor).
    const int flags = fcntl(m_slave, F_GETFL);
    // Without this the write would block once the queue is full, instead of reporting it. The loop
    // thread empties this queue unless m_paused is set, so the line stays full only while paused.
    fcntl(m_slave, F_SETFL, flags | O_NONBLOCK);
    const QByteArray g = garbage(4096, 11);
    int total = 0;
    for (;;) {
        const ssize_t n = ::write(m_slave, g.constData(), size_t(g.size()));
        if (n > 0) {
            total += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Single bytes close the last gap.
    while (::write(m_slave, g.constData(), 1) == 1)
        ++total;
    fcntl(m_slave, F_SETFL, flags);
    return total;
}

QVector<IoBoard::HostFrame> IoBoard::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

QString IoBoard::clampWords() const
{
    QString out;
    // frames returns a copy and takes the lock itself, so the lock must not be held here. Equal
    // neighbours collapse: words with bit 0 as 1, 1, 0, 1 give wgw.
    for (const HostFrame& f : frames()) {
        if (f.cmd != IoFrame::SetOutputs)
            continue;
        const QChar c = (f.value & 1) ? QLatin1Char('w') : QLatin1Char('g');
        if (!out.endsWith(c))
            out += c;
    }
    return out;
}

QVector<IoBoard::DrivenWord> IoBoard::drivenLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_drivenLog;
}

int IoBoard::count(int cmd) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const HostFrame& f : m_frames)
        n += (f.cmd == cmd);
    return n;
}

void IoBoard::clearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_driven is kept, so repeating the current word after clearing adds no entry to the driven
    // log.
    m_frames.clear();
    m_drivenLog.clear();
}

void IoBoard::writeAll(const char* data, int len)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    while (len > 0 && m_master >= 0) {
        // A write may take only part of the data, so the rest is retried; an error other than an
        // interruption drops what remains.
        const ssize_t n = ::write(m_master, data, size_t(len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        len -= int(n);
    }
}

void IoBoard::loop()
{
    FrameScanner scanner(IoFrame::HostLength);
    char buf[IoFrame::StoreSize];
    while (!m_stop) {
        // While paused nothing is read, and the host's bytes pile up in the terminal queue.
        if (m_paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        pollfd p{m_master, POLLIN, 0};
        const int r = ::poll(&p, 1, 1);
        if (r <= 0 || !(p.revents & POLLIN))
            continue;
        // Reads no more than the scanner has room for; the rest waits for the next round.
        const ssize_t n = ::read(m_master, buf, size_t(scanner.space()));
        if (n <= 0)
            continue;
        scanner.feed(buf, int(n));
        for (const QByteArray& f : scanner.scan())
            handle(DecodeHostFrame(f));
    }
}

void IoBoard::handle(const HostCommand& c)
{
    {
        // The lock ends with this block because reply and the driven log lock the same mutex
        // again. Output words that are then ignored are logged too.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.append({now(), c.cmd, c.value});
    }
    if (c.cmd == IoFrame::SetOutputs && !m_ignoreSet) {
        const int word = c.value & 0x3FF;
        // Only a change counts: sending the same word twice gives one log entry and one callback.
        if (m_driven.exchange(word) != word) {
            const double t = now();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_drivenLog.append({t, word});
            }
            // Called on the board's thread with no lock held, so the callback may read the logs,
            // but polls wait until it returns.
            if (onDriven)
                onDriven(t, word);
        }
    } else if (c.cmd == IoFrame::Poll) {
        reply();
    }
}

void IoBoard::reply()
{
    bool faulty;
    Fault fault;
    int faultInputs;
    {
        // The fault is copied so that neither the writes nor the pause below hold the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        faulty = m_faultPending;
        fault = m_fault;
        faultInputs = m_faultInputs;
    }
    const QByteArray f = EncodeBoardFrame(m_inputs, m_driven);
    // A pending fault outranks m_silent: the faulty reply is sent even from a silent board.
    if (!faulty) {
        if (!m_silent)
            sendRaw(f);
        return;
    }
    QByteArray bad = EncodeBoardFrame(faultInputs, m_driven);
    switch (fault) {
    case Fault::BadSum:
        // Raising byte 6 by one makes it differ in every case, since 255 wraps to 0.
        bad[6] = char(uint8_t(bad.at(6)) + 1);
        sendRaw(bad);
        break;
    case Fault::NoEnd:
        sendRaw(bad.left(7));
        break;
    case Fault::Split:
        // Longer than one host pass, so the halves arrive in different reads.
        sendRaw(f.left(3));
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        sendRaw(f.mid(3));
        break;
    case Fault::Double:
        // One write carries two frames, first the injected inputs and then the real ones.
        sendRaw(bad + f);
        break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared only after sending, so faultPending turns false once the reply has been written.
    m_faultPending = false;
}
