// The cameras' engines side by side on the worker pool: every camera's
// results, region records and record lines as one after another gives them,
// in camera order, round after round and with more or fewer cameras than
// the round before.

#include "base/globals.h"
#include "base/types.h"
#include "common/recordlines.h"
#include "cycle/engineworkers.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/cammerrecongnize.h"
#include "vision/viewbuffers.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <memory>
#include <vector>

namespace {

constexpr int W = 64, H = 48;
const cv::Rect kBox(8, 8, 40, 30);

struct Camera {
    std::unique_ptr<ViewBuffers> view = std::make_unique<ViewBuffers>();
    std::unique_ptr<CammerSingleton> store;
    std::unique_ptr<CammerRecong> engine;

    void addRect(int func, cv::Rect box, int p1, int p2, int p3)
    {
        const int j = store->roiCount[0]++;
        store->roiKind[0][j] = RoiKind::Rect;
        store->roiFunction[0][j] = func;
        store->roiParam1[0][j] = p1;
        store->roiParam2[0][j] = p2;
        store->roiParam3[0][j] = p3;
        ClustomRect& r = store->roiRect[0][j];
        r.left = box.x;
        r.top = box.y;
        r.right = box.x + box.width - 1;
        r.bottom = box.y + box.height - 1;
        view->roiMask[0][j] = cv::Mat(box.size(), CV_8UC1, cv::Scalar(255));
    }
};

// What a round leaves: per camera its result and region measures, then the
// region records and the record lines in the order they were handed on.
struct Outcome {
    QList<int> results;
    QList<int> records;
    QStringList lines;
    bool operator==(const Outcome& o) const { return results == o.results && records == o.records && lines == o.lines; }
};

} // namespace

class TstEngineWorkers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameAsOneAfterAnother_data();
    void sameAsOneAfterAnother();

private:
    void makeCameras(int n);
    Outcome round(bool parallel);

    WizardPara m_params;
    std::unique_ptr<RecordLines> m_lines;
    std::vector<Camera> m_cameras;
};

void TstEngineWorkers::init()
{
    gImageW = W;
    gImageH = H;
    gImageLen = W * H;
    gColorLen = gImageLen;
    gisColor = false;
    gTempNum = 2;
    m_params = WizardPara();
    m_params.motionCorrection = -1;
    m_params.filterSize = 1;
    m_params.minSpot = 1;
    m_params.alarmArea = 10;
    m_params.diffMultiplier = 1;
    m_params.cntNetEnable = 1;
    gpWPara = &m_params;
    m_lines = std::make_unique<RecordLines>();
    g_listParamROI.clear();
}

void TstEngineWorkers::cleanup()
{
    m_cameras.clear();
    m_lines.reset();
    gpWPara = nullptr;
    g_listParamROI.clear();
}

// Camera c: a dark-area region over 1 to 4 dark blocks of its frame, and on
// odd cameras a region outside the frame (a record line naming the camera).
void TstEngineWorkers::makeCameras(int n)
{
    m_cameras.clear();
    m_cameras.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        Camera& cam = m_cameras[size_t(c)];
        cam.view->cameraIndex = c;
        cam.view->AllocateEngineBuffers();
        cam.store = std::make_unique<CammerSingleton>(c);
        cam.view->pSingleton = cam.store.get();
        cam.addRect(RoiFunc::BlackArea, kBox, 0, 50, 30);
        if (c % 2)
            cam.addRect(RoiFunc::WhiteArea, cv::Rect(100, -50, 40, 30), 0, 180, 100);
        cam.engine = std::make_unique<CammerRecong>(cam.store.get(), cam.view.get());
        cam.engine->VarTrain(0);
        cv::Mat frame(H, W, CV_8UC1, cv::Scalar(128));
        for (int i = 0; i <= c % 4; ++i)
            frame(cv::Rect(12 + 8 * i, 15, 4, 5)).setTo(20);
        frame.copyTo(cv::Mat(H, W, CV_8UC1, cam.view->pWorkBuf));
    }
}

Outcome TstEngineWorkers::round(bool parallel)
{
    std::vector<CammerRecong*> engines;
    for (Camera& c : m_cameras) {
        engines.push_back(c.engine.get());
        c.view->roiMeasure[0][0] = -1;
    }
    engines.insert(engines.begin() + 1, nullptr); // skipped
    g_listParamROI.clear();
    m_lines->lines.clear();
    EngineWorkers::run(engines, 0, 1, parallel);
    Outcome out;
    for (const Camera& c : m_cameras)
        out.results << int(c.view->resultOk) << c.view->roiMeasure[0][0];
    for (const param_roi& r : g_listParamROI)
        out.records << r.cameraId << r.roiId << r.algorithmResult;
    out.lines = m_lines->lines;
    return out;
}

void TstEngineWorkers::sameAsOneAfterAnother_data()
{
    QTest::addColumn<int>("cameras");
    // In this order: the pool made for eight serves fewer, then more again.
    QTest::newRow("eight cameras") << 8;
    QTest::newRow("two cameras") << 2;
    QTest::newRow("five cameras") << 5;
}

void TstEngineWorkers::sameAsOneAfterAnother()
{
    QFETCH(int, cameras);
    makeCameras(cameras);
    const Outcome expected = round(false);
    // Each camera measured its own frame; odd ones are NG with a line each.
    for (int c = 0; c < cameras; ++c)
        QCOMPARE(expected.results[2 * c + 1], 20 * (c % 4 + 1));
    QCOMPARE(expected.lines.size(), cameras / 2);
    for (int round = 0; round < 30; ++round) {
        const Outcome got = this->round(true);
        if (!(got == expected)) {
            qWarning() << "round" << round << got.results << got.records << got.lines;
            QFAIL("a parallel round differs from one after another");
        }
    }
}

QTEST_MAIN(TstEngineWorkers)
#include "tst_engineworkers.moc"
