// The cycle on the wire: the main window in a working folder of its own, the
// simulated IO board on a pseudo-terminal as the real peer of the serial
// link, and 1 or 8 simulated cameras at 1280 x 1024 looking at a mould with a
// positioning region and 10 defect regions each.
// - BM_EdgeToWithholdingFrame: from the mould-open edge on the board's input
//   to the frame that withholds the clamp arriving at the board (the board's
//   clock at both ends); reply_* is the part until the board answered a poll
//   with the new inputs.
// - BM_DetectionToOutputs: from the start of the detection (the last tick of
//   its delay) to the outputs decided (the evaluation of every camera and the
//   decision published to the IO link); the counters wire_* give the time
//   until the frame that gives the clamp back reached the board, tick_* the
//   whole last tick with the cycle's bookkeeping after the decision.
// Counters median_ms and p99_ms are over the single cycles of the run.

#include "base/globals.h"
#include "base/systemactions.h"
#include "base/texttable.h"
#include "common/testfolder.h"
#include "cycle/files/cycleassets.h"
#include "cycle/window/mojuwizard.h"
#include "cycle/windowrig.h"
#include "demoscene.h"
#include "io/ioframe.h"
#include "io/iothread.h"
#include "ioboard.h"
#include "platform/simcamera.h"
#include "store/cammersingleton.h"
#include "store/startupstores.h"
#include "store/storetemplates.h"
#include "store/wizardpara.h"
#include "ui/boxhook.h"
#include "ui/skin.h"
#include "vision/cameraglobals.h"
#include "vision/cammerwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QScreen>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 1280, kH = 1024;
constexpr int kCavity = 1;
const DemoScene::Layout kLayout{5, 2}; // 10 cavities, one defect region each

// One board for the whole process: the window's IO port stays open on it.
IoBoard& board()
{
    static IoBoard* b = [] {
        auto* x = new IoBoard;
        if (!x->start())
            qFatal("no pseudo-terminal: %s", qPrintable(x->errorString()));
        return x;
    }();
    return *b;
}

bool pumpUntil(const std::function<bool()>& cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return cond();
}

class Rig
{
public:
    explicit Rig(int cameras) : m_cameras(cameras)
    {
        m_folder = std::make_unique<TestFolder>(
            QStringLiteral("[io]\nserialDevice=%1\n[camera]\ngigeRepair=false\n").arg(board().slavePath()));
        const QString dir = m_folder->path();
        StoreTemplates::layOut(dir);
        CycleAssets::layOut(dir);
        Skin::writeSkinImages(m_folder->file(QStringLiteral("images")));
        QByteArray ini = "[bus]\nsdk = mindvision\n";
        QDir().mkpath(QStringLiteral("parts"));
        for (int c = 0; c < cameras; ++c) {
            const QString picture = QStringLiteral("parts/camera%1.bmp").arg(c + 1);
            const cv::Mat m = DemoScene::mould(kLayout, kW, kH, c);
            const QString folder = QStringLiteral("cammer%1%2").arg(c + 1).arg(kCavity + 1);
            QDir().mkpath(folder);
            DemoScene::saveGray(m, picture);
            DemoScene::saveGray(m, folder + QStringLiteral("/template0.bmp"));
            ini += QStringLiteral("[camera%1]\nserial = MV%2\nwidth = %3\nheight = %4\nfps = 20\nimages = %5\n")
                       .arg(c + 1)
                       .arg(c + 1, 7, 10, QLatin1Char('0'))
                       .arg(kW)
                       .arg(kH)
                       .arg(picture)
                       .toUtf8();
        }
        m_folder->write(QStringLiteral("cameras.ini"), ini);
        SimCamera::instance().reset();
        SetCameraPause([](int) {});
        SystemActions::clearRecorded();

        StartupStores::openDatabases();
        StartupStores::loadParameters();
        WizardPara& p = *gpWPara;
        p.machineType = p.machineTypePending = MachineType::Standard;
        p.enableFirstDetect = 0;
        p.trigInDelay[kCavity] = 5; // the detection is started by hand before the delay ends
        p.debounceTime = 0;
        p.inputTimeout = 0;
        p.recheckCount = 0;
        p.noLensOptimize = 1; // frames of the whole sensor
        p.ngRecordCount = p.okRecordCount = 0;
        p.SaveDatatoFile();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        for (int c = 0; c < cameras; ++c) {
            std::unique_ptr<CammerSingleton> s(new CammerSingleton(c));
            s->LoadDatafromFile(static_cast<void*>(nullptr));
            DemoScene::setRegions(*s, kCavity, kLayout, kW, kH, double(screen.width()) / kW,
                                  double(screen.height()) / kH, p.filterSize, p.alarmArea);
            s->SaveDatatoFile();
        }
        StartupStores::closeDatabases();
        delete gpWPara;
        delete gpWParaBak;
        gpWPara = gpWParaBak = nullptr;

        BoxHook::setAnswer([](QDialog*, const QString&) { return 1; });
        m_win = std::make_unique<MoJuWizard>();
        m_clampIdle = gpWPara->outInitState[0] ? 1 : 0;
        m_ready = pumpUntil(
            [&] {
                if (numCamera != cameras || clampWithheld())
                    return false;
                for (int c = 0; c < cameras; ++c)
                    if (m_win->frameCount[c] < 3)
                        return false;
                return true;
            },
            30000);
        // What is measured: whole-sensor frames, positioning and 10 regions
        // per camera.
        for (int c = 0; c < cameras && m_ready; ++c) {
            const CammerWidget* v = m_win->cammerWidget[c];
            m_ready = gImageW == kW && gImageH == kH && v && v->pSingleton && v->pSingleton->roiCount[kCavity] == 11;
        }
    }
    ~Rig()
    {
        WindowRig::release(m_win);
        m_folder.reset();
    }

