/*
 * Checks loadPhotoIntoDocument, which fills an AppData from a photo and writes the full-size
 * upright copy org.jpg to the documents folder. The fixture points that folder at a fresh
 * temporary directory for each test and clears it afterwards. Tests read the sizes the document
 * ends up with, the stereo thumbnails, the failure path when the folder cannot be written, and how
 * transparency is flattened.
 */
#include "app/PhotoIntake.h"

#include "app/AppData.h"
#include "app/ImageHelpers.h"
#include "platform/DocumentsFolder.h"
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {
// A flat colour photo whose orientation tag defaults to 1, upright.
platform::Image photo(int w, int h, int orientation = 1)
{
    QImage pixels(w, h, QImage::Format_RGB32);
    pixels.fill(qRgb(90, 120, 150));
    return platform::Image(pixels, orientation);
}
} // namespace

class PhotoIntakeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDocumentsFolder(m_dir.path()); }
    // Clears the folder so nothing later writes into the removed temporary directory.
    void TearDown() override { platform::setDocumentsFolder(QString()); }
    QTemporaryDir m_dir;
};

TEST_F(PhotoIntakeTest, FillsTheDocumentAtItsSizes)
{
    // The working image has a longest side of 400 and the depth map twice that, both from the
    // upright size. 1000 x 334 gives 400 x 133 (133.6 cut down) and depth 800 x 267 (267.2), not 2
    // x 133, so the depth height is scaled from the original.
    struct Case {
        int w, h, orientation;
        QSize org, working;
        cv::Size depth;
    } cases[] = {
        {3264, 2448, 1, {3264, 2448}, {400, 300}, {800, 600}},
        {3264, 2448, 6, {2448, 3264}, {300, 400}, {600, 800}}, // a portrait camera photo
        {1000, 334, 1, {1000, 334}, {400, 133}, {800, 267}},
    };
    for (const Case& c : cases) {
        AppData doc;
        // Set away from -1 to show that intake resets the threshold.
        doc.m_bokehThreshold = 200;
        const QUrl album = QUrl::fromLocalFile(QStringLiteral("/pictures/a.jpg"));
        ASSERT_TRUE(loadPhotoIntoDocument(doc, photo(c.w, c.h, c.orientation), platform::Image(), album));
        EXPECT_EQ(QSize(doc.m_orgWidth, doc.m_orgHeight), c.org);
        EXPECT_EQ(QSize(doc.m_width, doc.m_height), c.working);
        EXPECT_EQ(doc.m_image.size(), c.working);
        ASSERT_NE(doc.m_pBitmap, nullptr);
        EXPECT_EQ(QSize(doc.m_pBitmap->width, doc.m_pBitmap->height), c.working);
        ASSERT_NE(doc.m_pDepthMap, nullptr);
        EXPECT_EQ(doc.m_pDepthMap->size(), c.depth);
        EXPECT_EQ(doc.m_pDepthMap->type(), CV_8UC1);
        // A plain photo gets an all-zero depth map at the depth size.
        EXPECT_EQ(cv::countNonZero(*doc.m_pDepthMap), 0);
        EXPECT_EQ(doc.m_depthSizedImage.size(), QSize(c.depth.width, c.depth.height));
        EXPECT_EQ(doc.m_bokehThreshold, -1);
        EXPECT_EQ(doc.m_assetURL, album);
        EXPECT_TRUE(doc.m_leftThumb.isNull());
        const platform::Image stored = loadFromDocuments(QStringLiteral("org.jpg"));
        EXPECT_EQ(stored.size(), c.org);
        // org.jpg is stored at the upright original size, with orientation 6 already applied.
        EXPECT_TRUE(stored.isUpright());
    }
}

TEST_F(PhotoIntakeTest, AStereoPairGetsThumbnailsAtWidth250)
{
    AppData doc;
    ASSERT_TRUE(loadPhotoIntoDocument(doc, photo(1600, 1200), photo(1600, 1200), QUrl()));
    // 1200 x 250 / 1600 is 187.5, cut to 187.
    EXPECT_EQ(doc.m_leftThumb.size(), QSize(250, 187));
    EXPECT_EQ(doc.m_rightThumb.size(), QSize(250, 187));
    EXPECT_EQ(doc.m_thumbWidth, 250);
    EXPECT_EQ(doc.m_thumbHeight, 187);
    EXPECT_TRUE(doc.m_assetURL.isEmpty());
}

TEST_F(PhotoIntakeTest, AnUnwritableDocumentsFolderLeavesTheDocumentAlone)
{
    // A path that cannot be created, so saving org.jpg fails.
    platform::setDocumentsFolder(QStringLiteral("/proc/no-such-place"));
    AppData doc;
    QString error;
    EXPECT_FALSE(loadPhotoIntoDocument(doc, photo(800, 600), platform::Image(), QUrl(), &error));
    EXPECT_FALSE(error.isEmpty());
    // The failure leaves the document untouched: no depth map, and a working width still at 0.
    EXPECT_EQ(doc.m_pDepthMap, nullptr);
    EXPECT_EQ(doc.m_width, 0);
}

TEST_F(PhotoIntakeTest, ATransparentPhotoIsKeptAsPreviewedOverBlack)
{
    // Left half transparent white, right half white at half opacity: over
    // black, as the working image is shown, black and mid grey.
    QImage pixels(64, 32, QImage::Format_ARGB32);
    pixels.fill(qRgba(255, 255, 255, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            pixels.setPixel(x, y, qRgba(255, 255, 255, 128));
    const platform::Image png = platform::Image::fromData(testsupport::encodeImage(pixels, "png"));
    // Makes sure the decoded PNG keeps its alpha, so the flattening path is the one tested.
    ASSERT_TRUE(png.pixels().hasAlphaChannel());
    AppData doc;
    ASSERT_TRUE(loadPhotoIntoDocument(doc, png, platform::Image(), QUrl()));
    const QImage stored = loadFromDocuments(QStringLiteral("org.jpg")).pixels();
    ASSERT_EQ(stored.size(), QSize(64, 32));
    const QRgb transparent = stored.pixel(12, 16), half = stored.pixel(52, 16);
    EXPECT_LE(qGray(transparent), 3) << std::hex << transparent;
    // White at alpha 128 over black gives about 128; the margin of 3 allows for JPEG rounding.
    EXPECT_NEAR(qGray(half), 128, 3) << std::hex << half;
}
