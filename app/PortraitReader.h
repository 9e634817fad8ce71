// Reading a photo together with the depth map a phone stored inside it: the
// portrait photos whose depth lets them be refocused without painting.
//
// Containers read:
// - JPEG with GDepth XMP (http://ns.google.com/photos/1.0/depthmap/): the
//   map as base64 PNG or JPEG in GDepth:Data, in the standard XMP packet or
//   in ExtendedXMP (the chunks whose GUID is the packet's
//   xmpNote:HasExtendedXMP, joined by their offsets); RangeInverse or
//   RangeLinear. When GImage:Data holds the unblurred original, that
//   original is the photo (the file's primary picture is the phone's own
//   blurred render).
// - JPEG with Dynamic Depth 1.0 (the Device XMP, usually in ExtendedXMP):
//   the depth item appended after the primary picture, found from the
//   primary's end by a marker scan and the items' lengths in directory order.
// - HEIF/HEIC (and AVIF) through libheif: the primary picture, upright, and
//   its depth auxiliary image with its depth representation info. A HEIF
//   file without depth opens as a photo like any other.
//
// Every map becomes nearness, 255 near and 0 far, linear in disparity
// (1 / distance), since the blur radius is linear in the depth value and
// defocus is linear in disparity (see nearnessFromCodes).
//
// A damaged or inconsistent container (a GUID no chunk carries, an item
// running past the end of the file, base64 that does not decode, a
// truncated file, a map that does not decode) gives no depth, with a
// one-line note saying why; the photo itself still opens when it can.
#pragma once

#include "app/PhotoReader.h"
#include "platform/Image.h"

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QSize>
#include <QString>

// How stored codes v (normalised to vn = v / (2^bits - 1)) relate to the
// distance d, with the file's near and far values.
enum class DepthCoding {
    RangeInverse,     // d = far * near / (far - vn * (far - near)); code 0 is near
    RangeLinear,      // d = near + vn * (far - near); code 0 is near
    UniformDisparity, // codes proportional to disparity; the top code is near
    UniformInverseZ,  // codes proportional to 1 / Z; the top code is near
    UniformZ,         // d = near + vn * (far - near), near and far as Z values
};

// CV_8UC1 nearness from codes (CV_8UC1, or CV_16UC1 holding `bits` bits,
// 9 to 16): N = 255 * (1/d - 1/far) / (1/near - 1/far), rounded. For the
// inverse and disparity codings near and far cancel; for the linear ones
// only far / near matters, and they must satisfy 0 < near < far (else an
// empty matrix).
cv::Mat nearnessFromCodes(const cv::Mat& codes, int bits, DepthCoding coding, double near = 1.0, double far = 2.0);

// A PNG or JPEG map's stored codes: CV_8UC1, or CV_16UC1 for a 16-bit PNG.
// A colour map is made grey (a JPEG by its luma plane, a PNG with the usual
// luma weights); alpha is ignored. Empty when the bytes do not decode.
cv::Mat decodeMapCodes(const QByteArray& encoded);

// The stored pixels m turned upright for an EXIF orientation (1 to 8; any
// other value leaves them as they are).
cv::Mat orientUpright(const cv::Mat& m, int orientation);

struct PortraitPhoto {
    // The picture to import: the unblurred original when the file holds one,
    // the HEIF primary (upright), or the file's own picture. Null when the
    // file cannot be used as a photo; problem and detail then say why.
    platform::Image photo;
    PhotoProblem problem = PhotoProblem::None;
    QString detail;
    // CV_8UC1 nearness (255 near, 0 far), upright, at the map's own size;
    // empty when the file carries no usable depth.
    cv::Mat depth;
    // "GDepth", "Dynamic Depth" or "HEIF" when depth was found.
    QString depthFormat;
    // Why an embedded map was not taken (one line, for the log); empty when
    // the file has none or it was taken.
    QString depthNote;
};

// Reads the photo at path with the same checks as readPhoto, and its
// embedded depth.
PortraitPhoto readPortraitPhoto(const QString& path);
// The same for a file already read into bytes.
PortraitPhoto readPortraitData(const QByteArray& bytes);

// The largest difference of proportions (relative, of width / height)
// between a map and its photo that is still stretched to fit.
inline constexpr double kMaxDepthProportionDifference = 0.03;

// The upright map stretched to mapSize (bilinear, as the formats say the map
// is stretched to fit the picture). A map whose proportions differ from
// photoSize's by more than kMaxDepthProportionDifference is refused: an
// empty matrix and problem says why.
cv::Mat fitDepthToPhoto(const cv::Mat& nearness, QSize photoSize, cv::Size mapSize, QString* problem = nullptr);
