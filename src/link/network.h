#pragma once
// The data-system link server (single instance gpNet): a TCP server on
// 127.0.0.1 for the one local relay client, the send queue with its sender
// thread, the relay's replies, the heartbeat and the relay restart.

#include "link/frameshare.h"
#include "link/linkprotocol.h"
#include "link/manualstop.h"
#include "link/netcard.h"
#include "link/statistics.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QVector>
#include <atomic>
#include <memory>

struct param_roi;
class WizardPara;
class CNT_Thread;
class QTcpSocket;
class QTimer;

class CNT_Net : public QTcpServer
{
    Q_OBJECT
public:
    // Times of the link. Tests shorten them; the defaults are the device's.
    struct Tuning {
        int ackWaitMs = 5000;                // wait for each acknowledgement
        int heartbeatMs = 60000;             // liveness check period
        int heartbeatLimitMs = 59001;        // silence from which the relay counts as lost
        int ackWaitStartDelayMs = 0;         // pause between handing a write over and waiting (tests)
        int relayUid = -1;                   // user the relay must run as; -1: this process's user
        int maxQueued = 20000;               // messages kept while no relay takes them
        qint64 maxQueuedBytes = 128LL << 20; // bytes of the messages kept
        int paramBusyMs = 1000;              // first look at PARAM.db: wait while another process writes it
        int paramRetryMs = 2000;             // then the start is tried again this often, without waiting
    };
    static Tuning& tuning();

    explicit CNT_Net(QObject* parent = nullptr);
    ~CNT_Net() override;

    NetCard netCard;
    NetCard netCardBak;
    bool serverOpen = false;
    std::atomic<bool> connected{false};
    bool memInfoSent = false;
    bool memInfoReady = false;
    QDateTime lastHeard;
    QVector<qint32> ngTimes;
    bool serverInfoChanged = false;
    qint64 bindUtc = 0;
    CNT_Path_ManualStop manualStop;
    CNT_Path_Statistics statistics;
    QMap<int, bool> whichSend;

    // Start-up of the frame share (the screen as a source when so set, the
    // copy timer) and the relay client.
    void CNT_FirstInit();
    static void CNT_ReStart();

    // Frame sources for the relay (registered by the camera views with their
    // 32-bit display buffer of width x height, and the screen with null).
    void CNT_AddUseMemory(int id, int width, int height, void* buffer);
    // The announcement of the sources (type 9), once per connection.
    void CNT_SendMemoryInfo();
    // Copies one 32-bit frame of source id (null: its registered buffer).
    void CNT_UpdateMemory(int id, void* pixels);
    void CNT_FreeShareMemory();
    // One copy tick of the frame timer.
    void CopyTick();
    FrameShare& frameShare() { return *m_frameShare; }

    // Senders, one per message type; each queues its message and returns at once.
    void CNT_SendRecord(const QDateTime& time, const QString& operater, const QString& description);
    void CNT_SendParam();
    void CNT_SendROIParam(int camera, int detect);
    void CNT_SendTempPic(const QString& path);
    void CNT_SendAlarmPic(const QString& path);
    void CNT_SendDelTempPic(int camera, int detect, const QString& name);
    // Production statistics (type 7): recomputed, stored in the record file
    // and queued. GUI thread (the result-image thread hands its reports
    // over to it).
    void CNT_SendStatistics(const QString& ngImage);
    void CNT_SendManualStop();
    void CNT_SendStatistics_Once(const QList<param_roi>& list, bool ng, int trigger);
    void CNT_SendSaveNgVideo(int camera, int isng);
    void CNT_SendTelInfo(int check, int count);
    void CNT_SendGetProduct();
    void CNT_SendGetRemindList();
    void CNT_SendCancle();

    // Statistics of alarms, kept for the production statistics.
    void ChkandAddStaticticsItem(int camera, int detection, int roi);
    void CNT_AddNgTimes(int ms);
    qint32 CNT_AddCycle();
    // Resets the statistics record and loads it from its file.
    void InitStatistics();
    // The settings dialog's reset: the statistics and stop records and the
    // relay's image folders go, counting starts afresh.
    void ResetStatistics();

    // The stop record from its file.
    void InitManualStop();

