// The photo album's file for a saved result: a JPEG at quality 95 without
// chroma subsampling, under a new name, written whole or not at all, with
// the metadata of the album photo the document came from.
//
// Name: "IMG_yyyyMMdd_HHmmss.jpg" from the local time of the save, then
// "IMG_yyyyMMdd_HHmmss_001.jpg", "_002" and so on for further saves within
// that second, so that names sort in the order of saving. An existing file
// is never replaced.
//
// Atomic: the picture, metadata included, is written to an unnamed (or
// hidden) temporary file in the album folder, flushed to the disk and only
// then given its name. A failed or interrupted write leaves no file under a
// picture's name.
//
// Metadata, only when a source file is given (the document came from the
// album; a camera photo or a stereo pair has none): the source's EXIF, IPTC
// and XMP and its ICC colour profile, with
// - orientation 1 (EXIF and XMP tiff:Orientation), since the result is upright;
// - EXIF PixelXDimension/PixelYDimension and XMP exif:PixelXDimension/
//   PixelYDimension set to the result's size, and so are EXIF ImageWidth/
//   ImageLength and XMP tiff:ImageWidth/ImageLength where the source has them;
// - the EXIF thumbnail (IFD1) and XMP thumbnails removed: they show the
//   unblurred original in every file browser;
// - a portrait photo's depth map removed (the GDepth, GImage and Dynamic
//   Depth namespaces and xmpNote:HasExtendedXMP): the result no longer
//   matches it.
// When the metadata cannot be read or written, the picture is saved without
// it and the system log says why.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

inline constexpr int kAlbumJpegQuality = 95;

struct AlbumWriteResult {
    // The new file; empty when nothing was written.
    QString path;
    // Why nothing was written (one line, for the log); empty on success.
    QString error;
    // The source's metadata is in the file.
    bool metadataCopied = false;

    bool ok() const { return !path.isEmpty(); }
};

// The alert's message key when an album write fails (title "ERROR").
inline constexpr char kSaveFailedMessageKey[] = "SAVE_FAILED";

// Writes picture (QImage::Format_ARGB32 or RGB32: B, G, R, A bytes; alpha
// ignored) into folder, which is made when missing. sourcePath is the album
// photo the document came from, or empty. when names the file.
AlbumWriteResult writePictureToAlbum(const QImage& picture, const QString& folder, const QString& sourcePath,
                                     const QDateTime& when = QDateTime::currentDateTime());

// The JPEG bytes of picture carrying the metadata of the JPEG or other
// picture file at sourcePath, adjusted as above. Empty, with error, when the
// source's metadata cannot be read or written.
QByteArray withSourceMetadata(const QByteArray& jpeg, QSize pictureSize, const QString& sourcePath,
                              QString* error = nullptr);
