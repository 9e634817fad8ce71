// Working-image helpers: fitting, scaling, turning upright, the documents
// folder and the lookup of image resources.
#pragma once

#include "platform/Image.h"

#include <opencv2/core.hpp>

#include <QSize>
#include <QString>

#include <memory>

struct Bitmap;

// (w, h) with the longer side equal to limit, in proportion, truncated:
// height < width gives (limit, limit * height / width), else
// (limit * width / height, limit).
QSize fitLongestSide(int limit, int width, int height);

// The image drawn upright into w x h with high-quality interpolation; h = 0
// keeps the proportions. An upright image already of that size is returned
// as it is.
platform::Image scaleImage(const platform::Image& image, int w, int h = 0);

// The image with its orientation applied (scaled to its own size).
platform::Image uprightImage(const platform::Image& image);

// Writes image, upright, as JPEG at quality 1.0 without chroma subsampling
// under name in the documents folder, atomically. Returns the path, or an
// empty string (and error) on failure.
QString saveToDocuments(const platform::Image& image, const QString& name, QString* error = nullptr);
platform::Image loadFromDocuments(const QString& name, QString* error = nullptr);
// Decodes a JPEG that saveToDocuments wrote straight into a new owned
// 32-bit Bitmap (B, G, R, A; alpha 255), without the copy a platform image
// would cost. Null, with error, when the file is missing, damaged or too large.
std::unique_ptr<Bitmap> loadBitmapFromDocuments(const QString& name, QString* error = nullptr);

enum class GreyMapProblem { None, CannotRead, NotGrey };

// Reads a grey map (a depth map drawn or made elsewhere): a picture whose
// every pixel is grey, however it is stored (grey of 1, 2, 4, 8 or 16 bits,
// grey with alpha, a palette of greys, RGB with equal channels), upright, as
// CV_8UC1. 16-bit values are rounded to 8 bits; alpha is ignored. A picture
// with any coloured pixel is refused as NotGrey, detail naming the first
// such pixel; an unreadable one as CannotRead. On failure: an empty matrix.
cv::Mat readGreyMap(const QString& path, GreyMapProblem* problem = nullptr, QString* detail = nullptr);
cv::Mat greyMapValues(const platform::Image& image, QString* detail = nullptr);

// Path of an image resource, preferring the "@2x" variant on a
// high-resolution screen and the plain one otherwise, each falling back to
// the other; empty when neither exists.
QString imageResourcePath(const QString& name);
platform::Image imageResource(const QString& name);
