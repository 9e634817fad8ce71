// Portrait photos with embedded depth, written byte by byte from the
// published formats: GDepth XMP (standard packet and ExtendedXMP), Dynamic
// Depth 1.0 (items appended after the primary JPEG) and HEIC with a depth
// auxiliary image. libheif cannot write auxiliary images, so the HEIC is
// encoded as three pictures and then made into a primary with a depth image
// (and a portrait matte) by editing its boxes.
//
// Every file shows one asymmetric scene, so that a flip or a quarter turn of
// the map changes what a probe reads: a far background (nearness 0), a
// middle-distance rectangle near the top left (85) and a near disc right of
// centre (255). tools/make-portrait-fixtures writes them to files, for
// checking with independent tools (exiftool, heif-info).
#pragma once

#include <QByteArray>

#include <opencv2/core.hpp>

namespace fixtures {

// A point of the scene, in fractions of the upright width and height, and
// the nearness there.
struct PortraitProbe {
    double x, y;
    int nearness;
};
inline constexpr PortraitProbe kPortraitProbes[] = {{0.88, 0.12, 0}, {0.35, 0.2, 85}, {0.68, 0.62, 255}};

// The scene upright at width x height: CV_8UC1 nearness, and the colour
// picture (CV_8UC3 B, G, R) with one colour per region, kPortraitColours in
// probe order, with grain (see PortraitOptions) when given.
cv::Mat portraitNearness(int width, int height);
cv::Mat portraitColour(int width, int height, double grain = 0);
inline const cv::Vec3b kPortraitColours[] = {{200, 120, 40}, {40, 180, 60}, {30, 60, 220}};

enum class PortraitFault {
    None,
    GuidMismatch, // the ExtendedXMP chunks carry another GUID than the packet names
    ItemPastEnd,  // a Dynamic Depth item's length runs past the end of the file
    BadBase64,    // GDepth:Data does not decode
    Truncated,    // the file ends inside the depth data
};

struct PortraitOptions {
    int width = 320, height = 240;           // the upright photo
    int depthWidth = 160, depthHeight = 120; // the upright map
    PortraitFault fault = PortraitFault::None;
    // Grain added to the colour picture (standard deviation, fixed seed), so
    // that a large fixture compresses like a camera's photo, not like flat
    // colours.
    double grain = 0;
    // HEIC: the pixels stored turned clockwise by this many quarter turns,
    // each item with an irot property that turns it back; with depthIrot
    // false the depth image lacks it and stays turned.
    int heifTurns = 0;
    bool depthIrot = true;
};

// GDepth JPEG. Standard: RangeInverse PNG data in the one XMP packet.
// Extended: RangeLinear (near 1, far 4) JPEG data and the unblurred original
// in GImage:Data, both in ExtendedXMP chunks written in reverse order; the
// primary picture is flat grey (the phone's render).
QByteArray gdepthJpeg(const PortraitOptions& options, bool extended);
// Dynamic Depth JPEG as a phone's camera service writes it: Device XMP in
// ExtendedXMP, primary and depth stored in the sensor's orientation with
// EXIF orientation 6 each, an EXIF thumbnail in the primary, RangeInverse
// JPEG depth and a confidence map appended after the primary.
QByteArray dynamicDepthJpeg(const PortraitOptions& options);
// HEIC whose primary has a depth auxiliary image (uniform disparity, 8-bit,
// lossless), and with matte a portrait effects matte beside it, which is
// not depth. A depthWidth of 0 gives a HEIC without depth.
QByteArray depthHeic(const PortraitOptions& options, bool matte);

} // namespace fixtures
