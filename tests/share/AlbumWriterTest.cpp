/*
 * Tests writePictureToAlbum, which saves a QImage as a JPEG in an album folder, names it from a
 * given time and can copy metadata from a source photo. Helpers build source photos with Exiv2:
 * EXIF, IPTC, XMP, an ICC profile and a thumbnail. After saving, readBack reopens the file and the
 * value helpers turn each lookup into a string. The tests check which metadata survives and that
 * orientation and size describe the new picture. They also check the timestamp names with numbered
 * suffixes, and that failures return an error, leave no file behind and are logged.
 */
#include "share/AlbumWriter.h"

#include "platform/JpegCodec.h"
#include "platform/SystemLog.h"

#include "tests/support/JpegFrame.h"
#include "tests/support/PortraitFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace {

// Red rises with x and green with y, so pixels differ across the picture; at width 64, x = 40
// gives red 40*255/64 = 159.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    return image;
}

// A stand-in ICC profile: a header whose first word is its own length and
// the "acsp" signature, as a reader checks them.
QByteArray iccProfile()
{
    // The length field is big-endian, so byte 3 alone holds 132, and offset 4 is the preferred-CMM
    // field. The 128-byte header is followed by a four-byte tag count.
    QByteArray profile(132, '\0');
    profile[3] = char(132);
    profile.replace(36, 4, "acsp");
    profile.replace(4, 4, "lcms");
    profile[131] = 0; // no tags
    return profile;
}

// An album photo as a phone stores it: taken turned (orientation 6), with
// camera, date, GPS, IPTC, XMP (with its own orientation and size), an ICC
// profile and a thumbnail of the original.
QString writeAlbumPhoto(const QString& path)
{
    const QImage pixels = gradient(40, 30);
    // The pixels are written first; Exiv2 then reopens the file and adds the metadata on top of
    // them.
    EXPECT_TRUE(platform::writeJpegFile(path, pixels, 90));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Lumen");
    exif["Exif.Image.Model"] = std::string("Lumen One");
    // Orientation 6 and the 4032x3024 size differ from the 40x30 pixels on purpose, so a copy that
    // fails to replace them is caught.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.ImageWidth"] = uint32_t(4032);
    exif["Exif.Image.ImageLength"] = uint32_t(3024);
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:17 10:21:33");
    exif["Exif.Photo.PixelXDimension"] = uint32_t(4032);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(3024);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    Exiv2::URationalValue latitude;
    // Degrees, minutes and seconds as rationals: 48, 51 and 2400/100 = 24.
    latitude.read("48/1 51/1 2400/100");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
    const QByteArray thumbnail = platform::encodeJpeg(gradient(8, 6), 80);
    // The Exif thumbnail is an 8x6 gradient of its own; the writer is expected to drop it.
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            long(thumbnail.size()));
    image->setExifData(exif);

    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Keywords"] = std::string("garden");
    iptc["Iptc.Application2.Caption"] = std::string("The plant on the table");
    image->setIptcData(iptc);

    Exiv2::XmpData xmp;
    xmp["Xmp.dc.title"] = std::string("lang=x-default Potted plant");
    xmp["Xmp.xmp.Rating"] = std::string("4");
    // XMP repeats orientation and size, so the writer has to rewrite them there as well as in
    // EXIF.
    xmp["Xmp.tiff.Orientation"] = std::string("6");
    xmp["Xmp.tiff.ImageWidth"] = std::string("4032");
    xmp["Xmp.tiff.ImageLength"] = std::string("3024");
    xmp["Xmp.exif.PixelXDimension"] = std::string("4032");
    xmp["Xmp.exif.PixelYDimension"] = std::string("3024");
    image->setXmpData(xmp);

    const QByteArray profile = iccProfile();
    Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(profile.constData()), long(profile.size()));
    image->setIccProfile(icc);
    // The file changes only here; the setters before only fill the image object.
    image->writeMetadata();
    return path;
}

// Copies of all four kinds of metadata, so the checks can run after the Exiv2 image is gone.
struct ReadBack {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    QByteArray icc;
};

ReadBack readBack(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    ReadBack r{image->exifData(), image->iptcData(), image->xmpData(), QByteArray()};
    if (image->iccProfileDefined())
        r.icc = QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_), image->iccProfile()->size_);
    return r;
}

