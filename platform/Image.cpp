#include "platform/Image.h"

#include "platform/ImageGuard.h"
#include "platform/JpegCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QTransform>

#include <mutex>

namespace platform {

namespace {

// The transform that shows stored pixels upright, for EXIF orientations 1 to 8,
// mapping the unit square of the stored image onto the upright one.
QTransform orientationTransform(int orientation, qreal w, qreal h)
{
    // w, h: the stored pixel size.
    switch (orientation) {
    case 2: return QTransform(-1, 0, 0, 1, w, 0);  // mirrored horizontally
    case 3: return QTransform(-1, 0, 0, -1, w, h); // turned half round
    case 4: return QTransform(1, 0, 0, -1, 0, h);  // mirrored vertically
    case 5: return QTransform(0, 1, 1, 0, 0, 0);   // transposed
    case 6: return QTransform(0, 1, -1, 0, h, 0);  // turned a quarter clockwise
    case 7: return QTransform(0, -1, -1, 0, h, w); // transversed
    case 8: return QTransform(0, -1, 1, 0, 0, w);  // turned a quarter anticlockwise
    default: return QTransform();
    }
}

int exifOrientation(QImageIOHandler::Transformations t)
{
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

// Qt refuses to decode more than 128 MB by default (a 33.5-megapixel
// picture), which would refuse the photos of many cameras as damaged. Our own
// limit is checked from the header before decoding; Qt's is raised to match
// it at the widest pixel Qt decodes into (16 bits per channel with alpha),
// and still bounds a picture whose header gives no size.
void raiseDecoderAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(int((kMaxImagePixels * 8 >> 20) + 1)); });
}

Image decode(const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return Image();
    };
    // The structure first, so that no decoder sees a length beyond the
    // bytes, and a truncated stream is refused rather than shown half grey.
    const QString damage = checkImageStructure(bytes);
    if (!damage.isEmpty())
        return fail(damage);
    raiseDecoderAllocationLimit();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        const QString tooLarge = checkImageSize(stored);
        if (!tooLarge.isEmpty())
            return fail(tooLarge);
    }
    const int orientation = exifOrientation(reader.transformation());
    QImage pixels;
    if (reader.format() == "jpeg" && !jpegIsCmyk(bytes)) {
        // Qt's JPEG reader only warns when the compressed data is corrupt or
        // runs out before the end marker, and shows the rest grey; TurboJPEG
        // reports it for this one decode. (CMYK, rare in photos, it does not
        // convert: Qt's reader takes those.)
        QString why;
        pixels = decodeJpeg(bytes, &why);
        if (pixels.isNull())
            return fail(QStringLiteral("the picture is damaged (%1)").arg(why));
        pixels.reinterpretAsFormat(QImage::Format_RGB32);
    } else {
        pixels = reader.read();
        if (pixels.isNull())
            return fail(QStringLiteral("cannot decode the picture (%1)").arg(reader.errorString()));
    }
    // A decoder that stops early may hand back a smaller picture than its
    // header announced.
    if (stored.isValid() && pixels.size() != stored)
        return fail(QStringLiteral("the picture is damaged (%1 x %2 pixels decoded of the %3 x %4 announced)")
                        .arg(pixels.width())
                        .arg(pixels.height())
                        .arg(stored.width())
                        .arg(stored.height()));
    const QString tooLarge = checkImageSize(pixels.size());
    if (!tooLarge.isEmpty())
        return fail(tooLarge);
    return Image(pixels, orientation);
}

} // namespace

Image::Image(QImage pixels, int orientation)
    : m_pixels(std::move(pixels)), m_orientation(orientation >= 1 && orientation <= 8 ? orientation : 1)
{}

Image Image::fromFile(const QString& path, QString* error)
{
    QByteArray bytes;
    if (!readImageFile(path, bytes, error))
        return Image();
    return decode(bytes, error);
}

Image Image::fromData(const QByteArray& data, QString* error)
{
    return decode(data, error);
}

QSize Image::size() const
{
    const QSize s = m_pixels.size();
    return m_orientation >= 5 ? s.transposed() : s;
}

void Image::draw(QPainter& painter, const QRectF& target, bool smooth) const
{
    if (isNull())
        return;
    const qreal w = m_pixels.width(), h = m_pixels.height();
    const QSizeF upright = QSizeF(size());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Stored pixels -> upright unit -> target rectangle.
    QTransform toTarget = orientationTransform(m_orientation, w, h);
    toTarget *= QTransform::fromScale(target.width() / upright.width(), target.height() / upright.height());
    toTarget *= QTransform::fromTranslate(target.x(), target.y());
    painter.setTransform(toTarget, true);
    painter.drawImage(QPointF(0, 0), m_pixels);
    painter.restore();
}

QByteArray Image::jpegData(double quality) const
{
    QImage upright = m_pixels;
    if (!isUpright())
        upright = m_pixels.transformed(orientationTransform(m_orientation, m_pixels.width(), m_pixels.height()));
    // Without chroma subsampling, and a picture with alpha laid over black
    // as it is shown (JPEG has no alpha): see JpegCodec.h.
    return encodeJpeg(upright, qBound(1, int(quality * 100.0 + 0.5), 100));
}

bool Image::writeJpeg(const QString& path, double quality, QString* error) const
{
    const QByteArray bytes = jpegData(quality);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot encode the picture");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace platform
