/*
 * Checks the kernel builders and BlurByDepthFilter against a reference implementation in blurref.
 * runFilter builds a filter for a source and settings, pins its vector lanes and runs it once.
 * expectMatchesEveryPath first holds the one-pixel path to the reference within a one-level
 * tolerance, then holds each wider lane width the processor has to that one-pixel output bit for
 * bit. A parameter table, and hand-made depth maps of flat planes, gradients and feathered edges,
 * drive these comparisons. Further tests pin down full-blur exactness, thread-count independence,
 * bokeh stamps, input assertions, progress reports and the timing log line.
 */
#include "Effector/BlurByDepthFilter.h"

#include "Effector/EffectorCallback.h"
#include "platform/SystemLog.h"
#include "tests/support/BlurReference.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- kernels

std::vector<cv::Point> onesOf(const cv::Mat& kernel)
{
    // cv::findNonZero lists the ones as (column, row) in row-major scan order, so a caller that
    // needs another order has to sort the result.
    std::vector<cv::Point> points;
    cv::findNonZero(kernel, points);
    return points;
}

// The angle 181 and KernelKind(7) are rejected at size 5 (see AssertsTheAngleAndTheKind). At size
// 1 they must still give a lone 1 with count 1, and no exception.
TEST(KernelTest, SizeOneIsASingleOneWhateverTheKindAndAngle)
{
    const struct {
        KernelKind kind;
        int sidesOrAngle;
    } cases[] = {{kLensKernel, 0},    {kLensKernel, 4},     {kLensKernel, 8},     {kMotionKernel, 0},
                 {kMotionKernel, 90}, {kMotionKernel, 135}, {kMotionKernel, 181}, {KernelKind(7), 0}};
    for (const auto& c : cases) {
        // Starting at -1 makes a call that never writes the count fail the check for 1.
        int count = -1;
        const cv::Mat k = createKernel(c.kind, 1, c.sidesOrAngle, &count);
        ASSERT_EQ(k.size(), cv::Size(1, 1));
        EXPECT_EQ(k.type(), CV_8UC1);
        EXPECT_EQ(k.at<uchar>(0, 0), 1) << c.kind << "/" << c.sidesOrAngle;
        EXPECT_EQ(count, 1);
    }
}

// The disc of size 3 is the 2 x 2 block at the lower right, with 4 ones, and not a cross centred
// on element (1, 1).
TEST(KernelTest, DiscOfSizeThreeIsTheLowerRightBlock)
{
    int count = 0;
    const cv::Mat k = createKernel(kLensKernel, 3, 0, &count);
    const cv::Mat expected = (cv::Mat_<uchar>(3, 3) << 0, 0, 0, 0, 1, 1, 0, 1, 1);
    EXPECT_EQ(fixtures::firstDifference(k, expected), "");
    EXPECT_EQ(count, 4);
}

