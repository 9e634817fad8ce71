/*
 * Reads a portrait photo together with the depth map stored with it, giving an upright picture and
 * an 8-bit nearness map. readPortraitPhoto loads the file, and readPortraitData picks the path.
 * HEIF goes through libheif; a structurally sound JPEG goes through scanJpeg, whose layout feeds
 * the EXIF orientation, the standard and extended XMP and the Dynamic Depth item search; anything
 * else goes through decodePhoto alone. Every depth source ends in nearnessFromCodes, which maps
 * stored codes through a lookup table. A photo failure sets problem and detail. A depth failure
 * only sets depthNote and leaves depth empty, so the photo still loads. fitDepthToPhoto then
 * resizes an accepted map to the document's depth size.
 */
#include "app/PortraitReader.h"

#include "platform/ImageGuard.h"
#include "platform/JpegCodec.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <opencv2/imgproc.hpp>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// Depth maps are a fraction of the photo; anything larger is not one.
constexpr qint64 kMaxMapPixels = 64'000'000;

// An XMP APP1 payload starts with one of these signatures. The standard one is followed by the
// packet; the extended one by a GUID, a length, an offset and a chunk of data.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/"; // followed by a zero byte
constexpr char kExtendedSignature[] = "http://ns.adobe.com/xmp/extension/";
constexpr qsizetype kXmpSignatureSize = sizeof(kXmpSignature);           // with the zero byte
constexpr qsizetype kExtendedSignatureSize = sizeof(kExtendedSignature); // with the zero byte
// The GUID is compared as 32 raw bytes against the text of HasExtendedXMP.
constexpr qsizetype kGuidSize = 32;

// These are registered with Exiv2 in initialiseXmp, so the values map holds its keys under these
// prefixes.
const struct {
    const char* uri;
    const char* prefix;
} kNamespaces[] = {
    {"http://ns.google.com/photos/1.0/depthmap/", "GDepth"},
    {"http://ns.google.com/photos/1.0/image/", "GImage"},
    {"http://ns.google.com/photos/dd/1.0/device/", "Device"},
    {"http://ns.google.com/photos/dd/1.0/container/", "Container"},
    {"http://ns.google.com/photos/dd/1.0/item/", "Item"},
    {"http://ns.google.com/photos/dd/1.0/profile/", "Profile"},
    {"http://ns.google.com/photos/dd/1.0/camera/", "Camera"},
    {"http://ns.google.com/photos/dd/1.0/image/", "Image"},
    {"http://ns.google.com/photos/dd/1.0/depthmap/", "DepthMap"},
};

uint8_t byteAt(const QByteArray& b, qsizetype i)
{
    // The cast to uint8_t keeps bytes of 0x80 and above from going negative; callers keep i in
    // range.
    return uint8_t(b[i]);
}

uint32_t be16(const QByteArray& b, qsizetype i)
{
    // Big-endian: the bytes 0x01 0x02 read as 258.
    return uint32_t(byteAt(b, i)) << 8 | byteAt(b, i + 1);
}

uint32_t be32(const QByteArray& b, qsizetype i)
{
    return be16(b, i) << 16 | be16(b, i + 2);
}

bool isJpeg(const QByteArray& b)
{
    // The start-of-image marker, followed by the 0xFF that must open the next marker.
    return b.size() >= 3 && byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8 && byteAt(b, 2) == 0xFF;
}

