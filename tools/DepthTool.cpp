/*
 * Runs the depth command: it checks the arguments, then either writes the depth map a portrait
 * photo carries or matches a stereo pair the way the application does. For a pair, runDepth reads
 * both shots and loads them into an AppData document kept in a temporary documents folder. It then
 * remakes the thumbnails at the requested width, sets the right shot's shift, and runs the stereo
 * detection behind a terminal progress bar. Every output goes through a QSaveFile opened before
 * any work, so a failure cancels it and leaves any older file in place.
 */
#include "tools/DepthTool.h"

#include "app/AppData.h"
#include "app/ImageHelpers.h"
#include "app/PhotoIntake.h"
#include "app/PortraitReader.h"
#include "platform/DocumentsFolder.h"
#include "platform/Image.h"
#include "platform/StringTable.h"
#include "platform/TerminalProgressDisplay.h"
#include "stereo/Detector.h"
#include "stereo/StereoMatcherGC.h"
#include "tools/CommandLine.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// These are the limits for --dx/--dy and for --thumb-width; the thumbnail limits also fill the
// usage text.
constexpr int kShiftLimit = 100000;
constexpr int kMinThumbWidth = 8, kMaxThumbWidth = 1000;

// Only the suffix is checked, without regard to case, so "map.PNG" passes; the bytes are always
// written as PNG.
bool isPng(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("png");
}

int failure(const QString& message)
{
    // Returns 1, the exit status for an input or output failure, so callers can return it
    // directly.
    std::fprintf(stderr, "nimbalight-depth: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// The thumbnail height a photo gets at width thumbWidth, as scaling keeps
// the proportions (truncated).
int thumbHeightFor(const QSize& size, int thumbWidth)
{
    // Example: a 4000 x 3000 size at width 250 gives 250 * 3000 / 4000 = 187.5, truncated to 187.
    // The 64-bit product keeps large sizes from overflowing. A zero width gives 0, which callers
    // treat as too narrow.
    return size.width() > 0 ? int(int64_t(thumbWidth) * size.height() / size.width()) : 0;
}

bool writePng(QSaveFile& file, const QImage& image, QString& error)
{
    // The encoder is named explicitly, so the file's suffix does not matter; the writer's message
    // is handed back for the caller's failure line.
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        error = writer.errorString();
        return false;
    }
    return true;
}

// The raw left map for people: the disparity magnitude (0 to 24), 65535
// where the pixel has no match.
QImage disparityImage(const cv::Mat& left)
{
    QImage image(left.cols, left.rows, QImage::Format_Grayscale16);
    for (int y = 0; y < left.rows; ++y) {
        const int16_t* in = left.ptr<int16_t>(y);
        auto* out = reinterpret_cast<quint16*>(image.scanLine(y));
        // Matched pixels hold a non-positive disparity, so negating gives the magnitude: -7
        // becomes 7.
        for (int x = 0; x < left.cols; ++x)
            out[x] = in[x] == kStereoOccluded ? quint16(65535) : quint16(-in[x]);
    }
    return image;
}

} // namespace

QString depthUsage()
{
    // Both the %1 width and the default come from 250, the default thumbWidth in DepthOptions; the
    // arg calls fill %1 to %3 in order.
    return QStringLiteral(
               "Usage: nimbalight-depth [options] LEFT RIGHT OUTPUT\n"
               "       nimbalight-depth --extract PHOTO OUTPUT\n"
               "Matches a stereo pair into a depth map as the application does after the pair is aligned:\n"
               "both shots become thumbnails %1 pixels wide, the right one is shifted by the alignment,\n"
               "and the graph-cut matching (25 disparities, one pass) gives nearer things brighter values.\n"
               "\n"
               "  LEFT, RIGHT           the two shots (any format Qt reads; EXIF orientation applied);\n"
               "                        in the right shot the scene lies further left\n"
               "  OUTPUT                .png: the 8-bit grey depth map (255 near, 0 far), at the depth-map\n"
               "                        size the application gives LEFT (twice the 400-pixel working width)\n"
               "  --dx N, --dy N        shift the right shot by N thumbnail pixels (right, down; default 0)\n"
               "  --disparity FILE      also write the matcher's left disparity map as a 16-bit grey .png:\n"
               "                        the disparity in thumbnail pixels (0 to 24), 65535 where unmatched\n"
               "  --thumb-width N       thumbnail width, %2 to %3 (default 250)\n"
               "  --extract             write the depth map a portrait photo carries (GDepth or Dynamic Depth\n"
               "                        JPEG, HEIC depth image) as OUTPUT, in the same form; exit status 1\n"
               "                        when PHOTO has none\n"
               "  --quiet               no progress bar\n"
               "  --help                this text\n"
               "\n"
               "Exit status: 0 done, 1 an input or output failure, 2 a usage error.\n")
        .arg(250)
        .arg(kMinThumbWidth)
        .arg(kMaxThumbWidth);
}

