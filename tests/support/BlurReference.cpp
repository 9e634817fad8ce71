/*
 * Computes the blur by depth pixel by pixel. A full-strength blur of the whole source is laid down
 * first. Every pixel of the work mask is then overwritten: with the source, sharpened or not,
 * where its radius is 0, or else with its own depth-weighted average over the kernel of its
 * radius. If a bokeh threshold is set, bright out-of-focus pixels recorded during that pass are
 * stamped over the result as kernel-shaped discs.
 */
#include "tests/support/BlurReference.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>

namespace blurref {

namespace {

uchar roundAndClamp(double v)
{
    return uchar(std::clamp(cvRound(v), 0, 255));
}

} // namespace

Result blurByDepth(const cv::Mat& source, const cv::Mat& depth, int focus, const Settings& settings, Pixels pixels)
{
    const int R = settings.maxRadius;
    const int W = source.cols, H = source.rows;
    const std::vector<cv::Mat> kernels = buildKernelSet(settings.kind, R, settings.sidesOrAngle);
    cv::Mat paddedSource;
    cv::copyMakeBorder(source, paddedSource, R, R, R, R, cv::BORDER_REPLICATE);

    // Blur radius per depth value, truncated. With R = 20 and focus 128, depth 0 gives 20 * 128 /
    // 255 = 10 and depth 255 gives 9, so R is reached only where depth and focus are 255 apart.
    int radius[256];
    for (int v = 0; v < 256; ++v)
        radius[v] = int(float(R * std::abs(v - focus)) / 255.0f);

    Result result;
    cv::Mat& dst = result.image;
    dst.create(H, W, CV_8UC4);

    cv::Mat sharpRef;
    if (settings.sharpen == 1) {
        // The unsharp reference blur grows with the image and must be odd: 1000 x 750 gives 6,
        // raised to 7, and under 150 pixels it gives 0, raised to 1.
        int k = std::max(W, H) / 150;
        if (k % 2 == 0)
            ++k;
        cv::GaussianBlur(source, sharpRef, cv::Size(k, k), 0, 0);
    }

    cv::Mat paddedDepth;
    cv::copyMakeBorder(depth, paddedDepth, R, R, R, R, cv::BORDER_REPLICATE);

    cv::Mat highlights;
    if (settings.bokehThreshold >= 0)
        highlights = cv::Mat::zeros(H, W, CV_8UC1);

    cv::Mat& mask = result.workMask;
    mask.create(H, W, CV_8UC1);
    // A pixel stays 255 unless it and every neighbour within R (clipped at the edges) have radius
    // R; only then can the full blur stand for it. With Pixels::Every the loop never runs, so
    // every pixel is worked.
    mask.setTo(255);
    for (int y = 0; pixels == Pixels::WorkMask && y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int w = radius[depth.at<uchar>(y, x)];
            bool work = w < R;
            for (int yy = std::max(0, y - R); !work && yy <= std::min(H - 1, y + R); ++yy)
                for (int xx = std::max(0, x - R); !work && xx <= std::min(W - 1, x + R); ++xx)
                    work = radius[depth.at<uchar>(yy, xx)] != R;
            mask.at<uchar>(y, x) = work ? 255 : 0;
        }
    }

