#include "Effector/BlurByDepthFilter.h"

#include "Effector/BlurLaneGroup.h"
#include "Effector/BlurTables.h"
#include "Effector/EffectorCallback.h"
#include "platform/SystemLog.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

using blur::RowTables;

cv::Mat createKernel(KernelKind kind, int size, int sidesOrAngle, int* count)
{
    cv::Mat kernel(size, size, CV_8UC1);
    if (size == 1) {
        kernel.at<uchar>(0, 0) = 1;
        if (count)
            *count = 1;
        return kernel;
    }
    const int r = size / 2;
    int ones = 0;
    if (kind == kMotionKernel) {
        CV_Assert(0 <= sidesOrAngle && sidesOrAngle <= 180);
        kernel.setTo(0);
        if (sidesOrAngle == 90) {
            for (int i = 0; i < size; ++i)
                kernel.at<uchar>(i, r) = 1;
        } else {
            // The slope is rounded to float once; every row below is then
            // float arithmetic, so steep lines truncate the same way on
            // every machine.
            const float t = float(std::tan((180 - sidesOrAngle) * 0.017453292519943295));
            for (int f = 0; f < size; ++f) {
                const float rowf = float(r) - 0.5f * float(size) * t + t * float(f);
                int row = int(rowf);
                row = std::clamp(row, 0, size - 1);
                kernel.at<uchar>(row, f) = 1;
            }
        }
        ones = size;
    } else if (kind == kLensKernel) {
        // The centre sits half a pixel right of and below the middle element
        // (1.5 for size 3), which is why a size-3 disc is a 2 x 2 block.
        const float c = float(size) * 0.5f;
        const double r2 = double(r * r);
        const int n = sidesOrAngle;
        for (int i = 0; i < size; ++i) {
            uchar* row = kernel.ptr<uchar>(i);
            for (int j = 0; j < size; ++j) {
                const double y = double(float(i) - c);
                const double x = double(float(j) - c);
                const double d = x * x + y * y;
                uchar v = 0;
                if (d < r2) {
                    if (n == 0) {
                        v = 1;
                    } else {
                        // Distance to the polygon's edge relative to the
                        // circumradius; the 20-degree offset turns the
                        // polygon so that no side is axis-aligned.
                        const double phi = std::fabs(std::fmod(std::atan2(y, x) + 0.3490658503988659, 2.0 * CV_PI / n));
                        const float q = float(std::cos(phi - CV_PI / n) / std::cos(CV_PI / n));
                        v = std::sqrt(d) * double(q) < double(r) ? 1 : 0;
                    }
                }
                row[j] = v;
                ones += v;
            }
        }
    } else {
        CV_Assert(0);
    }
    if (count)
        *count = ones;
    return kernel;
}

std::vector<cv::Mat> buildKernelSet(KernelKind kind, int maxRadius, int sidesOrAngle)
{
    std::vector<cv::Mat> kernels(size_t(std::max(maxRadius, 0)) + 1);
    // A polygon's elements each cost an atan2 and a cos, some 4 R^3 / 3 in
    // all: the kernels are drawn in parallel, the larger ones first.
    cv::parallel_for_(cv::Range(0, int(kernels.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const int radius = int(kernels.size()) - 1 - i;
            kernels[size_t(radius)] = createKernel(kind, 2 * radius + 1, sidesOrAngle);
        }
    });
    return kernels;
}

BlurByDepthFilter::BlurByDepthFilter(const cv::Mat& source, const Settings& settings)
    : m_settings(settings), m_source(source)
{
    CV_Assert(!source.empty() && source.type() == CV_8UC4);
    CV_Assert(settings.kind == kLensKernel || settings.kind == kMotionKernel);
    CV_Assert(0 <= settings.maxRadius && settings.maxRadius <= kMaxRadius);
    const int R = settings.maxRadius;
    m_kernels = buildKernelSet(settings.kind, R, settings.sidesOrAngle);
    m_runs.resize(m_kernels.size());
    cv::parallel_for_(cv::Range(0, int(m_kernels.size())), [&](const cv::Range& range) {
        for (int w = range.start; w < range.end; ++w)
            m_runs[size_t(w)] = kernelRuns(m_kernels[size_t(w)]);
    });
}

