// The evaluation of one detection over 1 and 8 cameras at 1280 x 1024 with
// positioning and 10 regions each: one worker per camera against one camera
// after another on the same frames (the results are compared: the run stops
// with an error when they differ).

#include "benchrois.h"
#include "base/globals.h"
#include "base/types.h"
#include "cycle/engines/engineworkers.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/cammerrecongnize.h"
#include "vision/viewbuffers.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int W = 1280, H = 1024;

// The engine receives raw pointers to the store and the view. Members are destroyed in reverse
// order, so the engine goes first and the view last; keep this order. Each object sits on the
// heap, so moving a Camera leaves those pointers valid.
struct Camera {
    std::unique_ptr<ViewBuffers> view = std::make_unique<ViewBuffers>();
    std::unique_ptr<CammerSingleton> store;
    std::unique_ptr<CammerRecong> engine;
};

// Builds the complete input for a run: process-wide settings, then per camera a template, its
// regions, a trained engine and a frame. Because the settings are globals and gpWPara points into
// this object, keep only one Rig alive at a time and don't copy or move it.
struct Rig {
    WizardPara params;
    std::vector<Camera> cameras;

    explicit Rig(int n) : cameras(size_t(n))
    {
        // The globals are filled in before any camera allocates buffers or trains. With gisColor
        // false, gColorLen equals gImageLen, 1280 * 1024 = 1310720.
        gImageW = W;
        gImageH = H;
        gImageLen = W * H;
        gColorLen = gImageLen;
        gisColor = false;
        gTempNum = 2;
        params.rotationAngle = 5;
        params.maxOffset = 30;
        params.filterSize = 3;
        params.alarmArea = 20;
        params.minSpot = 3;
        params.diffMultiplier = 1;
        gpWPara = &params;
        struct Region {
            int func;
            cv::Rect box;
            int p1, p2, p3;
        };
        // One positioning region followed by ten others, in template coordinates. Every box lies
        // inside the bright part drawn below, x 340 to 940 and y 260 to 760.
        const Region regions[] = {
            {RoiFunc::Position, {400, 300, 480, 400}, 5, 0, 0},
            {RoiFunc::Defect, {360, 280, 200, 150}, 3, 30, 20},
            {RoiFunc::Defect, {600, 300, 200, 150}, 3, 30, 20},
            {RoiFunc::Defect, {400, 500, 250, 200}, 3, 30, 20},
            {RoiFunc::Spot, {700, 500, 120, 120}, 0x3200, 0, 500},
            {RoiFunc::BlackArea, {360, 600, 150, 120}, 0, 30, 500},
            {RoiFunc::WhiteArea, {700, 620, 200, 120}, 0, 240, 500},
            {RoiFunc::WhiteCount, {520, 440, 150, 150}, 3, 240, 50},
            {RoiFunc::Similarity, {760, 420, 150, 150}, 0, 60, 0},
            {RoiFunc::Spot, {820, 300, 100, 100}, 0xFFC8, 0, 500},
            {RoiFunc::Defect, {560, 460, 160, 120}, 3, 30, 20},
        };
        for (size_t c = 0; c < cameras.size(); ++c) {
            Camera& cam = cameras[c];
            cam.view->cameraIndex = int(c);
            cam.view->AllocateEngineBuffers();
            cam.store = std::make_unique<CammerSingleton>(int(c));
            cam.view->pSingleton = cam.store.get();
            cv::Mat part(H, W, CV_8UC1, cv::Scalar(40));
            // The fixed seed per camera makes the pictures repeatable between runs while still
            // giving each camera its own.
            cv::RNG rng(uint64_t(100 + c));
            cv::rectangle(part, cv::Rect(340, 260, 600, 500), cv::Scalar(160), cv::FILLED);
            for (int i = 0; i < 60; ++i)
                cv::circle(part, cv::Point(rng.uniform(360, 920), rng.uniform(280, 740)), rng.uniform(5, 30),
                           cv::Scalar(rng.uniform(60, 250)), cv::FILLED);
            cv::GaussianBlur(part, part, cv::Size(5, 5), 1.2);
            // The temporary Mat only wraps the template buffer. Its size and type must match those
            // of part, or copyTo would allocate new storage and leave the buffer unwritten.
            part.copyTo(cv::Mat(H, W, CV_8UC1, cam.view->TemplateForWrite(0, 0)));
            cam.view->templateValid[0][0] = 1;
            cam.view->validTemplates[0] = 1;
            for (const Region& r : regions)
                addRectRoi(*cam.store, *cam.view, 0, r.func, r.box, r.p1, r.p2, r.p3);
            cam.engine = std::make_unique<CammerRecong>(cam.store.get(), cam.view.get());
            // Training comes after the template image, its valid flags and the regions are in
            // place.
            cam.engine->CreateShape(0);
            cam.engine->VarTrain(0);
            // The frame: the part shifted a little, with a flaw on odd cameras.
            cv::Mat frame;
            // A pure translation by (7, -4): the part's corner at (340, 260) lands at (347, 256).
            // The border value 40 equals the background, so the uncovered strips show no edge.
            const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 7, 0, 1, -4);
            cv::warpAffine(part, frame, shift, part.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(40));
            // The disc falls in the first Defect box. With eight cameras, 1, 3, 5 and 7 get it; a
            // single camera, index 0, does not.
            if (c % 2)
                cv::circle(frame, cv::Point(450, 350), 12, cv::Scalar(250), cv::FILLED);
            frame.copyTo(cv::Mat(H, W, CV_8UC1, cam.view->pWorkBuf));
        }
    }
    // Runs before params is destroyed, so the global does not dangle between benchmarks.
    ~Rig() { gpWPara = nullptr; }

    std::vector<CammerRecong*> engines()
    {
        std::vector<CammerRecong*> out;
        for (Camera& c : cameras)
            out.push_back(c.engine.get());
        return out;
    }
    // Every camera's result and region results.
    std::vector<char> results() const
    {
        // Flattens template 0's results to 1 + 50 * (1 + 4) = 251 bytes per camera, so comparing
        // two vectors covers every verdict and measurement.
        std::vector<char> out;
        for (const Camera& c : cameras) {
            out.push_back(c.view->resultOk);
            for (int j = 0; j < 50; ++j) {
                out.push_back(c.view->roiOk[0][j]);
                const int32_t m = c.view->roiMeasure[0][j];
                const char* b = reinterpret_cast<const char*>(&m);
                out.insert(out.end(), b, b + sizeof m);
            }
        }
        return out;
    }
};