template <typename Data, typename Key>
std::string value(const Data& data, const char* key)
{
    // A key type made from the string finds the first matching entry; a missing key gives "(none)"
    // instead of an empty string, so absence is visible in failure output.
    const auto it = data.findKey(Key(key));
    return it == data.end() ? std::string("(none)") : it->toString();
}

std::string exifValue(const ReadBack& r, const char* key)
{
    return value<Exiv2::ExifData, Exiv2::ExifKey>(r.exif, key);
}

std::string xmpValue(const ReadBack& r, const char* key)
{
    return value<Exiv2::XmpData, Exiv2::XmpKey>(r.xmp, key);
}

std::string iptcValue(const ReadBack& r, const char* key)
{
    return value<Exiv2::IptcData, Exiv2::IptcKey>(r.iptc, key);
}

QStringList everyFile(const QString& folder)
{
    // Hidden and system files are listed too, so a leftover temporary file would show up; names
    // are sorted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A fixed time, so the expected file name is IMG_20261213_060509.jpg, with date and time taken
// from it.
const QDateTime kWhen(QDate(2026, 12, 13), QTime(6, 5, 9));

} // namespace

TEST(AlbumWriterTest, AnAlbumPhotoKeepsItsMetadataWithOrientation1AndTheNewSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = writeAlbumPhoto(dir.filePath(QStringLiteral("IMG_0042.jpg")));
    const ReadBack original = readBack(source);
    // These preconditions prove the source really holds a thumbnail, the ICC profile and
    // orientation 6, so the later checks for their absence or change mean something.
    ASSERT_FALSE(exifValue(original, "Exif.Thumbnail.JPEGInterchangeFormat") == "(none)"); // the fixture holds one
    ASSERT_EQ(original.icc, iccProfile());
    ASSERT_EQ(exifValue(original, "Exif.Image.Orientation"), "6");
    {
        auto photo = Exiv2::ImageFactory::open(QFile::encodeName(source).toStdString());
        photo->readMetadata();
        // Exiv2 reports the Exif thumbnail as the source's single preview.
        ASSERT_EQ(Exiv2::PreviewManager(*photo).getPreviewProperties().size(), 1u);
    }

    const QString album = dir.filePath(QStringLiteral("album"));
    const QImage result = gradient(64, 48);
    // The album folder does not exist yet, and the save is still expected to succeed.
    const AlbumWriteResult saved = writePictureToAlbum(result, album, source, kWhen);
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    EXPECT_TRUE(saved.metadataCopied);
    EXPECT_EQ(saved.path, album + QStringLiteral("/IMG_20261213_060509.jpg"));

    const ReadBack r = readBack(saved.path);
    // The result is upright and of its own size.
    EXPECT_EQ(exifValue(r, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(exifValue(r, "Exif.Photo.PixelXDimension"), "64");
    EXPECT_EQ(exifValue(r, "Exif.Photo.PixelYDimension"), "48");
    EXPECT_EQ(exifValue(r, "Exif.Image.ImageWidth"), "64");
    EXPECT_EQ(exifValue(r, "Exif.Image.ImageLength"), "48");
    EXPECT_EQ(xmpValue(r, "Xmp.tiff.Orientation"), "1");
    EXPECT_EQ(xmpValue(r, "Xmp.exif.PixelXDimension"), "64");
    EXPECT_EQ(xmpValue(r, "Xmp.exif.PixelYDimension"), "48");
    EXPECT_EQ(xmpValue(r, "Xmp.tiff.ImageWidth"), "64");
    EXPECT_EQ(xmpValue(r, "Xmp.tiff.ImageLength"), "48");
    // Everything else is the photo's.
    for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal",
                            "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude"})
        EXPECT_EQ(exifValue(r, key), exifValue(original, key)) << key;
    // A literal value as well as equality, since two "(none)" values would also be equal.
    EXPECT_EQ(exifValue(r, "Exif.GPSInfo.GPSLatitude"), "48/1 51/1 2400/100");
    EXPECT_EQ(iptcValue(r, "Iptc.Application2.Keywords"), "garden");
    EXPECT_EQ(iptcValue(r, "Iptc.Application2.Caption"), "The plant on the table");
    EXPECT_EQ(xmpValue(r, "Xmp.dc.title"), xmpValue(original, "Xmp.dc.title"));
    EXPECT_EQ(xmpValue(r, "Xmp.xmp.Rating"), "4");
    EXPECT_EQ(r.icc, iccProfile());
    // No thumbnail of the unblurred original.
    for (const auto& datum : r.exif)
        EXPECT_NE(datum.groupName(), "Thumbnail") << datum.key();
    // Copying the thumbnail yields zero bytes when none is left.
    EXPECT_EQ(Exiv2::ExifThumbC(r.exif).copy().size_, 0);
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(saved.path).toStdString());
    file->readMetadata();
    EXPECT_TRUE(Exiv2::PreviewManager(*file).getPreviewProperties().empty());

    // The picture itself: the result's size, at quality 95 close to it.
    QFile saved444(saved.path);
    ASSERT_TRUE(saved444.open(QIODevice::ReadOnly));
    // The test-support helper reports the JPEG's sampling factors, one group per component.
    EXPECT_EQ(testsupport::jpegSamplingFactors(saved444.readAll()), "11 11 11");
    const QImage decoded = platform::readJpegFile(saved.path);
    ASSERT_EQ(decoded.size(), result.size());
    // At (40, 30) red is 159 in the original; after JPEG at quality 95 it may differ by at most 4.
    EXPECT_NEAR(qRed(decoded.pixel(40, 30)), qRed(result.pixel(40, 30)), 4);
    // Only the finished file is in the album.
    EXPECT_EQ(everyFile(album), QStringList{QStringLiteral("IMG_20261213_060509.jpg")});
}