BlurByDepthFilter::~BlurByDepthFilter() = default;

BlurByDepthFilter::VectorLanes BlurByDepthFilter::widestVectorLanes()
{
    return blur::widestLanes();
}

std::vector<BlurByDepthFilter::Run> BlurByDepthFilter::kernelRuns(const cv::Mat& kernel)
{
    // Offsets relative to the pixel being blurred, in the kernel's row-major
    // order, which is also the order the weighted sums are accumulated in.
    std::vector<Run> runs;
    const int w = kernel.rows / 2;
    for (int i = 0; i < kernel.rows; ++i) {
        const uchar* row = kernel.ptr<uchar>(i);
        for (int j = 0; j < kernel.cols;) {
            if (!row[j]) {
                ++j;
                continue;
            }
            const int start = j;
            while (j < kernel.cols && row[j])
                ++j;
            runs.push_back({i - w, start - w, j - w, blur::floorLog2(j - start)});
        }
    }
    return runs;
}

namespace {

// Nearest integer (ties to even, as cvRound), then clamped to a byte. Values
// are compared first so that an infinite brightening or opacity (threshold
// 0) saturates instead of overflowing the integer conversion.
inline uchar roundToByte(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return uchar(cvRound(v));
}

// Rows per progress band. Each band's rows are shared between threads.
constexpr int kBandRows = 32;
// Columns per tile of a band.
constexpr int kTileColumns = blur::kMaxStretch;

// What the per-pixel pass reads and writes; one per run, shared by the
// threads, each of which writes only its own pixels.
struct PixelPass {
    int R;
    int W;
    int threshold; // of the bokeh pass
    const cv::Mat& depth;
    const cv::Mat& radii;    // per pixel, its kernel radius
    const cv::Mat& workMask; // 0: keeps the full-strength blur
    const cv::Mat& source;
    const cv::Mat& sharpRef; // empty: no sharpening
    cv::Mat& highlights;     // empty: no bokeh pass
    cv::Mat& dst;
    const std::vector<std::vector<BlurByDepthFilter::Run>>& runs;
    bool exactFullBlur; // the full blur is computed here, where it is kept
    const blur::FullBlur& full;
    const RowTables& tables;
    blur::Lanes lanes;

    void fullBlurAt(int x, int y, uchar* o) const { blur::fullBlurStretch(blur::Lanes::None, full, y, x, x + 1, o); }

    // Row y, columns [xBegin, xEnd).
    void span(int y, int xBegin, int xEnd) const;

