// nimbalight-depth, run as a user runs it.
#include "app/AppData.h"
#include "app/PhotoIntake.h"
#include "platform/DocumentsFolder.h"
#include "platform/Image.h"
#include "stereo/Detector.h"
#include "stereo/StereoMatcherGC.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/PortraitFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

struct ToolRun {
    int status = -1;
    QString out, err;
};

ToolRun depthTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(NIMBALIGHT_DEPTH_TOOL), arguments);
    // Waits at most two minutes; a run that crashes or is killed gives status -1 instead of an
    // exit code, so a crash never passes as success or as one of the refusal codes 1 and 2.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// A 1000 x 750 colour scene seen twice: in the right shot everything lies
// 40 pixels (10 thumbnail pixels) further left.
void writePair(const QString& leftPath, const QString& rightPath, int shift = 40)
{
    // The scene is shift pixels wider than each shot, so both 1000 x 750 crops fit: the left
    // starts at column 0 and the right at column shift, which puts every feature shift pixels
    // further left in the right shot.
    cv::Mat scene(750, 1000 + shift, CV_8UC4);
    cv::RNG rng(31);
    rng.fill(scene, cv::RNG::UNIFORM, 0, 256);
    // Blurring the uniform noise with sigma 4 gives texture the matcher can lock onto at thumbnail
    // scale; the stretch afterwards restores the full 0 to 255 contrast in each channel.
    cv::GaussianBlur(scene, scene, cv::Size(0, 0), 4.0);
    std::vector<cv::Mat> channels;
    cv::split(scene, channels);
    for (cv::Mat& c : channels)
        cv::normalize(c, c, 0, 255, cv::NORM_MINMAX);
    // The fourth channel is alpha; it is made opaque so that the ARGB32 files hold plain colour
    // photos.
    channels[3].setTo(255);
    cv::merge(channels, scene);
    auto save = [](const cv::Mat& bgra, const QString& path) {
        // The QImage wraps the Mat's bytes without copying them, so the clone gives it a buffer of
        // its own that lives until save returns.
        const cv::Mat copy = bgra.clone();
        ASSERT_TRUE(QImage(copy.data, copy.cols, copy.rows, int(copy.step[0]), QImage::Format_ARGB32).save(path));
    };
    save(scene(cv::Rect(0, 0, 1000, 750)), leftPath);
    save(scene(cv::Rect(shift, 0, 1000, 750)), rightPath);
}

// The disparity map's most common value.
int commonest(const QImage& disparity)
{
    // A std::map keeps its keys in ascending order and max_element returns the first largest
    // count, so on a tie the smallest disparity wins.
    std::map<int, int> counts;
    for (int y = 0; y < disparity.height(); ++y) {
        const auto* row = reinterpret_cast<const quint16*>(disparity.constScanLine(y));
        for (int x = 0; x < disparity.width(); ++x)
            ++counts[row[x]];
    }
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

cv::Mat view(const QImage& gray)
{
    // No copy is made: the Mat shares the QImage's pixels and must not outlive it. bytesPerLine is
    // passed because QImage rows may be padded.
    return cv::Mat(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()),
                   size_t(gray.bytesPerLine()));
}

} // namespace

class DepthToolTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder holding the same pair, shifted by 40 pixels.
    void SetUp() override
    {
        m_left = path("left.png");
        m_right = path("right.png");
        writePair(m_left, m_right);
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    QString m_left, m_right;
};