// Angles 0 and 180 both give the middle row. Because rows grow downward, 45 degrees runs from (0,
// 4) up to (4, 0), and 90 degrees gives column 2.
TEST(KernelTest, MotionLinesOfSizeFive)
{
    const struct {
        int angle;
        std::vector<cv::Point> ones; // (column, row), column order
    } cases[] = {
        {0, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {180, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {45, {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}}}, // bottom-left to top-right
        {90, {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}}},
    };
    for (const auto& c : cases) {
        int count = 0;
        const cv::Mat k = createKernel(kMotionKernel, 5, c.angle, &count);
        std::vector<cv::Point> ones = onesOf(k);
        // Sorting by column, then row, makes the comparison independent of findNonZero's row-major
        // order; at 45 degrees that order would list (4, 0) first.
        std::sort(ones.begin(), ones.end(),
                  [](cv::Point a, cv::Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
        EXPECT_EQ(ones, c.ones) << "angle " << c.angle;
        EXPECT_EQ(count, 5);
    }
}

// Every angle except 90 has to put exactly one element in each column, so the count equals the
// size. Across each line, rows must not rise against the angle's direction.
TEST(KernelTest, MotionLinesHaveOneElementPerColumnAndTurnWithTheAngle)
{
    for (int size : {3, 9, 21}) {
        for (int angle = 0; angle <= 180; ++angle) {
            // At 90 degrees the line is vertical, so one column holds all the ones.
            if (angle == 90)
                continue;
            int count = 0;
            const cv::Mat k = createKernel(kMotionKernel, size, angle, &count);
            EXPECT_EQ(count, size);
            EXPECT_EQ(cv::countNonZero(k), size) << size << " " << angle;
            int previous = -1;
            for (int f = 0; f < size; ++f) {
                cv::Mat column = k.col(f);
                ASSERT_EQ(cv::countNonZero(column), 1) << size << " " << angle << " column " << f;
                cv::Point at;
                // The column holds a single nonzero element, so the location of its maximum gives
                // that element's row in at.y.
                cv::minMaxLoc(column, nullptr, nullptr, nullptr, &at);
                // Rows grow downward: rising lines (below 90) climb, falling ones descend.
                if (f > 0 && angle > 0 && angle < 90) {
                    // The check is non-strict: a shallow line may stay on the same row across
                    // several columns.
                    EXPECT_LE(at.y, previous) << size << " " << angle;
                }
                if (f > 0 && angle > 90 && angle < 180) {
                    EXPECT_GE(at.y, previous) << size << " " << angle;
                }
                previous = at.y;
            }
        }
    }
}

// The element nearest to the point at distance rho and angle theta (degrees,
// y downward) from the kernel's centre, which lies at size / 2 in float.
uchar elementAt(const cv::Mat& k, double rho, double thetaDeg)
{
    // For size 61, c = 30.5. Tracing rho 27 at theta 0 gives j = floor(30.5 + 27 + 0.5) = 58 and i
    // = floor(30.5 + 0.5) = 31. A positive sine moves the point down the rows.
    const double c = k.rows * 0.5;
    const double t = thetaDeg * CV_PI / 180.0;
    // Element (i, j) covers the centre coordinates [i - c, i - c + 1).
    const int j = int(std::floor(c + rho * std::cos(t) + 0.5));
    const int i = int(std::floor(c + rho * std::sin(t) + 0.5));
    return k.at<uchar>(i, j);
}

// Vertex v lies at -20 + v x 360 / n degrees. The point at 0.9 r along a vertex must be inside the
// kernel. The point half-way between two vertices is the edge midpoint, and for n up to 8 it lies
// at most cos 22.5° ≈ 0.924 r from the centre, so the point at 0.95 r there must be outside.
TEST(KernelTest, PolygonVerticesStartAtMinusTwentyDegrees)
{
    // Size 61 gives radius 30 around the centre 30.5 used by elementAt.
    const int size = 61, r = 30;
    for (int n : {4, 5, 6, 8}) {
        const cv::Mat k = createKernel(kLensKernel, size, n, nullptr);
        for (int v = 0; v < n; ++v) {
            const double vertex = -20.0 + v * 360.0 / n;
            EXPECT_EQ(elementAt(k, 0.9 * r, vertex), 1) << n << " sides, vertex " << vertex;
            EXPECT_EQ(elementAt(k, 0.95 * r, vertex + 180.0 / n), 0) << n << " sides, edge after " << vertex;
        }
    }
    // An unrotated square would reach 0.9 r along the diagonals.
    const cv::Mat square = createKernel(kLensKernel, size, 4, nullptr);
    // The square's vertices lie at -20, 70, 160 and 250 degrees. Its edge midpoint is at 25
    // degrees, so along 45 degrees the edge is about 0.707 r / cos 20° ≈ 0.75 r away and 0.9 r
    // falls outside. The point at 70 degrees is a vertex, so 0.9 r there is inside.
    EXPECT_EQ(elementAt(square, 0.9 * r, 45.0), 0);
    EXPECT_EQ(elementAt(square, 0.9 * r, 70.0), 1);
}

// Zero sides is the disc itself. Every polygon must stay inside the disc of the same size, hold
// only the values 0 and 1, and report a count equal to its ones.
TEST(KernelTest, PolygonsLieInsideTheDiscAndCountTheirOnes)
{
    for (int size : {5, 11, 25, 41}) {
        const cv::Mat disc = createKernel(kLensKernel, size, 0, nullptr);
        for (int n : {0, 4, 5, 6, 8}) {
            int count = -1;
            const cv::Mat k = createKernel(kLensKernel, size, n, &count);
            EXPECT_EQ(count, cv::countNonZero(k));
            // On 8-bit data, ~disc turns 1 into 254 and 0 into 255. A 1 in k therefore survives
            // the AND only where the disc is 0. This relies on the 0/1 values checked just after.
            EXPECT_EQ(cv::countNonZero(k & ~disc), 0) << size << " " << n;
            double maxValue = 0;
            cv::minMaxLoc(k, nullptr, &maxValue);
            EXPECT_EQ(maxValue, 1.0);
        }
    }
}

// The set has radius + 1 entries, and entry i equals createKernel of size 2i + 1. Radius 0
// therefore gives one 1 x 1 kernel.
TEST(KernelTest, KernelSetHoldsOneKernelPerRadius)
{
    const struct {
        KernelKind kind;
        int radius, sidesOrAngle;
    } cases[] = {{kLensKernel, 0, 0}, {kLensKernel, 7, 6}, {kMotionKernel, 5, 8}};
    for (const auto& c : cases) {
        const std::vector<cv::Mat> set = buildKernelSet(c.kind, c.radius, c.sidesOrAngle);
        ASSERT_EQ(set.size(), size_t(c.radius + 1));
        for (int i = 0; i <= c.radius; ++i)
            EXPECT_EQ(fixtures::firstDifference(set[size_t(i)], createKernel(c.kind, 2 * i + 1, c.sidesOrAngle)), "");
    }
}

// e.err holds the text of the failed condition. A kind other than lens or motion fails an
// assertion whose text is just "0". Motion angles are accepted from 0 to 180 inclusive.
TEST(KernelTest, AssertsTheAngleAndTheKind)
{
    const struct {
        KernelKind kind;
        int sidesOrAngle;
        const char* message;
    } cases[] = {{kMotionKernel, -1, "0 <= sidesOrAngle && sidesOrAngle <= 180"},
                 {kMotionKernel, 181, "0 <= sidesOrAngle && sidesOrAngle <= 180"},
                 {KernelKind(2), 0, "0"},
                 {KernelKind(-1), 4, "0"}};
    for (const auto& c : cases) {
        try {
            createKernel(c.kind, 5, c.sidesOrAngle);
            // Reached only when createKernel returns normally; a failed assertion jumps to the
            // catch below.
            ADD_FAILURE() << "no assertion for " << c.kind << "/" << c.sidesOrAngle;
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.err, c.message);
        }
    }
}

// ------------------------------------------------------------ the filter

using Lanes = BlurByDepthFilter::VectorLanes;

// The default lanes are the widest the processor runs, so tests that name no lanes use the fastest
// path. dst starts empty, so run has to allocate it.
cv::Mat runFilter(const cv::Mat& source, const cv::Mat& depth, int focus, const blurref::Settings& s,
                  EffectorCallback* callback = nullptr, Lanes lanes = BlurByDepthFilter::widestVectorLanes())
{
    BlurByDepthFilter filter(source, s);
    filter.setVectorLanes(lanes);
    cv::Mat dst;
    filter.run(depth, focus, dst, callback);
    return dst;
}

// How far an output strays from the reference.
struct Difference {
    int channels = 0;   // channels that differ
    int fractional = 0; // of them, in pixels with a fractional weight
    int largest = 0;    // the largest difference of one channel
};

// Identical wherever every neighbour of the pixel's own weighted average
// weighs 0 or 1. Elsewhere the value may differ by one level on at most 0.1
// percent of the channels: where the pixel kept the full-strength blur (an
// exact integer average against the library's float convolution, whose ties
// of the rounding go either way), and where some neighbour weighs a fraction
// (the filter takes the exact quotient of integer sums, the reference a float
// sum that rounds at every step and can land on the other side of a whole
// number).
Difference expectMatchesReference(const cv::Mat& actual, const blurref::Result& ref)
{
    Difference difference;
    EXPECT_EQ(actual.size(), ref.image.size());
    EXPECT_EQ(actual.type(), CV_8UC4);
    // On a size or type mismatch the function returns zero counts after the failures above,
    // because the per-pixel reads below would go out of range.
    if (actual.size() != ref.image.size() || actual.type() != CV_8UC4)
        return difference;
    // Only the first out-of-tolerance channel is reported, so a broken run gives one message,
    // while the counts still cover every channel.
    bool reported = false;
    for (int y = 0; y < actual.rows; ++y) {
        for (int x = 0; x < actual.cols; ++x) {
            const cv::Vec4b a = actual.at<cv::Vec4b>(y, x), b = ref.image.at<cv::Vec4b>(y, x);
            const bool full = ref.keptFullBlur.at<uchar>(y, x) != 0;
            const bool partial = ref.partialWeights.at<uchar>(y, x) != 0;
            for (int c = 0; c < 4; ++c) {
                if (a[c] == b[c])
                    continue;
                ++difference.channels;
                difference.fractional += partial && !full;
                difference.largest = std::max(difference.largest, std::abs(a[c] - b[c]));
                // The only tolerated difference is exactly one level at a pixel marked as full
                // blur or as having fractional weights. Any other difference is a failure.
                if (!reported && !((full || partial) && std::abs(a[c] - b[c]) == 1)) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << int(a[c]) << " vs "
                                  << int(b[c])
                                  << (full      ? " (full blur)"
                                      : partial ? " (fractional weights)"
                                                : "");
                    reported = true;
                }
            }
        }
    }
    // Up to 0.1 percent of the channels may differ. For 37 x 29 = 1073 pixels that is 4292
    // channels, so at most 4 may differ.
    EXPECT_LE(difference.channels, int(actual.total()) * 4 / 1000) << difference.channels << " channels differ";
    return difference;
}

