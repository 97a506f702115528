#pragma once
// Detection engine of one camera: positions each new frame on the base
// template of a detection, trains one gray comparator per defect ROI and one
// similarity scorer per similarity ROI, and inspects every ROI of a detection.
//
// The engine reads the camera view's applied ROI store (the edit copy only in
// the preview), the system parameters (gpWPara) and the view's buffers,
// template slots and masks (ViewBuffers); it writes the per-ROI results back
// into the view. No call throws: bad sizes or an unusable view end in an ROI
// that cannot be inspected or, for positioning, in an unaligned frame.
//
// Threads: the constructor, CreateShape, CheckPositioning, VarTrain and
// RunTest run in the GUI thread. ShapeMatch and Run of a cycle's detection
// run in the GUI thread or in an evaluation worker (the cycle's
// EngineWorkers), while the GUI thread waits for all of them; so training
// never overlaps an inspection, and the engine takes no lock. The workers
// run an inspection in its parts (beginRun, inspectGroup, endRun): after
// beginRun, the groups of one run may be inspected on several threads at
// once, each group by one thread with its own Scratch; nothing else on the
// engine overlaps them. In a worker the record lines and param_roi records
// it writes are collected by that thread's WorkerCapture and handed on in
// camera order from the GUI thread.
//
// A fault is told by the line
// "REG RUN ERROR = camera, detection, code": an ROI that cannot be inspected
// in the operation record; what happens at every frame (-4, -5, -6) in the
// log only, so a running machine does not flood the record; a positioning
// model that becomes unusable once in the record, when it is built.
//
// Codes of an ROI that cannot be inspected (record):
//   -1  the ROI mask is empty or does not have the size of the ROI box
//   -2  the detection was never trained (no detection mask)
//   -3  the ROI box is empty or lies outside the frame
// Code of a Run that inspects nothing (log, once per Run):
//   -4  the view's buffers do not fit the frame geometry
// Codes of positioning (positioning on, gray mode; the frame stays unaligned):
//   -5  no positioning model: the positioning region holds no structure that
//       can be found (logged by every ShapeMatch and every build; recorded
//       by a refused build, not again while the builds after it are refused)
//   -6  the part was not found with at least the region's least match (log)

#include "vision/imaging/findshape.h"
#include "vision/imaging/graymatch.h"
#include "vision/imaging/surf.h"

#include <QString>
#include <opencv2/core.hpp>

#include <atomic>
#include <vector>

class CammerSingleton;
class ViewBuffers;
class WizardPara;

class CammerRecong
{
public:
    static constexpr int kDetections = 8;
    static constexpr int kRois = 50;

    // Codes of an ROI that cannot be inspected (see above).
    enum RunError : int {
        NoRoiMask = -1,
        NotTrained = -2,
        EmptyBox = -3,
        BadBuffers = -4,
        NoPositionModel = -5,
        PartNotFound = -6
    };

    // `view` is the owning camera view (CammerWidget derives from ViewBuffers),
    // with its template slots, ignore masks and applied store loaded. Builds
    // the positioning model and trains every detection enabled in gpWPara.
    CammerRecong(CammerSingleton* store, ViewBuffers* view);
    CammerRecong(const CammerRecong&) = delete;
    CammerRecong& operator=(const CammerRecong&) = delete;

    // (Re)builds the positioning model of one detection (gray mode, positioning on).
    void CreateShape(int detection);
    // Why the positioning region of `detection` in `store` (with its ROI
    // masks, e.g. the set-up copy) would give no model on the base template:
    // Refusal::None when it gives one, and when no model is built at all
    // (positioning off, colour mode, no base template taken).
    FindShape::Refusal CheckPositioning(const CammerSingleton& store, const cv::Mat (&masks)[8][50],
                                        int detection) const;
    // Rebuilds the detection mask and retrains the comparators and scorers of one detection.
    void VarTrain(int detection);
    // Aligns the working frame pWorkBuf into pAlignBuf for `detection` (the
    // main window's curDetect); a plain copy when positioning cannot run or
    // does not find the part (with positioning on logged as -5 or -6).
    void ShapeMatch(int detection);
    // Inspects every ROI of `detection` on pAlignBuf and writes resultOk,
    // roiOk, roiMeasure, roiBlobRects and pDefectMask. One param_roi record per
    // inspected ROI goes to g_listParamROI while `trigSource` (the main
    // window's trigger of the detection) is non-zero and the link is on.
    void Run(int detection, int trigSource);