bool isPng(const QByteArray& b)
{
    return b.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

// The segments of a JPEG stream up to its end-of-image marker.
struct JpegSegment {
    uint8_t marker;
    qsizetype data;   // offset of the payload, after the length field
    qsizetype length; // payload bytes
};
struct JpegLayout {
    std::vector<JpegSegment> segments; // APPn only
    qsizetype end = 0;                 // just past the EOI marker
    QSize stored;                      // from the frame header
};

// Walks the markers, and the entropy-coded data after each SOS byte by byte,
// so that an FFD9 inside an EXIF thumbnail or the data of an appended item
// is never taken for the picture's end.
std::optional<JpegLayout> scanJpeg(const QByteArray& b)
{
    if (!isJpeg(b))
        return std::nullopt;
    JpegLayout layout;
    const qsizetype size = b.size();
    const char* p = b.constData();
    // Offset 2 skips the start-of-image marker that isJpeg checked.
    qsizetype i = 2;
    for (;;) {
        if (i >= size || byteAt(b, i) != 0xFF)
            return std::nullopt;
        // Any run of 0xFF fill bytes before a marker code is skipped.
        while (i < size && byteAt(b, i) == 0xFF)
            ++i;
        if (i >= size)
            return std::nullopt;
        const uint8_t marker = byteAt(b, i++);
        if (marker == 0xD9) {
            layout.end = i;
            return layout;
        }
        // These markers stand alone, with no length field; restart markers outside scan data are
        // passed over.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > size)
            return std::nullopt;
        // The length counts its own two bytes. A length of 16 means 14 payload bytes starting at i
        // + 2, and a length below 2 is invalid.
        const qsizetype length = be16(b, i);
        if (length < 2 || i + length > size)
            return std::nullopt;
        if (marker >= 0xE0 && marker <= 0xEF)
            layout.segments.push_back({marker, i + 2, length - 2});
        // The SOF markers C0 to CF carry the frame header; C4, C8 and CC share that range but are
        // not frames. After the length come the sample precision, then the height at i + 3 and the
        // width at i + 5.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && length >= 7)
            layout.stored = QSize(int(be16(b, i + 5)), int(be16(b, i + 3)));
        i += length;
        // Only a start-of-scan segment is followed by entropy-coded data.
        if (marker != 0xDA)
            continue;
        // Entropy-coded data runs to the next marker that is neither a
        // stuffed zero nor a restart marker.
        for (;;) {
            const void* ff = std::memchr(p + i, 0xFF, size_t(size - i));
            if (!ff)
                return std::nullopt;
            // i moves to the 0xFF found; the byte after it decides whether the scan data ends
            // there.
            i = static_cast<const char*>(ff) - p;
            if (i + 1 >= size)
                return std::nullopt;
            const uint8_t next = byteAt(b, i + 1);
            // FF00 is a stuffed data byte and FFD0 to FFD7 are restart markers; both lie inside
            // the scan. Another FF is fill, so i steps one byte and rereads the pair. Anything
            // else is a real marker, which the outer loop takes up from i.
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                i += 2;
            else if (next == 0xFF)
                i += 1;
            else
                break;
        }
    }
}

// The orientation tag (1 to 8) of an APP1 EXIF payload; 0 when it has none.
int exifOrientation(const QByteArray& b, qsizetype data, qsizetype length)
{
    // At least 14 bytes are needed: the 6-byte Exif header plus the 8-byte TIFF header.
    if (length < 14 || std::memcmp(b.constData() + data, "Exif\0\0", 6) != 0)
        return 0;
    // Offsets inside the EXIF data count from the TIFF header at tiff and range over its n bytes.
    const qsizetype tiff = data + 6, n = length - 6;
    const bool little = b[tiff] == 'I' && b[tiff + 1] == 'I';
    if (!little && !(b[tiff] == 'M' && b[tiff + 1] == 'M'))
        return 0;
    // u16 and u32 read in the byte order the TIFF header named: II is little-endian, MM
    // big-endian.
    auto u16 = [&](qsizetype o) {
        return little ? uint32_t(byteAt(b, tiff + o)) | uint32_t(byteAt(b, tiff + o + 1)) << 8 : be16(b, tiff + o);
    };
    auto u32 = [&](qsizetype o) { return little ? u16(o) | u16(o + 2) << 16 : be32(b, tiff + o); };
    if (u16(2) != 42)
        return 0;
    const qsizetype ifd = u32(4);
    // IFD0 must lie after the 8-byte TIFF header and leave room for its 2-byte entry count.
    if (ifd < 8 || ifd > n - 2)
        return 0;
    const qsizetype count = u16(ifd);
    for (qsizetype k = 0; k < count; ++k) {
        // Each IFD entry is 12 bytes: tag, type, count, then a 4-byte value field whose first two
        // bytes hold a SHORT value such as the orientation. An entry running past the EXIF data
        // ends the search with 0.
        const qsizetype entry = ifd + 2 + 12 * k;
        if (entry + 12 > n)
            return 0;
        if (u16(entry) == 0x0112) {
            const int value = int(u16(entry + 8));
            return value >= 1 && value <= 8 ? value : 0;
        }
    }
    return 0;
}

int jpegOrientation(const QByteArray& b, const JpegLayout& layout)
{
    // Only the first EXIF APP1 segment is read, even when it has no orientation tag.
    for (const JpegSegment& s : layout.segments)
        if (s.marker == 0xE1 && s.length >= 6 && std::memcmp(b.constData() + s.data, "Exif\0\0", 6) == 0)
            return exifOrientation(b, s.data, s.length);
    return 0;
}

// The XMP toolkit is set up once, with the prefixes this reader looks for:
// keys then read "Xmp.GDepth.Data" whatever prefix the file itself uses.
void initialiseXmp()
{
    static std::once_flag once;
    // call_once runs the setup exactly once, even when several threads read photos at the same
    // time.
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        for (const auto& ns : kNamespaces)
            Exiv2::XmpProperties::registerNs(ns.uri, ns.prefix);
    });
}

using XmpValues = std::map<std::string, std::string>;

