#pragma once
// Generated scenes for the accuracy harness, from fixed seeds (float, gray
// 0..255, any size), beside the photographed ones: a woven cloth, a
// checkerboard whose squares fit one another (only its outline tells places
// apart) and a star field, and they alone when no picture can be had.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace scenes {

// Rescales to the given mean and standard deviation and clips to 0..255.
inline cv::Mat normalised(const cv::Mat& f, double mean, double sd)
{
    cv::Scalar m, s;
    cv::meanStdDev(f, m, s);
    cv::Mat out = (f - m[0]) * (sd / std::max(s[0], 1e-6)) + mean;
    cv::min(cv::max(out, 0.0), 255.0, out);
    return out;
}

// Noise smoothed to features of about `scale` pixels, zero mean, unit spread.
inline cv::Mat noiseAt(cv::Size size, double scale, cv::RNG& rng)
{
    cv::Mat n(size, CV_32F);
    rng.fill(n, cv::RNG::NORMAL, 0.0, 1.0);
    if (scale > 0.3)
        cv::GaussianBlur(n, n, cv::Size(0, 0), scale, scale, cv::BORDER_REFLECT);
    cv::Scalar m, s;
    cv::meanStdDev(n, m, s);
    return (n - m[0]) / std::max(s[0], 1e-9);
}

// Large soft shapes of another mean gray: the outline of a part, so that a
// periodic surface still has one place where it fits.
inline void addLayout(cv::Mat& f, cv::RNG& rng)
{
    cv::Mat layer(f.size(), CV_32F, cv::Scalar(0));
    for (int i = 0; i < 7; ++i) {
        const cv::Point c(rng.uniform(0, f.cols), rng.uniform(0, f.rows));
        const float v = float(rng.uniform(0, 2) ? 35 : -35);
        if (i % 2)
            cv::circle(layer, c, rng.uniform(60, 200), cv::Scalar(v), cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(layer, cv::Rect(c.x, c.y, rng.uniform(80, 320), rng.uniform(60, 240)), cv::Scalar(v),
                          cv::FILLED, cv::LINE_AA);
    }
    cv::GaussianBlur(layer, layer, cv::Size(0, 0), 2.0);
    f += layer;
}

// Woven cloth: two crossed gratings of 6 and 8 pixels, slightly turned.
inline cv::Mat weave(cv::Size size, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat f(size, CV_32F);
    const double a = 12 * CV_PI / 180, b = a + CV_PI / 2;
    for (int y = 0; y < size.height; ++y) {
        float* p = f.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            const double u = x * std::cos(a) + y * std::sin(a), v = x * std::cos(b) + y * std::sin(b);
            p[x] = float(128 + 38 * std::sin(2 * CV_PI * u / 6.0) + 30 * std::sin(2 * CV_PI * v / 8.0));
        }
    }
    addLayout(f, rng);
    return normalised(f, 128, 38);
}

// Checkerboard of 12-pixel squares, turned by 5 degrees.
inline cv::Mat checker(cv::Size size, uint64_t seed)
{
    cv::RNG rng(seed);
    const double a = 5 * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    const int k = 4; // supersampled edges
    cv::Mat f(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        float* p = f.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            int on = 0;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) {
                    const double px = x + (i + 0.5) / k, py = y + (j + 0.5) / k;
                    const double u = px * c + py * s, v = -px * s + py * c;
                    on += (int(std::floor(u / 12)) + int(std::floor(v / 12))) & 1;
                }
            p[x] = float(55 + 145.0 * on / (k * k));
        }
    }
    addLayout(f, rng);
    return normalised(f, 128, 55);
}

// Stars: many small points of every brightness on a dark sky.
inline cv::Mat stars(cv::Size size, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat f = noiseAt(size, 30, rng) * 6 + 40;
    const int n = size.area() / 120;
    for (int i = 0; i < n; ++i) {
        const double x = rng.uniform(0.0, double(size.width)), y = rng.uniform(0.0, double(size.height));
        const double sigma = rng.uniform(0.6, 1.6);
        const double peak = std::min(200.0, 12.0 - 45.0 * std::log(1.0 - rng.uniform(0.0, 1.0)));
        const int r = int(std::ceil(3 * sigma));
        for (int yy = std::max(0, int(y) - r); yy <= std::min(size.height - 1, int(y) + r); ++yy)
            for (int xx = std::max(0, int(x) - r); xx <= std::min(size.width - 1, int(x) + r); ++xx) {
                const double d2 = (xx - x) * (xx - x) + (yy - y) * (yy - y);
                f.at<float>(yy, xx) += float(peak * std::exp(-d2 / (2 * sigma * sigma)));
            }
    }
    cv::min(cv::max(f, 0.0), 255.0, f);
    return f;
}

struct Generated {
    const char* name;
    cv::Mat (*make)(cv::Size, uint64_t);
};

inline std::vector<Generated> generated()
{
    return {{"weave", weave}, {"checker", checker}, {"stars", stars}};
}

} // namespace scenes
