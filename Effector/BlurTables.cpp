#include "Effector/BlurTables.h"

namespace blur {

std::vector<float> neighbourWeights()
{
    // Nearer neighbours fade out linearly so a sharp foreground does not
    // bleed into the background. The table holds exactly the float quotient.
    std::vector<float> weights(256 * 256);
    for (int u = 0; u < 256; ++u)
        for (int J = 0; J < 256; ++J)
            weights[size_t(u * 256 + J)] = J <= u ? 1.0f : float(255 - J) / float(255 - u);
    return weights;
}

RowTables::RowTables(const cv::Mat& padded, const cv::Mat& reflected, const cv::Mat& paddedDepth, int ringRows,
                     int levels)
    : m_padded(padded),
      m_reflected(reflected),
      m_depth(paddedDepth),
      m_ringRows(ringRows),
      m_levels(levels),
      m_width(padded.cols),
      m_sums(size_t(ringRows) * size_t(m_width + 1) * 3),
      m_reflectedSums(reflected.empty() ? 0 : size_t(ringRows) * size_t(m_width + 1) * 4),
      m_maxima(size_t(ringRows) * size_t(std::max(levels, 1)) * size_t(m_width)),
      m_slots(size_t(padded.rows))
{
    for (size_t py = 0; py < m_slots.size(); ++py)
        m_slots[py] = py % size_t(ringRows);
}

void RowTables::build(int py)
{
    planarPrefix(m_padded.ptr<uchar>(py), &m_sums[slot(py) * planeStride() * 3]);
    if (!m_reflected.empty())
        prefix(m_reflected.ptr<uchar>(py), &m_reflectedSums[slot(py) * size_t(m_width + 1) * 4]);
    for (int level = 1; level <= m_levels; ++level) {
        const uchar* below = maxima(py, level - 1);
        uchar* out = &m_maxima[(slot(py) * size_t(m_levels) + size_t(level - 1)) * size_t(m_width)];
        const int half = 1 << (level - 1);
        for (int x = 0; x + 2 * half <= m_width; ++x)
            out[x] = std::max(below[x], below[x + half]);
    }
}

void RowTables::prefix(const uchar* row, int32_t* out) const
{
    int32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    out[0] = out[1] = out[2] = out[3] = 0;
    for (int x = 0; x < m_width; ++x) {
        s0 += row[4 * x], s1 += row[4 * x + 1], s2 += row[4 * x + 2], s3 += row[4 * x + 3];
        int32_t* o = out + 4 * (x + 1);
        o[0] = s0, o[1] = s1, o[2] = s2, o[3] = s3;
    }
}

void RowTables::planarPrefix(const uchar* row, int32_t* out) const
{
    int32_t* b = out;
    int32_t* g = out + planeStride();
    int32_t* r = out + 2 * planeStride();
    int32_t s0 = 0, s1 = 0, s2 = 0;
    b[0] = g[0] = r[0] = 0;
    for (int x = 0; x < m_width; ++x) {
        s0 += row[4 * x], s1 += row[4 * x + 1], s2 += row[4 * x + 2];
        b[x + 1] = s0, g[x + 1] = s1, r[x + 1] = s2;
    }
}

} // namespace blur
