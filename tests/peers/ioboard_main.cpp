// ioboard: a simulated IO board and injection-moulding machine on a
// pseudo-terminal. Prints "slave: PATH" (and writes PATH to --slave-file) so
// that the monitor's device.ini can name it as its IO serial device.
//
//   ioboard [--slave-file FILE] [--log FILE] [--period S] [--door-every N]
//           [--hold-on-clamp LEVEL] [--inputs WORD] [--still]
//
// The machine repeats a cycle of --period seconds (default 8): the mould
// opens (input 1), after 1.5 s the ejector returns (input 3, for 0.5 s), and
// after 4 s the mould closes. The safety door (input 2, 1 = closed) is closed,
// except that every --door-every cycles (default 5, 0 = never) it opens for
// 2 s after the mould closed. With --hold-on-clamp the mould stays open while
// output 1 (allow clamp) is not driven at LEVEL, as a machine whose clamping
// is withheld. --still keeps the inputs at --inputs and runs no machine.
// Every change of the driven output word is logged with its time.

#include "ioboard.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

static std::atomic<bool> gStop{false};

static void OnSignal(int)
{
    gStop = true;
}

static QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

int main(int argc, char** argv)
{
    QString slaveFile, logFile;
    double period = 8.0;
    int doorEvery = 5;
    int holdLevel = -1;
    int inputs = 0x2; // door closed
    bool still = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        auto next = [&]() { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        if (a == "--slave-file")
            slaveFile = next();
        else if (a == "--log")
            logFile = next();
        else if (a == "--period")
            period = qMax(2.0, next().toDouble());
        else if (a == "--door-every")
            doorEvery = qMax(0, next().toInt());
        else if (a == "--hold-on-clamp")
            holdLevel = next().toInt() ? 1 : 0;
        else if (a == "--inputs")
            inputs = next().toInt(nullptr, 0) & 0x3FF;
        else if (a == "--still")
            still = true;
        else {
            std::fprintf(stderr, "usage: %s [--slave-file FILE] [--log FILE] [--period S] [--door-every N] "
                                 "[--hold-on-clamp LEVEL] [--inputs WORD] [--still]\n", argv[0]);
            return 2;
        }
    }

    QFile log;
    if (!logFile.isEmpty()) {
        log.setFileName(logFile);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fprintf(stderr, "ioboard: cannot write %s\n", qPrintable(logFile));
            return 1;
        }
    }
    std::mutex logMutex;
    auto note = [&](const QString& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        const QByteArray l = (Stamp() + ' ' + line + '\n').toLocal8Bit();
        std::fwrite(l.constData(), 1, size_t(l.size()), stdout);
        std::fflush(stdout);
        if (log.isOpen()) {
            log.write(l);
            log.flush();
        }
    };

    IoBoard board;
    board.onDriven = [&](double, int word) {
        note(QStringLiteral("driven 0x%1").arg(word, 3, 16, QLatin1Char('0')));
    };
    board.setInputs(inputs);
    if (!board.start()) {
        std::fprintf(stderr, "ioboard: no pseudo-terminal: %s\n", qPrintable(board.errorString()));
        return 1;
    }
    std::printf("slave: %s\n", qPrintable(board.slavePath()));
    std::fflush(stdout);
    if (!slaveFile.isEmpty()) {
        QFile f(slaveFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(board.slavePath().toLocal8Bit() + '\n') < 0) {
            std::fprintf(stderr, "ioboard: cannot write %s\n", qPrintable(slaveFile));
            return 1;
        }
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    using Clock = std::chrono::steady_clock;
    auto cycleStart = Clock::now();
    long cycle = 0;
    while (!gStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (still)
            continue;
        double t = std::chrono::duration<double>(Clock::now() - cycleStart).count();
        const bool clampHeld = holdLevel >= 0 && (board.driven() & 1) != holdLevel;
        const bool doorCycle = doorEvery > 0 && cycle % doorEvery == doorEvery - 1;
        int word = inputs & ~0x7;
        word |= 0x2; // door closed
        if (t < 4.0 || clampHeld) {
            word |= 0x1; // mould open
            if (t >= 1.5 && t < 2.0)
                word |= 0x4; // ejector back
            if (t >= 4.0) // held open: the cycle's clock waits
                cycleStart += std::chrono::milliseconds(10), t = 4.0;
        } else if (doorCycle && t >= 4.5 && t < 6.5) {
            word &= ~0x2; // operator opens the door
        }
        if (word != board.inputs()) {
            board.setInputs(word);
            note(QStringLiteral("inputs 0x%1").arg(word, 3, 16, QLatin1Char('0')));
        }
        if (t >= period) {
            cycleStart = Clock::now();
            ++cycle;
        }
    }
    board.stop();
    return 0;
}
