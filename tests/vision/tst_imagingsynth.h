#pragma once
// Synthetic pictures for the imaging tests and benchmarks: a textured scene
// with structure at several scales, small bright lights on a plain ground,
// and camera frames of them (moved, turned, with Gaussian noise), all from
// fixed seeds.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace synth {

// Texture with mean about 128 and standard deviation about 35 gray levels.
inline cv::Mat texture(cv::Size size, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat acc(size, CV_32F, cv::Scalar(0));
    const int cells[] = {96, 48, 24, 12, 6};
    const float weights[] = {1.0f, 0.8f, 0.6f, 0.45f, 0.3f};
    for (int i = 0; i < 5; ++i) {
        cv::Mat small(size.height / cells[i] + 3, size.width / cells[i] + 3, CV_32F);
        rng.fill(small, cv::RNG::NORMAL, 0.0, 1.0);
        cv::Mat big;
        cv::resize(small, big, cv::Size(small.cols * cells[i], small.rows * cells[i]), 0, 0, cv::INTER_CUBIC);
        acc += big(cv::Rect(cells[i], cells[i], size.width, size.height)) * weights[i];
    }
    cv::Scalar mean, sd;
    cv::meanStdDev(acc, mean, sd);
    cv::Mat out;
    acc.convertTo(out, CV_8U, 35.0 / sd[0], 128.0 - 35.0 / sd[0] * mean[0]);
    return out;
}

// Small bright lights on a ground of `ground` gray: 600 soft dots of 1.5 to
// 3 pixels, 40 to 250 levels above it, the brightest clipped white.
inline cv::Mat lights(cv::Size size, double ground, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat f(size, CV_32F, cv::Scalar(ground));
    for (int i = 0; i < 600; ++i) {
        const cv::Point2d c(rng.uniform(0.0, double(size.width)), rng.uniform(0.0, double(size.height)));
        const double r = rng.uniform(1.5, 3.0), level = rng.uniform(40.0, 250.0);
        const int reach = int(std::ceil(3 * r));
        for (int y = std::max(0, int(c.y) - reach); y <= std::min(size.height - 1, int(c.y) + reach); ++y)
            for (int x = std::max(0, int(c.x) - reach); x <= std::min(size.width - 1, int(c.x) + reach); ++x)
                f.at<float>(y, x)
                    += float(level * std::exp(-((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y)) / (2 * r * r)));
    }
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

// Adds Gaussian noise of the given standard deviation.
inline cv::Mat noisy(const cv::Mat& img, double sigma, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat n(img.size(), CV_32F);
    rng.fill(n, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat f;
    img.convertTo(f, CV_32F);
    f += n;
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

// The scene turned by `angle` degrees (counter-clockwise on screen) about
// `centre`, then moved by `shift`.
inline cv::Mat moved(const cv::Mat& scene, cv::Point2d centre, double angle, cv::Point2d shift)
{
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), angle, 1.0);
    m.at<double>(0, 2) += shift.x;
    m.at<double>(1, 2) += shift.y;
    cv::Mat out;
    cv::warpAffine(scene, out, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return out;
}

} // namespace synth
