#include "app/ImageHelpers.h"

#include "app/Bitmap.h"
#include "platform/DocumentsFolder.h"
#include "platform/JpegCodec.h"
#include "platform/ResourceLookup.h"

#include <QPainter>

QSize fitLongestSide(int limit, int width, int height)
{
    if (height < width)
        return QSize(limit, int(int64_t(limit) * height / width));
    return QSize(int(int64_t(limit) * width / height), limit);
}

platform::Image scaleImage(const platform::Image& image, int w, int h)
{
    if (image.isNull())
        return image;
    if (h == 0)
        h = int(int64_t(w) * image.height() / image.width());
    if (image.isUpright() && image.width() == w && image.height() == h)
        return image;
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
    if (jpeg.isEmpty())
        return nullptr;
    const QSize size = platform::jpegSize(jpeg, error);
    if (size.isEmpty())
        return nullptr;
    auto bitmap = std::make_unique<Bitmap>(size.width(), size.height());
    if (!platform::decodeJpegInto(jpeg, bitmap->data, size, bitmap->bytesPerRow, error))
        return nullptr;
    return bitmap;
}

QString imageResourcePath(const QString& name)
{
    return platform::imageResourcePath(name);
}

platform::Image imageResource(const QString& name)
{
    const QString path = imageResourcePath(name);
    return path.isEmpty() ? platform::Image() : platform::Image::fromFile(path);
}
