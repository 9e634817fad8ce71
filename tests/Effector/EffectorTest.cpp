/*
 * Tests the effect pipeline: prepareMat's input checks and resizing, prepareDepth's fading then
 * feathering, and applyEffect and renderFullSize against blurs built by hand. The fixture points
 * the documents folder at a temporary directory, loads a 640 by 480 photo into an AppData, and
 * replaces its depth map with a known 800 by 600 block map. Preview runs read the document's
 * working bitmap. Full-size runs read the kept photo "org.jpg" from the documents folder, so
 * deleting or truncating that file drives the failure cases. Those failures must report an error
 * and leave the destination untouched. Further tests check progress reporting through
 * EffectorCallback and matToImage's byte layout.
 */
#include "Effector/Effector.h"

#include "Effector/BlurByDepthFilter.h"
#include "Effector/EffectorCallback.h"
#include "Effector/Fading.h"
#include "app/AppData.h"
#include "app/ImageHelpers.h"
#include "app/PhotoIntake.h"
#include "platform/DocumentsFolder.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Runs f and returns the text of the cv::Exception it throws, which carries the failed assertion
// expression. Exceptions of any other type propagate. A run that throws nothing returns "(no
// assertion)".
std::string assertionMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const cv::Exception& e) {
        return e.err;
    }
    return "(no assertion)";
}

platform::Image imageOf(const cv::Mat& bgra)
{
    return matToImage(bgra);
}

// The blur run the pipeline should make, spelled out.
cv::Mat directBlur(const cv::Mat& source, const cv::Mat& depth, KernelKind kind, int radius, int sides, int threshold,
                   int sharpen, int focus)
{
    cv::Mat fitted;
    if (depth.size() == source.size())
        fitted = depth;
    else
        cv::resize(depth, fitted, source.size(), 0, 0, cv::INTER_NEAREST);
    cv::Mat dst;
    BlurByDepthFilter filter(source, {kind, radius, sides, threshold, sharpen});
    filter.run(fitted, focus, dst);
    return dst;
}

} // namespace

class EffectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Redirects document storage into the temporary directory, so that "org.jpg" and any other
        // files written by loading land there.
        platform::setDocumentsFolder(m_dir.path());
        // A 400 x 300 working image from a 640 x 480 photo: depth map 800 x 600.
        m_photo = fixtures::randomImage(640, 480, 7);
        // The photo is smoothed before loading.
        cv::GaussianBlur(m_photo, m_photo, cv::Size(5, 5), 0);
        // ASSERT in SetUp stops the test when the photo cannot be loaded, so no test runs on a
        // half-built document.
        ASSERT_TRUE(loadPhotoIntoDocument(m_doc, imageOf(m_photo), platform::Image(), QUrl()));
        // copyTo writes into the map that loading created, which must therefore exist. The known
        // block map makes the expected results reproducible.
        fixtures::blockDepth(800, 600, 11).copyTo(*m_doc.m_pDepthMap);
    }
    // The folder is reset to an empty path before m_dir is destroyed and its directory removed.
    void TearDown() override { platform::setDocumentsFolder(QString()); }

    // Wraps the bitmap's bytes without copying, using bytesPerRow as the row step, so the result
    // is valid only while m_doc's bitmap lives.
    cv::Mat workingPixels() const
    {
        return cv::Mat(m_doc.m_height, m_doc.m_width, CV_8UC4, m_doc.m_pBitmap->data,
                       size_t(m_doc.m_pBitmap->bytesPerRow));
    }

    QTemporaryDir m_dir;
    cv::Mat m_photo;
    AppData m_doc;
};

TEST_F(EffectorTest, PrepareMatChecksItsInputsWithFixedMessages)
{
    cv::Mat s, d, dst;
    const cv::Mat depth(4, 4, CV_8UC1, cv::Scalar(0));
    const cv::Mat colour(4, 4, CV_8UC4, cv::Scalar(0));
    // The expected messages are the literal assertion expressions, so prepareMat must check the
    // source before the depth and phrase both checks exactly this way.
    const std::string srcMessage = "src.cols != 0 && src.rows != 0 && src.type() == CV_8UC4";
    const std::string depthMessage = "depth.cols != 0 && depth.rows != 0 && depth.type() == CV_8UC1";
    // A target size of {-1, -1} keeps the source's own size.
    EXPECT_EQ(assertionMessage([&] { prepareMat(cv::Mat(), depth, {-1, -1}, s, d, dst); }), srcMessage);
    EXPECT_EQ(assertionMessage([&] { prepareMat(cv::Mat(4, 4, CV_8UC3), depth, {-1, -1}, s, d, dst); }), srcMessage);
    EXPECT_EQ(assertionMessage([&] { prepareMat(colour, cv::Mat(), {-1, -1}, s, d, dst); }), depthMessage);
    // A four-channel matrix passed as depth fails the CV_8UC1 check.
    EXPECT_EQ(assertionMessage([&] { prepareMat(colour, colour, {-1, -1}, s, d, dst); }), depthMessage);
}

