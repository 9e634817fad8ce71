// nimbalight-render, run as a user runs it.
#include "Effector/Effector.h"
#include "Effector/Fading.h"
#include "Effector/FinishingStages.h"
#include "app/AppData.h"
#include "app/PhotoIntake.h"
#include "platform/DocumentsFolder.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/PortraitFixtures.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using testsupport::encodeGreyPng;
using testsupport::encodeImage;
using testsupport::encodePng;
using testsupport::withExifOrientation;

// Result of one run of the render tool: the exit code, or -1 when the process did not exit
// normally, and all it wrote to standard error; standard output is not kept.
struct ToolRun {
    int status = -1;
    QString err;
};

// Starts the tool built at NIMBALIGHT_RENDER_TOOL with the given arguments and waits up to 120000
// ms for it to end. The working directory only changes when one is given, which the bundled-sample
// test relies on so the sample lands in the temporary folder.
ToolRun render(const QStringList& arguments, const QString& workingDirectory = QString())
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(NIMBALIGHT_RENDER_TOOL), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// A 4-channel random picture smoothed by a 7 x 7 Gaussian blur, so neighbouring pixels are related
// rather than independent noise; the tests save it as PNG or JPEG.
QImage photoPixels(int w, int h)
{
    cv::Mat bgra = fixtures::randomImage(w, h, 5);
    cv::GaussianBlur(bgra, bgra, cv::Size(7, 7), 0);
    // The QImage only wraps the Mat's buffer, which is freed on return, so copy() is what makes
    // the result own its pixels; step[0] is passed as bytes per line so any row padding of the Mat
    // is respected.
    return QImage(bgra.data, w, h, int(bgra.step[0]), QImage::Format_ARGB32).copy();
}

// A one-channel 8-bit block depth map, copied out of the Mat for the same reason as in
// photoPixels.
QImage depthPixels(int w, int h)
{
    const cv::Mat depth = fixtures::blockDepth(w, h, 8);
    return QImage(depth.data, w, h, int(depth.step[0]), QImage::Format_Grayscale8).copy();
}

// Writes raw bytes such as hand-built PNGs or broken files. ASSERT_TRUE in a void helper only
// returns from the helper, so a failed open marks the test failed but the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The rows of a one-channel map packed at bits per sample (2, 8 or 16,
// big-endian), each value first mapped by sample: palette indices and the
// grey of grey with alpha.
template <typename Sample>
QList<QByteArray> packedRows(const cv::Mat& map, int bits, Sample sample)
{
    QList<QByteArray> rows;
    for (int y = 0; y < map.rows; ++y) {
        // Bytes per row are rounded up and start at zero so the sub-byte branch can OR values in:
        // 800 columns at 2 bits make 1600 bits, which is 200 bytes, and at 16 bits they make 1600
        // bytes.
        QByteArray row((map.cols * bits + 7) / 8, '\0');
        for (int x = 0; x < map.cols; ++x) {
            const int v = sample(map.at<uchar>(y, x));
            // Sixteen-bit samples go high byte first, the big-endian order PNG stores.
            if (bits == 16) {
                row[2 * x] = char(v >> 8);
                row[2 * x + 1] = char(v & 0xff);
            } else {
                // Narrower samples fill each byte from its most significant bits. At 2 bits, x = 5
                // gives bit 10, so byte 1 and shift 8 - 2 - 2 = 4, putting the value in bits 5 and
                // 4 of byte 1. Values are not masked and must already fit in the given bits.
                const int bit = x * bits;
                row[bit / 8] = char(quint8(row[bit / 8]) | v << (8 - bits - bit % 8));
            }
        }
        rows.append(row);
    }
    return rows;
}

// Each grey sample followed by an alpha sample of the same width.
QList<QByteArray> withAlpha(const QList<QByteArray>& rows, int bytesPerSample)
{
    QList<QByteArray> out;
    for (const QByteArray& row : rows) {
        QByteArray mixed;
        // Steps through the row one sample at a time and appends after each an alpha sample of the
        // same width whose bytes are char(i * 7), i being the byte offset, so alpha varies along
        // the row and wraps past 255. A depth map must render the same whatever its alpha.
        for (int i = 0; i < row.size(); i += bytesPerSample)
            mixed += row.mid(i, bytesPerSample) + QByteArray(bytesPerSample, char(i * 7));
        out.append(mixed);
    }
    return out;
}

