/*
 * Builds the per-row tables of the blur by depth in a ring of row slots. The constructor sizes
 * every buffer for ringRows padded rows and maps each padded row to a slot. build fills one padded
 * row's slot from the source picture: first the depth row, which the nearer sums weigh by and the
 * maxima and minima start from, then the prefix sums, then each level of maxima and minima from
 * the level below. A row must be built before its tables are read, and building it overwrites the
 * row ringRows before it in the same slot.
 */
#include "Effector/BlurTables.h"

#include <cstring>

namespace blur {

// m_levels is at least 1, so one level of maxima and minima is always held per row. The reflected
// buffers are empty when reflected is false. stride() and reflectedRowBytes() read m_width, so it
// must stay declared before the buffers they size.
RowTables::RowTables(const cv::Mat& source, const cv::Mat& depth, int R, bool reflected, int ringRows, int levels)
    : m_source(source),
      m_sourceDepth(depth),
      m_R(R),
      m_reflected(reflected),
      m_levels(std::max(levels, 1)),
      m_width(source.cols + 2 * R),
      m_depth(std::make_unique_for_overwrite<uchar[]>(size_t(ringRows) * size_t(m_width))),
      m_level(std::make_unique_for_overwrite<uint32_t[]>(size_t(ringRows) * stride())),
      m_nearer(std::make_unique_for_overwrite<uint32_t[]>(size_t(ringRows) * stride())),
      m_reflectedRows(std::make_unique_for_overwrite<uchar[]>(reflected ? size_t(ringRows) * reflectedRowBytes() : 0)),
      m_reflectedSums(std::make_unique_for_overwrite<int32_t[]>(reflected ? size_t(ringRows) * stride() : 0)),
      m_maxima(std::make_unique_for_overwrite<uchar[]>(size_t(ringRows) * size_t(m_levels) * size_t(m_width))),
      m_minima(std::make_unique_for_overwrite<uchar[]>(size_t(ringRows) * size_t(m_levels) * size_t(m_width))),
      m_slots(size_t(source.rows + 2 * R))
{
    CV_Assert(source.type() == CV_8UC4 && depth.type() == CV_8UC1 && depth.size() == source.size());
    // Padded row py takes slot py % ringRows: with ringRows 5, rows 0, 5 and 10 share slot 0.
    for (size_t py = 0; py < m_slots.size(); ++py)
        m_slots[py] = py % size_t(ringRows);
}

void RowTables::build(int py)
{
    const int W = m_source.cols, H = m_source.rows, R = m_R;
    // Edge pixels repeated: the row and column nearest inside the picture.
    const int sy = std::clamp(py - R, 0, H - 1);
    const uchar* row = m_source.ptr<uchar>(sy);
    const uchar* depthRow = m_sourceDepth.ptr<uchar>(sy);
    uchar* depth = &m_depth[slot(py) * size_t(m_width)];
    // The first and last R bytes repeat the edge depths, so the row is W + 2R bytes, the whole
    // padded width.
    std::memset(depth, depthRow[0], size_t(R));
    std::memcpy(depth + R, depthRow, size_t(W));
    std::memset(depth + R + W, depthRow[W - 1], size_t(R));

    uint32_t* level = &m_level[slot(py) * stride()];
    uint32_t* nearer = &m_nearer[slot(py) * stride()];
    // Column px of the padded row is source column clamp(px - R, 0, W - 1).
    const auto sourcePixel = [row, R, W](int px) { return row + 4 * std::clamp(px - R, 0, W - 1); };
#if defined(__SSE2__)
    // Four channels a step: the colour widened to 16 bits with 1 in place of
    // alpha, times 255 - J (at most 255 x 255, so the low 16 bits of the
    // product are all of it), widened to 32 bits and added.
    const __m128i zero = _mm_setzero_si128();
    const __m128i noAlpha = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    const __m128i oneAlpha = _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 0);
    __m128i l = zero, n = zero;
    // Column 0 of both prefix sums is all zero, and column px + 1 holds the running total through
    // pixel px, so a stretch [a, b) is element b minus element a.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(level), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(nearer), zero);
    for (int px = 0; px < m_width; ++px) {
        int32_t bgra;
        std::memcpy(&bgra, sourcePixel(px), 4);
        const __m128i c =
            _mm_or_si128(_mm_and_si128(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bgra), zero), noAlpha), oneAlpha);
        // Because alpha is 1 in c, the fourth lane of the level sums counts pixels and the fourth
        // nearer lane adds 255 - J alone.
        const __m128i faded = _mm_mullo_epi16(c, _mm_set1_epi16(short(255 - depth[px])));
        l = _mm_add_epi32(l, _mm_unpacklo_epi16(c, zero));
        n = _mm_add_epi32(n, _mm_unpacklo_epi16(faded, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(level + 4 * (px + 1)), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(nearer + 4 * (px + 1)), n);
    }
