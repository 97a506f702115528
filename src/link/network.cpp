#include "link/network.h"

#include "base/devicesettings.h"
#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "base/types.h"
#include "link/cntthread.h"
#include "link/linkbodies.h"
#include "link/linkhost.h"
#include "link/paramreport.h"
#include "link/peercheck.h"
#include "link/roireport.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <glog/logging.h>
#include <sys/socket.h>
#include <unistd.h>

CNT_Net* gpNet = nullptr;

namespace {
const char* kRelayScript = "./cnt_net/runNetClient.py";
const char* kWhichSendFile = "./cnt_net/whichsend.config";

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

CNT_Net::Tuning& CNT_Net::tuning()
{
    static Tuning t;
    return t;
}

CNT_Net::CNT_Net(QObject* parent)
    : QTcpServer(parent), m_frameShare(std::make_unique<FrameShare>(DeviceSettings::instance().frameShareKeyPath))
{
    netCard.interfaces = getNewNetCardInfo();
    netCard.hostName = getNetHostName();
    netCard.macs = getNetMac();

    // The link's own look at its switch. A missing "PARAM.db" is not created
    // here; every way of ending with the link off says why in the log.
    QString why;
    const Switch state = readSwitch(tuning().paramBusyMs, &why);
    if (state == Switch::On) {
        openServer();
    } else if (state == Switch::Held) {
        // Another process holds the file (at boot, a copy or a backup): the
        // start is tried again from the event loop, so that the link does not
        // stay off for the day and the start-up does not wait for it.
        LOG(WARNING) << "CNT: PARAM.db is held by another process (" << why.toStdString()
                     << "), the link's start is retried every " << tuning().paramRetryMs << " ms";
        m_heldSince.start();
        m_startRetry = new QTimer(this);
        connect(m_startRetry, &QTimer::timeout, this, &CNT_Net::retryStart);
        m_startRetry->start(tuning().paramRetryMs);
    }
}

CNT_Net::Switch CNT_Net::readSwitch(int busyMs, QString* why)
{
    const QString name = QStringLiteral("isopen");
    Switch state = Switch::Off;
    bool opened = false;
    if (!QFile::exists(QStringLiteral("PARAM.db"))) {
        LOG(WARNING) << "CNT: no PARAM.db, the link stays off";
    } else {
        QSqlDatabase linkDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        linkDb.setDatabaseName(QStringLiteral("PARAM.db"));
        // Another process writing the file is not taken for "off".
        linkDb.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(busyMs, 0)));
        opened = linkDb.open();
        if (!opened) {
            LOG(WARNING) << "CNT: PARAM.db cannot be opened (" << linkDb.lastError().text().toStdString()
                         << "), the link stays off";
        } else {
            QSqlQuery linkQuery(linkDb);
            linkQuery.setForwardOnly(true);
            if (!linkQuery.exec(QStringLiteral("select value from sysparam where name='CntNet'"))) {
                const QSqlError e = linkQuery.lastError();
                bool number = false;
                const int code = e.nativeErrorCode().toInt(&number) & 0xff;
                if (number && (code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */)) {
                    state = Switch::Held;
                    *why = e.text();
                } else {
                    LOG(WARNING) << "CNT: the link switch cannot be read from PARAM.db (" << e.text().toStdString()
                                 << "), the link stays off";
                }
            } else if (!linkQuery.next()) {
                LOG(INFO) << "CNT: PARAM.db holds no link switch, the link stays off";
            } else {
                const QString value = linkQuery.value(0).toString();
                bool number = false;
                const int enabled = value.split(' ', Qt::SkipEmptyParts).value(0).toInt(&number);
                if (!number)
                    LOG(WARNING) << "CNT: link switch \"" << value.toStdString()
                                 << "\" is no number, the link stays off";
                else if (enabled == 0)
                    LOG(INFO) << "CNT: the link is switched off";
                else
                    state = Switch::On;
            }
            linkQuery.clear();
        }
        linkDb.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!opened)
        LOG(INFO) << "ErrorOpen";
    return state;
}

