/*
 * Tests reading depth maps from portrait photos: GDepth JPEGs in standard and extended form,
 * Dynamic Depth JPEGs and HEIC files, all built by fixtures that draw one scene with known probe
 * points. readPortraitData returns the photo, the raw depth, its format name and a note.
 * documentMap then fits that depth to the size a document gets, and the probes compare nearness
 * and colour. Other tests cover the pieces alone: broken containers, code-to-nearness conversion,
 * map decoding, orientation, proportion checks, cut or altered files, item placement and HEIF
 * rotation.
 */
#include "app/PortraitReader.h"

#include "app/AppData.h"
#include "app/ImageHelpers.h"
#include "tests/support/PortraitFixtures.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <functional>
#include <string>

using fixtures::PortraitFault;
using fixtures::PortraitOptions;

namespace {

// Swaps the photo's and the map's width and height from the defaults, giving the options the
// Dynamic Depth cases use with orientation 6; such a file reads upright as 240 x 320.
PortraitOptions portraitOptions()
{
    PortraitOptions options;
    std::swap(options.width, options.height);
    std::swap(options.depthWidth, options.depthHeight);
    return options;
}

// Copies the options with one fault set, so each broken file differs from a good one in one way.
PortraitOptions withFault(PortraitOptions options, PortraitFault fault)
{
    options.fault = fault;
    return options;
}

// The map as the document gets it: stretched to the photo's depth-map size.
cv::Mat documentMap(const PortraitPhoto& read)
{
    // A working size with longest side 400, then the depth size from its width and the photo size;
    // any problem string here fails the test.
    const QSize working = fitLongestSide(400, read.photo.width(), read.photo.height());
    const cv::Size size = depthMapSize(working.width(), read.photo.width(), read.photo.height());
    QString problem;
    const cv::Mat map = fitDepthToPhoto(read.depth, read.photo.size(), size, &problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    return map;
}

std::string probesOf(const cv::Mat& map)
{
    std::string out;
    for (const fixtures::PortraitProbe& p : fixtures::kPortraitProbes)
        out += std::to_string(map.at<uchar>(int(p.y * map.rows), int(p.x * map.cols))) + " ";
    return out;
}

} // namespace

TEST(PortraitReaderTest, EachFormatGivesTheSceneUprightAtTheDocumentsSize)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> file;
        const char* format;
        QSize photo; // upright
    } cases[] = {
        {"GDepth standard", [] { return fixtures::gdepthJpeg({}, false); }, "GDepth", {320, 240}},
        {"GDepth extended", [] { return fixtures::gdepthJpeg({}, true); }, "GDepth", {320, 240}},
        {"Dynamic Depth, orientation 6",
         [] { return fixtures::dynamicDepthJpeg(portraitOptions()); },
         "Dynamic Depth",
         {240, 320}},
        {"HEIC", [] { return fixtures::depthHeic({}, false); }, "HEIF", {320, 240}},
        {"HEIC with a matte", [] { return fixtures::depthHeic({}, true); }, "HEIF", {320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is built afresh for each case through the stored lambda.
        const PortraitPhoto read = readPortraitData(c.file());
        ASSERT_FALSE(read.photo.isNull()) << read.detail.toStdString();
        EXPECT_EQ(read.photo.size(), c.photo);
        ASSERT_FALSE(read.depth.empty()) << read.depthNote.toStdString();
        EXPECT_EQ(read.depthFormat.toStdString(), c.format);
        // A good file leaves depthNote empty; the broken-container test below expects it to be
        // filled when a map is found broken.
        EXPECT_TRUE(read.depthNote.isEmpty()) << read.depthNote.toStdString();
        const cv::Mat map = documentMap(read);
        ASSERT_FALSE(map.empty());
        // The photo, upright, shows the scene's colours at the probes (for
        // GDepth extended: the original, not the grey render).
        const QImage photo = uprightImage(read.photo).pixels().convertToFormat(QImage::Format_RGB32);
        for (size_t i = 0; i < std::size(fixtures::kPortraitProbes); ++i) {
            const fixtures::PortraitProbe& p = fixtures::kPortraitProbes[i];
            // Nearness within 1 of the scene's value at each probe, after fitting to the
            // document's depth size.
            EXPECT_NEAR(map.at<uchar>(int(p.y * map.rows), int(p.x * map.cols)), p.nearness, 1)
                << "probe " << i << "; the map reads " << probesOf(map);
            const QRgb seen = photo.pixel(int(p.x * photo.width()), int(p.y * photo.height()));
            // The colour table is in OpenCV's BGR order, so index 0 is compared with blue; 12
            // levels allow for lossy coding.
            const cv::Vec3b bgr = fixtures::kPortraitColours[i];
            EXPECT_NEAR(qBlue(seen), bgr[0], 12) << "probe " << i;
            EXPECT_NEAR(qGreen(seen), bgr[1], 12) << "probe " << i;
            EXPECT_NEAR(qRed(seen), bgr[2], 12) << "probe " << i;
        }
    }
}

TEST(PortraitReaderTest, ABrokenContainerGivesNoDepthAndThePhotoStillOpens)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> file;
        bool photoOpens;
    } cases[] = {
        {"GUID that no chunk carries",
         [] { return fixtures::gdepthJpeg(withFault({}, PortraitFault::GuidMismatch), true); }, true},
        {"item length past the end",
         [] { return fixtures::dynamicDepthJpeg(withFault(portraitOptions(), PortraitFault::ItemPastEnd)); }, true},
        {"base64 that does not decode, standard packet",
         [] { return fixtures::gdepthJpeg(withFault({}, PortraitFault::BadBase64), false); }, true},
        {"base64 that does not decode, extended packet",
         [] { return fixtures::gdepthJpeg(withFault({}, PortraitFault::BadBase64), true); }, true},
        {"Dynamic Depth item cut short",
         [] { return fixtures::dynamicDepthJpeg(withFault(portraitOptions(), PortraitFault::Truncated)); }, true},
        // The file itself ends early: refused as damaged, as any such photo
        // (libheif refuses a file whose item locations run past its end).
        {"HEIC depth item cut short",
         [] { return fixtures::depthHeic(withFault({}, PortraitFault::Truncated), false); }, false},
        {"GDepth JPEG cut short", [] { return fixtures::gdepthJpeg(withFault({}, PortraitFault::Truncated), false); },
         false},
        {"GDepth extended JPEG cut short",
         [] { return fixtures::gdepthJpeg(withFault({}, PortraitFault::Truncated), true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortraitPhoto read = readPortraitData(c.file());
        // Whatever the fault, no depth and no format name come back.
        EXPECT_TRUE(read.depth.empty());
        EXPECT_TRUE(read.depthFormat.isEmpty());
        EXPECT_EQ(!read.photo.isNull(), c.photoOpens) << read.detail.toStdString();
        // When the photo opens, the broken map must leave a note; when it does not, the whole file
        // is Damaged.
        if (c.photoOpens)
            EXPECT_FALSE(read.depthNote.isEmpty()) << "a broken map is said in the log";
        else
            EXPECT_EQ(read.problem, PhotoProblem::Damaged);
    }
}

TEST(PortraitReaderTest, AnOrdinaryPhotoOrHeicHasNoDepthAndNoNote)
{
    const cv::Mat colour = fixtures::portraitColour(64, 48);
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", colour, jpeg));
    const PortraitPhoto read =
        readPortraitData(QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
    ASSERT_FALSE(read.photo.isNull());
    EXPECT_EQ(read.photo.size(), QSize(64, 48));
    EXPECT_TRUE(read.depth.empty());
    EXPECT_TRUE(read.depthNote.isEmpty());

    PortraitOptions plain;
    // With a depth width of 0, the HEIC is checked as a plain photo: read, with no depth and no
    // note.
    plain.depthWidth = 0;
    const PortraitPhoto heic = readPortraitData(fixtures::depthHeic(plain, false));
    ASSERT_FALSE(heic.photo.isNull()) << heic.detail.toStdString();
    EXPECT_EQ(heic.photo.size(), QSize(320, 240));
    EXPECT_TRUE(heic.depth.empty());
    EXPECT_TRUE(heic.depthNote.isEmpty());

    // Bytes that are no image at all give NotAnImage rather than Damaged.
    const PortraitPhoto junk = readPortraitData(QByteArray("not a picture at all"));
    EXPECT_TRUE(junk.photo.isNull());
    EXPECT_EQ(junk.problem, PhotoProblem::NotAnImage);
}

TEST(PortraitReaderTest, CodesMapToNearnessLinearInDisparity)
{
    // RangeInverse codes run backwards: 8-bit 85 gives 255 − 85 = 170, and 16-bit 32768 gives 255
    // × 32767 / 65535 = 127.498, read as 127. For RangeLinear with near 1 and far 4, code 85 is
    // distance 1 + 3 × 85 / 255 = 2, so disparity is 0.5, and (0.5 − 0.25) / (1 − 0.25) × 255 =
    // 85. For 10-bit UniformDisparity, 341 is 341/1023 of 255, which is 85, and 4000, past the
    // 10-bit range, stays at 255.
    struct Case {
        DepthCoding coding;
        int bits;
        double near, far;
        int code, nearness;
    } cases[] = {
        {DepthCoding::RangeInverse, 8, 0.5, 4, 0, 255},
        {DepthCoding::RangeInverse, 8, 0.5, 4, 255, 0},
        {DepthCoding::RangeInverse, 8, 0.5, 4, 85, 170},
        {DepthCoding::RangeInverse, 16, 1, 2, 65535, 0},
        {DepthCoding::RangeInverse, 16, 1, 2, 0, 255},
        {DepthCoding::RangeInverse, 16, 1, 2, 32768, 127},
        // Linear in distance, near 1 and far 4: a third of the codes is the
        // middle of the disparities.
        {DepthCoding::RangeLinear, 8, 1, 4, 0, 255},
        {DepthCoding::RangeLinear, 8, 1, 4, 85, 85},
        {DepthCoding::RangeLinear, 8, 1, 4, 255, 0},
        {DepthCoding::UniformZ, 8, 1, 4, 85, 85},
        {DepthCoding::UniformDisparity, 10, 1, 2, 1023, 255},
        {DepthCoding::UniformDisparity, 10, 1, 2, 341, 85},
        {DepthCoding::UniformInverseZ, 8, 1, 2, 0, 0},
        {DepthCoding::UniformDisparity, 10, 1, 2, 4000, 255},
    };
    for (const Case& c : cases) {
        // 10-bit and 16-bit codes both live in 16-bit pixels; only 8-bit maps use an 8-bit Mat.
        const cv::Mat codes(1, 1, c.bits == 8 ? CV_8UC1 : CV_16UC1, cv::Scalar(c.code));
        const cv::Mat n = nearnessFromCodes(codes, c.bits, c.coding, c.near, c.far);
        ASSERT_EQ(n.type(), CV_8UC1);
        EXPECT_EQ(n.at<uchar>(0, 0), c.nearness) << "coding " << int(c.coding) << ", code " << c.code;
    }
    // A linear coding needs 0 < near < far.
    const cv::Mat code(1, 1, CV_8UC1, cv::Scalar(10));
    // near above far, and near 0, both give an empty result rather than a map.
    EXPECT_TRUE(nearnessFromCodes(code, 8, DepthCoding::RangeLinear, 4, 1).empty());
    EXPECT_TRUE(nearnessFromCodes(code, 8, DepthCoding::RangeLinear, 0, 1).empty());
}

TEST(PortraitReaderTest, MapsDecodeAsTheImageLibraryReadsThemInGrey)
{
    // A ramp with texture, in every form a phone may store a map; the
    // reference is OpenCV's own reading in grey at the stored depth.
    cv::Mat gray8(24, 40, CV_8UC1), bgr8, bgra8, gray16, bgr16;
    for (int y = 0; y < gray8.rows; ++y)
        for (int x = 0; x < gray8.cols; ++x)
            gray8.at<uchar>(y, x) = uchar((x * 6 + y * 3 + (x * y) % 17) % 256);
    cv::Mat noise(gray8.size(), CV_8UC3);
    // Random colour, so the three channels differ and a decoder that read only one of them would
    // not match.
    cv::randu(noise, 0, 256);
    bgr8 = noise;
    cv::cvtColor(bgr8, bgra8, cv::COLOR_BGR2BGRA);
    // Scaling by 257 fills the 16-bit range (255 becomes 65535, where the added 11 saturates), and
    // elsewhere the 11 keeps the low byte from copying the high one, so dropping to 8 bits would
    // not match.
    gray8.convertTo(gray16, CV_16UC1, 257.0, 11.0);
    bgr8.convertTo(bgr16, CV_16UC3, 257.0);
    struct Case {
        const char* name;
        cv::Mat pixels;
        const char* ext;
        int type;
        int tolerance;
    } cases[] = {
        {"grey PNG", gray8, ".png", CV_8UC1, 0},
        {"16-bit grey PNG", gray16, ".png", CV_16UC1, 0},
        // libpng's own colour-to-grey rounding against the usual weights: at
        // most one level, a few of 65535 at 16 bits.
        {"colour PNG", bgr8, ".png", CV_8UC1, 1},
        {"colour PNG with alpha", bgra8, ".png", CV_8UC1, 1},
        {"16-bit colour PNG", bgr16, ".png", CV_16UC1, 8},
        {"grey JPEG", gray8, ".jpg", CV_8UC1, 0},
        {"colour JPEG", bgr8, ".jpg", CV_8UC1, 0},
    };
    for (const Case& c : cases) {
        std::vector<uchar> bytes;
        ASSERT_TRUE(cv::imencode(c.ext, c.pixels, bytes)) << c.name;
        const cv::Mat expected =
            cv::imdecode(bytes, cv::IMREAD_GRAYSCALE | cv::IMREAD_ANYDEPTH | cv::IMREAD_IGNORE_ORIENTATION);
        const cv::Mat codes =
            decodeMapCodes(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        ASSERT_EQ(codes.type(), c.type) << c.name;
        ASSERT_EQ(codes.size(), expected.size()) << c.name;
        // The largest per-pixel difference must stay within the case's tolerance.
        EXPECT_LE(cv::norm(codes, expected, cv::NORM_INF), c.tolerance) << c.name;
    }
    // A bare GIF signature and a PNG cut to 60 bytes both give an empty Mat rather than partial
    // codes.
    EXPECT_TRUE(decodeMapCodes(QByteArray("GIF89a")).empty());
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", gray8, png));
    EXPECT_TRUE(decodeMapCodes(QByteArray(reinterpret_cast<const char*>(png.data()), 60)).empty()) << "cut short";
}

TEST(PortraitReaderTest, OrientationsTurnAsThePlatformDrawsThem)
{
    // Six 8-pixel blocks of distinct greys; compared at block centres with
    // the upright drawing of the same pixels.
    cv::Mat stored(16, 24, CV_8UC1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            stored.at<uchar>(y, x) = uchar(40 * (y / 8 * 3 + x / 8) + 10);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QImage pixels(stored.cols, stored.rows, QImage::Format_Grayscale8);
        for (int y = 0; y < stored.rows; ++y)
            std::memcpy(pixels.scanLine(y), stored.ptr(y), size_t(stored.cols));
        const QImage drawn =
            uprightImage(platform::Image(pixels, orientation)).pixels().convertToFormat(QImage::Format_Grayscale8);
        const cv::Mat turned = orientUpright(stored, orientation);
        // Sizes must agree first, since orientations 5 to 8 swap width and height.
        ASSERT_EQ(QSize(turned.cols, turned.rows), drawn.size()) << "orientation " << orientation;
        // Samples the middle of each 8-pixel block, where turning cannot mix two blocks.
        for (int y = 4; y < turned.rows; y += 8)
            for (int x = 4; x < turned.cols; x += 8)
                EXPECT_EQ(turned.at<uchar>(y, x), qGray(drawn.pixel(x, y)))
                    << "orientation " << orientation << " at " << x << ", " << y;
    }
}

TEST(PortraitReaderTest, AMapOfOtherProportionsIsRefusedNotStretched)
{
    // 160 x 118 against 4:3 is 1.356 against 1.333 and is taken; a quarter turn gives 0.75, 16:9
    // gives 1.778 and a square map 1.0, all refused.
    struct Case {
        cv::Size map;
        QSize photo;
        bool taken;
    } cases[] = {
        {{160, 120}, {4000, 3000}, true},  {{160, 118}, {4000, 3000}, true}, // 1.7 % off: a map a row or two short
        {{160, 120}, {3000, 4000}, false},                                   // a quarter turn
        {{160, 120}, {4000, 2250}, false},                                   // 4:3 against 16:9
        {{120, 120}, {4000, 3000}, false},
    };
    for (const Case& c : cases) {
        QString problem;
        const cv::Mat fitted = fitDepthToPhoto(cv::Mat(c.map, CV_8UC1, cv::Scalar(7)), c.photo, {800, 600}, &problem);
        EXPECT_EQ(!fitted.empty(), c.taken) << c.map.width << " x " << c.map.height;
        EXPECT_EQ(problem.isEmpty(), c.taken);
        if (c.taken) {
            EXPECT_EQ(fitted.size(), cv::Size(800, 600));
            // A taken map is stretched to the 800 x 600 depth size, and every pixel still reads 7.
            EXPECT_EQ(cv::countNonZero(fitted != 7), 0);
        }
    }
}

TEST(PortraitReaderTest, AFileCutAnywhereOrWithAByteChangedIsReadSafely)
{
    // Run under AddressSanitizer in CI: every read stays within the bytes.
    const QByteArray files[] = {
        fixtures::gdepthJpeg({}, false),
        fixtures::gdepthJpeg({}, true),
        fixtures::dynamicDepthJpeg(portraitOptions()),
        fixtures::depthHeic({}, true),
    };
    for (const QByteArray& file : files) {
        // About 60 cut points per file, at least one byte apart.
        const qsizetype step = std::max<qsizetype>(1, file.size() / 60);
        for (qsizetype at = 0; at < file.size(); at += step) {
            // Each prefix is read; any depth it yields must be 8-bit nearness.
            const PortraitPhoto cut = readPortraitData(file.left(at));
            EXPECT_TRUE(cut.depth.empty() || cut.depth.type() == CV_8UC1);
            QByteArray changed = file;
            // The whole file with one byte inverted; depth may only come back together with a
            // photo.
            changed[at] = char(~uint8_t(changed[at]));
            const PortraitPhoto read = readPortraitData(changed);
            EXPECT_TRUE(read.depth.empty() || !read.photo.isNull());
        }
    }
}

TEST(PortraitReaderTest, DynamicDepthItemsAreFoundPastOtherDataAroundThem)
{
    const QByteArray file = fixtures::dynamicDepthJpeg(portraitOptions());
    // The depth item is the JPEG that starts with an EXIF segment after the
    // primary's own start.
    const qsizetype depthStart = file.indexOf(QByteArray("\xFF\xD8\xFF\xE1", 4), 2);
    ASSERT_GT(depthStart, 0);
    // 777 bytes of 0xFF, the byte that begins every JPEG marker.
    const QByteArray junk(777, '\xFF');
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"data after the items", file + junk},
        {"data between the picture and its items", file.left(depthStart) + junk + file.mid(depthStart)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PortraitPhoto read = readPortraitData(c.bytes);
        ASSERT_FALSE(read.depth.empty()) << read.depthNote.toStdString();
        // The probes still read the scene's three nearness values.
        EXPECT_EQ(probesOf(documentMap(read)), "0 85 255 ");
    }
}

TEST(PortraitReaderTest, HeifItemsAreTurnedByTheirOwnRotationOnly)
{
    // Stored a quarter turn clockwise, each item with an irot that turns it
    // back: libheif hands out both upright, and nothing turns them again.
    PortraitOptions turned;
    // Stores both items a quarter turn clockwise, each with an irot that turns it back.
    turned.heifTurns = 1;
    const PortraitPhoto read = readPortraitData(fixtures::depthHeic(turned, true));
    ASSERT_FALSE(read.photo.isNull()) << read.detail.toStdString();
    EXPECT_EQ(read.photo.size(), QSize(320, 240));
    ASSERT_FALSE(read.depth.empty()) << read.depthNote.toStdString();
    // The same probe values as a file stored upright.
    EXPECT_EQ(probesOf(documentMap(read)), "0 85 255 ");

    // A depth image left in the sensor's orientation has the wrong
    // proportions for the upright photo: refused, not stretched.
    turned.depthIrot = false;
    const PortraitPhoto sideways = readPortraitData(fixtures::depthHeic(turned, false));
    ASSERT_FALSE(sideways.photo.isNull());
    ASSERT_FALSE(sideways.depth.empty());
    QString problem;
    // fitDepthToPhoto refuses it and names the proportions in the problem.
    EXPECT_TRUE(fitDepthToPhoto(sideways.depth, sideways.photo.size(), {800, 600}, &problem).empty());
    EXPECT_TRUE(problem.contains(QStringLiteral("proportions"))) << problem.toStdString();
}
