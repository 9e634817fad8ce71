/*
 * Builds depth-photo test files in memory. These are JPEGs whose depth map sits in XMP, either
 * inline or spread over extended-XMP chunks; a JPEG with depth and confidence images appended and
 * listed in an XMP container directory; and HEIC files with auxiliary depth and matte images.
 * Every picture is derived from portraitNearness, a synthetic scene with three levels. JPEG pieces
 * are put together with segment and withSegments. HEIC files are written by libheif with the
 * auxiliary images as thumbnails, then rewritten box by box by makeAuxiliary.
 * PortraitOptions.fault selects one way to damage the output, and every failure throws
 * std::runtime_error.
 */
#include "tests/support/PortraitFixtures.h"

#include <libheif/heif.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QCryptographicHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

namespace {

// All builders report failure by throwing, so a test sees one exception rather than a half-built
// file.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// QByteArray has no list constructor: {a, b} would be a size and a fill.
QByteArray bytes(std::initializer_list<uint8_t> list)
{
    QByteArray out;
    for (uint8_t b : list)
        out.append(char(b));
    return out;
}

// Big-endian; only the low 16 bits of v are kept.
QByteArray u16be(uint32_t v)
{
    return bytes({uint8_t(v >> 8), uint8_t(v)});
}

QByteArray u32be(uint32_t v)
{
    return u16be(v >> 16) + u16be(v & 0xFFFF);
}

// A big-endian read with no bounds check: the caller must keep i + 3 inside b.
uint32_t readU32(const QByteArray& b, qsizetype i)
{
    return uint32_t(uint8_t(b[i])) << 24 | uint32_t(uint8_t(b[i + 1])) << 16 | uint32_t(uint8_t(b[i + 2])) << 8 |
           uint8_t(b[i + 3]);
}

uint32_t readU16(const QByteArray& b, qsizetype i)
{
    return uint32_t(uint8_t(b[i])) << 8 | uint8_t(b[i + 1]);
}

// quality applies to ".jpg" only; PNG uses OpenCV's default parameters. Throws when OpenCV cannot
// encode.
QByteArray encode(const cv::Mat& m, const char* ext, int quality = 95)
{
    std::vector<uchar> out;
    std::vector<int> params;
    if (std::string(ext) == ".jpg")
        params = {cv::IMWRITE_JPEG_QUALITY, quality};
    require(cv::imencode(ext, m, out, params), "encoding failed");
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

// The length field counts its own two bytes but not the marker, so payloads of up to 65533 bytes
// fit. For example, a 100-byte payload gets length 102.
QByteArray segment(uint8_t marker, const QByteArray& payload)
{
    require(payload.size() + 2 <= 0xFFFF, "a JPEG segment over 64 KB");
    return bytes({0xFF, marker}) + u16be(uint32_t(payload.size() + 2)) + payload;
}

// The JPEG with segments put right after its start-of-image marker.
QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    // The first two bytes are the start-of-image marker. The new segments go between it and the
    // encoder's own segments.
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// EXIF (little-endian TIFF): IFD0 with the orientation; IFD1 pointing at a
// thumbnail JPEG when one is given, which holds an FFD9 of its own.
QByteArray exif(int orientation, const QByteArray& thumbnail = QByteArray())
{
    // Entries are little-endian, to match the "II" byte order written below.
    auto le16 = [](uint32_t v) { return bytes({uint8_t(v), uint8_t(v >> 8)}); };
    auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
        // Each entry holds one value. A SHORT (type 3) sits in the first two bytes of the
        // four-byte field, padded with zeros; a LONG (type 4) fills the whole field.
        return le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(value) + le16(0) : le32(value));
    };
    // Offsets count from the TIFF header. IFD0 at offset 8 is a 2-byte count, one 12-byte entry
    // and a 4-byte link to the next IFD, so IFD1 starts at 26. A link of 0 ends the chain.
    const uint32_t ifd1 = thumbnail.isEmpty() ? 0 : 8 + 2 + 12 + 4;
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8);
    tiff += le16(1) + entry(0x0112, 3, uint32_t(orientation)) + le32(ifd1);
    if (!thumbnail.isEmpty()) {
        // IFD1 is a count, two entries and a link, 2 + 24 + 4 bytes, so the thumbnail data starts
        // right after it at 26 + 30 = 56.
        const uint32_t data = ifd1 + 2 + 2 * 12 + 4;
        tiff += le16(2) + entry(0x0201, 4, data) + entry(0x0202, 4, uint32_t(thumbnail.size())) + le32(0);
        tiff += thumbnail;
    }
    // The Exif identifier is followed by two zero bytes, then the TIFF header.
    return segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

