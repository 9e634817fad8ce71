// JPEG through libjpeg-turbo's TurboJPEG API, for the pictures this program
// keeps and delivers ("org.jpg", the album file, "saved.jpg", "ig.igo").
//
// Qt 6.4's JPEG writer always subsamples colour 2 x 2, even at quality 100,
// which smears sharp colour edges of the subject by up to 63 levels in the
// saved result. Everything here encodes 4:4:4 (no chroma subsampling).
//
// Pixels are the document's byte order: 4 bytes per pixel, B, G, R, A in
// memory (QImage::Format_ARGB32 / Format_RGB32 on this machine, a CV_8UC4
// matrix). Raw pixels are encoded with their alpha ignored; a QImage with an
// alpha channel is laid over black first, as pictures are shown. Decoded
// alpha is 255. A file's EXIF orientation is not applied: the files read
// here are written upright.
#pragma once

#include "platform/ImageGuard.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// The largest picture decoded, checked on the header before any pixel
// memory is allocated: what photo intake accepts.
inline constexpr qint64 kMaxJpegPixels = kMaxImagePixels;

// Quality 1.0 of the platform's image writer.
inline constexpr int kJpegBestQuality = 100;

// The picture's size from its header; an empty size and a one-line reason
// when the bytes are not a JPEG or it has more than maxPixels pixels.
QSize jpegSize(const QByteArray& jpeg, QString* error = nullptr, qint64 maxPixels = kMaxJpegPixels);

// The JPEG stores CMYK (or YCCK) colour, which the decoder here does not
// convert; false for anything else, a JPEG or not.
bool jpegIsCmyk(const QByteArray& jpeg);

// Decodes into bgra (size.width() x size.height(), rows bytesPerLine apart),
// which must be the size jpegSize answered. A truncated or corrupt stream
// is a failure (false and a reason), never a partly grey picture.
bool decodeJpegInto(const QByteArray& jpeg, uchar* bgra, QSize size, qsizetype bytesPerLine, QString* error = nullptr);

// Decodes to a QImage::Format_ARGB32 image (alpha 255); null on failure.
QImage decodeJpeg(const QByteArray& jpeg, QString* error = nullptr, qint64 maxPixels = kMaxJpegPixels);
// Decodes to a QImage::Format_Grayscale8 image: a colour JPEG gives its
// luma plane as stored. Null and a reason on failure.
QImage decodeJpegGray(const QByteArray& jpeg, QString* error = nullptr, qint64 maxPixels = kMaxJpegPixels);
// Reads and decodes a JPEG file; null and a reason on failure.
QImage readJpegFile(const QString& path, QString* error = nullptr, qint64 maxPixels = kMaxJpegPixels);
// The bytes of a JPEG file, refusing a file whose header claims more than
// maxPixels pixels, or that is larger than such a picture can be (8 bytes a
// pixel and 1 MiB), before reading it; empty and a reason on failure.
QByteArray readJpegBytes(const QString& path, QString* error = nullptr, qint64 maxPixels = kMaxJpegPixels);

// Encodes width x height B, G, R, A pixels at quality 1 to 100, 4:4:4.
// Empty and a reason on failure.
QByteArray encodeJpeg(const uchar* bgra, QSize size, qsizetype bytesPerLine, int quality, QString* error = nullptr);
// The same for any QImage (converted to 32-bit colour first when needed,
// laid over black when it has alpha; a Format_Grayscale8 image is written
// as a one-channel JPEG).
QByteArray encodeJpeg(const QImage& image, int quality, QString* error = nullptr);

// Writes bytes to path through a temporary file renamed into place: the
// old file, if any, stays whole until the new one is complete.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// encodeJpeg, then writeFileAtomically.
bool writeJpegFile(const QString& path, const QImage& image, int quality, QString* error = nullptr);

} // namespace platform
