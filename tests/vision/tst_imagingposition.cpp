// Positioning (FindShape) and the frame moves that apply its result.

#include "tst_imagingsynth.h"
#include "vision/imaging/findshape.h"
#include "vision/imaging/moveimage.h"
#include "vision/imaging/transformimage.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// Scene geometry of the positioning cases: a 640 x 512 frame, the model box
// in its middle and a search window grown by 48 pixels.
const cv::Size kFrame(640, 512);
const cv::Rect kBox(160, 128, 320, 256);
const int kMaxOffset = 48;

cv::Point modelCentre()
{
    return {kBox.x + kBox.width / 2, kBox.y + kBox.height / 2};
}

cv::Rect searchWindow()
{
    const int l = std::max(kBox.x - kMaxOffset, 0), t = std::max(kBox.y - kMaxOffset, 0);
    const int r = std::min(kBox.x + kBox.width + kMaxOffset, kFrame.width);
    const int b = std::min(kBox.y + kBox.height + kMaxOffset, kFrame.height);
    return {l, t, r - l, b - t};
}

bool buildModel(FindShape& fs, const cv::Mat& base, int angleRange, int searchParam = 5)
{
    const cv::Point c = modelCentre();
    const cv::Mat mask(kBox.size(), CV_8UC1, cv::Scalar(255));
    return fs.CreateShape(base(kBox), 0.0, 0, angleRange, c.x, c.y, false, 255, mask, searchParam, 0);
}

// A checkerboard of `square` pixels turned by 5 degrees (edges supersampled),
// gray 60 and 190; with `plate`, a soft bright plate and a dark disc over it:
// the one outline that tells the board's places apart.
cv::Mat checkerScene(int square, bool plate)
{
    const double a = 5 * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    cv::Mat f(kFrame, CV_32F);
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x) {
            int on = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const double px = x + (i + 0.5) / 4, py = y + (j + 0.5) / 4;
                    on += (int(std::floor((px * c + py * s) / square)) + int(std::floor((py * c - px * s) / square)))
                          & 1;
                }
            f.at<float>(y, x) = float(60 + 130.0 * on / 16);
        }
    if (plate) {
        cv::Mat layer(kFrame, CV_32F, cv::Scalar(0));
        cv::rectangle(layer, cv::Rect(230, 170, 110, 70), cv::Scalar(35), cv::FILLED);
        cv::circle(layer, cv::Point(390, 300), 45, cv::Scalar(-35), cv::FILLED);
        cv::GaussianBlur(layer, layer, cv::Size(0, 0), 2.0);
        f += layer;
    }
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

