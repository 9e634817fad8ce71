/*
 * Tests platform::checkImageStructure, which walks a JPEG's segments or a PNG's chunks and returns
 * an empty string when the walk reaches a proper end, or else a reason for the first structural
 * fault. Data that is neither JPEG nor PNG also returns an empty string. Each case table pairs
 * bytes with an expected substring of the reason, so a test fails on a wrong verdict and also on a
 * wrong explanation. The last test feeds every prefix of real encoded files, each in a buffer of
 * exactly its own length.
 */
#include "platform/ImageGuard.h"
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Builds a byte array from int literals; char(v) keeps the low eight bits, so 0xff stays the byte
// 0xff even where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
    return out;
}

} // namespace

TEST(ImageGuardTest, WalksJpegSegmentsAndCompressedData)
{
    const QByteArray soi = bytes({0xff, 0xd8});
    const QByteArray eoi = bytes({0xff, 0xd9});
    // The length 0x0004 counts its own two bytes, which leaves exactly two payload bytes, 0x11 and
    // 0x22.
    const QByteArray app0 = bytes({0xff, 0xe0, 0x00, 0x04, 0x11, 0x22});
    // A length of 2 covers only the length field itself, so compressed data starts right after it.
    const QByteArray sos = bytes({0xff, 0xda, 0x00, 0x02});
    struct Case {
        const char* name;
        QByteArray jpeg;
        // Matched as a substring of the returned reason, not as the whole message.
        const char* reason; // "" when sound
    } cases[] = {
        {"segments and an end", soi + app0 + sos + bytes({1, 2, 3}) + eoi, ""},
        {"stuffed zeros, restarts and fill bytes in the data",
         soi + sos + bytes({0xff, 0x00, 0x05, 0xff, 0xd3, 0x06, 0xff, 0xff, 0xff, 0x00}) + eoi, ""},
        {"fill bytes and stray bytes before a marker", soi + bytes({0x7a, 0x7b, 0xff, 0xff}) + app0 + eoi, ""},
        {"an end marker inside a segment is not the end", soi + bytes({0xff, 0xe1, 0x00, 0x04, 0xff, 0xd9}) + sos,
         "no end-of-image marker"},
        {"cut in the compressed data", soi + sos + bytes({1, 2, 0xff}), "no end-of-image marker"},
        {"cut in a segment's length", soi + bytes({0xff, 0xe0, 0x00}), "segment header is cut off"},
        {"a length below its own two bytes", soi + bytes({0xff, 0xe0, 0x00, 0x01}) + eoi, "claims 1 bytes"},
        {"a segment past the end", soi + bytes({0xff, 0xfe, 0x01, 0x00, 0x41}) + eoi, "claims 256 bytes"},
    };
    // In the fourth case, the segment's length of 4 covers the 0xff 0xd9 after it, so those bytes
    // are skipped as payload and the walk runs out without an end. In the last case, 0x01 0x00
    // claims 256 bytes, far more than the file holds.
    for (const Case& c : cases) {
        const QString reason = platform::checkImageStructure(c.jpeg);
        if (*c.reason == '\0')
            EXPECT_TRUE(reason.isEmpty()) << c.name << ": " << reason.toStdString();
        else
            EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << c.name << ": " << reason.toStdString();
    }
}

TEST(ImageGuardTest, WalksPngChunksToTheirEnd)
{
    const QByteArray png = testsupport::encodePng(2, 1, 8, 0, {QByteArray(2, '\x40')});
    // A PNG always opens with an 8-byte signature, so left(8) is that signature alone.
    const QByteArray signature = png.left(8);
    struct Case {
        const char* name;
        QByteArray png;
        const char* reason;
    } cases[] = {
        {"a whole PNG", png, ""},
        {"a chunk header cut off", png.left(png.size() - 6), "chunk header is cut off"},
        {"no end chunk", png.left(png.size() - 12), "no end chunk"},
        {"a length over 2^31 - 1", signature + bytes({0x80, 0, 0, 0}) + QByteArray("tEXt", 4), "claims 2147483648"},
        {"signature only", signature, "no end chunk"},
        {"not a PNG or JPEG", QByteArray("GIF89a"), ""},
    };
    // The final 12 bytes are the empty end chunk (4 length, 4 type, 4 CRC). Cutting 6 of them
    // leaves a partial chunk header, and cutting all 12 leaves no end chunk. A GIF header is not
    // recognised, so it is expected to pass.
    for (const Case& c : cases) {
        const QString reason = platform::checkImageStructure(c.png);
        if (*c.reason == '\0')
            EXPECT_TRUE(reason.isEmpty()) << c.name << ": " << reason.toStdString();
        else
            EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << c.name << ": " << reason.toStdString();
    }
}

TEST(ImageGuardTest, EveryCutOfARealFileIsRefusedWithoutReadingPastIt)
{
    // Every prefix of a real JPEG and PNG, each in a buffer of its own size
    // (so that a read past the end shows under a memory checker).
    QImage picture(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixel(x, y, qRgb(x * 10, y * 15, (x * y) % 256));
    for (const char* format : {"jpeg", "png"}) {
        const QByteArray whole = testsupport::encodeImage(picture, format);
        // The whole file must pass first, so any refusal below comes from the cut alone.
        ASSERT_TRUE(platform::checkImageStructure(whole).isEmpty()) << format;
        // A JPEG cut after its first byte is no JPEG to the check; a PNG
        // needs its whole signature.
        for (qsizetype n = 3; n < whole.size(); ++n) {
            const QByteArray cut(whole.constData(), n);
            // A PNG prefix shorter than its 8-byte signature is unrecognised and passes, so those
            // cuts are skipped.
            if (QByteArray(format) == "png" && n < 8)
                continue;
            EXPECT_FALSE(platform::checkImageStructure(cut).isEmpty()) << format << " cut at " << n;
        }
    }
}
