#include "app/shutdownsignals.h"

#include "base/programend.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <glog/logging.h>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gPipe[2] = {-1, -1};
bool gRequested = false;
QSocketNotifier* gNotifier = nullptr;

void handler(int sig)
{
    const char c = char(sig);
    // Only async-signal-safe steps here: the flag for the waits of the
    // start-up, a byte for the event loop, which does the rest.
    ProgramEnd::request();
    [[maybe_unused]] ssize_t n = ::write(gPipe[0], &c, 1);
}

sigset_t bothSignals()
{
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGTERM);
    sigaddset(&both, SIGINT);
    return both;
}

void catchSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
} // namespace

void ShutdownSignals::arm()
{
    if (gPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    catchSignals();
    const sigset_t both = bothSignals();
    pthread_sigmask(SIG_BLOCK, &both, nullptr);
}

void ShutdownSignals::install(std::function<void(int)> onSignal)
{
    if (gNotifier)
        return;
    arm();
    if (gPipe[0] < 0) {
        LOG(ERROR) << "no clean end on SIGTERM/SIGINT: socketpair failed";
        return;
    }
    // The crash reporter of the log also claims SIGTERM; a SIGTERM is an
    // order to end, not a crash.
    catchSignals();
    gNotifier = new QSocketNotifier(gPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QSocketNotifier* notifier = gNotifier;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal] {
        char c = 0;
        if (::read(gPipe[1], &c, 1) != 1)
            return;
        notifier->setEnabled(false);
        gRequested = true;
        LOG(INFO) << "signal " << int(c) << ": ending";
        if (onSignal)
            onSignal(int(c));
        // Every event loop running ends, a box's that waits for an answer
        // included, and one started before the main loop (a later question
        // of the start-up) returns at once.
        QCoreApplication::exit(0);
    });
    const sigset_t both = bothSignals();
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

bool ShutdownSignals::requested()
{
    return gRequested;
}

void ShutdownSignals::hearPending()
{
    if (gPipe[1] < 0 || gRequested)
        return;
    char c = 0;
    if (::recv(gPipe[1], &c, 1, MSG_DONTWAIT) != 1)
        return;
    if (gNotifier)
        gNotifier->setEnabled(false);
    gRequested = true;
    LOG(INFO) << "signal " << int(c) << ": ending";
}