void CNT_Net::retryStart()
{
    // No waiting here: the GUI thread runs the cycle.
    QString why;
    const Switch state = readSwitch(0, &why);
    if (state == Switch::Held) {
        if (++m_retries % std::max(1, 60000 / std::max(tuning().paramRetryMs, 1)) == 0)
            LOG(WARNING) << "CNT: PARAM.db still held after " << m_heldSince.elapsed() / 1000
                         << " s, the link's start is retried";
        return;
    }
    m_startRetry->stop();
    m_startRetry->deleteLater();
    m_startRetry = nullptr;
    LOG(INFO) << "CNT: PARAM.db free again after " << m_heldSince.elapsed() / 1000 << " s"
              << (state == Switch::On ? ", the link starts" : "");
    if (state != Switch::On || !openServer())
        return;
    emit serverOpened();
}

bool CNT_Net::openServer()
{
    QDir().mkpath(QStringLiteral("./cnt_net/data"));
    QFile::remove(QStringLiteral("./cnt_net/chknettimes"));

    const quint16 port = static_cast<quint16>(DeviceSettings::instance().relayPort);
    if (!listen(QHostAddress::LocalHost, port)) {
        // No relay could reach the link: it stays off for the run, as with
        // the switch off, and the relay client is not started.
        LOG(WARNING) << "CNT: cannot listen on port " << port << ": " << errorString().toStdString()
                     << "; the link stays off and the relay client is not started";
        return false;
    }
    LOG(INFO) << "CNT: server is alread open...";

    sendThread = new CNT_Thread(this);
    sendThread->start();

    lastHeard = QDateTime::currentDateTime();
    heartTimer = startTimer(tuning().heartbeatMs);

    InitManualStop();
    InitStatistics();
    serverOpen = true;
    getWhichSend();
    return true;
}

CNT_Net::~CNT_Net()
{
    CNT_FreeShareMemory();
    if (socket)
        socket->disconnect(this);
    delete sendThread; // stops and joins the sender first
    sendThread = nullptr;
    close();
}

void CNT_Net::CNT_ReStart()
{
    const QString command = DeviceSettings::instance().relayStartCommand;
    // The stock relay runs as a script of its own; it is started only when present.
    if (command.contains(QLatin1String("runNetClient.py")) && !QFile::exists(QString::fromLatin1(kRelayScript)))
        return;
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty())
        return;
    bool detached = false;
    if (args.last() == QLatin1String("&")) {
        detached = true;
        args.removeLast();
    } else if (args.last().endsWith('&')) {
        detached = true;
        args.last().chop(1);
    }
    if (args.isEmpty())
        return;
    const QString program = args.takeFirst();
    if (detached)
        SystemActions::startDetached(program, args);
    else
        SystemActions::run(program, args);
}

void CNT_Net::CNT_FirstInit()
{
    if (gpWPara && gpWPara->videoType == 1)
        CNT_AddUseMemory(0, gShowW, gShowH, nullptr);
    if (memInfoReady && sendTimer == 0)
        sendTimer = startTimer(50);
}

void CNT_Net::CNT_AddUseMemory(int id, int width, int height, void* buffer)
{
    m_frameShare->add(id, width, height, buffer, gpWPara ? gpWPara->videoFpsIndex : 0);
    memInfoReady = m_frameShare->ready();
}

void CNT_Net::CNT_SendMemoryInfo()
{
    if (!sendOn(SendMemoryInfo) || memInfoSent || !memInfoReady)
        return;
    LOG(INFO) << "send shared memory info";
    queueMessage(SendMemoryInfo, m_frameShare->announcement());
    memInfoSent = true;
}

void CNT_Net::CNT_UpdateMemory(int id, void* pixels)
{
    if (!connected || !memInfoSent)
        return;
    if (pixels)
        m_frameShare->update(id, static_cast<const uchar*>(pixels), m_frameShare->shareInfo.value(id).width,
                             m_frameShare->shareInfo.value(id).height, m_frameShare->shareInfo.value(id).width * 4);
    else
        m_frameShare->updateRegistered(id);
}