bool decodeXmp(const std::string& packet, XmpValues& values)
{
    try {
        Exiv2::XmpData data;
        if (Exiv2::XmpParser::decode(data, packet) != 0)
            return false;
        // Keys already present are overwritten, so the extended packet's values replace the
        // standard packet's under the same key.
        for (const Exiv2::Xmpdatum& d : data)
            values[d.key()] = d.toString();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const std::string* value(const XmpValues& values, const char* key)
{
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

// The extended packet whose chunks carry guid, joined by their offsets; every
// chunk must agree on the length and the chunks must cover it.
std::optional<std::string> joinExtendedXmp(const QByteArray& b, const JpegLayout& layout, const std::string& guid,
                                           QString* note)
{
    std::string packet;
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype total = -1;
    for (const JpegSegment& s : layout.segments) {
        // An extended chunk is the signature, the 32-byte GUID, a 4-byte full length, a 4-byte
        // offset and then data. A segment too short for that header is skipped.
        if (s.marker != 0xE1 || s.length < kExtendedSignatureSize + kGuidSize + 8 ||
            std::memcmp(b.constData() + s.data, kExtendedSignature, kExtendedSignatureSize) != 0)
            continue;
        const qsizetype head = s.data + kExtendedSignatureSize;
        if (std::string(b.constData() + head, kGuidSize) != guid)
            continue;
        const qsizetype length = be32(b, head + kGuidSize), offset = be32(b, head + kGuidSize + 4);
        const qsizetype chunk = head + kGuidSize + 8, chunkSize = s.data + s.length - chunk;
        if (total < 0) {
            // The first chunk fixes the full length. A length of zero, or one longer than the
            // whole file, is refused before the packet is allocated.
            if (length == 0 || length > b.size()) {
                *note = QStringLiteral("the extended XMP claims %1 bytes in a file of %2").arg(length).arg(b.size());
                return std::nullopt;
            }
            total = length;
            packet.assign(size_t(total), '\0');
        } else if (length != total) {
            *note = QStringLiteral("the extended XMP chunks disagree on its length");
            return std::nullopt;
        }
        // The check is written as a subtraction so that offset plus chunk size cannot overflow.
        if (offset > total || chunkSize > total - offset) {
            *note = QStringLiteral("an extended XMP chunk lies past the packet's end");
            return std::nullopt;
        }
        // Overlapping chunks are accepted; a later chunk overwrites the earlier bytes.
        std::memcpy(packet.data() + offset, b.constData() + chunk, size_t(chunkSize));
        ranges.emplace_back(offset, offset + chunkSize);
    }
    if (total < 0) {
        *note = QStringLiteral("no extended XMP chunk carries the GUID %1").arg(QString::fromStdString(guid));
        return std::nullopt;
    }
    std::sort(ranges.begin(), ranges.end());
    qsizetype covered = 0;
    // Coverage is the unbroken run from offset 0. Chunks [0, 65000) and [65000, 100000) of a
    // 100000-byte packet give 100000. If the second chunk started at 70000, the loop would stop at
    // 65000 and the packet would be refused.
    for (const auto& [from, to] : ranges) {
        if (from > covered)
            break;
        covered = std::max(covered, to);
    }
    if (covered != total) {
        *note = QStringLiteral("the extended XMP is incomplete (%1 of %2 bytes)").arg(covered).arg(total);
        return std::nullopt;
    }
    return packet;
}

// The XMP of a JPEG, the extended packet merged in when the standard one
// names it. Empty when the file has none.
XmpValues readJpegXmp(const QByteArray& b, const JpegLayout& layout, QString* note)
{
    XmpValues values;
    // Only the first standard XMP packet is decoded, and its payload must be longer than the
    // signature.
    for (const JpegSegment& s : layout.segments) {
        if (s.marker == 0xE1 && s.length > kXmpSignatureSize &&
            std::memcmp(b.constData() + s.data, kXmpSignature, kXmpSignatureSize) == 0) {
            initialiseXmp();
            if (!decodeXmp(
                    std::string(b.constData() + s.data + kXmpSignatureSize, size_t(s.length - kXmpSignatureSize)),
                    values)) {
                *note = QStringLiteral("the XMP packet cannot be parsed");
                // An unparseable standard packet yields no values at all, so no depth is looked
                // for.
                return {};
            }
            break;
        }
    }
    const std::string* guid = value(values, "Xmp.xmpNote.HasExtendedXMP");
    if (!guid)
        return values;
    // With a wrong-sized GUID, or an extended packet that cannot be joined, the standard values
    // are still returned, with a note.
    if (guid->size() != size_t(kGuidSize)) {
        *note = QStringLiteral("the extended XMP's GUID is not 32 characters");
        return values;
    }
    const std::optional<std::string> extended = joinExtendedXmp(b, layout, *guid, note);
    if (extended && !decodeXmp(*extended, values))
        *note = QStringLiteral("the extended XMP packet cannot be parsed");
    return values;
}

struct StoredMap {
    cv::Mat codes; // CV_8UC1 or CV_16UC1, as stored
    int bits = 8;
    int orientation = 0; // the map's own EXIF orientation; 0 when it has none
};

// A JPEG map's luma plane, as a colour JPEG's grey reading is; empty when it
// cannot be decoded.
cv::Mat grayFromJpeg(const QByteArray& encoded)
{
    const QImage gray = platform::decodeJpegGray(encoded, nullptr, kMaxMapPixels);
    if (gray.isNull())
        return cv::Mat();
    // The QImage's rows are wrapped with their stride and then cloned, because gray's buffer is
    // freed when it goes out of scope.
    return cv::Mat(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()), gray.bytesPerLine())
        .clone();
}

// A PNG map's grey values at its own depth: 8 or 16 bits. A colour map is
// made grey with the usual luma weights and its alpha is ignored. Empty when
// it cannot be decoded.
cv::Mat grayFromPng(const QByteArray& encoded)
{
    QBuffer device;
    device.setData(encoded);
    QImageReader reader(&device, "png");
    // The map stays as stored; uprightMap applies its orientation later.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(0); // the header's size was checked against kMaxMapPixels
    QImage image = reader.read();
    if (image.isNull())
        return cv::Mat();
    // view wraps image's pixels without copying, so each case clones or converts before image can
    // change or go.
    const auto view = [&image](int type) {
        return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                       image.bytesPerLine());
    };
    // cvtColor writes gray into a buffer of its own, so the returned map does not depend on image.
    cv::Mat gray;
    switch (image.format()) {
    case QImage::Format_Grayscale8: return view(CV_8UC1).clone();
    case QImage::Format_Grayscale16: return view(CV_16UC1).clone();
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        image = image.convertToFormat(QImage::Format_RGBA64); // R, G, B, A 16-bit words
        cv::cvtColor(view(CV_16UC4), gray, cv::COLOR_RGBA2GRAY);
        return gray;
    default:
        image = image.convertToFormat(QImage::Format_ARGB32); // B, G, R, A bytes
        cv::cvtColor(view(CV_8UC4), gray, cv::COLOR_BGRA2GRAY);
        return gray;
    }
}

// A PNG or JPEG depth or confidence image, as stored (no orientation applied).
std::optional<StoredMap> decodeMapImage(const QByteArray& encoded, QString* note)
{
    StoredMap map;
    QSize stored;
    if (isJpeg(encoded)) {
        const std::optional<JpegLayout> layout = scanJpeg(encoded);
        if (!layout) {
            *note = QStringLiteral("the depth map's JPEG is damaged");
            return std::nullopt;
        }
        stored = layout->stored;
        // A JPEG map brings its size from its frame header and carries its own EXIF orientation.
        map.orientation = jpegOrientation(encoded, *layout);
    } else if (isPng(encoded) && encoded.size() >= 24) {
        // A PNG's IHDR width and height follow the 8-byte signature and the chunk's length and
        // type, as big-endian words at offsets 16 and 20.
        stored = QSize(int(be32(encoded, 16)), int(be32(encoded, 20)));
    } else {
        *note = QStringLiteral("the depth map is neither PNG nor JPEG");
        return std::nullopt;
    }
    const QString damage = platform::checkImageStructure(encoded);
    if (!damage.isEmpty()) {
        *note = QStringLiteral("the depth map: %1").arg(damage);
        return std::nullopt;
    }
    // The claimed size is checked before decoding, so a huge map is refused without spending
    // memory. 8000 x 8000 is exactly the 64,000,000 limit and passes; 8001 x 8000 does not.
    if (stored.width() <= 0 || stored.height() <= 0 || qint64(stored.width()) * stored.height() > kMaxMapPixels) {
        *note = QStringLiteral("the depth map claims %1 x %2 pixels").arg(stored.width()).arg(stored.height());
        return std::nullopt;
    }
    map.codes = decodeMapCodes(encoded);
    if (map.codes.empty()) {
        *note = QStringLiteral("the depth map cannot be decoded");
        return std::nullopt;
    }
    // A 16-bit PNG gives 16 bits; every other map gives 8.
    map.bits = map.codes.type() == CV_16UC1 ? 16 : 8;
    return map;
}

// A map with its own orientation tag follows it. Without one, a map that has
// the stored picture's proportions rather than the upright ones is in the
// sensor's orientation and takes the photo's. Never both.
cv::Mat uprightMap(const StoredMap& map, const cv::Mat& values, const platform::Image& photo)
{
    if (map.orientation >= 1)
        return orientUpright(values, map.orientation);
    // Orientations 1 to 4 keep the axes, so proportions cannot tell a sensor-oriented map from an
    // upright one; the map is taken as it is.
    if (photo.orientation() < 5)
        return values;
    // Take a 4032 x 3024 stored photo tagged 6, upright 3024 x 4032. A 640 x 480 map (1.333) is
    // nearer the stored 1.333 than the upright 0.75, so it is turned by orientation 6.
    const double aspect = double(values.cols) / values.rows;
    const QSize stored = photo.pixelSize(), upright = photo.size();
    const double toStored = std::abs(aspect - double(stored.width()) / stored.height());
    const double toUpright = std::abs(aspect - double(upright.width()) / upright.height());
    return toStored < toUpright ? orientUpright(values, photo.orientation()) : values;
}

std::optional<double> number(const std::string* text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double v = QString::fromStdString(*text).trimmed().toDouble(&ok);
    // Surrounding spaces are allowed. A missing field, text that is not a number, infinity and NaN
    // all give nullopt.
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<DepthCoding> rangeCoding(const std::string* format)
{
    // Format names match exactly and case-sensitively; any other name leaves the map unread.
    if (format && *format == "RangeInverse")
        return DepthCoding::RangeInverse;
    if (format && *format == "RangeLinear")
        return DepthCoding::RangeLinear;
    return std::nullopt;
}

// Codes into upright nearness; empty with note on failure.
cv::Mat mapToNearness(const QByteArray& encoded, const std::string* format, const std::string* nearText,
                      const std::string* farText, const platform::Image& photo, QString* note)
{
    const std::optional<DepthCoding> coding = rangeCoding(format);
    if (!coding) {
        *note = QStringLiteral("the depth format '%1' is not known")
                    .arg(format ? QString::fromStdString(*format) : QStringLiteral("(none)"));
        return {};
    }
    const std::optional<double> near = number(nearText), far = number(farText);
    if (*coding == DepthCoding::RangeLinear && !(near && far)) {
        *note = QStringLiteral("a linear depth map needs its near and far values");
        return {};
    }
    const std::optional<StoredMap> map = decodeMapImage(encoded, note);
    if (!map)
        return {};
    // RangeInverse does not use near and far, so the defaults only fill the arguments.
    const cv::Mat nearness = nearnessFromCodes(map->codes, map->bits, *coding, near.value_or(1), far.value_or(2));
    // Only a linear coding with a bad range comes back empty. A linear map has both near and far
    // by this point, so both are set here.
    if (nearness.empty()) {
        *note = QStringLiteral("the depth map's near %1 and far %2 are not a range").arg(*near).arg(*far);
        return {};
    }
    return uprightMap(*map, nearness, photo);
}

std::optional<QByteArray> base64(const std::string& text, const char* what, QString* note)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    // AbortOnBase64DecodingErrors refuses the whole text on a single bad character; text that
    // decodes to nothing is refused too.
    if (!decoded || decoded.decoded.isEmpty()) {
        *note = QStringLiteral("%1 is not valid base64").arg(QLatin1String(what));
        return std::nullopt;
    }
    return decoded.decoded;
}

// The unblurred original that GImage:Data holds, when it decodes.
void readOriginal(const XmpValues& xmp, PortraitPhoto& out)
{
    const std::string* original = value(xmp, "Xmp.GImage.Data");
    if (!original)
        return;
    if (const std::optional<QByteArray> bytes = base64(*original, "GImage:Data", &out.depthNote)) {
        PhotoProblem problem = PhotoProblem::None;
        QString detail;
        // The original gets the full checks of any chosen photo. If it fails, out.photo stays null
        // and readJpeg decodes the primary picture instead.
        out.photo = decodePhoto(*bytes, &problem, &detail);
        if (out.photo.isNull())
            out.depthNote = QStringLiteral("the original in GImage:Data is not used: %1").arg(detail);
    }
}

void readGDepth(const XmpValues& xmp, PortraitPhoto& out)
{
    const std::string* data = value(xmp, "Xmp.GDepth.Data");
    if (!data) {
        // An earlier note, for instance about the original, is kept rather than replaced.
        if (out.depthNote.isEmpty())
            out.depthNote = QStringLiteral("GDepth without GDepth:Data");
        return;
    }
    const std::optional<QByteArray> encoded = base64(*data, "GDepth:Data", &out.depthNote);
    if (!encoded)
        return;
    // out.photo is whichever picture was kept, and its orientation is the one uprightMap consults.
    out.depth = mapToNearness(*encoded, value(xmp, "Xmp.GDepth.Format"), value(xmp, "Xmp.GDepth.Near"),
                              value(xmp, "Xmp.GDepth.Far"), out.photo, &out.depthNote);
    if (!out.depth.empty())
        out.depthFormat = QStringLiteral("GDepth");
}

// Dynamic Depth: the Device XMP describes a directory of items appended to
// the primary picture and the cameras whose depth maps point at them.
void readDynamicDepth(const QByteArray& b, const JpegLayout& layout, const XmpValues& xmp, PortraitPhoto& out)
{
    // Writers differ in whether a structure's fields sit in a node of their
    // own (rdf:parseType="Resource" gives .../Container:Item/Item:Mime), so
    // the keys are matched with that step optional.
    static const std::regex itemKey(
        R"(Xmp\.Device\.Container/Container:Directory\[(\d+)\]/(?:Container:Item/)?Item:(Mime|Length|DataURI))");
    static const std::regex profileKey(
        R"(Xmp\.Device\.Profiles\[(\d+)\]/(?:Device:Profile/)?Profile:(Type|CameraIndices)(?:\[1\])?)");
    static const std::regex depthKey(
        R"(Xmp\.Device\.Cameras\[(\d+)\]/(?:Device:Camera/)?Camera:DepthMap/DepthMap:(\w+))");
    struct Item {
        std::string mime, uri, length;
    };
    std::map<int, Item> items;
    std::map<int, std::map<std::string, std::string>> profiles, depthMaps;
    // Keys come in the map's sorted order; the regexes sort them into items, profiles and depth
    // maps by array position.
    for (const auto& [key, text] : xmp) {
        if (key.rfind("Xmp.Device.", 0) != 0)
            continue;
        std::smatch m;
        // Array positions are numbered by the toolkit, from 1: small.
        auto position = [&m] { return QByteArray::fromStdString(m[1].str()).toInt(); };
        if (std::regex_match(key, m, itemKey)) {
            // The captured field name picks which member of the item the text goes into.
            Item& item = items[position()];
            (m[2] == "Mime" ? item.mime : m[2] == "Length" ? item.length : item.uri) = text;
        } else if (std::regex_match(key, m, profileKey)) {
            profiles[position()][m[2].str()] = text;
        } else if (std::regex_match(key, m, depthKey)) {
            depthMaps[position()][m[2].str()] = text;
        }
    }
    // The depth photo profile names its camera (0-based); else the first
    // camera with a depth map.
    int camera = depthMaps.empty() ? 0 : depthMaps.begin()->first;
    // camera holds a 1-based position. With no depth map at all it is 0, which the lookup below
    // does not find.
    for (const auto& [index, fields] : profiles) {
        const auto type = fields.find("Type"), cameras = fields.find("CameraIndices");
        if (type != fields.end() && type->second == "DepthPhoto" && cameras != fields.end()) {
            bool ok = false;
            const int c = QString::fromStdString(cameras->second).toInt(&ok);
            if (ok)
                camera = c + 1;
            // The first DepthPhoto profile ends the search even when its index does not parse,
            // which leaves the default camera.
            break;
        }
    }
    const auto found = depthMaps.find(camera);
    if (found == depthMaps.end()) {
        // The camera is printed back as the 0-based index a file uses.
        out.depthNote = QStringLiteral("the Dynamic Depth camera %1 has no depth map").arg(camera - 1);
        return;
    }
    auto field = [&](const char* name) -> const std::string* {
        const auto it = found->second.find(name);
        return it == found->second.end() ? nullptr : &it->second;
    };
    // A map without ItemSemantic is taken as depth.
    if (const std::string* semantic = field("ItemSemantic"); semantic && *semantic != "Depth") {
        out.depthNote =
            QStringLiteral("the Dynamic Depth map is a %1, not depth").arg(QString::fromStdString(*semantic));
        return;
    }
    const std::string* uri = field("DepthURI");
    if (!uri) {
        out.depthNote = QStringLiteral("the Dynamic Depth map names no item");
        return;
    }
    // Items follow the primary picture in directory order; the primary's
    // own length is 0.
    qint64 before = 0, total = 0, length = -1;
    for (const auto& [index, item] : items) {
        // An empty length counts as 0, as the primary's does. A length that is not a number, is
        // negative or exceeds the file refuses the whole directory.
        bool ok = item.length.empty();
        const qint64 n = ok ? 0 : QByteArray::fromStdString(item.length).trimmed().toLongLong(&ok);
        if (!ok || n < 0 || n > b.size()) {
            out.depthNote = QStringLiteral("the Dynamic Depth item %1 has the length '%2'")
                                .arg(index)
                                .arg(QString::fromStdString(item.length));
            return;
        }
        // The first item with the map's URI is taken; before is the total length of the items
        // ahead of it.
        if (item.uri == *uri && length < 0) {
            before = total;
            length = n;
        }
        total += n;
    }
    // A matching item of length 0 is refused just like a missing one.
    if (length <= 0) {
        out.depthNote =
            QStringLiteral("the Dynamic Depth directory has no item '%1'").arg(QString::fromStdString(*uri));
        return;
    }
    // A candidate start must leave room for the whole item and must open with a JPEG or PNG
    // signature.
    auto startsItem = [&](qint64 at) {
        if (at < 0 || at + length > b.size())
            return false;
        const QByteArray head = b.mid(at, 8);
        return isJpeg(head) || isPng(head);
    };
    // Suppose the items are 0, 5000 and 3000 bytes long and the map is the second. It is looked
    // for right after the EOI; failing that, at the file's size minus 8000.
    qint64 start = layout.end + before;
    if (!startsItem(start)) {
        // Bytes between the picture and its items (an OEM trailer): the
        // items still end the file.
        start = b.size() - total + before;
        if (!startsItem(start)) {
            out.depthNote = QStringLiteral("the Dynamic Depth item '%1' (%2 bytes) is not in the file")
                                .arg(QString::fromStdString(*uri))
                                .arg(length);
            return;
        }
    }
    out.depth =
        mapToNearness(b.mid(start, length), field("Format"), field("Near"), field("Far"), out.photo, &out.depthNote);
    if (!out.depth.empty())
        out.depthFormat = QStringLiteral("Dynamic Depth");
}

// A sound JPEG: its photo (the original when it holds one) and its depth.
void readJpeg(const QByteArray& b, PortraitPhoto& out)
{
    const std::optional<JpegLayout> layout = scanJpeg(b);
    // Without a layout there is no XMP, but the primary picture is still decoded below.
    XmpValues xmp;
    if (layout)
        xmp = readJpegXmp(b, *layout, &out.depthNote);
    // GDepth is tried in preference to Dynamic Depth, so a file carrying both is read as GDepth.
    const bool gdepth = value(xmp, "Xmp.GDepth.Format") || value(xmp, "Xmp.GDepth.Data");
    const bool device =
        std::any_of(xmp.begin(), xmp.end(), [](const auto& kv) { return kv.first.rfind("Xmp.Device.", 0) == 0; });
    // The primary picture is the phone's blurred render when an original is
    // there: it is decoded only when the original cannot be.
    if (gdepth)
        readOriginal(xmp, out);
    if (out.photo.isNull()) {
        // If even the primary picture fails, problem and detail are set and no depth is read.
        out.photo = decodePhoto(b, &out.problem, &out.detail);
        if (out.photo.isNull())
            return;
    }
    if (gdepth)
        readGDepth(xmp, out);
    else if (device && layout)
        readDynamicDepth(b, *layout, xmp, out);
}

template <typename T, void (*Free)(T*)>
struct HeifDeleter {
    // Adapts a libheif free or release function to unique_ptr. The handle and image release
    // functions take const pointers, hence the const T in their aliases.
    void operator()(T* p) const { Free(p); }
};
using HeifContext = std::unique_ptr<heif_context, HeifDeleter<heif_context, heif_context_free>>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifDeleter<const heif_image_handle, heif_image_handle_release>>;
using HeifImage = std::unique_ptr<heif_image, HeifDeleter<const heif_image, heif_image_release>>;

bool isHeif(const QByteArray& b)
{
    // heif_check_filetype gets at most 64 leading bytes. Only a supported HEIF counts, so every
    // other file takes the JPEG or generic path.
    return b.size() >= 12 && heif_check_filetype(reinterpret_cast<const uint8_t*>(b.constData()),
                                                 int(std::min<qsizetype>(b.size(), 64))) == heif_filetype_yes_supported;
}

QString heifReason(const heif_error& e)
{
    return QString::fromUtf8(e.message ? e.message : "unknown error");
}

// The depth auxiliary image of the primary, in nearness. libheif hands it
// out upright (each item's own rotation and mirroring applied): no EXIF
// orientation is applied on top.
void readHeifDepth(heif_image_handle* primary, PortraitPhoto& out)
{
    if (!heif_image_handle_has_depth_image(primary))
        return;
    heif_item_id id = 0;
    // Only the first depth image of the primary is used.
    if (heif_image_handle_get_list_of_depth_image_IDs(primary, &id, 1) != 1)
        return;
    heif_image_handle* raw = nullptr;
    heif_error e = heif_image_handle_get_depth_image_handle(primary, id, &raw);
    // The handle is wrapped before the error check, so it is released on every path.
    HeifHandle handle(raw);
    if (e.code != heif_error_Ok) {
        out.depthNote = QStringLiteral("the depth image cannot be read: %1").arg(heifReason(e));
        return;
    }
    const qint64 pixels =
        qint64(heif_image_handle_get_width(handle.get())) * heif_image_handle_get_height(handle.get());
    // The claimed size is checked before anything is decoded.
    if (pixels <= 0 || pixels > kMaxMapPixels) {
        out.depthNote = QStringLiteral("the depth image claims %1 pixels").arg(pixels);
        return;
    }
    // With no representation info, the image is read as uniform disparity.
    DepthCoding coding = DepthCoding::UniformDisparity;
    double near = 1, far = 2;
    const heif_depth_representation_info* info = nullptr;
    if (heif_image_handle_get_depth_image_representation_info(primary, id, &info) && info) {
        switch (info->depth_representation_type) {
        case heif_depth_representation_type_uniform_inverse_Z: coding = DepthCoding::UniformInverseZ; break;
        case heif_depth_representation_type_uniform_disparity: coding = DepthCoding::UniformDisparity; break;
        case heif_depth_representation_type_uniform_Z:
            coding = DepthCoding::UniformZ;
            // near and far are taken only when both are present.
            if (info->has_z_near && info->has_z_far)
                near = info->z_near, far = info->z_far;
            else
                out.depthNote = QStringLiteral("a Z depth image without its near and far");
            break;
        case heif_depth_representation_type_nonuniform_disparity:
            // libheif does not hand out the curve: read as uniform.
            out.depthNote = QStringLiteral("non-uniform disparity read as uniform");
            break;
        }
        heif_depth_representation_info_free(info);
    }
    // A Z image needs its range; without it, the note set above stands and nothing is decoded.
    if (coding == DepthCoding::UniformZ && !out.depthNote.isEmpty())
        return;
    heif_image* decoded = nullptr;
    e = heif_decode_image(handle.get(), &decoded, heif_colorspace_monochrome, heif_chroma_monochrome, nullptr);
    HeifImage image(decoded);
    if (e.code != heif_error_Ok) {
        out.depthNote = QStringLiteral("the depth image cannot be decoded: %1").arg(heifReason(e));
        return;
    }
    const int width = heif_image_get_width(image.get(), heif_channel_Y);
    const int height = heif_image_get_height(image.get(), heif_channel_Y);
    const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_Y);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_Y, &stride);
    if (!plane || width <= 0 || height <= 0 || bits < 1 || bits > 16) {
        out.depthNote = QStringLiteral("the depth image has no grey plane");
        return;
    }
    cv::Mat codes;
    if (bits <= 8) {
        cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(plane), size_t(stride)).copyTo(codes);
        // Codes of fewer than 8 bits are stretched to 0–255: with 4 bits, code 15 becomes 255 and
        // code 5 becomes 85.
        if (bits < 8)
            codes.convertTo(codes, CV_8UC1, 255.0 / ((1 << bits) - 1));
    } else {
        cv::Mat(height, width, CV_16UC1, const_cast<uint8_t*>(plane), size_t(stride)).copyTo(codes);
    }
    // Codes of 9 to 16 bits keep their depth, so the table has 2^bits entries, for example 1024
    // for 10 bits.
    out.depth = nearnessFromCodes(codes, bits <= 8 ? 8 : bits, coding, near, far);
    if (out.depth.empty()) {
        out.depthNote = QStringLiteral("the depth image's near %1 and far %2 are not a range").arg(near).arg(far);
        return;
    }
    out.depthFormat = QStringLiteral("HEIF");
}

