#include "cycle/engineworkers.h"

#include "base/globals.h"
#include "vision/cammerrecongnize.h"

#include <opencv2/core.hpp>

#include <thread>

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
    if (used.size() < 2 || !parallel) {
        for (CammerRecong* e : used)
            one(e);
        return;
    }
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    std::vector<QList<param_roi>> rois(used.size());
    std::vector<QStringList> records(used.size());
    std::vector<std::thread> workers;
    workers.reserve(used.size());
    for (size_t i = 0; i < used.size(); ++i)
        workers.emplace_back([&, i] {
            WorkerCapture capture;
            one(used[i]);
            rois[i] = capture.rois;
            records[i] = capture.records;
        });
    for (std::thread& t : workers)
        t.join();
    cv::setNumThreads(threads);
    for (size_t i = 0; i < used.size(); ++i)
        WorkerCapture::replay(rois[i], records[i]);
}
