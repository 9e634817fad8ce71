// Checks on encoded picture bytes that come from outside (picked photos,
// depth maps, thumbnails from services) before any decoder sees them.
//
// The decoders trust the lengths written in a file: libpng allocates what a
// chunk claims (a 41-byte PNG whose text chunk claims 2 GB makes it reserve
// 2 GB), and both the PNG and the JPEG decoder hand back a half-grey picture
// for a truncated file with no more than a log line. So the structure is
// walked here first, in one linear pass that allocates nothing.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

namespace platform {

// The largest picture decoded: 300 megapixels. A photo is decoded once at
// full size and later rendered at full size when a result is saved; that
// render is the peak of the whole pipeline, measured at about 36 bytes per
// pixel (a 24-megapixel photo with every effect on peaks at 870 MB, the
// decoded picture, the full-size depth map and the blur's buffers together).
// With 40 bytes per pixel for headroom and half of the machine's 24 GiB for
// the program (the rest for the system and other programs), 12 GiB / 40 B
// gives 322 million pixels: 300 megapixels, which holds the 200-megapixel
// photos of today's phones.
inline constexpr qint64 kMaxImagePixels = 300'000'000;
// The widest side: what JPEG can store, since the photo is kept as "org.jpg".
inline constexpr int kMaxImageSide = 65500;
// The largest file read: a picture of kMaxImagePixels stored uncompressed at
// 16 bits per channel with alpha, plus room for metadata.
inline constexpr qint64 kMaxImageFileBytes = kMaxImagePixels * 8 + (qint64(64) << 20);

// Empty when a picture of this stored size may be decoded; otherwise a
// one-line reason that gives the size and the limit it is over.
QString checkImageSize(const QSize& size);

// Reads a picture file whole into bytes, refusing one larger than
// kMaxImageFileBytes. On failure returns false with a one-line reason.
bool readImageFile(const QString& path, QByteArray& bytes, QString* error = nullptr);

// The structure of a PNG or JPEG stream, checked without decoding:
// - PNG: every chunk (length, type, data, CRC) lies within the bytes, no
//   length exceeds 2^31 - 1, and the stream reaches its IEND chunk;
// - JPEG: every marker segment lies within the bytes, and the stream reaches
//   its end-of-image marker (EOI) after the compressed data.
// Bytes after IEND or EOI are allowed (cameras append data there). Bytes in
// any other format pass unchecked: their decoding is bounded by the
// allocation limit the reader sets (see Image.h).
// Returns an empty string when the stream is sound, or a one-line reason.
QString checkImageStructure(const QByteArray& bytes);

} // namespace platform
