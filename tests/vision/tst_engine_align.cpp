// Positioning and training: the positioning model's box and search window,
// alignment of shifted and turned frames followed by inspection, the cases
// that leave the frame unaligned, and what training takes from the view.

#include "enginefixture.h"
#include "tst_imagingsynth.h"

#include "vision/imaging/transformimage.h"

#include <QMutex>
#include <QtTest>

#include <glog/logging.h>

namespace {

// The engine's log lines while it lives.
class EngineLog : public google::LogSink
{
public:
    EngineLog() { google::AddLogSink(this); }
    ~EngineLog() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&, const char* message,
              size_t length) override
    {
        QMutexLocker lock(&m_mutex);
        const QString line = QString::fromUtf8(message, qsizetype(length));
        if (line.startsWith(QLatin1String("REG RUN ERROR")))
            m_lines << line;
    }
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    QMutex m_mutex;
    QStringList m_lines;
};

// A textured part on a dark background, 320 x 240: the base template.
cv::Mat partImage()
{
    cv::Mat img(240, 320, CV_8UC1, cv::Scalar(40));
    cv::rectangle(img, cv::Rect(90, 60, 140, 120), cv::Scalar(170), cv::FILLED);
    cv::circle(img, cv::Point(130, 100), 18, cv::Scalar(230), cv::FILLED);
    cv::circle(img, cv::Point(195, 145), 12, cv::Scalar(90), cv::FILLED);
    cv::rectangle(img, cv::Rect(110, 140, 40, 14), cv::Scalar(110), cv::FILLED);
    cv::line(img, cv::Point(160, 70), cv::Point(220, 110), cv::Scalar(250), 3);
    cv::GaussianBlur(img, img, cv::Size(5, 5), 1.2);
    return img;
}

// The part moved by (dx, dy) and turned by `angle` degrees about (cx, cy):
// what a camera sees when the part sits elsewhere.
cv::Mat moved(const cv::Mat& img, double dx, double dy, double angle, cv::Point2f centre)
{
    cv::Mat rot = cv::getRotationMatrix2D(centre, angle, 1.0);
    rot.at<double>(0, 2) += dx;
    rot.at<double>(1, 2) += dy;
    cv::Mat out;
    cv::warpAffine(img, out, rot, img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(40));
    return out;
}

cv::Point2f movedPoint(cv::Point2f p, double dx, double dy, double angle, cv::Point2f centre)
{
    cv::Mat rot = cv::getRotationMatrix2D(centre, angle, 1.0);
    return cv::Point2f(float(rot.at<double>(0, 0) * p.x + rot.at<double>(0, 1) * p.y + rot.at<double>(0, 2) + dx),
                       float(rot.at<double>(1, 0) * p.x + rot.at<double>(1, 1) * p.y + rot.at<double>(1, 2) + dy));
}