PortraitPhoto readHeif(const QByteArray& b)
{
    PortraitPhoto out;
    // fail returns a copy of out with problem and detail set.
    auto fail = [&out](PhotoProblem problem, const QString& detail) {
        out.problem = problem;
        out.detail = detail;
        return out;
    };
    HeifContext context(heif_context_alloc());
    // The photo side limit is passed on to libheif's own image size limit.
    heif_context_set_maximum_image_size_limit(context.get(), kMaxPhotoSide);
    // Without a copy, the context reads b's bytes in place. b outlives it, since context is
    // destroyed when this function returns.
    heif_error e = heif_context_read_from_memory_without_copy(context.get(), b.constData(), size_t(b.size()), nullptr);
    if (e.code != heif_error_Ok)
        return fail(PhotoProblem::Damaged, QStringLiteral("the HEIF file is damaged (%1)").arg(heifReason(e)));
    heif_image_handle* raw = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &raw);
    HeifHandle primary(raw);
    if (e.code != heif_error_Ok)
        return fail(PhotoProblem::Damaged, QStringLiteral("the HEIF file has no picture (%1)").arg(heifReason(e)));
    const QSize size(heif_image_handle_get_width(primary.get()), heif_image_handle_get_height(primary.get()));
    // The header size is checked before decoding, as decodePhoto does.
    const PhotoProblem sizeProblem = checkPhotoSize(size);
    if (sizeProblem != PhotoProblem::None)
        return fail(sizeProblem, QStringLiteral("the picture is %1 x %2 pixels").arg(size.width()).arg(size.height()));
    heif_image* decoded = nullptr;
    e = heif_decode_image(primary.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    HeifImage image(decoded);
    if (e.code != heif_error_Ok)
        return fail(PhotoProblem::Damaged, QStringLiteral("the picture is damaged (%1)").arg(heifReason(e)));
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The decoded plane's size is checked again, in case it differs from the header.
    if (!plane || checkPhotoSize(QSize(width, height)) != PhotoProblem::None)
        return fail(PhotoProblem::Damaged, QStringLiteral("the picture cannot be decoded"));
    // Upright already: libheif applies the item's rotation and mirroring.
    out.photo = platform::Image(
        QImage(plane, width, height, stride, QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGB32), 1);
    // The conversion gave the photo pixels of its own, so the decoded plane can be released before
    // the depth image is decoded.
    image.reset();
    readHeifDepth(primary.get(), out);
    return out;
}

} // namespace

