// Accuracy of positioning and defect inspection on real photographs: the
// sample pictures of Debian's opencv-doc package, made into 8-bit 1280 x 1024
// frames of a part at known random poses, under lighting changes, with camera
// noise and a slight blur, some with planted defects. Every frame goes
// through one camera's detection engine as the cycle drives it
// (CreateShape, VarTrain, ShapeMatch, Run); positioning figures come from
// the engine's own model on the engine's own search window.
//
// Prints one table:
//  - positioning: share of poses within 0.5 px (at the model centre) and
//    0.2 degrees, poses not found, models refused, and false finds of a
//    model in frames of other pictures;
//  - detection: share of frames with a planted square defect (size x size
//    pixels, contrast gray levels brighter or darker) that the defect
//    region reports NG, at sensitivities 10, 25, 40 and 70;
//  - false NG: share of clean frames reported NG: at random poses with
//    rotation correction on, and shifted by up to 1 px (sub-pixel) with
//    rotation correction off under a uniform lighting change of 10 and 20
//    gray levels.
//
//   ./accuracy [--quick] [--pictures DIR]
// --quick runs a few trials per case (the smoke test). Without the pictures
// it prints why and exits with 77 (skipped).

#include "benchrois.h"
#include "base/globals.h"
#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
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
const std::array<int, 4> kSensitivities = {10, 25, 40, 70};
const std::array<int, 5> kSizes = {3, 5, 8, 12, 20};
const std::array<int, 5> kContrasts = {10, 20, 40, 60, 80};

// Pictures with structure over the whole frame: circuit board and building
// (sharp, high-contrast edges), natural scenes, textures, and one smooth fruit.
const char* const kPictures[] = {"board.jpg",  "building.jpg", "baboon.jpg",       "fruits.jpg",
                                 "home.jpg",   "aero1.jpg",    "graf1.png",        "butterfly.jpg",
                                 "messi5.jpg", "leuvenA.jpg",  "starry_night.jpg", "orange.jpg"};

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

    // Inspects the frame; NG of each sensitivity's region.
    std::array<bool, 4> inspect(const cv::Mat& frame)
    {
        frame.copyTo(cv::Mat(H, W, CV_8UC1, view->pWorkBuf));
        engine->ShapeMatch(0);
        engine->Run(0, 0);
        std::array<bool, 4> ng{};
        for (size_t i = 0; i < ng.size(); ++i)
            ng[i] = !view->roiOk[0][firstDefect + int(i)];
        return ng;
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

struct Counts {
    int poses = 0, within = 0, notFound = 0, refused = 0;
    int wrongPairs = 0, falseFinds = 0;
    // detection [size][contrast][sensitivity]
    int detTrials[5][5] = {};
    int detNg[5][5][4] = {};
    // false NG: 0 random pose rotation on, 1 light 10, 2 light 20
    int cleanTrials[3] = {};
    int cleanNg[3][4] = {};

    void add(const Counts& o)
    {
        poses += o.poses;
        within += o.within;
        notFound += o.notFound;
        refused += o.refused;
        wrongPairs += o.wrongPairs;
        falseFinds += o.falseFinds;
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b) {
                detTrials[a][b] += o.detTrials[a][b];
                for (int s = 0; s < 4; ++s)
                    detNg[a][b][s] += o.detNg[a][b][s];
            }
        for (int r = 0; r < 3; ++r) {
            cleanTrials[r] += o.cleanTrials[r];
            for (int s = 0; s < 4; ++s)
                cleanNg[r][s] += o.cleanNg[r][s];
        }
    }
};

