// The blur's weighted averages several pixels at a time: two per AVX2
// vector, four per AVX-512 vector, each pixel's four sums in its own quarter
// or half. Compiled on every x86-64 build for those instruction sets, and
// taken only where the processor runs them. The sums are exact integers, so
// every result is the one-pixel path's.
#pragma once

#include "Effector/BlurByDepthFilter.h"
#include "Effector/BlurTables.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

namespace blur {

using Lanes = BlurByDepthFilter::VectorLanes;

// The widest lanes this processor runs.
Lanes widestLanes();

// Pixels per group of the given lanes (1 for Lanes::None).
int groupPixels(Lanes lanes);

// A group of neighbouring pixels of one row that share one kernel.
struct Group {
    const RowTables* tables;
    const BlurByDepthFilter::Run* runs; // the kernel's runs
    size_t runCount;
    int paddedX, paddedY; // the first pixel's position in the padded images
    const uchar* depths;  // each pixel's depth
};

// The weighted averages of groupPixels(lanes) pixels (lanes not None, and
// run by this processor), B, G, R, A each, into out; a pixel whose total
// weight is 0 is left alone and its bit set in the result.
unsigned groupAverages(Lanes lanes, const Group& group, uchar* out);

// The longest stretch fullBlurStretch takes at once.
constexpr int kMaxStretch = 128;

// What the full-strength blur reads.
struct FullBlur {
    const RowTables* tables;            // with the reflected rows
    const BlurByDepthFilter::Run* runs; // the largest kernel's runs
    size_t runCount;
    int R;
    Averager average; // by the largest kernel's count
};

// The full-strength blur, each channel the exact average rounded to the
// nearest (ties to even), of the pixels [x0, x1) of row y into out (4 bytes
// a pixel); 1 <= x1 - x0 <= kMaxStretch. Lanes::None runs everywhere.
void fullBlurStretch(Lanes lanes, const FullBlur& blur, int y, int x0, int x1, uchar* out);

} // namespace blur