    // The weighted average of pixel (x, y) of depth *u over kernel w; false
    // when the total weight is 0.
    bool weightedAverage(int x, int y, const uchar* u, int w, uchar* o) const
    {
        const std::vector<BlurByDepthFilter::Run>& kernel = runs[size_t(w)];
        return blur::groupAverages(blur::Lanes::None, {&tables, kernel.data(), kernel.size(), x + R, y + R, u}, o) == 0;
    }
};

void PixelPass::span(int y, int xBegin, int xEnd) const
{
    const uchar* d = depth.ptr<uchar>(y);
    const uchar* rr = radii.ptr<uchar>(y);
    const uchar* mask = workMask.ptr<uchar>(y);
    const uchar* src = source.ptr<uchar>(y);
    uchar* out = dst.ptr<uchar>(y);
    uchar* hm = highlights.empty() ? nullptr : highlights.ptr<uchar>(y);
    const uchar* sharp = sharpRef.empty() ? nullptr : sharpRef.ptr<uchar>(y);
    if (hm) {
        for (int x = xBegin; x < xEnd; ++x) {
            const uchar* s = src + 4 * x;
            if (rr[x] >= 1 && s[0] > threshold && s[1] > threshold && s[2] > threshold)
                hm[x] = rr[x];
        }
    }
    const int group = blur::groupPixels(lanes);
    for (int x = xBegin; x < xEnd; ++x) {
        const int w = rr[x];
        uchar* o = out + 4 * x;
        if (!mask[x]) {
            // A stretch of pixels that keep the full blur goes at once.
            int e = x + 1;
            while (e < xEnd && !mask[e])
                ++e;
            if (exactFullBlur)
                blur::fullBlurStretch(lanes, full, y, x, e, o);
            x = e - 1;
            continue;
        }
        if (w == 0) {
            const uchar* s = src + 4 * x;
            if (sharp) {
                for (int c = 0; c < 3; ++c)
                    o[c] = roundToByte(1.5 * s[c] - 0.5 * sharp[4 * x + c]);
                o[3] = 255;
            } else {
                o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = s[3];
            }
            continue;
        }
        // Neighbouring pixels of one radius share the walk over the kernel.
        if (group > 1 && x + group <= xEnd) {
            int n = 1;
            while (n < group && mask[x + n] && rr[x + n] == w)
                ++n;
            if (n == group) {
                const std::vector<BlurByDepthFilter::Run>& kernel = runs[size_t(w)];
                const unsigned empty =
                    blur::groupAverages(lanes, {&tables, kernel.data(), kernel.size(), x + R, y + R, d + x}, o);
                for (int p = 0; p < group; ++p)
                    if (((empty >> p) & 1u) && exactFullBlur)
                        fullBlurAt(x + p, y, o + 4 * p);
                x += group - 1;
                continue;
            }
        }
        // Only a motion line without its centre can see nothing but
        // depth-255 neighbours; such a pixel keeps the full blur.
        if (!weightedAverage(x, y, d + x, w, o) && exactFullBlur)
            fullBlurAt(x, y, o);
    }
}

// The library convolution of a four-channel picture, the same to the bit:
// from a kernel of 130 elements on the library goes through a DFT, on one
// thread and channel after channel. Each channel convolved alone gives the
// same values, so the channels go to different threads, and an alpha that is
// the same everywhere stays as it is (the convolution of a constant with
// weights summing to 1 rounds back to it).
void convolvePlanes(const cv::Mat& source, const cv::Mat& kernel, cv::Mat& dst)
{
    if (kernel.total() < 130) {
        cv::filter2D(source, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
        return;
    }
    std::vector<cv::Mat> planes;
    cv::split(source, planes);
    double lowest = 0, highest = 0;
    cv::minMaxLoc(planes[3], &lowest, &highest);
    const int count = lowest == highest ? 3 : 4;
    std::vector<cv::Mat> out(4);
    if (count == 3)
        out[3] = planes[3];
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
        for (int c = range.start; c < range.end; ++c)
            cv::filter2D(planes[size_t(c)], out[size_t(c)], -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
    });
    cv::merge(out, dst);
}

} // namespace

void BlurByDepthFilter::run(const cv::Mat& depth, int focus, cv::Mat& dst, EffectorCallback* callback)
{
    CV_Assert(depth.type() == CV_8UC1 && depth.size() == m_source.size());
    CV_Assert(0 <= focus && focus <= 255);
    const auto start = std::chrono::steady_clock::now();
    runWith(depth, dst, callback, depthWork(depth, focus, m_settings.maxRadius), start);
}

void BlurByDepthFilter::run(const cv::Mat& depth, int focus, cv::Mat& dst, EffectorCallback* callback,
                            const DepthWork& work)
{
    CV_Assert(depth.type() == CV_8UC1 && depth.size() == m_source.size());
    CV_Assert(0 <= focus && focus <= 255);
    CV_Assert(work.focus == focus && work.maxRadius == m_settings.maxRadius && work.radii.size() == depth.size() &&
              work.workMask.size() == depth.size());
    runWith(depth, dst, callback, work, std::chrono::steady_clock::now());
}

