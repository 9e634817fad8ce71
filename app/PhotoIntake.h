// Loading a photo into the document at the sizes the system works with: the
// main step of the home screen's load task.
#pragma once

#include "platform/Image.h"

#include <opencv2/core.hpp>

#include <QString>
#include <QUrl>

struct AppData;

// Fills doc from photo (any orientation): "org.jpg" written upright at full
// size, the 400-pixel working image and its pixels, the depth map and the
// depth-sized image; for a stereo pair (right not null) also the two
// 250-pixel thumbnails. The depth map is depth when given (CV_8UC1 at
// exactly the document's depth-map size, the map a portrait photo carried)
// and all 0 otherwise. Returns false, with error, when "org.jpg" cannot be
// written; the document is then left unchanged.
bool loadPhotoIntoDocument(AppData& doc, const platform::Image& photo, const platform::Image& right,
                           const QUrl& assetURL, QString* error = nullptr, const cv::Mat& depth = cv::Mat());

// The stereo pair's thumbnails at thumbWidth, into m_leftThumb, m_rightThumb,
// m_thumbWidth and m_thumbHeight. The left one is the working image scaled
// to thumbWidth (height in proportion); the right shot (any size and
// orientation) is scaled upright to the working size and then to the left
// thumbnail's exact size, the same two steps, so that identical shots give
// identical thumbnails. doc must hold the left shot's working image.
void makeStereoThumbnails(AppData& doc, const platform::Image& right, int thumbWidth);

// Moves into doc what loadPhotoIntoDocument wrote into loaded (a document of
// its own, filled on a worker thread): the photo's fields when loaded holds
// a photo, the thumbnails when it holds a pair. Other fields of doc stay.
void adoptLoadedPhoto(AppData& doc, AppData& loaded);
