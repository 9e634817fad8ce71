/*
 * Guards decoding with cheap checks run before any decoder. readImageFile refuses missing,
 * unreadable or oversize files. checkImageStructure walks the PNG chunks or JPEG segments to make
 * sure every declared length fits in the bytes and that the stream reaches its end marker.
 * checkImageSize bounds the pixel count and each side. Each check gives an empty string when the
 * input passes and a one-line reason otherwise.
 */
#include "platform/ImageGuard.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t bigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

QString checkPng(const unsigned char* data, qsizetype size)
{
    qsizetype pos = sizeof kPngSignature;
    while (pos < size) {
        // Length (4), type (4), data (length), CRC (4).
        if (size - pos < 8)
            return QStringLiteral("the picture is truncated (a PNG chunk header is cut off)");
        const uint32_t length = bigEndian32(data + pos);
        // PNG caps a chunk length at 2^31 - 1; a larger value is refused before any arithmetic on
        // it.
        if (length > 0x7fffffffu)
            return QStringLiteral("the picture is damaged (a PNG chunk claims %1 bytes)").arg(length);
        // Computed in 64 bits so a length near the cap cannot overflow; a 13-byte chunk needs 25
        // bytes from pos, counting length, type and CRC.
        if (qint64(length) + 12 > qint64(size - pos))
            return QStringLiteral("the picture is damaged or truncated (a PNG chunk claims %1 bytes, "
                                  "more than the %2 left in the file)")
                .arg(length)
                .arg(size - pos - 12 > 0 ? size - pos - 12 : 0);
        const bool end = std::memcmp(data + pos + 4, "IEND", 4) == 0;
        pos += 12 + qsizetype(length);
        // Bytes after IEND are not looked at; the stream counts as complete.
        if (end)
            return QString();
    }
    return QStringLiteral("the picture is truncated (the PNG stream has no end chunk)");
}

bool isStandalone(unsigned char marker)
{
    // TEM and the restart markers carry no length.
    return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

QString checkJpeg(const unsigned char* data, qsizetype size)
{
    // checkImageStructure has already matched FF D8 FF, so the walk starts at the marker prefix
    // after SOI.
    qsizetype pos = 2; // past SOI
    while (pos < size) {
        if (data[pos] != 0xff) {
            // Stray bytes between segments: the decoder skips them to the
            // next marker, and so do we.
            const void* next = std::memchr(data + pos, 0xff, size_t(size - pos));
            if (!next)
                break;
            pos = static_cast<const unsigned char*>(next) - data;
        }
        while (pos < size && data[pos] == 0xff) // fill bytes
            ++pos;
        if (pos >= size)
            break;
        const unsigned char marker = data[pos++];
        if (marker == 0xd9) // EOI
            return QString();
        // These carry no length field: 0x00 after FF is a stuffed byte, and a repeated SOI is
        // passed over.
        if (marker == 0x00 || isStandalone(marker) || marker == 0xd8)
            continue;
        if (size - pos < 2)
            return QStringLiteral("the picture is truncated (a JPEG segment header is cut off)");
        // The big-endian length counts its own two bytes, so anything under 2 is impossible, and
        // it is compared with the bytes left from the length field on.
        const int length = data[pos] << 8 | data[pos + 1];
        if (length < 2)
            return QStringLiteral("the picture is damaged (a JPEG segment claims %1 bytes)").arg(length);
        if (length > size - pos)
            return QStringLiteral("the picture is damaged or truncated (a JPEG segment claims %1 bytes, "
                                  "more than the %2 left in the file)")
                .arg(length)
                .arg(size - pos);
        pos += length;
        if (marker != 0xda) // SOS: compressed data follows up to the next marker
            continue;
        // Entropy-coded data has no length, so scan for the next FF that starts a real marker and
        // leave pos on it for the outer loop to read; reaching the end without one ends the walk
        // as truncated.
        for (;;) {
            const void* next = std::memchr(data + pos, 0xff, size_t(size - pos));
            if (!next) {
                pos = size;
                break;
            }
            pos = static_cast<const unsigned char*>(next) - data;
            if (pos + 1 >= size) {
                pos = size;
                break;
            }
            const unsigned char b = data[pos + 1];
            if (b == 0x00 || (b >= 0xd0 && b <= 0xd7) || b == 0xff) {
                // A stuffed zero, a restart marker or a fill byte: still data.
                pos += b == 0xff ? 1 : 2;
                continue;
            }
            break; // a real marker: back to the segment walk
        }
    }
    return QStringLiteral("the picture is truncated (the JPEG stream has no end-of-image marker)");
}

} // namespace

QString checkImageSize(const QSize& size)
{
    // The product is taken in 64 bits: 50000 x 50000 is 2.5e9 and would overflow int.
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxImagePixels)
        return QStringLiteral("the picture is %1 x %2 pixels (%3 megapixels), more than the %4 megapixels "
                              "that can be opened")
            .arg(size.width())
            .arg(size.height())
            .arg(double(pixels) / 1e6, 0, 'f', 1)
            .arg(kMaxImagePixels / 1'000'000);
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return QStringLiteral("the picture is %1 x %2 pixels, more than the %3 pixels a side that can be opened")
            .arg(size.width())
            .arg(size.height())
            .arg(kMaxImageSide);
    return QString();
}

bool readImageFile(const QString& path, QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("no such file");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the file");
        return false;
    }
    // The size is checked before readAll, so an oversize file is never loaded; the message gives
    // whole megabytes by shifting out 20 bits.
    if (file.size() > kMaxImageFileBytes) {
        if (error)
            *error =
                QStringLiteral("the file is %1 MB, more than any picture that can be opened").arg(file.size() >> 20);
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("cannot read the file (%1)").arg(file.errorString());
        return false;
    }
    return true;
}

QString checkImageStructure(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= qsizetype(sizeof kPngSignature) && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
        return checkPng(data, size);
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
        return checkJpeg(data, size);
    // Formats other than PNG and JPEG pass unchecked and are left to the decoder.
    return QString();
}

} // namespace platform