// Fine surfaces whose structure is gone at the coarse level that a region
// of 640 x 512 would be searched at by its size (1/16): grain of one to two
// pixels, and the same faint (a sky). And the opposite, a smooth surface
// like a photographed fruit: strong soft shading, so that a move by a few
// pixels leaves its correlation near one at every level, though it changes
// the picture far more than the noise does.
cv::Mat fineScene(const QString& kind, cv::Size size)
{
    cv::RNG rng(77);
    if (kind == "smooth") {
        // Light falling off from top to bottom by 150 levels, and six soft
        // blobs of up to 60 levels over it.
        cv::Mat f(size, CV_32F), blobs(size, CV_32F, cv::Scalar(0));
        for (int y = 0; y < size.height; ++y)
            f.row(y).setTo(20.0 + 150.0 * y / size.height);
        for (int i = 0; i < 6; ++i) {
            const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
            const cv::Size axes(rng.uniform(40, 120), rng.uniform(40, 120));
            cv::ellipse(blobs, c, axes, rng.uniform(0.0, 180.0), 0, 360, cv::Scalar(rng.uniform(-60.0, 60.0)),
                        cv::FILLED);
        }
        cv::GaussianBlur(blobs, blobs, cv::Size(0, 0), 15.0);
        f += blobs;
        cv::Mat out;
        f.convertTo(out, CV_8U);
        return out;
    }
    cv::Mat f(size, CV_32F);
    rng.fill(f, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(f, f, cv::Size(0, 0), kind == "grain" ? 0.8 : 1.2);
    cv::Scalar m, sd;
    cv::meanStdDev(f, m, sd);
    f = (f - m[0]) * ((kind == "grain" ? 30.0 : 6.0) / sd[0]) + 128.0;
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

// A diamond floor plate: a raised diamond in every cell of 24 pixels, each
// a little brighter or darker than the next, and a faint grain over it; the
// plate is made of sheets of 288 x 216 pixels laid side by side. Only the
// slight irregularities of a sheet tell its cells apart, and a place one
// sheet away fits exactly as well over the part of the model it shows.
cv::Mat plateScene(cv::Size size)
{
    cv::RNG rng(41);
    constexpr int kCell = 24;
    const cv::Size sheet(12 * kCell, 9 * kCell);
    cv::Mat f(sheet, CV_32F);
    for (int y = 0; y < sheet.height; y += kCell)
        for (int x = 0; x < sheet.width; x += kCell) {
            const float top = float(150 + rng.uniform(-25.0, 25.0)), floor = float(90 + rng.uniform(-8.0, 8.0));
            for (int v = 0; v < kCell; ++v)
                for (int u = 0; u < kCell; ++u)
                    f.at<float>(y + v, x + u) = std::abs(u - 11.5) + std::abs(v - 11.5) < 8 ? top : floor;
        }
    cv::Mat grain(sheet, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 3.0);
    f += grain;
    cv::Mat tiled, out;
    cv::repeat(f, size.height / sheet.height + 1, size.width / sheet.width + 1, tiled);
    cv::GaussianBlur(tiled, tiled, cv::Size(0, 0), 1.0);
    tiled(cv::Rect(cv::Point(0, 0), size)).convertTo(out, CV_8U);
    return out;
}

// A fine floor plate: a stud in every cell of a lattice turned by 45
// degrees, `cell` pixels between neighbours, each stud and each floor a
// little brighter or darker than the next, and a faint grain over it. The
// lattice is finer than the coarse search level, which sees every place of
// it alike or one a cell off as the best; only the slight irregularities at
// the finer levels tell the places apart.
cv::Mat latticeScene(cv::Size size, double cell, uint64_t seed)
{
    cv::RNG rng(seed);
    const double c = std::sqrt(0.5);
    const int cols = int(size.width / cell) * 2 + 8, rows = int(size.height / cell) * 2 + 8;
    cv::Mat top(rows, cols, CV_32F), floor(rows, cols, CV_32F);
    rng.fill(top, cv::RNG::UNIFORM, 150.0, 160.0);
    rng.fill(floor, cv::RNG::UNIFORM, 88.0, 92.0);
    cv::Mat f(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // Lattice coordinates of the pixel: the cell and where in it.
            const double u = (c * x + c * y) / cell, v = (c * y - c * x) / cell + rows / 2;
            const int i = int(std::floor(u)), j = int(std::floor(v));
            const double du = u - i - 0.5, dv = v - j - 0.5;
            const int ci = std::clamp(i, 0, cols - 1), cj = std::clamp(j, 0, rows - 1);
            f.at<float>(y, x) = du * du + dv * dv < 0.09 ? top.at<float>(cj, ci) : floor.at<float>(cj, ci);
        }
    cv::Mat grain(size, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 3.0);
    f += grain;
    cv::GaussianBlur(f, f, cv::Size(0, 0), 1.0);
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

// A part's straight edge across the model box, 8 degrees from upright,
// through the box at 40 % of its width: a flat background of gray
// `background` left of it, the textured part (about 70 gray, its texture
// of `contrast` gray levels) right of it, the step one pixel wide; with
// contrast 0 the part is flat too (a straight edge and nothing else).
cv::Mat edgeScene(double background, double contrast)
{
    cv::Mat part;
    synth::texture(kFrame, 87).convertTo(part, CV_32F, contrast / 35.0, 70.0 - 128.0 * contrast / 35.0);
    const double a = 8 * CV_PI / 180, x0 = kBox.x + 0.4 * kBox.width, y0 = kBox.y + kBox.height / 2.0;
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x) {
            const double beyond = std::clamp((x - x0) * std::cos(a) + (y - y0) * std::sin(a) + 0.5, 0.0, 1.0);
            float& v = part.at<float>(y, x);
            v = float(background + (v - background) * beyond);
        }
    cv::Mat out;
    part.convertTo(out, CV_8U);
    return out;
}

} // namespace

class TestImagingPosition : public QObject
{
    Q_OBJECT

private slots:
    void recoversShiftAndAngle();
    void findsNothingWithoutThePart();
    void shiftOnlyModelReportsNoAngle();
    void findsUnderChangedConditions_data();
    void findsUnderChangedConditions();
    void smallModelInAWholeFrame();
    void repeatingSurface_data();
    void repeatingSurface();
    void fineTextureIsPlaced_data();
    void fineTextureIsPlaced();
    void repeatingPlateIsPlaced_data();
    void repeatingPlateIsPlaced();
    void fineLatticeIsPlaced_data();
    void fineLatticeIsPlaced();
    void straightEdgeIsPlaced_data();
    void straightEdgeIsPlaced();
    void fullTurnRange_data();
    void fullTurnRange();
    void partHangingOutOfTheFrame_data();
    void partHangingOutOfTheFrame();
    void searchesAreIndependent();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void refusesRegionWithoutStructure_data();
    void refusesRegionWithoutStructure();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void leastMatchSpansItsRange_data();
    void leastMatchSpansItsRange();
    void moveImage_data();
    void moveImage();
    void transformUndoesTheMeasuredMove();
    void transformRejectsMismatchedBuffers();
};

void TestImagingPosition::recoversShiftAndAngle()
{
    // Ten scenes of 20 moves each, every scene with its own model.
    cv::RNG rng(2024);
    const cv::Rect win = searchWindow();
    const int cases = 200;
    int good = 0;
    double worstShift = 0, worstAngle = 0;
    cv::Mat scene;
    FindShape fs;
    for (int i = 0; i < cases; ++i) {
        if (i % 20 == 0) {
            scene = synth::texture(kFrame, 11 + i);
            QVERIFY(buildModel(fs, synth::noisy(scene, 5, 12 + i), 10));
        }
        const cv::Point2d shift(rng.uniform(-40.0, 40.0), rng.uniform(-40.0, 40.0));
        const double angle = rng.uniform(-10.0, 10.0);
        const cv::Mat frame = synth::noisy(synth::moved(scene, modelCentre(), angle, shift), 5, 1000 + i);
        double x = 0, y = 0, score = 0, a = 0;
        const bool found = fs.Find(frame(win).clone(), 0, &x, &y, &score, &a);
        // The aligning move is the inverse of the one applied.
        const double es = std::hypot(x - win.x + shift.x, y - win.y + shift.y);
        const double ea = std::abs(a + angle);
        if (found && es <= 0.5 && ea <= 0.2)
            ++good;
        if (found) {
            worstShift = std::max(worstShift, es);
            worstAngle = std::max(worstAngle, ea);
        }
    }
    qInfo("positioning: %d of %d within 0.5 px / 0.2 deg (worst %.3f px, %.3f deg)", good, cases, worstShift,
          worstAngle);
    QVERIFY2(good >= cases * 95 / 100, qPrintable(QString::number(good)));
}

void TestImagingPosition::findsNothingWithoutThePart()
{
    const cv::Rect win = searchWindow();
    int found = 0;
    FindShape fs;
    for (int i = 0; i < 100; ++i) {
        if (i % 25 == 0)
            QVERIFY(buildModel(fs, synth::noisy(synth::texture(kFrame, 21 + i), 5, 22 + i), 10));
        // Other scenes, and every fifth an empty (flat, noisy) mould.
        cv::Mat frame = i % 5 == 4 ? cv::Mat(kFrame, CV_8UC1, cv::Scalar(90 + i)) : synth::texture(kFrame, 5000 + i);
        frame = synth::noisy(frame, 5, 7000 + i);
        double x = -1, y = -1, score = 0, a = 0;
        if (fs.Find(frame(win).clone(), 0, &x, &y, &score, &a))
            ++found;
    }
    QCOMPARE(found, 0);
}

void TestImagingPosition::shiftOnlyModelReportsNoAngle()
{
    const cv::Mat scene = synth::texture(kFrame, 31);
    FindShape fs;
    QVERIFY(buildModel(fs, scene, 0));
    const cv::Rect win = searchWindow();
    const cv::Mat frame = synth::noisy(synth::moved(scene, modelCentre(), 0.0, {-17.25, 23.5}), 5, 32);
    double x = 0, y = 0, score = 0, a = 99;
    QVERIFY(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a));
    QCOMPARE(a, 0.0);
    QVERIFY(std::abs(x - win.x - 17.25) < 0.2);
    QVERIFY(std::abs(y - win.y + 23.5) < 0.2);
    QVERIFY(score > 0.9 && score <= 1.0);
}