void CNT_Net::CopyTick()
{
    if (!gpWPara || gpWPara->videoType == 0 || gpWPara->cntNetEnable == 0 || !connected || !memInfoSent)
        return;
    if (paramText(&WizardPara::cntNetCard) == "null")
        return;
    // The waits of the whole tick for semaphores the relay holds are bounded together.
    m_frameShare->beginTick();
    if (gpWPara->videoType == 2) {
        const QDateTime now = QDateTime::currentDateTime();
        for (int id : m_frameShare->shareInfo.keys())
            m_frameShare->copyView(id, now);
    } else if (gpWPara->videoType == 1) {
        m_frameShare->update(0, LinkHost::instance().grabScreen());
    }
    m_frameShare->endTick();
}

void CNT_Net::CNT_FreeShareMemory()
{
    m_frameShare->freeAll();
    memInfoReady = false;
}

void CNT_Net::getWhichSend()
{
    QByteArray text;
    QFile f(QString::fromLatin1(kWhichSendFile));
    if (f.exists() && f.open(QIODevice::ReadOnly))
        text = f.readAll();
    whichSend = CNT_ParseWhichSend(text);
}

int CNT_Net::queuedCount() const
{
    if (!sendThread)
        return 0;
    QMutexLocker lock(sendThread->sendMutex);
    return sendQueue.size();
}

qint64 CNT_Net::queuedBytes() const
{
    if (!sendThread)
        return 0;
    QMutexLocker lock(sendThread->sendMutex);
    return queueBytes;
}

void CNT_Net::queueMessage(int type, const QByteArray& body)
{
    if (!sendThread)
        return;
    const QByteArray framed = CNT_Frame(type, body);
    const qint64 maxBytes = tuning().maxQueuedBytes;
    if (framed.size() > maxBytes) {
        LOG(WARNING) << "CNT: message of type " << type << " with " << framed.size()
                     << " bytes exceeds the send queue's " << maxBytes << " bytes, not sent";
        return;
    }
    {
        QMutexLocker lock(sendThread->sendMutex);
        // Nobody has taken the messages for a long time: make room by
        // dropping the oldest ones that are not being written.
        int dropped = 0;
        qint64 droppedBytes = 0;
        const int keep = (!sendQueue.isEmpty() && sendQueue.first().serial == outstanding) ? 1 : 0;
        while (sendQueue.size() > keep
               && (sendQueue.size() >= tuning().maxQueued || queueBytes + framed.size() > maxBytes)) {
            droppedBytes += sendQueue.at(keep).bytes.size();
            queueBytes -= sendQueue.at(keep).bytes.size();
            sendQueue.removeAt(keep);
            ++dropped;
        }
        if (dropped > 0)
            LOG(WARNING) << "CNT: send queue full (" << sendQueue.size() << " messages, " << queueBytes
                         << " bytes), dropped the " << dropped << " oldest (" << droppedBytes << " bytes)";
        sendQueue.append(Queued{nextSerial++, framed});
        queueBytes += framed.size();
    }
    StartSend();
}

void CNT_Net::StartSend()
{
    if (!sendThread)
        return;
    QMutexLocker lock(sendThread->sendMutex);
    sendThread->socket = socket;
    sendThread->ackCond.wakeAll();
}