TEST_F(EffectorTest, PrepareMatResizesTheSourceAndFitsTheDepthWithoutBlending)
{
    const cv::Mat source = fixtures::randomImage(40, 30, 1);
    const cv::Mat depth = fixtures::blockDepth(80, 60, 2);
    cv::Mat s, d, dst;
    prepareMat(source, depth, {-1, -1}, s, d, dst);
    // At the source's own size, s shares the source's buffer instead of copying it.
    EXPECT_EQ(s.data, source.data); // kept as it is
    EXPECT_EQ(d.size(), cv::Size(40, 30));
    for (int y = 0; y < d.rows; ++y)
        for (int x = 0; x < d.cols; ++x) {
            const int v = d.at<uint8_t>(y, x);
            // blockDepth only holds 0, 85 and 255, so any other value would mean the depth was
            // resized with blending rather than nearest-neighbour.
            ASSERT_TRUE(v == 0 || v == 85 || v == 255) << "blended depth " << v;
        }
    EXPECT_EQ(dst.size(), cv::Size(40, 30));
    EXPECT_EQ(dst.type(), CV_8UC4);

    const uint8_t* kept = dst.data;
    cv::Mat expected;
    cv::resize(source, expected, cv::Size(20, 15), 0, 0, cv::INTER_LINEAR);
    // d is both input and output here. It has already been fitted to 40 by 30, and is fitted again
    // to 20 by 15.
    prepareMat(source, d, {20, 15}, s, d, dst);
    EXPECT_EQ(fixtures::firstDifference(s, expected), "");
    EXPECT_EQ(dst.size(), cv::Size(20, 15));

    // A destination of the right size and type is reused.
    kept = dst.data;
    // dst already holds 20 by 15 CV_8UC4 from the previous call, so its buffer must not be
    // reallocated.
    prepareMat(source, depth, {20, 15}, s, d, dst);
    EXPECT_EQ(dst.data, kept);
    const cv::Mat sameSize = fixtures::blockDepth(20, 15, 4);
    // s is 20 by 15 from the previous call, which matches sameSize, so the depth is passed through
    // as the same buffer.
    prepareMat(s, sameSize, {-1, -1}, s, d, dst);
    EXPECT_EQ(d.data, sameSize.data); // same size: passed unchanged
    prepareMat(source, depth, source.size(), s, d, dst);
    EXPECT_EQ(s.data, source.data); // the source's own size: not copied
}

TEST_F(EffectorTest, PrepareDepthFadesThenFeathers)
{
    cv::Mat depth = m_doc.m_pDepthMap->clone();
    m_doc.m_edgeFeather = 0;
    // Feather 0 and the document's default fading must leave the map exactly as it was.
    prepareDepth(m_doc, depth);
    EXPECT_EQ(fixtures::firstDifference(depth, *m_doc.m_pDepthMap), "") << "fading none, feather off";

    m_doc.m_edgeFeather = 0.008f; // 800 pixels: k = 6, made odd: 7
    m_doc.m_fadingMode = kManualFading;
    m_doc.m_fadingStart = 0.2f;
    m_doc.m_fadingEnd = 0.7f;
    depth = m_doc.m_pDepthMap->clone();
    prepareDepth(m_doc, depth);
    cv::Mat expected = m_doc.m_pDepthMap->clone();
    applyFading(expected, 0.2f, 0.7f);
    // Fading runs before the 7 by 7 Gaussian. The reverse order would blur the unfaded map and
    // give different bytes.
    cv::GaussianBlur(expected, expected, cv::Size(7, 7), 0, 0);
    EXPECT_EQ(fixtures::firstDifference(depth, expected), "");
}