void BlurByDepthFilter::runWith(const cv::Mat& depth, cv::Mat& dst, EffectorCallback* callback, const DepthWork& work,
                                std::chrono::steady_clock::time_point start)
{
    const int R = m_settings.maxRadius;
    const int W = m_source.cols;
    const int H = m_source.rows;
    const cv::Mat& radii = work.radii;
    const cv::Mat& workMask = work.workMask;

    dst.create(H, W, CV_8UC4);

    // The sharpening reference, a Gaussian about 1/150 of the picture wide.
    cv::Mat sharpRef;
    if (m_settings.sharpen == 1) {
        int k = std::max(W, H) / 150;
        if (k % 2 == 0)
            ++k;
        cv::GaussianBlur(m_source, sharpRef, cv::Size(k, k), 0, 0);
    }

    // Highlights found by the per-pixel pass, each with its radius.
    cv::Mat highlights;
    if (m_settings.bokehThreshold >= 0)
        highlights = cv::Mat::zeros(H, W, CV_8UC1);

    // Full-strength blur. The library convolution sums in float (or through
    // a DFT for large kernels), so where the exact average is a tie its
    // rounding goes either way. Exact integer sums give the same value
    // except at those ties, which are about 3 / (8 c) of the channels for an
    // even count c and none for an odd one; they replace the convolution,
    // and are only computed where the value is kept, when that is at most
    // one channel in a thousand.
    const std::vector<Run>& fullRuns = m_runs[size_t(R)];
    int fullCount = 0;
    for (const Run& run : fullRuns)
        fullCount += run.x1 - run.x0;
    const bool exactFullBlur = fullCount % 2 == 1 || 8 * fullCount >= 3000;
    if (!exactFullBlur) {
        cv::Mat kf;
        m_kernels[size_t(R)].convertTo(kf, CV_32F, 1.0 / fullCount);
        convolvePlanes(m_source, kf, dst);
    }

    if (callback)
        callback->progress(0);

    // The per-pixel pass: whole stretches of neighbours of one kind are
    // added from the row tables in exact integers (see BlurTables.h).
    const int side = 2 * R + 1;
    // A lane group asks for extremes over a kernel row plus its pixels.
    const int levels = blur::floorLog2(side + 3);
    const int ringRows = kBandRows + 2 * R;
    RowTables tables(m_source, depth, R, exactFullBlur, ringRows, levels);
    const blur::FullBlur full{&tables, fullRuns.data(), fullRuns.size(), R, blur::Averager(fullCount)};
    const PixelPass pass{.R = R,
                         .W = W,
                         .threshold = m_settings.bokehThreshold,
                         .depth = depth,
                         .radii = radii,
                         .workMask = workMask,
                         .source = m_source,
                         .sharpRef = sharpRef,
                         .highlights = highlights,
                         .dst = dst,
                         .runs = m_runs,
                         .exactFullBlur = exactFullBlur,
                         .full = full,
                         .tables = tables,
                         .lanes = m_vectorLanes};

    // Rows go out in bands so that progress is reported from this thread
    // while the rows of a band are shared between worker threads. The row
    // tables hold the padded rows of one band and its 2R neighbours; each
    // padded row is built once.
    int built = 0;
    for (int y0 = 0; y0 < H; y0 += kBandRows) {
        const int y1 = std::min(H, y0 + kBandRows);
        if (callback)
            for (int y = y0; y < y1; ++y)
                callback->progress(y * 100 / H);
        const int needed = y1 + 2 * R;
        cv::parallel_for_(cv::Range(built, needed), [&](const cv::Range& rows) {
            for (int py = rows.start; py < rows.end; ++py)
                tables.build(py);
        });
        built = needed;
        // Column tiles keep the prefix rows a tile reads within the cache.
        const int tiles = (W + kTileColumns - 1) / kTileColumns;
        cv::parallel_for_(cv::Range(0, tiles), [&](const cv::Range& range) {
            for (int t = range.start; t < range.end; ++t)
                for (int y = y0; y < y1; ++y)
                    pass.span(y, t * kTileColumns, std::min(W, (t + 1) * kTileColumns));
        });
    }

    if (!highlights.empty())
        stampHighlights(highlights, depth, dst);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    platform::systemLog("Elpased : %lf secs\n", seconds);
}