void TestImagingPosition::findsUnderChangedConditions_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("blur");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<double>("slope"); // gray levels from the frame's left edge to its right
    QTest::addColumn<double>("contrast"); // of the surface, against the generated one
    QTest::newRow("dimmer light") << 0.7 << 10.0 << 0.0 << false << 0.0 << 1.0;
    QTest::newRow("brighter light") << 1.25 << -20.0 << 0.0 << false << 0.0 << 1.0;
    QTest::newRow("slightly out of focus") << 1.0 << 0.0 << 1.2 << false << 0.0 << 1.0;
    QTest::newRow("masked model, other surroundings") << 1.0 << 0.0 << 0.0 << true << 0.0 << 1.0;
    QTest::newRow("light falling off across the frame") << 1.0 << 0.0 << 0.0 << false << -120.0 << 1.0;
    // The light's slope under the model outweighs the surface's own detail
    // at the coarse levels: a faint concrete or floor under a side light.
    QTest::newRow("faint surface, light falling off across the frame")
        << 1.0 << 0.0 << 0.0 << false << 80.0 << 0.2;
}

void TestImagingPosition::findsUnderChangedConditions()
{
    QFETCH(double, gain);
    QFETCH(double, offset);
    QFETCH(double, blur);
    QFETCH(bool, masked);
    QFETCH(double, slope);
    QFETCH(double, contrast);
    cv::Mat scene = synth::texture(kFrame, 81);
    scene.convertTo(scene, CV_8U, contrast, 128.0 * (1.0 - contrast));
    const cv::Point c = modelCentre();
    // The masked model holds only an ellipse in the box; outside it the
    // frame shows another scene.
    cv::Mat mask(kBox.size(), CV_8UC1, cv::Scalar(masked ? 0 : 255));
    if (masked)
        cv::ellipse(mask, cv::Point(kBox.width / 2, kBox.height / 2), cv::Size(120, 90), 0, 0, 360, cv::Scalar(255),
                    -1);
    FindShape fs;
    QVERIFY(fs.CreateShape(scene(kBox), 0.0, 0, 10, c.x, c.y, false, 255, mask, 5, 0));
    const double angle = 3.5;
    const cv::Point2d shift(-14.0, 9.0);
    cv::Mat frame = synth::moved(scene, c, angle, shift);
    if (masked) {
        cv::Mat partMask(kFrame, CV_8UC1, cv::Scalar(0));
        mask.copyTo(partMask(kBox));
        cv::Mat movedMask = synth::moved(partMask, c, angle, shift);
        cv::Mat other = synth::texture(kFrame, 82);
        other.copyTo(frame, movedMask < 128);
    }
    frame.convertTo(frame, CV_32F, gain, offset);
    for (int c = 0; c < frame.cols; ++c)
        frame.col(c) += slope * (double(c) / (frame.cols - 1) - 0.5);
    frame.convertTo(frame, CV_8U);
    if (blur > 0)
        cv::GaussianBlur(frame, frame, cv::Size(0, 0), blur);
    frame = synth::noisy(frame, 5, 83);
    const cv::Rect win = searchWindow();
    double x = 0, y = 0, score = 0, a = 0;
    QVERIFY(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a));
    QVERIFY2(std::hypot(x - win.x + shift.x, y - win.y + shift.y) < 0.5,
             qPrintable(QString("%1 %2").arg(x - win.x).arg(y - win.y)));
    QVERIFY2(std::abs(a + angle) < 0.2, qPrintable(QString::number(a)));
}

void TestImagingPosition::smallModelInAWholeFrame()
{
    // A small positioning region searched over the whole frame (the largest
    // offset allowed covers the frame) takes the deeper search level.
    const cv::Rect box(272, 216, 96, 80);
    const cv::Point c(box.x + box.width / 2, box.y + box.height / 2);
    cv::RNG rng(111);
    for (int i = 0; i < 10; ++i) {
        const cv::Mat scene = synth::texture(kFrame, 112 + i);
        FindShape fs;
        QVERIFY(fs.CreateShape(synth::noisy(scene, 5, 1)(box), 0.0, 0, 10, c.x, c.y, false, 255, cv::Mat(), 5, 0));
        const cv::Point2d shift(rng.uniform(-150.0, 150.0), rng.uniform(-120.0, 120.0));
        const double angle = rng.uniform(-10.0, 10.0);
        const cv::Mat frame = synth::noisy(synth::moved(scene, c, angle, shift), 5, 2 + i);
        double x = 0, y = 0, score = 0, a = 0;
        QVERIFY(fs.Find(frame, 0, &x, &y, &score, &a));
        QVERIFY2(std::hypot(x + shift.x, y + shift.y) < 0.5, qPrintable(QString("%1 %2").arg(x).arg(y)));
        QVERIFY(std::abs(a + angle) < 0.2);
        QVERIFY(!fs.Find(synth::noisy(synth::texture(kFrame, 500 + i), 5, 3), 0, &x, &y, &score, &a));
    }
    // A tiny region in a tight window: searched at full resolution, scored
    // one level up.
    const cv::Rect tiny(300, 230, 64, 48);
    const cv::Point tc(tiny.x + 32, tiny.y + 24);
    const cv::Rect win(tiny.x - 20, tiny.y - 20, tiny.width + 40, tiny.height + 40);
    const cv::Mat scene = synth::texture(kFrame, 130);
    FindShape fs;
    QVERIFY(fs.CreateShape(scene(tiny), 0.0, 0, 10, tc.x, tc.y, false, 255, cv::Mat(), 5, 0));
    const cv::Mat frame = synth::noisy(synth::moved(scene, tc, 2.0, {-6.0, 4.5}), 5, 131);
    double x = 0, y = 0, score = 0, a = 0;
    QVERIFY(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a));
    QVERIFY2(std::hypot(x - win.x - 6.0, y - win.y + 4.5) < 0.5,
             qPrintable(QString("%1 %2").arg(x - win.x).arg(y - win.y)));
}

