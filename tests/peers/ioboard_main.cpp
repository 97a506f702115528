// ioboard: a simulated IO board and injection-moulding machine on a
// pseudo-terminal. Prints "slave: PATH" (and writes PATH to --slave-file) so
// that the monitor's device.ini can name it as its IO serial device.
//
//   ioboard [--slave-file FILE] [--log FILE] [--period S] [--door-every N]
//           [--hold-on-clamp LEVEL] [--inputs WORD] [--still]
//
// The machine repeats a cycle of --period seconds (default 8, at least 2):
// the mould opens (input 1), at 20 % of the cycle the ejector returns (input
// 3, for 5 %), and at half the cycle the mould closes. The safety door (input
// 2, 1 = closed) stays closed, except that every --door-every cycles (default
// 5, 0 = never) it opens from 60 % to 85 % of the cycle. With --hold-on-clamp
// the mould does not close while output 1 (allow clamp) is not driven at
// LEVEL (the level that allows clamping: the monitor's idle state of output
// 1), as a machine whose clamping is withheld. --still keeps the inputs at
// --inputs (default 0x2, door closed) and runs no machine.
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
#include <mutex>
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

    // The machine's clock runs through one cycle of `period` seconds; it stops
    // at the closing point while clamping is withheld.
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double phase = 0.0;
    long cycle = 0;
    while (!gStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (still)
            continue;
        const double closeAt = 0.5 * period;
        const bool clampHeld = holdLevel >= 0 && (board.driven() & 1) != holdLevel;
        if (!(clampHeld && phase < closeAt && phase + dt >= closeAt))
            phase += dt;
        if (phase >= period) {
            phase = 0.0;
            ++cycle;
        }
        const bool doorCycle = doorEvery > 0 && cycle % doorEvery == doorEvery - 1;
        int word = (inputs & ~0x7) | 0x2; // door closed
        if (phase < closeAt) {
            word |= 0x1; // mould open
            if (phase >= 0.2 * period && phase < 0.25 * period)
                word |= 0x4; // ejector back
        } else if (doorCycle && phase >= 0.6 * period && phase < 0.85 * period) {
            word &= ~0x2; // the operator opens the door
        }
        if (word != board.inputs()) {
            board.setInputs(word);
            note(QStringLiteral("inputs 0x%1").arg(word, 3, 16, QLatin1Char('0')));
        }
    }
    board.stop();
    return 0;
}
