// Aperture kernels and the blur by depth.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <vector>

class EffectorCallback;

enum KernelKind : int { kLensKernel = 0, kMotionKernel = 1 };

// A size x size CV_8UC1 kernel of 0s and 1s (size odd): for kLensKernel a
// regular polygon of sidesOrAngle sides (0 = exact disc) centred at
// (size / 2, size / 2) in element coordinates, with circumradius size / 2
// (integer) and a vertex at -20 degrees; for kMotionKernel a line through
// the centre at sidesOrAngle degrees (0 to 180, asserted). count, when
// given, receives the number of 1-elements.
cv::Mat createKernel(KernelKind kind, int size, int sidesOrAngle, int* count = nullptr);

// Kernels of radius 0 to maxRadius (sizes 1, 3, ..., 2 maxRadius + 1).
std::vector<cv::Mat> buildKernelSet(KernelKind kind, int maxRadius, int sidesOrAngle);

// Blurs a CV_8UC4 picture by a CV_8UC1 depth map of the same size: a pixel
// of depth v gets the kernel of radius trunc(R |v - focus| / 255); nearer
// neighbours (greater depth) weigh less, so a sharp foreground does not
// bleed into the background. One filter serves one run.
class BlurByDepthFilter {
public:
    // What the filter blurs with; the constructor asserts the ranges.
    struct Settings {
        KernelKind kind = kLensKernel; // kLensKernel or kMotionKernel
        int maxRadius = 0;             // R, 0 to kMaxRadius: the radius at a depth 255 away from the focus
        int sidesOrAngle = 0;          // lens: polygon sides (0 = exact disc); motion: the line's angle, 0 to 180
        int bokehThreshold = -1;       // 0 to 255 stamps highlights brighter than it; negative: no bokeh pass
        int sharpen = 0;               // 1 sharpens in-focus pixels, 0 does not
    };
    // Radii are held per pixel in bytes.
    static constexpr int kMaxRadius = 255;

    // source: CV_8UC4, not empty.
    BlurByDepthFilter(const cv::Mat& source, const Settings& settings);
    ~BlurByDepthFilter();
    BlurByDepthFilter(const BlurByDepthFilter&) = delete;
    BlurByDepthFilter& operator=(const BlurByDepthFilter&) = delete;

    // depth: CV_8UC1 of the source's size; focus 0 to 255 (both asserted).
    // dst becomes a CV_8UC4 image of the source's size with alpha 255
    // wherever the per-pixel pass or a stamp wrote it. Progress 0, then
    // (y * 100) / H before each row y, go to callback when given.
    void run(const cv::Mat& depth, int focus, cv::Mat& dst, EffectorCallback* callback = nullptr);

    // What a run derives from the depth map alone: each pixel's radius and
    // the work mask (255 where the pixel needs its own weighted average, 0
    // where it keeps the full-strength blur). Made apart, it can be made
    // while the picture is still being read.
    struct DepthWork {
        cv::Mat radii;    // CV_8UC1, the depth's size
        cv::Mat workMask; // CV_8UC1, the depth's size
        int focus = -1;
        int maxRadius = -1;
    };
    // depth: CV_8UC1, not empty; focus 0 to 255; maxRadius 0 to kMaxRadius
    // (all asserted).
    static DepthWork depthWork(const cv::Mat& depth, int focus, int maxRadius);
    // As run above, with work made by depthWork from this depth, focus and
    // the filter's R (asserted). The output is the same.
    void run(const cv::Mat& depth, int focus, cv::Mat& dst, EffectorCallback* callback, const DepthWork& work);

    // The instruction set of the weighted averages: one pixel at a time, or
    // two (AVX2) or four (AVX-512) pixels per vector. A filter starts with
    // the widest the processor runs; asking for more than that gets the
    // widest. Tests compare every width: the output is the same.
    enum class VectorLanes { None, Avx2, Avx512 };
    void setVectorLanes(VectorLanes lanes) { m_vectorLanes = std::min(lanes, widestVectorLanes()); }
    static VectorLanes widestVectorLanes();

    const std::vector<cv::Mat>& kernels() const { return m_kernels; }

    // A horizontal stretch of 1-elements of a kernel, as offsets from the
    // pixel being blurred: row dy, columns [x0, x1).
    struct Run {
        int dy;
        int x0;
        int x1;
        int level; // floor(log2(x1 - x0))
    };

private:
    static std::vector<Run> kernelRuns(const cv::Mat& kernel);
    void runWith(const cv::Mat& depth, cv::Mat& dst, EffectorCallback* callback, const DepthWork& work,
                 std::chrono::steady_clock::time_point start);
    void stampHighlights(const cv::Mat& highlights, const cv::Mat& depth, cv::Mat& dst) const;

    Settings m_settings;
    cv::Mat m_source;
    std::vector<cv::Mat> m_kernels;
    std::vector<std::vector<Run>> m_runs; // m_runs[w]: the runs of kernel w
    VectorLanes m_vectorLanes = widestVectorLanes();
};