// Every vector width this processor runs, and the one-pixel path, match the
// reference, and each other bit for bit. Returns the one-pixel path's
// difference from the reference.
Difference expectMatchesEveryPath(const cv::Mat& source, const cv::Mat& depth, int focus, const blurref::Settings& s,
                                  const blurref::Result& ref)
{
    // The one-pixel output is the baseline. The vector paths must equal it exactly, not merely
    // come within the reference tolerance.
    const cv::Mat onePixel = runFilter(source, depth, focus, s, nullptr, Lanes::None);
    Difference difference;
    {
        SCOPED_TRACE("one pixel at a time");
        difference = expectMatchesReference(onePixel, ref);
    }
    for (Lanes lanes : {Lanes::Avx2, Lanes::Avx512}) {
        // The enum values are compared in order, so lane widths beyond the processor's widest are
        // skipped. Without AVX-512, only AVX2 is compared.
        if (lanes > BlurByDepthFilter::widestVectorLanes())
            continue;
        SCOPED_TRACE(lanes == Lanes::Avx2 ? "AVX2 lanes" : "AVX-512 lanes");
        EXPECT_EQ(fixtures::firstDifference(runFilter(source, depth, focus, s, nullptr, lanes), onePixel), "");
    }
    return difference;
}

enum class DepthKind { Random, Blocks, Smooth, Flat };
enum class ImageKind { Random, Bright };

cv::Mat makeDepth(DepthKind kind, cv::Size size, uint64_t seed)
{
    switch (kind) {
    case DepthKind::Random: return fixtures::randomDepth(size.width, size.height, seed);
    case DepthKind::Blocks: return fixtures::blockDepth(size.width, size.height, seed);
    // Blurring the blocks 7 x 7 turns their sharp edges into ramps, so neighbouring pixels take
    // many different radii.
    case DepthKind::Smooth: {
        cv::Mat d = fixtures::blockDepth(size.width, size.height, seed);
        cv::GaussianBlur(d, d, cv::Size(7, 7), 0, 0);
        return d;
    }
    case DepthKind::Flat: break;
    }
    // Flat, and any value the switch does not return for, gives an all-zero depth map: everything
    // at the farthest depth.
    return cv::Mat(size, CV_8UC1, cv::Scalar(0));
}

cv::Mat makeImage(ImageKind kind, cv::Size size, uint64_t seed)
{
    cv::Mat image = fixtures::randomImage(size.width, size.height, seed);
    // With values from 153 to 255, channels above the table's bokeh thresholds of 200 and 229 are
    // common.
    if (kind == ImageKind::Bright)
        image.convertTo(image, CV_8UC4, 0.4, 153); // 153..255, alpha stays 255
    return image;
}

struct ExactCase {
    blurref::Settings settings;
    int focus;
    DepthKind depth;
    ImageKind image;
    cv::Size size;
};

// A single counter i runs over all 103 cases (65 lens, 36 motion, 2 extra). It cycles the
// threshold by i % 3, the focus by i % 5, the depth by i % 3 and the size by i % 2. For example, i
// = 3 is the lens disc at R 3 with threshold -1, sharpen (3 / 2) % 2 = 1, focus 140, random depth,
// a bright image and size 64 x 48.
std::vector<ExactCase> exactCases()
{
    const int focuses[] = {0, 85, 255, 140, 37};
    const DepthKind depths[] = {DepthKind::Random, DepthKind::Blocks, DepthKind::Smooth};
    const int thresholds[] = {-1, 200, 229};
    const cv::Size sizes[] = {{37, 29}, {64, 48}};
    std::vector<ExactCase> cases;
    int i = 0;
    for (int sides : {0, 4, 5, 6, 8}) {
        for (int R = 0; R <= 12; ++R, ++i) {
            cases.push_back({{kLensKernel, R, sides, thresholds[i % 3], (i / 2) % 2},
                             focuses[i % 5],
                             depths[i % 3],
                             i % 4 == 3 ? ImageKind::Bright : ImageKind::Random,
                             sizes[i % 2]});
        }
    }
    // The angles include the neighbours 63 and 64, the vertical 90, and both ends of the range, 0
    // and 180.
    for (int angle : {0, 8, 30, 45, 63, 64, 80, 90, 100, 135, 179, 180}) {
        for (int R : {1, 4, 9}) {
            cases.push_back({{kMotionKernel, R, angle, thresholds[i % 3], i % 2},
                             focuses[i % 5],
                             depths[i % 3],
                             i % 4 == 1 ? ImageKind::Bright : ImageKind::Random,
                             sizes[i % 2]});
            ++i;
        }
    }
    // Large blocks leave whole regions at the maximum radius.
    cases.push_back({{kLensKernel, 12, 0, 229, 1}, 255, DepthKind::Flat, ImageKind::Bright, {64, 48}});
    // Focus 0 on bright blocks with a hexagon and threshold 200: the blocks farthest from the
    // focus are blurred most and stamped.
    cases.push_back({{kLensKernel, 6, 6, 200, 0}, 0, DepthKind::Blocks, ImageKind::Bright, {64, 48}});
    return cases;
}

// Case 3 is named "3_lens0_R3_Toff_sharp_f140_random_bright_64x48". No field printed here is
// negative, so the name holds only letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<ExactCase>& info)
{
    const ExactCase& c = info.param;
    const char* depth[] = {"random", "blocks", "smooth", "flat"};
    return std::to_string(info.index) + "_" + (c.settings.kind == kLensKernel ? "lens" : "motion") +
           std::to_string(c.settings.sidesOrAngle) + "_R" + std::to_string(c.settings.maxRadius) + "_T" +
           (c.settings.bokehThreshold < 0 ? std::string("off") : std::to_string(c.settings.bokehThreshold)) +
           (c.settings.sharpen ? "_sharp" : "") + "_f" + std::to_string(c.focus) + "_" + depth[int(c.depth)] +
           (c.image == ImageKind::Bright ? "_bright" : "") + "_" + std::to_string(c.size.width) + "x" +
           std::to_string(c.size.height);
}

// An empty fixture, needed only so that TEST_P can take its parameter from the ExactCase table.
class BlurExactnessTest : public testing::TestWithParam<ExactCase> {};