void TestImagingPosition::repeatingSurface_data()
{
    QTest::addColumn<bool>("plate");
    QTest::addColumn<int>("angleRange");
    QTest::addColumn<QPointF>("shift");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("seed");
    QTest::newRow("outline, moved and turned") << true << 10 << QPointF(6.9, 23.0) << 6.5 << 10;
    QTest::newRow("outline, turned a little") << true << 10 << QPointF(-6.5, 11.8) << 0.65 << 13;
    QTest::newRow("outline, far and turned back") << true << 10 << QPointF(-37.1, -5.4) << -7.35 << 14;
    QTest::newRow("outline, shift only") << true << 0 << QPointF(-14.9, 25.6) << 0.0 << 17;
    QTest::newRow("no outline, moved and turned") << false << 10 << QPointF(6.9, 23.0) << 6.5 << 10;
    QTest::newRow("no outline, far and turned back") << false << 10 << QPointF(-37.1, -5.4) << -7.35 << 14;
    QTest::newRow("no outline, shift only") << false << 0 << QPointF(-14.9, 25.6) << 0.0 << 17;
}

void TestImagingPosition::repeatingSurface()
{
    // A repeating surface fits a period away from its place nearly as well
    // as at it. With one outline on it the part is found at its place, not a
    // period off; without one, a found pose would be a guess: the model is
    // refused when it is built, saying why, and nothing is found.
    QFETCH(bool, plate);
    QFETCH(int, angleRange);
    QFETCH(QPointF, shift);
    QFETCH(double, angle);
    QFETCH(int, seed);
    const cv::Mat scene = checkerScene(14, plate);
    FindShape fs;
    QCOMPARE(buildModel(fs, synth::noisy(scene, 2, 1), angleRange), plate);
    QCOMPARE(fs.refusal(), plate ? FindShape::Refusal::None : FindShape::Refusal::Ambiguous);
    const cv::Rect win = searchWindow();
    const cv::Mat frame
        = synth::noisy(synth::moved(scene, modelCentre(), angle, cv::Point2d(shift.x(), shift.y())), 2, seed);
    double x = -1, y = -1, score = -1, a = -99;
    const bool found = fs.Find(frame(win).clone(), 0, &x, &y, &score, &a);
    QCOMPARE(found, plate);
    if (!plate) {
        QCOMPARE(x, -1.0); // outputs left as they were
        QCOMPARE(a, -99.0);
        return;
    }
    const double es = std::hypot(x - win.x + shift.x(), y - win.y + shift.y());
    QVERIFY2(es <= 0.5, qPrintable(QString("shift off by %1 px").arg(es)));
    QVERIFY2(std::abs(a + angle) <= 0.2, qPrintable(QString("angle %1").arg(a)));
}

void TestImagingPosition::fineTextureIsPlaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fine grain") << "grain";
    QTest::newRow("faint fine grain") << "faint";
    QTest::newRow("smooth shading of strong contrast") << "smooth";
}

void TestImagingPosition::fineTextureIsPlaced()
{
    // What a plain normalised correlation at full resolution places, the
    // model places too, at random poses: it is searched at the coarsest
    // level where the surface's structure survives, not refused for the
    // level its size alone would choose.
    QFETCH(QString, kind);
    const cv::Size size(800, 640);
    const cv::Rect box(80, 64, 640, 512), win(32, 16, 736, 608);
    const cv::Point centre(box.x + box.width / 2, box.y + box.height / 2);
    const cv::Mat scene = fineScene(kind, size);
    {
        // The premise: the plain matcher finds a moved frame.
        const cv::Mat frame = synth::noisy(synth::moved(scene, centre, 0.0, {13.0, -21.0}), 2, 5);
        cv::Mat r;
        cv::matchTemplate(frame(win), synth::noisy(scene, 2, 6)(box), r, cv::TM_CCOEFF_NORMED);
        cv::Point at;
        cv::minMaxLoc(r, nullptr, nullptr, nullptr, &at);
        QCOMPARE(at, box.tl() - win.tl() + cv::Point(13, -21));
    }
    FindShape fs;
    QVERIFY(
        fs.CreateShape(synth::noisy(scene, 2, 1)(box), 0.0, 0, 10, centre.x, centre.y, false, 255, cv::Mat(), 5, 0));
    cv::RNG rng(3);
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d shift(rng.uniform(-30.0, 30.0), rng.uniform(-30.0, 30.0));
        const double angle = rng.uniform(-5.0, 5.0);
        const cv::Mat frame = synth::noisy(synth::moved(scene, centre, angle, shift), 2, 10 + uint64_t(i));
        double x = 0, y = 0, score = 0, a = 0;
        QVERIFY(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a));
        const double es = std::hypot(x - win.x + shift.x, y - win.y + shift.y);
        QVERIFY2(es <= 0.5 && std::abs(a + angle) <= 0.2,
                 qPrintable(QString("off by %1 px, %2 deg").arg(es).arg(a + angle)));
    }
}