ParsedDepthArguments parseDepthArguments(const QStringList& arguments)
{
    ParsedDepthArguments parsed;
    DepthOptions& o = parsed.options;
    // Each failure marks the outcome, keeps the message and returns a copy, so every check is a
    // single return.
    auto usage = [&parsed](const QString& message) {
        parsed.outcome = ParsedDepthArguments::Outcome::UsageError;
        parsed.error = message;
        return parsed;
    };

    // --quiet and --extract are flags and the other four take a value; --help is handled by
    // splitCommandLine itself.
    const CommandLine line = splitCommandLine(arguments, {"--quiet", "--extract"},
                                              QStringList{"--dx", "--dy", "--disparity", "--thumb-width"});
    if (!line.error.isEmpty())
        return usage(line.error);
    if (line.help) {
        parsed.outcome = ParsedDepthArguments::Outcome::Help;
        return parsed;
    }
    const QStringList& positional = line.operands;
    // Options are applied in the order given, so a repeated --dx keeps its last value.
    for (const auto& [name, value] : line.options) {
        if (name == QLatin1String("--quiet")) {
            o.quiet = true;
        } else if (name == QLatin1String("--extract")) {
            o.extract = true;
        } else if (name == QLatin1String("--dx") || name == QLatin1String("--dy")) {
            int n = 0;
            // Both shifts share one range, from -kShiftLimit to kShiftLimit thumbnail pixels.
            if (!parseInt(value, -kShiftLimit, kShiftLimit, n))
                return usage(QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'")
                                 .arg(name)
                                 .arg(-kShiftLimit)
                                 .arg(kShiftLimit)
                                 .arg(value));
            (name == QLatin1String("--dx") ? o.dx : o.dy) = n;
        } else if (name == QLatin1String("--thumb-width")) {
            if (!parseInt(value, kMinThumbWidth, kMaxThumbWidth, o.thumbWidth))
                return usage(QStringLiteral("--thumb-width must be a whole number from %1 to %2, not '%3'")
                                 .arg(kMinThumbWidth)
                                 .arg(kMaxThumbWidth)
                                 .arg(value));
        } else if (name == QLatin1String("--disparity")) {
            // Only the name is checked here; whether the file can be written is found out when
            // runDepth opens it.
            if (!isPng(value))
                return usage(QStringLiteral("--disparity must name a .png file, not '%1'").arg(value));
            o.disparity = value;
        }
    }

    // This check runs after the whole loop, so a matching option is refused whether it came before
    // or after --extract.
    if (o.extract) {
        for (const auto& [name, value] : line.options)
            if (name != QLatin1String("--quiet") && name != QLatin1String("--extract"))
                return usage(QStringLiteral("%1 applies to matching a pair, not to --extract").arg(name));
        if (positional.size() != 2)
            return usage(positional.size() < 2 ? QStringLiteral("--extract needs PHOTO and OUTPUT")
                                               : QStringLiteral("too many arguments"));
        // PHOTO is kept in left and right stays empty; extractDepth reads only left and output.
        o.left = positional[0];
        o.output = positional[1];
        if (!isPng(o.output))
            return usage(QStringLiteral("OUTPUT must end in .png: '%1'").arg(o.output));
        return parsed;
    }
    if (positional.size() != 3)
        return usage(positional.size() < 3 ? QStringLiteral("LEFT, RIGHT and OUTPUT are required")
                                           : QStringLiteral("too many arguments"));
    o.left = positional[0];
    o.right = positional[1];
    o.output = positional[2];
    if (!isPng(o.output))
        return usage(QStringLiteral("OUTPUT must end in .png: '%1'").arg(o.output));
    // Comparing absolute paths makes "d.png" and "./d.png" count as the same file, which both save
    // files would otherwise rename onto.
    if (!o.disparity.isEmpty() && QFileInfo(o.disparity).absoluteFilePath() == QFileInfo(o.output).absoluteFilePath())
        return usage(QStringLiteral("--disparity and OUTPUT must be different files"));
    return parsed;
}

