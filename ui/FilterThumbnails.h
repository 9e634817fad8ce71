// The pictures on the filter sub-toolbar's buttons: the working image with
// the document's second finishing stage and then each button's colour filter,
// small enough that fifteen of them are made at once when the bar opens.
#pragma once

#include <opencv2/core.hpp>

#include <span>
#include <vector>

struct AppData;

// The shorter side of a thumbnail, in pixels (shown at scale 2: 61 points).
inline constexpr int kFilterThumbnailSide = 122;

// The size of a thumbnail for a working image of width x height: the shorter
// side kFilterThumbnailSide, the longer one in proportion (rounded), at least 1.
cv::Size filterThumbnailSize(int width, int height);

// The common start of every thumbnail, CV_8UC4: the working image scaled
// (bilinear) to filterThumbnailSize, with applyVignetteAndColorMask run on it
// with the document's depth map scaled (bilinear) to the same size and, when
// the document fades, faded with its lines. Empty when the document has no
// photo or no depth map.
cv::Mat filterThumbnailBase(const AppData& doc);

// One thumbnail per filter id, in order: the base with the colour filter and
// a gray one-pixel outline along its edges. Empty matrices for an empty base.
std::vector<cv::Mat> makeFilterThumbnails(const AppData& doc, std::span<const int> filterIds);

// The outline colour (B, G, R, A).
inline const cv::Scalar kFilterThumbnailOutline(128, 128, 128, 255);
