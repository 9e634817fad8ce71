// A direct, unoptimised blur by depth: every pixel, every kernel element,
// one thread. The tests compare the filter against it; the benchmarks
// measure what the filter's shortcuts buy against it.
#pragma once

#include "Effector/BlurByDepthFilter.h"

#include <opencv2/core.hpp>

#include <vector>

namespace blurref {

using Settings = BlurByDepthFilter::Settings;

struct Result {
    cv::Mat image;             // CV_8UC4, the source's size
    cv::Mat workMask;          // CV_8UC1, the work mask M
    cv::Mat keptFullBlur;      // CV_8UC1, 255 where the output is the full-strength blur
                               // (M = 0, or a total weight of 0), before any stamp
    cv::Mat partialWeights;    // CV_8UC1, 255 where the pixel's own weighted average took some
                               // neighbour at a weight strictly between 0 and 1
    std::vector<int> progress; // every value reported, in order
};

// Which pixels get their own weighted average: those of the work mask, as
// the filter does, or every pixel (the literal pass, a baseline for speed).
enum class Pixels { WorkMask, Every };

Result blurByDepth(const cv::Mat& source, const cv::Mat& depth, int focus, const Settings& settings,
                   Pixels pixels = Pixels::WorkMask);

} // namespace blurref
