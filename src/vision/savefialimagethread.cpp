#include "vision/savefialimagethread.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "link/network.h"
#include "store/wizardpara.h"
#include "vision/resultimages.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutexLocker>
#include <QWaitCondition>

#include <glog/logging.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

unsigned char* gpFailImage[8][8][2] = {};
bool gisSaveFail[8][8][2] = {};
int gPicNumNG = 0;
int gPicNumOK = 0;
SaveFialImageThread* gpSaveFialImageThread = nullptr;

namespace {

// Bytes each buffer was taken for (under pMutexSaveFail).
size_t g_failBytes[8][8][2] = {};
// Requests to keep an NG picture waiting for the operator (under
// pMutexSaveFail), and those asked and not yet done.
bool g_waitRequest[8][8] = {};
std::atomic<int> g_waitOutstanding{0};

// The name ending of a picture kept waiting for the operator.
const QString kWaiting = QStringLiteral(".jpg.waiting");

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

QString ngFolder(int c, int d)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(ResultImages::Folder(c, d, 0)));
}

// Wakes the writer's pauses: a new request, or the end.
QMutex g_wakeLock;
QWaitCondition g_wake;

bool slotValid(int c, int d, int which)
{
    return c >= 0 && c < 8 && d >= 0 && d < 8 && (which == 0 || which == 1);
}

size_t pictureBytes()
{
    return (gImageW > 0 && gImageH > 0) ? size_t(gImageW) * size_t(gImageH) * 4 : 0;
}

// Writes `bytes` as the whole file `file`; true only when every byte was
// taken (a full disk fails the write or the close).
bool writeWhole(const QByteArray& bytes, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

QMutex* saveLock()
{
    CreateGlobalMutexes();
    return pMutexSaveFail;
}

} // namespace

SaveFialImageThread::Tuning& SaveFialImageThread::tuning()
{
    static Tuning t;
    return t;
}

void SaveFialImageThread::Start(int ngLimit, int okLimit)
{
    gPicNumNG = std::clamp(ngLimit, 0, 10000);
    gPicNumOK = std::clamp(okLimit, 0, 10000);
    CreateGlobalMutexes();
    if (gpSaveFialImageThread)
        return;
    gpSaveFialImageThread = new SaveFialImageThread;
    gpSaveFialImageThread->start();
}

SaveFialImageThread::SaveFialImageThread() : QThread(nullptr)
{
    m_encodeBuffer.setBuffer(&m_encoded);
    m_encoder.setDevice(&m_encodeBuffer);
    m_encoder.setFormat("JPG");
}

SaveFialImageThread::~SaveFialImageThread()
{
    m_stop = true;
    {
        QMutexLocker lock(&g_wakeLock);
        g_wake.wakeAll();
    }
    wait();
}

bool SaveFialImageThread::PutFailImage(int camera, int detection, int which, const QImage& picture)
{
    const size_t bytes = pictureBytes();
    if (!slotValid(camera, detection, which) || bytes == 0 || picture.width() != gImageW || picture.height() != gImageH)
        return false;
    const QImage rgb
        = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    QMutex* m = saveLock();
    unsigned char* fresh = nullptr;
    {
        QMutexLocker lock(m);
        if (g_failBytes[camera][detection][which] != bytes) {
            // The buffer is taken outside the lock; a buffer of an older
            // geometry is given up with its request.
            lock.unlock();
            fresh = new (std::nothrow) unsigned char[bytes];
            if (!fresh) {
                LOG(ERROR) << "no memory for the result picture of camera " << camera + 1;
                return false;
            }
            lock.relock();
            delete[] gpFailImage[camera][detection][which];
            gpFailImage[camera][detection][which] = fresh;
            g_failBytes[camera][detection][which] = bytes;
            gisSaveFail[camera][detection][which] = false;
        }
        unsigned char* dst = gpFailImage[camera][detection][which];
        const size_t row = size_t(gImageW) * 4;
        for (int y = 0; y < gImageH; ++y)
            std::memcpy(dst + size_t(y) * row, rgb.constScanLine(y), row);
    }
    return true;
}