// Decodes an output file into one pixel format so PNG and JPEG results compare by pixels; a
// missing or unreadable file gives a null image.
QImage readOutput(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each test gets its own temporary folder, removed with the fixture, holding a 640 x 480 photo and
// an 800 x 600 depth map; both are 4:3, the proportions a depth map must share with its photo.
class RenderToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_photo = m_dir.filePath(QStringLiteral("photo.png"));
        m_depth = m_dir.filePath(QStringLiteral("depth.png"));
        ASSERT_TRUE(photoPixels(640, 480).save(m_photo));
        ASSERT_TRUE(depthPixels(800, 600).save(m_depth));
    }
    // A file name inside the test's temporary folder.
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    QString m_photo, m_depth;
};

// Renders with nearly every effect option through the tool, then builds the same document in this
// process through the application's own stages and requires the two images to match pixel for
// pixel.
TEST_F(RenderToolTest, PreviewMatchesThePipelineOfTheApplication)
{
    const QString out = path("preview.png");
    const ToolRun run =
        render({QStringLiteral("--preview"), QStringLiteral("--quiet"), QStringLiteral("--depth"), m_depth,
                QStringLiteral("--bokeh"), QStringLiteral("--sides"), QStringLiteral("6"), QStringLiteral("--strength"),
                QStringLiteral("0.02"), QStringLiteral("--focus"), QStringLiteral("85"), QStringLiteral("--fading"),
                QStringLiteral("natural"), QStringLiteral("--filter"), QStringLiteral("SEPIA_1"),
                QStringLiteral("--vignette"), QStringLiteral("--color-mask"), m_photo, out});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // With --quiet no progress is printed, so standard error of a successful run stays empty.
    EXPECT_TRUE(run.err.isEmpty()) << "--quiet printed: " << run.err.toStdString();

    // The same document, built and rendered in this process.
    QTemporaryDir documents;
    // The in-process document is built with the documents folder pointed at a temporary folder,
    // and the setting is cleared again once the render is done.
    platform::setDocumentsFolder(documents.path());
    AppData doc;
    ASSERT_TRUE(loadPhotoIntoDocument(doc, platform::Image::fromFile(m_photo), platform::Image(), QUrl()));
    const QImage depthImage(m_depth);
    // Wraps the grey QImage's bytes without copying, using bytesPerLine as the row step because
    // QImage rows can be padded, then copies them into the document's depth map.
    const cv::Mat depthView(depthImage.height(), depthImage.width(), CV_8UC1, const_cast<uchar*>(depthImage.bits()),
                            size_t(depthImage.bytesPerLine()));
    depthView.copyTo(*doc.m_pDepthMap);
    // These document values are what the options above must turn into for the comparison to hold:
    // --bokeh, --sides 6, --strength 0.02, --focus 85, --filter SEPIA_1, --vignette, --color-mask
    // and --fading natural.
    doc.m_bokehThreshold = 200;
    doc.m_sidesOrAngle = 6;
    doc.m_blurStrength = 0.02f;
    doc.m_focusDepth = 85;
    doc.m_filter = 7;
    doc.m_vignette = 108;
    doc.m_colorMask = true;
    setFadingMode(doc, kNaturalFading, 0, 0);
    // prepareDepth works on a clone, so the document's own depth map stays as loaded.
    cv::Mat depth = doc.m_pDepthMap->clone();
    prepareDepth(doc, depth);
    cv::Mat expected;
    // The stages run as effect, then sticker and filter, then vignette and colour mask; the tool
    // must run them in this same order to give identical pixels.
    applyEffect(expected, doc, depth, 85, doc.m_width, doc.m_height, false);
    applyStickerAndFilter(doc, expected, depth);
    applyVignetteAndColorMask(doc, expected, depth);
    platform::setDocumentsFolder(QString());

    // --preview makes the output 400 x 300 from this 640 x 480 photo.
    const QImage written = QImage(out).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(written.size(), QSize(400, 300));
    const cv::Mat got(written.height(), written.width(), CV_8UC4, const_cast<uchar*>(written.bits()),
                      size_t(written.bytesPerLine()));
    // firstDifference must report nothing, so not a single pixel may differ.
    EXPECT_EQ(fixtures::firstDifference(got, expected), "");
}