#else
    // The same sums without SSE2, wrapping modulo 2^32 just as the 32-bit vector adds do; the
    // fourth level channel is simply the count px + 1.
    uint32_t l0 = 0, l1 = 0, l2 = 0, n0 = 0, n1 = 0, n2 = 0, n3 = 0;
    for (int c = 0; c < 4; ++c)
        level[c] = nearer[c] = 0;
    for (int px = 0; px < m_width; ++px) {
        const uchar* p = sourcePixel(px);
        const uint32_t b = p[0], g = p[1], r = p[2];
        const uint32_t fade = 255u - depth[px];
        l0 += b, l1 += g, l2 += r;
        n0 += fade * b, n1 += fade * g, n2 += fade * r, n3 += fade;
        uint32_t* lo = level + 4 * (px + 1);
        uint32_t* no = nearer + 4 * (px + 1);
        lo[0] = l0, lo[1] = l1, lo[2] = l2, lo[3] = uint32_t(px + 1);
        no[0] = n0, no[1] = n1, no[2] = n2, no[3] = n3;
    }
#endif

    if (m_reflected) {
        // Reflected about the edge pixels (101), as the library's default
        // border: what the full-strength blur averages over.
        const uchar* in = m_source.ptr<uchar>(cv::borderInterpolate(py - R, H, cv::BORDER_REFLECT_101));
        uchar* reflected = &m_reflectedRows[slot(py) * reflectedRowBytes()];
        for (int px = 0; px < R; ++px) {
            std::memcpy(reflected + 4 * px, in + 4 * cv::borderInterpolate(px - R, W, cv::BORDER_REFLECT_101), 4);
            std::memcpy(reflected + 4 * (R + W + px), in + 4 * cv::borderInterpolate(W + px, W, cv::BORDER_REFLECT_101),
                        4);
        }
        std::memcpy(reflected + 4 * R, in, size_t(W) * 4);
        // The zeroed kSlack pixels past the row's end let chunk loads near the last column read
        // written bytes.
        std::memset(reflected + 4 * m_width, 0, size_t(kSlack) * 4);
        int32_t* out = &m_reflectedSums[slot(py) * stride()];
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        __m128i sum = zero;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), zero);
        for (int x = 0; x < m_width; ++x) {
            int32_t bgra;
            std::memcpy(&bgra, reflected + 4 * x, 4);
            sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bgra), zero), zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * (x + 1)), sum);
        }
#else
        int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        out[0] = out[1] = out[2] = out[3] = 0;
        for (int x = 0; x < m_width; ++x) {
            const uchar* p = reflected + 4 * x;
            s0 += p[0], s1 += p[1], s2 += p[2], s3 += p[3];
            int32_t* o = out + 4 * (x + 1);
            o[0] = s0, o[1] = s1, o[2] = s2, o[3] = s3;
        }
#endif
    }

    for (int lv = 1; lv <= m_levels; ++lv) {
        const uchar* maxBelow = maxima(py, lv - 1);
        const uchar* minBelow = minima(py, lv - 1);
        const size_t at = (slot(py) * size_t(m_levels) + size_t(lv - 1)) * size_t(m_width);
        uchar* __restrict maxOut = &m_maxima[at];
        uchar* __restrict minOut = &m_minima[at];
        // Level lv joins two spans of level lv - 1 that are half = 2^(lv - 1) apart: with lv = 2,
        // element x covers [x, x + 4) as [x, x + 2) and [x + 2, x + 4).
        const int half = 1 << (lv - 1);
        // Two loops of one kind each, with a bound held in a local (a byte
        // store could otherwise change m_width), which the compiler turns
        // into vector maxima and minima.
        const int end = m_width - 2 * half + 1;
        for (int x = 0; x < end; ++x)
            maxOut[x] = std::max(maxBelow[x], maxBelow[x + half]);
        for (int x = 0; x < end; ++x)
            minOut[x] = std::min(minBelow[x], minBelow[x + half]);
    }
}

} // namespace blur
