/*
 * Builds encoded image bytes for tests. Images are written through Qt into memory, JPEG bytes are
 * patched for orientation or declared size, and PNG files are assembled chunk by chunk from raw
 * rows, including grey images at any bit depth.
 */
#include "tests/support/ImageFiles.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace testsupport {

QByteArray encodeImage(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A failed write fails the test but still returns whatever bytes were written.
    EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
    return bytes;
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    const char app1[] = {'\xff',
                         '\xe1',
                         0,
                         34,
                         'E',
                         'x',
                         'i',
                         'f',
                         0,
                         0,
                         'I',
                         'I',
                         42,
                         0,
                         8,
                         0,
                         0,
                         0,
                         1,
                         0,
                         0x12,
                         0x01,
                         3,
                         0,
                         1,
                         0,
                         0,
                         0,
                         char(orientation),
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0};
    // The segment goes straight after the first two bytes, ahead of every other segment; the
    // orientation is kept in a single byte.
    return jpeg.left(2) + QByteArray(app1, sizeof app1) + jpeg.mid(2);
}

QByteArray withJpegSize(const QByteArray& jpeg, int width, int height)
{
    QByteArray sized = jpeg;
    // Only the first baseline frame header is patched. Sizes are written big-endian, so width 1000
    // becomes bytes 3 and 232. Without a header, the copy comes back unchanged.
    const int sof = sized.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GT(sof, 0) << "no baseline frame header";
    if (sof <= 0)
        return sized;
    // Marker (2), length (2), precision (1), height (2), width (2).
    sized[sof + 5] = char(height >> 8);
    sized[sof + 6] = char(height & 0xff);
    sized[sof + 7] = char(width >> 8);
    sized[sof + 8] = char(width & 0xff);
    return sized;
}

namespace {

// Bitwise CRC-32 as PNG chunks carry it, taken over the type and data but not the length.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

QByteArray bigEndian32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

} // namespace

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    // The length field counts the data only.
    return bigEndian32(quint32(data.size())) + typed + bigEndian32(crc32(typed));
}

QByteArray encodePng(int width, int height, int bitDepth, int colourType, const QList<QByteArray>& rows,
                     const QByteArray& palette)
{
    QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height));
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray(3, '\0'); // deflate, adaptive filtering, no interlace
    QByteArray raw;
    for (const QByteArray& row : rows)
        raw += '\0' + row; // filter type None
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", header);
    if (!palette.isEmpty())
        png += pngChunk("PLTE", palette);
    png += pngChunk("IDAT", qCompress(raw).mid(4)); // qCompress prefixes the zlib stream with its size
    png += pngChunk("IEND", QByteArray());
    return png;
}

QByteArray encodeGreyPng(const cv::Mat& values, int bitDepth)
{
    const int top = (1 << bitDepth) - 1;
    QList<QByteArray> rows;
    for (int y = 0; y < values.rows; ++y) {
        QByteArray row((values.cols * bitDepth + 7) / 8, '\0');
        for (int x = 0; x < values.cols; ++x) {
            // Scales 0..255 to 0..top with rounding: at bit depth 4, value 128 gives (128 * 15 +
            // 127) / 255 = 8.
            const int v = (values.at<uchar>(y, x) * top + 127) / 255;
            if (bitDepth == 16) {
                row[2 * x] = char(v >> 8);
                row[2 * x + 1] = char(v & 0xff);
            } else {
                const int bit = x * bitDepth;
                // Samples pack from the high bit down: at depth 2, x = 1 starts at bit 2 and
                // shifts left by 4. Depth 8 takes this path with a shift of 0.
                row[bit / 8] = char(quint8(row[bit / 8]) | v << (8 - bitDepth - bit % 8));
            }
        }
        rows.append(row);
    }
    // Colour type 0 is greyscale, so no palette is passed.
    return encodePng(values.cols, values.rows, bitDepth, 0, rows);
}

} // namespace testsupport