TEST_F(RenderToolTest, EveryGreyEncodingOfADepthMapGivesTheSameRender)
{
    // A three-level map (0, 85, 255) in every way a grey PNG can be stored,
    // and a two-level one for 1 bit; each must render as its 8-bit form.
    const cv::Mat levels = fixtures::blockDepth(800, 600, 8);
    // Every level but 255 becomes 0, leaving two levels that a 1-bit grey PNG can hold.
    cv::Mat twoLevels = levels.clone();
    twoLevels.setTo(0, levels != 255);
    auto same = [](int v) { return v; };
    // Maps the three levels to their places in greyPalette, whose three entries hold the same
    // levels in the same order.
    auto index = [](int v) { return v == 0 ? 0 : v == 85 ? 1 : 2; };
    // The length is given because the literal holds zero bytes, which would otherwise end it
    // early.
    const QByteArray greyPalette("\x00\x00\x00\x55\x55\x55\xff\xff\xff", 9);
    // Each case is a whole PNG file. encodePng's 4 and 3 are the PNG colour types grey with alpha
    // and palette, as the case names say, and in the 16-bit case v * 257 stretches 255 to 65535
    // and 85 to 21845.
    struct Case {
        const char* name;
        QByteArray png;
        bool twoLevel;
    } cases[] = {
        {"1-bit grey", encodeGreyPng(twoLevels, 1), true},
        {"2-bit grey", encodeGreyPng(levels, 2), false},
        {"4-bit grey", encodeGreyPng(levels, 4), false},
        {"16-bit grey", encodeGreyPng(levels, 16), false},
        {"8-bit grey with alpha", encodePng(800, 600, 8, 4, withAlpha(packedRows(levels, 8, same), 1)), false},
        {"16-bit grey with alpha",
         encodePng(800, 600, 16, 4, withAlpha(packedRows(levels, 16, [](int v) { return v * 257; }), 2)), false},
        {"palette of greys", encodePng(800, 600, 2, 3, packedRows(levels, 2, index), greyPalette), false},
        {"grey in RGB", encodeImage(QImage(m_depth).convertToFormat(QImage::Format_RGB32), "png"), false},
    };
    // All runs share the preview size and focus 85 and differ only in the depth-map file.
    auto run = [&](const QString& map, const QString& out) {
        return render({QStringLiteral("--preview"), QStringLiteral("--quiet"), QStringLiteral("--focus"),
                       QStringLiteral("85"), QStringLiteral("--depth"), map, m_photo, out});
    };
    const QString twoLevelDepth = path("two-level.png");
    ASSERT_TRUE(
        QImage(twoLevels.data, 800, 600, int(twoLevels.step[0]), QImage::Format_Grayscale8).save(twoLevelDepth));
    // References come from plain 8-bit grey files; the 1-bit case is compared with the two-level
    // map's render since 1 bit cannot hold 85.
    const QString reference = path("reference.png"), twoLevelReference = path("two-level-reference.png");
    ASSERT_EQ(run(m_depth, reference).status, 0);
    ASSERT_EQ(run(twoLevelDepth, twoLevelReference).status, 0);
    for (const Case& c : cases) {
        // Both files are overwritten each round, so each case reads only its own bytes.
        const QString map = path("map.png"), out = path("out.png");
        writeFile(map, c.png);
        const ToolRun result = run(map, out);
        // EXPECT rather than ASSERT lets every encoding be tried; outputs are compared only when
        // the run succeeded.
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err.toStdString();
        if (result.status == 0) {
            EXPECT_EQ(readOutput(out), readOutput(c.twoLevel ? twoLevelReference : reference)) << c.name;
        }
    }

    // A palette with one colour in it is a colour map, said as such.
    const QByteArray colourPalette("\x00\x00\x00\x55\x55\x55\xff\x00\x00", 9);
    const QString colour = path("colour.png");
    // The same 2-bit indices, but the palette's last entry is not a grey, so the tool must stop
    // with status 1, say why, and write nothing.
    writeFile(colour, encodePng(800, 600, 2, 3, packedRows(levels, 2, index), colourPalette));
    const ToolRun refused = run(colour, path("refused.png"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("not a grey image"))) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("refused.png")));
}

