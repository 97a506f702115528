#include "cycle/engineworkers.h"

#include "base/globals.h"
#include "cycle/workerpool.h"
#include "vision/cammerrecongnize.h"

#include <opencv2/core.hpp>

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

} // namespace

void EngineWorkers::run(const std::vector<CammerRecong*>& engines, int s, int trigSource, bool parallel)
{
    std::vector<CammerRecong*> used;
    for (CammerRecong* e : engines)
        if (e)
            used.push_back(e);
    auto one = [s, trigSource](CammerRecong* e) {
        e->ShapeMatch(s);
        e->Run(s, trigSource);
    };
    if (!parallel)
        restoreThreads();
    if (used.size() < 2 || !parallel) {
        for (CammerRecong* e : used)
            one(e);
        return;
    }
    lowerThreads();
    std::vector<QList<param_roi>> rois(used.size());
    std::vector<QStringList> records(used.size());
    pool().run(used.size(), [&](size_t i) {
        WorkerCapture capture;
        one(used[i]);
        rois[i] = capture.rois;
        records[i] = capture.records;
    });
    for (size_t i = 0; i < used.size(); ++i)
        WorkerCapture::replay(rois[i], records[i]);
}