TEST_F(DepthToolTest, MatchesAsTheApplicationDoes)
{
    const QString out = path("depth.png"), raw = path("disparity.png");
    // With --dx 3 the tool must reproduce the application's own pipeline for a right shot moved 3
    // thumbnail pixels; the in-process run below sets the same transform.
    const ToolRun run = depthTool({QStringLiteral("--quiet"), QStringLiteral("--dx"), QStringLiteral("3"),
                                   QStringLiteral("--disparity"), raw, m_left, m_right, out});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << "--quiet printed: " << run.err.toStdString();

    // The same document, aligned and detected in this process.
    QTemporaryDir documents;
    // The documents folder is only pointed at the temporary folder for the load and is reset right
    // after, so later tests do not write into it.
    platform::setDocumentsFolder(documents.path());
    AppData doc;
    ASSERT_TRUE(
        loadPhotoIntoDocument(doc, platform::Image::fromFile(m_left), platform::Image::fromFile(m_right), QUrl()));
    platform::setDocumentsFolder(QString());
    doc.m_rightTransform.tx = 3;
    cv::Mat expectedRaw;
    StereoDetectionOptions options;
    options.leftDisparity = &expectedRaw;
    runStereoDetection(doc, options);

    const QImage depth(out);
    ASSERT_EQ(depth.format(), QImage::Format_Grayscale8);
    // The 1000 x 750 shots give an 800 x 600 depth map, and the map must equal the in-process one
    // pixel for pixel.
    ASSERT_EQ(depth.size(), QSize(800, 600));
    EXPECT_EQ(fixtures::firstDifference(view(depth), *doc.m_pDepthMap), "");

    const QImage disparity(raw);
    ASSERT_EQ(disparity.format(), QImage::Format_Grayscale16);
    // The thumbnail is 250 wide, a quarter of 1000, so 750 rows become 187.5, which truncates to
    // 187.
    ASSERT_EQ(disparity.size(), QSize(250, 187));
    for (int y = 0; y < disparity.height(); ++y) {
        const auto* row = reinterpret_cast<const quint16*>(disparity.constScanLine(y));
        for (int x = 0; x < disparity.width(); ++x) {
            const int d = expectedRaw.at<int16_t>(y, x);
            // The file stores the matcher's signed disparity negated, and an occluded pixel as
            // 65535, the largest 16-bit value.
            ASSERT_EQ(row[x], d == kStereoOccluded ? 65535 : -d) << "(" << x << ", " << y << ")";
        }
    }
    // The shift of 40 full-size pixels is 10 at thumbnail scale; aligning by 3 leaves 10 - 3 = 7.
    EXPECT_EQ(commonest(disparity), 7); // 10 pixels apart, 3 of them aligned
}

TEST_F(DepthToolTest, GreyShotsOfAnyBitDepthAreMatchedAsTheir8BitForm)
{
    // A four-level grey scene (0, 85, 170, 255) in blocks of 8 pixels, the
    // right shot 40 pixels further left.
    cv::Mat coarse(94, 130, CV_8UC1), scene;
    // Levels 0 to 3 times 85 give 0, 85, 170 and 255; each of these is exact at 2 and at 16 bits,
    // so every bit depth holds the same 8-bit picture.
    cv::RNG(17).fill(coarse, cv::RNG::UNIFORM, 0, 4);
    // Scaling 130 x 94 blocks up by 8 gives 1040 x 752, just enough for two 1000 x 750 crops 40
    // columns apart.
    cv::resize(coarse * 85, scene, cv::Size(), 8, 8, cv::INTER_NEAREST);
    const cv::Mat left = scene(cv::Rect(0, 0, 1000, 750)).clone();
    const cv::Mat right = scene(cv::Rect(40, 0, 1000, 750)).clone();
    auto run = [&](int bitDepth, const char* out) {
        const QString l = path("grey-left.png"), r = path("grey-right.png");
        for (const auto& [shot, file] : {std::pair{&left, l}, std::pair{&right, r}}) {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(testsupport::encodeGreyPng(*shot, bitDepth));
        }
        return depthTool({QStringLiteral("--quiet"), l, r, path(out)});
    };
    ASSERT_EQ(run(8, "grey8.png").status, 0);
    const QImage reference(path("grey8.png"));
    // Each other bit depth must give a depth map identical to the 8-bit reference.
    for (const int bitDepth : {2, 16}) {
        const ToolRun result = run(bitDepth, "grey.png");
        ASSERT_EQ(result.status, 0) << bitDepth << " bits: " << result.err.toStdString();
        EXPECT_EQ(QImage(path("grey.png")), reference) << bitDepth << " bits";
    }
}

