#pragma once
// A camera view for engine tests: the buffers, template slots, masks, ROI
// stores and system parameters the detection engine reads, on a small gray
// frame, with view pixels equal to image pixels.

#include "base/globals.h"
#include "base/types.h"
#include "common/recordlines.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/cammerrecongnize.h"
#include "vision/viewbuffers.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>

class FixtureView : public ViewBuffers
{
public:
    int repaints = 0;
    void RequestRepaint() override { ++repaints; }
};

class EngineFixture
{
public:
    explicit EngineFixture(int w = 64, int h = 48, int templates = 3, bool colour = false)
    {
        gImageW = w;
        gImageH = h;
        gImageLen = w * h;
        gisColor = colour;
        gColorLen = gImageLen * (colour ? 4 : 1);
        gisGrayHue = 1;
        gTempNum = templates;
        gShowW = w;
        gShowH = h;
        gShowAW = 1.0f;
        gShowAH = 1.0f;
        params = std::make_unique<WizardPara>();
        gpWPara = params.get();
        params->motionCorrection = -1;
        params->filterSize = 1;
        params->minSpot = 1;
        params->alarmArea = 10;
        params->diffMultiplier = 1;
        params->cntNetEnable = 1;
        view = std::make_unique<FixtureView>();
        view->AllocateEngineBuffers();
        store = std::make_unique<CammerSingleton>(0);
        edit = std::make_unique<CammerSingleton>(0);
        view->pSingleton = store.get();
        view->pSingletonEdit = edit.get();
        g_listParamROI.clear();
    }
    ~EngineFixture()
    {
        gpWPara = nullptr;
        g_listParamROI.clear();
    }

    cv::Mat gray(unsigned char* buf) const { return cv::Mat(gImageH, gImageW, CV_8UC1, buf); }
    cv::Mat work() const { return gray(view->pWorkBuf); }
    cv::Mat aligned() const { return gray(view->pAlignBuf); }
    // Template slots and ignore masks are taken as writable buffers.
    cv::Mat templ(int d, int t) const { return gray(view->TemplateForWrite(d, t)); }
    cv::Mat ignore(int d) const { return gray(view->IgnoreMaskForWrite(d)); }
    cv::Mat defects() const { return gray(view->pDefectMask); }

    // Fills template slot t of detection d and marks it valid.
    void setTemplate(int d, int t, const cv::Mat& img)
    {
        img.copyTo(templ(d, t));
        if (!view->templateValid[d][size_t(t)]) {
            view->templateValid[d][size_t(t)] = 1;
            ++view->validTemplates[d];
        }
    }

    // Appends a rectangle ROI (image pixels, box as given, mask all 255) to
    // the applied store, or to the edit copy; returns its index.
    int addRect(int d, int func, cv::Rect box, int p1 = 0, int p2 = 0, int p3 = 0, bool toEdit = false)
    {
        CammerSingleton& s = toEdit ? *edit : *store;
        const int j = s.roiCount[d]++;
        s.roiKind[d][j] = RoiKind::Rect;
        s.roiFunction[d][j] = func;
        s.roiParam1[d][j] = p1;
        s.roiParam2[d][j] = p2;
        s.roiParam3[d][j] = p3;
        ClustomRect& r = s.roiRect[d][j];
        r.left = box.x;
        r.top = box.y;
        r.right = box.x + box.width - 1;
        r.bottom = box.y + box.height - 1;
        (toEdit ? view->roiMaskEdit : view->roiMask)[d][j] = cv::Mat(box.size(), CV_8UC1, cv::Scalar(255));
        return j;
    }

    // Appends a circle ROI of radius r about (cx, cy): box 2r + 1 square, mask the disc.
    int addCircle(int d, int func, int cx, int cy, int r)
    {
        const int j = store->roiCount[d]++;
        store->roiKind[d][j] = RoiKind::Circle;
        store->roiFunction[d][j] = func;
        Circle& c = store->roiCircle[d][j];
        c.left = cx - r;
        c.top = cy - r;
        c.right = cx + r;
        c.bottom = cy + r;
        cv::Mat m = cv::Mat::zeros(2 * r + 1, 2 * r + 1, CV_8UC1);
        cv::circle(m, cv::Point(r, r), r, cv::Scalar(255), cv::FILLED);
        view->roiMask[d][j] = m;
        return j;
    }

    CammerRecong& engine()
    {
        if (!recong)
            recong = std::make_unique<CammerRecong>(store.get(), view.get());
        return *recong;
    }

    // Hands `frame` over into the working buffer as the cycle does, aligns it
    // and inspects detection d.
    void inspect(int d, const cv::Mat& frame, int trigSource = 1)
    {
        frame.copyTo(gray(view->WorkBufForWrite()));
        engine().ShapeMatch(d);
        engine().Run(d, trigSource);
    }

    QStringList records() const { return recordLines.lines; }

    std::unique_ptr<WizardPara> params;
    RecordLines recordLines;  // the operation record
    std::unique_ptr<FixtureView> view;
    std::unique_ptr<CammerSingleton> store;
    std::unique_ptr<CammerSingleton> edit;
    std::unique_ptr<CammerRecong> recong;
};
