#pragma once
// The open mould of the demo and the benchmarks, as a camera sees it: steel
// with a fine grain, the insert plate with guide pins in its corners, and a
// grid of cavities with ejector pins and runners; optionally a short shot
// left in one cavity. And the regions a setter draws on it: positioning on
// the plate's upper edge, one defect region per cavity.

#include <QString>

#include <opencv2/core.hpp>

#include <vector>

class CammerSingleton;

namespace DemoScene {

struct Layout {
    int cols = 2;
    int rows = 2;
    // Columns and rows of the frame that the screen shows clear of its
    // panels (0: the whole frame). The plate and its cavities stay inside.
    int visibleWidth = 0;
    int visibleHeight = 0;
};

// The frame columns of a w-wide frame that stay clear of the side panel and
// the set-up panel on the right of a screenW-wide screen (240 pixels wide
// above 1024, 120 up to it), with a margin: in the view of one camera over
// the whole screen and in the right view of two side by side.
int visibleWidth(int w, int screenW);
// The frame rows of an h-high frame that stay clear of the IO status strip
// at the bottom of the screen (180 pixels high above 1024, 50 up to it).
int visibleHeight(int h, int screenW, int screenH);

// The cavities in image pixels of a w x h frame.
std::vector<cv::Rect> cavities(const Layout& layout, int w, int h);

// The 8-bit picture; `seed` varies the grain, `leftover` (1-based) puts a
// part into that cavity, 0 none.
cv::Mat mould(const Layout& layout, int w, int h, int seed, int leftover = 0);

// Writes an 8-bit picture as an indexed BMP with the gray table (the format
// of the program's templates).
bool saveGray(const cv::Mat& picture, const QString& file);

// Replaces the regions of detection d of `store`: positioning, then one
// defect region per cavity (filter size and alarm area as a new region gets
// them). Image boxes are kept in view pixels: x * sx, y * sy.
void setRegions(CammerSingleton& store, int d, const Layout& layout, int w, int h, double sx, double sy, int filterSize,
                int alarmArea);

} // namespace DemoScene