QByteArray xmpSegment(const QByteArray& packet)
{
    // The 29 bytes hold the namespace and its terminating zero byte.
    return segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet);
}

// The extended packet in chunks of at most chunkSize bytes, last chunk first:
// readers must place them by their offsets.
QByteArray extendedSegments(const QByteArray& packet, const QByteArray& guid, qsizetype chunkSize)
{
    QList<QByteArray> chunks;
    // Each chunk carries the namespace with its zero byte, the 32-character GUID, the length of
    // the whole packet and this chunk's offset. Prepending reverses the chunks: offsets 0, 1000,
    // 2000 are written as 2000, 1000, 0. An empty packet gives no segments.
    for (qsizetype offset = 0; offset < packet.size(); offset += chunkSize)
        chunks.prepend(segment(0xE1, QByteArray("http://ns.adobe.com/xmp/extension/", 35) + guid +
                                         u32be(uint32_t(packet.size())) + u32be(uint32_t(offset)) +
                                         packet.mid(offset, chunkSize)));
    return chunks.join();
}

QByteArray md5Guid(const QByteArray& packet)
{
    // 32 upper-case hex digits of the packet's MD5, which the standard packet names in
    // HasExtendedXMP.
    return QCryptographicHash::hash(packet, QCryptographicHash::Md5).toHex().toUpper();
}

// All properties sit in one rdf:Description: as attributes, and also as child elements when body
// is not empty. With wrapper false the xpacket processing instructions are left out, as the
// extension packets here use it.
QByteArray packet(const QByteArray& namespaces, const QByteArray& attributes, const QByteArray& body = {},
                  bool wrapper = true)
{
    QByteArray xml = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                     "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" " +
                     namespaces + " " + attributes + (body.isEmpty() ? "/>" : ">" + body + "</rdf:Description>") +
                     "</rdf:RDF></x:xmpmeta>";
    if (wrapper)
        xml = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + xml + "<?xpacket end=\"w\"?>";
    return xml;
}

// Namespaces declared by both GDepth packets and by the dynamic-depth standard packet, which uses
// only xmpNote from them.
constexpr char kGDepthNs[] = "xmlns:GDepth=\"http://ns.google.com/photos/1.0/depthmap/\" "
                             "xmlns:GImage=\"http://ns.google.com/photos/1.0/image/\" "
                             "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\"";

// Codes of a map whose nearness is n, through a per-value table.
cv::Mat codesOf(const cv::Mat& nearness, double (*code)(double n))
{
    // A 256-entry table, so code runs once per grey level rather than once per pixel. For example,
    // rangeInverseCode maps 85 to round(255 * (1 - 1/3)) = 170.
    cv::Mat table(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v)
        table.at<uchar>(v) = cv::saturate_cast<uchar>(std::lround(255 * code(v / 255.0)));
    cv::Mat out;
    cv::LUT(nearness, table, out);
    return out;
}

double rangeInverseCode(double n)
{
    // Nearer is darker: nearness 0 becomes code 255, and 255 becomes 0.
    return 1 - n;
}

// RangeLinear with near 1 and far 4: vn = near (1 - n) / (n (far - near) + near).
double rangeLinearCode(double n)
{
    // Worked values: n = 1/3 (level 85) gives (2/3) / 2 = 1/3, code 85; n = 0 gives 1, code 255; n
    // = 1 gives 0.
    return (1 - n) / (n * 3 + 1);
}

// A little bit writer for the depth representation SEI.
struct Bits {
    // Bits go in most significant first. used counts the bits filled in the last byte; starting at
    // 8 makes the first put append a new byte.
    QByteArray bytes;
    int used = 8;
    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.append('\0');
                used = 0;
            }
            if (value >> i & 1)
                bytes[bytes.size() - 1] = char(uint8_t(bytes.back()) | 0x80 >> used);
            ++used;
        }
    }
    void ue(uint32_t v) // Exp-Golomb
    {
        // n is the bit length of v + 1, minus one. The code is n zeros followed by v + 1 in n + 1
        // bits, so v = 1 gives 010 and v = 0 gives 1.
        int n = 0;
        while ((v + 1) >> (n + 1))
            ++n;
        put(0, n);
        put(v + 1, n + 1);
    }
    // sign, 7-bit exponent, mantissa length - 1, mantissa: value = 2^(e-31) (1 + m / 2^len)
    void element(int exponent) { put(0, 1), put(uint32_t(exponent), 7), put(0, 5), put(0, 1); }
};

