// Reading a photo the user chose, before anything of it is kept: refuses a
// file that is no picture, a damaged or truncated one, one too large to edit
// in memory and one too narrow to give a working image.
#pragma once

#include "platform/Image.h"
#include "platform/ImageGuard.h"

#include <QSize>
#include <QString>

enum class PhotoProblem { None, CannotRead, NotAnImage, Damaged, TooLarge, TooSmall };

// The largest photo taken in: what the program decodes at all (see
// platform/ImageGuard.h for how the figure follows from the memory the
// pipeline needs).
inline constexpr qint64 kMaxPhotoPixels = platform::kMaxImagePixels;
inline constexpr int kMaxPhotoSide = platform::kMaxImageSide;

// The problem a photo of this upright size has: TooLarge above the limits,
// TooSmall when its working image (longer side 400) would be less than one
// pixel wide or high.
PhotoProblem checkPhotoSize(const QSize& size);

// Reads the photo at path (EXIF orientation kept). The file's structure and
// the size in its header are checked before it is decoded, so a damaged or
// huge picture costs no memory. On failure: a null image, problem set and
// detail a one-line reason (for TooLarge: the size and the limit).
platform::Image readPhoto(const QString& path, PhotoProblem* problem, QString* detail = nullptr);
// The same checks and decoding for a file already read into bytes.
platform::Image decodePhoto(const QByteArray& bytes, PhotoProblem* problem, QString* detail = nullptr);

// The string-table key of the alert message for a problem ("" for None).
QString photoProblemKey(PhotoProblem problem);