TEST_F(RenderToolTest, OutputSizeFollowsTheOptions)
{
    // A portrait camera photo: stored 640 x 480 with EXIF orientation 6.
    const QString portrait = path("portrait.jpg");
    // The tool must apply the EXIF orientation, so this file renders as 480 x 640.
    writeFile(portrait, withExifOrientation(encodeImage(photoPixels(640, 480), "jpeg"), 6));

    // --size sets the longer side and keeps the proportions, 300 giving 300 x 225 from 640 x 480
    // and 320 giving 240 x 320 for the portrait. --width with --height gives exactly that size
    // even at other proportions, and --size 1 gives 1 x 1, the shorter side's 0.75 not falling to
    // 0.
    struct Case {
        QString photo;
        QStringList options;
        QSize expected;
    } cases[] = {
        {m_photo, {}, {640, 480}},
        {m_photo, {QStringLiteral("--size"), QStringLiteral("300")}, {300, 225}},
        {m_photo,
         {QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("50")},
         {120, 50}},
        {m_photo, {QStringLiteral("--preview")}, {400, 300}},
        {m_photo, {QStringLiteral("--size"), QStringLiteral("1")}, {1, 1}},
        {portrait, {}, {480, 640}},
        {portrait, {QStringLiteral("--size"), QStringLiteral("320")}, {240, 320}},
    };
    for (const Case& c : cases) {
        const QString out = path("sized.jpg");
        // Copies the options so --quiet and the file names can be appended; every case overwrites
        // the same JPEG.
        const ToolRun run = render(QStringList(c.options) << QStringLiteral("--quiet") << c.photo << out);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(QImage(out).size(), c.expected) << c.options.join(' ').toStdString();
    }
}

TEST_F(RenderToolTest, AJpegOutputKeepsSharpColourEdges)
{
    // Red and blue halves meeting at an odd column, all in focus: the output
    // is the photo again, up to the small losses of quality 100. Colour
    // subsampled 2 x 2 would mix the halves along the edge by about half.
    QImage photo(640, 480, QImage::Format_ARGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, x < 321 ? qRgb(220, 20, 30) : qRgb(30, 40, 210));
    const QString photoPath = path("halves.png");
    ASSERT_TRUE(photo.save(photoPath));
    // A depth map of all 255 with --focus 255 puts every pixel at the focus depth, so no blur
    // should touch the photo.
    QImage depth(800, 600, QImage::Format_Grayscale8);
    depth.fill(255);
    const QString depthPath = path("near.png");
    ASSERT_TRUE(depth.save(depthPath));
    const QString out = path("halves.jpg");
    const ToolRun run = render({QStringLiteral("--quiet"), QStringLiteral("--depth"), depthPath,
                                QStringLiteral("--focus"), QStringLiteral("255"), photoPath, out});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage written = readOutput(out);
    ASSERT_EQ(written.size(), photo.size());
    // The largest difference on any channel of any pixel between the photo and the output.
    int worst = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb a = photo.pixel(x, y), b = written.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 8);
}

TEST_F(RenderToolTest, ShowsProgressOnStandardError)
{
    // Without --quiet the progress goes to standard error; --size 200 keeps the render short.
    const ToolRun run = render({QStringLiteral("--size"), QStringLiteral("200"), m_photo, path("progress.png")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Preparing"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Saving"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("100%"))) << run.err.toStdString();
}