namespace {

// The depth map the photo carries, at the depth-map size the application
// gives the photo.
int extractDepth(const DepthOptions& o)
{
    // The photo, the depth map it carries and notes on both come from a single read.
    const PortraitPhoto read = readPortraitPhoto(o.left);
    if (read.photo.isNull())
        return failure(QStringLiteral("cannot read the photo '%1': %2").arg(o.left, read.detail));
    // A non-empty depthNote means a map was found but could not be used, and it gives the reason.
    if (read.depth.empty())
        return failure(
            read.depthNote.isEmpty()
                ? QStringLiteral("the photo '%1' carries no depth map").arg(o.left)
                : QStringLiteral("the photo '%1' carries no usable depth map: %2").arg(o.left, read.depthNote));
    // This is the working size the application gives the photo. depthMapSize derives the output's
    // size from it, so the map matches what the application would use.
    const QSize working = fitLongestSide(400, read.photo.width(), read.photo.height());
    if (working.width() < 1 || working.height() < 1)
        return failure(QStringLiteral("the photo '%1' is too narrow to edit").arg(o.left));
    QString problem;
    const cv::Mat map =
        fitDepthToPhoto(read.depth, read.photo.size(),
                        depthMapSize(working.width(), read.photo.width(), read.photo.height()), &problem);
    if (map.empty())
        return failure(QStringLiteral("the photo '%1': %2").arg(o.left, problem));
    QSaveFile file(o.output);
    if (!file.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, file.errorString()));
    QString error;
    // The QImage wraps map's bytes without copying and uses its row step, so padded rows are read
    // correctly; map lives until the write is done.
    if (!writePng(file, QImage(map.data, map.cols, map.rows, int(map.step[0]), QImage::Format_Grayscale8), error)) {
        // Cancelling removes the temporary file, leaving any older OUTPUT untouched.
        file.cancelWriting();
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, error));
    }
    if (!file.commit())
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, file.errorString()));
    return 0;
}

} // namespace

