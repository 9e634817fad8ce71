/*
 * Builds the small previews on the filter buttons. filterThumbnailBase scales the photo and its
 * depth map to one thumbnail size, fades the depth when the document fades, and runs the vignette
 * and colour-mask stage. makeFilterThumbnails then clones that base once per filter id, applies
 * the filter and draws the outline.
 */
#include "ui/FilterThumbnails.h"

#include "Effector/ColorFilter.h"
#include "Effector/Fading.h"
#include "Effector/FinishingStages.h"
#include "app/AppData.h"
#include "app/Bitmap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

cv::Size filterThumbnailSize(int width, int height)
{
    if (width < 1 || height < 1)
        return cv::Size();
    // Scales so the shorter side becomes kFilterThumbnailSide. For example, 1200 x 800 gives a
    // scale of 122 / 800 = 0.1525, so the size is 183 x 122.
    const double scale = double(kFilterThumbnailSide) / std::min(width, height);
    return cv::Size(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))));
}

cv::Mat filterThumbnailBase(const AppData& doc)
{
    if (!doc.m_pBitmap || !doc.m_pDepthMap || doc.m_pDepthMap->empty() || doc.m_pBitmap->width < 1 ||
        doc.m_pBitmap->height < 1)
        return cv::Mat();
    const Bitmap& bitmap = *doc.m_pBitmap;
    // Wraps the bitmap's pixels without copying them; bytesPerRow is passed as the row step so
    // padded rows are read correctly.
    const cv::Mat photo(bitmap.height, bitmap.width, CV_8UC4, bitmap.data, size_t(bitmap.bytesPerRow));
    const cv::Size size = filterThumbnailSize(photo.cols, photo.rows);
    cv::Mat thumb;
    cv::resize(photo, thumb, size, 0, 0, cv::INTER_LINEAR);
    cv::Mat depth;
    // The depth map is resized to the same size as the photo, so the stage below sees matching
    // pixels.
    cv::resize(*doc.m_pDepthMap, depth, size, 0, 0, cv::INTER_LINEAR);
    if (doc.m_fadingMode != kNoFading)
        applyFading(depth, doc.m_fadingStart, doc.m_fadingEnd);
    applyVignetteAndColorMask(doc, thumb, depth);
    return thumb;
}

std::vector<cv::Mat> makeFilterThumbnails(const AppData& doc, std::span<const int> filterIds)
{
    const cv::Mat base = filterThumbnailBase(doc);
    std::vector<cv::Mat> thumbs(filterIds.size());
    // Without a photo or depth map, every id still gets a slot, holding an empty matrix.
    if (base.empty())
        return thumbs;
    for (size_t i = 0; i < filterIds.size(); ++i) {
        // A clone for each filter, so each filter starts from the unfiltered base rather than from
        // the previous result.
        cv::Mat thumb = base.clone();
        applyColorFilter(thumb, filterIds[i]);
        cv::rectangle(thumb, cv::Rect(0, 0, thumb.cols, thumb.rows), kFilterThumbnailOutline, 1);
        thumbs[i] = std::move(thumb);
    }
    return thumbs;
}