cv::Mat nearnessFromCodes(const cv::Mat& codes, int bits, DepthCoding coding, double near, double far)
{
    // A 16-bit Mat may hold 9 to 16 significant bits; 8-bit codes must be given as 8.
    CV_Assert(!codes.empty() &&
              ((codes.type() == CV_8UC1 && bits == 8) || (codes.type() == CV_16UC1 && bits >= 9 && bits <= 16)));
    const bool linear = coding == DepthCoding::RangeLinear || coding == DepthCoding::UniformZ;
    // Linear codings need 0 < near < far, with far finite. Near 2 and far 1 give an empty result
    // for the caller to report.
    if (linear && !(near > 0 && far > near && std::isfinite(far)))
        return cv::Mat();
    const int top = (1 << bits) - 1;
    // The table has one entry per code: 256 for 8 bits, up to 65536 for 16. The pixels are then
    // mapped by lookup.
    std::vector<uint8_t> table(size_t(top) + 1);
    for (int v = 0; v <= top; ++v) {
        const double vn = double(v) / top;
        double n = 0;
        switch (coding) {
        case DepthCoding::RangeInverse: n = 1 - vn; break;
        // 1/d - 1/far over 1/near - 1/far, with d = near + vn (far - near).
        case DepthCoding::RangeLinear:
        // With near 1 and far 2, code 128 of 255 (vn about 0.502) is a depth of about 1.502. Then
        // n = 0.498 / 1.502 ≈ 0.332, stored as 85. Codes 0 and 255 give 255 and 0.
        case DepthCoding::UniformZ: n = near * (1 - vn) / (near + vn * (far - near)); break;
        case DepthCoding::UniformDisparity:
        // Disparity and inverse-Z codes are used as they stand.
        case DepthCoding::UniformInverseZ: n = vn; break;
        }
        table[size_t(v)] = cv::saturate_cast<uint8_t>(std::lround(255 * n));
    }
    cv::Mat out(codes.size(), CV_8UC1);
    for (int y = 0; y < codes.rows; ++y) {
        uint8_t* o = out.ptr<uint8_t>(y);
        if (codes.type() == CV_8UC1) {
            const uint8_t* c = codes.ptr<uint8_t>(y);
            for (int x = 0; x < codes.cols; ++x)
                o[x] = table[c[x]];
        } else {
            const uint16_t* c = codes.ptr<uint16_t>(y);
            // 16-bit values above a narrower depth's top code, such as 2000 in a 10-bit map, are
            // clamped to the last entry.
            for (int x = 0; x < codes.cols; ++x)
                o[x] = table[std::min<int>(c[x], top)];
        }
    }
    return out;
}

