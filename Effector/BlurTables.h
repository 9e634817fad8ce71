// The look-up tables of the blur by depth: per padded row the prefix sums
// that let the blur add a whole stretch of neighbours in two look-ups, and
// the minima and maxima of the depth that say which stretches may be added
// that way.
//
// The weights as whole numbers: for a pixel of depth u < 255, with
// d = 255 - u, a neighbour of depth J weighs min(1, (255 - J) / d), that is
// min(d, 255 - J) / d. Scaled by d every weight is a whole number: d for a
// neighbour at or beyond the pixel (J <= u) and 255 - J for a nearer one. The
// weighted average is then (d A + B) / (d n + m), with A the colour sum and n
// the count of the neighbours with J <= u, B the sum of (255 - J) x colour and
// m the sum of 255 - J over the nearer ones: exact integers, each a
// difference of two prefix sums per stretch of one kind.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blur {

// n >= 1.
inline int floorLog2(int n)
{
    return int(std::bit_width(unsigned(n))) - 1;
}

// Nearest integer of sum / count, ties to even: the full-strength average.
// The quotient comes from a multiplication by the reciprocal, off by at most
// one, and is then corrected by the remainder.
class Averager {
public:
    explicit Averager(int32_t count) : m_count(count), m_inverse(1.0 / count) {}

    // 0 <= sum < 2^31.
    uchar operator()(int32_t sum) const
    {
        int32_t q = int32_t(double(sum) * m_inverse);
        int32_t r = sum - q * m_count;
        if (r < 0)
            --q, r += m_count;
        else if (r >= m_count)
            ++q, r -= m_count;
        if (2 * r > m_count || (2 * r == m_count && (q & 1)))
            ++q;
        return uchar(q);
    }

    int32_t count() const { return m_count; }

private:
    int32_t m_count;
    double m_inverse;
};

// The channel sums of one pixel's weighted average, split by kind of
// neighbour. Blue, green, red, then the weight.
struct WeightSums {
    uint64_t level[4] = {};  // neighbours with J <= u: colour, and 1 each
    uint64_t nearer[4] = {}; // neighbours with J > u: (255 - J) colour, and 255 - J
};

// The weighted average from its sums: truncated, alpha 255. Where every
// weight is 0 or 1 the quotient is taken in float as a one-by-one float loop
// takes it (its sums of whole numbers below 2^24 are exact), so those pixels
// match such a loop bit for bit; elsewhere it is the exact quotient. False
// when the total weight is 0.
inline bool weightedAverage(const WeightSums& s, int u, uchar* o)
{
    if (s.nearer[3] == 0) {
        if (s.level[3] == 0)
            return false;
        const float n = float(s.level[3]);
        for (int c = 0; c < 3; ++c)
            o[c] = uchar(int(float(s.level[c]) / n));
    } else {
        // d A + B and d n + m stay far below 2^53, and a quotient of such
        // whole numbers lies at least 1 / (d n + m) away from the next whole
        // number, far more than half a double's spacing near 256: the
        // truncated double quotient is the exact floor.
        const uint64_t d = uint64_t(255 - u);
        const double total = double(d * s.level[3] + s.nearer[3]);
        for (int c = 0; c < 3; ++c)
            o[c] = uchar(int(double(d * s.level[c] + s.nearer[c]) / total));
    }
    o[3] = 255;
    return true;
}

// True where some fractional weight is taken and a channel's exact quotient
// is a whole number: there a float sum that rounds at every step lands just
// below it about as often as on it, and truncates one level lower. Such
// pixels are few, and are done again in float (floatAverage).
inline bool wholeQuotient(const WeightSums& s, int u)
{
    if (s.nearer[3] == 0)
        return false;
    const uint64_t d = uint64_t(255 - u);
    const uint64_t total = d * s.level[3] + s.nearer[3];
    for (int c = 0; c < 3; ++c)
        if ((d * s.level[c] + s.nearer[c]) % total == 0)
            return true;
    return false;
}

// Per padded row (the picture with R pixels added on every side), held for
// the rows one band needs and built straight from the picture by border
// indexing: the depth with its edge pixels repeated; the prefix sums of blue,
// green, red and 1 (level sums) and of (255 - J) times blue, green, red and
// 1 (nearer sums) over the colour with its edge pixels repeated, four
// interleaved channels per column; for the full-strength blur the colour
// reflected at the edges (101) and its prefix sums; and minima and maxima of
// the depth over power-of-two spans, so that a stretch answers "are all
// neighbours at most u" or "all beyond u" in two look-ups. Level and nearer
// sums are kept modulo 2^32: a difference over one stretch is below 2^26 and
// so exact.
class RowTables {
public:
    // source CV_8UC4 and depth CV_8UC1 of one size. reflected: also the
    // reflected colour and its sums. ringRows rows are held at once; minima
    // and maxima cover spans up to 2^levels.
    RowTables(const cv::Mat& source, const cv::Mat& depth, int R, bool reflected, int ringRows, int levels);

    // Fills the tables of padded row py, replacing the row ringRows before.
    void build(int py);

