#include "vision/cammerrecongnize.h"

#include "base/globals.h"
#include "base/types.h"
#include "base/recordhost.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/imaging/cblobresult.h"
#include "vision/imaging/imagingguard.h"
#include "vision/imaging/moveimage.h"
#include "vision/imaging/pixelconvert.h"
#include "vision/imaging/rectparts.h"
#include "vision/viewbuffers.h"

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kMaxBoxes = 99;   // boxes kept per ROI
constexpr int kMaxCount = 100;  // white count is counted up to this
// A box the later ROIs' boxes would cut into more pieces than this makes
// the ROIs of a run write their whole boxes, group by group.
constexpr size_t kMaxPieces = 16;

// The parameters the engine reads; a missing record reads as a fresh one.
const WizardPara& params()
{
    static const WizardPara fresh;
    return gpWPara ? *gpWPara : fresh;
}

bool validDetection(int d)
{
    return d >= 0 && d < CammerRecong::kDetections;
}

int roiCountOf(const CammerSingleton& store, int d)
{
    return std::clamp(int(store.roiCount[d]), 0, int(CammerRecong::kRois));
}

// A k x k ellipse for an image of `size`. Elements beyond three times the
// image's larger side reach every pixel from every other one already, so they
// are cut there: same result, no huge element for a wild parameter.
cv::Mat ellipse(int k, cv::Size size)
{
    k = std::clamp(k, 1, 3 * std::max(size.width, size.height) + 3);
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k), cv::Point(-1, -1));
}

// A gray image of `size` over `pixels`, which grow to the largest size asked
// for and stay. The image is a whole image of its own (continuous, nothing
// around it that a filter's border could read); its pixels are left as the
// last use left them.
cv::Mat scratchImage(std::vector<unsigned char>& pixels, cv::Size size)
{
    const size_t n = size_t(size.width) * size_t(size.height);
    if (pixels.size() < n)
        pixels.resize(n);
    return cv::Mat(size, CV_8UC1, pixels.data());
}

