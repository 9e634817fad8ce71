#include "Effector/Effector.h"

#include "Effector/BlurByDepthFilter.h"
#include "Effector/Fading.h"
#include "app/AppData.h"
#include "app/Bitmap.h"
#include "app/ImageHelpers.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

void prepareDepth(const AppData& doc, cv::Mat& depth)
{
    if (doc.m_fadingMode != kNoFading)
        applyFading(depth, doc.m_fadingStart, doc.m_fadingEnd);
    if (doc.m_edgeFeather > 0.0f) {
        int k = int(doc.m_edgeFeather * float(std::max(depth.rows, depth.cols)));
        if (k % 2 == 0)
            ++k;
        cv::GaussianBlur(depth, depth, cv::Size(k, k), 0, 0);
    }
}

void prepareMat(const cv::Mat& src, const cv::Mat& depth, cv::Size size, cv::Mat& resizedSrc, cv::Mat& fittedDepth,
                cv::Mat& dst)
{
    CV_Assert(src.cols != 0 && src.rows != 0 && src.type() == CV_8UC4);
    CV_Assert(depth.cols != 0 && depth.rows != 0 && depth.type() == CV_8UC1);
    // The full-size render mostly asks for the photo's own size: a resize
    // to the same size would only copy it.
    if (size.width == -1 || size.height == -1 || size == src.size())
        resizedSrc = src;
    else
        cv::resize(src, resizedSrc, size, 0, 0, cv::INTER_LINEAR);
    if (depth.rows == resizedSrc.rows && depth.cols == resizedSrc.cols)
        fittedDepth = depth;
    else
        cv::resize(depth, fittedDepth, resizedSrc.size(), 0, 0, cv::INTER_NEAREST);
    dst.create(resizedSrc.size(), CV_8UC4);
}

namespace {

// The blur of applyEffect. For the full-size run, makeDepth gives the depth
// map: it runs on this thread while "org.jpg" decodes on a thread of its
// own, and so does the depth map's part of the blur (radii and work mask,
// on the depth fitted to the target size as prepareMat fits it). Inputs the
// engine would refuse are left to its own checks.
template <typename MakeDepth>
bool blurByDepth(cv::Mat& dst, const AppData& doc, MakeDepth makeDepth, int focus, int targetWidth, int targetHeight,
                 bool fullSize, EffectorCallback* callback, QString* error)
{
    const bool blurs = doc.m_blurType == kLensBlur || doc.m_blurType == kMotionBlur;
    const int maxRadius = int(doc.m_blurStrength * float(targetWidth));
    cv::Mat source;
    std::unique_ptr<Bitmap> fullSizeBitmap;
    std::optional<BlurByDepthFilter::DepthWork> work;
    const cv::Mat* depth = nullptr;
    if (!fullSize) {
        depth = &makeDepth();
        if (doc.m_pBitmap)
            source =
                cv::Mat(doc.m_height, doc.m_width, CV_8UC4, doc.m_pBitmap->data, size_t(doc.m_pBitmap->bytesPerRow));
    } else {
        QString decodeError;
        auto decoding = std::async(std::launch::async, [&decodeError] {
            return loadBitmapFromDocuments(QStringLiteral("org.jpg"), &decodeError);
        });
        depth = &makeDepth();
        if (blurs && targetWidth > 0 && targetHeight > 0 && !depth->empty() && depth->type() == CV_8UC1 &&
            0 <= maxRadius && maxRadius <= BlurByDepthFilter::kMaxRadius && 0 <= focus && focus <= 255) {
            cv::Mat fitted = *depth;
            if (depth->size() != cv::Size(targetWidth, targetHeight))
                cv::resize(*depth, fitted, cv::Size(targetWidth, targetHeight), 0, 0, cv::INTER_NEAREST);
            work = BlurByDepthFilter::depthWork(fitted, focus, maxRadius);
        }
        // The file can go or be damaged while the program runs: that is the
        // caller's to report, not a programming error.
        fullSizeBitmap = decoding.get();
        if (!fullSizeBitmap) {
            if (error)
                *error = decodeError;
            return false;
        }
        source = cv::Mat(fullSizeBitmap->height, fullSizeBitmap->width, CV_8UC4, fullSizeBitmap->data,
                         size_t(fullSizeBitmap->bytesPerRow));
    }

    if (!blurs)
        return true;

    int threshold = doc.m_bokehThreshold;
    if (fullSize)
        threshold = int(double(doc.m_bokehThreshold) * 1.15); // 200 -> 229, -1 stays -1
    const int sharpen = doc.m_sharpen != 0 ? 1 : 0;

    cv::Mat resizedSource, fittedDepth;
    prepareMat(source, *depth, cv::Size(targetWidth, targetHeight), resizedSource, fittedDepth, dst);
    BlurByDepthFilter filter(resizedSource, {.kind = doc.m_blurType == kLensBlur ? kLensKernel : kMotionKernel,
                                             .maxRadius = maxRadius,
                                             .sidesOrAngle = doc.m_sidesOrAngle,
                                             .bokehThreshold = threshold,
                                             .sharpen = sharpen});
    if (work)
        filter.run(fittedDepth, focus, dst, callback, *work);
    else
        filter.run(fittedDepth, focus, dst, callback);
    return true;
}

} // namespace

bool applyEffect(cv::Mat& dst, const AppData& doc, const cv::Mat& depth, int focus, int targetWidth, int targetHeight,
                 bool fullSize, EffectorCallback* callback, QString* error)
{
    return blurByDepth(
        dst, doc, [&depth]() -> const cv::Mat& { return depth; }, focus, targetWidth, targetHeight, fullSize, callback,
        error);
}

bool renderFullSize(cv::Mat& dst, cv::Mat& depth, const AppData& doc, int width, int height, EffectorCallback* callback,
                    QString* error)
{
    return blurByDepth(
        dst, doc,
        [&]() -> const cv::Mat& {
            cv::resize(*doc.m_pDepthMap, depth, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
            prepareDepth(doc, depth);
            return depth;
        },
        doc.m_focusDepth, width, height, true, callback, error);
}

platform::Image matToImage(const cv::Mat& mat)
{
    CV_Assert(mat.depth() == CV_8U && (mat.channels() == 1 || mat.channels() == 4));
    const Bitmap wrapped(mat.cols, mat.rows, int32_t(mat.step[0]), const_cast<uint8_t*>(mat.ptr<uint8_t>()),
                         int32_t(8 * mat.elemSize()));
    return wrapped.toImage();
}