bool sameBytes(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

// Everything one Run of detection d writes, as bytes.
QByteArray runResult(EngineFixture& fx, int d)
{
    QByteArray r;
    const ViewBuffers& v = *fx.view;
    const auto put = [&r](const void* p, size_t n) { r.append(static_cast<const char*>(p), qsizetype(n)); };
    put(&v.resultOk, sizeof v.resultOk);
    put(v.roiOk[d], sizeof v.roiOk[d]);
    put(v.roiMeasure[d], sizeof v.roiMeasure[d]);
    put(v.roiBlobRects[d], sizeof v.roiBlobRects[d]);
    put(v.pDefectMask, size_t(gImageLen));
    for (const param_roi& p : g_listParamROI)
        put(&p, sizeof p);
    r.append(fx.records().join(QLatin1Char('|')).toUtf8());
    return r;
}

struct Step {
    int detection;
    double dx, dy, angle;
    bool flaw;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(cv::Rect)

class TstEngineAlign : public QObject
{
    Q_OBJECT
private slots:
    void defaultPositioningBox();
    void searchWindow_data();
    void searchWindow();
    void positioningRegionThatWins_data();
    void positioningRegionThatWins();
    void alignAndInspect_data();
    void alignAndInspect();
    void unpositionedRegionFindsItsPlace_data();
    void unpositionedRegionFindsItsPlace();
    void lightsOnDarkGroundUnderChangedLight_data();
    void lightsOnDarkGroundUnderChangedLight();
    void inspectedAsOnTheWholeAlignedFrame_data();
    void inspectedAsOnTheWholeAlignedFrame();
    void handOverLeavesTheOpenAlignmentItsFrame_data();
    void handOverLeavesTheOpenAlignmentItsFrame();
    void newBuffersEndAnOpenAlignment();
    void unalignedFrame_data();
    void unalignedFrame();
    void refusedModelRecordedOnce();
    void positioningCheckOfTheSetupCopy_data();
    void positioningCheckOfTheSetupCopy();
    void colourModeCopiesFrame();
    void colourTrainingUsesConvertedTemplates();
    void ignoreAreasCutTheDetectionMask();
    void trainingTakesValidSlotsUpToCount();
    void constructionTrainsEnabledDetections();
};

void TstEngineAlign::defaultPositioningBox()
{
    // Without a positioning ROI the box runs from a quarter of the frame to
    // its right and bottom edges, with a full mask.
    EngineFixture fx(64, 48, 1);
    fx.params->motionCorrection = 0;
    fx.params->maxOffset = 4;
    fx.templ(0, 0).setTo(0);
    cv::rectangle(fx.templ(0, 0), cv::Rect(24, 18, 20, 14), cv::Scalar(200), cv::FILLED);
    fx.engine().CreateShape(0);
    QCOMPARE(fx.engine().modelCentreX[0], 16 + 48 / 2);
    QCOMPARE(fx.engine().modelCentreY[0], 12 + 36 / 2);
    QCOMPARE(fx.engine().searchRect[0], cv::Rect(12, 8, 52, 40));
    QVERIFY(fx.engine().positionModel[0].IsValid());
}

void TstEngineAlign::searchWindow_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<int>("maxOffset");
    QTest::addColumn<QRect>("window");
    QTest::newRow("inside") << QRect(20, 15, 20, 16) << 3 << QRect(17, 12, 26, 22);
    QTest::newRow("no offset") << QRect(20, 15, 20, 16) << 0 << QRect(20, 15, 20, 16);
    QTest::newRow("clipped at the border") << QRect(2, 30, 20, 16) << 10 << QRect(0, 20, 32, 28);
    QTest::newRow("large offset: whole frame") << QRect(20, 15, 20, 16) << 500 << QRect(0, 0, 64, 48);
}

void TstEngineAlign::searchWindow()
{
    QFETCH(QRect, box);
    QFETCH(int, maxOffset);
    QFETCH(QRect, window);
    EngineFixture fx(64, 48, 1);
    fx.params->motionCorrection = 0;
    fx.params->maxOffset = maxOffset;
    cv::randu(fx.templ(0, 0), 0, 255);
    fx.addRect(0, RoiFunc::Position, cv::Rect(box.x(), box.y(), box.width(), box.height()), 5);
    fx.engine().CreateShape(0);
    QCOMPARE(fx.engine().searchRect[0], cv::Rect(window.x(), window.y(), window.width(), window.height()));
    QCOMPARE(fx.engine().modelCentreX[0], box.x() + box.width() / 2);
}

void TstEngineAlign::positioningRegionThatWins_data()
{
    // Two positioning regions: A at (10, 10) 20 x 16, B at (30, 20) 30 x 24,
    // with their search parameters (1 asks for a match of 0.35, 8 of 0.70).
    QTest::addColumn<int>("paramA");
    QTest::addColumn<int>("paramB");
    QTest::addColumn<bool>("usableA");
    QTest::addColumn<bool>("usableB");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<double>("minScore");
    const QRect a(10, 10, 20, 16), b(30, 20, 30, 24);
    QTest::newRow("both usable") << 1 << 8 << true << true << b << 0.35;
    QTest::newRow("both usable, parameters swapped") << 8 << 1 << true << true << b << 0.70;
    QTest::newRow("the last one unusable") << 1 << 8 << true << false << a << 0.35;
    QTest::newRow("the first one unusable") << 1 << 8 << false << true << b << 0.35;
}

void TstEngineAlign::positioningRegionThatWins()
{
    // The search parameter comes from the first positioning region, the box
    // from the last usable one, with the mask made for that box (a region
    // whose mask does not fit its box is not usable).
    QFETCH(int, paramA);
    QFETCH(int, paramB);
    QFETCH(bool, usableA);
    QFETCH(bool, usableB);
    QFETCH(QRect, box);
    QFETCH(double, minScore);
    EngineFixture fx(64, 48, 1);
    fx.params->motionCorrection = 0;
    cv::randu(fx.templ(0, 0), 0, 255);
    const int ja = fx.addRect(0, RoiFunc::Position, cv::Rect(10, 10, 20, 16), paramA);
    const int jb = fx.addRect(0, RoiFunc::Position, cv::Rect(30, 20, 30, 24), paramB);
    if (!usableA)
        fx.view->roiMask[0][ja] = cv::Mat(5, 5, CV_8UC1, cv::Scalar(255));
    if (!usableB)
        fx.view->roiMask[0][jb] = cv::Mat(5, 5, CV_8UC1, cv::Scalar(255));
    fx.engine().CreateShape(0);
    QVERIFY(fx.engine().positionModel[0].IsValid());
    QCOMPARE(fx.engine().modelCentreX[0], box.x() + box.width() / 2);
    QCOMPARE(fx.engine().modelCentreY[0], box.y() + box.height() / 2);
    QCOMPARE(fx.engine().searchRect[0], cv::Rect(box.x(), box.y(), box.width(), box.height()));
    QVERIFY(std::abs(fx.engine().positionModel[0].MinScore() - minScore) < 1e-9);
}

void TstEngineAlign::alignAndInspect_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("rotation"); // rotationAngle setting
    QTest::newRow("shifted, shift only") << 9.0 << -6.0 << 0.0 << 0;
    QTest::newRow("shifted, rotation on") << -7.0 << 5.0 << 0.0 << 10;
    QTest::newRow("shifted and turned") << 8.0 << 6.0 << 4.0 << 10;
    QTest::newRow("turned the other way") << -5.0 << -4.0 << -6.0 << 15;
}

