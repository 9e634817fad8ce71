/*
 * Turns an aligned pair of thumbnails into a depth map. runStereoDetection draws the right
 * thumbnail through the document's shift, builds a Detector over the pair, matches them with
 * findStereoCorrespondenceGC, turns disparity into 0-255 nearness, stretches its contrast, closes
 * holes, blurs and resizes the result into the document's depth map. The detector and the
 * disparity map stay in the document until releaseStereoDetection frees them.
 */
#include "stereo/Detector.h"

#include "app/AppData.h"
#include "app/Bitmap.h"
#include "platform/Image.h"
#include "stereo/StereoMatcherGC.h"

#include <opencv2/imgproc.hpp>

#include <QImage>
#include <QPainter>
#include <QTransform>

Detector::Detector(const platform::Image& left, const platform::Image& right)
{
    // Both images must be the same size; the gray copies are made once here and read by each
    // detect call.
    CV_Assert(!left.isNull() && left.size() == right.size());
    m_pLeftBitmap = std::make_unique<Bitmap>(left, true);
    m_pRightBitmap = std::make_unique<Bitmap>(right, true);
    // The four-channel matrices wrap the Bitmaps' pixels and row stride without copying, so the
    // Bitmaps must outlive them.
    m_pLeftMat = std::make_unique<cv::Mat>(m_pLeftBitmap->height, m_pLeftBitmap->width, CV_8UC4, m_pLeftBitmap->data,
                                           size_t(m_pLeftBitmap->bytesPerRow));
    m_pRightMat = std::make_unique<cv::Mat>(m_pRightBitmap->height, m_pRightBitmap->width, CV_8UC4,
                                            m_pRightBitmap->data, size_t(m_pRightBitmap->bytesPerRow));
    m_pLeftGray = std::make_unique<cv::Mat>();
    m_pRightGray = std::make_unique<cv::Mat>();
    cv::cvtColor(*m_pLeftMat, *m_pLeftGray, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(*m_pRightMat, *m_pRightGray, cv::COLOR_BGRA2GRAY);
    m_width = m_pLeftBitmap->width;
    m_height = m_pLeftBitmap->height;
}

// The matrices are headers over the Bitmaps' pixels: drop them first.
Detector::~Detector()
{
    m_pLeftGray.reset();
    m_pRightGray.reset();
    m_pLeftMat.reset();
    m_pRightMat.reset();
    m_pLeftBitmap.reset();
    m_pRightBitmap.reset();
}

void Detector::detect(int numberOfDisparities, int maxIters, cv::Mat& output,
                      const std::function<void(float)>& progress, cv::Mat* leftDisparity)
{
    // The caller supplies an 8-bit map of exactly the pair's size.
    CV_Assert(output.type() == CV_8UC1 && output.rows == m_height && output.cols == m_width);
    StereoGCParams params; // everything else automatic or at its default
    params.numberOfDisparities = numberOfDisparities;
    params.maxIters = maxIters;
    cv::Mat left, right;
    findStereoCorrespondenceGC(*m_pLeftGray, *m_pRightGray, left, right, params, progress);
    nearnessFromDisparity(left, output, numberOfDisparities);
    if (leftDisparity)
        *leftDisparity = left;
}

void deleteDetector(Detector* detector)
{
    delete detector;
}

void nearnessFromDisparity(const cv::Mat& leftDisparity, cv::Mat& output, int numberOfDisparities)
{
    CV_Assert(leftDisparity.type() == CV_16SC1 && numberOfDisparities > 0);
    // convertTo rounds to nearest and saturates, so the occlusion marker
    // (32767) lands on 0 like the background.
    leftDisparity.convertTo(output, CV_8U, -256.0 / numberOfDisparities, 0.0);
}

ContrastStretch contrastStretchFor(const cv::Mat& map)
{
    CV_Assert(map.type() == CV_8UC1 && !map.empty());
    int64_t histogram[256] = {};
    for (int y = 0; y < map.rows; ++y) {
        const uchar* row = map.ptr<uchar>(y);
        for (int x = 0; x < map.cols; ++x)
            ++histogram[row[x]];
    }
    const float total = float(int64_t(map.rows) * map.cols);
    // A level is chosen once the running count is above 10 percent of the pixels; the full count
    // always is, so both loops below always set their bound.
    auto exceedsTenPercent = [total](int64_t count) { return double(float(count) / total) * 100.0 > 10.0; };

    ContrastStretch s;
    int64_t count = 0;
    for (int v = 0; v < 256; ++v) {
        count += histogram[v];
        if (exceedsTenPercent(count)) {
            s.lo = v;
            break;
        }
    }
    count = 0;
    for (int v = 255; v >= 0; --v) {
        count += histogram[v];
        if (exceedsTenPercent(count)) {
            s.hi = v;
            break;
        }
    }
    // cut counts the levels outside lo..hi; above 230 the map is left unchanged. Example: lo = 20,
    // hi = 200 gives cut = 20 + 55 = 75.
    s.cut = s.lo + (255 - s.hi);
    s.applies = s.cut <= 230;
    for (int v = 0; v < 256; ++v)
        s.table[size_t(v)] = uint8_t(v);
    if (!s.applies || s.cut == 0)
        return s;

    // The levels left out, spread evenly over the range.
    bool skipped[256] = {};
    // Output level int((k + 1) / (cut + 1) * 256) is skipped for each k below cut; with cut = 3
    // these are 64, 128 and 192.
    for (int k = 0; k < s.cut; ++k)
        skipped[int(double(float(k + 1) / float(s.cut + 1)) * 256.0)] = true;
    for (int v = 0; v < s.lo; ++v)
        s.table[size_t(v)] = 0;
    int level = 0;
    // Levels lo..hi take the unskipped output levels in order from 0, held at 255 once it is
    // reached. With lo = 1, hi = 254 (skipping 85 and 170), inputs 1, 86 and 254 map to 0, 86 and
    // 255.
    for (int v = s.lo; v <= s.hi; ++v) {
        while (level < 255 && skipped[level])
            ++level;
        s.table[size_t(v)] = uint8_t(level);
        if (level < 255)
            ++level;
    }
    for (int v = s.hi + 1; v < 256; ++v)
        s.table[size_t(v)] = 255;
    return s;
}

void stretchContrast(cv::Mat& map)
{
    const ContrastStretch s = contrastStretchFor(map);
    if (!s.applies || s.cut == 0)
        return;
    // The matrix wraps the table's bytes without copying; LUT rewrites the map in place.
    const cv::Mat table(1, 256, CV_8U, const_cast<uint8_t*>(s.table.data()));
    cv::LUT(map, table, map);
}

int closingSteps(int columns)
{
    // Two percent of the width, truncated: 250 columns give 5 steps.
    return int(columns * 0.02);
}

int smoothingKernelSize(int closingSteps)
{
    // GaussianBlur needs an odd size: 5 stays 5, 4 becomes 5, 0 becomes 1.
    return closingSteps % 2 == 1 ? closingSteps : closingSteps + 1;
}

void runStereoDetection(AppData& doc, const StereoDetectionOptions& options)
{
    if (doc.m_rightThumb.isNull())
        return;
    // Any earlier detector goes before the preconditions are checked.
    doc.m_pDetector.reset();
    CV_Assert(doc.m_thumbWidth > 0 && doc.m_thumbHeight > 0 && doc.m_pDepthMap && !doc.m_pDepthMap->empty());

    // The right shot as the alignment screen shows it: top-left origin,
    // y down, through the user's shift; what it leaves uncovered stays 0.
    QImage aligned(doc.m_thumbWidth, doc.m_thumbHeight, QImage::Format_ARGB32);
    aligned.fill(0);
    {
        QPainter painter(&aligned);
        const AffineTransform& t = doc.m_rightTransform;
        painter.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty));
        doc.m_rightThumb.draw(painter, QRectF(0, 0, doc.m_rightThumb.width(), doc.m_rightThumb.height()), false);
    }
    // Owned by the document, with deleteDetector as its deleter.
    doc.m_pDetector = DetectorPtr(new Detector(doc.m_leftThumb, platform::Image(aligned)), &deleteDetector);

    doc.m_pDisparity = std::make_unique<cv::Mat>(doc.m_thumbHeight, doc.m_thumbWidth, CV_8UC1);
    cv::Mat& map = *doc.m_pDisparity;
    // 25 disparities and a single iteration, written into the document's disparity map.
    doc.m_pDetector->detect(25, 1, map, options.progress, options.leftDisparity);
    stretchContrast(map);

    // Closing fills small holes and cracks that the matching leaves; the
    // default border value of the morphology never wins at the edges.
    const int steps = closingSteps(map.cols);
    // Each pass uses the default 3x3 kernel; with 5 steps that is five dilations and then five
    // erosions.
    for (int i = 0; i < steps; ++i)
        cv::dilate(map, map, cv::Mat());
    for (int i = 0; i < steps; ++i)
        cv::erode(map, map, cv::Mat());
    const int k = smoothingKernelSize(steps);
    cv::GaussianBlur(map, map, cv::Size(k, k), 0, 0, cv::BORDER_DEFAULT);

    // Nearest-neighbour sampling keeps the levels unblended while the map takes the depth map's
    // size.
    cv::resize(map, *doc.m_pDepthMap, doc.m_pDepthMap->size(), 0, 0, cv::INTER_NEAREST);
}

void releaseStereoDetection(AppData& doc)
{
    // The depth map itself stays; only the detector and the intermediate disparity map go.
    doc.m_pDetector.reset();
    doc.m_pDisparity.reset();
}