TEST_P(BlurExactnessTest, MatchesTheReference)
{
    const ExactCase& c = GetParam();
    // The seed depends only on the radius and the sides or angle. R 3 with 0 sides gives 1051 for
    // the image and 1052 for the depth, so cases that agree on both share their pictures.
    const uint64_t seed = 1000 + uint64_t(c.settings.maxRadius) * 17 + uint64_t(c.settings.sidesOrAngle);
    const cv::Mat source = makeImage(c.image, c.size, seed);
    cv::Mat depth = makeDepth(c.depth, c.size, seed + 1);
    // For 64 x 48 the block is Rect(32, 16, 21, 16) at depth 255 on the zero map.
    if (c.depth == DepthKind::Flat) // one big block: a maximum-radius interior
        depth(cv::Rect(c.size.width / 2, c.size.height / 3, c.size.width / 3, c.size.height / 3)).setTo(255);
    // The reference is computed once and reused for every lane width.
    const blurref::Result ref = blurref::blurByDepth(source, depth, c.focus, c.settings);
    const Difference difference = expectMatchesEveryPath(source, depth, c.focus, c.settings, ref);
    // For the record (--gtest_output): how close the exact sums came.
    RecordProperty("channels", int(source.total()) * 4);
    RecordProperty("differing", difference.channels);
    RecordProperty("fractional", difference.fractional);
    RecordProperty("largest", difference.largest);
}

INSTANTIATE_TEST_SUITE_P(Table, BlurExactnessTest, testing::ValuesIn(exactCases()), caseName);

// Where the exact quotient is a whole number, the float loop's sum can land
// just below it and truncate a level lower; such pixels are done again the
// float loop's way. On this case of the table ten channels differed.
TEST(BlurByDepthFilterTest, WholeQuotientsMatchTheFloatLoop)
{
    // Seed 1113 = 1000 + 4 x 17 + 45, the table's seed for the motion line at 45 degrees with R 4.
    // Here every path must equal the reference exactly, with no one-level tolerance.
    const blurref::Settings s{kMotionKernel, 4, 45, -1, 1};
    const cv::Mat source = makeImage(ImageKind::Random, {64, 48}, 1113);
    const cv::Mat depth = makeDepth(DepthKind::Random, {64, 48}, 1114);
    const cv::Mat expected = blurref::blurByDepth(source, depth, 0, s).image;
    for (Lanes lanes : {Lanes::None, Lanes::Avx2, Lanes::Avx512}) {
        if (lanes > BlurByDepthFilter::widestVectorLanes())
            continue;
        EXPECT_EQ(fixtures::firstDifference(runFilter(source, depth, 0, s, nullptr, lanes), expected), "")
            << "lanes " << int(lanes);
    }
}

// Like the save path: three flat planes (far, middle, near), scaled up with
// cubic interpolation and feathered, so that wide bands of many radii meet
// large regions of one radius, over more than one column tile.
cv::Mat featheredPlanes(cv::Size size)
{
    // A 75 x 21 sketch: background 0, a band at 85 in rows 11 to 15, and three rectangles at 255,
    // one of them crossing the band.
    cv::Mat small(21, 75, CV_8UC1, cv::Scalar(0));
    small(cv::Rect(0, 11, 75, 5)).setTo(85);
    small(cv::Rect(20, 6, 14, 15)).setTo(255);
    small(cv::Rect(50, 0, 9, 12)).setTo(255);
    small(cv::Rect(62, 14, 13, 7)).setTo(255);
    cv::Mat depth;
    // For 300 x 84 the sketch grows four times in each direction. Cubic interpolation, then a 7 x
    // 7 Gaussian, soften every edge into a band of intermediate depths.
    cv::resize(small, depth, size, 0, 0, cv::INTER_CUBIC);
    cv::GaussianBlur(depth, depth, cv::Size(7, 7), 0, 0);
    return depth;
}

TEST(BlurByDepthFilterTest, FeatheredPlanesMatchTheReference)
{
    const cv::Size size(300, 84);
    const cv::Mat depth = featheredPlanes(size);
    const cv::Mat source = makeImage(ImageKind::Bright, size, 21);
    const struct {
        blurref::Settings settings;
        int focus;
    } cases[] = {{{kLensKernel, 20, 0, 229, 0}, 255},   {{kLensKernel, 13, 0, -1, 0}, 255},
                 {{kLensKernel, 17, 6, 200, 1}, 85},    {{kLensKernel, 11, 8, -1, 0}, 0},
                 {{kMotionKernel, 14, 8, 229, 0}, 255}, {{kMotionKernel, 9, 120, -1, 1}, 170}};
    // The cases cover both kernel kinds, polygon and disc kernels, with and without bokeh and
    // sharpening, at focus values 0, 85, 170 and 255.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.settings.kind << " R " << c.settings.maxRadius << " sides "
                                        << c.settings.sidesOrAngle << " focus " << c.focus);
        expectMatchesEveryPath(source, depth, c.focus, c.settings,
                               blurref::blurByDepth(source, depth, c.focus, c.settings));
    }
}