void TstEngineAlign::alignAndInspect()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, angle);
    QFETCH(int, rotation);

    EngineFixture fx(320, 240, 1);
    fx.params->motionCorrection = 0;
    fx.params->rotationAngle = rotation;
    fx.params->maxOffset = 20;
    fx.params->filterSize = 3;
    fx.params->alarmArea = 12;
    const cv::Mat part = partImage();
    fx.setTemplate(0, 0, part);
    fx.addRect(0, RoiFunc::Position, cv::Rect(80, 50, 160, 140), 5);
    const int defect = fx.addRect(0, RoiFunc::Defect, cv::Rect(100, 70, 120, 100), 3, 30, 12);
    fx.engine().CreateShape(0);
    fx.engine().VarTrain(0);
    QVERIFY(fx.engine().positionModel[0].IsValid());
    QVERIFY(fx.engine().defectMatcher[0][defect].IsValid());

    const cv::Point2f centre(160, 120);
    // A clean part anywhere in reach passes.
    fx.inspect(0, moved(part, dx, dy, angle, centre));
    QVERIFY2(fx.view->resultOk, qPrintable(QString::number(fx.view->roiMeasure[0][defect])));

    // A dark flaw on the part is found where it sits on the template.
    const cv::Point2f flaw(175, 125);
    cv::Mat bad = moved(part, dx, dy, angle, centre);
    cv::circle(bad,
               cv::Point(cvRound(movedPoint(flaw, dx, dy, angle, centre).x),
                         cvRound(movedPoint(flaw, dx, dy, angle, centre).y)),
               4, cv::Scalar(20), cv::FILLED);
    fx.inspect(0, bad);
    QVERIFY(!fx.view->resultOk);
    QVERIFY(!fx.view->roiOk[0][defect]);
    const auto& r = fx.view->roiBlobRects[0][defect];
    QCOMPARE(r[0][0], 1);
    const QRect found(QPoint(r[1][0], r[1][1]), QPoint(r[1][2] - 1, r[1][3] - 1));
    QVERIFY2(found.adjusted(-2, -2, 2, 2).contains(QPoint(175, 125)),
             qPrintable(QString("%1 %2 %3 %4").arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())));
    QVERIFY(found.width() <= 14 && found.height() <= 14);
    QVERIFY(fx.defects().at<uchar>(125, 175) != 0);
}

// Without positioning the frame lies wherever the machine's shake left it:
// the templates were taken 1 px apart along x, the base itself 1 px off the
// nominal place; clean frames shaken 1 px along either axis (up to 2 px from
// the base) pass at the lowest sensitivity, and a 12 x 12 flaw of 40 gray
// levels on soft texture is found where it lies.
void TstEngineAlign::unpositionedRegionFindsItsPlace_data()
{
    QTest::addColumn<bool>("sharp"); // a turned checkerboard, else soft texture
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<cv::Rect>("box");
    const cv::Rect inside(40, 40, 400, 320), corner(0, 0, 300, 260);
    QTest::newRow("soft texture, sensitivity 10") << false << 10 << inside;
    QTest::newRow("soft texture, sensitivity 25") << false << 25 << inside;
    QTest::newRow("sharp edges, sensitivity 10") << true << 10 << inside;
    // The region's place lies partly beyond the frame.
    QTest::newRow("sharp edges, region in the frame's corner") << true << 10 << corner;
}

void TstEngineAlign::unpositionedRegionFindsItsPlace()
{
    QFETCH(bool, sharp);
    QFETCH(int, sensitivity);
    QFETCH(cv::Rect, box);

    EngineFixture fx(480, 400, 3);
    fx.params->motionCorrection = -1;
    fx.params->filterSize = 3;
    fx.params->alarmArea = 100;
    fx.params->diffMultiplier = 2;
    fx.params->minSpot = 3;
    cv::Mat scene = synth::texture(cv::Size(480, 400), 41);
    if (sharp) {
        // A checkerboard of 12-pixel squares in two grays, turned by 5
        // degrees: sharp edges everywhere.
        cv::Mat big(1600, 1920, CV_8UC1);
        for (int y = 0; y < big.rows; ++y)
            for (int x = 0; x < big.cols; ++x)
                big.at<uchar>(y, x) = ((x / 48 + y / 48) & 1) ? 200 : 55;
        cv::warpAffine(big, big, cv::getRotationMatrix2D(cv::Point2f(960, 800), 5.0, 1.0), big.size());
        cv::resize(big, scene, scene.size(), 0, 0, cv::INTER_AREA);
    }
    uint64_t seed = 100;
    const auto frame = [&](const cv::Mat& s, double dx, double dy) {
        return synth::noisy(synth::moved(s, cv::Point2d(240, 200), 0.0, cv::Point2d(dx, dy)), 2.0, seed++);
    };
    const double base = 1.0;
    fx.setTemplate(0, 0, frame(scene, base, 0));
    fx.setTemplate(0, 1, frame(scene, base - 1, 0));
    fx.setTemplate(0, 2, frame(scene, base + 1, 0));
    const int defect = fx.addRect(0, RoiFunc::Defect, box, 3, sensitivity, 100);
    fx.engine().VarTrain(0);
    QVERIFY(fx.engine().defectMatcher[0][defect].IsValid());

    for (const cv::Point2d shake : {cv::Point2d(1, 0), cv::Point2d(-1, 0), cv::Point2d(0, 1), cv::Point2d(0, -1)}) {
        fx.inspect(0, frame(scene, shake.x, shake.y));
        QVERIFY2(fx.view->resultOk, qPrintable(QStringLiteral("shaken (%1, %2): %3 pixels")
                                                   .arg(shake.x)
                                                   .arg(shake.y)
                                                   .arg(fx.view->roiMeasure[0][defect])));
    }
    if (sharp)
        return;
    for (const cv::Point2d shake : {cv::Point2d(1, 0), cv::Point2d(0, -1)}) {
        cv::Mat flawed;
        scene.convertTo(flawed, CV_8U);
        flawed(cv::Rect(230, 190, 12, 12)) -= 40;
        fx.inspect(0, frame(flawed, shake.x, shake.y));
        QVERIFY2(!fx.view->roiOk[0][defect], qPrintable(QStringLiteral("shaken (%1, %2)").arg(shake.x).arg(shake.y)));
        const auto& r = fx.view->roiBlobRects[0][defect];
        QVERIFY(r[0][0] >= 1);
        const QRect found(QPoint(r[1][0], r[1][1]), QPoint(r[1][2] - 1, r[1][3] - 1));
        QVERIFY(found.adjusted(-3, -3, 3, 3).contains(QRect(230, 190, 12, 12).translated(int(shake.x), int(shake.y))));
    }
}

