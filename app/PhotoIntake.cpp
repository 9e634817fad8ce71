/*
 * Fills an AppData document from a chosen photo and, for a stereo pair, from its right shot. The
 * photo gives the working image, the bitmap, the depth map and the depth-sized image; the right
 * shot gives matching thumbnails. adoptLoadedPhoto moves those same groups from a separately
 * filled document into the live one.
 */
#include "app/PhotoIntake.h"

#include "app/AppData.h"
#include "app/ImageHelpers.h"

bool loadPhotoIntoDocument(AppData& doc, const platform::Image& photo, const platform::Image& right,
                           const QUrl& assetURL, QString* error, const cv::Mat& depth)
{
    if (!photo.isNull()) {
        // A supplied depth map must already be 8-bit and exactly the size depthMapSize gives for
        // this photo. CV_Assert throws otherwise, before anything is written.
        if (!depth.empty()) {
            const QSize working = fitLongestSide(400, photo.width(), photo.height());
            CV_Assert(depth.type() == CV_8UC1 &&
                      depth.size() == depthMapSize(working.width(), photo.width(), photo.height()));
        }
        const platform::Image upright = uprightImage(photo);
        // The file is saved before any field of doc changes, so returning false here leaves the
        // document untouched.
        if (saveToDocuments(upright, QStringLiteral("org.jpg"), error).isEmpty())
            return false;
        doc.m_orgWidth = upright.width();
        doc.m_orgHeight = upright.height();
        const QSize working = fitLongestSide(400, doc.m_orgWidth, doc.m_orgHeight);
        doc.m_width = working.width();
        doc.m_height = working.height();
        doc.m_image = scaleImage(upright, doc.m_width, doc.m_height);
        doc.m_pBitmap = std::make_unique<Bitmap>(doc.m_image, true);
        // Values derived from the previous photo are dropped: the disparity, and the bokeh
        // threshold goes back to -1.
        doc.m_pDisparity.reset();
        doc.m_bokehThreshold = -1;
        const cv::Size depthSize = depthMapSize(doc.m_width, doc.m_orgWidth, doc.m_orgHeight);
        // A given map is cloned, so the document owns its own buffer rather than sharing the
        // caller's.
        doc.m_pDepthMap = depth.empty() ? std::make_unique<cv::Mat>(depthSize, CV_8UC1, cv::Scalar(0))
                                        : std::make_unique<cv::Mat>(depth.clone());
        doc.m_depthSizedImage = scaleImage(upright, depthSize.width, depthSize.height);
        doc.m_assetURL = assetURL;
    }
    // The thumbnails need doc.m_image, so with a null photo this step relies on a working image
    // already in doc.
    if (!right.isNull())
        makeStereoThumbnails(doc, right, 250);
    return true;
}

void makeStereoThumbnails(AppData& doc, const platform::Image& right, int thumbWidth)
{
    Q_ASSERT(!doc.m_image.isNull() && !right.isNull() && thumbWidth > 0);
    doc.m_leftThumb = scaleImage(doc.m_image, thumbWidth);
    doc.m_thumbWidth = doc.m_leftThumb.width();
    doc.m_thumbHeight = doc.m_leftThumb.height();
    // The right shot takes the left one's path, to its exact sizes. Scaled
    // straight to the thumbnail width it would be resampled differently and
    // its height could round a row away from the left's (250 x 188: 187 rows
    // left, 188 right): the scene would drift down the picture and identical
    // shots would show depth.
    const platform::Image working = scaleImage(uprightImage(right), doc.m_width, doc.m_height);
    doc.m_rightThumb = scaleImage(working, doc.m_thumbWidth, doc.m_thumbHeight);
}

void adoptLoadedPhoto(AppData& doc, AppData& loaded)
{
    // loadPhotoIntoDocument always sets a depth map for a photo, so its presence marks a photo
    // load. The unique_ptr members are moved out, leaving loaded's null.
    if (loaded.m_pDepthMap) {
        doc.m_orgWidth = loaded.m_orgWidth;
        doc.m_orgHeight = loaded.m_orgHeight;
        doc.m_width = loaded.m_width;
        doc.m_height = loaded.m_height;
        doc.m_image = loaded.m_image;
        doc.m_pBitmap = std::move(loaded.m_pBitmap);
        doc.m_pDisparity.reset();
        doc.m_bokehThreshold = loaded.m_bokehThreshold;
        doc.m_pDepthMap = std::move(loaded.m_pDepthMap);
        doc.m_depthSizedImage = loaded.m_depthSizedImage;
        doc.m_assetURL = loaded.m_assetURL;
    }
    if (!loaded.m_rightThumb.isNull()) {
        doc.m_leftThumb = loaded.m_leftThumb;
        doc.m_thumbWidth = loaded.m_thumbWidth;
        doc.m_thumbHeight = loaded.m_thumbHeight;
        doc.m_rightThumb = loaded.m_rightThumb;
    }
}