    {
        int count = 0;
        // The largest kernel, its elements divided by the count createKernel reports, so filter2D
        // averages over its footprint.
        const cv::Mat kernel = createKernel(settings.kind, 2 * R + 1, settings.sidesOrAngle, &count);
        cv::Mat kf;
        kernel.convertTo(kf, CV_32F, 1.0 / count);
        cv::filter2D(source, dst, -1, kf, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
    }

    result.keptFullBlur = mask == 0;
    result.partialWeights = cv::Mat::zeros(H, W, CV_8UC1);
    // Starts with 0, then adds y * 100 / H for each row, so 0 is reported twice and 100 never: H =
    // 4 gives 0, 0, 25, 50, 75.
    result.progress.push_back(0);
    for (int y = 0; y < H; ++y) {
        result.progress.push_back(y * 100 / H);
        for (int x = 0; x < W; ++x) {
            const int u = depth.at<uchar>(y, x);
            const int w = radius[u];
            const cv::Vec4b s = source.at<cv::Vec4b>(y, x);
            const int T = settings.bokehThreshold;
            // Recorded before the mask test, so pixels left at full blur can still be stamped.
            if (!highlights.empty() && w >= 1 && s[0] > T && s[1] > T && s[2] > T)
                highlights.at<uchar>(y, x) = uchar(w);
            if (mask.at<uchar>(y, x) == 0)
                continue;
            cv::Vec4b& o = dst.at<cv::Vec4b>(y, x);
            if (w == 0) {
                if (settings.sharpen == 1) {
                    const cv::Vec4b b = sharpRef.at<cv::Vec4b>(y, x);
                    for (int c = 0; c < 3; ++c)
                        o[c] = roundAndClamp(1.5 * s[c] - 0.5 * b[c]);
                    o[3] = 255;
                } else {
                    o = s;
                }
                continue;
            }
            const cv::Mat& kernel = kernels[size_t(w)];
            float sumW = 0, sumB = 0, sumG = 0, sumR = 0;
            for (int i = 0; i < kernel.rows; ++i) {
                for (int j = 0; j < kernel.cols; ++j) {
                    if (kernel.at<uchar>(i, j) != 1)
                        continue;
                    // Element (i, j) lies at offset (j - w, i - w) from the pixel; adding R moves
                    // it into the padded copies, whose edges replicate.
                    const int px = x - w + j + R, py = y - w + i + R;
                    const cv::Vec4b n = paddedSource.at<cv::Vec4b>(py, px);
                    const int J = paddedDepth.at<uchar>(py, px);
                    // Neighbours with a depth value no greater than the pixel's count fully;
                    // larger ones fade linearly to 0 at 255. With u = 100 and J = 200, the weight
                    // is 55 / 155, about 0.35.
                    const float weight = J <= u ? 1.0f : float(255 - J) / float(255 - u);
                    if (weight > 0.0f && weight < 1.0f)
                        result.partialWeights.at<uchar>(y, x) = 255;
                    sumW += weight;
                    sumB += weight * float(n[0]);
                    sumG += weight * float(n[1]);
                    sumR += weight * float(n[2]);
                }
            }
            // A total weight of 0 (a motion line without its centre that
            // sees only depth 255) keeps the full blur.
            if (sumW > 0.0f) {
                o[0] = uchar(int(sumB / sumW));
                o[1] = uchar(int(sumG / sumW));
                o[2] = uchar(int(sumR / sumW));
                o[3] = 255;
            } else {
                result.keptFullBlur.at<uchar>(y, x) = 255;
            }
        }
    }

    if (!highlights.empty()) {
        const int T = settings.bokehThreshold;
        // Both scale with the threshold: T = 100 gives A = 2 (colour doubled, clamped at 255), and
        // T = 200 gives S = 0.083, so luminance 210 stamps at alpha 17.
        const double A = std::max(1.0, 200.0 / T);
        const float S = 16.6f / float(T);
        // The step is W / 400, so each row is sampled about 400 times whatever the width; W = 800
        // samples every second pixel.
        const float step = float(W) / 400.0f;
        for (float py = 0; py < float(H); py += step) {
            for (float px = 0; px < float(W); px += step) {
                const int x = int(px), y = int(py);
                const int F = highlights.at<uchar>(y, x);
                if (F == 0)
                    continue;
                const cv::Vec4b s = source.at<cv::Vec4b>(y, x);
                int colour[3];
                for (int c = 0; c < 3; ++c)
                    colour[c] = roundAndClamp(A * s[c]);
                const int luminance = int(0.299 * s[2] + 0.587 * s[1] + 0.114 * s[0]);
                const int alpha = std::clamp(cvRound(S * float(luminance)), 0, 255);
                const int left = int(px - float(F)), top = int(py - float(F));
                const cv::Mat& kernel = kernels[size_t(F)];
                for (int i = 0; i < kernel.rows; ++i) {
                    for (int j = 0; j < kernel.cols; ++j) {
                        const int tx = left + j, ty = top + i;
                        if (kernel.at<uchar>(i, j) != 1 || tx < 0 || tx >= W || ty < 0 || ty >= H)
                            continue;
                        // Pixels at depth 255 take no stamp.
                        if (depth.at<uchar>(ty, tx) == 255)
                            continue;
                        cv::Vec4b& o = dst.at<cv::Vec4b>(ty, tx);
                        for (int c = 0; c < 3; ++c)
                            o[c] = uchar(int(double(colour[c] * alpha + o[c] * (255 - alpha)) / 255.0));
                        o[3] = 255;
                    }
                }
            }
        }
    }
    return result;
}

} // namespace blurref