    // The images one inspecting thread works in for one ROI (its effective
    // mask, its foreground, the opened foreground), kept from ROI to ROI and
    // cycle to cycle at the largest size asked for, so a cycle does not
    // allocate and fault them in again for every ROI.
    struct Scratch {
        std::vector<unsigned char> effective, work, opened, aligned;
    };
    // Run in three parts, for threads that share the ROIs of several
    // engines. beginRun does what comes before the ROIs and gives the ROIs to
    // inspect in groups that can be inspected in any order. Each ROI writes
    // the defect mask only where no later ROI's box lies, so that the mask
    // is what ROI after ROI leaves, and the groups are single ROIs. Where
    // that would cut a box into too many pieces, ROIs whose boxes overlap,
    // directly or through others, form one group, in their order, and write
    // their whole boxes. inspectGroup inspects one group; endRun then decides
    // the detection and writes the records and param_roi records, in ROI
    // order. Run is the three on one thread, and the parts give what it
    // gives. With `alignInGroups`, beginRun leaves a turned frame's ROI
    // boxes unaligned in pAlignBuf: each ROI aligns its box into its
    // group's Scratch as it is inspected, so that work goes with the groups
    // to whichever thread takes them (whoever reads pAlignBuf whole
    // finishes it, through AlignedFrame()).
    std::vector<std::vector<int>> beginRun(int detection, int trigSource, bool alignInGroups = false);
    void inspectGroup(const std::vector<int>& rois, Scratch& scratch);
    void endRun();
    // Live preview of ROI `roi` of the set-up copy on the shown template.
    void RunTest(int detection, int roi);

    CammerSingleton* pStore = nullptr;
    ViewBuffers* pView = nullptr;
    cv::Mat detectMask[8];                // 255 = inspect; empty until trained
    GrayMatch defectMatcher[8][50];
    SURF similarityMatcher[8][50];
    FindShape positionModel[8];
    int modelCentreX[8] = {};
    int modelCentreY[8] = {};
    cv::Rect searchRect[8];               // (0, 0, 0, 0) when none

private:
    // One ROI's box clipped to the frame with the matching part of its mask.
    struct RoiPlace {
        cv::Rect box;  // inside the frame, not empty
        cv::Mat mask;  // box size, 255 inside the shape
    };
    int placeRoi(const CammerSingleton& store, const cv::Mat (&masks)[8][50], int d, int j,
                 RoiPlace* place, bool trained = true) const;
    bool frameUsable() const;
    cv::Mat grayView(unsigned char* buffer) const;
    bool inspectionImage(cv::Mat* image);
    // The positioning box, mask and least match of detection d as the model
    // is built from them; false when no model can be built.
    bool positioningRegion(const CammerSingleton& store, const cv::Mat (&masks)[8][50], int d,
                           const WizardPara& wp, cv::Rect* box, cv::Mat* mask, int* search) const;
    void CreateShapeImpl(int d, const WizardPara& wp);
    void VarTrainImpl(int d, const WizardPara& wp);
    std::vector<cv::Mat> trainingTemplates(int d, std::vector<cv::Mat>* converted) const;
    std::vector<cv::Point2d> registerTemplates(int d, int n, std::vector<cv::Mat>& templates) const;
    void ShapeMatchImpl(int d, const WizardPara& wp);
    std::vector<std::vector<int>> beginRunImpl(int d, int trigSource, bool alignInGroups, const WizardPara& wp);
    void clearDefects();
    void inspectRoi(int j, Scratch& scratch, const WizardPara& wp);
    int roiForeground(int d, int j, const cv::Mat& roi, const cv::Mat& effective, const WizardPara& wp,
                      cv::Mat& work, int* score);
    void RunTestImpl(int d, int j, const WizardPara& wp);
    QString errorLine(int d, int code) const;
    void reportError(int d, int code) const; // record line
    void logError(int d, int code) const;    // log line only
    // The last build of the detection's positioning model was refused (its
    // record line is written; the next refusals are only logged).
    bool modelRefused[8] = {};
    // ShapeMatch put the detection's last frame onto the base template's
    // place; else its defect regions find their own place as they are
    // inspected.
    bool m_placed[8] = {};
    // Boxes of the defect mask written since it was cleared whole, and the
    // buffer (address and size) that clear was of.
    std::vector<cv::Rect> m_defectsWritten;
    const unsigned char* m_defectsOf = nullptr;
    size_t m_defectsBytes = 0;
    // What an inspected ROI gave, or the code of why it could not be.
    struct RoiVerdict {
        int code = 0;          // non-zero: not inspected, for that reason
        bool inspected = false;
        int measure = 0;
        bool ng = false;
        int premin = 0;
        int premax = 0;
    };
    // The run between beginRun and endRun: the image it inspects, every
    // ROI's place and verdict (each written by the thread that inspects that
    // ROI), and whether a group failed part-way.
    struct OpenRun {
        bool open = false;
        int d = 0;
        bool queue = false;
        cv::Mat image;
        std::vector<RoiPlace> places;
        bool pieces = false; // ROIs write only where they are visible
        bool alignInGroups = false; // each ROI aligns its own box
        bool placed = false;        // the frame was positioned (m_placed)
        std::vector<std::vector<cv::Rect>> visible; // per ROI, while pieces
        std::vector<RoiVerdict> verdicts;
        std::vector<int> inspected; // in ROI order
        std::atomic<bool> fault{false};
    };
    OpenRun m_run;
    // Run's own, on the thread that calls it.
    Scratch m_scratch;
};
