/*
 * Moves pictures between disk, the frame-sized buffers of a camera view and the result pictures
 * kept by camera, detection and verdict. Templates, ignore masks and test images are read with
 * QImage, checked against the frame's size and depth, then copied into packed buffers without line
 * padding. In the other direction, SaveFailImage paints the aligned frame with the ROI results and
 * hands the picture to SaveFialImageThread; UpdateFailImage can later fetch it through
 * StampFailImage and add a text. Frame size and colour mode are globals, so the methods here that
 * copy raw buffers check BuffersFitGeometry first.
 */
#include "vision/cammerwidget.h"

#include "base/globals.h"
#include "base/texttable.h"
#include "base/types.h"
#include "store/cammersingleton.h"
#include "store/wizardpara.h"
#include "vision/bmpfiles.h"
#include "vision/imaging/pixelconvert.h"
#include "vision/imaging/viewscale.h"
#include "vision/resultimages.h"
#include "vision/savefialimagethread.h"
#include "vision/viewresulthost.h"
#include "vision/viewoverlay.h"

#include <QDir>
#include <QImage>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

namespace {

// Both indices count from zero in the code and from one on disk: camera 0, detection 1 gives
// "./cammer12". The path is relative, so it depends on the working directory of the process.
QString cameraFolder(int camera, int detection)
{
    return QStringLiteral("./cammer%1%2").arg(camera + 1).arg(detection + 1);
}

// Copies the rows of `img` (w x h, bytesPerPixel each) into a packed buffer.
void copyRows(const QImage& img, unsigned char* dst, int bytesPerPixel)
{
    const size_t row = size_t(img.width()) * size_t(bytesPerPixel);
    // QImage pads its lines to a multiple of four bytes, so the picture cannot be copied as one
    // block. An 8-bit picture 5 pixels wide has 8 bytes a line; 5 are copied, and row 2 starts at
    // byte 10 of dst.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(dst + size_t(y) * row, img.constScanLine(y), row);
}

} // namespace

// Rebuilds the template slots of detection d from its folder and recounts validTemplates from
// zero, so a repeated load does not add to an old count. Slots with a missing or unfitting picture
// are marked invalid in templateValid and do not stop the loop.
void CammerWidget::LoadTemplates(int d)
{
    if (d < 0 || d >= kDetections || int(pTemplate[d].size()) < gTempNum || gTempNum < 1 || !BuffersFitGeometry())
        return;
    const int bytesPerPixel = gisColor ? 4 : 1;
    validTemplates[d] = 0;
    for (int j = 0; j < gTempNum; ++j) {
        const QImage img(cameraFolder(cameraIndex, d) + QStringLiteral("/template%1.bmp").arg(j));
        const bool fits = FitsFrame(img);
        // A buffer is asked for only once the picture has passed FitsFrame, so a missing file does
        // not make a slot take memory.
        unsigned char* slot = fits ? TemplateForWrite(d, j) : nullptr;
        if (slot) {
            copyRows(img, slot, bytesPerPixel);
            templateValid[d][size_t(j)] = 1;
            ++validTemplates[d];
        } else {
            // A slot without a template reads as zeros: its own buffer is
            // cleared, an empty slot is the shared zero view already.
            if (HoldsTemplate(d, j))
                std::memset(pTemplate[d][size_t(j)], 0, size_t(gColorLen));
            templateValid[d][size_t(j)] = 0;
        }
    }
    if (templateValid[d][0])
        return;
    // Slot 0 is always valid: without a picture it is a white box in the
    // middle half of the frame on black.
    unsigned char* slot = TemplateForWrite(d, 0);
    if (!slot)
        return;
    templateValid[d][0] = 1;
    ++validTemplates[d];
    // Both ends of the box belong to it. With a frame 640 wide, x0 is 160 and x1 is 480, so 321
    // pixels are white; the rows follow the same rule.
    const int x0 = gImageW / 4, x1 = 3 * (gImageW / 4);
    const int y0 = gImageH / 4, y1 = 3 * (gImageH / 4);
    for (int y = 0; y < gImageH; ++y) {
        unsigned char* row = slot + size_t(y) * size_t(gImageW) * size_t(bytesPerPixel);
        std::memset(row, 0, size_t(gImageW) * size_t(bytesPerPixel));
        if (y < y0 || y > y1)
            continue;
        const int last = std::min(x1, gImageW - 1);
        if (last >= x0)
            std::memset(row + size_t(x0) * size_t(bytesPerPixel), 255, size_t(last - x0 + 1) * size_t(bytesPerPixel));
    }
}