void CNT_Net::readPending()
{
    // Peek first: with nothing waiting the socket is left alone. Replies and
    // then the end of the stream may wait one behind the other.
    for (int round = 0; round < 4 && socket && socket->bytesAvailable() == 0; ++round) {
        char c;
        const ssize_t n = ::recv(static_cast<int>(socket->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        socket->waitForReadyRead(0); // replies and the end come through the slots
    }
}

void CNT_Net::writeToRelay(quint64 conn, quint64 serial, const QByteArray& bytes)
{
    if (!socket || conn != connection)
        return;
    // A reply that came while this thread was busy may answer the message
    // already: read it before writing the message again.
    readPending();
    if (!socket || conn != connection)
        return;
    {
        QMutexLocker lock(sendThread->sendMutex);
        if (outstanding != serial)
            return;
    }
    // Written without the sender's lock: a write that fails ends the
    // connection at once, and its end (SlotDisConnetced, bytesWritten before
    // it) takes that lock on this same thread. What was looked at above still
    // holds: only this thread answers the message or ends the connection.
    QTcpSocket* s = socket;
    writing = serial;
    s->write(bytes);
    s->flush();
    // Ended during the write, or already marked written by bytesWritten.
    if (s != socket || conn != connection || writing != serial)
        return;
    if (s->bytesToWrite() > 0)
        return; // the rest goes as the relay takes it (bytesWritten)
    writing = 0;
    QMutexLocker lock(sendThread->sendMutex);
    markWritten(serial);
}

void CNT_Net::markWritten(quint64 serial)
{
    if (outstanding != serial)
        return;
    written = serial;
    ackDeadline = QDeadlineTimer(tuning().ackWaitMs);
    sendThread->ackCond.wakeAll();
}

void CNT_Net::acknowledge()
{
    if (!sendThread)
        return;
    QMutexLocker lock(sendThread->sendMutex);
    // Only the message that was written and is waiting may go: a late or
    // repeated acknowledgement must not take one that never went out.
    if (outstanding == 0 || sendQueue.isEmpty() || sendQueue.first().serial != outstanding) {
        LOG(INFO) << "CNT: acknowledgement without a message waiting, ignored";
        return;
    }
    queueBytes -= sendQueue.first().bytes.size();
    sendQueue.removeFirst();
    outstanding = 0;
    written = 0;
    sendCount = 0;
    sendThread->ackCond.wakeAll();
}

void CNT_Net::setConnected(bool on)
{
    connected = on;
    if (sendThread) {
        QMutexLocker lock(sendThread->sendMutex);
        sendThread->ackCond.wakeAll();
    }
}

bool CNT_Net::heldGivesWay() const
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return true;
    return nowMs() - socketHeardMs >= tuning().heartbeatLimitMs;
}

void CNT_Net::incomingConnection(qintptr socketDescriptor)
{
    auto* s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(socketDescriptor)) {
        delete s;
        return;
    }
    const int want = tuning().relayUid >= 0 ? tuning().relayUid : static_cast<int>(geteuid());
    const int uid = LoopbackPeerUid(s->peerPort(), s->localPort());
    if (uid != want) {
        LOG(WARNING) << "CNT: relay connection from port " << s->peerPort() << " of user " << uid
                     << " refused (device runs as " << want << ")";
        s->abort();
        s->deleteLater();
        return;
    }
    if (socket) {
        // The held relay may have closed already (its end not processed
        // yet) or hung: then the new one takes its place.
        readPending();
        if (socket && !heldGivesWay()) {
            // One relay at a time; a live connection stays as it is.
            LOG(INFO) << "CNT: second relay connection refused";
            s->abort();
            s->deleteLater();
            return;
        }
        if (socket) {
            LOG(WARNING) << "CNT: held relay connection "
                         << (socket->state() == QAbstractSocket::ConnectedState ? "silent" : "closing") << " for "
                         << nowMs() - socketHeardMs << " ms, replaced by the new one";
            dropHeld();
        }
    }

    lastHeard = QDateTime::currentDateTime();
    socketHeardMs = nowMs();
    LOG(INFO) << "CNT: new connected";
    socket = s;
    m_replies.clear();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::disconnected, this, &CNT_Net::SlotDisConnetced);
    connect(socket, &QTcpSocket::readyRead, this, &CNT_Net::SlotReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, [this, s] {
        if (s != socket || writing == 0 || s->bytesToWrite() > 0)
            return;
        QMutexLocker lock(sendThread->sendMutex);
        markWritten(writing);
        writing = 0;
    });
    {
        QMutexLocker lock(sendThread->sendMutex);
        static quint64 connections = 0;
        connection = ++connections;
        sendThread->socket = socket;
        sendCount = 0;
        outstanding = 0;
        written = 0;
    }
    setConnected(true);
    if (gpWPara && gpWPara->videoType != 0)
        CNT_SendMemoryInfo();
    StartSend();
}

