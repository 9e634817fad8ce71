/*
 * Tests platform::Image: how it keeps an EXIF orientation beside the stored pixels, how it reports
 * the upright size and draws the picture upright, and how it refuses damaged data from memory or
 * disk with a readable error. It also covers encoding back to JPEG, in memory or to a file. The
 * helper marker() gives a 3 x 2 picture whose coloured corners reveal any flip or turn, and
 * drawnUpright() paints an Image onto a canvas of its upright size so pixels can be checked in
 * upright coordinates. Some decodes are refused by a structure check before decoding, and others
 * only by the decoder.
 */
#include "platform/Image.h"
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

using testsupport::encodeImage;
using testsupport::encodePng;
using testsupport::pngChunk;
using testsupport::withExifOrientation;

// A 3 x 2 picture whose pixels tell where they are: red at (0, 0), green at
// (2, 0), blue at (0, 1), the rest white.
QImage marker()
{
    // ARGB32 with opaque pixels, so pixel() compares equal to qRgb values, which carry alpha 255.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(2, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    return image;
}

// The canvas takes image.size(), the upright size, so orientations 5 to 8 give a 2 x 3 target from
// 3 x 2 pixels.
QImage drawnUpright(const platform::Image& image)
{
    QImage target(image.size(), QImage::Format_ARGB32);
    // Black marks any pixel the draw did not cover, distinct from white and from the marker
    // colours.
    target.fill(Qt::black);
    QPainter painter(&target);
    image.draw(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), false);
    return target;
}

} // namespace

TEST(ImageTest, DrawingAppliesEveryOrientation)
{
    // For each EXIF orientation, where the stored pixel (0, 0) lands upright.
    struct Case {
        // Orientations 5 to 8 swap width and height. Orientation 3, a half turn, moves red from
        // (0, 0) to (2, 1).
        int orientation;
        QSize size;
        QPoint redAt;
    } cases[] = {
        {1, {3, 2}, {0, 0}}, {2, {3, 2}, {2, 0}}, {3, {3, 2}, {2, 1}}, {4, {3, 2}, {0, 1}},
        {5, {2, 3}, {0, 0}}, {6, {2, 3}, {1, 0}}, {7, {2, 3}, {1, 2}}, {8, {2, 3}, {0, 2}},
    };
    for (const Case& c : cases) {
        const platform::Image image(marker(), c.orientation);
        EXPECT_EQ(image.size(), c.size) << "orientation " << c.orientation;
        const QImage upright = drawnUpright(image);
        EXPECT_EQ(upright.pixel(c.redAt), qRgb(255, 0, 0)) << "orientation " << c.orientation;
    }
    // Orientation 6 (a quarter clockwise): the stored left column becomes the top row.
    const QImage turned = drawnUpright(platform::Image(marker(), 6));
    // Traced through a clockwise quarter turn, stored (x, y) lands at (1 - y, x): blue at (0, 1)
    // goes to (0, 0), and green at (2, 0) goes to (1, 2).
    EXPECT_EQ(turned.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(turned.pixel(1, 2), qRgb(0, 255, 0));
}

TEST(ImageTest, ReadingKeepsTheExifOrientation)
{
    QImage big = marker().scaled(60, 40);
    // The stored pixels stay 60 x 40, and only the orientation tag 6 is added, so pixelSize keeps
    // 60 x 40 while size reports the turned 40 x 60.
    const platform::Image image = platform::Image::fromData(withExifOrientation(encodeImage(big, "jpeg"), 6));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.orientation(), 6);
    EXPECT_EQ(image.pixelSize(), QSize(60, 40));
    EXPECT_EQ(image.size(), QSize(40, 60));
    // Encoding writes upright pixels with no orientation left to apply.
    const platform::Image again = platform::Image::fromData(image.jpegData(1.0));
    EXPECT_EQ(again.orientation(), 1);
    EXPECT_EQ(again.size(), QSize(40, 60));
}

TEST(ImageTest, BadFilesAreRefusedWithAReason)
{
    QTemporaryDir dir;
    const QImage picture = marker().scaled(64, 48);
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated.jpg", encodeImage(picture, "jpeg").left(encodeImage(picture, "jpeg").size() / 2)},
        {"truncated.png", encodeImage(picture, "png").left(encodeImage(picture, "png").size() / 2)},
        // Cut inside the compressed data, with the end marker put back: the
        // structure is whole, only the decoder knows the data ran out.
        {"cut-with-end.jpg", encodeImage(picture, "jpeg").left(encodeImage(picture, "jpeg").size() / 2) + "\xff\xd9"},
        {"garbage.jpg", QByteArray("this is not a picture at all")},
        {"empty.png", QByteArray()},
    };
    // Each case is written to a real file, so fromFile's read path is exercised as well as the
    // decode. Both a null image and a non-empty error are required.
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        QString error;
        EXPECT_TRUE(platform::Image::fromFile(path, &error).isNull()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    QString error;
    EXPECT_TRUE(platform::Image::fromFile(dir.filePath(QStringLiteral("missing.jpg")), &error).isNull());
    // A missing file gives this exact message rather than just some non-empty error.
    EXPECT_EQ(error, QStringLiteral("no such file"));
}

