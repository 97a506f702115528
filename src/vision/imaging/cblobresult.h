#pragma once
// Connected regions (8-connected) of the non-zero pixels of an 8-bit image,
// in the order of their first pixel in a row-by-row scan.
//
// No call throws: an image that is not 8-bit one-channel, or a mask that does
// not fit it, gives no blobs.

#include "vision/imaging/cblob.h"

#include <opencv2/core.hpp>
#include <opencv2/core/types_c.h>

#include <vector>

class CBlobResult
{
public:
    CBlobResult() = default;
    // image: the picture; mask (optional): only pixels where it is non-zero
    // take part; background: pixels of this value are background (0 for the
    // usual "non-zero is foreground").
    CBlobResult(IplImage* image, IplImage* mask, int background);
    CBlobResult(const cv::Mat& image, const cv::Mat& mask = cv::Mat(), int background = 0);
    CBlobResult(const CBlobResult& other);
    CBlobResult& operator=(const CBlobResult& other);
    ~CBlobResult() = default;

    int GetNumBlobs() const { return int(blobs.size()); }
    // Blob i, or nullptr when i is out of range. Valid as long as this object.
    CBlob* GetBlob(int i) const;

    // The blobs found; points into this object's own storage.
    std::vector<CBlob*> blobs;

private:
    void extract(const cv::Mat& image, const cv::Mat& mask, int background);
    void relink();
    std::vector<CBlob> storage;
};
