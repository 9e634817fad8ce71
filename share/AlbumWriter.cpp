/*
 * Turns a finished picture into a new JPEG file in the album folder. The image is first encoded,
 * and when a source path is given, withSourceMetadata copies the source's EXIF, IPTC, XMP and ICC
 * profile onto the encoded bytes in memory. adjustForResult and isPortraitDepth rewrite or drop
 * the entries that describe the source rather than the result. writePictureToAlbum then writes the
 * bytes to a temporary file, forces them to disk, and gives them the first free timestamped name.
 * A metadata failure only drops the metadata; every other failure returns an AlbumWriteResult
 * whose empty path makes ok() false.
 */
#include "share/AlbumWriter.h"

#include "platform/JpegCodec.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// Only error is set; path stays empty, so ok() is false and metadataCopied keeps its default of
// false.
AlbumWriteResult failure(const QString& reason)
{
    AlbumWriteResult result;
    result.error = reason;
    return result;
}

// The XMP toolkit must be set up once before any thread uses it.
void initialiseXmp()
{
    // call_once runs initialize exactly once, even when two threads save at the same moment; later
    // callers wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::XmpParser::initialize(); });
}

bool hasKey(const Exiv2::ExifData& exif, const char* key)
{
    return exif.findKey(Exiv2::ExifKey(key)) != exif.end();
}

bool hasKey(const Exiv2::XmpData& xmp, const char* key)
{
    return xmp.findKey(Exiv2::XmpKey(key)) != xmp.end();
}

// A portrait photo's depth map, the unblurred original beside it and the
// pointer to the extended XMP that held them describe the source photo: the
// blurred result no longer matches them (and carries no extended XMP).
bool isPortraitDepth(const Exiv2::Xmpdatum& datum)
{
    // This marker is not in a depth namespace, so it is matched by its full key.
    if (datum.key() == "Xmp.xmpNote.HasExtendedXMP")
        return true;
    std::string uri;
    // Looking up the namespace of an unregistered prefix throws; such an entry is kept, not
    // removed.
    try {
        uri = Exiv2::XmpProperties::ns(datum.groupName());
    } catch (const std::exception&) {
        return false;
    }
    for (const char* depth : {"http://ns.google.com/photos/1.0/depthmap/", "http://ns.google.com/photos/1.0/image/",
                              "http://ns.google.com/photos/dd/1.0/"})
        if (uri.rfind(depth, 0) == 0)
            return true;
    return false;
}

void adjustForResult(Exiv2::ExifData& exif, Exiv2::XmpData& xmp, QSize size)
{
    const auto width = uint32_t(size.width()), height = uint32_t(size.height());
    // The thumbnail is the original, unblurred: it must not survive.
    Exiv2::ExifThumb(exif).erase();
    // operator[] adds a missing key, so a source with no EXIF at all stays without EXIF instead of
    // gaining a partial block.
    if (!exif.empty()) {
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Photo.PixelXDimension"] = width;
        exif["Exif.Photo.PixelYDimension"] = height;
        // Width and length are only overwritten, never added, since not every source carries them.
        if (hasKey(exif, "Exif.Image.ImageWidth"))
            exif["Exif.Image.ImageWidth"] = width;
        if (hasKey(exif, "Exif.Image.ImageLength"))
            exif["Exif.Image.ImageLength"] = height;
    }

    // erase returns the next element, so the iterator only advances when nothing was removed.
    for (auto it = xmp.begin(); it != xmp.end();) {
        // The prefix test catches the whole thumbnail array, item fields included, not only its
        // top-level key.
        if (it->key().rfind("Xmp.xmp.Thumbnails", 0) == 0 || isPortraitDepth(*it))
            it = xmp.erase(it);
        else
            ++it;
    }
    // As with EXIF, XMP values are only set when the source had XMP that survived the removals.
    if (!xmp.empty()) {
        xmp["Xmp.tiff.Orientation"] = std::string("1");
        xmp["Xmp.exif.PixelXDimension"] = std::to_string(width);
        xmp["Xmp.exif.PixelYDimension"] = std::to_string(height);
        if (hasKey(xmp, "Xmp.tiff.ImageWidth"))
            xmp["Xmp.tiff.ImageWidth"] = std::to_string(width);
        if (hasKey(xmp, "Xmp.tiff.ImageLength"))
            xmp["Xmp.tiff.ImageLength"] = std::to_string(height);
    }
}

QString stem(const QDateTime& when)
{
    return QStringLiteral("IMG_") + when.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

} // namespace