void CNT_Net::dropHeld()
{
    if (!socket)
        return;
    QTcpSocket* s = socket;
    socket = nullptr;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    {
        QMutexLocker lock(sendThread->sendMutex);
        sendThread->socket = nullptr;
        connection = 0;
        outstanding = 0;
        written = 0;
    }
    writing = 0;
    m_replies.clear();
    memInfoSent = false;
    // A relay that went away holding a semaphore must not block the next copy.
    m_frameShare->release();
    setConnected(false);
}

void CNT_Net::SlotDisConnetced()
{
    auto* s = qobject_cast<QTcpSocket*>(sender());
    if (!s || s != socket)
        return;
    LOG(INFO) << "CNT: has disconnect";
    dropHeld();
}

void CNT_Net::SlotReadyRead()
{
    // Reads of at most the buffer's size; what does not fit is the next read.
    // Every whole reply of a read is acted on, in order; the start of one
    // that has not ended waits for the next.
    if (socket && socket->bytesAvailable() > 0)
        socketHeardMs = nowMs();
    while (socket && socket->bytesAvailable() > 0) {
        QTcpSocket* s = socket;
        const QStringList replies = CNT_ReadReply(s, m_replies);
        DLOG(INFO) << "CNT: read buff";
        if (m_replies.dropped() > 0)
            LOG(WARNING) << "CNT: " << m_replies.dropped() << " bytes from the relay hold no whole reply within "
                         << CNT_ReplyStream::kMaxKept << " bytes, dropped";
        for (const QString& text : replies) {
            ParsingBackBuf(text);
            // What is left of a connection that ended meanwhile is not acted on.
            if (socket != s)
                return;
        }
    }
}

void CNT_Net::ParsingBackBuf(const QString& text)
{
    const CNT_Reply reply = CNT_ParseReply(text);
    switch (reply.kind) {
    case CNT_Reply::Back:
        acknowledge();
        break;
    case CNT_Reply::Heart:
        setConnected(true);
        lastHeard = QDateTime::currentDateTime();
        break;
    case CNT_Reply::Reline:
        setConnected(false);
        if (linkOn()) {
            LOG(INFO) << "(recv info) 'NetClinet' will restart...";
            CNT_ReStart();
        }
        lastHeard = QDateTime::currentDateTime();
        break;
    case CNT_Reply::Session:
        // The product and remind lists go to the link settings dialog; with
        // no dialog listening yet they are dropped.
        if (reply.sessionId == 14 || reply.sessionId == 17)
            emit sessionReply(reply.sessionId, reply.body);
        break;
    case CNT_Reply::Ignored:
        break;
    }
}

void CNT_Net::CheckHeartbeat(qint64 now)
{
    const qint64 d = now - lastHeard.toMSecsSinceEpoch();
    if (d < tuning().heartbeatLimitMs) {
        lastHeard = QDateTime::fromMSecsSinceEpoch(now);
        setConnected(true);
        return;
    }
    setConnected(false);
    if (linkOn()) {
        LOG(INFO) << "(hearttimes timeout) 'NetClinet' will restart...";
        CNT_ReStart();
    }
    lastHeard = QDateTime::fromMSecsSinceEpoch(now);
}

void CNT_Net::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == heartTimer)
        CheckHeartbeat(nowMs());
    else if (event->timerId() == sendTimer)
        CopyTick();
}

void CNT_Net::InitManualStop()
{
    // Starts from a fresh record: after a reset (file deleted) no stop
    // minutes of before remain to be taken off the watched time.
    manualStop = CNT_Path_ManualStop();
    QFile f(QString::fromLatin1(CNT_Path_ManualStop::filePath()));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = f.read(8191);
    f.close();
    if (!manualStop.parse(text))
        return;
    if (!manualStop.valid)
        QFile::remove(QString::fromLatin1(CNT_Path_ManualStop::filePath()));
}

void CNT_Net::CNT_AddNgTimes(int ms)
{
    QMutexLocker lock(&statsMutex);
    statistics.total_stop_alarm_timelen += ms;
    ngTimes.append(ms);
}

qint32 CNT_Net::CNT_AddCycle()
{
    QMutexLocker lock(&statsMutex);
    return TrimmedMeanAlarm(ngTimes);
}