TEST(ImageTest, ALengthBeyondTheFileIsRefusedBeforeTheDecoderSeesIt)
{
    // The smallest case: signature, IHDR, and a text chunk header claiming
    // 0x7fda0025 bytes, which libpng would reserve before finding the end.
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    const QByteArray ihdr = pngChunk("IHDR", QByteArray("\0\0\0\x01\0\0\0\x01\x08\0\0\0\0", 13));
    // Signature (8) + IHDR chunk (12 + 13) + a bare chunk header (8) gives the 41 bytes asserted
    // below; no chunk data follows the header.
    const QByteArray hugeText = signature + ihdr + QByteArray("\x7f\xda\x00\x25tEXt", 8);
    ASSERT_EQ(hugeText.size(), 41);
    const QByteArray jpeg = encodeImage(marker().scaled(64, 48), "jpeg");
    // An APP15 segment claiming 65000 bytes, just after SOI.
    const QByteArray longSegment = jpeg.left(2) + QByteArray("\xff\xef\xfd\xe8", 4) + QByteArray(100, 'x');
    const QByteArray png = encodeImage(marker().scaled(64, 48), "png");
    const QByteArray noEnd = png.left(png.size() - 12); // IEND cut off
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"huge text chunk", hugeText, "PNG chunk claims 2144993317 bytes"},
        {"long JPEG segment", longSegment, "JPEG segment claims 65000 bytes"},
        {"PNG without IEND", noEnd, "no end chunk"},
        {"JPEG without EOI", jpeg.left(jpeg.size() - 2), "no end-of-image marker"},
    };
    for (const Case& c : cases) {
        QString error;
        // A null image and a reason that names the structural fault, which shows the check ran
        // before decoding.
        EXPECT_TRUE(platform::Image::fromData(c.bytes, &error).isNull()) << c.name;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << c.name << ": " << error.toStdString();
    }
}

TEST(ImageTest, SoundFilesPassTheStructureCheck)
{
    const QImage picture = marker().scaled(64, 48);
    const QByteArray jpeg = encodeImage(picture, "jpeg");
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(picture));
    }
    // An APP1 segment holding a whole JPEG (a camera's thumbnail), whose
    // end-of-image marker is not the file's.
    const QByteArray thumbnail = encodeImage(marker(), "jpeg");
    // The segment length counts its own two bytes on top of the thumbnail.
    const int length = int(thumbnail.size()) + 2;
    // The length is written big-endian: the high byte first, then the low byte.
    const QByteArray app1 = QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + thumbnail;
    const QByteArray grey16 = encodePng(3, 1, 16, 0, {QByteArray("\x00\x00\x80\x80\xff\xff", 6)});
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"JPEG", jpeg},
        {"progressive JPEG", progressive},
        {"JPEG with an embedded thumbnail", jpeg.left(2) + app1 + jpeg.mid(2)},
        {"JPEG with bytes after its end", jpeg + QByteArray(300, '\xff') + QByteArray("trailer")},
        {"PNG", encodeImage(picture, "png")},
        {"PNG with bytes after its end", encodeImage(picture, "png") + QByteArray("trailer")},
        {"16-bit grey PNG", grey16},
        {"BMP (not checked)", encodeImage(picture, "bmp")},
    };
    for (const Case& c : cases) {
        QString error;
        // Each case must decode. This includes an end marker inside APP1 that is not the file's
        // end, bytes after the real end, and a BMP that the structure check leaves alone.
        const platform::Image image = platform::Image::fromData(c.bytes, &error);
        EXPECT_FALSE(image.isNull()) << c.name << ": " << error.toStdString();
    }
}

TEST(ImageTest, AWarningFromAnotherThreadDoesNotSpoilADecode)
{
    // Another thread logs warnings all the time, as the camera or the
    // network may while a photo decodes on the worker.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::atomic<bool> stop{false};
    std::atomic<int> warnings{0};
    std::thread chatter([&] {
        while (!stop) {
            qWarning("unrelated warning");
            ++warnings;
        }
    });
    const QByteArray jpeg = encodeImage(marker().scaled(600, 450), "jpeg");
    // Decodes until ten of them overlapped warnings (or a bound is reached).
    int overlapped = 0, spoiled = 0;
    QString lastError;
    // The loop stops at 2000 decodes even if ten overlaps never happen, so a slow warning thread
    // cannot hang the test.
    for (int i = 0; i < 2000 && overlapped < 10; ++i) {
        // Warnings logged while one decode ran are counted; three or more mark that decode as
        // overlapped.
        const int before = warnings;
        QString error;
        const bool failed = platform::Image::fromData(jpeg, &error).isNull();
        if (warnings - before >= 3)
            ++overlapped;
        if (failed) {
            ++spoiled;
            lastError = error;
        }
    }
    stop = true;
    chatter.join();
    qInstallMessageHandler(previous);
    // With no overlap at all, the zero-failure check would prove nothing.
    EXPECT_GT(overlapped, 0);
    // A decode must not fail just because unrelated warnings were logged while it ran.
    EXPECT_EQ(spoiled, 0) << lastError.toStdString();
}

TEST(ImageTest, WriteJpegIsAtomicAndReportsFailure)
{
    QTemporaryDir dir;
    const platform::Image image(marker().scaled(32, 16));
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    ASSERT_TRUE(image.writeJpeg(path, 1.0));
    EXPECT_EQ(platform::Image::fromFile(path).size(), QSize(32, 16));
    // Exactly one file in the directory, so the write left no temporary file beside the result.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind

    QString error;
    // The parent folder does not exist, so the write must fail and give a reason instead of
    // creating the folders.
    EXPECT_FALSE(image.writeJpeg(dir.filePath(QStringLiteral("no/such/folder/out.jpg")), 1.0, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ImageTest, QualityChangesTheEncoding)
{
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256));
    const platform::Image image(noise);
    EXPECT_GT(image.jpegData(1.0).size(), image.jpegData(0.3).size());
}