void CammerWidget::LoadIgnorePoint()
{
    if (!BuffersFitGeometry())
        return;
    const int detections = std::clamp(gDNum, 0, int(kDetections));
    for (int d = 0; d < detections; ++d) {
        QImage img(cameraFolder(cameraIndex, d) + QStringLiteral("/ignorepoint.bmp"));
        // Mask files are 8-bit; any other picture leaves the mask empty.
        const bool fits = !img.isNull() && img.width() == gImageW && img.height() == gImageH && img.depth() == 8;
        // The mask of a detection in use is the view's own; a new one is zero
        // already and takes memory only where points are written.
        const bool fresh = !HoldsIgnoreMask(d);
        unsigned char* mask = IgnoreMaskForWrite(d);
        if (!mask)
            continue;
        if (!fresh)
            std::memset(mask, 0, size_t(gImageLen));
        if (fits)
            copyRows(img, mask, 1);
    }
}

// Returns true only when the file was written. The folder is created first because a detection may
// not have one yet, and the link is told of the file only after a successful write.
bool CammerWidget::SaveIgnorePoint(int d)
{
    if (d < 0 || d >= kDetections || !pIgnoreMask[d] || !BuffersFitGeometry())
        return false;
    const QString folder = cameraFolder(cameraIndex, d);
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/ignorepoint.bmp");
    if (!BmpFiles::Write(BmpFiles::GrayPicture(pIgnoreMask[d]), file)) {
        LOG(ERROR) << "camera " << cameraIndex + 1 << ": ignore points of detection " << d + 1 << " not saved";
        return false;
    }
    BmpFiles::ReportToLink(file);
    return true;
}

// The depth must match exactly, since copyRows takes bytesPerPixel from gisColor and not from the
// picture: 4 bytes for depth 32, 1 byte for depth 8.
bool CammerWidget::FitsFrame(const QImage& img)
{
    return !img.isNull() && img.width() == gImageW && img.height() == gImageH &&
           img.depth() == (gisColor ? 32 : 8);
}

bool CammerWidget::SaveTemplate(int d, int t)
{
    return BmpFiles::WriteTemplate(*this, d, t);
}

bool CammerWidget::LoadTestImage(const QString& file)
{
    // Only an image of the frame's size and depth is copied; any other (or
    // none at all) leaves the working buffer as it is, with a log line: the
    // operation record is no place for a test image that is not there.
    const QImage img(file);
    if (img.isNull()) {
        LOG(INFO) << "camera " << cameraIndex + 1 << ": no test image " << file.toStdString();
        return false;
    }
    if (!FitsFrame(img) || !HoldsFrameBuffers() || !BuffersFitGeometry()) {
        LOG(WARNING) << "camera " << cameraIndex + 1 << ": test image " << file.toStdString() << " refused: "
                     << img.width() << " x " << img.height() << ", " << img.depth() << " bits, the frame is "
                     << gImageW << " x " << gImageH << ", " << (gisColor ? 32 : 8) << " bits";
        return false;
    }
    copyRows(img, WorkBufForWrite(), gisColor ? 4 : 1);
    return true;
}

// Makes the current working frame template 0 of detection d, in memory and on disk. The slot is
// fetched before anything changes, so a failed request leaves alignment and buffers untouched. The
// frame then goes from pWorkBuf to pAlignBuf, and from there to the view, if it has buffers, and
// to the slot; SaveTemplate comes last because it must find the new pixels.
void CammerWidget::SaveReTrainImage(int d)
{
    if (d < 0 || d >= kDetections || !HoldsFrameBuffers() || !BuffersFitGeometry())
        return;
    unsigned char* slot = TemplateForWrite(d, 0);
    if (!slot)
        return;
    const size_t bytes = size_t(gColorLen);
    alignment.drop();
    std::memcpy(pAlignBuf, pWorkBuf, bytes);
    if (HoldsViewBuffers())
        std::memcpy(pViewBuf, pAlignBuf, bytes);
    std::memcpy(slot, pAlignBuf, bytes);
    SaveTemplate(d, 0);
}