void TstEngineAlign::lightsOnDarkGroundUnderChangedLight_data()
{
    QTest::addColumn<bool>("positioning");
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<double>("offset");   // light change of the frame
    QTest::addColumn<double>("gradient"); // gray levels across the frame, left to right
    QTest::addColumn<int>("defect");      // gray change of a 12 x 12 defect on the ground, 0 = none
    for (const bool on : {false, true}) {
        const QString how = on ? QStringLiteral("positioning, ") : QStringLiteral("no positioning, ");
        QTest::newRow(qPrintable(how + "20 darker: the ground clips to black")) << on << 10 << -20.0 << 0.0 << 0;
        QTest::newRow(qPrintable(how + "20 brighter")) << on << 10 << 20.0 << 0.0 << 0;
        QTest::newRow(qPrintable(how + "gradient of 80 levels, sensitivity 25")) << on << 25 << 0.0 << 80.0 << 0;
        QTest::newRow(qPrintable(how + "gradient of 80 levels, sensitivity 10")) << on << 10 << 0.0 << -80.0 << 0;
        QTest::newRow(qPrintable(how + "20 darker, defect 40 brighter")) << on << 10 << -20.0 << 0.0 << 40;
        QTest::newRow(qPrintable(how + "gradient, defect 40 brighter")) << on << 25 << 0.0 << 80.0 << 40;
        QTest::newRow(qPrintable(how + "60 darker: a lamp out")) << on << 10 << -60.0 << 0.0 << 0;
    }
}

void TstEngineAlign::lightsOnDarkGroundUnderChangedLight()
{
    // Small bright lights on a dark ground, frames shaken a pixel. A dimmer
    // light clips most of the ground to black: those pixels only tell that
    // the ground is at most black, not how much the light changed, and the
    // light is measured on what the camera still shows. A gradient across
    // the frame is light, whether the region is positioned or finds its own
    // place. Both are taken out and nothing is reported; a defect still
    // shows, and a lamp that goes out is beyond what is taken out.
    QFETCH(bool, positioning);
    QFETCH(int, sensitivity);
    QFETCH(double, offset);
    QFETCH(double, gradient);
    QFETCH(int, defect);
    const cv::Size size(480, 400);
    EngineFixture fx(size.width, size.height, 3);
    fx.params->motionCorrection = positioning ? 0 : -1;
    fx.params->maxOffset = 16;
    fx.params->filterSize = 3;
    fx.params->alarmArea = 100;
    fx.params->diffMultiplier = 2;
    fx.params->minSpot = 3;
    const cv::Mat scene = synth::lights(size, 14, 57);
    uint64_t seed = 300;
    const cv::Point2d centre(240, 200);
    const auto frame = [&](const cv::Mat& s, double dx, double dy, double light, double ramp) {
        cv::Mat f;
        synth::moved(s, centre, 0.0, cv::Point2d(dx, dy)).convertTo(f, CV_32F);
        for (int x = 0; x < f.cols; ++x)
            f.col(x) += light + ramp * (double(x) / (f.cols - 1) - 0.5);
        return synth::noisy(f, 2.0, seed++);
    };
    // Templates 1 px apart, the base a pixel off the part's usual place.
    fx.setTemplate(0, 0, frame(scene, 1, 0, 0, 0));
    fx.setTemplate(0, 1, frame(scene, 0, 0, 0, 0));
    fx.setTemplate(0, 2, frame(scene, 2, 0, 0, 0));
    if (positioning)
        fx.addRect(0, RoiFunc::Position, cv::Rect(80, 60, 320, 280), 5);
    const cv::Rect box(40, 40, 400, 320), spot(200, 170, 12, 12);
    const int region = fx.addRect(0, RoiFunc::Defect, box, 3, sensitivity, 100);
    fx.engine().CreateShape(0);
    fx.engine().VarTrain(0);
    QCOMPARE(fx.engine().positionModel[0].IsValid(), positioning);
    cv::Mat flawed = scene.clone();
    flawed(spot) += defect;
    const bool expectNg = defect != 0 || offset <= -60;
    for (const cv::Point2d shake : {cv::Point2d(1, 0), cv::Point2d(-1, 0), cv::Point2d(0, 1), cv::Point2d(0, -1)}) {
        fx.inspect(0, frame(flawed, 1 + shake.x, shake.y, offset, gradient));
        const QString what = QStringLiteral("shaken (%1, %2): %3 pixels")
                                 .arg(shake.x)
                                 .arg(shake.y)
                                 .arg(fx.view->roiMeasure[0][region]);
        QVERIFY2(fx.view->roiOk[0][region] == !expectNg, qPrintable(what));
        if (defect == 0)
            continue;
        // Only the defect, where it lies in the frame.
        const auto& r = fx.view->roiBlobRects[0][region];
        QVERIFY2(r[0][0] == 1, qPrintable(what));
        const QRect found(QPoint(r[1][0], r[1][1]), QPoint(r[1][2] - 1, r[1][3] - 1));
        const QRect at = QRect(spot.x, spot.y, spot.width, spot.height).translated(1 + int(shake.x), int(shake.y));
        QVERIFY2(found.adjusted(-3, -3, 3, 3).contains(at), qPrintable(what));
    }
}

