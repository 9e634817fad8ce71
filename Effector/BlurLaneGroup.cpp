/*
 * Computes the kernel-weighted averages and the full-strength blur stretches of the depth blur,
 * with one, two or four pixels per vector. One shared body header is included in three namespaces,
 * and each namespace first defines the same primitives: a vector of per-pixel channel sums, the
 * difference of two row-table entries, 16-bit chunks widened into 32-bit accumulators, and the
 * rounding of blocks of sums to bytes. widestLanes detects the widest instruction set the
 * processor runs, and groupAverages and fullBlurStretch send each call to the copy the caller's
 * lanes select. The vector rounding repeats the Averager's steps, so every width gives the same
 * bytes.
 */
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
    // The choice is made once, on the first call, and kept in a function-local static. AVX-512 is
    // chosen only when the byte-and-word extension is present too, because the copies use 16-bit
    // vector arithmetic.
    static const Lanes widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? Lanes::Avx512
                                : __builtin_cpu_supports("avx2")                                        ? Lanes::Avx2
                                                                                                        : Lanes::None;
    return widest;
#else
    return Lanes::None;
#endif
}

// Pixels per lane group, equal to kPixels of the copy these lanes select; the per-pixel pass
// groups this many neighbours of one radius.
int groupPixels(Lanes lanes)
{
    switch (lanes) {
    case Lanes::Avx2: return 2;
    case Lanes::Avx512: return 4;
    case Lanes::None: break;
    }
    return 1;
}

