#include "Effector/BlurLaneGroup.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace blur {

Lanes widestLanes()
{
#if defined(__x86_64__)
    static const Lanes widest = __builtin_cpu_supports("avx512f")  ? Lanes::Avx512
                                : __builtin_cpu_supports("avx2") ? Lanes::Avx2
                                                                 : Lanes::None;
    return widest;
#else
    return Lanes::None;
#endif
}

int groupPixels(Lanes lanes)
{
    switch (lanes) {
    case Lanes::Avx2: return 2;
    case Lanes::Avx512: return 4;
    case Lanes::None: break;
    }
    return 1;
}

#if defined(__x86_64__)

// Each instruction set's copy of the body lives in its own namespace, every
// function of it compiled for that set alone, so that no code of a wider
// set can end up where a narrower processor runs it.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
namespace {
constexpr int kPixels = 2;
using Vec = __m256i;
inline Vec zero() { return _mm256_setzero_si256(); }
inline Vec load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline Vec add(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
inline Vec sub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
inline void store(uint32_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
#include "Effector/BlurLaneGroupBody.h"
} // namespace
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
namespace {
constexpr int kPixels = 4;
using Vec = __m512i;
inline Vec zero() { return _mm512_setzero_si512(); }
inline Vec load(const uint32_t* p) { return _mm512_loadu_si512(p); }
inline Vec add(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
inline Vec sub(Vec a, Vec b) { return _mm512_sub_epi32(a, b); }
inline void store(uint32_t* p, Vec v) { _mm512_storeu_si512(p, v); }
#include "Effector/BlurLaneGroupBody.h"
} // namespace
} // namespace avx512
#pragma GCC pop_options

unsigned groupAverages(Lanes lanes, const Group& group, uchar* out)
{
    if (lanes == Lanes::Avx512)
        return avx512::averages(group, out);
    CV_Assert(lanes == Lanes::Avx2);
    return avx2::averages(group, out);
}

void fullSumsGroup(Lanes lanes, const BlurByDepthFilter::Run* runs, size_t runCount, const RowTables& tables,
                   int paddedX, int paddedY, int32_t* sums)
{
    if (lanes == Lanes::Avx512) {
        avx512::fullSums(runs, runCount, tables, paddedX, paddedY, sums);
        return;
    }
    CV_Assert(lanes == Lanes::Avx2);
    avx2::fullSums(runs, runCount, tables, paddedX, paddedY, sums);
}

#else

unsigned groupAverages(Lanes, const Group&, uchar*)
{
    CV_Error(cv::Error::StsNotImplemented, "no lane groups on this processor");
}

void fullSumsGroup(Lanes, const BlurByDepthFilter::Run*, size_t, const RowTables&, int, int, int32_t*)
{
    CV_Error(cv::Error::StsNotImplemented, "no lane groups on this processor");
}

#endif

} // namespace blur
