/*
 * Tests image helpers: fitting sizes into a longest side, scaling and turning orientation-tagged
 * images upright, saving and loading JPEGs in the documents folder, choosing between plain and @2x
 * resource files, and reading a grey map into an upright cv::Mat. Global folders and the screen
 * flag are set for each test and put back at its end.
 */
#include "app/ImageHelpers.h"

#include "platform/DocumentsFolder.h"
#include "platform/ResourceLookup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

// The longest side becomes 400 and the other side is scaled in proportion and truncated: 1000 ×
// 334 gives 334 × 400 / 1000 = 133.6 → 133, and 1 × 1000 gives 0 × 400. Small images such as 100 ×
// 50 are scaled up to 400 × 200.
TEST(ImageHelpersTest, FitLongestSide)
{
    struct Case {
        int width, height;
        QSize expected;
    } cases[] = {
        {3264, 2448, {400, 300}}, {2448, 3264, {300, 400}}, {3000, 3000, {400, 400}},
        {1000, 334, {400, 133}},  {100, 50, {400, 200}},    {1, 1000, {0, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitLongestSide(400, c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(ImageHelpersTest, ScaleKeepsAnUprightImageOfTheSameSize)
{
    QImage pixels(40, 30, QImage::Format_ARGB32);
    pixels.fill(qRgb(1, 2, 3));
    const platform::Image image(pixels);
    // An upright image asked for its own size comes back sharing the same pixel buffer, which the
    // pointer comparison detects.
    const platform::Image same = scaleImage(image, 40, 30);
    EXPECT_EQ(same.pixels().constBits(), image.pixels().constBits()); // not redrawn

    EXPECT_EQ(scaleImage(image, 20).size(), QSize(20, 15)); // height 0: in proportion
    EXPECT_EQ(scaleImage(image, 10, 10).size(), QSize(10, 10));

    // Upright: a turned image of its own size is redrawn into orientation 1.
    const platform::Image turned(pixels, 8);
    const platform::Image upright = uprightImage(turned);
    EXPECT_TRUE(upright.isUpright());
    EXPECT_EQ(upright.size(), QSize(30, 40));
    EXPECT_EQ(upright.pixels().pixel(5, 5), qRgb(1, 2, 3));
}

TEST(ImageHelpersTest, SavesAndLoadsInTheDocumentsFolder)
{
    QTemporaryDir dir;
    platform::setDocumentsFolder(dir.path());
    QImage pixels(16, 8, QImage::Format_ARGB32);
    pixels.fill(qRgb(200, 100, 50));
    // saveToDocuments returns the full path of the written file; loading it back is compared only
    // within 3 per channel, since JPEG is lossy.
    const QString path = saveToDocuments(platform::Image(pixels), QStringLiteral("org.jpg"));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("org.jpg")));
    const platform::Image loaded = loadFromDocuments(QStringLiteral("org.jpg"));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(loaded.size(), QSize(16, 8));
    const QRgb centre = loaded.pixels().pixel(8, 4);
    EXPECT_NEAR(qRed(centre), 200, 3);
    EXPECT_NEAR(qBlue(centre), 50, 3);
    EXPECT_TRUE(loadFromDocuments(QStringLiteral("absent.jpg")).isNull());

    // The documents folder now names a plain file, so saving under it must fail, return an empty
    // path and fill in the error text.
    platform::setDocumentsFolder(dir.filePath(QStringLiteral("file-in-the-way")));
    QFile blocker(dir.filePath(QStringLiteral("file-in-the-way")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_TRUE(saveToDocuments(platform::Image(pixels), QStringLiteral("org.jpg"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // The folder is reset to empty so later tests do not write into the deleted temporary
    // directory.
    platform::setDocumentsFolder(QString());
}

TEST(ImageHelpersTest, ResourceLookupPrefersTheVariantOfTheScreen)
{
    QTemporaryDir dir;
    // The previous resource folder is saved and restored at the end, because other tests look up
    // real resources through it.
    const QString before = platform::resourceFolder();
    platform::setResourceFolder(dir.path());
    auto touch = [&dir](const char* name) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch("both.png");
    touch("both@2x.png");
    touch("plain.png");
    touch("double@2x.png");

    struct Case {
        bool highResolution;
        const char* name;
        const char* expected; // "" when neither exists
    } cases[] = {
        {true, "both.png", "both@2x.png"},      {false, "both.png", "both.png"}, {true, "plain.png", "plain.png"},
        {false, "double.png", "double@2x.png"}, {true, "missing.png", ""},
    };
    for (const Case& c : cases) {
        platform::setHighResolutionScreen(c.highResolution);
        const QString expected = *c.expected ? dir.filePath(QString::fromLatin1(c.expected)) : QString();
        EXPECT_EQ(imageResourcePath(QString::fromLatin1(c.name)), expected) << c.name << " " << c.highResolution;
    }
    platform::setHighResolutionScreen(false);
    platform::setResourceFolder(before);
}

TEST(ImageHelpersTest, AGreyMapComesOutUprightAndAColourPixelIsNamed)
{
    // Stored 3 x 2 and turned a quarter clockwise (EXIF 6): the stored left
    // column becomes the top row.
    QImage stored(3, 2, QImage::Format_Grayscale8);
    // Stored row 0 is 10 20 30 and row 1 is 40 50 60. After the turn, the upright map is 2 wide
    // and 3 tall, its top row reads 40 10 (the stored left column from bottom to top), and row 2
    // ends in 30.
    const uchar values[2][3] = {{10, 20, 30}, {40, 50, 60}};
    for (int y = 0; y < 2; ++y)
        std::memcpy(stored.scanLine(y), values[y], 3);
    const cv::Mat upright = greyMapValues(platform::Image(stored, 6));
    ASSERT_EQ(upright.size(), cv::Size(2, 3));
    EXPECT_EQ(upright.at<uchar>(0, 0), 40);
    EXPECT_EQ(upright.at<uchar>(0, 1), 10);
    EXPECT_EQ(upright.at<uchar>(2, 1), 30);

    QImage colour(4, 3, QImage::Format_RGB32);
    colour.fill(qRgb(9, 9, 9));
    // A single pixel with unequal channels at (2, 1) makes the image non-grey, so greyMapValues
    // returns an empty Mat and names that pixel in the detail text.
    colour.setPixel(2, 1, qRgb(9, 9, 10));
    QString detail;
    EXPECT_TRUE(greyMapValues(platform::Image(colour), &detail).empty());
    EXPECT_TRUE(detail.contains(QStringLiteral("(2, 1)"))) << detail.toStdString();
}