// Draws the result picture for verdict isOk (0 or 1) on a copy of the aligned frame. The regions
// are collected first from the applied store and converted to image pixels; without a store the
// picture is still drawn, with no regions.
void CammerWidget::SaveFailImage(int d, int isOk)
{
    if (d < 0 || d >= kDetections || (isOk != 0 && isOk != 1) || !BuffersFitGeometry())
        return;
    QImage picture(gImageW, gImageH, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    const unsigned char* aligned = AlignedFrame();
    if (gisColor)
        std::memcpy(picture.bits(), aligned, size_t(gImageLen) * 4);
    else
        Gray2RGBA(aligned, picture.bits(), gImageW, gImageH);

    std::vector<ResultImages::Region> regions;
    const int top = ResultImages::TopLine(gShowW);
    if (const CammerSingleton* s = pSingleton) {
        const double sx = ViewScale::sx(), sy = ViewScale::sy();
        const int count = std::clamp(int(s->roiCount[d]), 0, int(kRois));
        const bool allParams = gpWPara && gpWPara->showAllParams;
        const int alarmArea = gpWPara ? gpWPara->alarmArea : 0;
        for (int j = 0; j < count; ++j) {
            ResultImages::Region r;
            r.kind = s->roiKind[d][j];
            r.ok = roiOk[d][j];
            if (!r.ok) {
                // Entry 0 of the list holds the number of blobs in its first value, and the blobs
                // follow from entry 1. The clamp to kBlobEntries - 1 keeps k inside the array
                // whatever the count says.
                const int n = std::clamp(int(roiBlobRects[d][j][0][0]), 0, int(kBlobEntries) - 1);
                for (int k = 1; k <= n; ++k) {
                    const int32_t* b = roiBlobRects[d][j][k];
                    // The entries are left, top, right, bottom. A blob with equal edges still gets
                    // one pixel: 10, 20, 10, 25 becomes a box 1 wide and 5 high.
                    r.defects.push_back(QRect(b[0], b[1], std::max(b[2] - b[0], 1), std::max(b[3] - b[1], 1)));
                }
            }
            if (r.kind == RoiKind::Rect) {
                const QRect b = s->roiRect[d][j].box();
                r.box = QRectF(QPointF(ViewScale::toImageX(b.left()), ViewScale::toImageY(b.top())),
                               QPointF(ViewScale::toImageX(b.right()), ViewScale::toImageY(b.bottom())));
            } else if (r.kind == RoiKind::Circle) {
                const Circle& c = s->roiCircle[d][j];
                // Shapes are stored in view pixels, so dividing by the scale gives image pixels:
                // with sx 0.5, a centre at 100 lands at 200. The radii are kept per axis because
                // sx and sy may differ, which turns the circle into an ellipse.
                r.centre = QPointF(c.cx / sx, c.cy / sy);
                r.outer = QPointF(c.outerR / sx, c.outerR / sy);
                r.inner = QPointF(c.innerR / sx, c.innerR / sy);
                r.box = QRectF(r.centre - r.outer, r.centre + r.outer);
            } else if (r.kind == RoiKind::Polygon) {
                const RePolygon& p = s->roiPolygon[d][j];
                const int n = std::clamp(int(p.count), 0, int(RePolygon::kMaxPoints));
                r.polygon.reserve(n);
                for (int k = 0; k < n; ++k)
                    r.polygon << QPointF(p.points[k].x() / sx, p.points[k].y() / sy);
            }
            const QString limit = ViewOverlay::limit(s->roiFunction[d][j], s->roiParam2[d][j], s->roiParam3[d][j],
                                                     alarmArea, allParams);
            r.label = ViewOverlay::label(j, count, limit, roiMeasure[d][j]);
            regions.push_back(std::move(r));
        }
    }
    const QString door = ViewResultHost::instance().doorTrigger() ? LanStr(265) : QString();
    ResultImages::DrawResult(picture, isOk == 1, door, regions, top);
    SaveFialImageThread::PutFailImage(cameraIndex, d, isOk, picture);
}

// Returns the state that follows the given one. Invalid arguments, or a state for which StampFor
// has no stamp, return the state unchanged; a valid stamp advances it even when there is no stored
// picture to draw on.
int CammerWidget::StampFailImage(int d, int isOk, int state)
{
    ResultImages::Stamp stamp;
    if (d < 0 || d >= kDetections || (isOk != 0 && isOk != 1) || !ResultImages::StampFor(state, &stamp))
        return state;
    QImage picture = SaveFialImageThread::FailImage(cameraIndex, d, isOk);
    if (!picture.isNull()) {
        const QString text = LanStr(stamp.heading) + (stamp.decision ? LanStr(stamp.decision) : QString());
        ResultImages::DrawStamp(picture, text, ResultImages::TopLine(gShowW));
        SaveFialImageThread::PutFailImage(cameraIndex, d, isOk, picture);
    }
    return stamp.next;
}

void CammerWidget::UpdateFailImage(int d, int isOk)
{
    if (d < 0 || d >= kDetections)
        return;
    ViewResultHost& host = ViewResultHost::instance();
    const int state = host.imageSaveState(cameraIndex, d);
    const int next = StampFailImage(d, isOk, state);
    // The host is written to only on a real change of state, which also covers the cases
    // StampFailImage turned down.
    if (next != state)
        host.setImageSaveState(cameraIndex, d, next);
}
