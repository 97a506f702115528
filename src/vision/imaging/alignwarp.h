#pragma once
// The turn and shift of TransformImage, done part by part: every destination
// pixel of a part gets exactly the value the whole-frame TransformImage gives
// it (the same fixed-point source positions as cv::warpAffine, sampled with
// the weights and rounding of its bilinear remap), and a pixel whose source
// lies outside the frame keeps what the destination held. So the aligned
// frame can be made only where it is read, and the rest later, with the
// same bytes.
//
// DeferredAlign keeps one such alignment open on a destination buffer: the
// parts that are read are warped on request (Ensure), the whole frame once
// someone needs all of it (Complete). It reads the source it was given until
// the alignment is closed or the next one begins, without a copy: the
// caller leaves that buffer as it is until then (an image that owns its
// pixels is kept alive by the alignment). When the next alignment
// begins before the open one was completed, the open one is first finished
// on the pixels the new one leaves as they are (the frame's border, where the
// new source does not reach): the destination then holds, pixel for pixel,
// what a whole-frame TransformImage at every step would have left.
//
// Gray 8-bit images only. No call throws (OpenCV calls go through the guard).
// One thread at a time per object.

#include <opencv2/core.hpp>

#include <vector>

namespace imaging {

// The inverse map of TransformImage: destination p takes its value from
// R(-angle) (p - centre) + centre - shift.
cv::Matx23d alignInverseMap(cv::Point2d shift, cv::Point2d centre, double angle);

class AlignWarp
{
public:
    // Sets the warp for frames of `size`; false (and unset) for non-finite
    // arguments or an empty size.
    bool set(cv::Size size, cv::Point2d shift, cv::Point2d centre, double angle);
    bool isSet() const { return !m_adelta.empty(); }

    // Warps the destination pixels of `part` (clipped to the frame) from src
    // into dst; both gray 8-bit of the warp's size, not overlapping.
    void apply(const cv::Mat& src, cv::Mat& dst, cv::Rect part) const;
    // The same for `part` (inside the frame) into `out`, gray 8-bit of the
    // part's size: out(p - part.tl()) gets what dst(p) would. False on bad
    // arguments (nothing written) or a failed OpenCV call (logged).
    bool applyInto(const cv::Mat& src, cv::Mat& out, cv::Rect part) const;

    // Rectangles (row bands cut at the left and right) that hold every
    // destination pixel whose source is not well inside the frame: the pixels
    // this warp may leave as they are. The rest of the frame is written.
    // Into `out`, which is cleared first.
    void border(std::vector<cv::Rect>& out) const;

private:
    // Rows of `part` into `out`, whose pixel `at` takes destination pixel
    // part.tl().
    void applyRows(const cv::Mat& src, cv::Mat& out, cv::Point at, cv::Rect part) const;
    bool applyBands(const cv::Mat& src, cv::Mat& out, cv::Point at, cv::Rect part) const;

    cv::Size m_size;
    double m_map[6] = {};
    std::vector<int> m_adelta, m_bdelta; // per column, 10-bit fixed point
};

class DeferredAlign
{
public:
    // Opens the alignment of src into dst (the destination buffer, gray,
    // src's size) for the pose; warps nothing of dst yet except what finishes
    // the alignment before (see above). False on bad arguments: nothing is
    // open then and dst is unchanged.
    bool begin(const cv::Mat& src, const cv::Mat& dst, cv::Point2d shift, cv::Point2d centre, double angle);
    // Makes the pixels of `part` aligned (nothing when no alignment is open).
    void ensure(cv::Rect part);
    // What dst(part) holds once `part` is aligned, into `out` (gray, of the
    // part's size: written in place when it already is), without writing
    // dst; `part` is clipped to the frame first. Reads only, so several
    // threads may copy at once while nobody begins, ensures, completes or
    // drops. False (out as it was) when no alignment is open or the part is
    // outside the frame.
    bool alignedCopy(cv::Rect part, cv::Mat& out) const;
    // Makes every pixel aligned and closes the alignment.
    void complete();
    // Closes the alignment without finishing it: the destination was
    // overwritten whole.
    void drop();
    bool open() const { return m_open; }
    // True while an open alignment still reads the buffer at `data`.
    bool reads(const unsigned char* data) const { return m_open && data && m_source.data == data; }

private:
    AlignWarp m_warp;
    cv::Mat m_source;             // header over the open alignment's source
    cv::Mat m_dst;                // header over the destination buffer
    std::vector<cv::Rect> m_done; // parts warped since begin
    bool m_open = false;
    // Kept from call to call for their memory: the next warp while it
    // begins, and the parts still to warp.
    AlignWarp m_next;
    std::vector<cv::Rect> m_left, m_pieces;
};

} // namespace imaging
