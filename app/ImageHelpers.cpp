/*
 * Helpers for the working image. They fit sizes to a longest side and redraw images upright at a
 * given size. They write and read JPEG files in the documents folder, either as images or decoded
 * straight into a Bitmap. They turn a grey picture into a CV_8UC1 matrix, refusing any coloured
 * pixel, and they look up image resources. Failures come back as a null image, a null pointer, an
 * empty string or an empty matrix, with the reason written through the optional error or detail
 * pointer.
 */
#include "app/ImageHelpers.h"

#include "app/Bitmap.h"
#include "platform/DocumentsFolder.h"
#include "platform/JpegCodec.h"
#include "platform/ResourceLookup.h"

#include <QPainter>

#include <cstring>

QSize fitLongestSide(int limit, int width, int height)
{
    // For example, limit 400 with 600 x 300 gives (400, 200) and with 300 x 600 gives (200, 400);
    // a square takes the second branch and gives (400, 400). The product is taken in 64 bits so
    // that limit times a large side cannot overflow.
    if (height < width)
        return QSize(limit, int(int64_t(limit) * height / width));
    return QSize(int(int64_t(limit) * width / height), limit);
}

platform::Image scaleImage(const platform::Image& image, int w, int h)
{
    if (image.isNull())
        return image;
    // A zero height is derived from the image's proportions: w = 200 on a 400 x 300 image gives
    // 400 * ... that is, 200 * 300 / 400 = 150.
    if (h == 0)
        h = int(int64_t(w) * image.height() / image.width());
    // Returning the image itself skips a redraw when nothing would change.
    if (image.isUpright() && image.width() == w && image.height() == h)
        return image;
    // The target keeps an alpha channel only when the source has one; the transparent fill leaves
    // any part the drawing does not cover clear.
    QImage target(w, h, image.pixels().hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    image.draw(painter, QRectF(0, 0, w, h), true);
    painter.end();
    return platform::Image(target);
}

platform::Image uprightImage(const platform::Image& image)
{
    return scaleImage(image, image.width(), image.height());
}

QString saveToDocuments(const platform::Image& image, const QString& name, QString* error)
{
    const QString path = platform::documentPath(name);
    // A null image is refused before any file is written, so no empty file is left behind.
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("there is no picture to write");
        return QString();
    }
    // TurboJPEG rather than the image's own writer: that one subsamples
    // colour even at quality 1.0, and this file is the source of every
    // full-size result.
    if (!platform::writeJpegFile(path, uprightImage(image).pixels(), platform::kJpegBestQuality, error))
        return QString();
    return path;
}

platform::Image loadFromDocuments(const QString& name, QString* error)
{
    return platform::Image::fromFile(platform::documentPath(name), error);
}

std::unique_ptr<Bitmap> loadBitmapFromDocuments(const QString& name, QString* error)
{
    const QByteArray jpeg = platform::readJpegBytes(platform::documentPath(name), error);
    // Each failing step returns null at once; the error text comes from the platform call that
    // failed.
    if (jpeg.isEmpty())
        return nullptr;
    const QSize size = platform::jpegSize(jpeg, error);
    if (size.isEmpty())
        return nullptr;
    // The bitmap's stride of 4 x width is passed to the decoder so that rows land where the Bitmap
    // expects them.
    auto bitmap = std::make_unique<Bitmap>(size.width(), size.height());
    if (!platform::decodeJpegInto(jpeg, bitmap->data, size, bitmap->bytesPerRow, error))
        return nullptr;
    return bitmap;
}

cv::Mat greyMapValues(const platform::Image& image, QString* detail)
{
    if (image.isNull()) {
        if (detail)
            *detail = QStringLiteral("there is no picture");
        return cv::Mat();
    }
    QImage pixels = image.pixels();
    // A rotated or mirrored image is first drawn upright with Source composition, so the stored
    // values are copied over the black fill rather than blended with it.
    if (!image.isUpright()) {
        // Copied, not blended, so that alpha leaves the grey values alone.
        QImage upright(image.size(), QImage::Format_ARGB32);
        upright.fill(Qt::black);
        QPainter painter(&upright);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        image.draw(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), false);
        painter.end();
        pixels = upright;
    }
    // Qt reads grey of fewer than 8 bits as a palette, grey with alpha as
    // colour with alpha: judge the pixels, not the storage.
    if (pixels.format() == QImage::Format_Grayscale16)
        pixels = pixels.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat values(pixels.height(), pixels.width(), CV_8UC1);
    // Rows are copied one at a time because QImage pads each scan line to a multiple of 4 bytes,
    // so its rows need not be width bytes apart.
    if (pixels.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(values.ptr(y), pixels.constScanLine(y), size_t(pixels.width()));
        return values;
    }
    // Every remaining storage is converted to ARGB32 and checked pixel by pixel. The first pixel
    // whose channels differ, such as red 10, green 10, blue 12 at (3, 0), ends the scan with an
    // empty matrix.
    pixels = pixels.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        uchar* out = values.ptr(y);
        for (int x = 0; x < pixels.width(); ++x) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            if (r != g || g != b) {
                if (detail)
                    *detail = QStringLiteral("the pixel at (%1, %2) is red %3, green %4, blue %5")
                                  .arg(x)
                                  .arg(y)
                                  .arg(r)
                                  .arg(g)
                                  .arg(b);
                return cv::Mat();
            }
            out[x] = uchar(r);
        }
    }
    return values;
}

cv::Mat readGreyMap(const QString& path, GreyMapProblem* problem, QString* detail)
{
    QString error;
    const platform::Image image = platform::Image::fromFile(path, &error);
    if (image.isNull()) {
        if (problem)
            *problem = GreyMapProblem::CannotRead;
        if (detail)
            *detail = error;
        return cv::Mat();
    }
    cv::Mat values = greyMapValues(image, detail);
    // A file that loads but yields an empty matrix is reported as NotGrey.
    if (problem)
        *problem = values.empty() ? GreyMapProblem::NotGrey : GreyMapProblem::None;
    return values;
}

QString imageResourcePath(const QString& name)
{
    return platform::imageResourcePath(name);
}

platform::Image imageResource(const QString& name)
{
    const QString path = imageResourcePath(name);
    // An empty path gives a null image without any attempt to read a file.
    return path.isEmpty() ? platform::Image() : platform::Image::fromFile(path);
}