TEST_F(DepthToolTest, AlignmentAndThumbnailWidthChangeWhatIsMatched)
{
    // Each case gives its options, the thumbnail disparity size, and the commonest disparity the
    // options should leave.
    struct Case {
        QStringList options;
        QSize disparitySize;
        int commonest;
    } cases[] = {
        {{}, {250, 187}, 10},
        {{QStringLiteral("--dx"), QStringLiteral("10")}, {250, 187}, 0},
        {{QStringLiteral("--dx=-4")}, {250, 187}, 14},
        {{QStringLiteral("--dx"), QStringLiteral("4"), QStringLiteral("--dy"), QStringLiteral("0")}, {250, 187}, 6},
        {{QStringLiteral("--thumb-width"), QStringLiteral("125")}, {125, 93}, 5},
    };
    // Every case expects the shift of 10 thumbnail pixels minus dx: --dx 10 gives 0 and --dx=-4
    // gives 14. At width 125 the scale is 8, so the shift is 5 and the height is 750 * 125 / 1000
    // = 93.75, truncated to 93. The depth map stays 800 x 600 in all cases.
    for (const Case& c : cases) {
        const QString out = path("depth.png"), raw = path("disparity.png");
        const ToolRun run =
            depthTool(QStringList(c.options)
                      << QStringLiteral("--quiet") << QStringLiteral("--disparity") << raw << m_left << m_right << out);
        const std::string what = c.options.join(' ').toStdString();
        ASSERT_EQ(run.status, 0) << what << "\n" << run.err.toStdString();
        const QImage disparity(raw);
        EXPECT_EQ(disparity.size(), c.disparitySize) << what;
        EXPECT_EQ(commonest(disparity), c.commonest) << what;
        EXPECT_EQ(QImage(out).size(), QSize(800, 600)) << what;
    }
}

TEST_F(DepthToolTest, ShowsProgressOnStandardError)
{
    // Without --quiet, progress goes to standard error while standard output stays empty.
    const ToolRun run = depthTool({m_left, m_right, path("depth.png")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Analyzing"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("100%"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());

    const ToolRun help = depthTool({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    // --help is not an error: usage goes to standard output and the status is 0.
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: nimbalight-depth"))) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
}

TEST_F(DepthToolTest, BadInputIsRefusedWithOneLineAndNoOutput)
{
    const QString garbage = path("garbage.png");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString narrow = path("narrow.png");
    // A 2000 x 2 picture can be read but gives too few rows to match.
    ASSERT_TRUE(QImage(2000, 2, QImage::Format_ARGB32).save(narrow));
    const QString out = path("out.png"), raw = path("out-disparity.png");
    const QString noFolder = m_dir.filePath(QStringLiteral("no/such/folder/out.png"));

    struct Case {
        QStringList arguments;
        int status;
        const char* mentions;
    } cases[] = {
        {{path("missing.jpg"), m_right, out}, 1, "missing.jpg"},
        {{m_left, path("missing.jpg"), out}, 1, "missing.jpg"},
        {{m_left, garbage, out}, 1, "garbage.png"},
        {{narrow, m_right, out}, 1, "too narrow"},
        {{m_left, narrow, out}, 1, "too narrow"},
        {{m_left, m_right, noFolder}, 1, "cannot write"},
        {{QStringLiteral("--disparity"), noFolder, m_left, m_right, out}, 1, "cannot write"},
        {{QStringLiteral("--frobnicate"), m_left, m_right, out}, 2, "--frobnicate"},
        {{QStringLiteral("--dx"), QStringLiteral("1.5"), m_left, m_right, out}, 2, "--dx"},
        {{QStringLiteral("--dy"), QStringLiteral("down"), m_left, m_right, out}, 2, "--dy"},
        {{QStringLiteral("--thumb-width"), QStringLiteral("0"), m_left, m_right, out}, 2, "--thumb-width"},
        {{QStringLiteral("--quiet=yes"), m_left, m_right, out}, 2, "--quiet"},
        {{QStringLiteral("--disparity"), path("out.tif"), m_left, m_right, out}, 2, "out.tif"},
        {{QStringLiteral("--disparity"), out, m_left, m_right, out}, 2, "different"},
        {{m_left, m_right, path("out.jpg")}, 2, "out.jpg"},
        {{m_left, m_right}, 2, "OUTPUT"},
        {{m_left, m_right, out, raw}, 2, "too many"},
        {{QStringLiteral("--dx")}, 2, "--dx"},
    };
    // Status 1 marks inputs or outputs that fail at run time; status 2 marks wrong usage, whose
    // message may have one further line. --quiet is appended last, so options after the file names
    // must also be accepted.
    for (const Case& c : cases) {
        const ToolRun run = depthTool(QStringList(c.arguments) << QStringLiteral("--quiet"));
        const std::string args = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.status, c.status) << args << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.mentions))) << args << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("nimbalight-depth: "))) << run.err.toStdString();
        EXPECT_LE(run.err.trimmed().count(QLatin1Char('\n')), c.status == 2 ? 1 : 0) << run.err.toStdString();
        // No case may create either output, even one whose arguments were checked before failing.
        EXPECT_FALSE(QFile::exists(out)) << args;
        EXPECT_FALSE(QFile::exists(raw)) << args;
    }
    // Nothing half-written was left beside the outputs either.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
        EXPECT_FALSE(name.startsWith(QStringLiteral("out"))) << name.toStdString();
}