void evaluation(benchmark::State& state, bool parallel)
{
    // Turns off OpenCV's own threading, so the camera workers are not mixed with threads inside
    // OpenCV calls.
    cv::setNumThreads(0);
    Rig rig(int(state.range(0)));
    // Both modes run once before the timed loop, whichever one is being measured; this also keeps
    // first-run costs out of the timing.
    EngineWorkers::run(rig.engines(), 0, 0, false);
    const std::vector<char> oneAfterAnother = rig.results();
    EngineWorkers::run(rig.engines(), 0, 0, true);
    if (rig.results() != oneAfterAnother) {
        state.SkipWithError("parallel results differ from one after another");
        return;
    }
    for (auto _ : state)
        EngineWorkers::run(rig.engines(), 0, 0, parallel);
    // Counts the cameras whose last evaluation failed, as a visible check on the verdicts.
    int ng = 0;
    for (const Camera& c : rig.cameras)
        ng += c.view->resultOk ? 0 : 1;
    state.counters["ng"] = ng;
}

void BM_EvaluateOneAfterAnother(benchmark::State& state)
{
    evaluation(state, false);
}
BENCHMARK(BM_EvaluateOneAfterAnother)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("p99", [](const std::vector<double>& v) {
        std::vector<double> s(v);
        std::sort(s.begin(), s.end());
        // The values are one per repetition, not per iteration. The index rounds down: for 10
        // repetitions 0.99 * 9 = 8.91 picks s[8], the second largest.
        return s[size_t(0.99 * double(s.size() - 1))];
    });

void BM_EvaluateParallel(benchmark::State& state)
{
    evaluation(state, true);
}
// Wall time is needed here because the main thread's CPU time would leave out the work done in the
// camera workers.
BENCHMARK(BM_EvaluateParallel)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("p99", [](const std::vector<double>& v) {
        std::vector<double> s(v);
        std::sort(s.begin(), s.end());
        return s[size_t(0.99 * double(s.size() - 1))];
    });

} // namespace

BENCHMARK_MAIN();