    // Element 4 k + c is the sum over columns [0, k) of channel c.
    const uint32_t* levelSums(int py) const { return &m_level[slot(py) * stride()]; }
    const uint32_t* nearerSums(int py) const { return &m_nearer[slot(py) * stride()]; }
    const int32_t* reflectedSums(int py) const { return &m_reflectedSums[slot(py) * stride()]; }
    // B, G, R, A of the reflected row, readable kSlack pixels past its end.
    const uchar* reflectedRow(int py) const { return &m_reflectedRows[slot(py) * reflectedRowBytes()]; }
    static constexpr int kSlack = 8;
    // Element x is the maximum (minimum) depth over [x, x + 2^level).
    const uchar* maxima(int py, int level) const
    {
        if (level == 0)
            return depth(py);
        return &m_maxima[(slot(py) * size_t(m_levels) + size_t(level - 1)) * size_t(m_width)];
    }
    const uchar* minima(int py, int level) const
    {
        if (level == 0)
            return depth(py);
        return &m_minima[(slot(py) * size_t(m_levels) + size_t(level - 1)) * size_t(m_width)];
    }
    const uchar* depth(int py) const { return &m_depth[slot(py) * size_t(m_width)]; }
    // Columns of a padded row.
    int width() const { return m_width; }

    // The exact full-strength sums of the four channels at padded position
    // (paddedX, paddedY), over the reflected border, from the runs of the
    // largest kernel.
    template <typename Runs>
    void fullSums(const Runs& runs, int paddedX, int paddedY, int32_t s[4]) const
    {
#if defined(__SSE2__)
        __m128i total = _mm_setzero_si128();
        for (const auto& run : runs) {
            const int32_t* p = reflectedSums(paddedY + run.dy);
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * (paddedX + run.x1)));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * (paddedX + run.x0)));
            total = _mm_add_epi32(total, _mm_sub_epi32(b, a));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s), total);
#else
        s[0] = s[1] = s[2] = s[3] = 0;
        for (const auto& run : runs) {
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
    size_t stride() const
    {
        return size_t(m_width + 1) * 4;
    }
    size_t reflectedRowBytes() const
    {
        return size_t(m_width + kSlack) * 4;
    }

    const cv::Mat& m_source;
    const cv::Mat& m_sourceDepth;
    int m_R;
    bool m_reflected;
    int m_levels;
    int m_width;
    // Left uninitialised: every row is written whole by build before it is
    // read, by the worker threads, rather than first zeroed on one thread.
    std::unique_ptr<uchar[]> m_depth;
    std::unique_ptr<uint32_t[]> m_level;
    std::unique_ptr<uint32_t[]> m_nearer;
    std::unique_ptr<uchar[]> m_reflectedRows;
    std::unique_ptr<int32_t[]> m_reflectedSums;
    std::unique_ptr<uchar[]> m_maxima;
    std::unique_ptr<uchar[]> m_minima;
    std::vector<size_t> m_slots;
};

// The weighted average of the pixel at padded position (paddedX, paddedY),
// of depth u, over a kernel's runs, the way a plain loop takes it: every
// neighbour in kernel order, its weight a float quotient, the sums in float.
// The colours come back out of the level sums.
template <typename Run>
void floatAverage(const RowTables& t, const Run* runs, size_t runCount, int paddedX, int paddedY, int u, uchar* o)
{
    float sb = 0, sg = 0, sr = 0, sw = 0;
    for (size_t i = 0; i < runCount; ++i) {
        const int py = paddedY + runs[i].dy;
        const uchar* depth = t.depth(py);
        const uint32_t* sums = t.levelSums(py);
        for (int k = paddedX + runs[i].x0; k < paddedX + runs[i].x1; ++k) {
            const int J = depth[k];
            const float weight = J <= u ? 1.0f : float(255 - J) / float(255 - u);
            const uint32_t* next = sums + 4 * (k + 1);
            const uint32_t* here = sums + 4 * k;
            sw += weight;
            sb += weight * float(next[0] - here[0]);
            sg += weight * float(next[1] - here[1]);
            sr += weight * float(next[2] - here[2]);
        }
    }
    o[0] = uchar(int(sb / sw));
    o[1] = uchar(int(sg / sw));
    o[2] = uchar(int(sr / sw));
    o[3] = 255;
}

// What the neighbours [a, b) of padded row py are to pixels of depths
// uLow to uHigh: all at or beyond every pixel, all nearer than every
// pixel, or neither. b - a < 2^(levels + 1).
enum class Stretch { Level, Nearer, Mixed };
inline Stretch stretchKind(const RowTables& tables, int py, int a, int b, int uLow, int uHigh)
{
    const int lv = floorLog2(b - a);
    const int last = b - (1 << lv);
    const uchar* mx = tables.maxima(py, lv);
    if (std::max(mx[a], mx[last]) <= uLow)
        return Stretch::Level;
    const uchar* mn = tables.minima(py, lv);
    if (std::min(mn[a], mn[last]) > uHigh)
        return Stretch::Nearer;
    return Stretch::Mixed;
}

// The end of the stretch from k on whose depths are all beyond u (nearer)
// or all at most u (not nearer), at most b; rowEnd bounds every read.
inline int stretchEnd(const uchar* depth, int k, int b, int u, bool nearer, int rowEnd)
{
#if defined(__SSE2__)
    const __m128i threshold = _mm_set1_epi8(char(u));
    for (; k < b && k + 16 <= rowEnd; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + k));
        // Bit i: depth k + i is at most u.
        const unsigned atMost =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, threshold), _mm_setzero_si128())));
        const unsigned other = nearer ? atMost : ~atMost & 0xffffu;
        if (other)
            return std::min(b, k + std::countr_zero(other));
    }
#else
    (void)rowEnd;
#endif
    while (k < b && (depth[k] > u) == nearer)
        ++k;
    return std::min(k, b);
}

} // namespace blur