TEST_F(RenderToolTest, BadInputIsRefusedWithOneLineAndNoOutput)
{
    // Half a JPEG, so the decoder meets the end of the data midway.
    const QString truncated = path("truncated.jpg");
    const QByteArray jpeg = encodeImage(photoPixels(640, 480), "jpeg");
    writeFile(truncated, jpeg.left(jpeg.size() / 2));
    const QString garbage = path("garbage.png");
    writeFile(garbage, "not a picture");
    const QString squareDepth = path("square-depth.png");
    // Square, so its proportions differ from the 4:3 photo.
    ASSERT_TRUE(depthPixels(600, 600).save(squareDepth));
    const QString colourDepth = path("colour-depth.png");
    // A colour image given as depth, which must be refused for not being grey.
    ASSERT_TRUE(photoPixels(800, 600).save(colourDepth));
    const QString narrow = path("narrow.png");
    ASSERT_TRUE(photoPixels(1, 1000).save(narrow));
    // A header just over the largest photo opened (300 megapixels).
    const QString huge = path("huge.jpg");
    // 20000 x 15001 is 300,020,000 pixels, 20,000 over the limit, while the data behind the header
    // stays that of the small JPEG.
    writeFile(huge, testsupport::withJpegSize(jpeg, 20000, 15001));
    const QString out = path("out.png");

    // Status 1 is a failure found while running and 2 a usage error found in the arguments;
    // mentions is text the message must contain.
    struct Case {
        QStringList arguments;
        int status;
        const char* mentions;
    } cases[] = {
        {{path("missing.jpg"), out}, 1, "missing.jpg"},
        {{truncated, out}, 1, "truncated"},
        {{garbage, out}, 1, "garbage.png"},
        {{narrow, out}, 1, "too narrow"},
        {{huge, out}, 1, "more than the 300 megapixels"},
        {{QStringLiteral("--depth"), path("no-depth.png"), m_photo, out}, 1, "no-depth.png"},
        {{QStringLiteral("--depth"), garbage, m_photo, out}, 1, "garbage.png"},
        {{QStringLiteral("--depth"), squareDepth, m_photo, out}, 1, "proportions"},
        {{QStringLiteral("--depth"), colourDepth, m_photo, out}, 1, "grey"},
        {{m_photo, m_dir.filePath(QStringLiteral("no/such/folder/out.png"))}, 1, "cannot write"},
        {{QStringLiteral("--frobnicate"), m_photo, out}, 2, "--frobnicate"},
        {{QStringLiteral("--strength"), QStringLiteral("1"), m_photo, out}, 2, "--strength"},
        {{QStringLiteral("--focus"), QStringLiteral("256"), m_photo, out}, 2, "--focus"},
        // 0.05 of 6000 pixels is a radius of 300; the blur goes to 255.
        {{QStringLiteral("--strength"), QStringLiteral("0.05"), QStringLiteral("--width"), QStringLiteral("6000"),
          QStringLiteral("--height"), QStringLiteral("4500"), m_photo, out},
         1,
         "radius of 300"},
        {{QStringLiteral("--sides"), QStringLiteral("3"), m_photo, out}, 2, "--sides"},
        {{QStringLiteral("--angle"), QStringLiteral("30"), m_photo, out}, 2, "--angle"},
        {{QStringLiteral("--blur"), QStringLiteral("radial"), m_photo, out}, 2, "--blur"},
        {{QStringLiteral("--filter"), QStringLiteral("SEPIA_9"), m_photo, out}, 2, "SEPIA_9"},
        {{QStringLiteral("--filter"), QStringLiteral("3"), m_photo, out}, 2, "filter"},
        {{QStringLiteral("--fading"), QStringLiteral("manual"), m_photo, out}, 2, "--fading-top"},
        {{QStringLiteral("--width"), QStringLiteral("100"), m_photo, out}, 2, "--height"},
        {{QStringLiteral("--preview"), QStringLiteral("--size"), QStringLiteral("100"), m_photo, out}, 2, "--preview"},
        {{QStringLiteral("--depth")}, 2, "--depth"},
        {{m_photo}, 2, "OUTPUT"},
        {{m_photo, path("out.tiff")}, 2, "out.tiff"},
    };
    for (const Case& c : cases) {
        const ToolRun run = render(c.arguments);
        const std::string args = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.status, c.status) << args << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.mentions))) << args << "\n" << run.err.toStdString();
        // Every message begins with the tool's name.
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("nimbalight-render: "))) << run.err.toStdString();
        // A failure takes one line, a usage error at most two.
        EXPECT_LE(run.err.trimmed().count(QLatin1Char('\n')), c.status == 2 ? 1 : 0) << run.err.toStdString();
        // No case may create the output file.
        EXPECT_FALSE(QFile::exists(out)) << args;
    }
    // Nothing half-written was left beside the outputs either.
    const QStringList left = QDir(m_dir.path()).entryList(QDir::Files);
    for (const QString& name : left)
        EXPECT_FALSE(name.startsWith(QStringLiteral("out"))) << name.toStdString();
}

