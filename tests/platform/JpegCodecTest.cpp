#include "platform/JpegCodec.h"

#include "tests/support/JpegFrame.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Columns of pure red and pure blue, 1, 2 and 3 pixels wide, starting at odd
// and even columns: every chroma block of a subsampled JPEG straddles an edge.
QImage colourEdges(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)};
    int x = 0, run = 0;
    while (x < width) {
        const int w = 1 + run % 3;
        for (int i = 0; i < w && x < width; ++i, ++x)
            for (int y = 0; y < height; ++y)
                image.setPixel(x, y, colours[run % 3]);
        ++run;
    }
    return image;
}

int largestDifference(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Rewrites the frame header's height and width (as a crafted file would).
QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

} // namespace

TEST(JpegCodecTest, SharpColourEdgesSurviveBecauseColourIsNotSubsampled)
{
    const QImage edges = colourEdges(64, 16);
    QString error;
    const QByteArray jpeg = platform::encodeJpeg(edges, platform::kJpegBestQuality, &error);
    ASSERT_FALSE(jpeg.isEmpty()) << error.toStdString();
    EXPECT_EQ(testsupport::jpegSamplingFactors(jpeg), "11 11 11");

    const QImage decoded = platform::decodeJpeg(jpeg, &error);
    ASSERT_FALSE(decoded.isNull()) << error.toStdString();
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 255);
    const int ours = largestDifference(edges, decoded);
    EXPECT_LE(ours, 4);

    // The platform's own writer at its best quality, for the record: it
    // subsamples colour, which is why this codec exists.
    QByteArray qtJpeg;
    QBuffer buffer(&qtJpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    ASSERT_TRUE(writer.write(edges));
    const int qts = largestDifference(edges, platform::decodeJpeg(qtJpeg).convertToFormat(QImage::Format_ARGB32));
    RecordProperty("largest_difference_turbojpeg_444", ours);
    RecordProperty("largest_difference_qt_writer", qts);
    EXPECT_GT(qts, 4 * ours) << "ours " << ours << ", Qt's " << qts;
}

TEST(JpegCodecTest, EncodesEveryImageFormat)
{
    QImage gray(9, 7, QImage::Format_Grayscale8);
    gray.fill(77);
    const QByteArray grayJpeg = platform::encodeJpeg(gray, 90);
    EXPECT_EQ(testsupport::jpegSamplingFactors(grayJpeg), "11"); // one channel
    EXPECT_EQ(qRed(platform::decodeJpeg(grayJpeg).pixel(4, 3)), 77);

    // Any other format is converted; the colour stays.
    QImage rgb(9, 7, QImage::Format_RGB888);
    rgb.fill(QColor(10, 200, 30));
    const QImage back = platform::decodeJpeg(platform::encodeJpeg(rgb, 100));
    ASSERT_EQ(back.size(), QSize(9, 7));
    EXPECT_LE(largestDifference(rgb.convertToFormat(QImage::Format_ARGB32), back), 2);

    // Transparency is laid over black, as the picture is shown: fully
    // transparent white is black, half-transparent white mid grey.
    QImage alpha(2, 1, QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(255, 255, 255, 0));
    alpha.setPixel(1, 0, qRgba(255, 255, 255, 128));
    const QImage flat = platform::decodeJpeg(platform::encodeJpeg(alpha, 100));
    EXPECT_LE(qGray(flat.pixel(0, 0)), 3);
    EXPECT_NEAR(qGray(flat.pixel(1, 0)), 128, 4);

    // A matrix-like buffer with padded rows.
    std::vector<uchar> padded(size_t(40) * 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            uchar* p = &padded[size_t(y) * 40 + size_t(x) * 4];
            p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 0; // B, G, R; alpha ignored
        }
    const QImage fromBuffer = platform::decodeJpeg(platform::encodeJpeg(padded.data(), QSize(5, 3), 40, 100));
    ASSERT_EQ(fromBuffer.size(), QSize(5, 3));
    const QRgb p = fromBuffer.pixel(2, 1);
    EXPECT_NEAR(qRed(p), 50, 2);
    EXPECT_NEAR(qGreen(p), 100, 2);
    EXPECT_NEAR(qBlue(p), 200, 2);
    EXPECT_EQ(qAlpha(p), 255);
}

TEST(JpegCodecTest, RefusesOversizedDamagedAndForeignData)
{
    // Busy enough that most of the file is picture data, not header.
    const QByteArray jpeg = platform::encodeJpeg(colourEdges(64, 64), 100);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_EQ(platform::jpegSize(jpeg), QSize(64, 64));

    struct Case {
        const char* what;
        QByteArray data;
        qint64 maxPixels;
        const char* reasonHas;
    } cases[] = {
        // The header is checked before any pixel memory is taken: 65000 x
        // 65000 would need 16 GB.
        {"claims 65000 x 65000", withClaimedSize(jpeg, 65000, 65000), platform::kMaxJpegPixels, "65000 x 65000"},
        {"over a smaller limit", jpeg, 64 * 64 - 1, "64 x 64"},
        {"truncated", jpeg.left(jpeg.size() * 2 / 3), platform::kMaxJpegPixels, "damaged or incomplete"},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1a\n0000", 12), platform::kMaxJpegPixels, "not a readable JPEG"},
        {"empty", QByteArray(), platform::kMaxJpegPixels, "not a readable JPEG"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_TRUE(platform::decodeJpeg(c.data, &error, c.maxPixels).isNull()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reasonHas))) << c.what << ": " << error.toStdString();
    }
}

TEST(JpegCodecTest, FilesAreWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("org.jpg"));
    const QImage first = colourEdges(8, 8);
    QString error;
    ASSERT_TRUE(platform::writeJpegFile(path, first, 100, &error)) << error.toStdString();
    EXPECT_EQ(platform::readJpegFile(path).size(), QSize(8, 8));

    // A failed encoding leaves the older file as it was.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(platform::writeJpegFile(path, QImage(), 100, &error));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("org.jpg")});

    // A folder that cannot exist (its parent is a file): a reason, no file.
    const QString impossible = path + QStringLiteral("/sub/x.jpg");
    EXPECT_FALSE(platform::writeJpegFile(impossible, first, 100, &error));
    EXPECT_FALSE(error.isEmpty());
    // A file far larger than any picture within the limit is not read.
    QFile huge(dir.filePath(QStringLiteral("huge.jpg")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.write(platform::encodeJpeg(first, 100)) > 0);
    ASSERT_TRUE(huge.resize(qint64(64) << 20)); // sparse: takes no disk
    huge.close();
    EXPECT_FALSE(platform::readJpegFile(huge.fileName(), &error).isNull()); // fine by the default limit
    EXPECT_TRUE(platform::readJpegBytes(huge.fileName(), &error, 1000).isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("67108864 bytes"))) << error.toStdString();
    EXPECT_TRUE(platform::readJpegFile(dir.filePath(QStringLiteral("missing.jpg")), &error).isNull());
    EXPECT_TRUE(error.contains(QLatin1String("missing.jpg"))) << error.toStdString();
}