void TestImagingPosition::repeatingPlateIsPlaced_data()
{
    QTest::addColumn<QPointF>("shift");
    QTest::addColumn<double>("angle");
    QTest::newRow("moved") << QPointF(17.3, -26.6) << 0.0;
    QTest::newRow("moved and turned") << QPointF(-31.4, 12.2) << 4.3;
    QTest::newRow("moved far, turned back") << QPointF(38.8, 35.1) << -6.8;
    QTest::newRow("moved a little, turned") << QPointF(-4.6, -9.7) << 8.1;
}

void TestImagingPosition::repeatingPlateIsPlaced()
{
    // A plate repeating every 24 pixels with slight irregularities: places a
    // period off (some hanging out of the window) fit nearly as well as the
    // part's own, but a plain full-resolution matcher still tells them
    // apart, and so does the model: it is built and finds the part.
    QFETCH(QPointF, shift);
    QFETCH(double, angle);
    const cv::Size size(800, 640);
    const cv::Rect box(80, 64, 640, 512), win(32, 16, 736, 608);
    const cv::Point centre(box.x + box.width / 2, box.y + box.height / 2);
    const cv::Mat scene = plateScene(size);
    const cv::Point2d moved(shift.x(), shift.y());
    const cv::Mat frame = synth::noisy(synth::moved(scene, centre, angle, moved), 2, 7);
    const cv::Mat base = synth::noisy(scene, 2, 1);
    if (angle == 0.0) {
        // The premise: the plain matcher places it.
        cv::Mat r;
        cv::matchTemplate(frame(win), base(box), r, cv::TM_CCOEFF_NORMED);
        cv::Point at;
        cv::minMaxLoc(r, nullptr, nullptr, nullptr, &at);
        QCOMPARE(at, box.tl() - win.tl() + cv::Point(cvRound(moved.x), cvRound(moved.y)));
    }
    FindShape fs;
    QVERIFY(fs.CreateShape(base(box), 0.0, 0, 10, centre.x, centre.y, false, 255, cv::Mat(), 5, 0));
    double x = 0, y = 0, score = 0, a = 0;
    QVERIFY(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a));
    const double es = std::hypot(x - win.x + moved.x, y - win.y + moved.y);
    QVERIFY2(es <= 0.5 && std::abs(a + angle) <= 0.2,
             qPrintable(QString("off by %1 px, %2 deg").arg(es).arg(a + angle)));
}

void TestImagingPosition::fineLatticeIsPlaced_data()
{
    QTest::addColumn<double>("cell");
    QTest::addColumn<int>("angleRange");
    QTest::addColumn<QSize>("part");
    const QSize large(640, 512), small(320, 256);
    QTest::newRow("cells of 13 px, turned") << 13.0 << 10 << large;
    QTest::newRow("cells of 13 px, shift only") << 13.0 << 0 << large;
    QTest::newRow("cells of 18 px, turned") << 18.0 << 10 << large;
    // A smaller part is searched at a level that aliases the lattice: the
    // refinement's steps there may swing the pose about its own cell.
    QTest::newRow("cells of 18 px, a smaller part turned") << 18.0 << 10 << small;
}

void TestImagingPosition::fineLatticeIsPlaced()
{
    // A lattice finer than the coarse search level: at random poses the
    // part is placed at its own cell, as a plain full-resolution matcher
    // places it, not a cell or two off.
    QFETCH(double, cell);
    QFETCH(int, angleRange);
    QFETCH(QSize, part);
    // The part with 48 pixels of window around it, in a frame a little
    // larger than the window.
    const cv::Size size(part.width() + 160, part.height() + 128);
    const cv::Rect box(80, 64, part.width(), part.height()), win(32, 16, part.width() + 96, part.height() + 96);
    const cv::Point centre(box.x + box.width / 2, box.y + box.height / 2);
    const cv::Mat scene = latticeScene(size, cell, 5);
    const cv::Mat base = synth::noisy(scene, 2, 1);
    {
        // The premise: the plain matcher places a moved frame.
        const cv::Mat frame = synth::noisy(synth::moved(scene, centre, 0.0, {19.0, -27.0}), 2, 3);
        cv::Mat r;
        cv::matchTemplate(frame(win), base(box), r, cv::TM_CCOEFF_NORMED);
        cv::Point at;
        cv::minMaxLoc(r, nullptr, nullptr, nullptr, &at);
        QCOMPARE(at, box.tl() - win.tl() + cv::Point(19, -27));
    }
    FindShape fs;
    QVERIFY(fs.CreateShape(base(box), 0.0, 0, angleRange, centre.x, centre.y, false, 255, cv::Mat(), 5, 0));
    cv::RNG rng(9);
    QStringList off;
    for (int i = 0; i < 8; ++i) {
        const cv::Point2d shift(rng.uniform(-40.0, 40.0), rng.uniform(-40.0, 40.0));
        const double angle = angleRange > 0 ? rng.uniform(-8.0, 8.0) : 0.0;
        const cv::Mat frame = synth::noisy(synth::moved(scene, centre, angle, shift), 2, 20 + uint64_t(i));
        double x = 0, y = 0, score = 0, a = 0;
        const bool found = fs.Find(frame(win).clone(), 0, &x, &y, &score, &a);
        const double es = std::hypot(x - win.x + shift.x, y - win.y + shift.y);
        if (!found || es > 0.5 || std::abs(a + angle) > 0.2)
            off << (found ? QString("%1 px, %2 deg").arg(es, 0, 'f', 1).arg(a + angle, 0, 'f', 2) : QString("not found"));
    }
    QVERIFY2(off.isEmpty(), qPrintable(off.join("; ")));
}