cv::Mat decodeMapCodes(const QByteArray& encoded)
{
    // The decoder is chosen by signature; any other format gives an empty Mat.
    if (isJpeg(encoded))
        return grayFromJpeg(encoded);
    if (isPng(encoded))
        return grayFromPng(encoded);
    return cv::Mat();
}

cv::Mat orientUpright(const cv::Mat& m, int orientation)
{
    cv::Mat out;
    // The EXIF orientations: 2 and 4 mirror, 3 turns half round, 6 and 8 turn a quarter, 5
    // transposes, and 7 transposes and then turns half round.
    switch (orientation) {
    case 2: cv::flip(m, out, 1); break;
    case 3: cv::rotate(m, out, cv::ROTATE_180); break;
    case 4: cv::flip(m, out, 0); break;
    case 5: cv::transpose(m, out); break;
    case 6: cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE); break;
    case 7:
        cv::transpose(m, out);
        cv::rotate(out, out, cv::ROTATE_180);
        break;
    case 8: cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    // Orientation 1 and unknown values return m itself, sharing its data.
    default: out = m; break;
    }
    return out;
}

PortraitPhoto readPortraitData(const QByteArray& bytes)
{
    // HEIF is recognised first; everything else goes by JPEG or by the generic decoder.
    if (isHeif(bytes))
        return readHeif(bytes);
    PortraitPhoto out;
    // A damaged JPEG is refused as any damaged photo is, even when the
    // original inside it would decode.
    if (isJpeg(bytes) && platform::checkImageStructure(bytes).isEmpty())
        readJpeg(bytes, out);
    else
        out.photo = decodePhoto(bytes, &out.problem, &out.detail);
    return out;
}