// auxC of a depth image: the URN, then an HEVC SEI NAL unit (prefix SEI,
// payload 177 depth_representation_info) behind two length fields.
QByteArray depthAuxC()
{
    Bits sei;
    sei.put(0b0011, 4); // no z_near, no z_far, d_min, d_max
    sei.ue(1);          // uniform disparity
    sei.ue(0);          // disparity reference view
    sei.element(30);    // d_min 0.5
    sei.element(32);    // d_max 2
    sei.put(1, 1);      // rbsp trailing bits
    // The NAL header bytes give type 39, layer 0 and temporal id 1. Then come payload type 177 and
    // a one-byte payload size, which holds only while the SEI stays under 256 bytes.
    const QByteArray nal = bytes({39 << 1, 1, 177, uint8_t(sei.bytes.size())}) + sei.bytes;
    const QByteArray subtype = u32be(uint32_t(nal.size() + 4)) + u32be(uint32_t(nal.size())) + nal;
    // The four zero bytes are the full box's version and flags. The 27 includes the URN's
    // terminating zero byte.
    return QByteArray("\0\0\0\0", 4) + QByteArray("urn:mpeg:hevc:2015:auxid:2", 27) + subtype;
}

QByteArray matteAuxC()
{
    // No subtype data: only version, flags, and the URN with its terminating zero byte.
    return QByteArray("\0\0\0\0", 4) + QByteArray("urn:com:apple:photo:2018:aux:portraiteffectsmatte", 50);
}

QByteArray box(const char* type, const QByteArray& payload)
{
    // The 32-bit size includes the eight header bytes; type must be four characters long.
    return u32be(uint32_t(payload.size() + 8)) + QByteArray(type, 4) + payload;
}

struct Box {
    QByteArray type;
    // start is the size field, payload the first byte after the 8-byte header, end one past the
    // box.
    qsizetype start, payload, end; // offsets in the enclosing bytes
};

std::vector<Box> children(const QByteArray& b, qsizetype from, qsizetype to)
{
    std::vector<Box> out;
    // Sizes 0 (to end of file) and 1 (64-bit size) fail the size >= 8 check. Fewer than 8 trailing
    // bytes are ignored.
    while (from + 8 <= to) {
        const qsizetype size = readU32(b, from);
        require(size >= 8 && from + size <= to, "a box runs past its parent");
        out.push_back({b.mid(from + 4, 4), from, from + 8, from + size});
        from += size;
    }
    return out;
}

const Box& child(const std::vector<Box>& boxes, const char* type)
{
    // The first box of that type wins.
    for (const Box& b : boxes)
        if (b.type == type)
            return b;
    throw std::runtime_error(std::string("no box ") + type);
}

heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata)
{
    // userdata is the QByteArray passed to heif_context_write, and every write is accepted.
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

void check(heif_error e)
{
    require(e.code == heif_error_Ok, e.message ? e.message : "libheif failed");
}

heif_image* heifImage(const cv::Mat& m)
{
    heif_image* image = nullptr;
    const bool grey = m.channels() == 1;
    // Grey mats become monochrome images and three-channel mats interleaved RGB, both at 8 bits.
    check(heif_image_create(m.cols, m.rows, grey ? heif_colorspace_monochrome : heif_colorspace_RGB,
                            grey ? heif_chroma_monochrome : heif_chroma_interleaved_RGB, &image));
    const heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
    check(heif_image_add_plane(image, channel, m.cols, m.rows, 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, channel, &stride);
    // The mat wraps libheif's plane with libheif's stride, so copying into it fills the image.
    // OpenCV's BGR order is turned into RGB. The caller releases the returned image.
    cv::Mat target(m.rows, m.cols, grey ? CV_8UC1 : CV_8UC3, plane, size_t(stride));
    if (grey)
        m.copyTo(target);
    else
        cv::cvtColor(m, target, cv::COLOR_BGR2RGB);
    return image;
}

// Turns the thumbnails that libheif wrote ('thmb' references) into auxiliary
// images ('auxl') with the given auxC properties, in the order they were
// assigned. The meta box grows, so the item locations after it move.
QByteArray makeAuxiliary(const QByteArray& file, const std::vector<QByteArray>& auxC, int primaryTurns,
                         const std::vector<int>& auxTurns)
{
    const std::vector<Box> top = children(file, 0, file.size());
    const Box& meta = child(top, "meta");
    // Growing meta moves only the data that lies after it, and the iloc pass below relies on that.
    require(child(top, "mdat").start > meta.start, "mdat before meta");
    // meta is a full box: its version and flags come before its children.
    const qsizetype metaBody = meta.payload + 4; // a full box
    const std::vector<Box> inMeta = children(file, metaBody, meta.end);

    // iref: the thumbnail references (whichever way libheif points them)
    // become one 'auxl' reference per image, from it to the primary.
    const Box& pitm = child(inMeta, "pitm");
    // With pitm version 0, the item id is the 16-bit field right after the version and flags.
    const uint32_t primary = readU16(file, pitm.payload + 4);
    const Box& iref = child(inMeta, "iref");
    std::vector<uint32_t> auxItems;
    // Each reference box holds a 16-bit from id, a 16-bit count and that many 16-bit to ids. Ids
    // other than the primary are collected in the order they first appear, without duplicates.
    for (const Box& ref : children(file, iref.payload + 4, iref.end)) {
        if (ref.type != "thmb")
            continue;
        const uint32_t count = readU16(file, ref.payload + 2);
        std::vector<uint32_t> ids{readU16(file, ref.payload)};
        for (uint32_t k = 0; k < count; ++k)
            ids.push_back(readU16(file, ref.payload + 4 + 2 * k));
        for (uint32_t id : ids)
            if (id != primary && std::find(auxItems.begin(), auxItems.end(), id) == auxItems.end())
                auxItems.push_back(id);
    }
    // The k-th item found gets auxC[k], so the caller's order must match the order of the iref
    // entries.
    require(auxItems.size() == auxC.size(), "one auxC per thumbnail");
    // The new iref keeps the version and flags and holds only the auxl references.
    QByteArray newIref = file.mid(iref.payload, 4);
    for (uint32_t id : auxItems)
        newIref += box("auxl", u16be(id) + u16be(1) + u16be(primary));

    // ipco gains the auxC boxes; ipma associates them with their items.
    const Box& iprp = child(inMeta, "iprp");
    const std::vector<Box> inIprp = children(file, iprp.payload, iprp.end);
    const Box& ipco = child(inIprp, "ipco");
    const Box& ipma = child(inIprp, "ipma");
    // New properties, and the (1-based) indices each item gains; an irot
    // (quarter turns anticlockwise) comes after the descriptive ones.
    uint32_t properties = uint32_t(children(file, ipco.payload, ipco.end).size());
    QByteArray newIpco = file.mid(ipco.payload, ipco.end - ipco.payload);
    std::map<uint32_t, std::vector<uint32_t>> added;
    auto addProperty = [&](uint32_t item, const QByteArray& property, bool essential) {
        newIpco += property;
        // Bit 15 marks the association as essential.
        added[item].push_back(++properties | (essential ? 0x8000u : 0u));
    };
    // irot stores the angle as quarter turns in its low two bits, so 5 turns are written as 1.
    auto irot = [](int turns) { return box("irot", QByteArray(1, char(turns & 3))); };
    for (size_t k = 0; k < auxItems.size(); ++k) {
        addProperty(auxItems[k], box("auxC", auxC[k]), true);
        if (auxTurns[k] != 0)
            addProperty(auxItems[k], irot(auxTurns[k]), true);
    }
    if (primaryTurns != 0)
        addProperty(primary, irot(primaryTurns), true);
    // Flag bit 0 selects 16-bit property indices. Otherwise each index is 7 bits plus the
    // essential bit, in one byte.
    const uint8_t version = uint8_t(file[ipma.payload]);
    const bool wideIndex = (uint8_t(file[ipma.payload + 3]) & 1) != 0;
    require(version == 0, "ipma version 0 expected");
    // Keeps the version, the flags and the 32-bit entry count. The count does not change, because
    // only existing entries gain associations.
    QByteArray newIpma = file.mid(ipma.payload, 8);
    qsizetype at = ipma.payload + 8;
    const uint32_t entries = readU32(file, ipma.payload + 4);
    for (uint32_t e = 0; e < entries; ++e) {
        // A version 0 entry is a 16-bit item id, an 8-bit association count, then the
        // associations.
        const uint32_t item = readU16(file, at);
        const int count = uint8_t(file[at + 2]);
        const qsizetype span = 3 + count * (wideIndex ? 2 : 1);
        QByteArray entry = file.mid(at, span);
        for (uint32_t index : added[item]) {
            // An index must fit in 15 bits in the wide form, or in 7 bits in the narrow one; index
            // 128, for example, needs the wide form.
            require((index & 0x7FFF) < (wideIndex ? 0x8000u : 0x80u), "too many properties for ipma");
            // The association count byte grows by one for each added property.
            entry[2] = char(uint8_t(entry[2]) + 1);
            // In the narrow form the essential flag moves from bit 15 to bit 7.
            entry += wideIndex ? u16be(index) : QByteArray(1, char((index & 0x8000 ? 0x80 : 0) | (index & 0x7F)));
        }
        newIpma += entry;
        at += span;
    }
    QByteArray newIprp;
    // Other boxes are copied byte for byte, and their order is kept.
    for (const Box& b : inIprp) {
        if (b.type == "ipco")
            newIprp += box("ipco", newIpco);
        else if (b.type == "ipma")
            newIprp += box("ipma", newIpma);
        else
            newIprp += file.mid(b.start, b.end - b.start);
    }
    QByteArray newMetaBody = file.mid(meta.payload, 4);
    for (const Box& b : inMeta) {
        if (b.type == "iprp")
            newMetaBody += box("iprp", newIprp);
        else if (b.type == "iref")
            newMetaBody += box("iref", newIref);
        else
            newMetaBody += file.mid(b.start, b.end - b.start);
    }
    QByteArray newMeta = box("meta", newMetaBody);
    // delta is how many bytes meta grew, which is how far every later byte of the file moves.
    const qsizetype delta = newMeta.size() - (meta.end - meta.start);

    // iloc: every extent of the file moves by delta.
    const std::vector<Box> newInMeta = children(newMeta, 12, newMeta.size());
    const Box& iloc = child(newInMeta, "iloc");
    const int ilocVersion = uint8_t(newMeta[iloc.payload]);
    qsizetype p = iloc.payload + 4;
    // offset_size and length_size share one byte; base_offset_size and index_size (version 1 and
    // up) share the next.
    const int offsetSize = uint8_t(newMeta[p]) >> 4, lengthSize = uint8_t(newMeta[p]) & 15;
    const int baseSize = uint8_t(newMeta[p + 1]) >> 4;
    const int indexSize = ilocVersion >= 1 ? uint8_t(newMeta[p + 1]) & 15 : 0;
    p += 2;
    require(ilocVersion < 2, "iloc version 0 or 1 expected");
    const uint32_t items = readU16(newMeta, p);
    p += 2;
    // Only 4-byte fields are shifted; a size of zero means the field is absent.
    auto addTo = [&](qsizetype where, int size) {
        require(size == 4 || size == 0, "4-byte iloc offsets expected");
        if (size == 4)
            newMeta.replace(where, 4, u32be(uint32_t(readU32(newMeta, where) + delta)));
    };
    for (uint32_t i = 0; i < items; ++i) {
        p += 2; // item id
        if (ilocVersion >= 1)
            p += 2; // construction method 0 (file offsets) in this writer
        p += 2;     // data reference index
        const qsizetype base = p;
        // A nonzero base offset is shifted once, and its extents, which are relative to it, stay
        // as they are. Otherwise each extent offset is absolute and is shifted itself.
        const bool hasBase = baseSize == 4 && readU32(newMeta, base) != 0;
        if (hasBase)
            addTo(base, baseSize);
        p += baseSize;
        const uint32_t extents = readU16(newMeta, p);
        p += 2;
        for (uint32_t x = 0; x < extents; ++x) {
            // The extent index, when present, is skipped, and lengths are never changed.
            p += indexSize;
            if (!hasBase)
                addTo(p, offsetSize);
            p += offsetSize + lengthSize;
        }
    }
    QByteArray out;
    // The top-level boxes are written back in their original order, with meta replaced.
    for (const Box& b : top)
        out += b.type == "meta" ? newMeta : file.mid(b.start, b.end - b.start);
    return out;
}

void addGrain(cv::Mat& bgr, double grain, uint64_t seed)
{
    // grain is the standard deviation; zero or less leaves the picture unchanged.
    if (grain <= 0)
        return;
    cv::Mat noise(bgr.size(), CV_16SC3);
    // A fixed seed gives the same noise on every run.
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, grain);
    cv::Mat sum;
    // Summing in 16-bit signed keeps values below 0 and above 255 until convertTo clamps them to
    // 0..255.
    cv::add(bgr, noise, sum, cv::noArray(), CV_16SC3);
    sum.convertTo(bgr, CV_8UC3);
}

cv::Mat colourOf(const PortraitOptions& options)
{
    return portraitColour(options.width, options.height, options.grain);
}

} // namespace

