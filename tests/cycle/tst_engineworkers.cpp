// The cameras' engines side by side on the worker pool: every camera's
// results, region records, record lines and defect mask as one after another
// gives them, in camera order, round after round and with more or fewer
// cameras than the round before, also where regions overlap and the workers
// share out one camera's regions, and where the frames are turned and each
// region is aligned by the worker that inspects it.

#include "base/globals.h"
#include "base/types.h"
#include "common/recordlines.h"
#include "cycle/engines/engineworkers.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/cammerrecongnize.h"
#include "vision/viewbuffers.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int W = 64, H = 48;
const cv::Rect kBox(8, 8, 40, 30);
// The turned frames: a textured part that positioning finds.
constexpr int TW = 320, TH = 240;

enum class Scene { Plain, Overlapping, Turned };

cv::Mat partImage(int seed)
{
    cv::Mat img(TH, TW, CV_8UC1, cv::Scalar(40));
    cv::RNG rng{uint64_t(seed)};
    cv::rectangle(img, cv::Rect(70, 50, 180, 140), cv::Scalar(160), cv::FILLED);
    for (int i = 0; i < 25; ++i)
        cv::circle(img, cv::Point(rng.uniform(80, 240), rng.uniform(60, 180)), rng.uniform(3, 12),
                   cv::Scalar(rng.uniform(60, 250)), cv::FILLED);
    cv::GaussianBlur(img, img, cv::Size(5, 5), 1.2);
    return img;
}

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

// "1 0 20 ...": a camera's results, for a failure's message.
QString numbers(const QList<int>& values)
{
    QStringList l;
    for (int v : values)
        l << QString::number(v);
    return l.join(' ');
}

// What a round leaves: per camera its result, its regions' decisions and
// measures and its defect mask, then the region records and the record
// lines in the order they were handed on.
struct Outcome {
    QList<QList<int>> results; // per camera: result, then per region ok and measure
    QList<QByteArray> defects;
    QList<int> records;
    QStringList lines;
    bool operator==(const Outcome& o) const
    {
        return results == o.results && defects == o.defects && records == o.records && lines == o.lines;
    }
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
    void makeCameras(int n, Scene scene);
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
// Overlapping: instead, seven regions in two groups of overlapping boxes,
// with the region outside the frame and an ignored one between them; even
// cameras have bright blocks that make two regions NG, one in each group.
// Turned: each camera's part, positioned and turned back, under three
// comparator regions (two overlapping), a dark area and a bright count;
// flaws on even cameras.
void TstEngineWorkers::makeCameras(int n, Scene scene)
{
    m_cameras.clear();
    m_cameras.resize(size_t(n));
    const bool turned = scene == Scene::Turned, overlapping = scene == Scene::Overlapping;
    gImageW = turned ? TW : W;
    gImageH = turned ? TH : H;
    gImageLen = gImageW * gImageH;
    gColorLen = gImageLen;
    if (turned) {
        m_params.motionCorrection = 0;
        m_params.rotationAngle = 5;
        m_params.maxOffset = 20;
        m_params.filterSize = 3;
        m_params.minSpot = 3;
    }
    for (int c = 0; c < n && turned; ++c) {
        Camera& cam = m_cameras[size_t(c)];
        cam.view->cameraIndex = c;
        cam.view->AllocateEngineBuffers();
        cam.store = std::make_unique<CammerSingleton>(c);
        cam.view->pSingleton = cam.store.get();
        const cv::Mat part = partImage(c + 1);
        part.copyTo(cv::Mat(TH, TW, CV_8UC1, cam.view->TemplateForWrite(0, 0)));
        cam.view->templateValid[0][0] = 1;
        cam.view->validTemplates[0] = 1;
        cam.addRect(RoiFunc::Position, cv::Rect(80, 60, 160, 120), 5, 0, 0);
        cam.addRect(RoiFunc::Defect, cv::Rect(75, 55, 80, 60), 3, 30, 20);
        cam.addRect(RoiFunc::Defect, cv::Rect(130, 90, 90, 70), 3, 30, 20);
        cam.addRect(RoiFunc::BlackArea, cv::Rect(60, 40, 40, 40), 0, 30, 500);
        cam.addRect(RoiFunc::Defect, cv::Rect(160, 40, 90, 60), 3, 30, 20);
        cam.addRect(RoiFunc::WhiteCount, cv::Rect(100, 120, 60, 60), 3, 200, 50);
        cam.engine = std::make_unique<CammerRecong>(cam.store.get(), cam.view.get());
        cam.engine->CreateShape(0);
        cam.engine->VarTrain(0);
        cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(TW / 2.0f, TH / 2.0f), 1.0 + 0.4 * c, 1.0);
        rot.at<double>(0, 2) += 3 + c % 3;
        rot.at<double>(1, 2) -= 2;
        cv::Mat frame;
        cv::warpAffine(part, frame, rot, part.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(40));
        if (c % 2 == 0)
            cv::circle(frame, cv::Point(150 + 5 * c, 100), 4, cv::Scalar(250), cv::FILLED);
        frame.copyTo(cv::Mat(TH, TW, CV_8UC1, cam.view->pWorkBuf));
    }
    for (int c = 0; c < n && !turned; ++c) {
        Camera& cam = m_cameras[size_t(c)];
        cam.view->cameraIndex = c;
        cam.view->AllocateEngineBuffers();
        cam.store = std::make_unique<CammerSingleton>(c);
        cam.view->pSingleton = cam.store.get();
        cv::Mat frame(H, W, CV_8UC1, cv::Scalar(128));
        for (int i = 0; i <= c % 4; ++i)
            frame(cv::Rect(12 + 8 * i, 15, 4, 5)).setTo(20);
        if (!overlapping) {
            cam.addRect(RoiFunc::BlackArea, kBox, 0, 50, 30);
            if (c % 2)
                cam.addRect(RoiFunc::WhiteArea, cv::Rect(100, -50, 40, 30), 0, 180, 100);
        } else {
            cam.addRect(RoiFunc::BlackArea, cv::Rect(2, 2, 24, 24), 0, 50, 100);
            cam.addRect(RoiFunc::WhiteArea, cv::Rect(14, 10, 20, 20), 0, 180, 5);
            cam.addRect(RoiFunc::WhiteArea, cv::Rect(100, -50, 40, 30), 0, 180, 100);
            cam.addRect(RoiFunc::BlackArea, cv::Rect(40, 2, 20, 20), 0, 50, 100);
            cam.addRect(RoiFunc::Ignore, cv::Rect(30, 30, 10, 10), 0, 0, 0);
            cam.addRect(RoiFunc::WhiteCount, cv::Rect(40, 26, 20, 20), 1, 180, 0);
            cam.addRect(RoiFunc::BlackArea, cv::Rect(44, 16, 12, 16), 0, 50, 100);
            frame(cv::Rect(42, 4, 3 + c % 3, 6)).setTo(20);
            if (c % 2 == 0) {
                frame(cv::Rect(16, 12, 6, 4 + c / 2)).setTo(250);
                frame(cv::Rect(46, 36, 4, 4)).setTo(250);
            }
        }
        cam.engine = std::make_unique<CammerRecong>(cam.store.get(), cam.view.get());
        cam.engine->VarTrain(0);
        frame.copyTo(cv::Mat(H, W, CV_8UC1, cam.view->pWorkBuf));
    }
}

