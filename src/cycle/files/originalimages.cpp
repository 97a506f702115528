/*
 * Copies raw frames into images on the caller's thread and writes them on a second one. keep()
 * queues a job and wakes loop(), which writes the jobs in order. m_mutex guards queue, index and
 * flags, and is released during pixel copies and disk writes.
 */
#include "cycle/files/originalimages.h"

#include <QDir>
#include <QFileInfo>
#include <QVector>

#include <glog/logging.h>

#include <cstring>

// m_thread is declared last in the class, so the mutex, queue and flags exist before loop() uses
// them.
OriginalImages::OriginalImages() : m_thread([this] { loop(); }) {}

OriginalImages::~OriginalImages()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

QString OriginalImages::fileName(int c, int s, int index)
{
    return QStringLiteral("./originalimage//cammer%1%2//template%3.bmp").arg(c + 1).arg(s + 1).arg(index);
}

QImage OriginalImages::picture(const unsigned char* frame, int w, int h, bool colour)
{
    if (!frame || w <= 0 || h <= 0)
        return {};
    QImage img(w, h, colour ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (img.isNull())
        return img;
    // Frame rows are packed, but QImage pads scan lines to 4 bytes: a gray row of 5 pixels fills 5
    // of 8 bytes, so rows are copied one by one.
    const size_t row = size_t(w) * (colour ? 4 : 1);
    for (int y = 0; y < h; ++y)
        std::memcpy(img.scanLine(y), frame + size_t(y) * row, row);
    if (!colour) {
        QVector<QRgb> gray(256);
        for (int i = 0; i < 256; ++i)
            gray[i] = qRgb(i, i, i);
        img.setColorTable(gray);
    }
    return img;
}

bool OriginalImages::keep(int c, int s, const unsigned char* frame, int w, int h, bool colour)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_index >= kLimit)
        return false;
    if (int(m_jobs.size()) >= kQueued) {
        lock.unlock();
        LOG(WARNING) << "raw frame of camera " << c + 1 << " not kept: the writer is behind";
        return false;
    }
    lock.unlock();
    QImage img = picture(frame, w, h, colour);
    if (img.isNull())
        return false;
    lock.lock();
    m_jobs.push_back({fileName(c, s, m_index++), std::move(img)});
    lock.unlock();
    m_wake.notify_one();
    return true;
}

int OriginalImages::nextIndex() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_index;
}

void OriginalImages::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void OriginalImages::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // A stop takes effect only once the queue is empty, so the destructor's join waits for the
        // queued frames.
        if (m_jobs.empty())
            return; // stopped with nothing left
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before unlocking: the queue may already be empty while this job is still being
        // written, and flush() has to wait for it.
        m_busy = true;
        lock.unlock();
        QDir().mkpath(QFileInfo(job.file).path());
        if (!job.image.save(job.file, "BMP"))
            LOG(ERROR) << "raw frame not written: " << job.file.toStdString();
        lock.lock();
        m_busy = false;
        m_done.notify_all();
    }
}
