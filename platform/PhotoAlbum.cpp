/*
 * Saves JPEG bytes as new, uniquely named files in an album folder and lists the JPEG files found
 * there. The folder is a user default when one is set; otherwise it is a subfolder of the writable
 * pictures location, or of the Pictures folder under home. writeImageToSavedPhotosAlbum encodes an
 * Image and passes the bytes to writeJpegDataToSavedPhotosAlbum. That function creates the folder
 * and writes a fresh file. Both return the new path, or an empty string with a message in error
 * when error is given.
 */
#include "platform/PhotoAlbum.h"

#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace platform {

QString photoAlbumFolder()
{
    // A non-empty user default wins as it stands, and its existence is not checked here; the
    // writer's mkpath creates it when needed.
    const QString chosen = UserDefaults::stringForKey(QString::fromLatin1(kPhotoAlbumFolderKey));
    if (!chosen.isEmpty())
        return chosen;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures + QStringLiteral("/Nimbalight");
}

QString writeJpegDataToSavedPhotosAlbum(const QByteArray& jpeg, QString* error)
{
    if (jpeg.isEmpty()) {
        if (error)
            *error = QStringLiteral("there is no picture to write");
        return QString();
    }
    const QString folder = photoAlbumFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the album folder %1").arg(folder);
        return QString();
    }
    // Named by time, with a counter for several photos within one
    // millisecond; an existing file is never touched.
    const QString stem =
        QStringLiteral("IMG_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"));
    // Tries up to 1000 names: stem.jpg, then stem_1.jpg through stem_999.jpg. Three photos taken
    // in one millisecond get the plain name, then _1, then _2.
    for (int n = 0; n < 1000; ++n) {
        const QString name = n == 0 ? stem + QStringLiteral(".jpg") : QStringLiteral("%1_%2.jpg").arg(stem).arg(n);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        // NewOnly refuses an existing file atomically.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a name that is already taken moves on to the next counter; any other open
            // failure ends the save with Qt's message.
            if (file.exists())
                continue;
            if (error)
                *error = file.errorString();
            return QString();
        }
        // A short write or a failed flush removes the partial file, so no truncated JPEG stays in
        // the album; the file is closed before it is removed.
        if (file.write(jpeg) != jpeg.size() || !file.flush()) {
            if (error)
                *error = file.errorString();
            file.close();
            file.remove();
            return QString();
        }
        file.close();
        return path;
    }
    if (error)
        *error = QStringLiteral("too many photos with the same time in %1").arg(folder);
    return QString();
}

QString writeImageToSavedPhotosAlbum(const Image& image, QString* error)
{
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("there is no picture to write");
        return QString();
    }
    const QByteArray jpeg = image.jpegData(1.0);
    // An encoding that yields no bytes gets its own message, apart from a null image.
    if (jpeg.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot encode the picture");
        return QString();
    }
    return writeJpegDataToSavedPhotosAlbum(jpeg, error);
}

QStringList savedPhotos()
{
    QDir dir(photoAlbumFolder());
    QStringList paths;
    // Only plain files matching the pattern are listed, sorted by name; a missing folder yields an
    // empty list.
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

} // namespace platform