// Kernels of more than 64 rows, whose vector sums are carried into 64-bit
// totals along the way, and sums of nearer neighbours past 2^31.
TEST(BlurByDepthFilterTest, LargeRadiiMatchTheReference)
{
    // Radius 40 gives 81 kernel rows, radius 70 gives 141, and radius 100 gives 201; all exceed
    // 64.
    const struct {
        blurref::Settings settings;
        int focus;
        cv::Size size;
    } cases[] = {{{kLensKernel, 40, 5, -1, 0}, 85, {120, 70}},
                 {{kLensKernel, 70, 0, 229, 0}, 0, {90, 60}},
                 {{kMotionKernel, 100, 45, -1, 1}, 255, {150, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.settings.kind << " R " << c.settings.maxRadius);
        const cv::Mat source = makeImage(ImageKind::Bright, c.size, 23);
        // A gradient from 0 to 254 seen from depth 0: nearly every neighbour
        // is nearer, with weights up to 254 / 255.
        cv::Mat depth(c.size, CV_8UC1);
        // For width 120, column 0 has depth 0 and column 119 has depth 119 x 254 / 119 = 254, so
        // no column reaches 255.
        for (int x = 0; x < c.size.width; ++x)
            depth.col(x).setTo(x * 254 / (c.size.width - 1));
        // The top-left block, a quarter of the width and half the height, sits at depth 0.
        depth(cv::Rect(0, 0, c.size.width / 4, c.size.height / 2)).setTo(0);
        expectMatchesEveryPath(source, depth, c.focus, c.settings,
                               blurref::blurByDepth(source, depth, c.focus, c.settings));
    }
    // White, seen from depth 0 amid depth 1: about 70,000 neighbours of
    // weight 254 / 255 sum to 254 x 255 x 70,000, past 2^32.
    const blurref::Settings wide{kLensKernel, 150, 0, -1, 0};
    const cv::Mat white = fixtures::flatImage(40, 30, cv::Scalar(255, 255, 255, 255));
    cv::Mat depth(30, 40, CV_8UC1, cv::Scalar(1));
    // The depth-0 block is 12 x 6 at (10, 10); focus 255 puts every pixel away from the focus.
    depth(cv::Rect(10, 10, 12, 6)).setTo(0);
    expectMatchesEveryPath(white, depth, 255, wide, blurref::blurByDepth(white, depth, 255, wide));
}

// Every pixel at the maximum radius keeps the full-strength blur: on every
// path the exact average of its kernel over the reflected border (101),
// rounded to the nearest, ties to even.
TEST(BlurByDepthFilterTest, FullBlurIsTheExactRoundedAverage)
{
    // Depth 0 with focus 255 puts every pixel at the maximum radius, as the
    // RadiusGrowsWithTheDistanceFromTheFocus case {12, 0, 255, 12} shows.
    const struct {
        blurref::Settings settings;
        cv::Size size;
        bool stripes;                                             // columns of black and white instead of noise
    } cases[] = {{{kLensKernel, 12, 0, -1, 0}, {150, 40}, false}, // wider than one column tile
                 {{kLensKernel, 20, 6, -1, 0}, {131, 33}, false}, // a hexagon
                 {{kMotionKernel, 5, 45, -1, 0}, {9, 7}, false},  // narrower than the kernel
                 // 141 kernel rows, each adding +-255 to the change from one
                 // pixel to the next: 35,955 in all, past 16 bits.
                 {{kMotionKernel, 70, 90, -1, 0}, {140, 20}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.settings.kind << " R " << c.settings.maxRadius << " sides "
                                        << c.settings.sidesOrAngle << " " << c.size);
        const int R = c.settings.maxRadius;
        cv::Mat source = makeImage(ImageKind::Random, c.size, 31);
        // The condition is part of the loop test, so noise cases skip the loop. Stripe cases
        // alternate columns of 0 and 255 in all four channels.
        for (int x = 0; c.stripes && x < c.size.width; ++x)
            source.col(x).setTo(cv::Scalar::all(x % 2 ? 255 : 0));
        const cv::Mat depth(c.size, CV_8UC1, cv::Scalar(0));
        int count = 0;
        const cv::Mat kernel = createKernel(c.settings.kind, 2 * R + 1, c.settings.sidesOrAngle, &count);
        cv::Mat expected(c.size, CV_8UC4);
        for (int y = 0; y < c.size.height; ++y) {
            for (int x = 0; x < c.size.width; ++x) {
                int sums[4] = {};
                for (int i = 0; i < kernel.rows; ++i) {
                    for (int j = 0; j < kernel.cols; ++j) {
                        if (!kernel.at<uchar>(i, j))
                            continue;
                        // BORDER_REFLECT_101 mirrors without repeating the edge pixel, so -1 maps
                        // to 1. For the 9 x 7 picture under an 11 x 11 kernel, row -5 maps to 5.
                        const int yy = cv::borderInterpolate(y - R + i, c.size.height, cv::BORDER_REFLECT_101);
                        const int xx = cv::borderInterpolate(x - R + j, c.size.width, cv::BORDER_REFLECT_101);
                        for (int ch = 0; ch < 4; ++ch)
                            sums[ch] += source.at<cv::Vec4b>(yy, xx)[ch];
                    }
                }
                for (int ch = 0; ch < 4; ++ch)
                    expected.at<cv::Vec4b>(y, x)[ch] = uchar(cvRound(double(sums[ch]) / count));
            }
        }
        for (Lanes lanes : {Lanes::None, Lanes::Avx2, Lanes::Avx512}) {
            if (lanes > BlurByDepthFilter::widestVectorLanes())
                continue;
            EXPECT_EQ(fixtures::firstDifference(runFilter(source, depth, 255, c.settings, nullptr, lanes), expected),
                      "")
                << "lanes " << int(lanes);
        }
    }
}

// For a small even count of kernel elements the full blur is the library's
// float convolution; where the whole picture keeps it, the output is that
// convolution to the bit, whether the alpha is the same everywhere or not.
TEST(BlurByDepthFilterTest, SmallEvenKernelsKeepTheLibraryConvolution)
{
    const struct {
        blurref::Settings settings;
        bool varyingAlpha;
    } cases[] = {{{kLensKernel, 3, 0, -1, 0}, false},  // 32 elements, 7 x 7: a direct sum
                 {{kLensKernel, 10, 0, -1, 0}, false}, // 316 elements
                 {{kLensKernel, 6, 6, -1, 0}, false},  // a hexagon, 96 elements
                 {{kLensKernel, 10, 6, -1, 0}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "R " << c.settings.maxRadius << " sides " << c.settings.sidesOrAngle
                                        << (c.varyingAlpha ? " varying alpha" : ""));
        const int R = c.settings.maxRadius;
        int count = 0;
        const cv::Mat kernel = createKernel(c.settings.kind, 2 * R + 1, c.settings.sidesOrAngle, &count);
        // The library convolution is the exact full blur only for a small even element count.
        // These guards make a kernel change that breaks that premise fail here, rather than
        // produce a misleading difference.
        ASSERT_EQ(count % 2, 0);
        // 8 x count < 3000 allows at most 374 elements, so the 316-element disc qualifies.
        ASSERT_LT(8 * count, 3000);
        const cv::Size size(90, 70);
        cv::Mat source = makeImage(ImageKind::Random, size, 57);
        if (c.varyingAlpha)
            source(cv::Rect(10, 5, 30, 40)).setTo(cv::Scalar(30, 60, 90, 128));
        cv::Mat kf, expected;
        kernel.convertTo(kf, CV_32F, 1.0 / count);
        // The float kernel is the kernel's ones divided by the count. BORDER_DEFAULT is
        // reflect-101, the border FullBlurIsTheExactRoundedAverage uses.
        cv::filter2D(source, expected, -1, kf, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
        const cv::Mat depth(size, CV_8UC1, cv::Scalar(0));
        EXPECT_EQ(fixtures::firstDifference(runFilter(source, depth, 255, c.settings), expected), "");
    }
}

TEST(BlurByDepthFilterTest, AssertsItsInputsAtTheEntry)
{
    const cv::Mat source = makeImage(ImageKind::Random, {40, 40}, 17);
    const cv::Mat depth = makeDepth(DepthKind::Random, {40, 40}, 18);
    const blurref::Settings lens{kLensKernel, 3, 0, -1, 0};
    const struct {
        const char* what;
        cv::Mat source, depth;
        int focus;
        blurref::Settings settings;
        const char* message;
    } cases[] = {
        // A smaller depth map was read past its end.
        {"10 x 10 depth", source, makeDepth(DepthKind::Random, {10, 10}, 18), 255, lens,
         "depth.type() == CV_8UC1 && depth.size() == m_source.size()"},
        {"three-channel depth", source, cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(0)), 255, lens,
         "depth.type() == CV_8UC1 && depth.size() == m_source.size()"},
        {"focus -1", source, depth, -1, lens, "0 <= focus && focus <= 255"},
        {"focus 256", source, depth, 256, lens, "0 <= focus && focus <= 255"},
        {"empty source", cv::Mat(), depth, 255, lens, "!source.empty() && source.type() == CV_8UC4"},
        {"three-channel source", cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(0)), depth, 255, lens,
         "!source.empty() && source.type() == CV_8UC4"},
        {"kind 2",
         source,
         depth,
         255,
         {KernelKind(2), 3, 0, -1, 0},
         "settings.kind == kLensKernel || settings.kind == kMotionKernel"},
        {"radius -1",
         source,
         depth,
         255,
         {kLensKernel, -1, 0, -1, 0},
         "0 <= settings.maxRadius && settings.maxRadius <= kMaxRadius"},
        {"radius 256",
         source,
         depth,
         255,
         {kLensKernel, 256, 0, -1, 0},
         "0 <= settings.maxRadius && settings.maxRadius <= kMaxRadius"},
    };
    // Each case must fail its own condition, shown in the message. A run that returns normally is
    // a failure.
    for (const auto& c : cases) {
        try {
            runFilter(c.source, c.depth, c.focus, c.settings);
            ADD_FAILURE() << "no assertion for " << c.what;
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.err, c.message) << c.what;
        }
    }
    // The largest radius on the smallest picture is accepted.
    const cv::Mat one = makeImage(ImageKind::Random, {1, 1}, 19);
    // Radius kMaxRadius, with bokeh and sharpening, on a 1 x 1 picture must not throw, even though
    // the kernel is far larger than the picture.
    EXPECT_NO_THROW(runFilter(one, cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), 255,
                              {kLensKernel, BlurByDepthFilter::kMaxRadius, 0, 200, 1}));
}