// Opening with a k x k ellipse; a 1 x 1 element leaves the image as it is.
void openWith(const cv::Mat& src, cv::Mat& dst, int k)
{
    if (std::max(k, 1) == 1) {
        src.copyTo(dst);
        return;
    }
    cv::morphologyEx(src, dst, cv::MORPH_OPEN, ellipse(k, src.size()), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
}

// Gray bounds of the measuring functions, lower <= upper.
void grayBounds(int f, int p1, int p2, int* lower, int* upper)
{
    switch (f) {
    case RoiFunc::Spot: {
        const int a = p1 & 0xFF, b = (p1 >> 8) & 0xFF;
        *lower = std::min(a, b);
        *upper = std::max(a, b);
        break;
    }
    case RoiFunc::BlackArea:
        *lower = 0;
        *upper = p2 & 0xFF;
        break;
    default: // white area, white count
        *lower = p2 & 0xFF;
        *upper = 255;
        break;
    }
}

bool isMeasure(int f)
{
    return f == RoiFunc::Spot || f == RoiFunc::BlackArea || f == RoiFunc::WhiteArea
        || f == RoiFunc::WhiteCount;
}

// Foreground of a measuring ROI: the masked pixels whose gray lies between
// the bounds (both included), cleaned by the white count's closing. Gives the
// element size of the following opening.
int measureForeground(int f, int p1, int p2, const cv::Mat& roi, const cv::Mat& mask, int minSpot,
                      cv::Mat& work)
{
    int lower, upper;
    grayBounds(f, p1, p2, &lower, &upper);
    cv::inRange(roi, cv::Scalar(lower), cv::Scalar(upper), work);
    cv::bitwise_and(work, mask, work);
    if (f != RoiFunc::WhiteCount)
        return minSpot;
    const int s = p1 > 0 ? p1 : 1;
    if (s > 1)
        cv::morphologyEx(work, work, cv::MORPH_CLOSE, ellipse(s, work.size()), cv::Point(-1, -1), 1,
                         cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    return s;
}

struct BlobSummary {
    int areaSum = 0;
    int count = 0;     // all blobs
    std::vector<cv::Rect> boxes; // first kMaxBoxes, ROI pixels
};

// The blobs (connected regions of non-zero pixels) in the library's order.
BlobSummary blobsOf(const cv::Mat& img, bool wantBoxes)
{
    BlobSummary s;
    if (cv::countNonZero(img) == 0)
        return s;
    const CBlobResult blobs(img);
    double sum = 0;
    for (int i = 0; i < blobs.GetNumBlobs(); ++i) {
        const CBlob* b = blobs.GetBlob(i);
        sum = double(int(std::min(b->Area() + sum, double(INT32_MAX))));
        if (wantBoxes && int(s.boxes.size()) < kMaxBoxes)
            s.boxes.push_back(b->GetBoundingBox());
    }
    s.count = blobs.GetNumBlobs();
    s.areaSum = int(sum);
    return s;
}

// The blobs of ROI j's filtered image `opened`: their area sum as its
// measure and the first boxes in frame pixels (`box` is the ROI's place).
BlobSummary storeBlobs(ViewBuffers& v, int d, int j, const cv::Mat& opened, const cv::Rect& box)
{
    const BlobSummary blobs = blobsOf(opened, true);
    v.roiMeasure[d][j] = blobs.areaSum;
    int32_t(*rects)[4] = v.roiBlobRects[d][j];
    for (size_t i = 0; i < blobs.boxes.size(); ++i) {
        const cv::Rect& b = blobs.boxes[i];
        rects[i + 1][0] = b.x + box.x;
        rects[i + 1][1] = b.y + box.y;
        rects[i + 1][2] = b.x + b.width + box.x;
        rects[i + 1][3] = b.y + b.height + box.y;
    }
    rects[0][0] = int32_t(blobs.boxes.size());
    return blobs;
}

// The decision on one ROI: its final measure, NG or not, and the limits its
// record carries.
struct RoiDecision {
    int measure = 0;
    bool ng = false;
    int premin = 0;
    int premax = 0;
};

RoiDecision decide(int f, const BlobSummary& blobs, int score, int p2, int p3, const WizardPara& wp)
{
    RoiDecision r;
    r.measure = blobs.areaSum;
    r.premax = p3;
    const int m = r.measure;
    switch (f) {
    case RoiFunc::Defect: {
        const int limit = wp.showAllParams ? p3 : wp.alarmArea;
        r.ng = wp.templateIsNg ? m < limit : m > limit;
        break;
    }
    case RoiFunc::Spot:
        r.ng = m < p2 || m > p3;
        r.premin = p2;
        break;
    case RoiFunc::BlackArea:
    case RoiFunc::WhiteArea:
        r.ng = m > p3;
        break;
    case RoiFunc::WhiteCount:
        r.measure = std::min(blobs.count, kMaxCount);
        r.ng = r.measure > p3;
        break;
    case RoiFunc::Similarity:
        r.measure = score;
        r.ng = score < p2;
        r.premin = p2;
        r.premax = -1;
        break;
    default:
        break;
    }
    return r;
}

// The link's record of ROI j of detection d, function f, as just decided.
void queueRecord(const ViewBuffers& v, int d, int j, int f, const RoiDecision& decision)
{
    param_roi r;
    r.cameraId = v.cameraIndex;
    r.detectId = d;
    r.roiId = j;
    r.algorithmType = f;
    r.algorithmResult = v.roiMeasure[d][j];
    r.algorithmPremin = decision.premin;
    r.algorithmPremax = decision.premax;
    r.resultOk = v.resultOk ? 1 : 0;
    AppendParamRoi(r);
}

// One engine step through the imaging guard; `onError` runs when it failed.
template <typename F>
void engineStep(const char* what, F&& f, const std::function<void()>& onError = {})
{
    const bool done = imaging::guarded(what, false, [&] {
        f();
        return true;
    });
    if (!done && onError)
        onError();
}

} // namespace

CammerRecong::CammerRecong(CammerSingleton* store, ViewBuffers* view) : pStore(store), pView(view)
{
    for (int d = 0; d < kDetections; ++d) {
        positionModel[d].tag = 0;
        searchRect[d] = cv::Rect();
    }
    const WizardPara& wp = params();
    for (int d = 0; d < kDetections; ++d) {
        if (wp.detectEnabled[d] != 0) {
            CreateShape(d);
            VarTrain(d);
        }
    }
}

bool CammerRecong::frameUsable() const
{
    return pView && pView->BuffersFitGeometry() && pView->HoldsFrameBuffers() && pView->pWorkBuf && pView->pAlignBuf
        && (!gisColor || pView->pGrayBuf) && pView->pDefectMask;
}

cv::Mat CammerRecong::grayView(unsigned char* buffer) const
{
    return cv::Mat(gImageH, gImageW, CV_8UC1, buffer);
}

QString CammerRecong::errorLine(int d, int code) const
{
    return QStringLiteral("REG RUN ERROR = %1, %2, %3").arg(pView ? pView->cameraIndex : -1).arg(d).arg(code);
}

void CammerRecong::reportError(int d, int code) const
{
    InsertRecordLine(errorLine(d, code));
}

void CammerRecong::logError(int d, int code) const
{
    LOG(WARNING) << errorLine(d, code).toStdString();
}

// The ROI's box clipped to the frame and the same part of its mask. The mask
// must have the size of the unclipped box, and unless `trained` is false the
// detection mask must be there (of the frame's size); 0 or the code of the fault.
int CammerRecong::placeRoi(const CammerSingleton& store, const cv::Mat (&masks)[8][50], int d, int j,
                           RoiPlace* place, bool trained) const
{
    const cv::Mat& mask = masks[d][j];
    if (mask.empty())
        return NoRoiMask;
    if (trained && !imaging::isGray8(detectMask[d], gImageW, gImageH))
        return NotTrained;
    const cv::Rect box = store.RoiBox(d, j);
    if (box.empty())
        return EmptyBox;
    if (!imaging::isGray8(mask, box.width, box.height))
        return NoRoiMask;
    const cv::Rect clipped = box & cv::Rect(0, 0, gImageW, gImageH);
    if (clipped.empty())
        return EmptyBox;
    place->box = clipped;
    place->mask = mask(cv::Rect(clipped.x - box.x, clipped.y - box.y, clipped.width, clipped.height));
    return 0;
}

void CammerRecong::CreateShape(int detection)
{
    if (!validDetection(detection))
        return;
    engineStep("engine: positioning model", [&] { CreateShapeImpl(detection, params()); });
}

bool CammerRecong::positioningRegion(const CammerSingleton& store, const cv::Mat (&masks)[8][50], int d,
                                     const WizardPara& wp, cv::Rect* box, cv::Mat* mask, int* search) const
{
    if (wp.motionCorrection == -1 || gisColor || !frameUsable())
        return false;
    const cv::Rect frame(0, 0, gImageW, gImageH);
    // The positioning ROIs: the search parameter of the first one; the box
    // of the last usable one, with its own mask (a mask is made for its box).
    *box = cv::Rect();
    *search = 5;
    bool first = true;
    const int n = roiCountOf(store, d);
    for (int j = 0; j < n; ++j) {
        if (store.roiFunction[d][j] != RoiFunc::Position)
            continue;
        if (first)
            *search = store.roiParam1[d][j];
        first = false;
        RoiPlace place;
        if (placeRoi(store, masks, d, j, &place, false) != 0)
            continue;
        *box = place.box;
        *mask = place.mask;
    }
    if (box->empty()) {
        *box = cv::Rect(gImageW / 4, gImageH / 4, 3 * gImageW / 4, 3 * gImageH / 4) & frame;
        *mask = cv::Mat(box->size(), CV_8UC1, cv::Scalar(255));
        *search = 5;
    }
    return !box->empty() && !pView->pTemplate[d].empty() && pView->pTemplate[d][0];
}

namespace {
int angleRangeOf(const WizardPara& wp)
{
    return (wp.rotationAngle >= 1 && wp.rotationAngle <= 180) ? wp.rotationAngle : wp.motionCorrection;
}
} // namespace

FindShape::Refusal CammerRecong::CheckPositioning(const CammerSingleton& store, const cv::Mat (&masks)[8][50],
                                                  int detection) const
{
    if (!validDetection(detection))
        return FindShape::Refusal::None;
    const int d = detection;
    return imaging::guarded("engine: positioning check", FindShape::Refusal::None, [&] {
        const WizardPara& wp = params();
        cv::Rect box;
        cv::Mat mask;
        int search = 5;
        if (!positioningRegion(store, masks, d, wp, &box, &mask, &search) || pView->templateValid[d].empty()
            || !pView->templateValid[d][0])
            return FindShape::Refusal::None;
        FindShape trial;
        trial.CreateShape(grayView(pView->pTemplate[d][0])(box), 0.0, 0, angleRangeOf(wp), box.x + box.width / 2,
                          box.y + box.height / 2, false, 255, mask, search, 0);
        return trial.refusal();
    });
}

void CammerRecong::CreateShapeImpl(int d, const WizardPara& wp)
{
    cv::Rect box;
    cv::Mat mask;
    int search = 5;
    const bool refusedBefore = modelRefused[d];
    modelRefused[d] = false;
    if (!pStore || !positioningRegion(*pStore, pView->roiMask, d, wp, &box, &mask, &search))
        return;
    modelCentreX[d] = box.x + box.width / 2;
    modelCentreY[d] = box.y + box.height / 2;
    const cv::Mat templ = grayView(pView->pTemplate[d][0])(box);
    // A base template that was taken but gives no model (for example a
    // region without structure to find) is logged at every build and
    // recorded when the model becomes unusable, not again while it stays so.
    if (!positionModel[d].CreateShape(templ, 0.0, 0, angleRangeOf(wp), modelCentreX[d], modelCentreY[d], false,
                                      255, mask, search, 0)
        && !pView->templateValid[d].empty() && pView->templateValid[d][0]) {
        modelRefused[d] = true;
        logError(d, NoPositionModel);
        if (!refusedBefore)
            reportError(d, NoPositionModel);
    }
    const int off = std::max(wp.maxOffset, 0);
    const int left = std::max(box.x - off, 0), top = std::max(box.y - off, 0);
    const int right = std::min(box.x + box.width + off, gImageW);
    const int bottom = std::min(box.y + box.height + off, gImageH);
    searchRect[d] = (right - left >= 1 && bottom - top >= 1) ? cv::Rect(left, top, right - left, bottom - top)
                                                             : cv::Rect();
}

void CammerRecong::VarTrain(int detection)
{
    if (!validDetection(detection))
        return;
    engineStep("engine: training", [&] { VarTrainImpl(detection, params()); });
}

// The gray images of detection d's valid template slots that training uses,
// in slot order; in colour mode the converted images are also kept in
// `converted`.
std::vector<cv::Mat> CammerRecong::trainingTemplates(int d, std::vector<cv::Mat>* converted) const
{
    std::vector<cv::Mat> templates;
    const int slotCount = std::min<int>({gTempNum, int(pView->pTemplate[d].size()),
                                     int(pView->templateValid[d].size())});
    for (int t = 0; t < slotCount; ++t) {
        if (!pView->templateValid[d][size_t(t)] || !pView->pTemplate[d][size_t(t)])
            continue;
        if (gisColor) {
            cv::Mat g(gImageH, gImageW, CV_8UC1);
            if (gisGrayHue == 0)
                RGBA2Hue(g.data, pView->pTemplate[d][size_t(t)], gImageW, gImageH);
            else
                RGBA2Gray(g.data, pView->pTemplate[d][size_t(t)], gImageW, gImageH);
            converted->push_back(g);
            templates.push_back(g);
        } else {
            templates.push_back(grayView(pView->pTemplate[d][size_t(t)]));
        }
        if (int(templates.size()) >= pView->validTemplates[d])
            break;
    }
    return templates;
}

// Registers templates 1.. onto template 0 over the regions detection d
// trains (its first n ROIs); the shift found for each is its place.
std::vector<cv::Point2d> CammerRecong::registerTemplates(int d, int n, std::vector<cv::Mat>& templates) const
{
    // Templates taken on a running machine differ by the camera's shake:
    // each is registered to the base template over the regions it trains,
    // so that a shift of a fraction of a pixel on sharp texture does not
    // become gray tolerance. The stored templates stay as they were taken.
    // The shifts measured are where each template was taken: a frame that
    // no positioning moves may lie at any of them, or around.
    std::vector<cv::Point2d> places(templates.size());
    cv::Rect trained;
    for (int j = 0; j < n; ++j) {
        const int f = pStore->roiFunction[d][j];
        RoiPlace place;
        if ((f == RoiFunc::Defect || f == RoiFunc::Similarity)
            && placeRoi(*pStore, pView->roiMask, d, j, &place) == 0)
            trained = trained.empty() ? place.box : (trained | place.box);
    }
    for (size_t t = 1; t < templates.size() && !trained.empty(); ++t) {
        cv::Point2d shift;
        if (!GrayMatch::RegisterShift(templates[0], templates[t], trained, &shift))
            LOG(INFO) << "engine: template " << t << " of detection " << d
                      << " is not registered to the base template (too little structure to tell a shift)";
        else if (std::hypot(shift.x, shift.y) >= 0.02)
            templates[t] = GrayMatch::Registered(templates[t], shift);
        places[t] = shift;
    }
    return places;
}

void CammerRecong::VarTrainImpl(int d, const WizardPara& wp)
{
    for (int j = 0; j < kRois; ++j) {
        if (defectMatcher[d][j].IsValid())
            defectMatcher[d][j].Clear();
        if (similarityMatcher[d][j].IsValid())
            similarityMatcher[d][j].Clear();
    }
    if (!pStore || !frameUsable() || !pView->pIgnoreMask[d]) {
        detectMask[d].release();
        return;
    }
    const cv::Rect frame(0, 0, gImageW, gImageH);
    detectMask[d] = grayView(pView->pIgnoreMask[d]).clone();
    const int n = roiCountOf(*pStore, d);
    for (int j = 0; j < n; ++j) {
        if (pStore->roiFunction[d][j] != RoiFunc::Ignore)
            continue;
        RoiPlace place;
        if (placeRoi(*pStore, pView->roiMask, d, j, &place) == 0)
            place.mask.copyTo(detectMask[d](place.box));
    }
    cv::bitwise_not(detectMask[d], detectMask[d]);

    // The gray images of the valid template slots that training uses, in slot
    // order, registered onto the base template; in colour mode converted once
    // for all ROIs.
    std::vector<cv::Mat> converted;
    std::vector<cv::Mat> templates = trainingTemplates(d, &converted);
    const std::vector<cv::Point2d> places = registerTemplates(d, n, templates);

    bool trainedAny = false;
    for (int j = 0; j < n; ++j) {
        const int f = pStore->roiFunction[d][j];
        if (f != RoiFunc::Defect && f != RoiFunc::Similarity)
            continue;
        RoiPlace place;
        if (placeRoi(*pStore, pView->roiMask, d, j, &place) != 0)
            continue;
        const cv::Rect& box = place.box;
        cv::Mat effective;
        cv::bitwise_and(detectMask[d](box), place.mask, effective);
        if (f == RoiFunc::Defect) {
            GrayMatch& m = defectMatcher[d][j];
            m.Create(box.width, box.height, effective, 0);
            m.SetPlaces(places);
            for (const cv::Mat& t : templates)
                m.AddTemp(t(box));
            m.Train(pStore->roiParam2[d][j], wp.diffMultiplier, 100, 150);
        } else {
            SURF& m = similarityMatcher[d][j];
            m.Create(box.width, box.height, effective);
            for (const cv::Mat& t : templates)
                m.AddTemp(t(box).clone(), 1, 50, pStore->roiParam2[d][j]);
            m.Train(0, 0, 0, 0);
        }
        trainedAny = true;
    }
    // Colour mode leaves the last converted template in the gray buffer.
    if (gisColor && trainedAny && !converted.empty())
        std::memcpy(pView->pGrayBuf, converted.back().data, pView->GrayBytes());
}

void CammerRecong::ShapeMatch(int detection)
{
    if (!frameUsable())
        return;
    const auto plainCopy = [this] {
        pView->alignment.drop();
        std::memcpy(pView->pAlignBuf, pView->pWorkBuf, pView->FrameBytes());
    };
    if (!validDetection(detection)) {
        plainCopy();
        return;
    }
    engineStep("engine: positioning", [&] { ShapeMatchImpl(detection, params()); }, plainCopy);
}

void CammerRecong::ShapeMatchImpl(int d, const WizardPara& wp)
{
    const cv::Rect frame(0, 0, gImageW, gImageH);
    const cv::Rect& win = searchRect[d];
    m_placed[d] = false;
    if (wp.motionCorrection != -1 && !gisColor) {
        // Positioning is on: a frame left unaligned is logged.
        if (!positionModel[d].IsValid() || win.empty() || (win & frame) != win) {
            logError(d, NoPositionModel);
        } else {
            const cv::Mat work = grayView(pView->pWorkBuf);
            const cv::Mat window = work(win); // Find only reads it
            double x = 0, y = 0, second = 0, angle = 0;
            if (positionModel[d].Find(window, 0, &x, &y, &second, &angle)) {
                const double dx = x - win.x, dy = y - win.y;
                const cv::Mat aligned = grayView(pView->pAlignBuf);
                // A turned frame is aligned only where Run reads it (the rest
                // when someone reads it whole); a shift is cheap on the whole.
                const bool rotate = wp.rotationAngle >= 1 && wp.rotationAngle <= 180;
                m_placed[d] = true;
                if (rotate && pView->alignment.begin(work, aligned, cv::Point2d(dx, dy),
                                                     cv::Point2d(modelCentreX[d], modelCentreY[d]), angle))
                    return;
                if (!rotate) {
                    pView->alignment.complete();
                    if (MoveImage(work, aligned, dx, dy))
                        return;
                }
                m_placed[d] = false;
            }
            logError(d, PartNotFound);
        }
    }
    pView->alignment.drop();
    std::memcpy(pView->pAlignBuf, pView->pWorkBuf, pView->FrameBytes());
}

// The 8-bit image that is inspected: the aligned frame, in colour mode its
// gray or hue conversion.
bool CammerRecong::inspectionImage(cv::Mat* image)
{
    if (!gisColor) {
        *image = grayView(pView->pAlignBuf); // aligned region by region in Run
        return true;
    }
    pView->alignment.complete();
    const bool ok = gisGrayHue == 0 ? RGBA2Hue(pView->pGrayBuf, pView->pAlignBuf, gImageW, gImageH)
                                    : RGBA2Gray(pView->pGrayBuf, pView->pAlignBuf, gImageW, gImageH);
    *image = grayView(pView->pGrayBuf);
    return ok;
}

void CammerRecong::Run(int detection, int trigSource)
{
    beginRun(detection, trigSource);
    inspectGroup(m_run.inspected, m_scratch);
    endRun();
}

std::vector<std::vector<int>> CammerRecong::beginRun(int detection, int trigSource, bool alignInGroups)
{
    m_run.open = false;
    m_run.fault = false;
    if (!pView)
        return {};
    pView->resultOk = true;
    if (!validDetection(detection) || !pStore || !frameUsable()) {
        pView->resultOk = false;
        logError(detection, BadBuffers);
        return {};
    }
    std::vector<std::vector<int>> groups;
    engineStep("engine: inspection", [&] { groups = beginRunImpl(detection, trigSource, alignInGroups, params()); },
               [&] {
                   m_run.open = false;
                   groups.clear();
                   pView->resultOk = false;
                   logError(detection, BadBuffers);
               });
    return groups;
}

std::vector<std::vector<int>> CammerRecong::beginRunImpl(int d, int trigSource, bool alignInGroups,
                                                         const WizardPara& wp)
{
    ViewBuffers& v = *pView;
    const int n = roiCountOf(*pStore, d);
    for (int j = 0; j < n; ++j)
        v.roiOk[d][j] = true;
    cv::Mat image;
    const bool imageOk = inspectionImage(&image);
    clearDefects();
    if (!imageOk) {
        v.resultOk = false;
        logError(d, BadBuffers);
        return {};
    }
    m_run.d = d;
    m_run.placed = m_placed[d];
    m_run.queue = trigSource != 0 && wp.cntNetEnable != 0;
    m_run.image = image;
    m_run.places.assign(size_t(n), RoiPlace());
    m_run.verdicts.assign(size_t(n), RoiVerdict());
    m_run.inspected.clear();
    m_run.alignInGroups = alignInGroups && !gisColor && v.alignment.open();
    for (int j = 0; j < n; ++j) {
        const int f = pStore->roiFunction[d][j];
        if (f == RoiFunc::Ignore || f == RoiFunc::Position) {
            v.roiMeasure[d][j] = 0;
            v.roiBlobRects[d][j][0][0] = 0;
            continue;
        }
        RoiPlace& place = m_run.places[size_t(j)];
        const int code = placeRoi(*pStore, v.roiMask, d, j, &place);
        if (code != 0) {
            // The camera is NG; the ROI's own results stay as they are (it
            // is not inspected).
            m_run.verdicts[size_t(j)].code = code;
            continue;
        }
        if (!gisColor && !m_run.alignInGroups)
            v.alignment.ensure(place.box);
        m_defectsWritten.push_back(place.box);
        m_run.inspected.push_back(j);
    }
    m_run.open = true;

    // Where each ROI is the last to write the mask, as long as that takes
    // few pieces per box.
    const std::vector<int>& rois = m_run.inspected;
    m_run.visible.assign(size_t(n), {});
    bool& pieces = m_run.pieces;
    pieces = true;
    std::vector<cv::Rect> cut;
    for (size_t i = 0; i < rois.size() && pieces; ++i) {
        std::vector<cv::Rect>& left = m_run.visible[size_t(rois[i])];
        left.assign(1, m_run.places[size_t(rois[i])].box);
        for (size_t k = i + 1; k < rois.size() && !left.empty(); ++k) {
            cut.clear();
            for (const cv::Rect& r : left)
                imaging::subtractRect(r, m_run.places[size_t(rois[k])].box, cut);
            left.swap(cut);
            if (left.size() > kMaxPieces) {
                pieces = false;
                break;
            }
        }
    }
    std::vector<std::vector<int>> groups;
    if (pieces) {
        for (int j : rois)
            groups.push_back({j});
        return groups;
    }
    m_run.visible.assign(size_t(n), {});

    // Groups: the ROIs joined by overlapping boxes, each listed in ROI order,
    // the groups in the order of their first ROI.
    std::vector<size_t> root(rois.size());
    for (size_t i = 0; i < rois.size(); ++i)
        root[i] = i;
    const auto find = [&root](size_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (size_t i = 0; i < rois.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if ((m_run.places[size_t(rois[i])].box & m_run.places[size_t(rois[k])].box).area() > 0)
                root[std::max(find(i), find(k))] = std::min(find(i), find(k));
    std::vector<int> groupOf(rois.size(), -1);
    for (size_t i = 0; i < rois.size(); ++i) {
        const size_t r = find(i);
        if (groupOf[r] < 0) {
            groupOf[r] = int(groups.size());
            groups.emplace_back();
        }
        groups[size_t(groupOf[r])].push_back(rois[i]);
    }
    return groups;
}

void CammerRecong::inspectGroup(const std::vector<int>& rois, Scratch& scratch)
{
    if (!m_run.open)
        return;
    engineStep("engine: inspection", [&] {
        const WizardPara& wp = params();
        for (int j : rois)
            inspectRoi(j, scratch, wp);
    }, [&] { m_run.fault = true; });
}

void CammerRecong::endRun()
{
    if (!m_run.open)
        return;
    m_run.open = false;
    ViewBuffers& v = *pView;
    const int d = m_run.d;
    for (size_t j = 0; j < m_run.verdicts.size(); ++j) {
        const RoiVerdict& out = m_run.verdicts[j];
        if (out.code != 0) {
            v.resultOk = false;
            reportError(d, out.code);
            continue;
        }
        if (!out.inspected)
            continue;
        if (out.ng) {
            v.resultOk = false;
            v.roiOk[d][j] = false;
        }
        if (m_run.queue) {
            RoiDecision r;
            r.measure = out.measure;
            r.ng = out.ng;
            r.premin = out.premin;
            r.premax = out.premax;
            queueRecord(v, d, int(j), pStore->roiFunction[d][j], r);
        }
    }
    if (m_run.fault) {
        v.resultOk = false;
        logError(d, BadBuffers);
    }
    m_run.image = cv::Mat();
}

// ROI j of the open run: its foreground, filtered into the defect mask, its
// blobs measured and stored, and its verdict.
void CammerRecong::inspectRoi(int j, Scratch& scratch, const WizardPara& wp)
{
    ViewBuffers& v = *pView;
    const int d = m_run.d;
    const int f = pStore->roiFunction[d][j];
    const RoiPlace& place = m_run.places[size_t(j)];
    const cv::Rect& box = place.box;
    cv::Mat effective = scratchImage(scratch.effective, box.size());
    cv::bitwise_and(detectMask[d](box), place.mask, effective);
    cv::Mat work = scratchImage(scratch.work, box.size());
    work.setTo(0);
    cv::Mat image = m_run.image(box);
    if (m_run.alignInGroups) {
        image = scratchImage(scratch.aligned, box.size());
        if (!v.alignment.alignedCopy(box, image)) {
            m_run.fault = true; // the camera is NG (endRun)
            return;
        }
    }
    int score = 0;
    const int k = roiForeground(d, j, image, effective, wp, work, &score);
    cv::Mat opened = scratchImage(scratch.opened, box.size());
    openWith(work, opened, k);
    cv::Mat defects = grayView(v.pDefectMask);
    if (m_run.pieces) {
        for (const cv::Rect& p : m_run.visible[size_t(j)])
            opened(p - box.tl()).copyTo(defects(p));
    } else {
        opened.copyTo(defects(box));
    }

    const BlobSummary blobs = storeBlobs(v, d, j, opened, box);
    const RoiDecision r = decide(f, blobs, score, pStore->roiParam2[d][j], pStore->roiParam3[d][j], wp);
    v.roiMeasure[d][j] = r.measure;
    RoiVerdict& out = m_run.verdicts[size_t(j)];
    out.measure = r.measure;
    out.ng = r.ng;
    out.premin = r.premin;
    out.premax = r.premax;
    out.inspected = true;
}

// The work image of ROI j of detection d by its function: the comparator's
// defects inside the effective mask, the scorer's output with its `score`,
// or a measuring function's foreground. Gives the element size of the opening.
int CammerRecong::roiForeground(int d, int j, const cv::Mat& roi, const cv::Mat& effective, const WizardPara& wp,
                                cv::Mat& work, int* score)
{
    const int f = pStore->roiFunction[d][j];
    const int p1 = pStore->roiParam1[d][j], p2 = pStore->roiParam2[d][j];
    const cv::Size size = work.size();
    if (f == RoiFunc::Defect) {
        GrayMatch& m = defectMatcher[d][j];
        if (m.IsValid() && m.Width() == size.width && m.Height() == size.height) {
            if (m.Match(roi, work, !m_run.placed))
                cv::bitwise_and(work, effective, work);
            else
                work.setTo(0);
        }
        return wp.showAllParams ? p1 : wp.filterSize;
    }
    if (f == RoiFunc::Similarity) {
        if (similarityMatcher[d][j].IsValid())
            *score = int(similarityMatcher[d][j].Match(roi, work));
        if (work.size() != size || work.type() != CV_8UC1)
            work = cv::Mat::zeros(size, CV_8UC1);
        return 1;
    }
    if (isMeasure(f))
        return measureForeground(f, p1, p2, roi, effective, wp.minSpot, work);
    // An unknown function code has nothing to measure: no blob, OK.
    return 1;
}

// Clears the defect mask where an inspection wrote it since it was last
// cleared whole (all of it when that is not known: another buffer or size,
// or a preview in between).
void CammerRecong::clearDefects()
{
    ViewBuffers& v = *pView;
    if (v.pDefectMask != m_defectsOf || v.GrayBytes() != m_defectsBytes) {
        std::memset(v.pDefectMask, 0, v.GrayBytes());
        m_defectsOf = v.pDefectMask;
        m_defectsBytes = v.GrayBytes();
    } else {
        cv::Mat defects = grayView(v.pDefectMask);
        for (const cv::Rect& r : m_defectsWritten)
            defects(r & cv::Rect(0, 0, defects.cols, defects.rows)).setTo(0);
    }
    m_defectsWritten.clear();
}

void CammerRecong::RunTest(int detection, int roi)
{
    if (!pView || !validDetection(detection) || !frameUsable())
        return;
    m_defectsOf = nullptr; // the preview writes the mask its own way
    engineStep("engine: preview", [&] { RunTestImpl(detection, roi, params()); });
}

void CammerRecong::RunTestImpl(int d, int j, const WizardPara& wp)
{
    ViewBuffers& v = *pView;
    const CammerSingleton* edit = v.pSingletonEdit;
    std::memset(v.pDefectMask, 0, v.GrayBytes());
    if (!edit || j < 0 || j >= roiCountOf(*edit, d))
        return;
    const int f = edit->roiFunction[d][j];
    if (!isMeasure(f)) {
        v.roiMeasure[d][j] = 0;
        v.roiBlobRects[d][j][0][0] = 0;
        v.RequestRepaint();
        return;
    }
    cv::Mat image;
    if (gisColor) {
        image = grayView(v.pGrayBuf);
    } else {
        const int t = v.shownTemplate;
        if (t < 0 || t >= int(v.pTemplate[d].size()) || !v.pTemplate[d][size_t(t)])
            return;
        image = grayView(v.pTemplate[d][size_t(t)]);
    }
    RoiPlace place;
    if (placeRoi(*edit, v.roiMaskEdit, d, j, &place) != 0)
        return;
    const cv::Rect& box = place.box;
    cv::Mat effective, work, opened;
    cv::bitwise_and(detectMask[d](box), place.mask, effective);
    const int k = measureForeground(f, edit->roiParam1[d][j], edit->roiParam2[d][j], image(box), effective,
                                    wp.minSpot, work);
    openWith(work, opened, k);
    opened.copyTo(grayView(v.pDefectMask)(box));
    const BlobSummary blobs = blobsOf(opened, false);
    v.roiMeasure[d][j] = f == RoiFunc::WhiteCount ? blobs.count : blobs.areaSum;
    v.showTestResult = true;
    v.RequestRepaint();
}