void TstEngineAlign::inspectedAsOnTheWholeAlignedFrame_data()
{
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::addColumn<bool>("completeEach"); // the whole frame read after every Run
    const std::vector<Step> alternating{{0, 15.0, 10.0, 3.0, false}, {1, -14.0, -9.0, -4.5, true},
                                        {0, -6.0, 12.0, 1.0, true},  {1, 13.0, -11.0, 5.0, false},
                                        {0, 0.4, -0.3, 0.0, true},   {1, -15.0, 14.0, -6.0, true}};
    QTest::newRow("one detection, whole frame read each time")
        << std::vector<Step>{{0, 15.0, 10.0, 3.0, false}, {0, -14.0, -9.0, -4.5, true}, {0, 7.5, -3.2, 6.0, true}}
        << true;
    QTest::newRow("one detection, never read whole")
        << std::vector<Step>{{0, 15.0, 10.0, 3.0, false}, {0, -14.0, -9.0, -4.5, true}, {0, 7.5, -3.2, 6.0, true}}
        << false;
    QTest::newRow("two detections in turn, whole frame read each time") << alternating << true;
    QTest::newRow("two detections in turn, never read whole") << alternating << false;
}

void TstEngineAlign::inspectedAsOnTheWholeAlignedFrame()
{
    // With rotation correction the engine aligns only the regions it reads.
    // Every Run gives the bytes it gives on the whole frame aligned at every
    // step (regions at the border hold pixels the turned source does not
    // reach: those keep the frame before, as the whole-frame alignment keeps
    // them), and the frame read whole is that frame.
    QFETCH(std::vector<Step>, steps);
    QFETCH(bool, completeEach);
    EngineFixture fx(320, 240, 1);
    fx.params->motionCorrection = 0;
    fx.params->rotationAngle = 10;
    fx.params->maxOffset = 24;
    fx.params->filterSize = 3;
    fx.params->alarmArea = 12;
    const cv::Mat part = partImage();
    for (int d : {0, 1}) {
        fx.setTemplate(d, 0, part);
        fx.addRect(d, RoiFunc::Position, cv::Rect(80, 50, 160, 140), 5);
    }
    fx.addRect(0, RoiFunc::Defect, cv::Rect(0, 0, 150, 110), 3, 30, 12);
    fx.addRect(0, RoiFunc::Spot, cv::Rect(200, 150, 120, 90), 0x6400, 1, 20000);
    fx.addRect(0, RoiFunc::Defect, cv::Rect(100, 70, 120, 100), 3, 30, 12);
    fx.addRect(1, RoiFunc::Defect, cv::Rect(170, 120, 150, 120), 3, 30, 12);
    fx.addRect(1, RoiFunc::WhiteArea, cv::Rect(0, 130, 90, 110), 0, 160, 50);
    fx.addRect(1, RoiFunc::Similarity, cv::Rect(90, 40, 100, 80), 0, 60);
    for (int d : {0, 1}) {
        fx.engine().CreateShape(d);
        fx.engine().VarTrain(d);
        QVERIFY(fx.engine().positionModel[d].IsValid());
    }
    const cv::Point2f centre(160, 120);
    cv::Mat whole = fx.aligned().clone(); // what the whole-frame alignment leaves
    for (size_t k = 0; k < steps.size(); ++k) {
        const Step& st = steps[k];
        const int d = st.detection;
        cv::Mat frame = moved(part, st.dx, st.dy, st.angle, centre);
        if (st.flaw)
            cv::circle(frame, cv::Point(120 + int(k) * 10, 90), 5, cv::Scalar(250), cv::FILLED);
        g_listParamROI.clear();
        fx.recordLines.lines.clear();
        fx.inspect(d, frame);
        const QByteArray partly = runResult(fx, d);

        // The same Run on the whole frame aligned with the pose found.
        const cv::Rect win = fx.engine().searchRect[d];
        double x = 0, y = 0, score = 0, angle = 0;
        QVERIFY(fx.engine().positionModel[d].Find(frame(win).clone(), 0, &x, &y, &score, &angle));
        QVERIFY(TransformImage(frame, whole, {x - win.x, y - win.y},
                               {double(fx.engine().modelCentreX[d]), double(fx.engine().modelCentreY[d])}, angle));
        const cv::Mat open = fx.aligned().clone();
        whole.copyTo(fx.aligned());
        g_listParamROI.clear();
        fx.recordLines.lines.clear();
        fx.engine().Run(d, 1);
        QCOMPARE(runResult(fx, d), partly);
        open.copyTo(fx.aligned());

        if (completeEach || k + 1 == steps.size())
            QVERIFY2(sameBytes(fx.gray(const_cast<unsigned char*>(fx.view->AlignedFrame())), whole),
                     qPrintable(QStringLiteral("step %1").arg(k)));
    }
}

void TstEngineAlign::handOverLeavesTheOpenAlignmentItsFrame_data()
{
    QTest::addColumn<int>("handOvers");
    QTest::addColumn<bool>("alignNext");
    QTest::newRow("one frame handed over, the old one read whole") << 1 << false;
    QTest::newRow("two frames handed over, the old one read whole") << 2 << false;
    QTest::newRow("one frame handed over and aligned") << 1 << true;
}