TEST(BlurByDepthFilterTest, DepthWorkMadeApartGivesTheSameOutput)
{
    const cv::Mat source = makeImage(ImageKind::Bright, {90, 60}, 24);
    const cv::Mat depth = makeDepth(DepthKind::Smooth, {90, 60}, 25);
    const blurref::Settings s{kLensKernel, 7, 5, 200, 1};
    // Depth work made for focus 170 and radius 7 can be built without a filter. Its mask must
    // equal the reference's work mask, and passing it to run must not change the output.
    const BlurByDepthFilter::DepthWork work = BlurByDepthFilter::depthWork(depth, 170, 7);
    EXPECT_EQ(fixtures::firstDifference(work.workMask, blurref::blurByDepth(source, depth, 170, s).workMask), "");
    BlurByDepthFilter filter(source, s);
    cv::Mat apart;
    filter.run(depth, 170, apart, nullptr, work);
    EXPECT_EQ(fixtures::firstDifference(apart, runFilter(source, depth, 170, s)), "");

    // Work made for another focus, radius or size is a programming error.
    const char* message = "work.focus == focus && work.maxRadius == m_settings.maxRadius && work.radii.size() == "
                          "depth.size() && work.workMask.size() == depth.size()";
    // One work set differs from the run only in focus (169), one only in radius (6), and one only
    // in width (89 columns). Each must fail the same combined assertion.
    const BlurByDepthFilter::DepthWork others[] = {BlurByDepthFilter::depthWork(depth, 169, 7),
                                                   BlurByDepthFilter::depthWork(depth, 170, 6),
                                                   BlurByDepthFilter::depthWork(depth(cv::Rect(0, 0, 89, 60)), 170, 7)};
    for (const BlurByDepthFilter::DepthWork& other : others) {
        try {
            filter.run(depth, 170, apart, nullptr, other);
            ADD_FAILURE() << "no assertion for work of focus " << other.focus << ", R " << other.maxRadius << ", "
                          << other.radii.size();
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.err, message);
        }
    }
}

// Sets OpenCV's thread count for a scope and restores the saved count on exit, including when an
// assertion returns early from the test.
class ThreadCount {
public:
    explicit ThreadCount(int n) : m_saved(cv::getNumThreads()) { cv::setNumThreads(n); }
    ~ThreadCount() { cv::setNumThreads(m_saved); }

private:
    int m_saved;
};

TEST(BlurByDepthFilterTest, OutputDoesNotDependOnTheThreadCount)
{
    const cv::Mat source = makeImage(ImageKind::Bright, {160, 120}, 5);
    const cv::Mat depth = makeDepth(DepthKind::Smooth, {160, 120}, 6);
    for (const blurref::Settings& s :
         {blurref::Settings{kLensKernel, 9, 0, 200, 1}, blurref::Settings{kMotionKernel, 7, 120, -1, 0}}) {
        cv::Mat single;
        {
            ThreadCount one(1);
            // The single-thread output is taken inside the scope; the comparison run below uses
            // the restored thread count.
            single = runFilter(source, depth, 170, s);
        }
        const cv::Mat parallel = runFilter(source, depth, 170, s);
        EXPECT_EQ(fixtures::firstDifference(single, parallel), "");
    }
}

// With radius 20, the feathered bands meet large regions of one radius across several column
// tiles, so splitting rows or tiles among threads must not change any pixel.
TEST(BlurByDepthFilterTest, FeatheredPlanesDoNotDependOnTheThreadCount)
{
    const cv::Size size(300, 84);
    const cv::Mat depth = featheredPlanes(size);
    const cv::Mat source = makeImage(ImageKind::Bright, size, 22);
    const blurref::Settings s{kLensKernel, 20, 0, 229, 0};
    cv::Mat single;
    {
        ThreadCount one(1);
        single = runFilter(source, depth, 255, s);
    }
    EXPECT_EQ(fixtures::firstDifference(single, runFilter(source, depth, 255, s)), "");
}

TEST(BlurByDepthFilterTest, RadiusZeroReturnsTheSourceUnsharpened)
{
    const cv::Mat source = makeImage(ImageKind::Bright, {50, 40}, 7);
    const cv::Mat depth = makeDepth(DepthKind::Random, {50, 40}, 8);
    for (KernelKind kind : {kLensKernel, kMotionKernel}) {
        // Radius 0 must leave the source unchanged, even with bokeh threshold 200 and sharpening
        // on, for either kind.
        const cv::Mat out = runFilter(source, depth, 0, {kind, 0, kind == kLensKernel ? 6 : 8, 200, 1});
        EXPECT_EQ(fixtures::firstDifference(out, source), "") << "kind " << kind;
    }
}

