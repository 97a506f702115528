#include "vision/imaging/transformimage.h"

#include "vision/imaging/imagingguard.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

bool TransformImage(const cv::Mat& src, cv::Mat dst, cv::Point2d shift, cv::Point2d centre, double angle)
{
    if (!imaging::isGray8(src) || !imaging::isGray8(dst, src.cols, src.rows))
        return false;
    if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || !std::isfinite(centre.x) || !std::isfinite(centre.y)
        || !std::isfinite(angle))
        return false;
    return imaging::guarded("TransformImage", false, [&] {
        // Inverse map: destination p comes from R(-angle) (p - centre) + centre - shift.
        const double a = angle * CV_PI / 180.0;
        const double c = std::cos(a), s = std::sin(a);
        const cv::Matx23d inv(c, -s, centre.x - c * centre.x + s * centre.y - shift.x,
                              s, c, centre.y - s * centre.x - c * centre.y - shift.y);
        cv::Mat from = src;
        if (src.datastart < dst.dataend && dst.datastart < src.dataend)
            from = src.clone();
        cv::Mat out = dst; // same buffer; warpAffine keeps it since size and type match
        cv::warpAffine(from, out, inv, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_TRANSPARENT);
        return out.data == dst.data;
    });
}
