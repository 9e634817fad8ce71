/*
 * Produces the finished preview from the stored blur. The sticker result is cached between calls
 * and dropped by setBlur, and every stage works on a clone, so neither the blur nor the cache is
 * written.
 */
#include "ui/PreviewFinisher.h"

#include "Effector/ColorFilter.h"
#include "Effector/FinishingStages.h"
#include "Effector/StickerEffect.h"
#include "app/AppData.h"

void PreviewFinisher::setBlur(const cv::Mat& lensBlur, const cv::Mat& depthMap)
{
    m_lensBlur = lensBlur;
    m_depthMap = depthMap;
    m_stickered.release();
}

cv::Mat PreviewFinisher::finish(const AppData& doc)
{
    if (m_lensBlur.empty())
        return cv::Mat();
    cv::Mat result;
    // The first stage, as applyStickerAndFilter runs it: sticker, then filter.
    if (doc.m_sticker >= 1 && doc.m_pDepthMap && !doc.m_pDepthMap->empty()) {
        // The sticker is drawn only while the cache is empty, so once for each setBlur.
        if (m_stickered.empty()) {
            m_stickered = m_lensBlur.clone();
            applyStickerEffect(m_stickered, *doc.m_pDepthMap);
        }
        result = m_stickered.clone();
    } else {
        // This branch runs when the sticker is off or the document has no depth map.
        result = m_lensBlur.clone();
    }
    applyColorFilter(result, doc.m_filter);
    applyVignetteAndColorMask(doc, result, m_depthMap);
    return result;
}
