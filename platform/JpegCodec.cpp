/*
 * Wraps TurboJPEG to read, decode and encode JPEG bytes, reporting each failure as a one-line
 * reason through an optional error pointer. Each call creates its own TurboJPEG handle, held by a
 * unique_ptr that destroys it on every return path, so calls share no decoder state. Decoding
 * always reads the header first (jpegSize) and checks the pixel count before any pixel memory is
 * allocated, then decodes into the caller's buffer or a fresh QImage. The file readers add a bound
 * on the file size before reading. Encoding funnels through compress, whose output is copied into
 * a QByteArray; writeJpegFile then saves it through QSaveFile.
 */
#include "platform/JpegCodec.h"

#include <QFile>
#include <QPainter>
#include <QSaveFile>

#include <turbojpeg.h>

#include <memory>

namespace platform {

namespace {

// Deleter for Handle: tjDestroy releases the compressor or decompressor, so early returns below
// still free it.
struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// QImage's 32-bit formats are then B, G, R, A (or B, G, R, X) in memory,
// which is TJPF_BGRA, the document's own order.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "Format_ARGB32 is taken as B, G, R, A bytes");

// Stores the reason only when the caller asked for one, then returns false, so bool functions can
// write return fail(...); the QSize, QImage and QByteArray functions call it and return their own
// empty value.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// After a failed tjInit* the handle is null, and a null handle asks TurboJPEG for the message of
// its last global error.
QString turboError(void* handle)
{
    return QString::fromLocal8Bit(tjGetErrorStr2(handle));
}

} // namespace

QSize jpegSize(const QByteArray& jpeg, QString* error, qint64 maxPixels)
{
    Handle handle(tjInitDecompress());
    if (!handle) {
        fail(error, QStringLiteral("cannot start the JPEG decoder: %1").arg(turboError(nullptr)));
        return QSize();
    }
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                            &colourspace) != 0) {
        fail(error, QStringLiteral("not a readable JPEG: %1").arg(turboError(handle.get())));
        return QSize();
    }
    // The product is taken in 64 bits, since two sides near 65535 multiply past the int range.
    // With the default limit, 20000 x 16000 = 320 million pixels is refused, while 20000 x 15000 =
    // 300 million passes because only a larger count is refused. Zero or negative sides are
    // refused too.
    if (width < 1 || height < 1 || qint64(width) * height > maxPixels) {
        fail(error, QStringLiteral("the picture is %1 x %2 pixels, more than the %3 pixels this program decodes")
                        .arg(width)
                        .arg(height)
                        .arg(maxPixels));
        return QSize();
    }
    return QSize(width, height);
}

// Reads the header alone; a missing handle or unreadable bytes give false, the same answer as a
// colour or grey JPEG.
bool jpegIsCmyk(const QByteArray& jpeg)
{
    Handle handle(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (!handle ||
        tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colourspace) != 0)
        return false;
    return colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
}

namespace {

// pixels must hold size.height() rows, bytesPerLine apart, each wide enough for size.width()
// pixels of pixelFormat. size should be the header's own size, since TurboJPEG scales its output
// to fit any other size.
bool decodeJpegAs(const QByteArray& jpeg, uchar* pixels, QSize size, qsizetype bytesPerLine, int pixelFormat,
                  QString* error)
{
    Handle handle(tjInitDecompress());
    if (!handle)
        return fail(error, QStringLiteral("cannot start the JPEG decoder: %1").arg(turboError(nullptr)));
    // Stop on warnings: libjpeg only warns about a truncated or damaged
    // stream and fills the rest with grey, which would pass for a picture.
    // Limit the scans, so that a progressive file of endless tiny scans
    // cannot keep the decoder busy.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                      static_cast<unsigned long>(jpeg.size()), pixels, size.width(), int(bytesPerLine), size.height(),
                      pixelFormat, flags) != 0)
        return fail(error, QStringLiteral("the JPEG data is damaged or incomplete: %1").arg(turboError(handle.get())));
    return true;
}

// The header is checked before the QImage is made, so an oversized picture is refused without
// allocating. format and pixelFormat must describe the same bytes: Format_ARGB32 with TJPF_BGRA on
// this little-endian machine, or Format_Grayscale8 with TJPF_GRAY.
QImage decodeJpegImage(const QByteArray& jpeg, QImage::Format format, int pixelFormat, QString* error, qint64 maxPixels)
{
    const QSize size = jpegSize(jpeg, error, maxPixels);
    // jpegSize has already written the reason into error.
    if (size.isEmpty())
        return QImage();
    QImage image(size, format);
    // QImage returns a null image when it cannot allocate its pixels.
    if (image.isNull()) {
        fail(error, QStringLiteral("not enough memory for a %1 x %2 picture").arg(size.width()).arg(size.height()));
        return QImage();
    }
    if (!decodeJpegAs(jpeg, image.bits(), size, image.bytesPerLine(), pixelFormat, error))
        return QImage();
    return image;
}

} // namespace

bool decodeJpegInto(const QByteArray& jpeg, uchar* bgra, QSize size, qsizetype bytesPerLine, QString* error)
{
    // Checked only in debug builds; a release build trusts the caller's buffer.
    Q_ASSERT(bgra && !size.isEmpty() && bytesPerLine >= qsizetype(size.width()) * 4);
    return decodeJpegAs(jpeg, bgra, size, bytesPerLine, TJPF_BGRA, error);
}

