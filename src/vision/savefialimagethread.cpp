#include "vision/savefialimagethread.h"

#include "base/globals.h"
#include "link/network.h"
#include "store/wizardpara.h"
#include "vision/resultimages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutexLocker>
#include <QWaitCondition>

#include <glog/logging.h>

#include <algorithm>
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

void SaveFialImageThread::ReleaseFailImages()
{
    QMutexLocker lock(saveLock());
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 8; ++d)
            for (int k = 0; k < 2; ++k) {
                delete[] gpFailImage[c][d][k];
                gpFailImage[c][d][k] = nullptr;
                g_failBytes[c][d][k] = 0;
                gisSaveFail[c][d][k] = false;
            }
}

void SaveFialImageThread::pause(int ms)
{
    if (ms <= 0 || m_stop)
        return;
    QMutexLocker lock(&g_wakeLock);
    g_wake.wait(&g_wakeLock, ms);
}

bool SaveFialImageThread::Pass()
{
    bool wrote = false;
    const int cameras = std::clamp(numCamera, 0, 8);
    const int detections = std::clamp(gDNum, 0, 8);
    QMutex* m = saveLock();
    for (int c = 0; c < cameras && !m_stop; ++c) {
        for (int d = 0; d < detections && !m_stop; ++d) {
            bool ng = false, ok = false;
            {
                QMutexLocker lock(m);
                ng = gisSaveFail[c][d][0];
                ok = gisSaveFail[c][d][1];
            }
            if (!ng && !ok)
                continue;
            for (int k = 0; k < 2 && !m_stop; ++k) {
                const size_t bytes = pictureBytes();
                {
                    QMutexLocker lock(m);
                    if (!gisSaveFail[c][d][k])
                        continue;
                    gisSaveFail[c][d][k] = false;
                    if (!gpFailImage[c][d][k] || g_failBytes[c][d][k] != bytes)
                        continue;
                    if (m_picture.width() != gImageW || m_picture.height() != gImageH) {
                        lock.unlock();
                        m_picture = QImage(gImageW, gImageH, QImage::Format_RGB32);
                        lock.relock();
                    }
                    if (m_picture.isNull())
                        continue;
                    const size_t row = size_t(gImageW) * 4;
                    for (int y = 0; y < gImageH; ++y)
                        std::memcpy(m_picture.scanLine(y), gpFailImage[c][d][k] + size_t(y) * row, row);
                }
                const int target = ResultImages::TargetFolder(k, ng);
                const int limit = target == 0 ? gPicNumNG : gPicNumOK;
                if (limit <= 0)
                    continue;
                writePicture(c, d, target);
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

void SaveFialImageThread::writePicture(int c, int d, int target)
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

    const QString path = ResultImages::FreePath(folder, ResultImages::Stem(QDateTime::currentDateTime()),
                                                [](const QString& p) { return QFileInfo::exists(p); });
    const QString temp = path + QStringLiteral(".tmp");
    if (tuning().beforeWrite)
        tuning().beforeWrite(path);
    if (!encode() || !writeWhole(m_encoded, temp)
        || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        // Nothing on disk and the old pictures kept: the link is not told
        // of a file it cannot fetch.
        QFile::remove(temp);
        LOG(ERROR) << "result picture not written: " << path.toStdString();
        return;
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
    if (target != 0)
        return;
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

void SaveFialImageThread::run()
{
    while (!m_stop) {
        Pass();
        pause(tuning().idleMs);
    }
}