QImage SaveFialImageThread::FailImage(int camera, int detection, int which)
{
    const size_t bytes = pictureBytes();
    if (!slotValid(camera, detection, which) || bytes == 0)
        return {};
    QImage out(gImageW, gImageH, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    QMutexLocker lock(saveLock());
    if (!gpFailImage[camera][detection][which] || g_failBytes[camera][detection][which] != bytes)
        return {};
    const size_t row = size_t(gImageW) * 4;
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(out.scanLine(y), gpFailImage[camera][detection][which] + size_t(y) * row, row);
    return out;
}

void SaveFialImageThread::RequestSave(int camera, int detection, int which)
{
    if (!slotValid(camera, detection, which))
        return;
    {
        QMutexLocker lock(saveLock());
        if (!gpFailImage[camera][detection][which])
            return; // nothing was rendered into the slot
        gisSaveFail[camera][detection][which] = true;
    }
    QMutexLocker lock(&g_wakeLock);
    g_wake.wakeAll();
}

void SaveFialImageThread::RequestSavePair(int camera, int detection)
{
    if (!slotValid(camera, detection, 0))
        return;
    {
        QMutexLocker lock(saveLock());
        bool any = false;
        for (int k = 0; k < 2; ++k)
            if (gpFailImage[camera][detection][k]) {
                gisSaveFail[camera][detection][k] = true;
                any = true;
            }
        if (!any)
            return;
    }
    QMutexLocker lock(&g_wakeLock);
    g_wake.wakeAll();
}

bool SaveFialImageThread::SavePending(int camera, int detection, int which)
{
    if (!slotValid(camera, detection, which))
        return false;
    QMutexLocker lock(saveLock());
    return gisSaveFail[camera][detection][which];
}

void SaveFialImageThread::RequestWaiting(int camera, int detection)
{
    // Only what the writer's passes reach, so that an end's wait ends.
    if (!slotValid(camera, detection, 0) || camera >= numCamera || detection >= gDNum)
        return;
    {
        QMutexLocker lock(saveLock());
        if (!gpFailImage[camera][detection][0])
            return; // nothing was rendered into the slot
        if (!g_waitRequest[camera][detection]) {
            g_waitRequest[camera][detection] = true;
            ++g_waitOutstanding;
        }
    }
    QMutexLocker lock(&g_wakeLock);
    g_wake.wakeAll();
}

bool SaveFialImageThread::FlushWaiting(int timeoutMs)
{
    if (g_waitOutstanding.load() == 0)
        return true;
    if (!gpSaveFialImageThread || !gpSaveFialImageThread->isRunning()) {
        LOG(ERROR) << "an alarm stop's result picture waiting for the operator is not kept: no writer runs";
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (g_waitOutstanding.load() > 0) {
        if (waited.elapsed() > timeoutMs) {
            LOG(ERROR) << "an alarm stop's result picture waiting for the operator was not kept within " << timeoutMs
                       << " ms";
            return false;
        }
        {
            QMutexLocker lock(&g_wakeLock);
            g_wake.wakeAll();
        }
        QThread::msleep(5);
    }
    return true;
}

void SaveFialImageThread::ReleaseFailImages()
{
    QMutexLocker lock(saveLock());
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 8; ++d) {
            for (int k = 0; k < 2; ++k) {
                delete[] gpFailImage[c][d][k];
                gpFailImage[c][d][k] = nullptr;
                g_failBytes[c][d][k] = 0;
                gisSaveFail[c][d][k] = false;
            }
            g_waitRequest[c][d] = false;
        }
    g_waitOutstanding = 0;
}

void SaveFialImageThread::pause(int ms)
{
    if (ms <= 0 || m_stop)
        return;
    QMutexLocker lock(&g_wakeLock);
    g_wake.wait(&g_wakeLock, ms);
}

bool SaveFialImageThread::takeBuffer(int c, int d, int k, QMutexLocker<QMutex>& lock)
{
    const size_t bytes = pictureBytes();
    if (!gpFailImage[c][d][k] || g_failBytes[c][d][k] != bytes)
        return false;
    if (m_picture.width() != gImageW || m_picture.height() != gImageH) {
        lock.unlock();
        m_picture = QImage(gImageW, gImageH, QImage::Format_RGB32);
        lock.relock();
        if (!gpFailImage[c][d][k] || g_failBytes[c][d][k] != bytes)
            return false;
    }
    if (m_picture.isNull())
        return false;
    const size_t row = size_t(gImageW) * 4;
    for (int y = 0; y < gImageH; ++y)
        std::memcpy(m_picture.scanLine(y), gpFailImage[c][d][k] + size_t(y) * row, row);
    return true;
}

bool SaveFialImageThread::Pass()
{
    bool wrote = false;
    const int cameras = std::clamp(numCamera, 0, 8);
    const int detections = std::clamp(gDNum, 0, 8);
    QMutex* m = saveLock();
    for (int c = 0; c < cameras && !m_stop; ++c) {
        for (int d = 0; d < detections && !m_stop; ++d) {
            bool ng = false, ok = false, waiting = false;
            {
                QMutexLocker lock(m);
                ng = gisSaveFail[c][d][0];
                ok = gisSaveFail[c][d][1];
                waiting = g_waitRequest[c][d];
            }
            if (!ng && !ok && !waiting)
                continue;
            if (waiting) {
                // An NG picture asked for meanwhile (the lift's) is written
                // in its place below.
                bool taken = false;
                {
                    QMutexLocker lock(m);
                    g_waitRequest[c][d] = false;
                    taken = !gisSaveFail[c][d][0] && takeBuffer(c, d, 0, lock);
                }
                // One kept before for this camera and detection and never
                // lifted (its stop ended without a picture) is an alarm
                // picture all the same.
                if (!m_waiting[c][d].isEmpty() && joinFolder(m_waiting[c][d]))
                    m_waiting[c][d].clear();
                if (taken && gPicNumNG > 0) {
                    writeWaiting(c, d);
                    wrote = true;
                }
                --g_waitOutstanding;
            }
            for (int k = 0; k < 2 && !m_stop; ++k) {
                {
                    QMutexLocker lock(m);
                    if (!gisSaveFail[c][d][k])
                        continue;
                    gisSaveFail[c][d][k] = false;
                    if (!takeBuffer(c, d, k, lock))
                        continue;
                }
                const int target = ResultImages::TargetFolder(k, ng);
                const int limit = target == 0 ? gPicNumNG : gPicNumOK;
                if (limit <= 0)
                    continue;
                writePicture(c, d, target, k == 0);
                wrote = true;
                pause(k == 0 && ng && ok ? tuning().afterPairMs : tuning().afterImageMs);
            }
        }
    }
    return wrote;
}

bool SaveFialImageThread::encode()
{
    // The encoded bytes go into the buffer of the last picture (its room is
    // kept), through the same encoder.
    m_encoded.resize(0);
    if (!m_encodeBuffer.isOpen() && !m_encodeBuffer.open(QIODevice::WriteOnly))
        return false;
    m_encodeBuffer.seek(0);
    return m_encoder.write(m_picture) && !m_encoded.isEmpty();
}

void SaveFialImageThread::writePicture(int c, int d, int target, bool ngPicture)
{
    const int limit = target == 0 ? gPicNumNG : gPicNumOK;
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(ResultImages::Folder(c, d, target)));
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);

    // One listing of the folder, before the write: a picture is written
    // beside its name and renamed once whole, and one left behind by an end
    // in the middle of a write goes now; the pictures it lists are the ones
    // the folder's limit counts once the new one is in place.
    if (!m_folder.list(folder))
        LOG(WARNING) << "result folder not readable: " << folder.toStdString();
    for (int i = 0; i < m_folder.leftoverCount(); ++i) {
        const char* leftover = m_folder.leftoverPath(i);
        if (std::remove(leftover) != 0)
            LOG(WARNING) << "partial result picture not deleted: " << leftover;
    }

    const QString path = ResultImages::FreePath(folder, ResultImages::Stem(QDateTime::currentDateTime()), exists);
    const QString temp = path + QStringLiteral(".tmp");
    if (tuning().beforeWrite)
        tuning().beforeWrite(path);
    // The lift's NG picture takes the place of the one kept waiting: first
    // its content, then its name, so that one of the two is there at every
    // moment, never both.
    QString& waiting = m_waiting[c][d];
    const bool lifting = ngPicture && target == 0 && !waiting.isEmpty();
    const QString placed = lifting ? waiting : path;
    if (!encode() || !writeWhole(m_encoded, temp)
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(placed).constData()) != 0) {
        // Nothing on disk and the old pictures kept: the link is not told
        // of a file it cannot fetch.
        QFile::remove(temp);
        LOG(ERROR) << "result picture not written: " << path.toStdString();
        return;
    }
    if (lifting) {
        if (std::rename(QFile::encodeName(waiting).constData(), QFile::encodeName(path).constData()) != 0) {
            LOG(ERROR) << "result picture of a lifted alarm stop stays as " << waiting.toStdString() << " ("
                       << std::strerror(errno) << "); it joins its folder at the next start";
            return;
        }
        waiting.clear();
    }

    // The folder back to its limit, the oldest first, now that the new one
    // is in place: it comes first, whatever times the others carry.
    const int listed = m_folder.pictureCount();
    for (int i = ResultImages::FirstVictim(listed + 1, limit + 1); i <= listed; ++i) {
        if (i == 0)
            continue;
        const char* victim = m_folder.picturePath(i - 1);
        if (std::remove(victim) != 0)
            LOG(WARNING) << "result picture not deleted: " << victim;
    }
    ++m_written;

    // Only an NG folder's pictures are alarm pictures for the data system;
    // an OK picture is kept on the panel and reported to no one.
    if (target == 0)
        report(path);
}