void CNT_Net::ChkandAddStaticticsItem(int camera, int detection, int roi)
{
    QMutexLocker lock(&statsMutex);
    statistics.countAlarm(camera, detection, roi);
}

void CNT_Net::InitStatistics()
{
    QMutexLocker lock(&statsMutex);
    loadStatistics();
}

void CNT_Net::ResetStatistics()
{
    QFile::remove(QString::fromLatin1(CNT_Path_Statistics::filePath()));
    QFile::remove(QString::fromLatin1(CNT_Path_ManualStop::filePath()));
    // The relay client's folders, removed as literal paths.
    for (const char* folder : {"./cnt_net/cnt_alarmimage", "./cnt_net/cnt_tempimage", "./cnt_net/cnt_fail"})
        QDir(QString::fromLatin1(folder)).removeRecursively();
    InitStatistics();
    InitManualStop();
    LOG(INFO) << "CNT: statistics reset";
}

void CNT_Net::loadStatistics()
{
    statistics.reset(nowMs());
    QFile f(QString::fromLatin1(CNT_Path_Statistics::filePath()));
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Read whole: a record of many cameras and ROIs is larger than any buffer.
    const QByteArray text = f.readAll();
    f.close();
    if (statistics.parse(text) == CNT_Path_Statistics::Load::Gap) {
        LOG(WARNING) << "CNT: statistics record incomplete, removed";
        QFile::remove(QString::fromLatin1(CNT_Path_Statistics::filePath()));
    }
}

void CNT_Net::CNT_SendStatistics(const QString& ngImage)
{
    if (!sendOn(SendStatistics))
        return;
    const LinkHost& host = LinkHost::instance();
    StatisticsInputs in;
    in.numCamera = numCamera;
    for (int c = 0; c < 8; ++c) {
        in.allNum[c] = host.allNum(c);
        in.failNum[c] = host.failNum(c);
    }
    in.cycleTenths = host.cycleTime();
    in.productName = paramText(&WizardPara::productName);
    if (gpWPara) {
        in.cavities = gpWPara->productCavities;
        in.productSerial = gpWPara->productSerial;
        in.productPlanned = gpWPara->productPlanned;
    }
    const int state = StatisticsState(host.runState());
    QByteArray body;
    {
        QMutexLocker lock(&statsMutex);
        in.nowMs = nowMs();
        in.stopMinutes = manualStop.stop_check_timelen;
        in.newestAlarmMs = ngTimes.isEmpty() ? 0 : ngTimes.last();
        in.meanAlarmMs = TrimmedMeanAlarm(ngTimes);
        if (!statistics.recompute(in)) {
            LOG(WARNING) << "CNT: statistics record with an entry out of range, discarded";
            QFile::remove(QString::fromLatin1(CNT_Path_Statistics::filePath()));
            loadStatistics();
            return;
        }
        body = statistics.body(deviceId(), state, in.nowMs, ngImage);
    }
    // The record file is written outside the lock; every caller is on the
    // GUI thread, so the files follow one another in order.
    CNT_Path_Statistics::SaveToFile(body.constData(), body.size());
    queueMessage(SendStatistics, body);
}

// ---- senders ----

void CNT_Net::CNT_SendRecord(const QDateTime& time, const QString& operater, const QString& description)
{
    if (sendOn(SendRecord))
        queueMessage(SendRecord, RecordBody(deviceId(), time, operater, description));
}

void CNT_Net::CNT_SendAlarmPic(const QString& path)
{
    if (sendOn(SendAlarmPic))
        queueMessage(SendAlarmPic, path.toUtf8());
}

void CNT_Net::CNT_SendTempPic(const QString& path)
{
    if (sendOn(SendTempPic))
        queueMessage(SendTempPic, path.toUtf8());
}

void CNT_Net::CNT_SendDelTempPic(int camera, int detect, const QString& name)
{
    if (sendOn(SendDelTempPic))
        queueMessage(SendDelTempPic, DelTempPicBody(deviceId(), camera, detect, name, nowMs(), manualStop.operator_id));
}

void CNT_Net::CNT_SendGetProduct()
{
    if (sendOn(SendGetProduct))
        queueMessage(SendGetProduct, {});
}