BlurByDepthFilter::DepthWork BlurByDepthFilter::depthWork(const cv::Mat& depth, int focus, int maxRadius)
{
    CV_Assert(!depth.empty() && depth.type() == CV_8UC1);
    CV_Assert(0 <= focus && focus <= 255);
    CV_Assert(0 <= maxRadius && maxRadius <= kMaxRadius);
    const int R = maxRadius;
    // The radius of every depth value: 0 at the focus, R at 255 away.
    uchar radius[256];
    for (int v = 0; v < 256; ++v)
        radius[v] = uchar(int(float(R * std::abs(v - focus)) / 255.0f));

    // Work mask: only pixels within R of a radius below R need their own
    // weighted average; the rest keep the full-strength blur. Dilation
    // ignores pixels outside the image, which is the clipped square.
    DepthWork work;
    work.focus = focus;
    work.maxRadius = maxRadius;
    work.radii.create(depth.size(), CV_8UC1);
    cv::Mat notMax(depth.size(), CV_8UC1);
    cv::parallel_for_(cv::Range(0, depth.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar* d = depth.ptr<uchar>(y);
            uchar* rr = work.radii.ptr<uchar>(y);
            uchar* nm = notMax.ptr<uchar>(y);
            for (int x = 0; x < depth.cols; ++x) {
                rr[x] = radius[d[x]];
                nm[x] = rr[x] != R ? 255 : 0;
            }
        }
    });
    cv::dilate(notMax, work.workMask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * R + 1, 2 * R + 1)));
    return work;
}

namespace {

#if defined(__SSE2__)
#pragma GCC push_options
#pragma GCC target("avx2")
// The stamp run below eight pixels a step; returns where it stopped.
int stampRunAvx2(const int stamp[3], int keep, const uchar* depth, uchar* out, int x0, int x1)
{
    const short s0 = short(stamp[0]), s1 = short(stamp[1]), s2 = short(stamp[2]), sa = short(255 * 255);
    const short k = short(keep);
    const __m256i st = _mm256_setr_epi16(s0, s1, s2, sa, s0, s1, s2, sa, s0, s1, s2, sa, s0, s1, s2, sa);
    const __m256i kp = _mm256_setr_epi16(k, k, k, 0, k, k, k, 0, k, k, k, 0, k, k, k, 0);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    const auto blend = [&](__m256i p) {
        const __m256i v = _mm256_add_epi16(st, _mm256_mullo_epi16(p, kp));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, one), _mm256_srli_epi16(v, 8)), 8);
    };
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
        uchar* o = out + 4 * x;
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
        // Unpacking and packing work within each 128-bit half alike, so
        // the pixels come back in their order.
        const __m256i stamped =
            _mm256_packus_epi16(blend(_mm256_unpacklo_epi8(p, zero)), blend(_mm256_unpackhi_epi8(p, zero)));
        const __m128i far =
            _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(depth + x)), _mm_set1_epi8(char(255)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_blendv_epi8(stamped, p, _mm256_cvtepi8_epi32(far)));
    }
    return x;
}
#pragma GCC pop_options
#endif

// One stamp's run over a row: every pixel not on the nearest plane becomes
// (stamp + p keep) / 255 per colour channel and opaque. For whole numbers
// v <= 255 * 255, v / 255 = (v + 1 + (v >> 8)) >> 8, which fits 16 bits.
void stampRun(const int stamp[3], int keep, const uchar* depth, uchar* out, int x0, int x1, blur::Lanes lanes)
{
    int x = x0;
#if defined(__SSE2__)
    if (lanes != blur::Lanes::None)
        x = stampRunAvx2(stamp, keep, depth, out, x0, x1);
    if (lanes != blur::Lanes::None) {
        // Four pixels a step, each channel in 16 bits; the alpha channel's
        // stamp 255 * 255 with keep 0 makes it 255.
        const __m128i st = _mm_setr_epi16(short(stamp[0]), short(stamp[1]), short(stamp[2]), short(255 * 255),
                                          short(stamp[0]), short(stamp[1]), short(stamp[2]), short(255 * 255));
        const __m128i kp =
            _mm_setr_epi16(short(keep), short(keep), short(keep), 0, short(keep), short(keep), short(keep), 0);
        const __m128i one = _mm_set1_epi16(1);
        const __m128i zero = _mm_setzero_si128();
        const __m128i far = _mm_set1_epi8(char(255));
        const auto blend = [&](__m128i p) {
            const __m128i v = _mm_add_epi16(st, _mm_mullo_epi16(p, kp));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
        };
        for (; x + 4 <= x1; x += 4) {
            uchar* o = out + 4 * x;
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
            const __m128i stamped =
                _mm_packus_epi16(blend(_mm_unpacklo_epi8(p, zero)), blend(_mm_unpackhi_epi8(p, zero)));
            uint32_t d;
            std::memcpy(&d, depth + x, 4);
            // Pixels on the nearest plane keep their value: their depth
            // byte spread over their four channels.
            __m128i nearest = _mm_cmpeq_epi8(_mm_cvtsi32_si128(int(d)), far);
            nearest = _mm_unpacklo_epi8(nearest, nearest);
            nearest = _mm_unpacklo_epi16(nearest, nearest);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                             _mm_or_si128(_mm_and_si128(nearest, p), _mm_andnot_si128(nearest, stamped)));
        }
    }
