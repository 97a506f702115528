#include "io/serialline.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

LineStatus ClassifyLineError(int error)
{
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
        return LineStatus::Busy;
    default:
        return LineStatus::Lost;
    }
}

SerialLine::~SerialLine()
{
    close();
}

namespace {
QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

bool SerialLine::open(const QString& path)
{
    close();
    m_taken = false;
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A terminal in exclusive mode refuses every open but root's.
        m_taken = error == EBUSY;
        m_error = m_taken ? QStringLiteral("held by another program (%1)").arg(ErrorText(error)) : ErrorText(error);
        return false;
    }
    // The lock before anything is set: a device another program holds keeps
    // its holder's settings. The lock also stops root, whom the exclusive
    // mode lets in.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        m_taken = error == EWOULDBLOCK;
        m_error = m_taken ? QStringLiteral("held by another program (locked)") : ErrorText(error);
        return false;
    }
    const auto refuse = [&](bool exclusive) {
        m_error = ErrorText(errno);
        if (exclusive)
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    };
    if (::ioctl(fd, TIOCEXCL) != 0)
        return refuse(false);
    termios tio;
    if (::tcgetattr(fd, &tio) != 0)
        return refuse(true);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return refuse(true);
    m_fd = fd;
    m_error.clear();
    return true;
}

void SerialLine::close()
{
    if (m_fd >= 0) {
        // The exclusive mode belongs to the terminal, not to this descriptor:
        // it would outlive the close while another end (a pseudo-terminal's
        // board) keeps the terminal open. The lock goes with the descriptor.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
}

LineStatus SerialLine::fail(const char* what, int error)
{
    const LineStatus s = ClassifyLineError(error);
    if (s == LineStatus::Lost)
        m_error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
    return s;
}

int64_t SerialLine::bytesWaiting()
{
    if (m_fd < 0)
        return -1;
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        fail("poll", errno);
        return -1;
    }
    // A hang-up (the other end closed, the adapter unplugged) may come with
    // bytes still to read; the line is gone all the same.
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        m_error = QStringLiteral("hang-up");
        return -1;
    }
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0)
        return fail("waiting bytes", errno) == LineStatus::Lost ? -1 : 0;
    return n;
}

LineResult SerialLine::read(char* data, int64_t max)
{
    LineResult res;
    if (m_fd < 0) {
        res.status = LineStatus::Lost;
        return res;
    }
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size_t(max));
        if (n >= 0) {
            res.bytes = n;
            return res;
        }
        if (errno == EINTR)
            continue;
        res.status = fail("read", errno);
        return res;
    }
}

LineResult SerialLine::write(const char* data, int64_t len)
{
    LineResult res;
    if (m_fd < 0) {
        res.status = LineStatus::Lost;
        return res;
    }
    while (res.bytes < len) {
        const ssize_t n = ::write(m_fd, data + res.bytes, size_t(len - res.bytes));
        if (n > 0) {
            res.bytes += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            res.status = LineStatus::Busy;
            return res;
        }
        res.status = fail("write", errno);
        return res;
    }
    return res;
}