TEST(BlurByDepthFilterTest, NearestPlaneInFocusReturnsTheSource)
{
    // At least 300 pixels wide, so that the sharpening reference is a real
    // 3 x 3 Gaussian rather than the picture itself.
    const cv::Mat source = makeImage(ImageKind::Random, {320, 24}, 9);
    const cv::Mat depth(24, 320, CV_8UC1, cv::Scalar(255));
    // Depth 255 everywhere with focus 255 gives radius 0 everywhere; without sharpening the output
    // is the source.
    EXPECT_EQ(fixtures::firstDifference(runFilter(source, depth, 255, {kLensKernel, 8, 0, 200, 0}), source), "");
    // Sharpened instead when asked: the in-focus pixels differ, alpha is 255.
    const blurref::Settings sharp{kLensKernel, 8, 0, -1, 1};
    const cv::Mat sharpened = runFilter(source, depth, 255, sharp);
    EXPECT_EQ(fixtures::firstDifference(sharpened, blurref::blurByDepth(source, depth, 255, sharp).image), "");
    // Matching the reference alone would pass if both skipped sharpening, so the output must also
    // differ from the source.
    EXPECT_NE(fixtures::firstDifference(sharpened, source), "");
}

// A square at depth 255 on a depth-0 background, focused on the square. Every pixel must keep its
// own colour exactly, so no blurred background pixel mixes in the square's colour.
TEST(BlurByDepthFilterTest, SharpForegroundDoesNotBleedIntoTheBackground)
{
    const cv::Size size(80, 60);
    const cv::Vec4b back(20, 120, 220, 255), fore(240, 30, 90, 255);
    cv::Mat source(size, CV_8UC4, cv::Scalar(back[0], back[1], back[2], 255));
    cv::Mat depth(size, CV_8UC1, cv::Scalar(0));
    const cv::Rect square(30, 20, 20, 20);
    source(square).setTo(cv::Scalar(fore[0], fore[1], fore[2], 255));
    depth(square).setTo(255);
    for (int sides : {0, 6}) {
        const cv::Mat out = runFilter(source, depth, 255, {kLensKernel, 10, sides, -1, 0});
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(out.at<cv::Vec4b>(y, x), square.contains({x, y}) ? fore : back) << x << ", " << y;
    }
    // Focused on the background, the foreground blurs and takes in the
    // background at full weight near its edge.
    const cv::Mat out = runFilter(source, depth, 0, {kLensKernel, 10, 0, -1, 0});
    // (5, 5) is more than 10 pixels from the square, whose left edge is column 30, so it stays the
    // background colour.
    EXPECT_EQ(out.at<cv::Vec4b>(5, 5), back);
    // Row 30, column 30 lies on the square's left edge. Its blue channel must land strictly
    // between the background's 20 and the foreground's 240.
    const cv::Vec4b edge = out.at<cv::Vec4b>(30, 30);
    EXPECT_GT(edge[0], back[0]);
    EXPECT_LT(edge[0], fore[0]);
}

// The expected radii match maxRadius x |depth - focus| / 255, truncated: 12 x 170 / 255 = 8, 10 x
// 170 / 255 ≈ 6.67 → 6, 7 x 100 / 255 ≈ 2.7 → 2, and equal depth and focus give 0.
TEST(BlurByDepthFilterTest, RadiusGrowsWithTheDistanceFromTheFocus)
{
    // A horizontal line kernel spreads a one-pixel column over 2w + 1 columns.
    const struct {
        int maxRadius, depth, focus, radius;
    } cases[] = {{12, 85, 255, 8}, {10, 85, 255, 6}, {12, 0, 255, 12}, {7, 200, 100, 2}, {9, 60, 60, 0}};
    for (const auto& c : cases) {
        cv::Mat source(9, 61, CV_8UC4, cv::Scalar(0, 0, 0, 255));
        source.col(30).setTo(cv::Scalar(255, 255, 255, 255));
        const cv::Mat depth(9, 61, CV_8UC1, cv::Scalar(c.depth));
        const cv::Mat out = runFilter(source, depth, c.focus, {kMotionKernel, c.maxRadius, 0, -1, 0});
        cv::Mat blue;
        // Row 4 is the middle of the 9 rows; the blue channel of the white column shows how far it
        // spread.
        cv::extractChannel(out.row(4), blue, 0);
        EXPECT_EQ(cv::countNonZero(blue), 2 * c.radius + 1) << c.maxRadius << " " << c.depth << " " << c.focus;
        // Besides the count, both ends of the spread must be lit, so the spread is centred on
        // column 30.
        EXPECT_GT(blue.at<uchar>(0, 30 - c.radius), 0);
        EXPECT_GT(blue.at<uchar>(0, 30 + c.radius), 0);
    }
}

// Bokeh-on output against bokeh-off output: the pixels a stamp changed.
cv::Mat stampedPixels(const cv::Mat& source, const cv::Mat& depth, int focus, blurref::Settings s)
{
    const cv::Mat stamped = runFilter(source, depth, focus, s);
    // The same settings with bokeh off; only the stamps can make the two outputs differ.
    s.bokehThreshold = -1;
    const cv::Mat plain = runFilter(source, depth, focus, s);
    cv::Mat diff, changed;
    cv::absdiff(stamped, plain, diff);
    // The 1 x 4 matrix of ones sums the four channel differences into one 8-bit channel,
    // saturating at 255, so any changed channel gives a nonzero value.
    cv::transform(diff, changed, cv::Matx14f(1, 1, 1, 1));
    return changed > 0;
}

TEST(BlurByDepthFilterTest, BokehMarksOnlyPixelsAboveTheThreshold)
{
    const struct {
        int threshold;
        cv::Vec4b pixel;
        bool stamps;
    } cases[] = {{200, {201, 201, 201, 255}, true},  {200, {200, 255, 255, 255}, false},
                 {200, {255, 255, 200, 255}, false}, {229, {230, 230, 230, 255}, true},
                 {229, {229, 240, 240, 255}, false}, {229, {210, 210, 210, 255}, false}};
    // A stamp appears only when every colour channel exceeds the threshold strictly. At 200, the
    // pixel (201, 201, 201) stamps, while (200, 255, 255) and (255, 255, 200) do not.
    for (const auto& c : cases) {
        cv::Mat source(40, 400, CV_8UC4, cv::Scalar(40, 40, 40, 255));
        source.at<cv::Vec4b>(20, 200) = c.pixel;
        const cv::Mat depth(40, 400, CV_8UC1, cv::Scalar(0));
        const cv::Mat changed = stampedPixels(source, depth, 255, {kLensKernel, 5, 0, c.threshold, 0});
        EXPECT_EQ(cv::countNonZero(changed) > 0, c.stamps) << c.threshold << " " << cv::Mat(c.pixel).t();
        // With R 5, a stamp from column 200 reaches no further left than column 195, so columns 0
        // to 189 must be untouched.
        EXPECT_EQ(cv::countNonZero(changed(cv::Rect(0, 0, 190, 40))), 0);
    }
}