cv::Mat portraitNearness(int width, int height)
{
    // Three levels: 0 for the background, 85 for a rectangle at the upper left and 255 for a disc
    // at the lower right. The disc is drawn last, so it wins wherever the two overlap.
    cv::Mat m(height, width, CV_8UC1, cv::Scalar(0));
    // The corners are inclusive, hence the -1: for width 100 the rectangle spans x 8..44.
    cv::rectangle(m, cv::Point(int(0.08 * width), int(0.10 * height)),
                  cv::Point(int(0.45 * width) - 1, int(0.32 * height) - 1), cv::Scalar(85), cv::FILLED);
    // The radius comes from the shorter side, so the disc stays round and inside the frame in
    // either orientation.
    cv::circle(m, cv::Point(int(0.68 * width), int(0.62 * height)), int(0.2 * std::min(width, height)), cv::Scalar(255),
               cv::FILLED);
    return m;
}

cv::Mat portraitColour(int width, int height, double grain)
{
    const cv::Mat nearness = portraitNearness(width, height);
    cv::Mat out(height, width, CV_8UC3, kPortraitColours[0]);
    // Each nearness level picks one of the three kPortraitColours entries.
    out.setTo(kPortraitColours[1], nearness == 85);
    out.setTo(kPortraitColours[2], nearness == 255);
    // Seed 11 here and seed 12 for the render keep the two grains different yet the same from run
    // to run.
    addGrain(out, grain, 11);
    return out;
}

