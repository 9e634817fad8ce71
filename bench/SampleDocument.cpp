/*
 * Reads the bundled photo and grey depth map, loads the photo through intake, then overwrites the
 * intake's depth map with the sample's, resampled to the size intake gave it.
 */
#include "bench/SampleDocument.h"

#include "app/AppData.h"
#include "app/ImageHelpers.h"
#include "app/PhotoIntake.h"
#include "platform/Image.h"
#include "platform/ResourceLookup.h"

#include <opencv2/imgproc.hpp>

#include <QUrl>

bool loadSampleDocument(AppData& doc)
{
    const platform::Image photo = platform::Image::fromFile(platform::resourcePath("sample/sample.jpg"));
    const cv::Mat depth = readGreyMap(platform::resourcePath("sample/sample-depth.png"));
    if (photo.isNull() || depth.empty() || !loadPhotoIntoDocument(doc, photo, platform::Image(), QUrl()))
        return false;
    // Nearest-neighbour copies existing grey levels rather than blending new ones at their edges.
    cv::resize(depth, *doc.m_pDepthMap, doc.m_pDepthMap->size(), 0, 0, cv::INTER_NEAREST);
    return true;
}