// A portrait photo's depth map (and the unblurred original) belong to that
// photo: the blurred result must not claim them, nor extended XMP it lacks.
TEST(AlbumWriterTest, APortraitPhotosDepthIsNotCopied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fixtures::PortraitOptions portrait;
    // Width and height, and depth width and height, are exchanged, so the dynamic-depth source is
    // built the other way round.
    std::swap(portrait.width, portrait.height);
    std::swap(portrait.depthWidth, portrait.depthHeight);
    const struct {
        const char* name;
        QByteArray bytes;
    } sources[] = {
        {"gdepth.jpg", fixtures::gdepthJpeg({}, false)},
        {"gdepth-extended.jpg", fixtures::gdepthJpeg({}, true)},
        {"dynamic-depth.jpg", fixtures::dynamicDepthJpeg(portrait)},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        QString path = dir.filePath(QString::fromLatin1(source.name));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(source.bytes);
        }
        // The source's other XMP is kept.
        {
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
            image->readMetadata();
            Exiv2::XmpData xmp = image->xmpData();
            ASSERT_FALSE(xmp.empty());
            // A rating added to each source shows that ordinary XMP still comes through while the
            // depth groups are removed.
            xmp["Xmp.xmp.Rating"] = std::string("5");
            image->setXmpData(xmp);
            image->writeMetadata();
        }
        const AlbumWriteResult saved =
            writePictureToAlbum(gradient(24, 32), dir.filePath(QStringLiteral("album")), path, kWhen);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        EXPECT_TRUE(saved.metadataCopied);
        const ReadBack r = readBack(saved.path);
        EXPECT_EQ(xmpValue(r, "Xmp.xmp.Rating"), "5");
        // No GDepth, GImage or Device entry, and no extended-XMP marker, may reach the result.
        for (const auto& datum : r.xmp)
            EXPECT_TRUE(datum.groupName() != "GDepth" && datum.groupName() != "GImage" &&
                        datum.groupName() != "Device" && datum.key() != "Xmp.xmpNote.HasExtendedXMP")
                << datum.key();
        QFile file(saved.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A raw byte search also catches namespace declarations that no longer hold any entry and
        // so never show up when iterating.
        EXPECT_FALSE(bytes.contains("ns.google.com/photos")) << "no namespace declaration is left";
        EXPECT_FALSE(bytes.contains("HasExtendedXMP"));
    }
}

TEST(AlbumWriterTest, WithoutASourceNoMetadataIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty source path means no metadata at all; the folder already exists.
    const AlbumWriteResult saved = writePictureToAlbum(gradient(20, 10), dir.path(), QString(), kWhen);
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
    EXPECT_FALSE(saved.metadataCopied);
    const ReadBack r = readBack(saved.path);
    EXPECT_TRUE(r.exif.empty());
    EXPECT_TRUE(r.iptc.empty());
    EXPECT_TRUE(r.xmp.empty());
    EXPECT_TRUE(r.icc.isEmpty());
}