QByteArray gdepthJpeg(const PortraitOptions& options, bool extended)
{
    const cv::Mat nearness = portraitNearness(options.depthWidth, options.depthHeight);
    const cv::Mat colour = colourOf(options);
    if (!extended) {
        // Standard form: the RangeInverse codes as a PNG, base64-encoded into GDepth:Data of the
        // single XMP packet. That packet must fit one segment, or segment() throws.
        QByteArray data = encode(codesOf(nearness, rangeInverseCode), ".png").toBase64();
        if (options.fault == PortraitFault::BadBase64)
            data.replace(0, 4, "*!?*");
        const QByteArray xmp =
            packet(kGDepthNs, "GDepth:Format=\"RangeInverse\" GDepth:Near=\"0.5\" GDepth:Far=\"4.0\" "
                              "GDepth:Mime=\"image/png\" GDepth:Data=\"" +
                                  data + "\"");
        QByteArray file = withSegments(encode(colour, ".jpg"), xmpSegment(xmp));
        if (options.fault == PortraitFault::Truncated)
            file.chop(file.size() / 3); // the JPEG itself is broken
        return file;
    }
    // Extended form: the RangeLinear codes as a quality-100 JPEG, with the colour picture in
    // GImage:Data. The file's own picture is a grey render.
    QByteArray depth = encode(codesOf(nearness, rangeLinearCode), ".jpg", 100).toBase64();
    if (options.fault == PortraitFault::BadBase64)
        depth.replace(0, 4, "*!?*");
    const QByteArray original = encode(colour, ".jpg").toBase64();
    const QByteArray extension =
        packet(kGDepthNs, "GDepth:Data=\"" + depth + "\" GImage:Data=\"" + original + "\"", {}, false);
    const QByteArray guid = md5Guid(extension);
    // With GuidMismatch the standard packet names a different digest, while the chunks carry the
    // real one.
    const QByteArray named = options.fault == PortraitFault::GuidMismatch ? md5Guid(extension + "edited") : guid;
    const QByteArray standard =
        packet(kGDepthNs, "xmpNote:HasExtendedXMP=\"" + named +
                              "\" GDepth:Format=\"RangeLinear\" GDepth:Near=\"1\" GDepth:Far=\"4\" "
                              "GDepth:Mime=\"image/jpeg\" GImage:Mime=\"image/jpeg\"");
    // The render: grey, with the grain a full-size render would have.
    cv::Mat render(options.height, options.width, CV_8UC3, cv::Scalar(128, 128, 128));
    addGrain(render, options.grain, 12);
    // Several chunks even for a small packet, so that their order matters.
    const qsizetype chunk = std::clamp<qsizetype>(extension.size() / 3 + 1, 1000, 65000);
    QByteArray file =
        withSegments(encode(render, ".jpg"), xmpSegment(standard) + extendedSegments(extension, guid, chunk));
    if (options.fault == PortraitFault::Truncated)
        file.chop(file.size() / 3); // inside the chunks or the picture: the JPEG itself is broken
    return file;
}

