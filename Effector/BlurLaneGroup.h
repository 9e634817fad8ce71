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
#include <immintrin.h>
#endif

namespace blur {

// One row of a kernel as a stretch of offsets [x0, x1) from the pixel being
// blurred; x0 == x1 for a row without 1-elements.
struct Span {
    int x0;
    int x1;
};

// True when this processor runs the lane groups (x86-64 with AVX2).
bool lanesAvailable();

#if defined(__x86_64__)
#define NIMBALIGHT_AVX2 __attribute__((target("avx2")))

// The exact full-strength sums of the four channels of two neighbouring
// pixels at once; paddedX, paddedY: the first one's position in the padded
// images.
NIMBALIGHT_AVX2 void fullSums2(const std::vector<BlurByDepthFilter::Run>& runs, const RowTables& tables, int paddedX,
                               int paddedY, int32_t sums[8]);

// The blue, green, red and weight sums of eight pixels, one per lane.
struct LaneSums {
    __m256 c[4];
};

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
    {
    }

    // paddedX, paddedY: lane 0's position in the padded images; depth8: the
    // eight pixels' depths; laneW: their radii. sums receives blue, green,
    // red and weight, 8 lanes each.
    NIMBALIGHT_AVX2 void sums(const int laneW[8], int paddedX, int paddedY, const uchar* depth8, float out[4][8]);

private:
    // Near depth changes: each row's stretch is the union of the lanes' own.
    NIMBALIGHT_AVX2 void mixedRadii(const int laneW[8], int wmax, int paddedY, int umin);
    // Lanes whose kernel holds column offset dx of the current row.
    NIMBALIGHT_AVX2 __m256i activeAt(int dx) const;
    // Same: every lane taking part in the row has the stretch [X0, X1).
    template <bool Same>
    NIMBALIGHT_AVX2 void addRow(int py, int X0, int X1, int umin);
    // Adds the elements [d0, d1) of the row, where every lane's weight is 1
    // (or 0 outside its kernel). active: as in addRow.
    NIMBALIGHT_AVX2 void addOnes(int py, const uchar* ps, int d0, int d1, __m256i active);
    // Element by element: fl(1 * v) is v and fl(0 * v) is 0, so each lane's
    // sums take v, or nothing outside its kernel.
    NIMBALIGHT_AVX2 void addOnesOneByOne(const uchar* ps, int d0, int d1, __m256i active);
    NIMBALIGHT_AVX2 void addOnesFromPrefix(int py, int d0, int d1, __m256i active);

    // Shorter stretches are cheaper element by element.
    static constexpr int kMinBatch = 8;

    const std::vector<std::vector<Span>>& m_spans;
    const RowTables& m_tables;
    const cv::Mat& m_source;
    const cv::Mat& m_depth;
    bool m_batch;
    LaneSums m_sums;
    __m256i m_u;
    __m256 m_denominator;
    int m_x = 0;
    int m_rowEnd = 0; // columns of a padded row
    bool m_below255 = true; // no lane taking part has depth 255
    bool m_same = true; // every lane taking part in the row has the stretch [m_sharedX0, m_sharedX1)
    int m_sharedX0 = 0;
    int m_sharedX1 = 0;
    alignas(32) int32_t m_x0[8];
    alignas(32) int32_t m_x1[8];
};
#else
// No lane groups on this processor: lanesAvailable() is false, so the blur
// never calls these.
inline void fullSums2(const std::vector<BlurByDepthFilter::Run>&, const RowTables&, int, int, int32_t[8])
{
    CV_Error(cv::Error::StsNotImplemented, "no lane groups on this processor");
}

class LaneGroup {
public:
    LaneGroup(const std::vector<std::vector<Span>>&, const RowTables&, const cv::Mat&, const cv::Mat&, bool) {}
    void sums(const int[8], int, int, const uchar*, float[4][8])
    {
        CV_Error(cv::Error::StsNotImplemented, "no lane groups on this processor");
    }
};
#endif

} // namespace blur
