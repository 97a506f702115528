#include "link/cntthread.h"

#include "link/network.h"

#include <QDeadlineTimer>
#include <glog/logging.h>

CNT_Thread::CNT_Thread(CNT_Net* owner) : sendMutex(new QMutex), owner(owner) {}

CNT_Thread::~CNT_Thread()
{
    stop();
    wait();
    delete sendMutex;
}

void CNT_Thread::stop()
{
    QMutexLocker lock(sendMutex);
    m_stop = true;
    ackCond.wakeAll();
}

void CNT_Thread::run()
{
    QMutexLocker lock(sendMutex);
    quint64 current = 0;
    while (!m_stop) {
        if (!owner->connected || !socket || owner->sendQueue.isEmpty()) {
            // Nothing to write: wait for a message or a connection (and look
            // again now and then for a change of the connected flag).
            ackCond.wait(sendMutex, 1000);
            continue;
        }
        const CNT_Net::Queued head = owner->sendQueue.first();
        if (head.serial != current) {
            current = head.serial;
            owner->sendCount = 0;
        }
        if (owner->sendCount >= 2) {
            LOG(INFO) << "CNT: no acknowledgement, message dropped";
            owner->queueBytes -= owner->sendQueue.first().bytes.size();
            owner->sendQueue.removeFirst();
            owner->outstanding = 0;
            owner->written = 0;
            owner->sendCount = 0;
            continue;
        }
        const quint64 conn = owner->connection;
        owner->outstanding = head.serial;
        owner->written = 0;
        lock.unlock();

        CNT_Net* o = owner;
        const QByteArray bytes = head.bytes;
        const quint64 serial = head.serial;
        QMetaObject::invokeMethod(o, [o, conn, serial, bytes] { o->writeToRelay(conn, serial, bytes); },
                                  Qt::QueuedConnection);
        if (CNT_Net::tuning().ackWaitStartDelayMs > 0)
            msleep(static_cast<unsigned long>(CNT_Net::tuning().ackWaitStartDelayMs));

        lock.relock();
        // The answer is a state, not a wake-up: an acknowledgement that came
        // before this wait began has already cleared `outstanding`.
        auto waiting = [&] { return !m_stop && owner->outstanding == serial && owner->connection == conn; };
        // The wait for the answer starts once the socket's thread has written
        // the message, however long that thread was busy.
        while (waiting() && owner->written != serial)
            ackCond.wait(sendMutex, 1000);
        while (waiting() && !owner->ackDeadline.hasExpired())
            ackCond.wait(sendMutex, owner->ackDeadline);
        if (owner->outstanding == serial && owner->connection == conn && owner->written == serial)
            ++owner->sendCount;
        // Acknowledged: the head is gone and the next one starts afresh.
        // Connection lost or replaced: the message goes out again on the next one.
    }
}