PortraitPhoto readPortraitPhoto(const QString& path)
{
    PortraitPhoto out;
    const QFileInfo info(path);
    // The same file checks and reasons as readPhoto.
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        out.problem = PhotoProblem::CannotRead;
        out.detail = info.exists() ? QStringLiteral("the file cannot be read") : QStringLiteral("no such file");
        return out;
    }
    QByteArray bytes;
    QString error;
    if (!platform::readImageFile(path, bytes, &error)) {
        out.problem = PhotoProblem::CannotRead;
        out.detail = error;
        return out;
    }
    return readPortraitData(bytes);
}

cv::Mat fitDepthToPhoto(const cv::Mat& nearness, QSize photoSize, cv::Size mapSize, QString* problem)
{
    CV_Assert(!nearness.empty() && nearness.type() == CV_8UC1 && mapSize.width > 0 && mapSize.height > 0 &&
              photoSize.width() > 0 && photoSize.height() > 0);
    const double mapAspect = double(nearness.cols) / nearness.rows;
    const double photoAspect = double(photoSize.width()) / photoSize.height();
    // The difference is measured relative to the photo's proportions. A 4:3 photo (1.333) and a
    // 3:4 map (0.75) differ by 0.583, which is 44% of 1.333.
    if (std::abs(mapAspect - photoAspect) > kMaxDepthProportionDifference * photoAspect) {
        if (problem)
            *problem = QStringLiteral("the embedded depth map is %1 x %2, not in the proportions of the %3 x %4 photo")
                           .arg(nearness.cols)
                           .arg(nearness.rows)
                           .arg(photoSize.width())
                           .arg(photoSize.height());
        return cv::Mat();
    }
    cv::Mat out;
    // A bilinear resize to mapSize; any small difference in proportions that passed the check is
    // stretched away.
    cv::resize(nearness, out, mapSize, 0, 0, cv::INTER_LINEAR);
    return out;
}
