/*
 * Checks and decodes a chosen photo, reporting a PhotoProblem with a one-line reason. readPhoto
 * checks the file and reads it once. decodePhoto then checks the format, the structure and the
 * header's size before decoding, and checks the decoded size again. checkPhotoSize holds the size
 * rules, and photoProblemKey turns a problem into an alert key.
 */
#include "app/PhotoReader.h"

#include "app/ImageHelpers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

PhotoProblem checkPhotoSize(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return PhotoProblem::TooSmall;
    // The area is multiplied in 64 bits so two large int sides can't overflow: 50000 x 50000 is
    // 2.5e9, past the range of int.
    if (qint64(size.width()) * size.height() > kMaxPhotoPixels || std::max(size.width(), size.height()) > kMaxPhotoSide)
        return PhotoProblem::TooLarge;
    const QSize working = fitLongestSide(400, size.width(), size.height());
    // A very elongated picture fails here, for instance 10000 x 5, whose shorter side would scale
    // to 0.2 pixel.
    if (working.width() < 1 || working.height() < 1)
        return PhotoProblem::TooSmall;
    return PhotoProblem::None;
}

platform::Image readPhoto(const QString& path, PhotoProblem* problem, QString* detail)
{
    // Out-parameters are filled only when given; either way the null image is the failure signal.
    auto fail = [&](PhotoProblem p, const QString& reason) {
        if (problem)
            *problem = p;
        if (detail)
            *detail = reason;
        return platform::Image();
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(PhotoProblem::CannotRead, QStringLiteral("no such file"));
    if (!info.isFile() || !info.isReadable())
        return fail(PhotoProblem::CannotRead, QStringLiteral("the file cannot be read"));
    // Read once: what is checked is what is decoded.
    QByteArray bytes;
    QString error;
    if (!platform::readImageFile(path, bytes, &error))
        return fail(PhotoProblem::CannotRead, error);
    return decodePhoto(bytes, problem, detail);
}

platform::Image decodePhoto(const QByteArray& bytes, PhotoProblem* problem, QString* detail)
{
    auto fail = [&](PhotoProblem p, const QString& reason) {
        if (problem)
            *problem = p;
        if (detail)
            *detail = reason;
        return platform::Image();
    };
    // Over the platform limit, the reason is the platform's own message. Otherwise, as for
    // TooSmall, it is the plain pixel size.
    auto sizeReason = [](const QSize& size) {
        const QString overLimit = platform::checkImageSize(size);
        return overLimit.isEmpty()
                   ? QStringLiteral("the picture is %1 x %2 pixels").arg(size.width()).arg(size.height())
                   : overLimit;
    };
    {
        // The buffer and reader live only in this block and are released before the full decode.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (!reader.canRead())
            return fail(PhotoProblem::NotAnImage, QStringLiteral("the file is not a picture"));
        // Reading the header goes through the decoder: the structure first.
        const QString damage = platform::checkImageStructure(bytes);
        if (!damage.isEmpty())
            return fail(PhotoProblem::Damaged, damage);
        const QSize stored = reader.size();
        // A format whose header gives no size is decoded anyway, and the result's size is checked
        // below.
        if (stored.isValid()) {
            const PhotoProblem p = checkPhotoSize(stored);
            if (p != PhotoProblem::None)
                return fail(p, sizeReason(stored));
        }
    }
    QString error;
    platform::Image image = platform::Image::fromData(bytes, &error);
    if (image.isNull())
        return fail(PhotoProblem::Damaged, error);
    const PhotoProblem p = checkPhotoSize(image.size());
    if (p != PhotoProblem::None)
        return fail(p, sizeReason(image.size()));
    // On success, detail is left as it was.
    if (problem)
        *problem = PhotoProblem::None;
    return image;
}

QString photoProblemKey(PhotoProblem problem)
{
    switch (problem) {
    case PhotoProblem::None: return QString();
    case PhotoProblem::CannotRead: return QStringLiteral("PHOTO_CANNOT_READ");
    case PhotoProblem::NotAnImage: return QStringLiteral("PHOTO_NOT_AN_IMAGE");
    case PhotoProblem::Damaged: return QStringLiteral("PHOTO_DAMAGED");
    case PhotoProblem::TooLarge: return QStringLiteral("PHOTO_TOO_LARGE");
    case PhotoProblem::TooSmall: return QStringLiteral("PHOTO_TOO_SMALL");
    }
    return QString();
}
