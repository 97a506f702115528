// One camera's detection: positioning of an 8-bit 1280 x 1024 frame on its
// base template, then inspection of 10 ROIs of mixed functions (and of 49;
// and the 10 without positioning, the frame 1 px beside the base template).
// Target: at most 10 ms per detection on one thread. Also eight such cameras
// on the program's workers (time per cycle, its median and 90th percentile
// against one camera on the same path; and eight cameras each on a thread
// of its own, without the pool), the building of a positioning model
// of a 960 x 768 box, and the bytes one camera's cycle moves. Beside the
// cameras, the same lock-step on register-only arithmetic and on vector
// arithmetic in the first cache level: how far eight threads side by side
// slow one another on this machine without memory.

#include "base/globals.h"
#include "base/types.h"
#include "benchrois.h"
#include "cycle/engines/engineworkers.h"
#include "cycle/engines/workerpool.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/cammerrecongnize.h"
#include "vision/imaging/findshape.h"
#include "vision/viewbuffers.h"

#include <benchmark/benchmark.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MM_BENCH_X86 1
#include <immintrin.h>
#endif
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The calls that handed out memory so far, when the counting allocator is
// preloaded (bench/alloccount.cpp); absent otherwise.
extern "C" unsigned long mmAllocCount() __attribute__((weak));

namespace {

constexpr int W = 1280, H = 1024;

rusage usage()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u;
}

double millis(const timeval& t)
{
    return 1e3 * double(t.tv_sec) + 1e-3 * double(t.tv_usec);
}

// Minor page faults of the process so far.
long minorFaults()
{
    return usage().ru_minflt;
}

// The process's memory that was read or written since the last call, kB
// (4 kB pages; the kernel's referenced bits, cleared on every call). -1 when
// the kernel does not tell.
double referencedKb()
{
    double kb = -1;
    std::ifstream rollup("/proc/self/smaps_rollup");
    rollup.ignore(1 << 12, '\n'); // the line of the address range
    for (std::string key; rollup >> key;) {
        double v = 0;
        rollup >> v;
        if (key == "Referenced:") {
            kb = v;
            break;
        }
        rollup.ignore(1 << 12, '\n');
    }
    std::ofstream("/proc/self/clear_refs") << "1";
    return kb;
}

// Processor time of the process so far (all threads), ms: user and system,
// and system alone.
double processMs()
{
    const rusage u = usage();
    return millis(u.ru_utime) + millis(u.ru_stime);
}

double systemMs()
{
    return millis(usage().ru_stime);
}

unsigned long allocCalls()
{
    return mmAllocCount ? mmAllocCount() : 0;
}

// Counters per camera and cycle: "minflt", the minor page faults since
// `faultsBefore`, and "allocs", the allocations since `before` when they are
// counted.
void reportAllocs(benchmark::State& state, unsigned long before, size_t cameras, long faultsBefore)
{
    if (state.iterations() > 0)
        state.counters["minflt"] = double(minorFaults() - faultsBefore) / double(state.iterations()) / double(cameras);
    if (mmAllocCount && state.iterations() > 0)
        state.counters["allocs"] = double(allocCalls() - before) / double(state.iterations()) / double(cameras);
}

cv::Mat partImage()
{
    cv::Mat img(H, W, CV_8UC1, cv::Scalar(40));
    cv::RNG rng(11);
    cv::rectangle(img, cv::Rect(340, 260, 600, 500), cv::Scalar(160), cv::FILLED);
    for (int i = 0; i < 60; ++i) {
        const cv::Point c(rng.uniform(360, 920), rng.uniform(280, 740));
        cv::circle(img, c, rng.uniform(5, 30), cv::Scalar(rng.uniform(60, 250)), cv::FILLED);
    }
    for (int i = 0; i < 20; ++i)
        cv::line(img, cv::Point(rng.uniform(360, 920), rng.uniform(280, 740)),
                 cv::Point(rng.uniform(360, 920), rng.uniform(280, 740)), cv::Scalar(rng.uniform(0, 255)), 3);
    cv::GaussianBlur(img, img, cv::Size(5, 5), 1.2);
    return img;
}

