// The finishing stages of the effect screen's preview, re-run on the stored
// blur each time a finishing setting changes. The sticker effect is by far
// the dearest of them and reads only the blur and the document's own depth
// map, neither of which a finishing-only change touches: its result is kept
// until the next blur, so that changing the filter, vignette or colour mask
// with the sticker on does not draw the sticker again. The result is the
// same as the two engine stages run on a copy of the blur.
#pragma once

#include <opencv2/core.hpp>

struct AppData;

class PreviewFinisher {
public:
    // A new blur (CV_8UC4) and its prepared depth map (CV_8UC1); both are
    // kept by reference count, never written.
    void setBlur(const cv::Mat& lensBlur, const cv::Mat& depthMap);
    bool hasBlur() const { return !m_lensBlur.empty(); }

    // The blur with the sticker (when on) and the filter, then the vignette
    // and the colour mask of doc. doc's depth map must be the one of the blur.
    cv::Mat finish(const AppData& doc);

private:
    cv::Mat m_lensBlur;
    cv::Mat m_depthMap;
    cv::Mat m_stickered; // m_lensBlur with the sticker; empty until needed
};
