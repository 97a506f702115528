// Accuracy of positioning and defect inspection on real photographs and on
// textured surfaces: the sample pictures of Debian's opencv-doc package and
// generated textures (woven cloth, grain, gravel, printed text, a
// checkerboard, a rough cast surface, stars, grass), made into 8-bit
// 1280 x 1024 frames of a part at known poses, under lighting changes, with
// camera noise and a slight blur, some with planted defects. Every frame goes
// through one camera's detection engine as the cycle drives it
// (CreateShape, VarTrain, ShapeMatch, Run) with the device's defect settings
// (filter size 3, alarm area 100, difference multiplier 2); positioning
// figures come from the engine's own model on the engine's own search window.
//
// Prints one table, for the textured scenes, the photographs and all:
//  - positioning: share of poses within 0.5 px (at the model centre) and
//    0.2 degrees, poses not found, models refused, and false finds of a
//    model in frames of other pictures;
//  - detection near the template: frames within +-0.5 px of the template
//    (rotation correction off) with one square defect (12 x 12 of 40 and 60
//    gray levels, 20 x 20 of 40), brighter or darker, anywhere in the
//    region: share found (the region NG with a blob on the defect), at
//    sensitivities 10, 25, 40 and 70;
//  - detection at random poses (rotation correction on): share of frames
//    with a planted defect that the region reports NG;
//  - false NG: share of clean frames reported NG: at random poses with
//    rotation correction on, and shifted by up to 1 px (sub-pixel) with
//    rotation correction off under a uniform lighting change of 10 and 20
//    gray levels.
//
//   ./accuracy [--quick] [--pictures DIR]
// --quick runs a few trials per case (the smoke test). Without the pictures
// the generated scenes are measured alone.

#include "base/globals.h"
#include "base/types.h"
#include "benchrois.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "texturescenes.h"
#include "vision/cammerrecongnize.h"
#include "vision/viewbuffers.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int W = 1280, H = 1024;
const cv::Point2d kCentre(640, 512);          // the positioning box's centre
const cv::Rect kPositionBox(320, 256, 640, 512);
const cv::Rect kDefectBox(200, 150, 880, 720);
constexpr int kMaxOffset = 80;                  // search window margin
constexpr double kMaxShift = 64, kMaxAngle = 10;
constexpr double kNoise = 2.0, kBlur = 0.6;     // camera noise and optics
constexpr double kNearShift = 0.5;              // frames near the template: +- this, each axis
constexpr int kSens = 4;
const std::array<int, kSens> kSensitivities = {10, 25, 40, 70};
// Defects near the template: size and gray levels.
constexpr int kNearCases = 3;
const std::array<cv::Vec2i, kNearCases> kNear = {cv::Vec2i(12, 40), cv::Vec2i(20, 40), cv::Vec2i(12, 60)};
// Defects at random poses.
const std::array<int, 3> kSizes = {12, 20, 30};
const std::array<int, 4> kContrasts = {20, 40, 60, 80};

// Photographs with structure over the whole frame: circuit board and building
// (sharp, high-contrast edges), natural scenes, textures, and one smooth fruit.
const char* const kPictures[] = {"board.jpg",  "building.jpg", "baboon.jpg",       "fruits.jpg",
                                 "home.jpg",   "aero1.jpg",    "graf1.png",        "butterfly.jpg",
                                 "messi5.jpg", "leuvenA.jpg",  "starry_night.jpg", "orange.jpg"};
// Pictures of the same package that are textures: a sheet of handwritten
// digits and a photographed chessboard.
const char* const kTexturePictures[] = {"digits.png", "chessboard.png"};