void TstEngineAlign::handOverLeavesTheOpenAlignmentItsFrame()
{
    // The open alignment reads the working frame without a copy of it: a
    // frame handed over before the alignment is finished goes to another
    // buffer, so the frame read whole later is the one aligned from the
    // frame inspected, and the next alignment's border is finished from it.
    QFETCH(int, handOvers);
    QFETCH(bool, alignNext);
    EngineFixture fx(320, 240, 1);
    fx.params->motionCorrection = 0;
    fx.params->rotationAngle = 10;
    fx.params->maxOffset = 24;
    const cv::Mat part = partImage();
    fx.setTemplate(0, 0, part);
    fx.addRect(0, RoiFunc::Position, cv::Rect(80, 50, 160, 140), 5);
    fx.addRect(0, RoiFunc::Defect, cv::Rect(100, 70, 120, 100), 3, 30, 12);
    fx.engine().CreateShape(0);
    fx.engine().VarTrain(0);
    const cv::Point2f centre(160, 120);
    const cv::Point2d modelCentre(fx.engine().modelCentreX[0], fx.engine().modelCentreY[0]);
    const cv::Rect win = fx.engine().searchRect[0];
    const auto expectAligned = [&](const cv::Mat& frame, cv::Mat& whole) {
        double x = 0, y = 0, score = 0, angle = 0;
        return fx.engine().positionModel[0].Find(frame(win).clone(), 0, &x, &y, &score, &angle)
               && TransformImage(frame, whole, {x - win.x, y - win.y}, modelCentre, angle);
    };

    // Texture along the frame's edges, where the next alignment keeps the
    // pixels of this one.
    cv::Mat first = moved(part, 14.0, -9.0, 6.0, centre);
    cv::Mat edges(first.size(), CV_8UC1, cv::Scalar(255));
    edges(cv::Rect(20, 20, 280, 200)).setTo(0);
    cv::Mat noise(first.size(), CV_8UC1);
    cv::randu(noise, 0, 256);
    noise.copyTo(first, edges);
    cv::Mat whole = fx.aligned().clone();
    fx.inspect(0, first);
    QVERIFY(fx.view->alignment.open());
    QVERIFY(expectAligned(first, whole));

    cv::Mat next;
    for (int k = 0; k < handOvers; ++k) {
        next = moved(part, -12.0 + k, 10.0, -7.0, centre);
        next.copyTo(fx.gray(fx.view->WorkBufForWrite()));
        QVERIFY(sameBytes(fx.work(), next));
    }
    if (alignNext) {
        fx.engine().ShapeMatch(0);
        QVERIFY(expectAligned(next, whole));
    }
    QVERIFY(sameBytes(fx.gray(const_cast<unsigned char*>(fx.view->AlignedFrame())), whole));
    // Nothing open reads the working frame: the next one is written in place.
    const unsigned char* work = fx.view->pWorkBuf;
    QCOMPARE(fx.view->WorkBufForWrite(), work);
}

void TstEngineAlign::newBuffersEndAnOpenAlignment()
{
    // Buffers made again (another frame geometry) leave no alignment open
    // on the old aligned buffer, which is gone.
    EngineFixture fx(64, 48, 1);
    cv::randu(fx.work(), 0, 256);
    QVERIFY(fx.view->alignment.begin(fx.work(), fx.aligned(), {2.0, 1.0}, {32, 24}, 3.0));
    QVERIFY(fx.view->AllocateEngineBuffers());
    QVERIFY(!fx.view->alignment.open());
    QCOMPARE(cv::countNonZero(fx.gray(const_cast<unsigned char*>(fx.view->AlignedFrame()))), 0);
}

void TstEngineAlign::unalignedFrame_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("logged");
    const QString noModel = QStringLiteral("REG RUN ERROR = 0, 0, -5");
    QTest::newRow("positioning off") << "off" << QStringList() << QStringList();
    QTest::newRow("model never built") << "unbuilt" << QStringList() << QStringList{noModel};
    QTest::newRow("flat region: recorded when built")
        << "smooth" << QStringList{noModel} << QStringList{noModel, noModel};
    QTest::newRow("part not found") << "notfound" << QStringList() << QStringList{"REG RUN ERROR = 0, 0, -6"};
}

void TstEngineAlign::unalignedFrame()
{
    // The frame stays as it came; with positioning on, why is logged at the
    // frame, and a refused model is recorded when it is built.
    QFETCH(QString, why);
    QFETCH(QStringList, records);
    QFETCH(QStringList, logged);
    EngineFixture fx(320, 240, 1);
    EngineLog log;
    fx.params->motionCorrection = 0;
    fx.params->maxOffset = 20;
    cv::Mat base = partImage();
    if (why == "smooth")
        base = cv::Mat(240, 320, CV_8UC1, cv::Scalar(90));
    fx.setTemplate(0, 0, base);
    fx.addRect(0, RoiFunc::Position, cv::Rect(80, 50, 160, 140), 5);
    if (why != "unbuilt")
        fx.engine().CreateShape(0);
    if (why == "off")
        fx.params->motionCorrection = -1;
    cv::Mat frame(240, 320, CV_8UC1);
    if (why == "notfound")
        frame.setTo(40);
    else
        frame = moved(base, 6, 3, 0, cv::Point2f(160, 120));
    fx.aligned().setTo(7);
    frame.copyTo(fx.work());
    fx.engine().ShapeMatch(0);
    QVERIFY(sameBytes(fx.aligned(), frame));
    QCOMPARE(fx.records(), records);
    QCOMPARE(log.lines(), logged);
}