QByteArray dynamicDepthJpeg(const PortraitOptions& options)
{
    // Stored in the sensor's orientation: turned a quarter anticlockwise,
    // shown upright by orientation 6.
    cv::Mat stored, storedDepth;
    // Both pictures are stored turned anticlockwise, and each carries EXIF orientation 6, which
    // means turn clockwise to display.
    cv::rotate(colourOf(options), stored, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::rotate(codesOf(portraitNearness(options.depthWidth, options.depthHeight), rangeInverseCode), storedDepth,
               cv::ROTATE_90_COUNTERCLOCKWISE);
    // The depth image carries its own EXIF orientation; the confidence image, all 255, carries
    // none.
    const QByteArray depth = withSegments(encode(storedDepth, ".jpg", 100), exif(6));
    const QByteArray confidence = encode(cv::Mat(storedDepth.size(), CV_8UC1, cv::Scalar(255)), ".jpg", 90);
    // ItemPastEnd declares 100000 more bytes than the depth image has, so its directory entry runs
    // past the end of the file.
    const qsizetype depthLength = depth.size() + (options.fault == PortraitFault::ItemPastEnd ? 100000 : 0);

    const QByteArray ns = "xmlns:Device=\"http://ns.google.com/photos/dd/1.0/device/\" "
                          "xmlns:Container=\"http://ns.google.com/photos/dd/1.0/container/\" "
                          "xmlns:Item=\"http://ns.google.com/photos/dd/1.0/item/\" "
                          "xmlns:Profile=\"http://ns.google.com/photos/dd/1.0/profile/\" "
                          "xmlns:Camera=\"http://ns.google.com/photos/dd/1.0/camera/\" "
                          "xmlns:Image=\"http://ns.google.com/photos/dd/1.0/image/\" "
                          "xmlns:DepthMap=\"http://ns.google.com/photos/dd/1.0/depthmap/\"";
    // One directory entry: MIME type, byte length and URI. Together, the order and lengths of the
    // entries describe the images appended after the primary.
    auto item = [](const char* mime, qsizetype length, const char* uri) {
        return QByteArray("<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Mime=\"") + mime +
               "\" Item:Length=\"" + QByteArray::number(length) + "\" Item:DataURI=\"" + uri + "\"/></rdf:li>";
    };
    const QByteArray body =
        "<Device:Profiles><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><Device:Profile rdf:parseType=\"Resource\">"
        "<Profile:Type>DepthPhoto</Profile:Type>"
        "<Profile:CameraIndices><rdf:Seq><rdf:li>0</rdf:li></rdf:Seq></Profile:CameraIndices></Device:Profile>"
        "</rdf:li></rdf:Seq></Device:Profiles>"
        "<Device:Cameras><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><Device:Camera rdf:parseType=\"Resource\">"
        "<Camera:Trait>Physical</Camera:Trait>"
        "<Camera:Image Image:ItemSemantic=\"Primary\" Image:ItemURI=\"primary_image\"/>"
        "<Camera:DepthMap DepthMap:ItemSemantic=\"Depth\" DepthMap:Format=\"RangeInverse\" DepthMap:Near=\"0.3\" "
        "DepthMap:Far=\"5.2\" DepthMap:Units=\"Meters\" DepthMap:MeasureType=\"OpticalAxis\" "
        "DepthMap:DepthURI=\"android/depthmap\" DepthMap:ConfidenceURI=\"android/confidencemap\"/>"
        "</Device:Camera></rdf:li></rdf:Seq></Device:Cameras>"
        "<Device:Container rdf:parseType=\"Resource\"><Container:Directory><rdf:Seq>" +
        item("image/jpeg", 0, "primary_image") + item("image/jpeg", depthLength, "android/depthmap") +
        item("image/jpeg", confidence.size(), "android/confidencemap") +
        "</rdf:Seq></Container:Directory></Device:Container>";
    // The Device description goes into the extended packet; the standard packet only names its
    // GUID.
    const QByteArray extension = packet(ns, {}, body, false);
    const QByteArray guid = md5Guid(extension);
    const QByteArray standard = packet(kGDepthNs, "xmpNote:HasExtendedXMP=\"" + guid + "\"");
    // A small grey thumbnail, 12 pixels wide and 16 high, embedded in IFD1 of the primary's EXIF.
    const QByteArray thumbnail = encode(cv::Mat(16, 12, CV_8UC3, cv::Scalar(90, 90, 90)), ".jpg");
    // Chunks of at most 60000 bytes, written last chunk first.
    const QByteArray primary = withSegments(encode(stored, ".jpg"), exif(6, thumbnail) + xmpSegment(standard) +
                                                                        extendedSegments(extension, guid, 60000));
    // The items follow the primary in directory order: depth first, then confidence.
    QByteArray file = primary + depth + confidence;
    if (options.fault == PortraitFault::Truncated)
        file = primary + depth.left(depth.size() / 2);
    return file;
}

QByteArray depthHeic(const PortraitOptions& options, bool matte)
{
    // Context and encoder are freed on both paths: the catch releases them and rethrows.
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray file;
    try {
        check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
        // Stored turned clockwise; irot turns each item back.
        auto stored = [&options](const cv::Mat& upright) {
            cv::Mat out = upright;
            for (int t = 0; t < options.heifTurns; ++t)
                cv::rotate(out, out, cv::ROTATE_90_CLOCKWISE);
            return out;
        };
        heif_image* colour = heifImage(stored(colourOf(options)));
        heif_image_handle* primary = nullptr;
        // The colour picture is lossy at quality 90. The encoder is switched to lossless before
        // the auxiliary images are encoded.
        check(heif_encoder_set_lossy_quality(encoder, 90));
        check(heif_context_encode_image(context, colour, encoder, nullptr, &primary));
        heif_image_release(colour);
        // Uniform disparity: the codes are the nearness.
        check(heif_encoder_set_lossless(encoder, 1));
        // max(1, ...) keeps nearness non-empty when a depth size is 0, because the matte is
        // derived from it.
        const cv::Mat nearness = portraitNearness(std::max(1, options.depthWidth), std::max(1, options.depthHeight));
        std::vector<QByteArray> auxC;
        std::vector<cv::Mat> auxiliary;
        std::vector<int> auxTurns;
        // With depthIrot false the auxiliary images are still stored turned, but they get no irot
        // of their own.
        const int turns = options.depthIrot ? options.heifTurns : 0;
        // auxC, auxiliary and auxTurns grow together, in depth-then-matte order, and makeAuxiliary
        // pairs auxC[k] with the k-th thumbnail it finds.
        if (options.depthWidth > 0) {
            auxC.push_back(depthAuxC());
            auxiliary.push_back(stored(nearness));
            auxTurns.push_back(turns);
        }
        if (matte) {
            // A matte is 255 on the person: here everything but the disc,
            // so that reading it as depth would show at every probe.
            cv::Mat m = 255 - (nearness == 255);
            auxiliary.push_back(stored(m));
            auxC.push_back(matteAuxC());
            auxTurns.push_back(turns);
        }
        for (const cv::Mat& m : auxiliary) {
            heif_image* grey = heifImage(m);
            heif_image_handle* handle = nullptr;
            check(heif_context_encode_image(context, grey, encoder, nullptr, &handle));
            // Attached as thumbnails of the primary; makeAuxiliary then turns them into auxl
            // items.
            check(heif_context_assign_thumbnail(context, primary, handle));
            heif_image_release(grey);
            heif_image_handle_release(handle);
        }
        check(heif_context_set_primary_image(context, primary));
        heif_image_handle_release(primary);
        // Writer API version 1; appendBytes collects the output into file.
        heif_writer writer{1, appendBytes};
        check(heif_context_write(context, &writer, &file));
        // Only makeAuxiliary adds the primary's irot, so a turned file without auxiliary images is
        // refused.
        require(options.heifTurns == 0 || !auxC.empty(), "turns are written with the auxiliary images");
        if (!auxC.empty())
            file = makeAuxiliary(file, auxC, options.heifTurns, auxTurns);
    } catch (...) {
        if (encoder)
            heif_encoder_release(encoder);
        heif_context_free(context);
        throw;
    }
    heif_encoder_release(encoder);
    heif_context_free(context);
    // Truncated removes the last 40 bytes of the written file.
    if (options.fault == PortraitFault::Truncated)
        file.chop(40);
    return file;
}

} // namespace fixtures
