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

// The exact full-strength sums of the four channels of groupPixels(lanes)
// neighbouring pixels (see RowTables::fullSums), 4 per pixel.
void fullSumsGroup(Lanes lanes, const BlurByDepthFilter::Run* runs, size_t runCount, const RowTables& tables,
                   int paddedX, int paddedY, int32_t* sums);

} // namespace blur