    int cameras() const { return m_cameras; }
    bool ready() const { return m_ready; }
    bool clampWithheld(int word) const { return (word & 1) != m_clampIdle; }
    bool clampWithheld() const { return clampWithheld(board().driven()); }

    struct Cycle {
        double edgeToWithholdMs = -1;
        double edgeToReplyMs = -1; // the board's reply that carries the edge
        double detectionToDecidedMs = -1;
        double detectionToWireMs = -1;
        double callMs = -1; // the whole last tick, the cycle's bookkeeping included
        bool ok = false;
    };

    // One machine cycle: mould open, the withholding frame, the detection
    // started at once, the clamp given back; then the mould closes.
    Cycle cycle()
    {
        Cycle out;
        IoBoard& b = board();
        // A cycle that went wrong before ends by itself (its delay runs out).
        pumpUntil([&] { return !clampWithheld(); }, 3000);
        b.clearLog();
        const int logged = 0;
        auto firstAfter = [&](int from, bool withheld, double* ms) {
            const QVector<IoBoard::DrivenWord> log = b.drivenLog();
            for (int i = from; i < log.size(); ++i)
                if (clampWithheld(log[i].word) == withheld) {
                    *ms = log[i].ms;
                    return true;
                }
            return false;
        };
        const double edge = b.now();
        b.setInputs(b.inputs() | 1);
        double withheldAt = 0;
        if (!pumpUntil([&] { return firstAfter(logged, true, &withheldAt); })) {
            const InspectionCycle::State& st = m_win->cycle().state();
            qWarning("cycle: no withholding frame; run %d show %d pending %d timer %d", st.runState, st.showState,
                     st.pendingCamMask[kCavity], st.remainTenths[kCavity]);
            release();
            return out;
        }
        out.edgeToWithholdMs = withheldAt - edge;
        // The first poll after the edge is answered with the new inputs.
        for (const IoBoard::HostFrame& f : b.frames())
            if (f.cmd == IoFrame::Poll && f.ms >= edge) {
                out.edgeToReplyMs = f.ms - edge;
                break;
            }

        const int afterWithhold = b.drivenLog().size();
        // The decision is published when the shadow output word handed to
        // the IO thread changes; a watcher on another thread notes when.
        int published;
        {
            QMutexLocker lock(pMutexIO);
            published = gDataOut;
        }
        std::atomic<bool> stop{false}, watching{false};
        std::atomic<double> decidedAt{-1.0};
        std::thread watcher([&] {
            watching = true;
            for (bool last = false; !last;) {
                last = stop;
                int now;
                {
                    QMutexLocker lock(pMutexIO);
                    now = gDataOut;
                }
                if (now != published) {
                    decidedAt = b.now();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        while (!watching)
            std::this_thread::yield();
        InspectionCycle::State state = m_win->cycle().state();
        state.remainTenths[kCavity] = 0;
        m_win->cycle().restoreState(state);
        const double start = b.now();
        m_win->TimerUp(kCavity);
        out.callMs = b.now() - start;
        const InspectionCycle::State& st = m_win->cycle().state();
        out.ok = st.pendingCamMask[kCavity] == 0 && st.showState == int(ShowState::Result);
        if (!out.ok)
            qWarning("cycle: pending %d show %d run %d", st.pendingCamMask[kCavity], st.showState, st.runState);
        double backAt = 0;
        if (pumpUntil([&] { return firstAfter(afterWithhold, false, &backAt); }))
            out.detectionToWireMs = backAt - start;
        else {
            qWarning("cycle: the clamp was not given back");
            out.ok = false;
        }
        stop = true;
        watcher.join();
        if (decidedAt < 0) {
            qWarning("cycle: the output word did not change");
            out.ok = false;
        }
        out.detectionToDecidedMs = decidedAt - start;
        release();
        return out;
    }

private:
    // The mould closes; the falling edge is seen before the next cycle.
    void release()
    {
        board().setInputs(board().inputs() & ~1);
        QElapsedTimer t;
        t.start();
        pumpUntil([&] { return t.elapsed() >= 30; });
    }

    int m_cameras;
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<MoJuWizard> m_win;
    int m_clampIdle = 0;
    bool m_ready = false;
};

std::unique_ptr<Rig> gRig;

Rig* rigFor(int cameras)
{
    if (!gRig || gRig->cameras() != cameras) {
        gRig.reset();
        gRig = std::make_unique<Rig>(cameras);
    }
    return gRig.get();
}

// Median and 99th percentile (nearest rank) of the single cycles.
void report(benchmark::State& state, std::vector<double> v, const std::string& prefix = {})
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    state.counters[prefix + "median_ms"] = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    state.counters[prefix + "p99_ms"] = v[std::min(n - 1, size_t(std::ceil(0.99 * double(n))) - 1)];
}

// One cycle for the measurement; a cycle that went wrong (the serial link
// dropped, a frame lost) is counted and tried again, up to three times.
bool measuredCycle(benchmark::State& state, Rig* rig, Rig::Cycle* c, int* failed)
{
    for (int tries = 0; tries < 3; ++tries) {
        *c = rig->cycle();
        if (c->ok)
            return true;
        ++*failed;
    }
    state.SkipWithError("three cycles in a row went wrong: no withholding frame, or no OK decision on the wire");
    return false;
}

bool rigReady(benchmark::State& state, Rig* rig)
{
    if (!rig->ready())
        state.SkipWithError("the cameras did not stream or the clamp stayed withheld");
    return rig->ready();
}

void BM_EdgeToWithholdingFrame(benchmark::State& state)
{
    Rig* rig = rigFor(int(state.range(0)));
    if (!rigReady(state, rig))
        return;
    std::vector<double> samples, reply;
    int failed = 0;
    for (auto _ : state) {
        Rig::Cycle c;
        if (!measuredCycle(state, rig, &c, &failed))
            return;
        samples.push_back(c.edgeToWithholdMs);
        reply.push_back(c.edgeToReplyMs);
        state.SetIterationTime(c.edgeToWithholdMs / 1000.0);
    }
    report(state, samples);
    report(state, reply, "reply_");
    state.counters["failed_cycles"] = failed;
}

void BM_DetectionToOutputs(benchmark::State& state)
{
    Rig* rig = rigFor(int(state.range(0)));
    if (!rigReady(state, rig))
        return;
    std::vector<double> decided, wire, call;
    int failed = 0;
    for (auto _ : state) {
        Rig::Cycle c;
        if (!measuredCycle(state, rig, &c, &failed))
            return;
        decided.push_back(c.detectionToDecidedMs);
        wire.push_back(c.detectionToWireMs);
        call.push_back(c.callMs);
        state.SetIterationTime(c.detectionToDecidedMs / 1000.0);
    }
    report(state, decided);
    report(state, wire, "wire_");
    report(state, call, "tick_");
    state.counters["failed_cycles"] = failed;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FillTextTable();
    CreateGlobalMutexes();
    benchmark::Initialize(&argc, argv);
    // Grouped by camera count, so that each rig is built once.
    for (int n : {1, 8}) {
        benchmark::RegisterBenchmark("BM_EdgeToWithholdingFrame", BM_EdgeToWithholdingFrame)
            ->Arg(n)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_DetectionToOutputs", BM_DetectionToOutputs)
            ->Arg(n)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRig.reset();
    board().stop();
    return 0;
}
