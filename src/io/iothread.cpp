#include "io/iothread.h"

#include "base/devicesettings.h"
#include "base/globals.h"
#include "base/recordhost.h"
#include "base/texttable.h"
#include "io/hostoutput.h"
#include "io/ioframe.h"
#include "io/iohost.h"
#include "io/serialline.h"
#include "io/stallguard.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <glog/logging.h>

int gDataIn = 0;
int gDataOut = 0;
int gisCOM = 0;

IOThread::IOThread(QObject* parent) : QThread(parent), m_portName(PortName()) {}

IOThread::~IOThread()
{
    requestInterruption();
    wait();
}

QString IOThread::DerivedPortName(int index)
{
    return QStringLiteral("/dev/ttyS%1").arg(index > 0 ? index + 1 : index);
}

QString IOThread::PortName()
{
    const DeviceSettings& ds = DeviceSettings::instance();
    if (!ds.ioSerialDevice.isEmpty())
        return ds.ioSerialDevice;
    return ds.systemPath(DerivedPortName(gisCOM));
}

// The exchange's state, on the stack of the thread's run and used by it alone.
// All line calls return at once. A line that is only busy (output queue
// full, nothing to read, a signal) keeps its state: what did not go out is
// written on the next pass. Only a failing device is closed and opened again.
struct IOThread::Exchange {
    explicit Exchange(const QString& portName) : name(portName.toStdString()) {}
    Exchange(const Exchange&) = delete; // `write` holds this very line
    Exchange& operator=(const Exchange&) = delete;

    SerialLine line;
    HostOutput out;
    const HostOutput::Writer write = [this](const char* d, int64_t n) { return line.write(d, n); };
    FrameScanner scanner{IoFrame::BoardLength};
    QByteArray chunk;
    const QByteArray poll = EncodeHostFrame(IoFrame::Poll, 0);
    const std::string name;
    bool failureLogged = false;
    // The failure logged was another program holding the device.
    bool takenLogged = false;
    // The output word must go out on this pass although no echo asked for
    // it: the line was (re)opened, or the last write did not get through.
    bool outputDue = false;
    StallGuard guard;
    QElapsedTimer clock;
    // The guard withholds a clamp that the cycle's word gives (logged).
    bool guardActing = false;
    // The line open now: the latest input word it brought (-1 none yet),
    // the poll's count when its first reply was published, and whether the
    // cycle has read that reply since (the cycle's word drives from then on).
    int inputs = -1;
    quint64 firstReplyPolls = 0;
    bool inputsRead = false;
    // The end of the poll taken up last (its serial, the poll's count then)
    // and whether the opening it left inspected OK still lasts.
    quint64 endSerial = 0;
    quint64 endAtPasses = 0;
    OpenInputs endOpen;
    bool endOpeningOk = false;
};

void IOThread::run()
{
    Exchange x(m_portName);
    x.clock.start();
    while (!isInterruptionRequested()) {
        if (!x.line.isOpen() && !openLine(x))
            continue;
        const int w = driveWord(x);
        bool lost = !readArrived(x);
        const bool resend = takeReplies(x, w);
        if (!lost)
            lost = !sendFrames(x, w, resend);
        ++m_passes;
        if (lost)
            closeLost(x);
        msleep(PassMs);
    }
    if (x.line.isOpen())
        leaveLastWord(x);
}

void IOThread::pollPassed(int nextWithinMs)
{
    m_pollPromiseMs.store(nextWithinMs, std::memory_order_relaxed);
    m_pollWatched.store(true, std::memory_order_relaxed);
    m_pollPasses.fetch_add(1, std::memory_order_release);
}

