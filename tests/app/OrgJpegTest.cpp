// The kept full-size photo "org.jpg": every full-size result is rendered
// from it, so it must carry the photo's colour edges as they were.
#include "app/Bitmap.h"
#include "app/ImageHelpers.h"

#include "platform/DocumentsFolder.h"
#include "tests/support/JpegFrame.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

// A red subject on a blue background, drawn without antialiasing, so that
// its outline is a hard red/blue edge at every phase of the 2 x 2 blocks.
QImage redOnBlue()
{
    QImage image(203, 151, QImage::Format_ARGB32);
    image.fill(qRgb(0, 0, 255));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QPoint(101, 75), 61, 47);
    painter.drawRect(17, 13, 5, 120);
    return image;
}

int largestDifference(const QImage& original, const Bitmap& kept)
{
    int largest = 0;
    for (int y = 0; y < kept.height; ++y) {
        const uint8_t* row = kept.data + size_t(y) * size_t(kept.bytesPerRow);
        for (int x = 0; x < kept.width; ++x) {
            const QRgb p = original.pixel(x, y);
            largest = std::max({largest, std::abs(qBlue(p) - row[4 * x]), std::abs(qGreen(p) - row[4 * x + 1]),
                                std::abs(qRed(p) - row[4 * x + 2])});
        }
    }
    return largest;
}

} // namespace

TEST(OrgJpegTest, KeepsSharpColourEdgesOfTheSubject)
{
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    platform::setDocumentsFolder(documents.path());
    const QImage photo = redOnBlue();

    QString error;
    ASSERT_FALSE(saveToDocuments(platform::Image(photo), QStringLiteral("org.jpg"), &error).isEmpty())
        << error.toStdString();
    QFile file(platform::documentPath(QStringLiteral("org.jpg")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(testsupport::jpegSamplingFactors(file.readAll()), "11 11 11");
    const std::unique_ptr<Bitmap> kept = loadBitmapFromDocuments(QStringLiteral("org.jpg"), &error);
    ASSERT_TRUE(kept) << error.toStdString();
    ASSERT_EQ(kept->width, photo.width());
    ASSERT_EQ(kept->height, photo.height());
    EXPECT_EQ(kept->data[3], 255);
    const int largest = largestDifference(photo, *kept);
    RecordProperty("largest_difference", largest);
    // Quality 1.0 without subsampling: rounding only. Colour subsampled 2 x 2
    // moves these edges by far more than a hundred levels.
    EXPECT_LE(largest, 6);
}

TEST(OrgJpegTest, AMissingOrDamagedFileIsAnErrorNotAPicture)
{
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    platform::setDocumentsFolder(documents.path());
    QString error;
    EXPECT_FALSE(loadBitmapFromDocuments(QStringLiteral("org.jpg"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("org.jpg"))) << error.toStdString();

    ASSERT_FALSE(saveToDocuments(platform::Image(redOnBlue()), QStringLiteral("org.jpg")).isEmpty());
    QFile file(platform::documentPath(QStringLiteral("org.jpg")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2)); // cut off, as by a full disk
    file.close();
    error.clear();
    EXPECT_FALSE(loadBitmapFromDocuments(QStringLiteral("org.jpg"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("damaged or incomplete"))) << error.toStdString();
}