int runDepth(const DepthOptions& o)
{
    // The extract path never reads RIGHT or any matching option.
    if (o.extract)
        return extractDepth(o);
    QString error;
    const platform::Image left = platform::Image::fromFile(o.left, &error);
    if (left.isNull())
        return failure(QStringLiteral("cannot read the left shot '%1': %2").arg(o.left, error));
    const platform::Image right = platform::Image::fromFile(o.right, &error);
    if (right.isNull())
        return failure(QStringLiteral("cannot read the right shot '%1': %2").arg(o.right, error));

    // The left thumbnail is made from the working image, as intake does.
    const QSize working = fitLongestSide(400, left.width(), left.height());
    // Each shot pairs its path and real size, which go into the message, with the size its
    // thumbnail is made from: the left from the working image, the right from its full size.
    // Example: a thumbnailOf of 400 x 1 at width 250 gives a height of 250 * 1 / 400 = 0, so the
    // run stops before any document work.
    const struct {
        const QString& path;
        QSize size;
        QSize thumbnailOf;
    } shots[] = {{o.left, left.size(), working}, {o.right, right.size(), right.size()}};
    for (const auto& shot : shots) {
        // The working-size test depends only on the left shot but is repeated for each shot; the
        // message names the shot being checked.
        if (working.width() < 1 || working.height() < 1 || thumbHeightFor(shot.thumbnailOf, o.thumbWidth) < 1)
            return failure(QStringLiteral("the shot '%1' is %2 x %3, too narrow for thumbnails %4 pixels wide")
                               .arg(shot.path)
                               .arg(shot.size.width())
                               .arg(shot.size.height())
                               .arg(o.thumbWidth));
    }

    // The document lives in a private documents folder, so that the app's
    // own "org.jpg" is left alone.
    QTemporaryDir documents;
    if (!documents.isValid())
        return failure(QStringLiteral("cannot make a temporary folder: %1").arg(documents.errorString()));
    // This call must come before the document is built and loaded, so that its files go into the
    // temporary folder; QTemporaryDir removes that folder when runDepth returns.
    platform::setDocumentsFolder(documents.path());
    AppData doc;
    if (!loadPhotoIntoDocument(doc, left, right, QUrl(), &error))
        return failure(QStringLiteral("cannot keep the full-size photo: %1").arg(error));
    // Thumbnails are remade only when the requested width differs from the one the document holds
    // after intake.
    if (o.thumbWidth != doc.m_thumbWidth)
        makeStereoThumbnails(doc, right, o.thumbWidth);
    // The alignment shift is the right transform's translation, in thumbnail pixels; the float
    // conversion is exact within the shift limit.
    doc.m_rightTransform.tx = float(o.dx);
    doc.m_rightTransform.ty = float(o.dy);

    // Written beside the outputs and renamed over them at the end, so that
    // a failed run leaves no partial file and keeps an older one. Opening
    // them first refuses an unwritable output before any work is done.
    QSaveFile depthFile(o.output);
    if (!depthFile.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, depthFile.errorString()));
    // The pointer stays null when no --disparity is given, so the second save file exists only
    // when it is needed.
    std::unique_ptr<QSaveFile> disparityFile;
    if (!o.disparity.isEmpty()) {
        disparityFile = std::make_unique<QSaveFile>(o.disparity);
        if (!disparityFile->open(QIODevice::WriteOnly))
            return failure(QStringLiteral("cannot write '%1': %2").arg(o.disparity, disparityFile->errorString()));
    }

    // The stream is declared before the display so that it outlives it, as the display writes to
    // its stream.
    const ProgressStream progressStream(o.quiet);
    cv::Mat raw;
    bool matched = true;
    QString matchError;
    {
        // The block ends the display's life before the outcome is reported or the files are
        // written.
        platform::TerminalProgressDisplay hud(progressStream.get());
        hud.setLabelText(platform::localizedString(QStringLiteral("ANALYZING")));
        hud.setMode(platform::ProgressDisplay::Mode::Determinate);
        StereoDetectionOptions options;
        options.progress = [&hud](float share) { hud.setProgress(share); };
        // This asks the detection to fill raw with the left disparity map as well, for
        // --disparity.
        options.leftDisparity = &raw;
        try {
            runStereoDetection(doc, options);
        } catch (const std::exception& e) {
            // The engine asserts on inputs it was never meant to get.
            matched = false;
            matchError = QString::fromLocal8Bit(e.what()).trimmed();
        }
        // The label changes to saving and the bar is filled only after a successful match.
        if (matched) {
            hud.setLabelText(platform::localizedString(QStringLiteral("SAVING")));
            hud.setProgress(1.0f);
        }
    }
    if (!matched) {
        // Both temporary files are discarded, so no partial output appears and older files stay.
        depthFile.cancelWriting();
        if (disparityFile)
            disparityFile->cancelWriting();
        return failure(QStringLiteral("the matching failed: %1").arg(matchError));
    }

    // The document's depth map, written by the detection, is wrapped without copying for the
    // writer.
    const cv::Mat& depth = *doc.m_pDepthMap;
    const QImage depthImage(depth.data, depth.cols, depth.rows, int(depth.step[0]), QImage::Format_Grayscale8);
    QString writeError;
    if (!writePng(depthFile, depthImage, writeError)) {
        depthFile.cancelWriting();
        if (disparityFile)
            disparityFile->cancelWriting();
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, writeError));
    }
    // Both images go into temporary files before anything is renamed, so a failed write leaves
    // neither output changed.
    if (disparityFile && !writePng(*disparityFile, disparityImage(raw), writeError)) {
        depthFile.cancelWriting();
        disparityFile->cancelWriting();
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.disparity, writeError));
    }
    // The detection's resources are released only after raw and the depth map have been encoded.
    releaseStereoDetection(doc);
    // The disparity file is committed first; if that fails, the depth file is cancelled, so
    // neither output is replaced.
    if (disparityFile && !disparityFile->commit()) {
        depthFile.cancelWriting();
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.disparity, disparityFile->errorString()));
    }
    if (!depthFile.commit())
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, depthFile.errorString()));
    return 0;
}