// One pixel at a time, in plain C++ for any processor.
namespace scalar {
namespace {
// Vec holds one pixel's four channel sums as 32-bit integers: one SSE2 register where available,
// otherwise a plain array with the same wrapping arithmetic.
constexpr int kPixels = 1;
#if defined(__SSE2__)
using Vec = __m128i;
inline Vec zero()
{
    return _mm_setzero_si128();
}
inline Vec load(const uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline Vec add(Vec a, Vec b)
{
    return _mm_add_epi32(a, b);
}
inline Vec sub(Vec a, Vec b)
{
    return _mm_sub_epi32(a, b);
}
inline void store(uint32_t* p, Vec v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#else
struct Vec {
    uint32_t v[4];
};
inline Vec zero()
{
    return Vec{};
}
inline Vec load(const uint32_t* p)
{
    return Vec{{p[0], p[1], p[2], p[3]}};
}
inline Vec add(Vec a, Vec b)
{
    return Vec{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Vec sub(Vec a, Vec b)
{
    return Vec{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline void store(uint32_t* p, Vec v)
{
    std::copy(v.v, v.v + 4, p);
}
#endif
// Adds hi minus lo, two four-channel table entries, to the accumulator; the pixel index is unused
// with one pixel. Unsigned 32-bit subtraction wraps, so the difference is exact whenever the true
// one fits in 32 bits.
inline void addPixel(Vec& acc, const uint32_t* hi, const uint32_t* lo, int)
{
    acc = add(acc, sub(load(hi), load(lo)));
}
inline void addToAll(Vec& acc, const uint32_t* hi, const uint32_t* lo)
{
    addPixel(acc, hi, lo, 0);
}
// A chunk is kChunk pixels of four byte channels. Here it is one pixel held in int32, while the
// vector copies keep chunks in 16 bits and widen them into the 32-bit Wide.
constexpr int kChunk = 1;
struct Chunk {
    int32_t v[4];
};
using Wide = Chunk;
inline Chunk zeroChunk()
{
    return Chunk{};
}
inline Chunk loadChunk(const uchar* p)
{
    return Chunk{{p[0], p[1], p[2], p[3]}};
}
inline Chunk addChunk(Chunk a, Chunk b)
{
    return Chunk{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Chunk subChunk(Chunk a, Chunk b)
{
    return Chunk{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline Wide zeroWide()
{
    return Wide{};
}
inline Wide addWide(Wide a, Chunk b)
{
    return addChunk(a, b);
}
inline void storeWide(int32_t* p, Wide v)
{
    std::copy(v.v, v.v + 4, p);
}
// Rounds n sums to bytes one at a time with the Averager; the vector copies do blocks and use this
// for their tail.
inline void averageAll(const int32_t* sums, int n, const Averager& average, uchar* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = average(sums[i]);
}
#include "Effector/BlurLaneGroupBody.h"
} // namespace
} // namespace scalar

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
inline Vec zero()
{
    return _mm256_setzero_si256();
}
inline Vec load(const uint32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline Vec add(Vec a, Vec b)
{
    return _mm256_add_epi32(a, b);
}
inline Vec sub(Vec a, Vec b)
{
    return _mm256_sub_epi32(a, b);
}
inline void store(uint32_t* p, Vec v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline void addPixel(Vec& acc, const uint32_t* hi, const uint32_t* lo, int p)
{
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)));
    // The mask keeps d in pixel p's 128-bit half only. _mm256_set_epi64x lists the highest element
    // first, so for p = 0 the low half gets p - 1 = -1 (all ones) and the high half -p = 0, and
    // for p = 1 the reverse.
    const __m256i half = _mm256_set_epi64x(-int64_t(p), -int64_t(p), int64_t(p) - 1, int64_t(p) - 1);
    acc = _mm256_add_epi32(acc, _mm256_and_si256(_mm256_broadcastsi128_si256(d), half));
}
inline void addToAll(Vec& acc, const uint32_t* hi, const uint32_t* lo)
{
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)));
    // The one difference goes into both pixels' halves at once.
    acc = _mm256_add_epi32(acc, _mm256_broadcastsi128_si256(d));
}
constexpr int kChunk = 4;
using Chunk = __m256i;
struct Wide {
    __m256i lo, hi;
};
inline Chunk zeroChunk()
{
    return _mm256_setzero_si256();
}
inline Chunk loadChunk(const uchar* p)
{
    // Widens 16 bytes (four pixels of four channels) to words. Sums and differences of chunks stay
    // in 16 bits until addWide sign-extends them, so negative differences survive the widening.
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline Chunk addChunk(Chunk a, Chunk b)
{
    return _mm256_add_epi16(a, b);
}
inline Chunk subChunk(Chunk a, Chunk b)
{
    return _mm256_sub_epi16(a, b);
}
inline Wide zeroWide()
{
    return Wide{_mm256_setzero_si256(), _mm256_setzero_si256()};
}
inline Wide addWide(Wide a, Chunk b)
{
    return Wide{_mm256_add_epi32(a.lo, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(b))),
                _mm256_add_epi32(a.hi, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(b, 1)))};
}
inline void storeWide(int32_t* p, Wide v)
{
    // The sixteen 32-bit sums go out in pixel order: lo holds the chunk's first eight words, hi
    // the last eight.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8), v.hi);
}
// Averager's steps eight sums at a time: a float quotient (sums are below
// 2^27, so it is off by at most one), corrected by the remainder, then
// rounded half to even.
inline __m256i averages8(__m256i s, __m256 inverse, __m256i count)
{
    const __m256i one = _mm256_set1_epi32(1);
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s), inverse));
    // r is the remainder of the float estimate. A negative r means q was one too high, and r >=
    // count means q was one too low; after the corrections r lies in [0, count).
    __m256i r = _mm256_sub_epi32(s, _mm256_mullo_epi32(q, count));
    const __m256i low = _mm256_cmpgt_epi32(_mm256_setzero_si256(), r);
    q = _mm256_add_epi32(q, low); // -1 where low
    r = _mm256_add_epi32(r, _mm256_and_si256(low, count));
    // AVX2 has only a greater-than compare for 32-bit integers, so r >= count is tested as r >
    // count - 1. Compare masks are -1 where true, so subtracting one adds 1 to q.
    const __m256i high = _mm256_cmpgt_epi32(r, _mm256_sub_epi32(count, one));
    q = _mm256_sub_epi32(q, high);
    r = _mm256_sub_epi32(r, _mm256_and_si256(high, count));
    const __m256i twice = _mm256_add_epi32(r, r);
    // Rounds up above half, and at exactly half only when q is odd. With count 10, s = 25 gives q
    // = 2 and r = 5: 2r equals count and q is even, so the result stays 2. s = 35 gives q = 3 and
    // r = 5, which rounds to 4.
    const __m256i up = _mm256_or_si256(
        _mm256_cmpgt_epi32(twice, count),
        _mm256_and_si256(_mm256_cmpeq_epi32(twice, count), _mm256_cmpeq_epi32(_mm256_and_si256(q, one), one)));
    return _mm256_sub_epi32(q, up);
}
inline void averageAll(const int32_t* sums, int n, const Averager& average, uchar* out)
{
    const __m256 inverse = _mm256_set1_ps(1.0f / float(average.count()));
    const __m256i count = _mm256_set1_epi32(average.count());
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i q = averages8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i)), inverse, count);
        // Both packs saturate unsigned, 32 to 16 and then 16 to 8 bits. Only the low eight bytes,
        // the eight averages in order, are stored.
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    for (; i < n; ++i)
        out[i] = average(sums[i]);
}
#include "Effector/BlurLaneGroupBody.h"
} // namespace
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
namespace avx512 {
namespace {
constexpr int kPixels = 4;
using Vec = __m512i;
inline Vec zero()
{
    return _mm512_setzero_si512();
}
inline Vec load(const uint32_t* p)
{
    return _mm512_loadu_si512(p);
}
inline Vec add(Vec a, Vec b)
{
    return _mm512_add_epi32(a, b);
}
inline Vec sub(Vec a, Vec b)
{
    return _mm512_sub_epi32(a, b);
}
inline void store(uint32_t* p, Vec v)
{
    _mm512_storeu_si512(p, v);
}
inline void addPixel(Vec& acc, const uint32_t* hi, const uint32_t* lo, int p)
{
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)));
    // The mask 0xf << 4p enables the four 32-bit lanes of pixel p (lanes 8 to 11 for p = 2). The
    // broadcast copies d into every 128-bit lane, so only the enabled lanes take it.
    acc = _mm512_mask_add_epi32(acc, __mmask16(0xfu << (4 * p)), acc, _mm512_maskz_broadcast_i32x4(~__mmask16(0), d));
}
inline void addToAll(Vec& acc, const uint32_t* hi, const uint32_t* lo)
{
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)));
    acc = _mm512_add_epi32(acc, _mm512_maskz_broadcast_i32x4(~__mmask16(0), d));
}
constexpr int kChunk = 8;
using Chunk = __m512i;
struct Wide {
    __m512i lo, hi;
};
inline Chunk zeroChunk()
{
    return _mm512_setzero_si512();
}
// The zero-masked forms throughout: the plain ones start from an undefined
// vector, which GCC 12 takes for an uninitialised read.
inline Chunk loadChunk(const uchar* p)
{
    // Reads 32 bytes (eight pixels) and widens them to 32 words.
    return _mm512_maskz_cvtepu8_epi16(~__mmask32(0), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
inline Chunk addChunk(Chunk a, Chunk b)
{
    return _mm512_add_epi16(a, b);
}
inline Chunk subChunk(Chunk a, Chunk b)
{
    return _mm512_sub_epi16(a, b);
}
inline Wide zeroWide()
{
    return Wide{_mm512_setzero_si512(), _mm512_setzero_si512()};
}
inline Wide addWide(Wide a, Chunk b)
{
    const __mmask16 all = ~__mmask16(0);
    // Splits the 32 words into two halves of sixteen and sign-extends each half into its own
    // 32-bit accumulator.
    return Wide{
        _mm512_add_epi32(a.lo, _mm512_maskz_cvtepi16_epi32(all, _mm512_maskz_extracti64x4_epi64(__mmask8(0xf), b, 0))),
        _mm512_add_epi32(a.hi, _mm512_maskz_cvtepi16_epi32(all, _mm512_maskz_extracti64x4_epi64(__mmask8(0xf), b, 1)))};
}
inline void storeWide(int32_t* p, Wide v)
{
    _mm512_storeu_si512(p, v.lo);
    _mm512_storeu_si512(p + 16, v.hi);
}
// As in the AVX2 copy, sixteen sums at a time.
inline void averageAll(const int32_t* sums, int n, const Averager& average, uchar* out)
{
    const __m512 inverse = _mm512_set1_ps(1.0f / float(average.count()));
    const __m512i count = _mm512_set1_epi32(average.count());
    const __m512i one = _mm512_set1_epi32(1);
    const __mmask16 all = ~__mmask16(0);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i s = _mm512_loadu_si512(sums + i);
        __m512i q = _mm512_maskz_cvttps_epi32(all, _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(all, s), inverse));
        __m512i r = _mm512_sub_epi32(s, _mm512_mullo_epi32(q, count));
        const __mmask16 low = _mm512_cmplt_epi32_mask(r, _mm512_setzero_si512());
        q = _mm512_mask_sub_epi32(q, low, q, one);
        r = _mm512_mask_add_epi32(r, low, r, count);
        // AVX-512 compares straight into masks, so the corrections add and subtract 1 only in the
        // flagged lanes.
        const __mmask16 high = _mm512_cmpge_epi32_mask(r, count);
        q = _mm512_mask_add_epi32(q, high, q, one);
        r = _mm512_mask_sub_epi32(r, high, r, count);
        const __m512i twice = _mm512_add_epi32(r, r);
        // _mm512_test_epi32_mask(q, one) is set where q is odd, which makes a tie round to even.
        const __mmask16 up = _mm512_cmpgt_epi32_mask(twice, count) |
                             (_mm512_cmpeq_epi32_mask(twice, count) & _mm512_test_epi32_mask(q, one));
        q = _mm512_mask_add_epi32(q, up, q, one);
        // Narrows sixteen quotients to bytes with unsigned saturation.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_maskz_cvtusepi32_epi8(all, q));
    }
    for (; i < n; ++i)
        out[i] = average(sums[i]);
}
#include "Effector/BlurLaneGroupBody.h"
} // namespace
} // namespace avx512
#pragma GCC pop_options

#endif

// Sends the group to the copy that lanes selects. lanes must be no wider than widestLanes(), which
// setVectorLanes keeps by clamping, because the wider copy is entered unchecked. On other
// architectures every value goes to the scalar copy. As the per-pixel pass reads the result, bit p
// flags a group pixel whose total weight was 0.
unsigned groupAverages(Lanes lanes, const Group& group, uchar* out)
{
#if defined(__x86_64__)
    if (lanes == Lanes::Avx512)
        return avx512::averages(group, out);
    if (lanes == Lanes::Avx2)
        return avx2::averages(group, out);
#endif
    return scalar::averages(group, out);
}

// The same dispatch for columns [x0, x1) of row y, which keep the full-strength blur; out points
// at pixel x0's four channels.
void fullBlurStretch(Lanes lanes, const FullBlur& blur, int y, int x0, int x1, uchar* out)
{
#if defined(__x86_64__)
    if (lanes == Lanes::Avx512)
        return avx512::fullBlurStretch(blur, y, x0, x1, out);
    if (lanes == Lanes::Avx2)
        return avx2::fullBlurStretch(blur, y, x0, x1, out);
#endif
    scalar::fullBlurStretch(blur, y, x0, x1, out);
}

} // namespace blur
