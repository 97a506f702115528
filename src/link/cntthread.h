#pragma once
// The link's sender: writes the queued messages one at a time and waits for
// the relay's acknowledgement of each (stop and wait). The bytes are handed
// to the socket's own thread for writing, so this thread never touches the
// socket and no caller ever waits for it; the wait for the answer starts when
// that thread has written them.

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class CNT_Net;
class QTcpSocket;

class CNT_Thread : public QThread
{
public:
    explicit CNT_Thread(CNT_Net* owner);
    ~CNT_Thread() override;

    // Guards the owner's queue, its write count and outstanding message, and
    // the socket below.
    QMutex* sendMutex;
    // The connection the sender writes to (null when none). Never used from
    // this thread; it only tells whether and where to write.
    QTcpSocket* socket = nullptr;
    CNT_Net* owner;
    // Woken by an acknowledgement, a new message, a connection change and stop.
    QWaitCondition ackCond;

    // Ends the loop (the owner's destructor).
    void stop();

protected:
    void run() override;

private:
    bool m_stop = false;
};