void SaveFialImageThread::writeWaiting(int c, int d)
{
    const QString folder = ngFolder(c, d);
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    const ResultImages::Stamp stamp = ResultImages::NotLiftedStamp();
    ResultImages::DrawStamp(m_picture, LanStr(stamp.heading) + LanStr(stamp.decision), ResultImages::TopLine(gShowW));
    const QString path
        = ResultImages::FreePath(folder, ResultImages::Stem(QDateTime::currentDateTime()),
                                 [](const QString& p) { return exists(p) || exists(p.chopped(4) + kWaiting); });
    const QString temp = path + QStringLiteral(".tmp");
    const QString waiting = path.chopped(4) + kWaiting;
    if (tuning().beforeWrite)
        tuning().beforeWrite(waiting);
    if (!encode() || !writeWhole(m_encoded, temp)
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(waiting).constData()) != 0) {
        QFile::remove(temp);
        LOG(ERROR) << "result picture waiting for the operator not written: " << waiting.toStdString();
        return;
    }
    m_waiting[c][d] = waiting;
}

bool SaveFialImageThread::joinFolder(const QString& waiting)
{
    const QFileInfo info(waiting);
    const QString stem = info.fileName().chopped(kWaiting.size());
    const QString path = ResultImages::FreePath(info.absolutePath(), stem, exists);
    if (std::rename(QFile::encodeName(waiting).constData(), QFile::encodeName(path).constData()) != 0) {
        LOG(ERROR) << "result picture of an alarm stop that was not lifted, " << waiting.toStdString()
                   << ", cannot join its folder (" << std::strerror(errno) << ")";
        return false;
    }
    LOG(WARNING) << "result picture of an alarm stop that was not lifted kept as " << path.toStdString()
                 << "; reported once the link is connected";
    m_unreported << path;
    return true;
}

