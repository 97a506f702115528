// One copy tick of the frame share: the screen (1920 x 1080) and eight
// camera views (1280 x 1024, each with its time stamp) converted to I420 and
// copied into their segments. Aim: well under 5 ms (10 percent of the 50 ms
// tick) on one core.

#include "link/frameshare.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void fill(std::vector<quint32>& px, int seed)
{
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xff000000u | quint32((i * 7 + seed) & 0xffffff);
}

void BM_CopyTick(benchmark::State& state)
{
    // A device shares either the screen or the views; the two sets of
    // segments are keyed from two folders so that one tick can copy both.
    QTemporaryDir viewDir, screenDir;
    FrameShare share(viewDir.path());
    FrameShare screenShare(screenDir.path());
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::darkCyan);
    std::vector<std::vector<quint32>> views(8, std::vector<quint32>(1280 * 1024));
    for (int c = 0; c < 8; ++c) {
        fill(views[c], c);
        share.add(c, 1280, 1024, views[c].data(), 3);
    }
    screenShare.add(0, 1920, 1080, nullptr, 3);
    bool ok = true;
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTime();
        for (int id = 0; id < 8; ++id) {
            QImage view = share.registeredImage(id);
            FrameShare::drawStamp(view, now);
            ok = share.updateRegistered(id) && ok;
        }
        ok = screenShare.update(0, screen) && ok;
    }
    if (!ok)
        state.SkipWithError("a copy did not reach its segment");
}
BENCHMARK(BM_CopyTick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