// The picture moved by dx pixels across.
cv::Mat shifted(const cv::Mat& img, double dx)
{
    cv::Mat out;
    const cv::Matx23d m(1, 0, dx, 0, 1, 0);
    cv::warpAffine(img, out, m, img.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

struct Setup {
    std::unique_ptr<WizardPara> params;
    std::unique_ptr<ViewBuffers> view;
    std::unique_ptr<CammerSingleton> store;
    std::unique_ptr<CammerRecong> engine;
    cv::Mat frame;

    void addRect(int func, cv::Rect box, int p1, int p2, int p3)
    {
        addRectRoi(*store, *view, 0, func, box, p1, p2, p3);
    }

    // rois: the 10 mixed regions, or 49 in a grid over the part. Without
    // positioning (motion correction off) the two templates are taken 1 px
    // apart across and the frame comes 1 px beside the base template the
    // other way, as the camera's shake leaves it; with it the frame is the
    // part turned and moved.
    explicit Setup(int rois = 10, bool positioning = true)
    {
        cv::setNumThreads(0); // one thread, as in the GUI thread's cycle
        gImageW = W;
        gImageH = H;
        gImageLen = W * H;
        gColorLen = gImageLen;
        gisColor = false;
        gTempNum = 2;
        params = std::make_unique<WizardPara>();
        gpWPara = params.get();
        params->motionCorrection = positioning ? 0 : -1;
        params->rotationAngle = 5;
        params->maxOffset = 30;
        params->filterSize = 3;
        params->alarmArea = 20;
        params->minSpot = 3;
        params->diffMultiplier = 1;
        view = std::make_unique<ViewBuffers>();
        view->AllocateEngineBuffers();
        store = std::make_unique<CammerSingleton>(0);
        view->pSingleton = store.get();

        const cv::Mat part = partImage();
        part.copyTo(cv::Mat(H, W, CV_8UC1, view->TemplateForWrite(0, 0)));
        view->templateValid[0][0] = 1;
        view->validTemplates[0] = 1;
        if (!positioning) {
            shifted(part, 1).copyTo(cv::Mat(H, W, CV_8UC1, view->TemplateForWrite(0, 1)));
            view->templateValid[0][1] = 1;
            view->validTemplates[0] = 2;
        }

        addRect(RoiFunc::Position, cv::Rect(400, 300, 480, 400), 5, 0, 0);
        if (rois == 49)
            addGrid();
        else
            addMixed();
        engine = std::make_unique<CammerRecong>(store.get(), view.get());
        engine->CreateShape(0);
        engine->VarTrain(0);

        if (!positioning) {
            frame = shifted(part, -1);
            return;
        }
        cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(640, 512), 1.5, 1.0);
        rot.at<double>(0, 2) += 9;
        rot.at<double>(1, 2) -= 6;
        cv::warpAffine(part, frame, rot, part.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(40));
    }
    ~Setup() { gpWPara = nullptr; }

    void addMixed()
    {
        addRect(RoiFunc::Defect, cv::Rect(360, 280, 200, 150), 3, 30, 20);
        addRect(RoiFunc::Defect, cv::Rect(600, 300, 200, 150), 3, 30, 20);
        addRect(RoiFunc::Defect, cv::Rect(400, 500, 250, 200), 3, 30, 20);
        addRect(RoiFunc::Spot, cv::Rect(700, 500, 120, 120), 0x3200, 0, 500);
        addRect(RoiFunc::Spot, cv::Rect(820, 300, 100, 100), 0xFFC8, 0, 500);
        addRect(RoiFunc::BlackArea, cv::Rect(360, 600, 150, 120), 0, 30, 500);
        addRect(RoiFunc::WhiteArea, cv::Rect(700, 620, 200, 120), 0, 240, 500);
        addRect(RoiFunc::WhiteCount, cv::Rect(520, 440, 150, 150), 3, 240, 50);
        addRect(RoiFunc::Similarity, cv::Rect(760, 420, 150, 150), 0, 60, 0);
        addRect(RoiFunc::Ignore, cv::Rect(560, 460, 40, 40), 0, 0, 0);
    }

    // 7 x 7 regions of 76 x 60 over the part, the functions of the mixed
    // set in turn, with limits that the good part keeps (a white area of
    // the part holds up to some 600 bright pixels).
    void addGrid()
    {
        for (int i = 0; i < 49; ++i) {
            const cv::Rect box(360 + 80 * (i % 7), 280 + 65 * (i / 7), 76, 60);
            switch (i % 6) {
            case 0:
            case 3:
                addRect(RoiFunc::Defect, box, 3, 30, 20);
                break;
            case 1:
                addRect(RoiFunc::Spot, box, 0x3200, 0, 500);
                break;
            case 2:
                addRect(i % 4 ? RoiFunc::BlackArea : RoiFunc::WhiteArea, box, 0, i % 4 ? 30 : 240, i % 4 ? 500 : 1500);
                break;
            case 4:
                addRect(RoiFunc::WhiteCount, box, 3, 240, 50);
                break;
            default:
                addRect(RoiFunc::Similarity, box, 0, 60, 0);
                break;
            }
        }
    }
};

// Positions and inspects the frame in the work buffer once per iteration;
// counts the NG results.
void detect(benchmark::State& state, Setup& s)
{
    int ng = 0;
    const unsigned long before = allocCalls();
    const long faults = minorFaults();
    for (auto _ : state) {
        s.engine->ShapeMatch(0);
        s.engine->Run(0, 0);
        ng += s.view->resultOk ? 0 : 1;
        benchmark::DoNotOptimize(s.view->pDefectMask);
    }
    reportAllocs(state, before, 1, faults);
    state.counters["ng"] = ng;
    // The memory one more cycle touches (code and libraries included).
    referencedKb();
    s.engine->ShapeMatch(0);
    s.engine->Run(0, 0);
    state.counters["touched_kb"] = referencedKb();
}

void BM_DetectOneCamera(benchmark::State& state)
{
    Setup s;
    s.frame.copyTo(cv::Mat(H, W, CV_8UC1, s.view->pWorkBuf));
    detect(state, s);
    state.counters["positioned"] = s.engine->positionModel[0].IsValid() ? 1 : 0;
}
BENCHMARK(BM_DetectOneCamera)->Unit(benchmark::kMillisecond)->Threads(1);

// The same with flaws in every inspected area: more blobs to extract and box.
void BM_DetectOneCameraNg(benchmark::State& state)
{
    Setup s;
    cv::Mat frame = s.frame.clone();
    cv::RNG rng(5);
    for (int i = 0; i < 40; ++i)
        cv::circle(frame, cv::Point(rng.uniform(360, 920), rng.uniform(280, 740)), rng.uniform(2, 6),
                   cv::Scalar(i % 2 ? 5 : 250), cv::FILLED);
    frame.copyTo(cv::Mat(H, W, CV_8UC1, s.view->pWorkBuf));
    detect(state, s);
}
BENCHMARK(BM_DetectOneCameraNg)->Unit(benchmark::kMillisecond)->Threads(1);

void BM_DetectOneCamera49(benchmark::State& state)
{
    Setup s(49);
    s.frame.copyTo(cv::Mat(H, W, CV_8UC1, s.view->pWorkBuf));
    detect(state, s);
    // A cycle's benchmark measures the path a good part takes.
    if (state.counters["ng"] > 0)
        state.SkipWithError("the good part is NG");
}
BENCHMARK(BM_DetectOneCamera49)->Unit(benchmark::kMillisecond)->Threads(1);

// The 10 regions without positioning: the inspection finds the frame's place
// among the templates' own. Its cost against BM_DetectOneCamera's in the
// same run; a good part is OK.
void BM_DetectOneCameraUnplaced(benchmark::State& state)
{
    Setup s(10, false);
    s.frame.copyTo(cv::Mat(H, W, CV_8UC1, s.view->pWorkBuf));
    detect(state, s);
    if (state.counters["ng"] > 0)
        state.SkipWithError("the good part is NG");
}
BENCHMARK(BM_DetectOneCameraUnplaced)->Unit(benchmark::kMillisecond)->Threads(1);

// Cameras 1 or 8, each the 10-region camera, through the program's workers
// (one camera runs on the calling thread there). Counters: the median and
// the 90th percentile of the cycle, milliseconds.
void BM_Cameras(benchmark::State& state)
{
    std::vector<std::unique_ptr<Setup>> cams;
    std::vector<CammerRecong*> engines;
    for (int c = 0; c < state.range(0); ++c) {
        cams.push_back(std::make_unique<Setup>());
        cams.back()->view->cameraIndex = c;
        cams.back()->frame.copyTo(cv::Mat(H, W, CV_8UC1, cams.back()->view->pWorkBuf));
        engines.push_back(cams.back()->engine.get());
    }
    gpWPara = cams.front()->params.get();
    std::vector<double> ms;
    ms.reserve(1 << 16);
    const unsigned long before = allocCalls();
    const long faults = minorFaults();
    // The processor time of the cameras' cycles, per camera and cycle: above
    // one camera's as the cameras slow one another down.
    const double cpu0 = processMs(), sys0 = systemMs();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        EngineWorkers::run(engines, 0, 0, true);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    reportAllocs(state, before, engines.size(), faults);
    state.counters["cpu_ms"] = (processMs() - cpu0) / double(state.iterations()) / double(engines.size());
    state.counters["sys_ms"] = (systemMs() - sys0) / double(state.iterations()) / double(engines.size());
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[size_t(0.9 * double(ms.size() - 1))];
    int ng = 0;
    for (const auto& c : cams)
        ng += c->view->resultOk ? 0 : 1;
    state.counters["ng"] = ng;
}
BENCHMARK(BM_Cameras)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cameras 1 or 8, each on a thread of its own that detects 200 times without
// waiting for the others (no pool, no hand-out, OpenCV single-threaded): what
// the cameras cost one another when they run side by side in one process.
// Counters: the mean and the slowest camera's time per detection, ms.
void BM_CamerasFree(benchmark::State& state)
{
    constexpr int kCycles = 200;
    const size_t n = size_t(state.range(0));
    std::vector<std::unique_ptr<Setup>> cams;
    for (size_t c = 0; c < n; ++c) {
        cams.push_back(std::make_unique<Setup>());
        cams.back()->frame.copyTo(cv::Mat(H, W, CV_8UC1, cams.back()->view->pWorkBuf));
    }
    gpWPara = cams.front()->params.get();
    const int threadsBefore = cv::getNumThreads();
    cv::setNumThreads(1);
    std::vector<double> per(n, 0.0);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (size_t c = 0; c < n; ++c)
            threads.emplace_back([&, c] {
                const auto t0 = std::chrono::steady_clock::now();
                for (int k = 0; k < kCycles; ++k) {
                    cams[c]->engine->ShapeMatch(0);
                    cams[c]->engine->Run(0, 0);
                }
                per[c] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()
                         / kCycles;
            });
        for (std::thread& t : threads)
            t.join();
    }
    cv::setNumThreads(threadsBefore);
    double sum = 0;
    for (double v : per)
        sum += v;
    state.counters["mean_ms"] = sum / double(n);
    state.counters["max_ms"] = *std::max_element(per.begin(), per.end());
}
BENCHMARK(BM_CamerasFree)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sixteen independent multiply-add chains in registers.
void arithmetic()
{
    float a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = 1.0f + 0.001f * float(i);
    for (int k = 0; k < 600000; ++k) {
        for (float& v : a)
            v = v * 0.9999999f + 1e-7f;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(a);
}

// A floor's cycles: `work` as 1 or 8 jobs (the state's argument) on a pool
// like the cameras' (the same class), started together every cycle and
// waited for together. Counters: the median and 90th percentile, ms.
void floorRuns(benchmark::State& state, void (*work)())
{
    const size_t n = size_t(state.range(0));
    WorkerPool threads;
    const std::function<void(size_t)> job = [work](size_t) { work(); };
    std::vector<double> ms;
    ms.reserve(1 << 16);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        threads.run(n, job);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[size_t(0.9 * double(ms.size() - 1))];
}

// What the machine itself gives to threads side by side: 1 or 8 jobs that
// each work through the same fixed piece of register-only arithmetic (no
// memory beyond the stack, about a camera's cycle long), on a pool like the
// cameras' (the same class), started together every cycle and waited for
// together. Its 8 : 1 ratio is the floor for BM_Cameras' ratio on this
// machine: a slower core, a shared core or a lower clock under load shows
// here, without any cache. Counters as BM_Cameras'.
void BM_ArithmeticFloor(benchmark::State& state)
{
    floorRuns(state, arithmetic);
}
BENCHMARK(BM_ArithmeticFloor)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pass over 16 kB of floats in eight independent multiply-add chains:
// bound by the core's vector units and loads, all in the first cache level.
// In AVX2 with FMA where the processor has them, as OpenCV's kernels use.
#ifdef MM_BENCH_X86
__attribute__((target("avx2,fma"))) float vectorPassAvx2(const float* a, size_t n)
{
    const __m256 k = _mm256_set1_ps(0.999f);
    __m256 acc[8];
    for (__m256& v : acc)
        v = _mm256_setzero_ps();
    for (size_t i = 0; i + 64 <= n; i += 64)
        for (int c = 0; c < 8; ++c)
            acc[c] = _mm256_fmadd_ps(_mm256_load_ps(a + i + 8 * c), k, acc[c]);
    __m256 sum = acc[0];
    for (int c = 1; c < 8; ++c)
        sum = _mm256_add_ps(sum, acc[c]);
    alignas(32) float out[8];
    _mm256_store_ps(out, sum);
    return out[0];
}
#endif

float vectorPass(const float* a, size_t n)
{
    float acc[8] = {};
    for (size_t i = 0; i + 8 <= n; i += 8)
        for (int c = 0; c < 8; ++c)
            acc[c] = a[i + size_t(c)] * 0.999f + acc[c];
    return acc[0];
}

void vectorWork()
{
#ifdef MM_BENCH_X86
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
#endif
    alignas(64) float a[4096];
    std::fill(std::begin(a), std::end(a), 1.0f);
    float sum = 0;
    for (int k = 0; k < 32000; ++k) {
#ifdef MM_BENCH_X86
        sum += avx2 ? vectorPassAvx2(a, 4096) : vectorPass(a, 4096);
#else
        sum += vectorPass(a, 4096);
#endif
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
}

// What the machine gives to vector work side by side: as BM_ArithmeticFloor,
// but each job keeps the core's vector units and loads busy (about a
// camera's cycle long, nothing beyond the first cache level). Threads that
// share a physical core of the host show here and not in the arithmetic
// floor. Counters as BM_ArithmeticFloor's.
void BM_VectorFloor(benchmark::State& state)
{
    floorRuns(state, vectorWork);
}
BENCHMARK(BM_VectorFloor)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The positioning model of a 960 x 768 box of the part, turning by up to 5
// degrees.
void BM_CreateShape960(benchmark::State& state)
{
    cv::setNumThreads(0);
    const cv::Mat part = partImage();
    const cv::Rect box(160, 128, 960, 768);
    int valid = 0;
    for (auto _ : state) {
        FindShape model;
        valid += model.CreateShape(part(box), 0.0, 0, 5, 640, 512, false, 255, cv::Mat(), 5, 0) ? 1 : 0;
    }
    state.counters["valid"] = valid == int(state.iterations()) ? 1 : 0;
}
BENCHMARK(BM_CreateShape960)->Unit(benchmark::kMillisecond)->Threads(1);

void BM_PositionOnly(benchmark::State& state)
{
    Setup s;
    s.frame.copyTo(cv::Mat(H, W, CV_8UC1, s.view->pWorkBuf));
    for (auto _ : state)
        s.engine->ShapeMatch(0);
}
BENCHMARK(BM_PositionOnly)->Unit(benchmark::kMillisecond)->Threads(1);

} // namespace

BENCHMARK_MAIN();