QImage decodeJpeg(const QByteArray& jpeg, QString* error, qint64 maxPixels)
{
    return decodeJpegImage(jpeg, QImage::Format_ARGB32, TJPF_BGRA, error, maxPixels);
}

QImage decodeJpegGray(const QByteArray& jpeg, QString* error, qint64 maxPixels)
{
    return decodeJpegImage(jpeg, QImage::Format_Grayscale8, TJPF_GRAY, error, maxPixels);
}

QByteArray readJpegBytes(const QString& path, QString* error, qint64 maxPixels)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return QByteArray();
    }
    // Even noise at quality 100 without subsampling takes well under 8
    // bytes a pixel; a larger file is not one of ours and is not read whole.
    const qint64 largest = maxPixels * 8 + (qint64(1) << 20);
    if (file.size() > largest) {
        fail(error, QStringLiteral("%1 is %2 bytes, more than a picture of at most %3 pixels takes")
                        .arg(path)
                        .arg(file.size())
                        .arg(maxPixels));
        return QByteArray();
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return QByteArray();
    }
    QString reason;
    // The header is checked once the bytes are read, so a file that fits the byte bound but claims
    // too many pixels is still refused. An empty file fails here.
    if (jpegSize(bytes, &reason, maxPixels).isEmpty()) {
        fail(error, QStringLiteral("%1: %2").arg(path, reason));
        return QByteArray();
    }
    return bytes;
}

QImage readJpegFile(const QString& path, QString* error, qint64 maxPixels)
{
    // readJpegBytes has already prefixed its reason with the path, so its failure is passed on
    // unchanged.
    const QByteArray bytes = readJpegBytes(path, error, maxPixels);
    if (bytes.isEmpty())
        return QImage();
    QString reason;
    // decodeJpeg checks the header again before allocating, then its reason is prefixed with the
    // path.
    QImage image = decodeJpeg(bytes, &reason, maxPixels);
    if (image.isNull())
        fail(error, QStringLiteral("%1: %2").arg(path, reason));
    return image;
}

namespace {

// Asserted preconditions: non-null pixels, a non-empty size, and quality from 1 to 100.
QByteArray compress(const uchar* pixels, QSize size, qsizetype bytesPerLine, TJPF format, TJSAMP subsampling,
                    int quality, QString* error)
{
    Q_ASSERT(pixels && !size.isEmpty() && quality >= 1 && quality <= 100);
    Handle handle(tjInitCompress());
    if (!handle) {
        fail(error, QStringLiteral("cannot start the JPEG encoder: %1").arg(turboError(nullptr)));
        return QByteArray();
    }
    // A null buffer with size 0 makes tjCompress2 allocate the output buffer itself.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int status = tjCompress2(handle.get(), pixels, size.width(), int(bytesPerLine), size.height(), format, &out,
                                   &outSize, subsampling, quality, 0);
    // owned frees TurboJPEG's buffer on both the failure and the success return; on success the
    // bytes are copied into the QByteArray first.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
    if (status != 0) {
        fail(error, QStringLiteral("cannot encode the picture as JPEG: %1").arg(turboError(handle.get())));
        return QByteArray();
    }
    return QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize));
}

} // namespace

// TJPF_BGRA reads four bytes per pixel, and the fourth byte has no effect on the output.
QByteArray encodeJpeg(const uchar* bgra, QSize size, qsizetype bytesPerLine, int quality, QString* error)
{
    return compress(bgra, size, bytesPerLine, TJPF_BGRA, TJSAMP_444, quality, error);
}

QByteArray encodeJpeg(const QImage& image, int quality, QString* error)
{
    if (image.isNull()) {
        fail(error, QStringLiteral("there is no picture to encode"));
        return QByteArray();
    }
    // A one-byte-per-pixel image is written as a one-component JPEG, without conversion to colour.
    if (image.format() == QImage::Format_Grayscale8)
        return compress(image.constBits(), image.size(), image.bytesPerLine(), TJPF_GRAY, TJSAMP_GRAY, quality, error);
    // JPEG has no alpha. Pictures are shown over black, so a picture with
    // alpha is saved laid over black too, not with the colour left under
    // its transparent pixels.
    QImage colour = image;
    // The image is drawn over black with the painter's default source-over blending. A pure red
    // pixel at alpha 0 ends black, and at alpha 128 it ends about half-bright red.
    if (image.hasAlphaChannel()) {
        colour = QImage(image.size(), QImage::Format_RGB32);
        colour.fill(Qt::black);
        QPainter painter(&colour);
        painter.drawImage(QPointF(0, 0), image);
    } else if (image.format() != QImage::Format_RGB32) {
        // Other formats (RGB888, indexed and so on) become B, G, R, X bytes, as TJPF_BGRA expects;
        // an RGB32 image is used as it stands.
        colour = image.convertToFormat(QImage::Format_RGB32);
    }
    return compress(colour.constBits(), colour.size(), colour.bytesPerLine(), TJPF_BGRA, TJSAMP_444, quality, error);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // A short write and a failed commit give the same message. Without a commit QSaveFile discards
    // its temporary file, so the old file at path stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

bool writeJpegFile(const QString& path, const QImage& image, int quality, QString* error)
{
    const QByteArray jpeg = encodeJpeg(image, quality, error);
    // An empty result means encodeJpeg has already set the reason, and nothing is written.
    return !jpeg.isEmpty() && writeFileAtomically(path, jpeg, error);
}

} // namespace platform