#else
    (void)lanes;
#endif
    for (; x < x1; ++x) {
        if (depth[x] == 255)
            continue;
        uchar* p = out + 4 * x;
        for (int c = 0; c < 3; ++c)
            p[c] = uchar((stamp[c] + p[c] * keep) / 255);
        p[3] = 255;
    }
}

} // namespace

void BlurByDepthFilter::stampHighlights(const cv::Mat& highlights, const cv::Mat& depth, cv::Mat& dst) const
{
    const int W = m_source.cols;
    const int H = m_source.rows;
    const int R = m_settings.maxRadius;
    const int T = m_settings.bokehThreshold;
    const double brighten = std::max(1.0, 200.0 / T);
    const float opacityScale = 16.6f / float(T);
    // About 400 samples per row whatever the width; the positions
    // accumulate in float, so a narrow picture samples some pixels twice.
    const float step = float(W) / 400.0f;
    // Stamps overlap, so each pixel must see them in sampling order. Bands
    // of output rows keep that order while they go to different threads:
    // every band walks all samples and draws only its own rows.
    const int bandRows = std::max(32, 2 * R + 1);
    const int bands = (H + bandRows - 1) / bandRows;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int band = range.start; band < range.end; ++band) {
            const int b0 = band * bandRows, b1 = std::min(H, b0 + bandRows);
            for (float py = 0; py < float(H); py += step) {
                const int y = int(py);
                // A stamp reaches at most R + 1 rows either way.
                if (y + R + 1 < b0 || y - R - 1 >= b1)
                    continue;
                const uchar* hm = highlights.ptr<uchar>(y);
                for (float px = 0; px < float(W); px += step) {
                    const int x = int(px);
                    const int F = hm[x];
                    if (F == 0)
                        continue;
                    const uchar* s = m_source.ptr<uchar>(y) + 4 * x;
                    const int colour[3] = {roundToByte(brighten * s[0]), roundToByte(brighten * s[1]),
                                           roundToByte(brighten * s[2])};
                    const int luminance = int(0.299 * s[2] + 0.587 * s[1] + 0.114 * s[0]);
                    const int alpha = roundToByte(double(opacityScale * float(luminance)));
                    const int left = int(px - float(F));
                    const int top = int(py - float(F));
                    // (colour alpha + p (255 - alpha)) / 255 lies in [0, 255];
                    // the double quotient of such a whole number by 255 never
                    // rounds up to the next whole number, so truncating it is
                    // integer division.
                    const int stamp[3] = {colour[0] * alpha, colour[1] * alpha, colour[2] * alpha};
                    const int keep = 255 - alpha;
                    for (const Run& run : m_runs[size_t(F)]) {
                        // Run offsets are relative to the kernel centre; the
                        // stamp is placed by its top-left element.
                        const int ty = top + run.dy + F;
                        if (ty < b0 || ty >= b1)
                            continue;
                        const int tx0 = std::max(0, left + run.x0 + F);
                        const int tx1 = std::min(W, left + run.x1 + F);
                        stampRun(stamp, keep, depth.ptr<uchar>(ty), dst.ptr<uchar>(ty), tx0, tx1, m_vectorLanes);
                    }
                }
            }
        }
    });
}