// The picture scaled to cover the frame and cut to it, gray.
cv::Mat loadFrame(const QString& path)
{
    QImage img(path);
    if (img.isNull())
        return {};
    img = img.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat src(img.height(), img.width(), CV_8UC1, img.bits(), size_t(img.bytesPerLine()));
    const double s = std::max(double(W) / src.cols, double(H) / src.rows);
    cv::Mat big;
    cv::resize(src, big, cv::Size(int(std::ceil(src.cols * s)), int(std::ceil(src.rows * s))), 0, 0,
               s > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
    return big(cv::Rect((big.cols - W) / 2, (big.rows - H) / 2, W, H)).clone();
}

struct Pose {
    cv::Point2d shift;
    double angle = 0; // degrees about kCentre
    double gain = 1, offset = 0;
};

// What the camera sees: the scene (float) turned and moved, lit, blurred, noisy.
cv::Mat camera(const cv::Mat& scene, const Pose& p, cv::RNG& rng)
{
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(kCentre.x), float(kCentre.y)), p.angle, 1.0);
    m.at<double>(0, 2) += p.shift.x;
    m.at<double>(1, 2) += p.shift.y;
    cv::Mat f;
    cv::warpAffine(scene, f, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::GaussianBlur(f, f, cv::Size(0, 0), kBlur);
    cv::Mat n(f.size(), CV_32F);
    rng.fill(n, cv::RNG::NORMAL, 0.0, kNoise);
    f = f * p.gain + p.offset + n;
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

Pose randomPose(cv::RNG& rng, bool lighting)
{
    Pose p;
    p.shift = {rng.uniform(-kMaxShift, kMaxShift), rng.uniform(-kMaxShift, kMaxShift)};
    p.angle = rng.uniform(-kMaxAngle, kMaxAngle);
    if (lighting) {
        p.gain = rng.uniform(0.7, 1.3);
        p.offset = rng.uniform(-30.0, 30.0);
    }
    return p;
}

Pose nearPose(cv::RNG& rng, double within)
{
    Pose p;
    p.shift = {rng.uniform(-within, within), rng.uniform(-within, within)};
    return p;
}

// A size x size defect of `level` gray levels anywhere in the defect region,
// brighter or darker at random; darker where the scene leaves no room for
// brighter and the other way round. The scene with the defect; its place.
cv::Mat withDefect(const cv::Mat& scene, int size, int level, cv::RNG& rng, cv::Rect* spot)
{
    *spot = cv::Rect(rng.uniform(kDefectBox.x, kDefectBox.br().x - size + 1),
                     rng.uniform(kDefectBox.y, kDefectBox.br().y - size + 1), size, size);
    cv::Mat flawed = scene.clone();
    cv::Mat d = flawed(*spot);
    const double mean = cv::mean(d)[0];
    double delta = rng.uniform(0, 2) ? level : -level;
    if (mean + delta > 250)
        delta = -level;
    else if (mean + delta < 5)
        delta = level;
    d += delta;
    cv::min(cv::max(d, 0.0), 255.0, d);
    return flawed;
}

struct Verdict {
    bool ng = false;
    bool onSpot = false; // a blob of the region touches the defect
};

// One camera with one detection: a positioning region, and four defect
// regions over one box, one per sensitivity; three templates.
struct Camera {
    std::unique_ptr<ViewBuffers> view;
    std::unique_ptr<CammerSingleton> store;
    std::unique_ptr<CammerRecong> engine;
    int firstDefect = 0;

    void addRect(int func, cv::Rect box, int p1, int p2, int p3)
    {
        addRectRoi(*store, *view, 0, func, box, p1, p2, p3);
    }

    explicit Camera(const cv::Mat& scene, uint64_t seed)
    {
        view = std::make_unique<ViewBuffers>();
        view->AllocateEngineBuffers();
        store = std::make_unique<CammerSingleton>(0);
        view->pSingleton = store.get();
        cv::RNG rng(seed);
        for (int t = 0; t < 3; ++t) {
            camera(scene, Pose{}, rng).copyTo(cv::Mat(H, W, CV_8UC1, view->TemplateForWrite(0, t)));
            view->templateValid[0][size_t(t)] = 1;
        }
        view->validTemplates[0] = 3;
        addRect(RoiFunc::Position, kPositionBox, 10, 10, 10);
        firstDefect = store->roiCount[0];
        for (int s : kSensitivities)
            addRect(RoiFunc::Defect, kDefectBox, 3, s, 100);
        engine = std::make_unique<CammerRecong>(store.get(), view.get());
        rebuild();
    }

    void rebuild()
    {
        engine->CreateShape(0);
        engine->VarTrain(0);
    }

    // Inspects the frame; the verdict of each sensitivity's region, with
    // whether one of its blobs touches `spot` (grown by 2 pixels).
    std::array<Verdict, kSens> inspect(const cv::Mat& frame, cv::Rect spot = {})
    {
        frame.copyTo(cv::Mat(H, W, CV_8UC1, view->pWorkBuf));
        engine->ShapeMatch(0);
        engine->Run(0, 0);
        const cv::Rect near(spot.x - 2, spot.y - 2, spot.width + 4, spot.height + 4);
        std::array<Verdict, kSens> out{};
        for (size_t i = 0; i < out.size(); ++i) {
            const int j = firstDefect + int(i);
            out[i].ng = !view->roiOk[0][j];
            const auto& rects = view->roiBlobRects[0][j];
            for (int b = 1; b <= rects[0][0] && !spot.empty(); ++b) {
                const cv::Rect box(rects[b][0], rects[b][1], rects[b][2] - rects[b][0], rects[b][3] - rects[b][1]);
                out[i].onSpot = out[i].onSpot || !(box & near).empty();
            }
        }
        return out;
    }

    // The engine's positioning call on its own window: true when found, with
    // the found frame shift and angle.
    bool find(const cv::Mat& frame, cv::Point2d* shift, double* angle) const
    {
        const cv::Rect& win = engine->searchRect[0];
        if (!engine->positionModel[0].IsValid() || win.empty())
            return false;
        double x = 0, y = 0, score = 0, a = 0;
        if (!engine->positionModel[0].Find(frame(win).clone(), 0, &x, &y, &score, &a))
            return false;
        *shift = {x - win.x, y - win.y};
        *angle = a;
        return true;
    }
};

// Whether the engine's positioning puts the frame of pose p within a pixel
// (and 0.2 degrees) of the template; frames it misplaces are left out of the
// inspection figures and counted on their own.
bool placed(const Camera& cam, const cv::Mat& frame, const Pose& p)
{
    cv::Point2d s;
    double a = 0;
    return cam.find(frame, &s, &a) && std::hypot(s.x + p.shift.x, s.y + p.shift.y) <= 1.0
           && std::abs(a + p.angle) <= 0.2;
}

// Trials and hits of one row, per sensitivity.
struct Row {
    int trials = 0;
    std::array<int, kSens> hits{};

    void add(const Row& o)
    {
        trials += o.trials;
        for (int s = 0; s < kSens; ++s)
            hits[s] += o.hits[s];
    }
};

struct Counts {
    int poses = 0, within = 0, notFound = 0, refused = 0;
    int wrongPairs = 0, falseFinds = 0;
    int inspected = 0, misplaced = 0;             // inspection frames, and those left out
    Row nearFound[kNearCases];                    // found: NG with a blob on the defect
    Row poseNg[kSizes.size()][kContrasts.size()]; // NG
    // false NG: 0 random pose rotation on, 1 light 10, 2 light 20
    Row clean[3];

    void add(const Counts& o)
    {
        poses += o.poses;
        within += o.within;
        notFound += o.notFound;
        refused += o.refused;
        wrongPairs += o.wrongPairs;
        falseFinds += o.falseFinds;
        inspected += o.inspected;
        misplaced += o.misplaced;
        for (int c = 0; c < kNearCases; ++c)
            nearFound[c].add(o.nearFound[c]);
        for (size_t a = 0; a < kSizes.size(); ++a)
            for (size_t b = 0; b < kContrasts.size(); ++b)
                poseNg[a][b].add(o.poseNg[a][b]);
        for (int r = 0; r < 3; ++r)
            clean[r].add(o.clean[r]);
    }
};

struct Plan {
    int poses = 40;       // positioning poses per picture
    int wrongFrames = 2;  // frames of each other picture per model
    int nearTrials = 40;  // per picture and case near the template
    int poseTrials = 6;   // per picture, size and contrast at random poses
    int cleanTrials = 40; // per picture and row
};

void runPositioning(const std::vector<cv::Mat>& scenes, size_t i, const Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(1000 + i);
    if (!cam.engine->positionModel[0].IsValid())
        ++c.refused;
    for (int k = 0; k < plan.poses; ++k) {
        const Pose p = randomPose(rng, true);
        const cv::Mat frame = camera(scenes[i], p, rng);
        ++c.poses;
        cv::Point2d s;
        double a = 0;
        if (!cam.find(frame, &s, &a)) {
            ++c.notFound;
            continue;
        }
        // The frame moved the scene by R(angle) about the centre and then by
        // shift: the found pair must undo it, -shift and -angle.
        if (std::hypot(s.x + p.shift.x, s.y + p.shift.y) <= 0.5 && std::abs(a + p.angle) <= 0.2)
            ++c.within;
    }
    for (size_t j = 0; j < scenes.size(); ++j) {
        if (j == i)
            continue;
        for (int k = 0; k < plan.wrongFrames; ++k) {
            const cv::Mat frame = camera(scenes[j], randomPose(rng, true), rng);
            cv::Point2d s;
            double a = 0;
            ++c.wrongPairs;
            if (cam.find(frame, &s, &a))
                ++c.falseFinds;
        }
    }
}

// Rotation correction on: defects and clean frames at random poses.
void runPoses(const cv::Mat& scene, size_t i, Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(2000 + i);
    for (size_t a = 0; a < kSizes.size(); ++a)
        for (size_t b = 0; b < kContrasts.size(); ++b)
            for (int k = 0; k < plan.poseTrials; ++k) {
                cv::Rect spot;
                const cv::Mat flawed = withDefect(scene, kSizes[a], kContrasts[b], rng, &spot);
                const Pose p = randomPose(rng, false);
                const cv::Mat frame = camera(flawed, p, rng);
                ++c.inspected;
                if (!placed(cam, frame, p)) {
                    ++c.misplaced;
                    continue;
                }
                const auto v = cam.inspect(frame);
                ++c.poseNg[a][b].trials;
                for (int s = 0; s < kSens; ++s)
                    c.poseNg[a][b].hits[s] += v[s].ng ? 1 : 0;
            }
    for (int k = 0; k < plan.cleanTrials; ++k) {
        const Pose p = randomPose(rng, false);
        const cv::Mat frame = camera(scene, p, rng);
        ++c.inspected;
        if (!placed(cam, frame, p)) {
            ++c.misplaced;
            continue;
        }
        const auto v = cam.inspect(frame);
        ++c.clean[0].trials;
        for (int s = 0; s < kSens; ++s)
            c.clean[0].hits[s] += v[s].ng ? 1 : 0;
    }
}

// Rotation correction off: defects on frames near the template; clean frames
// moved by up to a pixel on each axis, lighting offset by +-10 and +-20.
void runNear(const cv::Mat& scene, size_t i, Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(3000 + i);
    for (int n = 0; n < kNearCases; ++n)
        for (int k = 0; k < plan.nearTrials; ++k) {
            cv::Rect spot;
            const cv::Mat flawed = withDefect(scene, kNear[n][0], kNear[n][1], rng, &spot);
            const Pose p = nearPose(rng, kNearShift);
            const cv::Mat frame = camera(flawed, p, rng);
            ++c.inspected;
            if (!placed(cam, frame, p)) {
                ++c.misplaced;
                continue;
            }
            const auto v = cam.inspect(frame, spot);
            ++c.nearFound[n].trials;
            for (int s = 0; s < kSens; ++s)
                c.nearFound[n].hits[s] += (v[s].ng && v[s].onSpot) ? 1 : 0;
        }
    for (int row = 1; row <= 2; ++row)
        for (int k = 0; k < plan.cleanTrials; ++k) {
            Pose p = nearPose(rng, 1.0);
            p.offset = (row == 1 ? 10.0 : 20.0) * (rng.uniform(0, 2) ? 1.0 : -1.0);
            const cv::Mat frame = camera(scene, p, rng);
            ++c.inspected;
            if (!placed(cam, frame, p)) {
                ++c.misplaced;
                continue;
            }
            const auto v = cam.inspect(frame);
            ++c.clean[row].trials;
            for (int s = 0; s < kSens; ++s)
                c.clean[row].hits[s] += v[s].ng ? 1 : 0;
        }
}

double pct(int n, int of) { return of > 0 ? 100.0 * n / of : 0.0; }

template <typename F>
void eachPicture(size_t n, F&& f)
{
    std::vector<std::thread> threads;
    const size_t workers = std::max<size_t>(1, std::min<size_t>(n, std::thread::hardware_concurrency()));
    for (size_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (size_t i = w; i < n; i += workers)
                f(i);
        });
    for (std::thread& t : threads)
        t.join();
}