    // Per-type switches from "./cnt_net/whichsend.config".
    void getWhichSend();
    // Hands the connection to the sender and wakes it.
    void StartSend();
    // Interprets one reply of the relay.
    void ParsingBackBuf(const QString& text);
    // The liveness check of one heartbeat tick at `nowMs` (ms since 1970 UTC).
    void CheckHeartbeat(qint64 nowMs);

    // Network snapshot readers.
    static QMap<QString, QStringList> getNewNetCardInfo() { return ReadNetCardInterfaces(); }
    static QMap<QString, QString> getNetMac() { return ReadNetCardMacs(); }
    static QString getNetHostName() { return ReadNetHostName(); }

    // Messages waiting for the relay and their bytes (tests and the log).
    int queuedCount() const;
    qint64 queuedBytes() const;

signals:
    // The server opened late: PARAM.db was held by another process when the
    // link was made (the program then starts the relay and the frame share).
    void serverOpened();
    // A reply of the relay to a list request ("SessionId" 14 products, 17
    // reminders) with its body; the link settings dialog listens once it exists.
    void sessionReply(int sessionId, const QString& body);

public slots:
    void SlotDisConnetced();
    void SlotReadyRead();

protected:
    void timerEvent(QTimerEvent* event) override;
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class CNT_Thread;
    // The link switch as "PARAM.db" holds it; Held: another process holds
    // the file (`why` says how), so nothing is known yet.
    enum class Switch { Off, On, Held };
    Switch readSwitch(int busyMs, QString* why);
    // Listens for the relay and starts the sender and the heartbeat; false
    // (and the link off) when the port cannot be listened on.
    bool openServer();
    // One more look at the switch while the start waits for PARAM.db.
    void retryStart();
    struct Queued {
        quint64 serial;
        QByteArray bytes;
    };

    // Frames the body and appends it to the queue (the senders look at the type's switch).
    void queueMessage(int type, const QByteArray& body);
    bool sendOn(int type) const { return whichSend.value(type, true); }
    QString deviceId() const { return netCard.hostName; }
    // On the socket's thread: writes one message handed over by the sender.
    void writeToRelay(quint64 connection, quint64 serial, const QByteArray& bytes);
    // The statistics record's own reset and load; `statsMutex` held.
    void loadStatistics();
    // Under the sender's mutex: the outstanding message has left for the
    // kernel; its acknowledgement wait starts now.
    void markWritten(quint64 serial);
    // A held connection that may give way to a new one: silent past the
    // heartbeat limit, or already closed by the relay.
    bool heldGivesWay() const;
    // Lets go of the held connection (the outstanding message goes out again
    // on the next one).
    void dropHeld();
    // Reads what the relay has sent and is not processed yet.
    void readPending();
    // From the reply parser: the acknowledgement of the outstanding message.
    void acknowledge();
    void setConnected(bool on);
    // The link switch of the applied parameters, while the server is open.
    bool linkOn() const;
    // A text field of the applied parameters as its UTF-8 bytes (empty before they are loaded).
    static QByteArray paramText(char (WizardPara::*field)[100]);

    // Keeps `statistics` and `ngTimes` to one thread at a time; never held
    // while queueing or writing a file.
    QMutex statsMutex;
    int heartTimer = 0; // the liveness check's timer, 0 none
    int sendTimer = 0;  // the frame copy timer ("send_timer"), 0 none
    std::unique_ptr<FrameShare> m_frameShare;
    QTcpSocket* socket = nullptr;
    CNT_Thread* sendThread = nullptr;
    // Guarded by the sender's mutex:
    QList<Queued> sendQueue;
    int sendCount = 0;
    quint64 nextSerial = 1;
    quint64 outstanding = 0;    // serial of the message written and not yet answered, 0 none
    quint64 connection = 0;     // number of the current relay connection, 0 none
    quint64 written = 0;        // serial of the outstanding message once it has been written
    QDeadlineTimer ackDeadline; // end of the acknowledgement wait of `written`
    qint64 queueBytes = 0;      // bytes held in sendQueue
    // GUI thread only:
    QTimer* m_startRetry = nullptr; // while the start waits for PARAM.db
    QElapsedTimer m_heldSince;
    int m_retries = 0;
    quint64 writing = 0;       // serial handed to the socket and not all written yet
    CNT_ReplyStream m_replies; // what the held relay has sent and is no whole reply yet
    qint64 socketHeardMs = 0;  // last bytes from the held relay, ms since 1970 UTC
};

extern CNT_Net* gpNet;