void TestImagingPosition::straightEdgeIsPlaced_data()
{
    QTest::addColumn<double>("background");
    QTest::addColumn<double>("contrast");
    QTest::addColumn<double>("noise"); // of the camera
    QTest::addColumn<int>("why");
    const int built = int(FindShape::Refusal::None);
    QTest::newRow("texture beside a bright background") << 215.0 << 12.0 << 2.0 << built;
    QTest::newRow("faint texture beside a bright background") << 215.0 << 6.0 << 2.0 << built;
    QTest::newRow("texture beside a black background") << 0.0 << 12.0 << 2.0 << built;
    // Nothing tells places along the edge apart, or anywhere at all.
    QTest::newRow("straight edge alone") << 215.0 << 0.0 << 2.0 << int(FindShape::Refusal::Ambiguous);
    QTest::newRow("straight edge alone, noisy camera") << 215.0 << 0.0 << 5.0 << int(FindShape::Refusal::Ambiguous);
    QTest::newRow("flat box") << 70.0 << 0.0 << 2.0 << int(FindShape::Refusal::NoStructure);
}

void TestImagingPosition::straightEdgeIsPlaced()
{
    // A moulded part meets its background at a straight edge: moved along
    // itself the edge still fits, and only the texture beside it tells the
    // places apart. The model is built and places the part, turned and
    // moved, as a plain matcher does; a region with nothing to place along
    // the edge, or nothing at all, stays refused.
    QFETCH(double, background);
    QFETCH(double, contrast);
    QFETCH(double, noise);
    QFETCH(int, why);
    const cv::Mat scene = edgeScene(background, contrast);
    FindShape fs;
    QCOMPARE(buildModel(fs, synth::noisy(scene, noise, 1), 10), why == int(FindShape::Refusal::None));
    QCOMPARE(int(fs.refusal()), why);
    if (!fs.IsValid())
        return;
    const cv::Rect win = searchWindow();
    cv::RNG rng(88);
    QStringList off;
    for (int i = 0; i < 6; ++i) {
        const cv::Point2d shift(rng.uniform(-40.0, 40.0), rng.uniform(-40.0, 40.0));
        const double angle = rng.uniform(-8.0, 8.0);
        const cv::Mat frame = synth::noisy(synth::moved(scene, modelCentre(), angle, shift), noise, 90 + uint64_t(i));
        double x = 0, y = 0, score = 0, a = 0;
        const bool found = fs.Find(frame(win).clone(), 0, &x, &y, &score, &a);
        const double es = std::hypot(x - win.x + shift.x, y - win.y + shift.y);
        if (!found || es > 0.5 || std::abs(a + angle) > 0.2)
            off << (found ? QString("%1 px, %2 deg").arg(es, 0, 'f', 2).arg(a + angle, 0, 'f', 2)
                          : QString("not found"));
    }
    QVERIFY2(off.isEmpty(), qPrintable(off.join("; ")));
}

void TestImagingPosition::fullTurnRange_data()
{
    QTest::addColumn<double>("angle");
    QTest::newRow("120") << 120.0;
    QTest::newRow("-170") << -170.0;
    QTest::newRow("179.5, reported across the seam") << 179.5;
}

void TestImagingPosition::fullTurnRange()
{
    QFETCH(double, angle);
    const cv::Mat scene = synth::texture(kFrame, 71);
    FindShape fs;
    QVERIFY(buildModel(fs, scene, 180));
    const cv::Rect win = searchWindow();
    const cv::Mat frame = synth::noisy(synth::moved(scene, modelCentre(), angle, {11.0, -7.0}), 5, 72);
    double x = 0, y = 0, score = 0, a = 0;
    QVERIFY(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a));
    QVERIFY(a >= -180.0 && a <= 180.0);
    QVERIFY2(std::abs(std::remainder(a + angle, 360.0)) < 0.2, qPrintable(QString::number(a)));
    QVERIFY(std::hypot(x - win.x + 11.0, y - win.y - 7.0) < 0.5);
}

void TestImagingPosition::partHangingOutOfTheFrame_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("found");
    QTest::newRow("right by 30") << 30.0 << 0.0 << 0.0 << true;
    QTest::newRow("down by 40, turned") << 0.0 << 40.0 << 4.0 << true;
    QTest::newRow("right and down by 25") << 25.0 << 25.0 << -3.0 << true;
    QTest::newRow("left by 40 (inside)") << -40.0 << 0.0 << 0.0 << true;
    QTest::newRow("mostly gone") << 200.0 << 0.0 << 0.0 << false;
}

void TestImagingPosition::partHangingOutOfTheFrame()
{
    // The model box without a drawn positioning region reaches the right and
    // bottom edges of the frame, so a part moving that way leaves the frame.
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, angle);
    QFETCH(bool, found);
    const cv::Rect box(kFrame.width / 4, kFrame.height / 4, 3 * kFrame.width / 4, 3 * kFrame.height / 4);
    const cv::Point c(box.x + box.width / 2, box.y + box.height / 2);
    const cv::Rect win(box.x - kMaxOffset, box.y - kMaxOffset, box.width + kMaxOffset, box.height + kMaxOffset);
    const cv::Mat scene = synth::texture(kFrame, 61);
    FindShape fs;
    QVERIFY(fs.CreateShape(scene(box), 0.0, 0, 10, c.x, c.y, false, 255, cv::Mat(), 5, 0));
    const cv::Mat frame = synth::noisy(synth::moved(scene, c, angle, {dx, dy}), 5, 62);
    double x = 0, y = 0, score = 0, a = 0;
    QCOMPARE(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a), found);
    if (found) {
        QVERIFY2(std::hypot(x - win.x + dx, y - win.y + dy) < 0.5,
                 qPrintable(QString("%1 %2").arg(x - win.x).arg(y - win.y)));
        QVERIFY(std::abs(a + angle) < 0.2);
    }
}

