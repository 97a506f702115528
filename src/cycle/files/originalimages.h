#pragma once
// Raw frames kept as test images: while the main window's saveOriginals is
// set, every inspected working frame is written as
// "./originalimage//cammer<c+1><s+1>//template<index>.bmp" (32-bit RGB for a
// colour frame, else 8 bits with the gray table). One index counts over all
// cameras and detections; after the 200th frame nothing more is kept.
//
// The GUI thread only copies the frame; a writer thread of its own encodes
// and writes it. At most kQueued frames wait: a frame that finds the queue
// full is not kept (logged) and takes no index, so the GUI thread never waits
// for the disk.

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class OriginalImages
{
public:
    static constexpr int kLimit = 200;
    static constexpr int kQueued = 8;

    OriginalImages();
    ~OriginalImages();
    OriginalImages(const OriginalImages&) = delete;
    OriginalImages& operator=(const OriginalImages&) = delete;

    // File of frame `index` of camera c, slot s.
    static QString fileName(int c, int s, int index);
    // The picture of a working buffer: w x h, 4 bytes per pixel (colour) or 1.
    static QImage picture(const unsigned char* frame, int w, int h, bool colour);

    // Queues the frame; false when it is not kept (limit reached, queue full,
    // no frame).
    bool keep(int c, int s, const unsigned char* frame, int w, int h, bool colour);
    int nextIndex() const;
    // Waits until every queued frame is written (tests, the end of a run).
    void flush();

private:
    struct Job {
        QString file;
        QImage image;
    };
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    int m_index = 0;
    std::thread m_thread;
};