// An existing output must survive a render that fails, so the tool may not open or replace it
// before the render has succeeded.
TEST_F(RenderToolTest, AFailedRenderKeepsAnOlderOutput)
{
    const QString out = path("kept.png");
    writeFile(out, "older result");
    const ToolRun run = render({path("missing.jpg"), out});
    EXPECT_EQ(run.status, 1);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("older result"));
}

TEST_F(RenderToolTest, WithoutArgumentsRendersTheBundledSample)
{
    // With no arguments the tool runs in the temporary folder, where the sample must appear under
    // its fixed name at 2048 x 1536.
    const ToolRun run = render({}, m_dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage sample(path("nimbalight-sample.jpg"));
    EXPECT_EQ(sample.size(), QSize(2048, 1536));
    // --help writes nothing to standard error.
    EXPECT_TRUE(render({QStringLiteral("--help")}).err.isEmpty());
}

// The same scene rendered three ways: with the depth map inside the HEIC, with no depth, and with
// the scene's nearness values given as a separate file.
TEST_F(RenderToolTest, APortraitPhotoRendersWithItsOwnDepth)
{
    const QString photo = path("portrait.heic");
    writeFile(photo, fixtures::depthHeic({}, false));
    const QString own = path("own.png"), flat = path("flat.png"), painted = path("painted.png");
    // The same map given as a file: the scene's values at the depth-map size.
    const QString map = path("map.png");
    // The scene's nearness values at the depth-map size of 800 x 600.
    const cv::Mat values = fixtures::portraitNearness(800, 600);
    ASSERT_TRUE(
        QImage(values.data, values.cols, values.rows, int(values.step[0]), QImage::Format_Grayscale8).save(map));

    ASSERT_EQ(render({QStringLiteral("--quiet"), QStringLiteral("--depth-from-photo"), photo, own}).status, 0);
    ASSERT_EQ(render({QStringLiteral("--quiet"), photo, flat}).status, 0);
    ASSERT_EQ(render({QStringLiteral("--quiet"), QStringLiteral("--depth"), map, photo, painted}).status, 0);
    const QImage a = readOutput(own), b = readOutput(flat), c = readOutput(painted);
    // All three outputs are compared pixel by pixel at this size.
    ASSERT_EQ(a.size(), QSize(320, 240));
    // The disc (near, in focus) stays sharp only with a depth map; with the
    // photo's own it renders as with the same map painted.
    int differsFromFlat = 0, differsFromPainted = 0;
    // Counts pixels whose green channel differs by more than 8.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            differsFromFlat += std::abs(qGreen(a.pixel(x, y)) - qGreen(b.pixel(x, y))) > 8;
            differsFromPainted += std::abs(qGreen(a.pixel(x, y)) - qGreen(c.pixel(x, y))) > 8;
        }
    // With its own depth the render must differ from the flat one on over 500 pixels, and from the
    // painted one on fewer than a quarter as many.
    EXPECT_GT(differsFromFlat, 500);
    EXPECT_LT(differsFromPainted * 4, differsFromFlat) << "only along the edges, where the small map was stretched";

    // --depth-from-photo on a PNG with no depth map inside fails with 1; giving it together with
    // --depth is a usage error, 2.
    const struct {
        QStringList arguments;
        int status;
        const char* mentions;
    } cases[] = {
        {{QStringLiteral("--depth-from-photo"), m_photo, own}, 1, "no depth map"},
        {{QStringLiteral("--depth-from-photo"), QStringLiteral("--depth"), map, photo, own}, 2, "--depth-from-photo"},
    };
    for (const auto& c : cases) {
        // Removed first so the check that nothing was written means something in each case.
        QFile::remove(own);
        const ToolRun run = render(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.mentions))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(own));
    }
}
