#include "io/iothread.h"

#include "base/devicesettings.h"
#include "base/globals.h"
#include "io/hostoutput.h"
#include "io/ioframe.h"
#include "io/serialline.h"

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

void IOThread::run()
{
    // All line calls return at once. A line that is only busy (output queue
    // full, nothing to read, a signal) keeps its state: what did not go out
    // is written on the next pass. Only a failing device is closed and
    // opened again.
    SerialLine line;
    HostOutput out;
    const HostOutput::Writer write = [&line](const char* d, int64_t n) { return line.write(d, n); };
    FrameScanner scanner(IoFrame::BoardLength);
    QByteArray chunk;
    const QByteArray poll = EncodeHostFrame(IoFrame::Poll, 0);
    const std::string name = m_portName.toStdString();
    bool failureLogged = false;
    // The output word must go out on this pass although no echo asked for
    // it: the line was (re)opened, or the last write did not get through.
    bool outputDue = false;

    while (!isInterruptionRequested()) {
        if (!line.isOpen()) {
            const bool opened = line.open(m_portName);
            if (opened)
                m_portOpen = true;
            m_openTried = true;
            if (!opened) {
                if (!failureLogged) {
                    LOG(WARNING) << "IO board: cannot open " << name << ": " << line.errorString().toStdString()
                                 << " (retrying)";
                    failureLogged = true;
                }
                for (int t = 0; t < OpenRetryMs && !isInterruptionRequested(); t += 10)
                    msleep(10);
                continue;
            }
            LOG(INFO) << "IO board: " << name << " open";
            failureLogged = false;
            out.clear();
            // Back after a loss: whatever the board drove meanwhile, it gets
            // the current word now. (On the first open the first reply's
            // echo decides.)
            outputDue = m_losses.load() > 0;
            m_portOpen = true;
        }

        int w;
        {
            QMutexLocker lock(pMutexIO);
            w = gDataOut;
        }

        // One read of what has arrived, as much as the store takes; the rest
        // waits in the port for the next pass.
        bool lost = false;
        const int64_t avail = line.bytesWaiting();
        if (avail < 0) {
            lost = true;
        } else if (avail > 0) {
            chunk.resize(int(qMin<int64_t>(avail, scanner.space())));
            const LineResult r = line.read(chunk.data(), chunk.size());
            if (r.status == LineStatus::Lost)
                lost = true;
            else if (r.bytes > 0)
                scanner.feed(chunk.constData(), int(r.bytes));
        }

        bool resend = false;
        int inputs = -1;  // only the latest word of the pass is published
        for (const QByteArray& f : scanner.scan()) {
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
        }

        if (!lost) {
            out.dropUnsent();
            if (resend || outputDue) {
                out.append(EncodeHostFrame(IoFrame::SetOutputs, w));
                ++m_outputWrites;
            }
            out.append(poll);
            const LineStatus s = out.flush(write);
            outputDue = out.holds(IoFrame::SetOutputs);
            if (s == LineStatus::Busy)
                ++m_busyPasses;
            lost = (s == LineStatus::Lost);
        }
        ++m_passes;

        if (lost) {
            LOG(WARNING) << "IO board: " << name << " lost: " << line.errorString().toStdString();
            line.close();
            out.clear();
            m_portOpen = false;
            ++m_losses;
        }
        msleep(PassMs);
    }
}
