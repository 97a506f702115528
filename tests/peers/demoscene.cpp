/*
 * Draws the gray picture of an open mould and writes the matching inspection regions into a store.
 * Picture and regions take their geometry from plateOf and cavities, so they fit each other only
 * when mould and setRegions get the same layout and frame size. Drawing works in image pixels;
 * addRegion alone scales to view pixels. Nothing is kept between calls, and equal arguments give
 * the same picture.
 */
#include "demoscene.h"

#include "base/types.h"
#include "store/cammersingleton.h"

#include <QImage>
#include <QVector>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace DemoScene {

namespace {

// Zero, a negative value or one not below the whole selects the whole frame.
int visibleOf(int part, int whole)
{
    return (part > 0 && part < whole) ? part : whole;
}

// Leaves a tenth of the visible area free on each side: 1280x1024 fully visible gives x 128, y
// 102, width 1024, height 820.
cv::Rect plateOf(const Layout& layout, int w, int h)
{
    const int vw = visibleOf(layout.visibleWidth, w), vh = visibleOf(layout.visibleHeight, h);
    return cv::Rect(vw / 10, vh / 10, vw - vw / 5, vh - vh / 5);
}

void addRegion(CammerSingleton& s, int d, int func, const cv::Rect& box, int p1, int p2, int p3, double sx, double sy)
{
    // A full table drops the region silently, so whatever is added first has priority.
    if (s.roiCount[d] >= CammerSingleton::kMaxRois)
        return;
    const int j = s.roiCount[d]++;
    s.roiFunction[d][j] = func;
    s.roiKind[d][j] = RoiKind::Rect;
    s.roiParam1[d][j] = p1;
    s.roiParam2[d][j] = p2;
    s.roiParam3[d][j] = p3;
    // QRect built from two points includes both corners, hence the -1. Each corner is scaled and
    // rounded by itself: x 100, width 50 and sx 1.5 give 150 to 224.
    s.roiRect[d][j].rect = QRect(QPoint(qRound(box.x * sx), qRound(box.y * sy)),
                                 QPoint(qRound((box.x + box.width - 1) * sx), qRound((box.y + box.height - 1) * sy)));
}

} // namespace

int visibleWidth(int w, int screenW)
{
    const int panel = screenW > 1024 ? 240 : 120;
    // The right one of two views side by side shows the frame at half scale
    // from the middle of the screen.
    const int clear = screenW - 2 * panel - 10;
    // With w 1280 on a 1920 screen, 1430 clear pixels become 953 columns. The floor is 1 because
    // visibleOf would read 0 as the whole frame.
    return std::max(1, int(double(clear) * w / std::max(1, screenW)));
}

int visibleHeight(int h, int screenW, int screenH)
{
    // The strip height follows the screen's width, not its height.
    const int strip = screenW > 1024 ? 180 : 50;
    const int clear = screenH - strip - 10;
    return std::max(1, int(double(clear) * h / std::max(1, screenH)));
}

std::vector<cv::Rect> cavities(const Layout& layout, int w, int h)
{
    std::vector<cv::Rect> out;
    const int cols = std::max(1, layout.cols), rows = std::max(1, layout.rows);
    const cv::Rect plate = plateOf(layout, w, h);
    // Each grid cell keeps a sixth of its width and a fifth of its height free on either side. A
    // 1024x820 plate with 2 x 2 cells of 512x410 gives cavities of 341x246, offset by 85 and 82.
    // The order is row by row, which fixes the cavity numbers.
    const int cw = plate.width / cols, ch = plate.height / rows;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k)
            out.push_back(cv::Rect(plate.x + k * cw + cw / 6, plate.y + r * ch + ch / 5, cw * 2 / 3, ch * 3 / 5));
    return out;
}

