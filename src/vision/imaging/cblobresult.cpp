/*
 * Finds the 8-connected regions of foreground pixels in a gray image and records each one's pixel
 * count and bounding box. The constructors that take an image go through extract, which cuts rows
 * into runs, joins touching runs in a union-find forest, and then totals them per root. storage
 * owns the blobs while blobs holds pointers into it, so any change to storage has to be followed
 * by relink. Rejected input leaves the result empty.
 */
#include "vision/imaging/cblobresult.h"

#include "vision/imaging/imagingguard.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

cv::Mat headerOf(IplImage* img)
{
    if (!img)
        return cv::Mat();
    // The header shares the IplImage's pixels, so that image must live until extraction ends.
    return imaging::guarded("CBlobResult header", cv::Mat(), [&] { return cv::cvarrToMat(img); });
}

} // namespace

CBlobResult::CBlobResult(IplImage* image, IplImage* mask, int background)
{
    extract(headerOf(image), headerOf(mask), background);
}

CBlobResult::CBlobResult(const cv::Mat& image, const cv::Mat& mask, int background)
{
    extract(image, mask, background);
}

// Copying the pointer list would leave it aimed at the other object's storage, so only storage is
// copied and the pointers are rebuilt.
CBlobResult::CBlobResult(const CBlobResult& other) : storage(other.storage) { relink(); }

CBlobResult& CBlobResult::operator=(const CBlobResult& other)
{
    if (this != &other) {
        storage = other.storage;
        relink();
    }
    return *this;
}

// The blob stays owned by this result: the pointer must not be deleted, and it ends with the
// result or its next assignment.
CBlob* CBlobResult::GetBlob(int i) const
{
    if (i < 0 || i >= int(blobs.size()))
        return nullptr;
    return blobs[size_t(i)];
}

void CBlobResult::relink()
{
    blobs.clear();
    blobs.reserve(storage.size());
    for (CBlob& b : storage)
        blobs.push_back(&b);
}

namespace {

struct Run {
    int y, x0, x1; // pixels x0 .. x1 - 1 of row y
    // Index into the run list, not a pointer, because the list may reallocate as it grows. A run
    // that names itself is a root.
    int parent;
};

int findRoot(std::vector<Run>& runs, int i)
{
    while (runs[size_t(i)].parent != i) {
        // Halves the path while walking: each visited run is pointed at its grandparent. With 5 ->
        // 3 -> 1, run 5 now points to 1 and the walk ends there.
        runs[size_t(i)].parent = runs[size_t(runs[size_t(i)].parent)].parent;
        i = runs[size_t(i)].parent;
    }
    return i;
}

void unite(std::vector<Run>& runs, int a, int b)
{
    a = findRoot(runs, a);
    b = findRoot(runs, b);
    if (a == b)
        return;
    // The earlier run becomes the root, so a root is the first run of its blob.
    if (a < b)
        runs[size_t(b)].parent = a;
    else
        runs[size_t(a)].parent = b;
}

// Index of the first non-zero byte at or after x (n when none).
inline int nextSet(const uchar* p, int x, int n)
{
    // Steps byte by byte to a multiple of 8, counted from the row's start; from x = 5 it tests 5,
    // 6 and 7.
    while (x < n && (x & 7))
        if (p[x])
            return x;
        else
            ++x;
    // Skips eight zero bytes at a time. Only zero or non-zero matters, so byte order does not, and
    // the bound keeps the read inside the row.
    while (x + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + x, 8);
        if (w)
            break;
        x += 8;
    }
    // Finds the exact byte within the word that stopped the loop, or scans the last few bytes of
    // the row.
    while (x < n && !p[x])
        ++x;
    return x;
}

inline int nextClear(const uchar* p, int x, int n)
{
    while (x < n && p[x])
        ++x;
    return x;
}

} // namespace

