// Encoded test pictures, as cameras and albums hand them over.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <opencv2/core.hpp>

namespace testsupport {

// The image encoded in a format Qt writes ("jpeg", "png"), at a quality.
QByteArray encodeImage(const QImage& image, const char* format, int quality = 100);

// A JPEG with an EXIF block that holds only the orientation tag (1..8), as a
// camera writes it: APP1 "Exif", a little-endian TIFF header and one entry.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);

// The JPEG with its frame header (SOF0) claiming width x height pixels; the
// data stays that of the original picture, so only the header can be read.
QByteArray withJpegSize(const QByteArray& jpeg, int width, int height);

// PNG bytes written field by field, for the encodings Qt's writer does not
// produce (2- and 4-bit grey, 16-bit grey with alpha): the IHDR of the given
// bit depth and colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha,
// 6 RGBA), a PLTE chunk when palette (R, G, B triples) is not empty, the rows
// (already packed, without filter bytes) compressed in one IDAT, and IEND.
QByteArray encodePng(int width, int height, int bitDepth, int colourType, const QList<QByteArray>& rows,
                     const QByteArray& palette = QByteArray());

// A grey PNG of bitDepth (1, 2, 4, 8 or 16) holding values (CV_8UC1), each
// stored as v * (2^bitDepth - 1) / 255 rounded: values that are multiples
// of 255 / (2^bitDepth - 1) read back exactly.
QByteArray encodeGreyPng(const cv::Mat& values, int bitDepth);

// One PNG chunk: length, type, data and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data);

} // namespace testsupport