void IOThread::pollEnded(const OpenInputs& open, bool openingOk)
{
    m_pollWatched.store(false, std::memory_order_relaxed);
    m_endHigh.store(open.high, std::memory_order_relaxed);
    m_endLow.store(open.low, std::memory_order_relaxed);
    m_endOpeningOk.store(openingOk, std::memory_order_relaxed);
    m_endAtPasses.store(m_pollPasses.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_endSerial.fetch_add(1, std::memory_order_release);
}

int IOThread::driveWord(Exchange& x)
{
    // The poll's count first, then the words: a pass that counted has
    // flushed its word before, so a guard that lets go drives that word.
    // An ended poll counts as none.
    const quint64 passes = m_pollPasses.load(std::memory_order_acquire);
    const quint64 polls = m_pollWatched.load(std::memory_order_relaxed) ? passes : 0;
    const int promise = m_pollPromiseMs.load(std::memory_order_relaxed);
    int w, g;
    {
        QMutexLocker lock(pMutexIO);
        w = gDataOut;
        g = m_guardWord.load(std::memory_order_relaxed);
    }
    const StallGuard::Change change = x.guard.pass(x.clock.elapsed(), polls, promise);
    if (g < 0)
        return w; // no word that withholds the clamp is known
    if (!inputsRead(x, polls))
        return g;
    if (x.guard.engaged()) {
        if (w != g && !x.guardActing) {
            LOG(WARNING) << "IO board: the cycle's poll has not run for " << x.guard.silentMs()
                         << " ms (next pass promised within " << promise << " ms); allow-clamp withheld until it runs";
            x.guardActing = true;
            ++m_stalls;
        }
        return g;
    }
    if (change == StallGuard::Change::Released && x.guardActing) {
        if (polls)
            LOG(WARNING) << "IO board: the cycle's poll runs again after " << x.guard.lastSilenceMs()
                         << " ms; its output word holds";
        else
            LOG(WARNING) << "IO board: the cycle's poll ended after " << x.guard.lastSilenceMs()
                         << " ms of silence; its output word holds";
        x.guardActing = false;
    }
    return endWord(x, w, g);
}

bool IOThread::inputsRead(Exchange& x, quint64 polls)
{
    // The inputs of the line's first reply are in gDataIn from
    // firstReplyPolls on. The poll's pass after the next one began after
    // that, and its word, published before it counted, answers them.
    if (!x.inputsRead && x.inputs >= 0 && (polls == 0 || polls >= x.firstReplyPolls + 2)) {
        x.inputsRead = true;
        LOG(INFO) << "IO board: inputs 0x" << std::hex << x.inputs << std::dec
                  << " read; the cycle's word drives the board";
    }
    return x.inputsRead;
}

int IOThread::endWord(Exchange& x, int w, int g)
{
    const quint64 serial = m_endSerial.load(std::memory_order_acquire);
    if (serial != x.endSerial) {
        x.endSerial = serial;
        x.endAtPasses = m_endAtPasses.load(std::memory_order_relaxed);
        x.endOpen.high = m_endHigh.load(std::memory_order_relaxed);
        x.endOpen.low = m_endLow.load(std::memory_order_relaxed);
        x.endOpeningOk = m_endOpeningOk.load(std::memory_order_relaxed);
    }
    // A poll that passed since its end started anew: its own word holds.
    if (x.endSerial == 0 || m_pollPasses.load(std::memory_order_relaxed) != x.endAtPasses)
        return w;
    const bool open = x.inputs < 0 || x.endOpen.open(x.inputs);
    if (!open)
        x.endOpeningOk = false; // the next opening is one nobody inspects
    return open && !x.endOpeningOk ? g : w;
}

bool IOThread::openLine(Exchange& x)
{
    const bool opened = x.line.open(m_portName);
    if (opened)
        m_portOpen = true;
    tellHeld(!opened && x.line.taken());
    if (!opened) {
        const bool taken = x.line.taken();
        if (taken)
            ++m_refusals;
        if (!x.failureLogged || taken != x.takenLogged) {
            if (taken) {
                // Another program drives the board: nothing goes out from
                // here, not even a poll, and it says so on screen.
                LOG(WARNING) << "IO board: " << x.name << " " << x.line.errorString().toStdString()
                             << ": this program drives nothing on the board (retrying)";
                const QString device = m_portName;
                QMetaObject::invokeMethod(
                    this, [device] { InsertRecordLine(LanStr(560).arg(device)); }, Qt::QueuedConnection);
            } else {
                LOG(WARNING) << "IO board: cannot open " << x.name << ": " << x.line.errorString().toStdString()
                             << " (retrying)";
            }
            x.failureLogged = true;
            x.takenLogged = taken;
        }
        for (int t = 0; t < OpenRetryMs && !isInterruptionRequested(); t += 10)
            msleep(10);
        return false;
    }
    LOG(INFO) << "IO board: " << x.name << " open";
    x.failureLogged = false;
    x.takenLogged = false;
    x.out.clear();
    x.inputs = -1;
    x.inputsRead = false;
    // Whatever the board drove meanwhile, it gets a word now: the one that
    // withholds the clamp, until the cycle has read the inputs of this line.
    // (Without such a word: the current word after a loss, and on the first
    // open the first reply's echo decides.)
    x.outputDue = m_guardWord.load(std::memory_order_relaxed) >= 0 || m_losses.load() > 0;
    m_portOpen = true;
    return true;
}

void IOThread::tellHeld(bool held)
{
    if (m_held.exchange(held) == held)
        return;
    const QString device = m_portName;
    QMetaObject::invokeMethod(
        this, [device, held] { IoHost::instance().boardHeld(device, held); }, Qt::QueuedConnection);
}

bool IOThread::readArrived(Exchange& x)
{
    // One read of what has arrived, as much as the store takes; the rest
    // waits in the port for the next pass.
    const int64_t avail = x.line.bytesWaiting();
    if (avail < 0)
        return false;
    if (avail > 0) {
        x.chunk.resize(int(qMin<int64_t>(avail, x.scanner.space())));
        const LineResult r = x.line.read(x.chunk.data(), x.chunk.size());
        if (r.status == LineStatus::Lost)
            return false;
        if (r.bytes > 0)
            x.scanner.feed(x.chunk.constData(), int(r.bytes));
    }
    return true;
}

bool IOThread::takeReplies(Exchange& x, int w)
{
    bool resend = false;
    int inputs = -1; // only the latest word of the pass is published
    for (const QByteArray& f : x.scanner.scan()) {
        const BoardReply r = DecodeBoardFrame(f);
        inputs = r.inputs;
        if (r.echo != w)
            resend = true;
        ++m_replies;
    }
    if (inputs >= 0) {
        {
            QMutexLocker lock(pMutexIO);
            gDataIn = inputs;
        }
        m_inputsKnown = true;
        if (x.inputs < 0)
            x.firstReplyPolls = m_pollPasses.load(std::memory_order_acquire);
        x.inputs = inputs;
    }
    return resend;
}

bool IOThread::sendFrames(Exchange& x, int w, bool resend)
{
    x.out.dropUnsent();
    if (resend || x.outputDue) {
        x.out.append(EncodeHostFrame(IoFrame::SetOutputs, w));
        ++m_outputWrites;
    }
    x.out.append(x.poll);
    const LineStatus s = x.out.flush(x.write);
    x.outputDue = x.out.holds(IoFrame::SetOutputs);
    if (s == LineStatus::Busy)
        ++m_busyPasses;
    return s != LineStatus::Lost;
}

void IOThread::closeLost(Exchange& x)
{
    LOG(WARNING) << "IO board: " << x.name << " lost: " << x.line.errorString().toStdString();
    x.line.close();
    x.out.clear();
    m_portOpen = false;
    m_inputsKnown = false;
    x.inputs = -1;
    ++m_losses;
}

void IOThread::leaveLastWord(Exchange& x)
{
    // The board keeps the last word it got for as long as nobody writes
    // another: it goes out whole now, with the freshest inputs taken into
    // account, whatever the board's last echo said.
    if (readArrived(x))
        takeReplies(x, 0);
    const int w = driveWord(x);
    x.out.dropUnsent();
    x.out.append(EncodeHostFrame(IoFrame::SetOutputs, w));
    ++m_outputWrites;
    QElapsedTimer waited;
    waited.start();
    LineStatus s = x.out.flush(x.write);
    while (s == LineStatus::Busy && waited.elapsed() < LastWordMs) {
        msleep(1);
        s = x.out.flush(x.write);
    }
    if (s == LineStatus::Ok)
        LOG(INFO) << "IO board: word 0x" << std::hex << w << std::dec << " left on the board";
    else
        LOG(WARNING) << "IO board: the last word 0x" << std::hex << w << std::dec << " did not go out ("
                     << (s == LineStatus::Busy ? "the line stayed busy" : "the line is lost") << ")";
}