void CBlobResult::extract(const cv::Mat& image, const cv::Mat& mask, int background)
{
    storage.clear();
    blobs.clear();
    if (!imaging::isGray8(image))
        return;
    if (!mask.empty() && !imaging::isGray8(mask, image.cols, image.rows))
        return;
    imaging::guarded("CBlobResult::extract", false, [&] {
        // Foreground: pixels that differ from the background value (and lie
        // inside the mask). The usual background 0 needs no copy.
        cv::Mat fg = image;
        if (background != 0 || !mask.empty()) {
            // An 8-bit pixel cannot equal a background outside 0..255, so with -1 or 256
            // everything is foreground.
            if (background >= 0 && background <= 255)
                cv::compare(image, background, fg, cv::CMP_NE);
            else
                fg = cv::Mat(image.size(), CV_8UC1, cv::Scalar(255));
            if (!mask.empty())
                cv::bitwise_and(fg, mask != 0, fg);
        }
        // Runs of foreground per row, joined with the touching runs of the
        // row above (8-connected: diagonal contact counts).
        std::vector<Run> runs;
        // Index range of the previous row's runs, empty for the first row.
        size_t prevBegin = 0, prevEnd = 0;
        const int w = fg.cols;
        for (int y = 0; y < fg.rows; ++y) {
            const uchar* p = fg.ptr<uchar>(y);
            const size_t rowBegin = runs.size();
            size_t k = prevBegin;
            for (int x = nextSet(p, 0, w); x < w; x = nextSet(p, x, w)) {
                const int end = nextClear(p, x, w);
                const int id = int(runs.size());
                runs.push_back({y, x, end, id});
                // x1 is exclusive, so x1 == x is a diagonal touch and is kept: a run above ending
                // at pixel 4 has x1 = 5 and meets one starting at 5. Runs are ordered left to
                // right, so k never needs to go back within a row.
                while (k < prevEnd && runs[k].x1 < x)
                    ++k;
                // j advances instead of k because a wide run above may also touch the next run of
                // this row. The <= admits diagonal contact on the right.
                for (size_t j = k; j < prevEnd && runs[j].x0 <= end; ++j)
                    unite(runs, id, int(j));
                x = end;
            }
            prevBegin = rowBegin;
            prevEnd = runs.size();
        }
        // One blob per root, in the order of the roots (first pixels in
        // scan order).
        std::vector<int> slot(runs.size(), -1);
        // A root has the lowest index in its blob, so it is met before its other runs and its
        // start supplies the initial position.
        for (size_t i = 0; i < runs.size(); ++i) {
            const int root = findRoot(runs, int(i));
            if (slot[size_t(root)] < 0) {
                slot[size_t(root)] = int(storage.size());
                storage.emplace_back(0.0, cv::Rect(runs[i].x0, runs[i].y, 0, 0));
            }
        }
        std::vector<cv::Vec4i> extent(storage.size()); // left, top, right, bottom (exclusive)
        std::vector<double> area(storage.size(), 0.0);
        for (size_t i = 0; i < storage.size(); ++i) {
            const cv::Rect r = storage[i].GetBoundingBox();
            // Left and right both start at the root's x0. Top is never updated later, because no
            // run of the blob lies above its root.
            extent[i] = cv::Vec4i(r.x, r.y, r.x, r.y + 1);
        }
        for (const Run& r : runs) {
            const size_t b = size_t(slot[size_t(findRoot(runs, int(&r - runs.data())))]);
            area[b] += r.x1 - r.x0;
            extent[b][0] = std::min(extent[b][0], r.x0);
            extent[b][2] = std::max(extent[b][2], r.x1);
            extent[b][3] = std::max(extent[b][3], r.y + 1);
        }
        for (size_t i = 0; i < storage.size(); ++i)
            storage[i] = CBlob(area[i], cv::Rect(extent[i][0], extent[i][1], extent[i][2] - extent[i][0],
                                                 extent[i][3] - extent[i][1]));
        // Comes last, once storage has its final size and contents; a failure before this point
        // leaves the pointer list empty.
        relink();
        return true;
    });
}