TEST_F(EffectorTest, PreviewBlursTheWorkingImageAtItsOwnRadius)
{
    struct Case {
        int blurType;
        float strength;
        int sides, sharpen, bokeh;
        // The radius comes from strength times width: 0.01 * 400 = 4 and 0.025 * 400 = 10.
        int radius; // what the strength gives on a 400-pixel width
    } cases[] = {
        {kLensBlur, 0.01f, 0, 0, -1, 4},
        {kLensBlur, 0.025f, 6, 30, 200, 10},
        {kMotionBlur, 0.01f, 8, 0, -1, 4},
    };
    for (const Case& c : cases) {
        m_doc.m_blurType = c.blurType;
        m_doc.m_blurStrength = c.strength;
        m_doc.m_sidesOrAngle = c.sides;
        m_doc.m_sharpen = c.sharpen;
        m_doc.m_bokehThreshold = c.bokeh;
        cv::Mat dst;
        // The preview run (last argument false) blurs the working bitmap at focus 85.
        applyEffect(dst, m_doc, *m_doc.m_pDepthMap, 85, m_doc.m_width, m_doc.m_height, false);
        const cv::Mat expected =
            directBlur(workingPixels(), *m_doc.m_pDepthMap, c.blurType == kLensBlur ? kLensKernel : kMotionKernel,
                       c.radius, c.sides, c.bokeh, c.sharpen ? 1 : 0, 85);
        EXPECT_EQ(fixtures::firstDifference(dst, expected), "") << "strength " << c.strength;
    }
}

TEST_F(EffectorTest, PreviewAtATinyStrengthIsTheWorkingImage)
{
    // 0.001 * 400 = 0.4, which truncates to radius 0.
    m_doc.m_blurStrength = 0.001f; // R = 0 on 400 pixels
    m_doc.m_sharpen = 30;
    m_doc.m_bokehThreshold = 200;
    cv::Mat dst;
    // With a zero radius the result must equal the working image, even though sharpen and bokeh
    // are set.
    applyEffect(dst, m_doc, *m_doc.m_pDepthMap, 255, m_doc.m_width, m_doc.m_height, false);
    EXPECT_EQ(fixtures::firstDifference(dst, workingPixels()), "");
}

TEST_F(EffectorTest, FullSizeRendersFromTheKeptPhotoWithTheSaveThreshold)
{
    // The full-size run is expected to pass threshold 229 for this stored 200, unlike the preview,
    // which passes the value unchanged.
    m_doc.m_bokehThreshold = 200;
    m_doc.m_blurStrength = 0.01f;
    const cv::Size target(512, 384); // R = 5
    cv::Mat depth;
    // The depth is prepared at the target size before the call, as a full-size caller would do.
    cv::resize(*m_doc.m_pDepthMap, depth, target, 0, 0, cv::INTER_CUBIC);
    prepareDepth(m_doc, depth);
    cv::Mat dst;
    applyEffect(dst, m_doc, depth, 255, target.width, target.height, true);

    // The expected source is the kept photo loaded from the documents folder and scaled linearly
    // to the target, not the working bitmap.
    const Bitmap kept(loadFromDocuments(QStringLiteral("org.jpg")), true);
    const cv::Mat keptPixels(kept.height, kept.width, CV_8UC4, kept.data, size_t(kept.bytesPerRow));
    cv::Mat source;
    cv::resize(keptPixels, source, target, 0, 0, cv::INTER_LINEAR);
    const cv::Mat expected = directBlur(source, depth, kLensKernel, 5, 0, 229, 0, 255);
    EXPECT_EQ(fixtures::firstDifference(dst, expected), "");
}