TEST(BlurByDepthFilterTest, StampsLeaveTheNearestPlaneAlone)
{
    const cv::Mat source = makeImage(ImageKind::Bright, {400, 60}, 11);
    cv::Mat depth(60, 400, CV_8UC1, cv::Scalar(128));
    depth(cv::Rect(100, 10, 150, 30)).setTo(255);
    const cv::Mat changed = stampedPixels(source, depth, 0, {kLensKernel, 6, 8, 200, 0});
    // Focus 0 gives the depth-128 region radius 6 x 128 / 255 ≈ 3, and the bright image makes many
    // stamps there. Yet no pixel at depth 255 may change, though it lies farthest from the focus.
    EXPECT_GT(cv::countNonZero(changed), 1000);
    EXPECT_EQ(cv::countNonZero(changed & (depth == 255)), 0);
}

TEST(BlurByDepthFilterTest, StampsAreClippedAtTheTopLeftCorner)
{
    const int R = 5;
    cv::Mat source(30, 400, CV_8UC4, cv::Scalar(40, 40, 40, 255));
    // The only bright pixel is at column 2, row 1, so most of a radius-5 stamp falls above or left
    // of the picture.
    source.at<cv::Vec4b>(1, 2) = cv::Vec4b(250, 250, 250, 255);
    const cv::Mat depth(30, 400, CV_8UC1, cv::Scalar(0));
    for (int sides : {0, 5}) {
        const cv::Mat changed = stampedPixels(source, depth, 255, {kLensKernel, R, sides, 200, 0});
        // The stamp's top-left element sits at (2 - R, 1 - R); the kernel
        // keeps its place and only the part inside the picture is drawn.
        const cv::Mat kernel = createKernel(kLensKernel, 2 * R + 1, sides);
        cv::Mat expected(30, 400, CV_8UC1, cv::Scalar(0));
        for (int i = 0; i < kernel.rows; ++i)
            for (int j = 0; j < kernel.cols; ++j)
                if (kernel.at<uchar>(i, j) && 1 - R + i >= 0 && 2 - R + j >= 0)
                    expected.at<uchar>(1 - R + i, 2 - R + j) = 255;
        EXPECT_EQ(fixtures::firstDifference(changed, expected), "") << sides << " sides";
    }
}

TEST(BlurByDepthFilterTest, ZeroTotalWeightKeepsTheFullBlur)
{
    // A line at 135 degrees misses its centre: a background pixel amid the
    // in-focus nearest plane sees only weight-0 neighbours.
    const int R = 3;
    const cv::Mat source = makeImage(ImageKind::Random, {21, 21}, 12);
    cv::Mat depth(21, 21, CV_8UC1, cv::Scalar(255));
    depth.at<uchar>(10, 10) = 0;
    const cv::Mat out = runFilter(source, depth, 255, {kMotionKernel, R, 135, -1, 0});
    int count = 0;
    const cv::Mat kernel = createKernel(kMotionKernel, 2 * R + 1, 135, &count);
    // This guard confirms the premise of the test: the 135-degree line of size 7 leaves its centre
    // element empty.
    ASSERT_EQ(kernel.at<uchar>(R, R), 0);
    cv::Mat kf, full;
    kernel.convertTo(kf, CV_32F, 1.0 / count);
    // filter2D with the normalised kernel stands in for the full blur; against it the test allows
    // one level per channel, while the reference must match exactly.
    cv::filter2D(source, full, -1, kf);
    const cv::Vec4b got = out.at<cv::Vec4b>(10, 10), want = full.at<cv::Vec4b>(10, 10);
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(got[c] - want[c]), 1) << "channel " << c;
    EXPECT_EQ(
        fixtures::firstDifference(out, blurref::blurByDepth(source, depth, 255, {kMotionKernel, R, 135, -1, 0}).image),
        "");
}

// Records every percentage it is given and returns true each time.
class RecordingCallback : public EffectorCallback {
public:
    bool progress(int percent) override
    {
        values.push_back(percent);
        return true;
    }
    std::vector<int> values;
};

TEST(BlurByDepthFilterTest, ReportsProgressBeforeEveryRow)
{
    const cv::Size size(40, 230);
    const cv::Mat source = makeImage(ImageKind::Random, size, 13);
    const cv::Mat depth = makeDepth(DepthKind::Blocks, size, 14);
    RecordingCallback callback;
    runFilter(source, depth, 85, {kLensKernel, 4, 0, 200, 0}, &callback);
    // The first report is 0, then one report per row of y x 100 / height. For height 230, rows 0,
    // 1 and 2 all give 0, and row 3 gives 300 / 230 = 1.
    std::vector<int> expected{0};
    for (int y = 0; y < size.height; ++y)
        expected.push_back(y * 100 / size.height);
    EXPECT_EQ(callback.values, expected);
    EXPECT_EQ(callback.values, blurref::blurByDepth(source, depth, 85, {kLensKernel, 4, 0, 200, 0}).progress);
}

TEST(BlurByDepthFilterTest, LogsTheElapsedTimeAndReusesTheDestination)
{
    std::vector<std::string> lines;
    // The old sink is kept so that it can be put back before any check runs, so an early return
    // from an ASSERT cannot leave the capturing sink installed.
    const platform::SystemLogSink old = platform::setSystemLogSink([&](const std::string& s) { lines.push_back(s); });
    const cv::Mat source = makeImage(ImageKind::Random, {30, 20}, 15);
    const cv::Mat depth = makeDepth(DepthKind::Random, {30, 20}, 16);
    BlurByDepthFilter filter(source, {kLensKernel, 3, 0, -1, 0});
    // A destination already of the right size and type; run must write into this buffer rather
    // than allocate a new one.
    cv::Mat dst(20, 30, CV_8UC4);
    const uchar* buffer = dst.data;
    filter.run(depth, 0, dst);
    platform::setSystemLogSink(old);
    EXPECT_EQ(dst.data, buffer);
    ASSERT_EQ(lines.size(), 1u);
    double seconds = -1;
    // %7s reads at most seven characters, leaving room in the eight-byte buffer for the
    // terminator.
    char tail[8] = {};
    // The format must match the logged text exactly, word for word, for both fields to be read.
    EXPECT_EQ(std::sscanf(lines[0].c_str(), "Elpased : %lf %7s", &seconds, tail), 2) << lines[0];
    EXPECT_EQ(std::string(tail), "secs");
    EXPECT_EQ(lines[0].back(), '\n');
    EXPECT_GE(seconds, 0.0);
}

} // namespace
