// The blur's weighted averages eight pixels at a time, with AVX2. Compiled
// on every x86-64 build with per-function target attributes, and taken only
// where lanesAvailable() says the processor runs them; every result is bit
// for bit the one-pixel loop's.
#pragma once

#include "Effector/BlurByDepthFilter.h"
#include "Effector/BlurTables.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#define NIMBALIGHT_AVX2 __attribute__((target("avx2")))
#else
#define NIMBALIGHT_AVX2
#endif

namespace blur {

// One row of a kernel as a stretch of offsets [x0, x1) from the pixel being
// blurred; x0 == x1 for a row without 1-elements.
struct Span {
    int x0;
    int x1;
};

// True when this processor runs the lane groups (x86-64 with AVX2). The
// functions below must not be called otherwise.
bool lanesAvailable();

// The exact full-strength sums of the four channels of two neighbouring
// pixels at once; paddedX, paddedY: the first one's position in the padded
// images.
NIMBALIGHT_AVX2 void fullSums2(const std::vector<BlurByDepthFilter::Run>& runs, const RowTables& tables, int paddedX,
                               int paddedY, int32_t sums[8]);

// Eight neighbouring pixels of one row, one per lane, each with its own
// kernel radius (0 for a lane that takes no part). Every lane adds its own
// neighbours in its own kernel order with the same single-precision
// operations as the one-pixel loop (a division for the weight, a product,
// then a sum; no fused multiply-add), so each lane's sums are bit for bit
// the one-pixel sums. The lanes walk the rows of the largest kernel in
// row-major order; an element outside a lane's kernel has weight 0 there,
// and adding 0 * v leaves a sum unchanged. Stretches in which no lane has a
// nearer neighbour are added from the prefix tables where that is exact.
class LaneGroup {
public:
    // spans[w]: the rows of kernel w, each one stretch. batch: the prefix
    // tables may be used (every sum stays below 2^24).
    LaneGroup(const std::vector<std::vector<Span>>& spans, const RowTables& tables, const cv::Mat& paddedSource,
              const cv::Mat& paddedDepth, bool batch)
        : m_spans(spans), m_tables(tables), m_source(paddedSource), m_depth(paddedDepth), m_batch(batch)
    {}

    // paddedX, paddedY: lane 0's position in the padded images; depth8: the
    // eight pixels' depths; laneW: their radii. out receives blue, green,
    // red and weight, 8 lanes each.
    NIMBALIGHT_AVX2 void sums(const int laneW[8], int paddedX, int paddedY, const uchar* depth8, float out[4][8]) const;

private:
    const std::vector<std::vector<Span>>& m_spans;
    const RowTables& m_tables;
    const cv::Mat& m_source;
    const cv::Mat& m_depth;
    bool m_batch;
};

} // namespace blur