TEST_F(EffectorTest, RenderFullSizeIsTheDepthPreparedThenTheFullSizeBlur)
{
    m_doc.m_bokehThreshold = 200;
    m_doc.m_blurStrength = 0.02f;
    m_doc.m_sharpen = 30;
    m_doc.m_edgeFeather = 0.01f;
    setFadingMode(m_doc, kNaturalFading, 1.0f, 1.0f);
    // Two target sizes, so both the depth path and the blur path are checked at a size other than
    // the working image's.
    for (const cv::Size target : {cv::Size(512, 384), cv::Size(300, 225)}) {
        cv::Mat depth, dst;
        // renderFullSize must equal three steps done by hand: a cubic resize of the raw depth map,
        // prepareDepth, then a full-size applyEffect at the document's focus depth.
        ASSERT_TRUE(renderFullSize(dst, depth, m_doc, target.width, target.height));
        cv::Mat expectedDepth, expected;
        cv::resize(*m_doc.m_pDepthMap, expectedDepth, target, 0, 0, cv::INTER_CUBIC);
        prepareDepth(m_doc, expectedDepth);
        ASSERT_TRUE(applyEffect(expected, m_doc, expectedDepth, m_doc.m_focusDepth, target.width, target.height, true));
        EXPECT_EQ(fixtures::firstDifference(depth, expectedDepth), "") << target;
        EXPECT_EQ(fixtures::firstDifference(dst, expected), "") << target;
    }
    // Without the kept photo: the same failure, the destination untouched.
    QFile::remove(platform::documentPath(QStringLiteral("org.jpg")));
    cv::Mat depth, dst(3, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    const cv::Mat before = dst.clone();
    QString error;
    // Once the kept photo is gone, renderFullSize must return false, fill error, and leave dst's
    // preset bytes alone.
    EXPECT_FALSE(renderFullSize(dst, depth, m_doc, 200, 150, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fixtures::firstDifference(dst, before), "");
}

TEST_F(EffectorTest, FullSizeWithoutAReadableKeptPhotoReportsItAndLeavesTheDestinationAlone)
{
    const QString org = platform::documentPath(QStringLiteral("org.jpg"));
    QFile file(org);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Gone, then cut in half (the end of the picture missing).
    for (const QByteArray& content : {QByteArray(), whole.left(whole.size() / 2)}) {
        SCOPED_TRACE(content.size());
        QFile::remove(org);
        if (!content.isEmpty()) {
            // The file is closed when cut goes out of scope at the end of the if block, so the
            // truncated bytes are on disk before applyEffect reads them.
            QFile cut(org);
            ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
            cut.write(content);
        }
        cv::Mat dst(3, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
        const cv::Mat before = dst.clone();
        QString error;
        // A 100 by 75 target with the unfitted raw depth map. The run must fail before writing to
        // dst.
        EXPECT_FALSE(applyEffect(dst, m_doc, *m_doc.m_pDepthMap, 255, 100, 75, true, nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fixtures::firstDifference(dst, before), "");
    }
}

TEST_F(EffectorTest, AnUnknownBlurTypeLeavesTheDestinationAlone)
{
    // 0 matches no blur type. Only dst's bytes are checked, not the return value.
    m_doc.m_blurType = 0;
    cv::Mat dst(3, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    const cv::Mat before = dst.clone();
    applyEffect(dst, m_doc, *m_doc.m_pDepthMap, 255, m_doc.m_width, m_doc.m_height, false);
    EXPECT_EQ(fixtures::firstDifference(dst, before), "");
}

TEST_F(EffectorTest, FullSizeRunReportsProgressThroughTheCallback)
{
    struct Recorder : EffectorCallback {
        std::vector<int> seen;
        // Returning true lets the run continue. Every reported percentage is recorded in order.
        bool progress(int percent) override
        {
            seen.push_back(percent);
            return true;
        }
    } recorder;
    cv::Mat depth;
    // The depth is scaled to the 200 by 150 target so that the run itself is valid.
    cv::resize(*m_doc.m_pDepthMap, depth, cv::Size(200, 150), 0, 0, cv::INTER_CUBIC);
    cv::Mat dst;
    applyEffect(dst, m_doc, depth, 255, 200, 150, true, &recorder);
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen.front(), 0);
    EXPECT_TRUE(std::is_sorted(recorder.seen.begin(), recorder.seen.end()));
    // Reports must start at 0 and never go backwards. The last report is still below 100.
    EXPECT_LT(recorder.seen.back(), 100);
}

TEST(MatToImageTest, KeepsTheBytesOfGrayAndColourMatrices)
{
    const cv::Mat colour = fixtures::randomImage(5, 3, 9);
    // A four-channel matrix must become ARGB32 with its B, G, R, A bytes read as the blue, green,
    // red and alpha of each pixel.
    const QImage c = matToImage(colour).pixels();
    ASSERT_EQ(c.format(), QImage::Format_ARGB32);
    const cv::Vec4b p = colour.at<cv::Vec4b>(2, 4);
    EXPECT_EQ(c.pixel(4, 2), qRgba(p[2], p[1], p[0], p[3]));

    const cv::Mat gray = fixtures::randomDepth(6, 2, 3);
    // The view is columns 1 to 5 of a 6-wide map, so its row step is wider than its width. The
    // image must honour that step.
    const QImage g = matToImage(gray(cv::Rect(1, 0, 5, 2))).pixels(); // a view with a wider step
    ASSERT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g.size(), QSize(5, 2));
    // Pixel (4, 1) of the view is pixel (5, 1) of the full map, because the view starts one column
    // in.
    EXPECT_EQ(qGray(g.pixel(4, 1)), gray.at<uint8_t>(1, 5));
}
