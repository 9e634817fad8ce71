#include "Effector/BlurTables.h"

namespace blur {

RowTables::RowTables(const cv::Mat& padded, const cv::Mat& reflected, const cv::Mat& paddedDepth, int ringRows,
                     int levels)
    : m_padded(padded),
      m_reflected(reflected),
      m_depth(paddedDepth),
      m_ringRows(ringRows),
      m_levels(std::max(levels, 1)),
      m_width(padded.cols),
      m_level(size_t(ringRows) * stride()),
      m_nearer(size_t(ringRows) * stride()),
      m_reflectedSums(reflected.empty() ? 0 : size_t(ringRows) * stride()),
      m_maxima(size_t(ringRows) * size_t(m_levels) * size_t(m_width)),
      m_minima(size_t(ringRows) * size_t(m_levels) * size_t(m_width)),
      m_slots(size_t(padded.rows))
{
    for (size_t py = 0; py < m_slots.size(); ++py)
        m_slots[py] = py % size_t(ringRows);
}

void RowTables::build(int py)
{
    const uchar* row = m_padded.ptr<uchar>(py);
    const uchar* depth = m_depth.ptr<uchar>(py);
    uint32_t* level = &m_level[slot(py) * stride()];
    uint32_t* nearer = &m_nearer[slot(py) * stride()];
    uint32_t l0 = 0, l1 = 0, l2 = 0, n0 = 0, n1 = 0, n2 = 0, n3 = 0;
    for (int c = 0; c < 4; ++c)
        level[c] = nearer[c] = 0;
    for (int x = 0; x < m_width; ++x) {
        const uint32_t b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
        const uint32_t fade = 255u - depth[x];
        l0 += b, l1 += g, l2 += r;
        n0 += fade * b, n1 += fade * g, n2 += fade * r, n3 += fade;
        uint32_t* lo = level + 4 * (x + 1);
        uint32_t* no = nearer + 4 * (x + 1);
        lo[0] = l0, lo[1] = l1, lo[2] = l2, lo[3] = uint32_t(x + 1);
        no[0] = n0, no[1] = n1, no[2] = n2, no[3] = n3;
    }
    if (!m_reflected.empty()) {
        const uchar* in = m_reflected.ptr<uchar>(py);
        int32_t* out = &m_reflectedSums[slot(py) * stride()];
        int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        out[0] = out[1] = out[2] = out[3] = 0;
        for (int x = 0; x < m_width; ++x) {
            s0 += in[4 * x], s1 += in[4 * x + 1], s2 += in[4 * x + 2], s3 += in[4 * x + 3];
            int32_t* o = out + 4 * (x + 1);
            o[0] = s0, o[1] = s1, o[2] = s2, o[3] = s3;
        }
    }
    for (int lv = 1; lv <= m_levels; ++lv) {
        const uchar* maxBelow = maxima(py, lv - 1);
        const uchar* minBelow = minima(py, lv - 1);
        const size_t at = (slot(py) * size_t(m_levels) + size_t(lv - 1)) * size_t(m_width);
        uchar* maxOut = &m_maxima[at];
        uchar* minOut = &m_minima[at];
        const int half = 1 << (lv - 1);
        for (int x = 0; x + 2 * half <= m_width; ++x) {
            maxOut[x] = std::max(maxBelow[x], maxBelow[x + half]);
            minOut[x] = std::min(minBelow[x], minBelow[x + half]);
        }
    }
}

} // namespace blur