void TstEngineAlign::refusedModelRecordedOnce()
{
    // A positioning region without structure: the record learns of it at the
    // build that finds the model unusable, not at every retraining and every
    // frame after it; a usable model in between makes the next refusal news.
    EngineFixture fx(320, 240, 1);
    EngineLog log;
    fx.params->motionCorrection = 0;
    fx.params->maxOffset = 20;
    const cv::Mat flat(240, 320, CV_8UC1, cv::Scalar(90));
    fx.setTemplate(0, 0, flat);
    fx.addRect(0, RoiFunc::Position, cv::Rect(80, 50, 160, 140), 5);
    const QString line = QStringLiteral("REG RUN ERROR = 0, 0, -5");
    for (int cycle = 0; cycle < 5; ++cycle) {
        fx.engine().CreateShape(0); // the retraining after every cycle
        flat.copyTo(fx.work());
        for (int frame = 0; frame < 4; ++frame)
            fx.engine().ShapeMatch(0);
    }
    QCOMPARE(fx.records(), QStringList{line});
    QCOMPARE(log.lines().count(line), 25);

    fx.setTemplate(0, 0, partImage());
    fx.engine().CreateShape(0);
    QVERIFY(fx.engine().positionModel[0].IsValid());
    QCOMPARE(fx.records(), QStringList{line});
    fx.setTemplate(0, 0, flat);
    fx.engine().CreateShape(0);
    fx.engine().CreateShape(0);
    QCOMPARE(fx.records(), QStringList(2, line));
}

void TstEngineAlign::positioningCheckOfTheSetupCopy_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("why");
    QTest::newRow("part with structure") << "part" << int(FindShape::Refusal::None);
    QTest::newRow("flat region") << "flat" << int(FindShape::Refusal::NoStructure);
    QTest::newRow("chessboard: two places fit alike") << "chess" << int(FindShape::Refusal::Ambiguous);
    QTest::newRow("region of 6 x 5 pixels") << "tiny" << int(FindShape::Refusal::TooSmall);
    QTest::newRow("no region: the default box, flat") << "nobox" << int(FindShape::Refusal::NoStructure);
    QTest::newRow("positioning off") << "off" << int(FindShape::Refusal::None);
    QTest::newRow("no base template taken") << "untaken" << int(FindShape::Refusal::None);
}

void TstEngineAlign::positioningCheckOfTheSetupCopy()
{
    // The set-up copy's positioning region is tried as CreateShape would
    // build it (last usable region, default box without one); the applied
    // model stays as it is.
    QFETCH(QString, setup);
    QFETCH(int, why);
    EngineFixture fx(320, 240, 1);
    fx.params->motionCorrection = setup == "off" ? -1 : 0;
    fx.params->rotationAngle = 10;
    const bool flat = setup == "flat" || setup == "nobox";
    cv::Mat base = flat ? cv::Mat(240, 320, CV_8UC1, cv::Scalar(90)) : partImage();
    if (setup == "chess") {
        // Squares of 16 pixels over the whole frame, softened a little.
        for (int y = 0; y < base.rows; ++y)
            for (int x = 0; x < base.cols; ++x)
                base.at<uchar>(y, x) = ((x / 16 + y / 16) & 1) ? 190 : 60;
        cv::GaussianBlur(base, base, cv::Size(0, 0), 0.8);
    }
    fx.setTemplate(0, 0, base);
    if (setup == "untaken")
        fx.view->templateValid[0][0] = 0;
    fx.addRect(0, RoiFunc::Position, cv::Rect(80, 50, 160, 140), 5);
    fx.engine().CreateShape(0);
    const bool applied = fx.engine().positionModel[0].IsValid();
    const int centre = fx.engine().modelCentreX[0];
    if (setup != "nobox")
        fx.addRect(0, RoiFunc::Position, setup == "tiny" ? cv::Rect(100, 100, 6, 5) : cv::Rect(90, 60, 140, 120), 5, 0,
                   0, true);
    QCOMPARE(int(fx.engine().CheckPositioning(*fx.edit, fx.view->roiMaskEdit, 0)), why);
    QCOMPARE(fx.engine().positionModel[0].IsValid(), applied);
    QCOMPARE(fx.engine().modelCentreX[0], centre);
}

void TstEngineAlign::colourModeCopiesFrame()
{
    EngineFixture fx(32, 24, 1, true);
    fx.params->motionCorrection = 0;
    cv::Mat work(24, 32, CV_8UC4, fx.view->pWorkBuf);
    cv::randu(work, 0, 255);
    fx.engine().CreateShape(0);
    QVERIFY(!fx.engine().positionModel[0].IsValid());
    fx.engine().ShapeMatch(0);
    QVERIFY(std::memcmp(fx.view->pWorkBuf, fx.view->pAlignBuf, size_t(gColorLen)) == 0);

    // Colour frames are inspected on their gray conversion.
    cv::Mat(24, 32, CV_8UC4, fx.view->pAlignBuf).setTo(cv::Scalar(10, 10, 10, 255));
    fx.addRect(0, RoiFunc::BlackArea, cv::Rect(0, 0, 32, 24), 0, 50, 767);
    fx.engine().VarTrain(0);
    fx.engine().Run(0, 1);
    QCOMPARE(fx.view->roiMeasure[0][0], 768);
    QVERIFY(!fx.view->resultOk);
}