// A model that searched other windows before (of other sizes, with the part
// partly out of them, turned or not) finds exactly what a fresh model finds,
// and a window given as a view into the frame counts as its copy.
void TestImagingPosition::searchesAreIndependent()
{
    const cv::Mat scene = synth::texture(kFrame, 71);
    struct Search {
        cv::Rect win;
        double dx, dy, angle;
    };
    const cv::Rect full = searchWindow();
    const Search searches[] = {
        {full, 12, -7, 3},  {cv::Rect(full.x + 30, full.y + 20, full.width - 60, full.height - 40), -5, 4, -2},
        {full, 12, -7, 3},  {cv::Rect(full.x, full.y, full.width - 70, full.height), 30, 0, 0}, // the part hangs out
        {full, -20, 15, 6},
    };
    FindShape used;
    QVERIFY(buildModel(used, scene, 10));
    int found = 0;
    for (const Search& sr : searches) {
        const cv::Mat frame = synth::noisy(synth::moved(scene, modelCentre(), sr.angle, {sr.dx, sr.dy}), 5, 72);
        FindShape fresh;
        QVERIFY(buildModel(fresh, scene, 10));
        double a[4] = {}, b[4] = {};
        const bool fa = fresh.Find(frame(sr.win).clone(), 0, &a[0], &a[1], &a[2], &a[3]);
        const bool fb = used.Find(frame(sr.win), 0, &b[0], &b[1], &b[2], &b[3]);
        QCOMPARE(fb, fa);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(b[i], a[i]);
        found += fa ? 1 : 0;
    }
    QCOMPARE(found, 5);
}

void TestImagingPosition::refusesBadArguments_data()
{
    QTest::addColumn<int>("templW");
    QTest::addColumn<int>("templType");
    QTest::addColumn<int>("maskW");
    QTest::addColumn<int>("windowW");
    QTest::addColumn<int>("windowType");
    QTest::addColumn<bool>("built");
    QTest::addColumn<bool>("found");
    QTest::newRow("window smaller than template") << 200 << CV_8UC1 << 200 << 150 << CV_8UC1 << true << false;
    QTest::newRow("colour window") << 200 << CV_8UC1 << 200 << 300 << CV_8UC4 << true << false;
    QTest::newRow("colour template") << 200 << CV_8UC4 << 200 << 300 << CV_8UC1 << false << false;
    QTest::newRow("mask of another size") << 200 << CV_8UC1 << 100 << 300 << CV_8UC1 << false << false;
    QTest::newRow("tiny template") << 4 << CV_8UC1 << 4 << 300 << CV_8UC1 << false << false;
    QTest::newRow("empty template") << 0 << CV_8UC1 << 0 << 300 << CV_8UC1 << false << false;
    QTest::newRow("fitting window") << 200 << CV_8UC1 << 200 << 300 << CV_8UC1 << true << true;
}

void TestImagingPosition::refusesBadArguments()
{
    QFETCH(int, templW);
    QFETCH(int, templType);
    QFETCH(int, maskW);
    QFETCH(int, windowW);
    QFETCH(int, windowType);
    QFETCH(bool, built);
    QFETCH(bool, found);
    const cv::Mat scene = synth::texture(cv::Size(400, 400), 41);
    cv::Mat templ = templW > 0 ? scene(cv::Rect(100, 100, templW, templW)).clone() : cv::Mat();
    if (templType != CV_8UC1 && !templ.empty())
        cv::cvtColor(templ, templ, cv::COLOR_GRAY2BGRA);
    const cv::Mat mask = maskW > 0 ? cv::Mat(maskW, maskW, CV_8UC1, cv::Scalar(255)) : cv::Mat();
    FindShape fs;
    QCOMPARE(fs.CreateShape(templ, 0.0, 0, 5, 200, 200, false, 255, mask, 5, 0), built);
    QCOMPARE(fs.IsValid(), built);
    cv::Mat window = scene(cv::Rect(50, 50, windowW, windowW)).clone();
    if (windowType != CV_8UC1)
        cv::cvtColor(window, window, cv::COLOR_GRAY2BGRA);
    double x = -7, y = -7, s = -7, a = -7;
    QCOMPARE(fs.Find(window, 0, &x, &y, &s, &a), found);
    if (!found) {
        QCOMPARE(x, -7.0); // outputs untouched
    } else {
        // The template was cut at (100, 100), the window at (50, 50): the
        // frame did not move, so the shift is zero.
        QVERIFY(std::abs(x - 50) < 0.1);
        QVERIFY(std::abs(y - 50) < 0.1);
    }
}

void TestImagingPosition::refusesRegionWithoutStructure_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<bool>("built");
    QTest::newRow("textured part") << "texture" << true;
    QTest::newRow("smooth shading") << "shading" << false;
    QTest::newRow("faint blurred edge") << "faint" << false;
    QTest::newRow("flat") << "flat" << false;
}

void TestImagingPosition::refusesRegionWithoutStructure()
{
    // A region that is smooth at the coarse search level (shading, a faint
    // edge under noise) gives broad correlation peaks that noise moves
    // about: the model is refused instead of failing at every frame.
    QFETCH(QString, region);
    QFETCH(bool, built);
    cv::Mat scene(kFrame, CV_8UC1, cv::Scalar(120));
    if (region == "texture") {
        scene = synth::texture(kFrame, 81);
    } else if (region == "shading") {
        for (int y = 0; y < scene.rows; ++y)
            for (int x = 0; x < scene.cols; ++x)
                scene.at<uchar>(y, x) = cv::saturate_cast<uchar>(60 + 0.2 * x + 0.15 * y);
    } else if (region == "faint") {
        cv::circle(scene, modelCentre(), 220, cv::Scalar(200), cv::FILLED);
        cv::GaussianBlur(scene, scene, cv::Size(0, 0), 40);
    }
    scene = synth::noisy(scene, 2, 82);
    FindShape fs;
    QCOMPARE(buildModel(fs, scene, 10), built);
    QCOMPARE(fs.IsValid(), built);
}

void TestImagingPosition::refusalSaysWhy_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<int>("why");
    QTest::newRow("textured: built") << "texture" << int(FindShape::Refusal::None);
    QTest::newRow("flat") << "flat" << int(FindShape::Refusal::NoStructure);
    QTest::newRow("6 x 6 pixels") << "tiny" << int(FindShape::Refusal::TooSmall);
    QTest::newRow("mask of 10 pixels") << "sparse" << int(FindShape::Refusal::TooSmall);
    QTest::newRow("mask of another size") << "badmask" << int(FindShape::Refusal::Unusable);
    QTest::newRow("colour region") << "colour" << int(FindShape::Refusal::Unusable);
}