QByteArray withSourceMetadata(const QByteArray& jpeg, QSize pictureSize, const QString& sourcePath, QString* error)
{
    initialiseXmp();
    try {
        Exiv2::Image::AutoPtr source = Exiv2::ImageFactory::open(QFile::encodeName(sourcePath).toStdString(), false);
        source->readMetadata();
        Exiv2::ExifData exif = source->exifData();
        Exiv2::XmpData xmp = source->xmpData();
        adjustForResult(exif, xmp, pictureSize);

        // The target is opened on the encoded bytes in memory, so writeMetadata changes that
        // memory copy and never a file.
        Exiv2::Image::AutoPtr target =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
        target->setExifData(exif);
        target->setIptcData(source->iptcData());
        target->setXmpData(xmp);
        if (source->iccProfileDefined()) {
            Exiv2::DataBuf profile(source->iccProfile()->pData_, source->iccProfile()->size_);
            target->setIccProfile(profile, true);
        }
        target->writeMetadata();

        Exiv2::BasicIo& io = target->io();
        // writeMetadata leaves the memory io closed, so it is reopened to read the rewritten JPEG
        // whole.
        if (io.open() != 0)
            throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, "memory");
        const Exiv2::DataBuf written = io.read(io.size());
        io.close();
        return QByteArray(reinterpret_cast<const char*>(written.pData_), qsizetype(written.size_));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    return QByteArray();
}

AlbumWriteResult writePictureToAlbum(const QImage& picture, const QString& folder, const QString& sourcePath,
                                     const QDateTime& when)
{
    if (picture.isNull())
        return failure(QStringLiteral("there is no picture to save"));
    QString reason;
    // An empty result means encoding failed; reason then holds the encoder's explanation.
    const QByteArray plain = platform::encodeJpeg(picture, kAlbumJpegQuality, &reason);
    if (plain.isEmpty())
        return failure(reason);

    // bytes starts as the plain JPEG, so any metadata failure below still leaves a picture to
    // save.
    QByteArray bytes = plain;
    bool metadataCopied = false;
    if (!sourcePath.isEmpty()) {
        const QByteArray withMetadata = withSourceMetadata(plain, picture.size(), sourcePath, &reason);
        if (withMetadata.isEmpty()) {
            // The picture matters more than its metadata.
            platform::systemLog("album: saving without the metadata of %s: %s",
                                QFile::encodeName(sourcePath).constData(), reason.toLocal8Bit().constData());
        } else {
            bytes = withMetadata;
            metadataCopied = true;
        }
    }

    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("cannot make the album folder %1").arg(folder));
    // Hidden and without the picture's extension, so that nothing takes an
    // unfinished file for a photo.
    QTemporaryFile temporary(folder + QStringLiteral("/.saving-XXXXXX"));
    if (!temporary.open())
        return failure(
            QStringLiteral("cannot write into the album folder %1: %2").arg(folder, temporary.errorString()));
    // A short write or failed flush is caught before fsync, which only sees data that Qt has
    // handed to the system.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return failure(QStringLiteral("cannot write the picture into %1: %2").arg(folder, temporary.errorString()));
    // fsync makes the bytes durable before any picture name points at them, so a crash cannot
    // leave a named but empty file.
    if (::fsync(temporary.handle()) != 0)
        return failure(QStringLiteral("cannot write the picture into %1: %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());

    // n = 0 gives the bare stem; n = 7 gives stem_007.jpg, because the number is padded to three
    // digits with zeros.
    for (int n = 0; n < 1000; ++n) {
        const QString name = n == 0 ? stem(when) + QStringLiteral(".jpg")
                                    : QStringLiteral("%1_%2.jpg").arg(stem(when)).arg(n, 3, 10, QLatin1Char('0'));
        const QString path = folder + QLatin1Char('/') + name;
        // This check only skips names already taken; link below still guards against a name taken
        // in the meantime.
        if (QFileInfo::exists(path))
            continue;
        // A hard link gives the finished file its name in one step and fails
        // when the name is taken meanwhile; the temporary name goes with the
        // temporary file. Where links are not supported, a rename that
        // never replaces.
        int linked = ::link(temporaryName.constData(), QFile::encodeName(path).constData());
        // EEXIST means another writer took this name after the exists check, so the next number is
        // tried.
        if (linked != 0 && errno == EEXIST)
            continue;
        if (linked != 0) {
            // The link's errno is kept now, because the rename below may overwrite errno; the
            // failure message reports why the link failed.
            const QString linkError = QString::fromLocal8Bit(std::strerror(errno));
            if (!temporary.rename(path))
                return failure(QStringLiteral("cannot name the picture %1: %2").arg(path, linkError));
            // The renamed file is the picture itself, so it must not be deleted when the
            // QTemporaryFile goes out of scope.
            temporary.setAutoRemove(false);
        }
        // After a successful link, the QTemporaryFile still auto-removes its own name on
        // destruction, leaving only the picture's name.
        AlbumWriteResult result;
        result.path = path;
        result.metadataCopied = metadataCopied;
        return result;
    }
    // All 1000 names for this second, the bare stem and _001 to _999, were taken.
    return failure(QStringLiteral("too many pictures saved within one second in %1").arg(folder));
}