// The album photo deleted meanwhile, or a file whose metadata cannot be
// read: the picture is saved all the same, and the log says why.
TEST(AlbumWriterTest, UnreadableSourceMetadataSavesThePictureAndLogsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();

    // Two sources: a missing file, and a text file that has a .jpg name.
    for (const QString& source : {dir.filePath(QStringLiteral("deleted.jpg")), text.fileName()}) {
        std::string logged;
        // The previous sink is returned and put back right after the call, so later logging is
        // unaffected; lines are appended to logged by reference.
        const auto old = platform::setSystemLogSink([&](const std::string& line) { logged += line; });
        const AlbumWriteResult saved =
            writePictureToAlbum(gradient(20, 10), dir.filePath(QStringLiteral("album")), source, kWhen);
        platform::setSystemLogSink(old);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        EXPECT_FALSE(saved.metadataCopied);
        EXPECT_EQ(platform::readJpegFile(saved.path).size(), QSize(20, 10));
        EXPECT_TRUE(readBack(saved.path).exif.empty());
        EXPECT_NE(logged.find("without the metadata"), std::string::npos) << logged;
        // The log line has to name the source path in its file-system encoding.
        EXPECT_NE(logged.find(QFile::encodeName(source).toStdString()), std::string::npos) << logged;
    }
}

TEST(AlbumWriterTest, SavesWithinOneSecondGetNewNamesInTheirOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        // Three saves at the same second; widths 10, 11 and 12 show later which picture ended up
        // in which file.
        const AlbumWriteResult saved = writePictureToAlbum(gradient(10 + i, 10), dir.path(), QString(), kWhen);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        paths << QFileInfo(saved.path).fileName();
    }
    EXPECT_EQ(paths,
              (QStringList{QStringLiteral("IMG_20261213_060509.jpg"), QStringLiteral("IMG_20261213_060509_001.jpg"),
                           QStringLiteral("IMG_20261213_060509_002.jpg")}));
    QStringList sorted = paths;
    // Sorting must not change the order: IMG_20261213_060509.jpg sorts before
    // IMG_20261213_060509_001.jpg because '.' comes before '_'.
    sorted.sort();
    EXPECT_EQ(sorted, paths);
    // The next second sorts after all of them.
    const AlbumWriteResult later = writePictureToAlbum(gradient(9, 9), dir.path(), QString(), kWhen.addSecs(1));
    // IMG_20261213_060510.jpg sorts after IMG_20261213_060509_002.jpg because '1' beats '0' at the
    // first differing character.
    EXPECT_GT(QFileInfo(later.path).fileName(), paths.last());
    // No file was replaced: each still holds its own picture.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(platform::readJpegFile(dir.filePath(paths[i])).width(), 10 + i);
    // Exactly four files, so no save replaced another or left anything else behind.
    EXPECT_EQ(everyFile(dir.path()).size(), 4);
}

TEST(AlbumWriterTest, AFailedWriteIsAnErrorAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Tests run as root, so a read-only mode stops nothing: a folder under a
    // file cannot be made, and nothing can be made in /proc.
    for (const QString& folder : {file.fileName() + QStringLiteral("/album"), QStringLiteral("/proc/self")}) {
        // Neither folder can hold files; each must give an error naming the folder, with an empty
        // path.
        const AlbumWriteResult saved = writePictureToAlbum(gradient(20, 10), folder, QString(), kWhen);
        EXPECT_FALSE(saved.ok()) << folder.toStdString();
        EXPECT_TRUE(saved.path.isEmpty());
        EXPECT_TRUE(saved.error.contains(folder)) << saved.error.toStdString();
    }
    // A null image is also a failure.
    EXPECT_FALSE(writePictureToAlbum(QImage(), dir.path(), QString(), kWhen).ok());

    // A disk that fills up in the middle of the picture: the file size limit
    // makes the write fail part-way, as a full disk does.
    const QString album = dir.filePath(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(album));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that going past the size limit makes the write fail with an error
    // instead of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // A 400x300 picture is meant to go past 2000 bytes, so the limit cuts it off part-way.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const AlbumWriteResult saved = writePictureToAlbum(gradient(400, 300), album, QString(), kWhen);
    // The limit and handler are put back straight after the save, before any check, so later
    // writes in the process are not limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error.contains(QLatin1String("cannot write the picture"))) << saved.error.toStdString();
    // The failed save leaves neither a partial picture nor any temporary file in the album.
    EXPECT_EQ(everyFile(album), QStringList());
}