Outcome TstEngineWorkers::round(bool parallel)
{
    std::vector<CammerRecong*> engines;
    for (Camera& c : m_cameras) {
        engines.push_back(c.engine.get());
        c.view->roiMeasure[0][0] = -1;
        // What the round before aligned is gone: a round that inspected
        // unaligned pixels shows.
        c.view->alignment.drop();
        std::memset(c.view->pAlignBuf, 0x5A, size_t(gImageW) * size_t(gImageH));
    }
    engines.insert(engines.begin() + 1, nullptr); // skipped
    g_listParamROI.clear();
    m_lines->lines.clear();
    EngineWorkers::run(engines, 0, 1, parallel);
    Outcome out;
    for (const Camera& c : m_cameras) {
        QList<int> r{int(c.view->resultOk)};
        for (int j = 0; j < c.store->roiCount[0]; ++j)
            r << int(c.view->roiOk[0][j]) << c.view->roiMeasure[0][j];
        out.results << r;
        out.defects << QByteArray(reinterpret_cast<const char*>(c.view->pDefectMask), gImageW * gImageH);
    }
    for (const param_roi& r : g_listParamROI)
        out.records << r.cameraId << r.roiId << r.algorithmResult << r.resultOk;
    out.lines = m_lines->lines;
    return out;
}

void TstEngineWorkers::sameAsOneAfterAnother_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("scene");
    // In this order: the pool made for eight serves fewer, then more again.
    QTest::newRow("eight cameras") << 8 << int(Scene::Plain);
    QTest::newRow("two cameras") << 2 << int(Scene::Plain);
    QTest::newRow("five cameras") << 5 << int(Scene::Plain);
    QTest::newRow("eight cameras, overlapping regions") << 8 << int(Scene::Overlapping);
    QTest::newRow("three cameras, overlapping regions") << 3 << int(Scene::Overlapping);
    QTest::newRow("eight cameras, turned frames") << 8 << int(Scene::Turned);
}

void TstEngineWorkers::sameAsOneAfterAnother()
{
    QFETCH(int, cameras);
    QFETCH(int, scene);
    makeCameras(cameras, Scene(scene));
    const Outcome expected = round(false);
    if (Scene(scene) == Scene::Turned) {
        // Every frame was positioned and turned back (the alignment is left
        // open, reading the frame); the flawed ones are NG.
        for (int c = 0; c < cameras; ++c) {
            QVERIFY(m_cameras[size_t(c)].view->alignment.open());
            QVERIFY2(expected.results[c][0] == c % 2,
                     qPrintable(QStringLiteral("camera %1: %2").arg(c).arg(numbers(expected.results[c]))));
        }
        QVERIFY(expected.lines.isEmpty());
    } else if (Scene(scene) == Scene::Plain) {
        // Each camera measured its own frame; odd ones are NG with a line each.
        for (int c = 0; c < cameras; ++c)
            QCOMPARE(expected.results[c][2], 20 * (c % 4 + 1));
        QCOMPARE(expected.lines.size(), cameras / 2);
    } else {
        // Every camera is NG with one line, for the region outside the
        // frame; on even cameras regions 1 and 5, one in each group, are NG
        // too. A region's record carries the camera's result so far.
        QCOMPARE(expected.lines.size(), cameras);
        for (int c = 0; c < cameras; ++c) {
            QCOMPARE(expected.results[c][0], 0);
            QCOMPARE(expected.results[c][1 + 2 * 1], c % 2);
            QCOMPARE(expected.results[c][1 + 2 * 5], c % 2);
            QCOMPARE(expected.results[c][1 + 2 * 0], 1);
            QCOMPARE(expected.results[c][1 + 2 * 3], 1);
        }
        QCOMPARE(expected.records.size(), cameras * 5 * 4);
        QCOMPARE(expected.records.mid(0, 20), (QList<int>{0, 0, 20, 1, 0, 1, 24, 0, 0, 3, 18, 0, 0, 5, 1, 0, 0, 6, 0, 0}));
        QCOMPARE(expected.records.mid(20, 8), (QList<int>{1, 0, 40, 1, 1, 1, 0, 1}));
    }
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
