#include "io/iothread.h"

#include "base/devicesettings.h"
#include "base/globals.h"
#include "io/ioframe.h"

#include <QMutexLocker>
#include <QSerialPort>

#include <glog/logging.h>

int gDataIn = 0;
int gDataOut = 0;
int gisCOM = 0;

namespace {
// Output bytes that may wait in the port before they are thrown away: a line
// that takes nothing (a peer that does not read) must not grow the buffer.
constexpr qint64 MaxQueuedOutput = 1024;

bool OpenPort(QSerialPort& port)
{
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.setBaudRate(QSerialPort::Baud115200);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return true;
}
} // namespace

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
    // The port lives in this thread, which has no event loop: all I/O uses
    // the blocking wait calls.
    QSerialPort port;
    port.setPortName(m_portName);
    bool lost = false;
    QObject::connect(&port, &QSerialPort::errorOccurred, [&lost](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError)
            lost = true;
    });

    FrameScanner scanner(IoFrame::BoardLength);
    QByteArray chunk;
    const QByteArray poll = EncodeHostFrame(IoFrame::Poll, 0);
    bool failureLogged = false;

    while (!isInterruptionRequested()) {
        if (!port.isOpen()) {
            if (!OpenPort(port)) {
                if (!failureLogged) {
                    LOG(WARNING) << "IO board: cannot open " << port.portName().toStdString() << ": "
                                 << port.errorString().toStdString() << " (retrying)";
                    failureLogged = true;
                }
                for (int t = 0; t < OpenRetryMs && !isInterruptionRequested(); t += 10)
                    msleep(10);
                continue;
            }
            LOG(INFO) << "IO board: " << port.portName().toStdString() << " open";
            failureLogged = false;
            lost = false;
            m_portOpen = true;
        }

        int w;
        {
            QMutexLocker lock(pMutexIO);
            w = gDataOut;
        }

        // One read of what has arrived, as much as the store takes; the rest
        // waits in the port for the next pass.
        port.waitForReadyRead(0);
        const qint64 avail = port.bytesAvailable();
        if (avail > 0) {
            chunk.resize(int(qMin<qint64>(avail, scanner.space())));
            const qint64 got = port.read(chunk.data(), chunk.size());
            if (got > 0)
                scanner.feed(chunk.constData(), int(got));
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
            QMutexLocker lock(pMutexIO);
            gDataIn = inputs;
        }

        if (port.bytesToWrite() > MaxQueuedOutput)
            port.clear(QSerialPort::Output);
        if (resend) {
            port.write(EncodeHostFrame(IoFrame::SetOutputs, w));
            ++m_outputWrites;
        }
        port.write(poll);
        port.waitForBytesWritten(PassMs);
        ++m_passes;

        if (lost) {
            LOG(WARNING) << "IO board: " << port.portName().toStdString() << " lost: "
                         << port.errorString().toStdString();
            port.close();
            port.clearError();
            m_portOpen = false;
        }
        msleep(PassMs);
    }
}