void printRow(const char* label, const Row (&rows)[3])
{
    std::printf("%-34s", label);
    for (int g = 0; g < 3; ++g) {
        std::printf(" |");
        for (int s = 0; s < kSens; ++s)
            std::printf(" %5.1f", pct(rows[g].hits[s], rows[g].trials));
    }
    std::printf("  (%d/%d/%d)\n", rows[0].trials, rows[1].trials, rows[2].trials);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Plan plan;
    QString dir = QStringLiteral("/usr/share/doc/opencv-doc/examples/data");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            plan = Plan{4, 1, 2, 1, 4};
        else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
    }
    std::vector<cv::Mat> scenes;
    std::vector<std::string> names;
    std::vector<bool> textured;
    const auto addScene = [&](const cv::Mat& f, const std::string& name, bool texture) {
        cv::Mat s;
        f.convertTo(s, CV_32F);
        scenes.push_back(s);
        names.push_back(name);
        textured.push_back(texture);
    };
    int pictures = 0;
    for (const char* name : kPictures) {
        const cv::Mat f = loadFrame(QDir(dir).filePath(QString::fromLatin1(name)));
        if (!f.empty()) {
            addScene(f, name, false);
            ++pictures;
        }
    }
    for (const char* name : kTexturePictures) {
        const cv::Mat f = loadFrame(QDir(dir).filePath(QString::fromLatin1(name)));
        if (!f.empty()) {
            addScene(f, name, true);
            ++pictures;
        }
    }
    uint64_t seed = 700;
    for (const scenes::Generated& g : scenes::generated())
        addScene(g.make(cv::Size(W, H), seed++), g.name, true);
    if (pictures == 0)
        std::printf("accuracy: the sample pictures of the opencv-doc package are not in %s: generated scenes only\n",
                    qPrintable(dir));

    cv::setNumThreads(1);
    gImageW = W;
    gImageH = H;
    gImageLen = W * H;
    gColorLen = gImageLen;
    gisColor = false;
    gTempNum = 3;
    WizardPara params;
    gpWPara = &params;
    params.motionCorrection = 0;
    params.maxOffset = kMaxOffset;
    params.rotationAngle = int(kMaxAngle);
    params.filterSize = 3;
    params.alarmArea = 100;
    params.diffMultiplier = 2;
    params.minSpot = 3;

    std::vector<std::unique_ptr<Camera>> cams(scenes.size());
    std::vector<Counts> per(scenes.size());
    eachPicture(scenes.size(), [&](size_t i) {
        cams[i] = std::make_unique<Camera>(scenes[i], 500 + i);
        runPositioning(scenes, i, *cams[i], plan, per[i]);
        runPoses(scenes[i], i, *cams[i], plan, per[i]);
    });
    params.rotationAngle = 0;
    eachPicture(scenes.size(), [&](size_t i) {
        cams[i]->rebuild();
        runNear(scenes[i], i, *cams[i], plan, per[i]);
    });
    gpWPara = nullptr;

    // Pictures whose positioning model was refused (reported when built and
    // at every frame) are left out of the inspection figures: their frames
    // are not aligned, and the record says so. Groups: textured, photographs, all.
    Counts group[3];
    std::string refused;
    for (size_t i = 0; i < per.size(); ++i) {
        for (const int g : {textured[i] ? 0 : 1, 2}) {
            if (per[i].refused) {
                group[g].refused += 1;
                group[g].wrongPairs += per[i].wrongPairs;
                group[g].falseFinds += per[i].falseFinds;
                continue;
            }
            group[g].add(per[i]);
        }
        if (per[i].refused)
            refused += " " + names[i];
    }
    const size_t nTextured = size_t(std::count(textured.begin(), textured.end(), true));
    std::printf(
        "Accuracy on %zu scenes, %d x %d frames: %zu textured (generated, and textures of %s), %zu photographs\n",
        scenes.size(), W, H, nTextured, qPrintable(dir), scenes.size() - nTextured);
    const char* groupNames[3] = {"textured", "photographs", "all"};
    for (int g = 0; g < 3; ++g) {
        const Counts& c = group[g];
        std::printf("positioning, %-11s: %d of %d poses within 0.5 px / 0.2 deg (%.1f %%), %d not found; false finds "
                    "%d of %d wrong-picture frames\n",
                    groupNames[g], c.within, c.poses, pct(c.within, c.poses), c.notFound, c.falseFinds, c.wrongPairs);
    }
    std::printf(
        "inspection frames that the positioning placed more than 1 px / 0.2 deg off (left out of the inspection "
        "figures): %d of %d (textured %d of %d)\n",
        group[2].misplaced, group[2].inspected, group[0].misplaced, group[0].inspected);
    std::printf("models refused (no structure, reported): %d of %zu:%s\n", group[2].refused, scenes.size(),
                refused.empty() ? " none" : refused.c_str());
    std::printf("per scene (within / poses, not found):");
    for (size_t i = 0; i < per.size(); ++i)
        std::printf(" %s %d/%d %d;", names[i].c_str(), per[i].within, per[i].poses, per[i].notFound);

    std::printf("\n\n%-34s | %-23s | %-23s | %-23s\n", "% of frames, by sensitivity", "textured", "photographs", "all");
    std::printf("%-34s", "");
    for (int g = 0; g < 3; ++g) {
        std::printf(" |");
        for (int s : kSensitivities)
            std::printf(" %5d", s);
    }
    std::printf("\nfound (NG, blob on the defect), frames within +-%.1f px, rotation off\n", kNearShift);
    for (int n = 0; n < kNearCases; ++n) {
        Row rows[3] = {group[0].nearFound[n], group[1].nearFound[n], group[2].nearFound[n]};
        const std::string label = "  " + std::to_string(kNear[n][0]) + "x" + std::to_string(kNear[n][0]) + ", "
                                  + std::to_string(kNear[n][1]) + " levels";
        printRow(label.c_str(), rows);
    }
    std::printf("NG, random poses, rotation on\n");
    for (size_t a = 0; a < kSizes.size(); ++a)
        for (size_t b = 0; b < kContrasts.size(); ++b) {
            Row rows[3] = {group[0].poseNg[a][b], group[1].poseNg[a][b], group[2].poseNg[a][b]};
            const std::string label = "  " + std::to_string(kSizes[a]) + "x" + std::to_string(kSizes[a]) + ", "
                                      + std::to_string(kContrasts[b]) + " levels";
            printRow(label.c_str(), rows);
        }
    std::printf("false NG of clean frames\n");
    const char* cleanRows[]
        = {"  random pose, rotation on", "  <=1 px, light +-10, rotation off", "  <=1 px, light +-20, rotation off"};
    for (int r = 0; r < 3; ++r) {
        Row rows[3] = {group[0].clean[r], group[1].clean[r], group[2].clean[r]};
        printRow(cleanRows[r], rows);
    }
    std::printf("\nat sensitivity 25 by scene: found 12x12/40 near the template; false NG pose / light 10 / light 20; "
                "frames misplaced:\n");
    for (size_t i = 0; i < per.size(); ++i)
        std::printf("  %-16s %5.1f   %4.1f / %4.1f / %4.1f   %d\n", names[i].c_str(),
                    pct(per[i].nearFound[0].hits[1], per[i].nearFound[0].trials),
                    pct(per[i].clean[0].hits[1], per[i].clean[0].trials),
                    pct(per[i].clean[1].hits[1], per[i].clean[1].trials),
                    pct(per[i].clean[2].hits[1], per[i].clean[2].trials), per[i].misplaced);
    return 0;
}