void TestImagingPosition::refusalSaysWhy()
{
    // A refused model says why, so that the set-up can tell the operator;
    // a model built afterwards clears the reason.
    QFETCH(QString, region);
    QFETCH(int, why);
    const cv::Mat texture = synth::texture(kFrame, 83)(kBox);
    cv::Mat templ = texture, mask(kBox.size(), CV_8UC1, cv::Scalar(255));
    if (region == "flat")
        templ = synth::noisy(cv::Mat(kBox.size(), CV_8UC1, cv::Scalar(120)), 2, 84);
    else if (region == "tiny")
        templ = texture(cv::Rect(0, 0, 6, 6)), mask = mask(cv::Rect(0, 0, 6, 6));
    else if (region == "sparse")
        mask.setTo(0), mask(cv::Rect(40, 40, 5, 2)).setTo(255);
    else if (region == "badmask")
        mask = mask(cv::Rect(0, 0, 20, 20));
    else if (region == "colour")
        cv::cvtColor(texture, templ, cv::COLOR_GRAY2BGR);
    FindShape fs;
    QCOMPARE(fs.refusal(), FindShape::Refusal::None);
    const cv::Point c = modelCentre();
    QCOMPARE(fs.CreateShape(templ, 0.0, 0, 10, c.x, c.y, false, 255, mask, 5, 0), why == 0);
    QCOMPARE(int(fs.refusal()), why);
    QVERIFY(buildModel(fs, synth::texture(kFrame, 85), 10));
    QCOMPARE(fs.refusal(), FindShape::Refusal::None);
}

void TestImagingPosition::leastMatchSpansItsRange_data()
{
    QTest::addColumn<int>("param");
    QTest::addColumn<double>("minScore");
    QTest::newRow("below the range") << -3 << 0.30;
    QTest::newRow("1") << 1 << 0.35;
    QTest::newRow("5, the default") << 5 << 0.55;
    QTest::newRow("10") << 10 << 0.80;
    QTest::newRow("55") << 55 << 0.875;
    QTest::newRow("100") << 100 << 0.95;
    QTest::newRow("above the range") << 250 << 0.95;
}

void TestImagingPosition::leastMatchSpansItsRange()
{
    QFETCH(int, param);
    QFETCH(double, minScore);
    FindShape fs;
    QVERIFY(buildModel(fs, synth::texture(kFrame, 91), 0, param));
    QVERIFY(std::abs(fs.MinScore() - minScore) < 1e-9);
}

void TestImagingPosition::moveImage_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::newRow("right and down") << 3.0 << 2.0;
    QTest::newRow("left and up") << -4.0 << -1.0;
    QTest::newRow("rounds to the nearest pixel") << 1.4 << -2.6;
    QTest::newRow("no move") << 0.0 << 0.0;
    QTest::newRow("beyond the image") << 20.0 << 0.0;
}

void TestImagingPosition::moveImage()
{
    QFETCH(double, dx);
    QFETCH(double, dy);
    cv::Mat src(12, 16, CV_8UC1);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
            src.at<uchar>(y, x) = uchar(1 + x + 16 * y);
    cv::Mat dst(src.size(), CV_8UC1, cv::Scalar(0));
    QVERIFY(MoveImage(src, dst, dx, dy));
    const int ix = int(std::lround(dx)), iy = int(std::lround(dy));
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) {
            const int sx = x - ix, sy = y - iy;
            const bool inside = sx >= 0 && sy >= 0 && sx < src.cols && sy < src.rows;
            // Pixels no source reaches keep what the buffer held (not cleared).
            QCOMPARE(int(dst.at<uchar>(y, x)), inside ? int(src.at<uchar>(sy, sx)) : 0);
        }
}

void TestImagingPosition::transformUndoesTheMeasuredMove()
{
    // A frame moved and turned by the part's motion, then found and put back,
    // matches the template inside the model box.
    const cv::Mat scene = synth::texture(kFrame, 51);
    FindShape fs;
    QVERIFY(buildModel(fs, scene, 10));
    const cv::Rect win = searchWindow();
    const cv::Mat frame = synth::moved(scene, modelCentre(), 6.5, {21.0, -13.0});
    double x = 0, y = 0, score = 0, a = 0;
    QVERIFY(fs.Find(frame(win).clone(), 0, &x, &y, &score, &a));
    cv::Mat aligned(kFrame, CV_8UC1, cv::Scalar(0));
    QVERIFY(TransformImage(frame, aligned, {x - win.x, y - win.y}, modelCentre(), a));
    cv::Mat diff;
    cv::absdiff(aligned(kBox), scene(kBox), diff);
    QVERIFY2(cv::mean(diff)[0] < 1.5, qPrintable(QString::number(cv::mean(diff)[0])));
}

void TestImagingPosition::transformRejectsMismatchedBuffers()
{
    const cv::Mat src(20, 30, CV_8UC1, cv::Scalar(9));
    cv::Mat small(20, 29, CV_8UC1, cv::Scalar(1));
    cv::Mat colour(20, 30, CV_8UC4, cv::Scalar(1, 1, 1, 1));
    QVERIFY(!TransformImage(src, small, {0, 0}, {15, 10}, 3.0));
    QVERIFY(!TransformImage(src, colour, {0, 0}, {15, 10}, 3.0));
    QVERIFY(!TransformImage(src, small, {0, 0}, {15, 10}, std::nan("")));
    QVERIFY(!MoveImage(src, small, 1, 1));
    QVERIFY(!MoveImage(cv::Mat(), small, 1, 1));
    QCOMPARE(cv::countNonZero(small != 1), 0); // untouched
    // In place is allowed: the source is read before it is overwritten.
    cv::Mat img = src.clone();
    img.col(0).setTo(100);
    QVERIFY(MoveImage(img, img, 1, 0));
    QCOMPARE(int(img.at<uchar>(5, 1)), 100);
    QCOMPARE(int(img.at<uchar>(5, 0)), 100);
}

QTEST_GUILESS_MAIN(TestImagingPosition)
#include "tst_imagingposition.moc"