cv::Mat mould(const Layout& layout, int w, int h, int seed, int leftover)
{
    cv::Mat img(h, w, CV_8UC1, cv::Scalar(48));
    // The generator feeds only the grain, so two pictures with the same seed differ only by the
    // leftover part.
    cv::RNG rng(uint64_t(7 + seed));
    cv::Mat grain(h, w, CV_8UC1);
    // The upper bound is exclusive, so the background lies between 48 and 71. The plate is painted
    // over it and carries no grain.
    rng.fill(grain, cv::RNG::UNIFORM, 0, 24);
    img += grain;
    const cv::Rect plate = plateOf(layout, w, h);
    cv::rectangle(img, plate, cv::Scalar(118), cv::FILLED);
    cv::rectangle(img, plate, cv::Scalar(165), 6);
    const int pin = std::max(8, w / 45);
    for (const cv::Point& p :
         {plate.tl(), cv::Point(plate.br().x, plate.y), plate.br(), cv::Point(plate.x, plate.br().y)}) {
        cv::circle(img, p, pin, cv::Scalar(210), cv::FILLED);
        cv::circle(img, p, pin / 2, cv::Scalar(90), cv::FILLED);
    }
    const std::vector<cv::Rect> cav = cavities(layout, w, h);
    // Runners link cavities in list order, so a 2 x 2 mould gets a diagonal from the second to the
    // third. They must be drawn before the cavities, whose filling covers the line ends.
    for (size_t i = 0; i + 1 < cav.size(); ++i)
        cv::line(img, (cav[i].tl() + cav[i].br()) / 2, (cav[i + 1].tl() + cav[i + 1].br()) / 2, cv::Scalar(92),
                 std::max(4, w / 120));
    for (size_t i = 0; i < cav.size(); ++i) {
        const cv::Rect& r = cav[i];
        cv::rectangle(img, r, cv::Scalar(72), cv::FILLED);
        cv::rectangle(img, r, cv::Scalar(150), 3);
        const int e = std::max(4, r.width / 14);
        cv::circle(img, r.tl() + cv::Point(r.width / 4, r.height / 2), e, cv::Scalar(185), cv::FILLED);
        cv::circle(img, r.tl() + cv::Point(3 * r.width / 4, r.height / 2), e, cv::Scalar(185), cv::FILLED);
        cv::putText(img, std::to_string(i + 1), r.tl() + cv::Point(8, 30), cv::FONT_HERSHEY_SIMPLEX, 0.9,
                    cv::Scalar(140), 2);
    }
    // A number outside 1 to the cavity count leaves the mould empty.
    if (leftover > 0 && leftover <= int(cav.size())) {
        const cv::Rect& r = cav[size_t(leftover - 1)];
        const cv::Point centre = r.tl() + cv::Point(r.width / 2, r.height / 3);
        cv::ellipse(img, centre, cv::Size(r.width / 5, r.height / 7), 15, 0, 360, cv::Scalar(228), cv::FILLED);
        cv::ellipse(img, centre + cv::Point(r.width / 8, r.height / 10), cv::Size(r.width / 9, r.height / 10), 0, 0,
                    360, cv::Scalar(210), cv::FILLED);
    }
    cv::GaussianBlur(img, img, cv::Size(3, 3), 0.8);
    return img;
}

bool saveGray(const cv::Mat& m, const QString& file)
{
    if (m.empty() || m.type() != CV_8UC1)
        return false;
    QImage img(m.cols, m.rows, QImage::Format_Indexed8);
    QVector<QRgb> gray(256);
    for (int i = 0; i < 256; ++i)
        gray[i] = qRgb(i, i, i);
    img.setColorTable(gray);
    // Rows are copied one by one because QImage pads its lines to four bytes, while the matrix has
    // its own row step.
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(img.scanLine(y), m.ptr(y), size_t(m.cols));
    return img.save(file, "BMP");
}

void setRegions(CammerSingleton& s, int d, const Layout& layout, int w, int h, double sx, double sy, int filterSize,
                int alarmArea)
{
    // Only the count is reset; old entries stay in the arrays until overwritten.
    s.roiCount[d] = 0;
    // Positioning on the upper edge of the plate with its two guide pins.
    const int vw = visibleOf(layout.visibleWidth, w), vh = visibleOf(layout.visibleHeight, h);
    // At 1280x1024 fully visible this box covers rows 51 to 220, around the plate edge at row 102.
    // It is added first, so a full table costs cavities, not the positioning.
    addRegion(s, d, RoiFunc::Position, cv::Rect(vw / 20, vh / 20, vw - vw / 10, vh / 6), 10, 10, 10, sx, sy);
    // The box grows by 4 pixels on each side so that the cavity rim lies inside: x 213, width 341
    // becomes x 209, width 349.
    for (const cv::Rect& r : cavities(layout, w, h))
        addRegion(s, d, RoiFunc::Defect, r - cv::Point(4, 4) + cv::Size(8, 8), filterSize, 70, alarmArea, sx, sy);
}

} // namespace DemoScene
