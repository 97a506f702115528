#include "vision/imaging/cblobresult.h"

#include "vision/imaging/imagingguard.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat headerOf(IplImage* img)
{
    if (!img)
        return cv::Mat();
    return imaging::guarded(cv::Mat(), [&] { return cv::cvarrToMat(img); });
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

CBlobResult::CBlobResult(const CBlobResult& other) : storage(other.storage) { relink(); }

CBlobResult& CBlobResult::operator=(const CBlobResult& other)
{
    if (this != &other) {
        storage = other.storage;
        relink();
    }
    return *this;
}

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

void CBlobResult::extract(const cv::Mat& image, const cv::Mat& mask, int background)
{
    storage.clear();
    blobs.clear();
    if (!imaging::isGray8(image))
        return;
    if (!mask.empty() && !imaging::isGray8(mask, image.cols, image.rows))
        return;
    imaging::guarded(false, [&] {
        cv::Mat fg;
        if (background >= 0 && background <= 255)
            cv::compare(image, background, fg, cv::CMP_NE);
        else
            fg = cv::Mat(image.size(), CV_8UC1, cv::Scalar(255));
        if (!mask.empty())
            cv::bitwise_and(fg, mask != 0, fg);
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(fg, labels, stats, centroids, 8, CV_32S);
        // Labels may come out in any order; number them by their first pixel.
        std::vector<int> order;
        order.reserve(size_t(std::max(n - 1, 0)));
        std::vector<char> seen(size_t(std::max(n, 1)), 0);
        for (int y = 0; y < labels.rows && int(order.size()) < n - 1; ++y) {
            const int* row = labels.ptr<int>(y);
            for (int x = 0; x < labels.cols; ++x) {
                const int l = row[x];
                if (l > 0 && !seen[size_t(l)]) {
                    seen[size_t(l)] = 1;
                    order.push_back(l);
                }
            }
        }
        storage.reserve(order.size());
        for (int l : order) {
            const int* s = stats.ptr<int>(l);
            storage.emplace_back(double(s[cv::CC_STAT_AREA]),
                                 cv::Rect(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH],
                                          s[cv::CC_STAT_HEIGHT]));
        }
        relink();
        return true;
    });
}