TEST_F(DepthToolTest, AFailedRunKeepsOlderOutputs)
{
    const QString out = path("kept.png"), raw = path("kept-disparity.png");
    for (const QString& name : {out, raw}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older result");
    }
    // The right shot is missing, so the run fails after both output paths are named.
    const ToolRun run = depthTool({QStringLiteral("--disparity"), raw, m_left, path("missing.png"), out});
    EXPECT_EQ(run.status, 1);
    for (const QString& name : {out, raw}) {
        QFile file(name);
        // Both older files must still hold their bytes; a failed run must not truncate or replace
        // them.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("older result"));
    }
}

TEST_F(DepthToolTest, ExtractWritesThePhotosOwnDepthAtTheDepthMapSize)
{
    fixtures::PortraitOptions portrait;
    // The Dynamic Depth photo is stored in the sensor's orientation and turned upright by EXIF
    // orientation 6. With width and height swapped, the upright photo is 240 x 320 portrait, so
    // its map comes out 600 x 800.
    std::swap(portrait.width, portrait.height);
    std::swap(portrait.depthWidth, portrait.depthHeight);
    const struct {
        const char* name;
        QByteArray bytes;
        QSize map;
    } photos[] = {
        {"gdepth.jpg", fixtures::gdepthJpeg({}, true), {800, 600}},
        {"dynamic-depth.jpg", fixtures::dynamicDepthJpeg(portrait), {600, 800}},
        {"depth.heic", fixtures::depthHeic({}, true), {800, 600}},
    };
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.name);
        const QString in = path(photo.name), out = path("extracted.png");
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(photo.bytes);
        file.close();
        const ToolRun run = depthTool({QStringLiteral("--extract"), in, out});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        const QImage map(out);
        ASSERT_EQ(map.size(), photo.map);
        EXPECT_TRUE(map.isGrayscale());
        // The probes are fractions of the upright frame, so a map that was flipped or left turned
        // reads the wrong region and misses by far more than 1.
        for (const fixtures::PortraitProbe& p : fixtures::kPortraitProbes)
            EXPECT_NEAR(qGray(map.pixel(int(p.x * map.width()), int(p.y * map.height()))), p.nearness, 1);
    }

    // A photo without depth, and the matching options, are refused.
    const QString out = path("out.png");
    const struct {
        QStringList arguments;
        int status;
        const char* mentions;
    } cases[] = {
        {{QStringLiteral("--extract"), m_left, out}, 1, "no depth map"},
        {{QStringLiteral("--extract"), path("missing.jpg"), out}, 1, "missing.jpg"},
        {{QStringLiteral("--extract"), QStringLiteral("--dx"), QStringLiteral("2"), m_left, out}, 2, "--dx"},
        {{QStringLiteral("--extract"), m_left, m_right, out}, 2, "too many"},
        {{QStringLiteral("--extract"), m_left, path("out.jpg")}, 2, "out.jpg"},
    };
    // --extract takes one photo and one output. Alignment options and a second input are usage
    // errors (status 2), while a photo without depth fails at run time (status 1).
    for (const auto& c : cases) {
        const ToolRun run = depthTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.mentions))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}
