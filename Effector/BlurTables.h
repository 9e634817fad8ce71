// The look-up tables of the blur by depth: the weight of a neighbour by its
// depth, and per padded row the prefix sums of the colours and the maxima
// of the depth, which let the blur add a whole stretch of neighbours of
// weight 1 at once and still get the bit-exact sums of the one-by-one loop.
#pragma once

#include "Effector/BlurByDepthFilter.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blur {

inline int floorLog2(int n)
{
    int level = 0;
    while ((2 << level) <= n)
        ++level;
    return level;
}

// 256 x 256 floats: element u * 256 + J is the weight of a neighbour of
// depth J for a pixel of depth u.
std::vector<float> neighbourWeights();

// Nearest integer of sum / count, ties to even: the full-strength average.
inline uchar roundedAverage(int32_t sum, int32_t count)
{
    int32_t q = sum / count;
    const int32_t twice = 2 * (sum - q * count);
    if (twice > count || (twice == count && (q & 1)))
        ++q;
    return uchar(q);
}

// Adds the whole numbers v[a], ..., v[b - 1] to s one at a time in float,
// as a plain loop would, where pre(k) = v[0] + ... + v[k - 1]. While s is a
// whole number, or the sums stay below the next power of two above s (same
// exponent, and s and whole numbers are multiples of its spacing), every
// addition is exact and the loop collapses to one addition of the total.
// Only an addition that crosses a power of two can round; it is found by
// bisection and done on its own. Needs every sum below 2^24.
template <typename Prefix>
inline float addWholeNumbers(float s, const Prefix& pre, int a, int b)
{
    while (a < b) {
        const int32_t total = pre(b) - pre(a);
        if (float(int32_t(s)) == s)
            return s + float(total);
        const float limit = std::bit_cast<float>((std::bit_cast<uint32_t>(s) & 0x7f800000u) + 0x00800000u);
        if (double(s) + double(total) < double(limit))
            return s + float(total);
        int lo = a, hi = b - 1;
        const int32_t base = pre(a);
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (double(s) + double(pre(mid + 1) - base) >= double(limit))
                hi = mid;
            else
                lo = mid + 1;
        }
        s += float(pre(lo) - base);
        s += float(pre(lo + 1) - pre(lo));
        a = lo + 1;
    }
    return s;
}

// Adds the neighbours [a, b) of one padded row, all of weight 1, to the
// blue, green, red and weight sums: fl(1 * v) is v. sums holds the prefix
// sums of blue, green and red one after the other, stride apart.
inline void addWeightOne(float acc[4], const int32_t* sums, size_t stride, int a, int b)
{
    for (int c = 0; c < 3; ++c) {
        const int32_t* plane = sums + size_t(c) * stride;
        acc[c] = addWholeNumbers(
            acc[c], [plane](int k) { return plane[k]; }, a, b);
    }
    acc[3] = addWholeNumbers(
        acc[3], [](int k) { return int32_t(k); }, a, b);
}

// Per padded row, held for the rows one band needs: prefix sums of the
// four channels (so that a run of a kernel row sums in two look-ups), the
// same over the reflected border that the full-strength blur uses, and
// maxima of the depth over power-of-two spans (so that a run answers "is
// any neighbour nearer than u" in two look-ups).
class RowTables {
public:
    // reflected may be empty (no exact full-strength blur). ringRows rows
    // are held at once; maxima cover spans up to 2^levels.
    RowTables(const cv::Mat& padded, const cv::Mat& reflected, const cv::Mat& paddedDepth, int ringRows, int levels);

    // Fills the tables of padded row py, replacing the row ringRows before.
    void build(int py);

    // Blue, green and red prefix sums of a padded row, each planeStride()
    // long: element k of a plane is the sum over columns [0, k).
    const int32_t* sums(int py) const { return &m_sums[slot(py) * planeStride() * 3]; }
    size_t planeStride() const { return size_t(m_width + 1); }
    const int32_t* reflectedSums(int py) const { return &m_reflectedSums[slot(py) * size_t(m_width + 1) * 4]; }
    // Element x is the maximum depth over [x, x + 2^level).
    const uchar* maxima(int py, int level) const
    {
        if (level == 0)
            return m_depth.ptr<uchar>(py);
        return &m_maxima[(slot(py) * size_t(m_levels) + size_t(level - 1)) * size_t(m_width)];
    }

    // The exact full-strength sums of the four channels at padded position
    // (paddedX, paddedY), over the reflected border, from the runs of the
    // largest kernel.
    void fullSums(const std::vector<BlurByDepthFilter::Run>& runs, int paddedX, int paddedY, int32_t s[4]) const
    {
#if defined(__SSE2__)
        __m128i total = _mm_setzero_si128();
        for (const BlurByDepthFilter::Run& run : runs) {
            const int32_t* p = reflectedSums(paddedY + run.dy);
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * (paddedX + run.x1)));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * (paddedX + run.x0)));
            total = _mm_add_epi32(total, _mm_sub_epi32(b, a));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s), total);
#else
        s[0] = s[1] = s[2] = s[3] = 0;
        for (const BlurByDepthFilter::Run& run : runs) {
            const int32_t* p = reflectedSums(paddedY + run.dy);
            const int32_t* b = p + 4 * (paddedX + run.x1);
            const int32_t* a = p + 4 * (paddedX + run.x0);
            for (int c = 0; c < 4; ++c)
                s[c] += b[c] - a[c];
        }
#endif
    }

private:
    // Looked up rather than divided: the blur asks for a row's slot once
    // per kernel row and pixel.
    size_t slot(int py) const
    {
        return m_slots[size_t(py)];
    }

    void prefix(const uchar* row, int32_t* out) const;
    void planarPrefix(const uchar* row, int32_t* out) const;

    const cv::Mat& m_padded;
    const cv::Mat& m_reflected;
    const cv::Mat& m_depth;
    int m_ringRows;
    int m_levels;
    int m_width;
    std::vector<int32_t> m_sums;
    std::vector<int32_t> m_reflectedSums;
    std::vector<uchar> m_maxima;
    std::vector<size_t> m_slots;
};

} // namespace blur