void SaveFialImageThread::TakeWaiting()
{
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 8; ++d) {
            const QString folder = ngFolder(c, d);
            const QStringList names
                = QDir(folder).entryList(QStringList{QLatin1Char('*') + kWaiting}, QDir::Files, QDir::Name);
            for (const QString& name : names)
                joinFolder(folder + QLatin1Char('/') + name);
        }
}

void SaveFialImageThread::report(const QString& path)
{
    if (!WizardPara::linkEnabledForThreads() || !gpNet || !gpNet->serverOpen || !gpNet->connected)
        return;
    const QString root = QDir::cleanPath(QDir::currentPath());
    QString relative = path;
    if (relative.startsWith(root + QLatin1Char('/')))
        relative = QLatin1Char('.') + relative.mid(root.size());
    // The reports are made on the link's own thread: the statistics are
    // worked out, stored and framed there, and every message's bytes are
    // taken and let go by the threads of the link, not this one.
    CNT_Net* net = gpNet;
    QMetaObject::invokeMethod(
        net,
        [net, path, relative] {
            net->CNT_SendAlarmPic(path);
            net->CNT_SendStatistics(relative);
        },
        Qt::AutoConnection);
}

void SaveFialImageThread::reportJoined()
{
    if (m_unreported.isEmpty())
        return;
    // As every alarm picture: not reported while the link is off; waited
    // for while it is on and its relay not yet connected.
    if (!WizardPara::linkEnabledForThreads()) {
        m_unreported.clear();
        return;
    }
    if (!gpNet || !gpNet->serverOpen || !gpNet->connected)
        return;
    for (const QString& path : std::as_const(m_unreported))
        report(path);
    m_unreported.clear();
}

void SaveFialImageThread::run()
{
    TakeWaiting();
    while (!m_stop) {
        Pass();
        reportJoined();
        pause(tuning().idleMs);
    }
}
