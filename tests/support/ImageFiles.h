// Encoded test pictures, as cameras and albums hand them over.
#pragma once

#include <QByteArray>
#include <QImage>

namespace testsupport {

// The image encoded in a format Qt writes ("jpeg", "png"), at a quality.
QByteArray encodeImage(const QImage& image, const char* format, int quality = 100);

// A JPEG with an EXIF block that holds only the orientation tag (1..8), as a
// camera writes it: APP1 "Exif", a little-endian TIFF header and one entry.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);

} // namespace testsupport