struct Plan {
    int poses = 40;        // positioning poses per picture
    int wrongFrames = 2;   // frames of each other picture per model
    int defectTrials = 8;  // per picture, size and contrast
    int cleanTrials = 40;  // per picture and row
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

void runDetection(const cv::Mat& scene, size_t i, Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(2000 + i);
    for (size_t a = 0; a < kSizes.size(); ++a)
        for (size_t b = 0; b < kContrasts.size(); ++b)
            for (int k = 0; k < plan.defectTrials; ++k) {
                const int size = kSizes[a];
                const double level = kContrasts[b] * (rng.uniform(0, 2) ? 1.0 : -1.0);
                cv::Mat flawed = scene.clone();
                const cv::Rect inner(kDefectBox.x + 40, kDefectBox.y + 40, kDefectBox.width - 80 - size,
                                     kDefectBox.height - 80 - size);
                const cv::Rect spot(rng.uniform(inner.x, inner.x + inner.width),
                                    rng.uniform(inner.y, inner.y + inner.height), size, size);
                // A defect of `level` against its surroundings, kept inside the gray range.
                cv::Mat d = flawed(spot);
                d += level;
                cv::min(cv::max(d, 0.0), 255.0, d);
                Pose p = randomPose(rng, false);
                const std::array<bool, 4> ng = cam.inspect(camera(flawed, p, rng));
                ++c.detTrials[a][b];
                for (size_t s = 0; s < ng.size(); ++s)
                    c.detNg[a][b][s] += ng[s] ? 1 : 0;
            }
    for (int k = 0; k < plan.cleanTrials; ++k) {
        const std::array<bool, 4> ng = cam.inspect(camera(scene, randomPose(rng, false), rng));
        ++c.cleanTrials[0];
        for (size_t s = 0; s < ng.size(); ++s)
            c.cleanNg[0][s] += ng[s] ? 1 : 0;
    }
}

// Rotation correction off: clean frames moved by up to a pixel on each axis,
// lighting offset by +-light gray levels.
void runLighting(const cv::Mat& scene, size_t i, Camera& cam, const Plan& plan, Counts& c)
{
    cv::RNG rng(3000 + i);
    for (int row = 1; row <= 2; ++row)
        for (int k = 0; k < plan.cleanTrials; ++k) {
            Pose p;
            p.shift = {rng.uniform(-1.0, 1.0), rng.uniform(-1.0, 1.0)};
            p.offset = (row == 1 ? 10.0 : 20.0) * (rng.uniform(0, 2) ? 1.0 : -1.0);
            const std::array<bool, 4> ng = cam.inspect(camera(scene, p, rng));
            ++c.cleanTrials[row];
            for (size_t s = 0; s < ng.size(); ++s)
                c.cleanNg[row][s] += ng[s] ? 1 : 0;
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Plan plan;
    QString dir = QStringLiteral("/usr/share/doc/opencv-doc/examples/data");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            plan = Plan{4, 1, 1, 4};
        else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
    }
    std::vector<cv::Mat> scenes;
    std::vector<std::string> names;
    for (const char* name : kPictures) {
        const cv::Mat f = loadFrame(QDir(dir).filePath(QString::fromLatin1(name)));
        if (f.empty())
            continue;
        cv::Mat s;
        f.convertTo(s, CV_32F);
        scenes.push_back(s);
        names.push_back(name);
    }
    if (scenes.size() < 2) {
        std::printf("accuracy: skipped: the sample pictures of the opencv-doc package are not in %s\n",
                    qPrintable(dir));
        return 77;
    }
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

    std::vector<std::unique_ptr<Camera>> cams(scenes.size());
    std::vector<Counts> per(scenes.size());
    eachPicture(scenes.size(), [&](size_t i) {
        cams[i] = std::make_unique<Camera>(scenes[i], 500 + i);
        runPositioning(scenes, i, *cams[i], plan, per[i]);
        runDetection(scenes[i], i, *cams[i], plan, per[i]);
    });
    params.rotationAngle = 0;
    eachPicture(scenes.size(), [&](size_t i) {
        cams[i]->rebuild();
        runLighting(scenes[i], i, *cams[i], plan, per[i]);
    });
    gpWPara = nullptr;

    // Pictures whose positioning model was refused (reported when built and
    // at every frame) are left out of the inspection figures: their frames
    // are not aligned, and the record says so.
    Counts all;
    std::string refused;
    for (size_t i = 0; i < per.size(); ++i) {
        if (per[i].refused) {
            refused += " " + names[i];
            all.refused += 1;
            all.wrongPairs += per[i].wrongPairs;
            all.falseFinds += per[i].falseFinds;
            continue;
        }
        all.add(per[i]);
    }
    std::printf("Accuracy on %zu pictures of %s, %d x %d frames\n", scenes.size(), qPrintable(dir), W, H);
    std::printf("positioning: %d of %d poses within 0.5 px / 0.2 deg (%.1f %%), %d not found; false finds %d of %d "
                "wrong-picture frames\n",
                all.within, all.poses, pct(all.within, all.poses), all.notFound, all.falseFinds, all.wrongPairs);
    std::printf("models refused (no structure, reported): %d of %zu:%s\n", all.refused, scenes.size(),
                refused.empty() ? " none" : refused.c_str());
    std::printf("per picture (within / poses, not found):");
    for (size_t i = 0; i < per.size(); ++i)
        std::printf(" %s %d/%d %d;", names[i].c_str(), per[i].within, per[i].poses, per[i].notFound);
    std::printf("\n\ndetection, NG %% of frames with one planted defect (%d per case), by sensitivity\n",
                all.detTrials[0][0]);
    std::printf("%-8s %-8s", "size", "levels");
    for (int s : kSensitivities)
        std::printf(" %7s%-3d", "sens ", s);
    std::printf("\n");
    for (size_t a = 0; a < kSizes.size(); ++a)
        for (size_t b = 0; b < kContrasts.size(); ++b) {
            std::printf("%2dx%-5d %-8d", kSizes[a], kSizes[a], kContrasts[b]);
            for (size_t s = 0; s < kSensitivities.size(); ++s)
                std::printf(" %9.1f ", pct(all.detNg[a][b][s], all.detTrials[a][b]));
            std::printf("\n");
        }
    const char* rows[] = {"clean, random pose, rotation on", "clean, <=1 px, light +-10, rotation off",
                          "clean, <=1 px, light +-20, rotation off"};
    std::printf("\nfalse NG %% of clean frames\n");
    for (int r = 0; r < 3; ++r) {
        std::printf("%-42s", rows[r]);
        for (size_t s = 0; s < kSensitivities.size(); ++s)
            std::printf(" %9.1f ", pct(all.cleanNg[r][s], all.cleanTrials[r]));
        std::printf("  (%d frames)\n", all.cleanTrials[r]);
    }
    std::printf("false NG %% at sensitivity 25 by picture (pose / light 10 / light 20):");
    for (size_t i = 0; i < per.size(); ++i)
        std::printf(" %s %.0f/%.0f/%.0f;", names[i].c_str(), pct(per[i].cleanNg[0][1], per[i].cleanTrials[0]),
                    pct(per[i].cleanNg[1][1], per[i].cleanTrials[1]),
                    pct(per[i].cleanNg[2][1], per[i].cleanTrials[2]));
    std::printf("\n");
    return 0;
}
