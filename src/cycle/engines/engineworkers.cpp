#include "cycle/engines/engineworkers.h"

#include "base/globals.h"
#include "cycle/engines/workerpool.h"
#include "vision/cammerrecongnize.h"

#include <opencv2/core.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// OpenCV's thread count from before parallel detections set it to one; -1
// while it is not lowered. Only the detecting thread touches it.
int gThreadsBefore = -1;

// OpenCV runs single-threaded inside the workers. The count is set down once
// and stays so while detections run in parallel: setting it rebuilds
// OpenCV's thread pool, and a pool rebuilt on every detection keeps a few kB
// for good each time the calling thread uses it in between.
void lowerThreads()
{
    if (gThreadsBefore >= 0)
        return;
    gThreadsBefore = cv::getNumThreads();
    cv::setNumThreads(1);
}

void restoreThreads()
{
    if (gThreadsBefore < 0)
        return;
    cv::setNumThreads(gThreadsBefore);
    gThreadsBefore = -1;
}

// The engines' workers, for the program's life.
WorkerPool& pool()
{
    static WorkerPool p;
    return p;
}

// What a part of a detection wrote while it ran on a worker.
struct Captured {
    QList<param_roi> rois;
    QStringList records;
};

// One camera's share of a parallel detection: its groups of regions, those
// not yet taken, and what its job wrote.
struct CameraWork {
    CammerRecong* engine = nullptr;
    Captured positioning; // ShapeMatch and beginRun
    Captured inspecting;  // the groups the job inspected, of any camera
    std::vector<std::vector<int>> groups;
    std::deque<size_t> left;
};

// The cameras' groups of regions, handed out under one lock: a worker
// takes its own camera's groups first, in their order, and then helps the
// others from the back of their lists, so a camera whose worker runs slow
// does not hold up the whole detection. A group is one region unless
// regions overlap too much (CammerRecong::beginRun).
class GroupQueue
{
public:
    explicit GroupQueue(std::vector<CameraWork>& cams) : m_cams(cams) {}

    // Camera i's groups are there to take.
    void publish(size_t i)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            CameraWork& c = m_cams[i];
            for (size_t g = 0; g < c.groups.size(); ++g)
                c.left.push_back(g);
            ++m_published;
        }
        m_more.notify_all();
    }

    // The next group for camera i's worker: false when every camera's groups
    // are published and taken.
    bool take(size_t i, size_t* camera, size_t* group)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            const size_t n = m_cams.size();
            for (size_t k = 0; k < n; ++k) {
                CameraWork& c = m_cams[(i + k) % n];
                if (c.left.empty())
                    continue;
                *camera = (i + k) % n;
                if (k == 0) {
                    *group = c.left.front();
                    c.left.pop_front();
                } else {
                    *group = c.left.back();
                    c.left.pop_back();
                }
                return true;
            }
            if (m_published == n)
                return false;
            m_more.wait(lock);
        }
    }

private:
    std::vector<CameraWork>& m_cams;
    std::mutex m_lock;
    std::condition_variable m_more;
    size_t m_published = 0;
};

// Scratch of the inspecting jobs, job by job; only the detecting thread
// hands it out.
std::vector<CammerRecong::Scratch>& scratchOfJobs()
{
    static std::vector<CammerRecong::Scratch> s;
    return s;
}

} // namespace

void EngineWorkers::run(const std::vector<CammerRecong*>& engines, int s, int trigSource, bool parallel)
{
    std::vector<CammerRecong*> used;
    for (CammerRecong* e : engines)
        if (e)
            used.push_back(e);
    if (!parallel)
        restoreThreads();
    if (used.size() < 2 || !parallel) {
        for (CammerRecong* e : used) {
            e->ShapeMatch(s);
            e->Run(s, trigSource);
        }
        return;
    }
    lowerThreads();
    std::vector<CameraWork> cams(used.size());
    for (size_t i = 0; i < used.size(); ++i)
        cams[i].engine = used[i];
    std::vector<CammerRecong::Scratch>& scratch = scratchOfJobs();
    if (scratch.size() < used.size())
        scratch.resize(used.size());
    GroupQueue queue(cams);
    pool().run(used.size(), [&](size_t i) {
        CameraWork& own = cams[i];
        {
            WorkerCapture capture;
            own.engine->ShapeMatch(s);
            own.groups = own.engine->beginRun(s, trigSource, true);
            own.positioning = {capture.rois, capture.records};
        }
        queue.publish(i);
        // Inspecting writes no records (endRun does); a line it would
        // write goes after the job's own camera's.
        WorkerCapture capture;
        size_t c = 0, g = 0;
        while (queue.take(i, &c, &g))
            cams[c].engine->inspectGroup(cams[c].groups[g], scratch[i]);
        own.inspecting = {capture.rois, capture.records};
    });
    for (CameraWork& c : cams) {
        WorkerCapture::replay(c.positioning.rois, c.positioning.records);
        WorkerCapture::replay(c.inspecting.rois, c.inspecting.records);
        c.engine->endRun();
    }
}