void TstEngineAlign::colourTrainingUsesConvertedTemplates()
{
    EngineFixture fx(64, 48, 2, true);
    auto rgba = [](unsigned char* p) { return cv::Mat(48, 64, CV_8UC4, p); };
    rgba(fx.view->TemplateForWrite(0, 0)).setTo(cv::Scalar(100, 100, 100, 255));
    rgba(fx.view->TemplateForWrite(0, 1)).setTo(cv::Scalar(104, 104, 104, 255));
    fx.view->templateValid[0][0] = fx.view->templateValid[0][1] = 1;
    fx.view->validTemplates[0] = 2;
    const int j = fx.addRect(0, RoiFunc::Defect, cv::Rect(8, 8, 40, 30), 1, 20);
    fx.engine().VarTrain(0);
    QCOMPARE(fx.engine().defectMatcher[0][j].TemplateCount(), 2);
    // The last converted template stays in the gray buffer.
    QCOMPARE(cv::countNonZero(fx.gray(fx.view->pGrayBuf) != 104), 0);

    rgba(fx.view->pWorkBuf).setTo(cv::Scalar(102, 102, 102, 255));
    fx.engine().ShapeMatch(0);
    fx.engine().Run(0, 1);
    QVERIFY(fx.view->resultOk);
    rgba(fx.view->pWorkBuf)(cv::Rect(20, 20, 5, 5)).setTo(cv::Scalar(250, 250, 250, 255));
    fx.engine().ShapeMatch(0);
    fx.engine().Run(0, 1);
    QVERIFY(!fx.view->resultOk);
    QCOMPARE(fx.view->roiBlobRects[0][j][0][0], 1);
}

void TstEngineAlign::ignoreAreasCutTheDetectionMask()
{
    // Ignore points inside a circular ignore ROI's box but outside the circle
    // are inspected again; inside the circle nothing is.
    EngineFixture fx;
    fx.ignore(0).setTo(0);
    fx.ignore(0)(cv::Rect(20, 10, 21, 21)).setTo(255); // exactly the circle's box
    fx.ignore(0).at<uchar>(40, 5) = 255;               // elsewhere, stays ignored
    fx.addCircle(0, RoiFunc::Ignore, 30, 20, 10);
    fx.engine().VarTrain(0);
    const cv::Mat& m = fx.engine().detectMask[0];
    QCOMPARE(m.at<uchar>(20, 30), uchar(0));   // centre: ignored
    QCOMPARE(m.at<uchar>(10, 20), uchar(255)); // box corner: inspected again
    QCOMPARE(m.at<uchar>(40, 5), uchar(0));
    QCOMPARE(m.at<uchar>(0, 0), uchar(255));

    // An area inspection does not see the ignored pixels.
    fx.addRect(0, RoiFunc::BlackArea, cv::Rect(0, 0, 64, 48), 0, 50, 0);
    fx.engine().VarTrain(0);
    cv::Mat f(48, 64, CV_8UC1, cv::Scalar(128));
    f(cv::Rect(28, 18, 5, 5)).setTo(0);
    fx.inspect(0, f);
    QVERIFY(fx.view->resultOk);
    f.at<uchar>(10, 20) = 0;
    fx.inspect(0, f);
    QCOMPARE(fx.view->roiMeasure[0][1], 1);
}

void TstEngineAlign::trainingTakesValidSlotsUpToCount()
{
    EngineFixture fx(64, 48, 6);
    for (int t : {0, 2, 5})
        fx.setTemplate(0, t, cv::Mat(48, 64, CV_8UC1, cv::Scalar(100 + t)));
    fx.view->validTemplates[0] = 2;
    const int defect = fx.addRect(0, RoiFunc::Defect, cv::Rect(4, 4, 20, 20), 1, 30);
    const int similar = fx.addRect(0, RoiFunc::Similarity, cv::Rect(30, 4, 20, 20), 0, 50);
    const int empty = fx.addRect(0, RoiFunc::Defect, cv::Rect(4, 30, 20, 10), 1, 30);
    fx.store->roiRect[0][empty].right = fx.store->roiRect[0][empty].left - 1;
    fx.engine().VarTrain(0);
    QCOMPARE(fx.engine().defectMatcher[0][defect].TemplateCount(), 2);
    QCOMPARE(fx.engine().similarityMatcher[0][similar].TemplateCount(), 2);
    QVERIFY(!fx.engine().defectMatcher[0][empty].IsValid());

    // A function changed away from defect leaves a cleared comparator.
    fx.store->roiFunction[0][defect] = RoiFunc::Spot;
    fx.engine().VarTrain(0);
    QVERIFY(!fx.engine().defectMatcher[0][defect].IsValid());
}

void TstEngineAlign::constructionTrainsEnabledDetections()
{
    EngineFixture fx;
    fx.params->motionCorrection = 0;
    fx.params->detectEnabled[1] = 1;
    cv::randu(fx.templ(1, 0), 0, 255);
    fx.addRect(1, RoiFunc::Spot, cv::Rect(0, 0, 8, 8), 0x3200, 0, 10);
    fx.engine();
    QVERIFY(fx.engine().detectMask[0].empty());
    QVERIFY(!fx.engine().detectMask[1].empty());
    QVERIFY(fx.engine().positionModel[1].IsValid());
    QVERIFY(!fx.engine().positionModel[0].IsValid());
    QCOMPARE(fx.engine().positionModel[1].tag, 0);
}

QTEST_MAIN(TstEngineAlign)
#include "tst_engine_align.moc"