void CNT_Net::CNT_SendGetRemindList()
{
    if (sendOn(SendGetRemindList))
        queueMessage(SendGetRemindList, {});
}

void CNT_Net::CNT_SendSaveNgVideo(int camera, int isng)
{
    if (!sendOn(SendSaveNgVideo))
        return;
    QByteArray product;
    {
        QMutexLocker lock(&statsMutex);
        product = statistics.product_name;
    }
    queueMessage(SendSaveNgVideo, SaveNgVideoBody(deviceId(), camera, product, isng));
}

void CNT_Net::CNT_SendStatistics_Once(const QList<param_roi>& results, bool ng, int trigger)
{
    if (!sendOn(SendStatisticsOnce))
        return;
    const LinkHost& host = LinkHost::instance();
    StatisticsOnceInputs in;
    in.nowMs = nowMs();
    in.runState = host.runState();
    in.trigger = trigger;
    in.result = ng;
    in.numCamera = numCamera;
    for (int c = 0; c < 8; ++c) {
        in.allNum[c] = host.allNum(c);
        in.failNum[c] = host.failNum(c);
    }
    in.productName = paramText(&WizardPara::productName);
    in.operatorName = paramText(&WizardPara::operatorName);
    if (gpWPara) {
        in.productSerial = gpWPara->productSerial;
        in.productPlanned = gpWPara->productPlanned;
        in.productCavities = gpWPara->productCavities;
    }
    // Its time binds the next lifted alarm.
    bindUtc = in.nowMs;
    queueMessage(SendStatisticsOnce, StatisticsOnceBody(deviceId(), results, in));
}

bool CNT_Net::linkOn() const
{
    return serverOpen && gpWPara && gpWPara->cntNetEnable != 0;
}

void CNT_Net::CNT_SendParam()
{
    if (!sendOn(SendParam) || !gpWPara)
        return;
    ParamReportCounts counts;
    for (int c = 0; c < 8; ++c) {
        counts.all[c] = LinkHost::instance().allNum(c);
        counts.fail[c] = LinkHost::instance().failNum(c);
    }
    queueMessage(SendParam, ParamReportBody(*gpWPara, deviceId(), gLan, gSerialNB, counts));
}

void CNT_Net::CNT_SendROIParam(int camera, int detect)
{
    if (!sendOn(SendROIParam))
        return;
    const CammerSingleton* store = LinkHost::instance().appliedStore(camera);
    if (!store || detect < 0 || detect >= CammerSingleton::kDetections) {
        LOG(WARNING) << "CNT: no ROI store of camera " << camera << " detection " << detect << " to report";
        return;
    }
    queueMessage(SendROIParam, RoiReportBody(deviceId(), *store, detect));
}

void CNT_Net::CNT_SendManualStop()
{
    if (!sendOn(SendManualStop))
        return;
    const int runState = LinkHost::instance().runState();
    manualStop.apply(runState, nowMs(), paramText(&WizardPara::operatorName));
    const QByteArray body = ManualStopBody(deviceId(), ManualStopState(runState), manualStop);
    CNT_Path_ManualStop::SaveToFile(body.constData(), body.size());
    queueMessage(SendManualStop, body);
}

void CNT_Net::CNT_SendTelInfo(int check, int count)
{
    if (sendOn(SendTelInfo))
        queueMessage(SendTelInfo, TelInfoBody(deviceId(), check, count, paramText(&WizardPara::techName),
                                              paramText(&WizardPara::techPhone)));
}

void CNT_Net::CNT_SendCancle()
{
    if (!sendOn(SendCancle))
        return;
    const int code = LinkHost::instance().liftCode();
    queueMessage(SendCancle, CancelBody(deviceId(), bindUtc, nowMs(), code, paramText(&WizardPara::operatorName)));
}

QByteArray CNT_Net::paramText(char (WizardPara::*field)[100])
{
    if (!gpWPara)
        return {};
    const char* t = gpWPara->*field;
    return QByteArray(t, static_cast<int>(strnlen(t, WizardPara::kTextSize)));
}
