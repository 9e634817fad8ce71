/*
 * Checks the photo reader's size limits and its refusal of oversized or damaged files, with
 * readPhoto reporting a PhotoProblem and a detail text.
 */
#include "app/PhotoReader.h"
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a value;
// the file is flushed and closed when the QFile leaves scope.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(PhotoReaderTest, TheSizeLimitsHoldAtTheirBoundaries)
{
    // The limits shown are at most 300 megapixels (20000 x 15000 passes, one more row fails) and
    // at most 65500 pixels a side. TooSmall is reported when the 400-pixel working image would be
    // 0 pixels on its short side: 1 x 401 scales to 400 x 0.998, cut to 0.
    struct Case {
        QSize size;
        PhotoProblem problem;
    } cases[] = {
        {{3264, 2448}, PhotoProblem::None},       {{12000, 9000}, PhotoProblem::None}, // a 108-megapixel phone
        {{16320, 12240}, PhotoProblem::None},                                          // a 200-megapixel phone
        {{20000, 15000}, PhotoProblem::None},                                          // 300 megapixels
        {{20000, 15001}, PhotoProblem::TooLarge}, {{65500, 200}, PhotoProblem::None},  // the widest JPEG
        {{65501, 200}, PhotoProblem::TooLarge},   {{1, 400}, PhotoProblem::None},      // a working image 1 pixel wide
        {{1, 401}, PhotoProblem::TooSmall},                                            // 0 pixels wide
        {{401, 1}, PhotoProblem::TooSmall},       {{1, 1}, PhotoProblem::None},
        {{0, 10}, PhotoProblem::TooSmall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkPhotoSize(c.size), c.problem) << c.size.width() << " x " << c.size.height();
}

TEST(PhotoReaderTest, OpensAPhotoOfAHundredAndEightMegapixels)
{
    // Above Qt's default decoding limit of 128 MB (33.5 megapixels).
    QImage flat(12000, 9000, QImage::Format_RGB32);
    flat.fill(qRgb(70, 130, 180));
    QTemporaryDir dir;
    const QString path = writeFile(dir, "big.jpg", testsupport::encodeImage(flat, "jpeg", 80));
    // Frees the 432 MB source before decoding, so the test needs memory for only one copy.
    flat = QImage();
    // Starts at Damaged, so a pass shows that readPhoto wrote None.
    PhotoProblem problem = PhotoProblem::Damaged;
    QString detail;
    const platform::Image photo = readPhoto(path, &problem, &detail);
    EXPECT_EQ(problem, PhotoProblem::None) << detail.toStdString();
    EXPECT_EQ(photo.size(), QSize(12000, 9000));
}

TEST(PhotoReaderTest, APhotoOverTheLimitIsRefusedWithTheFigure)
{
    // Only the header is read: the data is that of a small picture.
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::gray);
    const QByteArray jpeg = testsupport::encodeImage(small, "jpeg");
    QTemporaryDir dir;
    // Only the size fields of the header are rewritten, so a refusal shows the size is checked
    // before any decoding.
    const QString path = writeFile(dir, "huge.jpg", testsupport::withJpegSize(jpeg, 20000, 15001));
    PhotoProblem problem = PhotoProblem::None;
    QString detail;
    EXPECT_TRUE(readPhoto(path, &problem, &detail).isNull());
    EXPECT_EQ(problem, PhotoProblem::TooLarge);
    EXPECT_TRUE(detail.contains(QStringLiteral("20000 x 15001"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("300 megapixels"))) << detail.toStdString();
}

TEST(PhotoReaderTest, AChunkLongerThanTheFileIsDamage)
{
    const QByteArray png = testsupport::encodePng(1, 1, 8, 0, {QByteArray(1, '\0')});
    // IHDR kept, then a text chunk header claiming 0x7fda0025 bytes.
    const QByteArray hugeText = png.left(33) + QByteArray("\x7f\xda\x00\x25tEXt", 8);
    QTemporaryDir dir;
    PhotoProblem problem = PhotoProblem::None;
    QString detail;
    EXPECT_TRUE(readPhoto(writeFile(dir, "text.png", hugeText), &problem, &detail).isNull());
    // Reported as Damaged, with a detail that names the PNG chunk.
    EXPECT_EQ(problem, PhotoProblem::Damaged);
    EXPECT_TRUE(detail.contains(QStringLiteral("PNG chunk"))) << detail.toStdString();
}
