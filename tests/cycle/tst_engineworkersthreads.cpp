// The engines of a detection on worker threads: the same results as one
// after another, OpenCV's own threads given back when parallel is switched
// off, and memory that stays flat over many detections while the detecting
// thread uses OpenCV in between (as the views do on the GUI thread).

#include "common/processstatus.h"
#include "vision/enginefixture.h"

#include "cycle/engines/engineworkers.h"

#include <QFile>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <array>
#include <memory>

namespace {

const cv::Rect kBox(8, 8, 40, 30);

// Two cameras, each with one white-area region; the second one's frame
// holds a bright block, so the cameras decide differently.
struct TwoCameras {
    std::array<std::unique_ptr<EngineFixture>, 2> cams;

    TwoCameras()
    {
        for (size_t c = 0; c < cams.size(); ++c) {
            cams[c] = std::make_unique<EngineFixture>();
            EngineFixture& fx = *cams[c];
            fx.addRect(0, RoiFunc::WhiteArea, kBox, 0, 240, 50);
            fx.engine().VarTrain(0);
            cv::Mat frame(gImageH, gImageW, CV_8UC1, cv::Scalar(128));
            if (c == 1)
                frame(cv::Rect(20, 15, 10, 10)).setTo(250);
            frame.copyTo(fx.work());
        }
    }

    std::vector<CammerRecong*> engines() { return {&cams[0]->engine(), &cams[1]->engine()}; }

    std::vector<int> results() const
    {
        std::vector<int> out;
        for (const auto& fx : cams)
            out.insert(out.end(), {int(fx->view->resultOk), int(fx->view->roiOk[0][0]), fx->view->roiMeasure[0][0]});
        return out;
    }
};

} // namespace

class TstEngineWorkersThreads : public QObject
{
    Q_OBJECT

private slots:
    void parallelGivesTheResultsOfOneAfterAnother();
    void memoryStaysFlatOverManyDetections();
};

void TstEngineWorkersThreads::parallelGivesTheResultsOfOneAfterAnother()
{
    const int threads = cv::getNumThreads();
    TwoCameras rig;
    EngineWorkers::run(rig.engines(), 0, 1, false);
    const std::vector<int> oneAfterAnother = rig.results();
    QCOMPARE(oneAfterAnother[0], 1);
    QCOMPARE(oneAfterAnother[3], 0);

    for (int i = 0; i < 3; ++i) {
        EngineWorkers::run(rig.engines(), 0, 1, true);
        QCOMPARE(rig.results(), oneAfterAnother);
    }
    // A detection with one camera left, parallel still on, runs on this thread.
    EngineWorkers::run({&rig.cams[1]->engine(), nullptr}, 0, 1, true);
    QCOMPARE(rig.results(), oneAfterAnother);

    // Parallel off: the detection runs one after another with OpenCV's own
    // threads again.
    EngineWorkers::run(rig.engines(), 0, 1, false);
    QCOMPARE(rig.results(), oneAfterAnother);
    QCOMPARE(cv::getNumThreads(), threads);
}

void TstEngineWorkersThreads::memoryStaysFlatOverManyDetections()
{
    if (cv::getNumThreads() < 2)
        QSKIP("OpenCV runs single-threaded here");
    TwoCameras rig;
    const cv::Mat screen(1024, 1280, CV_8UC1, cv::Scalar(90));
    cv::Mat shown;
    auto detect = [&] {
        EngineWorkers::run(rig.engines(), 0, 1, true);
        cv::resize(screen, shown, cv::Size(800, 640));
        // What the cycle hands on and clears after each detection.
        g_listParamROI.clear();
        for (const auto& fx : rig.cams)
            fx->recordLines.lines.clear();
    };
    for (int i = 0; i < 50; ++i)
        detect();
    const long before = processStatusKiB("VmRSS");
    QVERIFY(before > 0);
    for (int i = 0; i < 1000; ++i)
        detect();
    const long grown = processStatusKiB("VmRSS") - before;
    // A pool rebuilt on every detection kept about 5 kB each time.
    QVERIFY2(grown < 2048, qPrintable(QStringLiteral("%1 kB more after 1000 detections").arg(grown)));
    EngineWorkers::run(rig.engines(), 0, 1, false);
}

QTEST_GUILESS_MAIN(TstEngineWorkersThreads)
#include "tst_engineworkersthreads.moc"
