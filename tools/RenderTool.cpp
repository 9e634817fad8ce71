/*
 * Runs the render command: it reads the options, or with none uses the bundled sample and its
 * depth map, and renders the photo with a depth-based blur and the effect screen's finishing
 * stages. runRender reads the photo the way a picked photo is read and loads it into an AppData
 * document kept in a temporary documents folder. It replaces the depth map from --depth or the
 * photo's own map and copies the settings onto the document. It then renders at the working size,
 * or at full or requested size. The result goes to a QSaveFile opened before the render, as PNG or
 * as JPEG through the application's encoder, so a failure leaves no partial output.
 */
#include "tools/RenderTool.h"

#include "Effector/BlurByDepthFilter.h"
#include "Effector/ColorFilter.h"
#include "Effector/Effector.h"
#include "Effector/EffectorCallback.h"
#include "Effector/Fading.h"
#include "Effector/FinishingStages.h"
#include "app/AppData.h"
#include "app/ImageHelpers.h"
#include "app/PhotoIntake.h"
#include "app/PortraitReader.h"
#include "platform/DocumentsFolder.h"
#include "platform/Image.h"
#include "platform/JpegCodec.h"
#include "platform/ResourceLookup.h"
#include "platform/TerminalProgressDisplay.h"
#include "tools/CommandLine.h"

#include <opencv2/imgproc.hpp>

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// The name is relative, so the sample is written to the current folder; runRender prints its full
// path at the end.
const char kSampleOutput[] = "nimbalight-sample.jpg";

// Gives the format name the writer takes, or empty for any other suffix. The parser rejects OUTPUT
// when it is empty, and runRender chooses the encoder from it.
QString outputFormat(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return QStringLiteral("png");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("jpeg");
    return QString();
}

// Returns 1, the input or output failure status, so runRender can return it directly.
int failure(const QString& message)
{
    std::fprintf(stderr, "nimbalight-render: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// The output size of the save command: the longer side becomes S.
void sizeForLongerSide(int s, int orgWidth, int orgHeight, int& width, int& height)
{
    // Example: 4000 x 3000 at S = 1000 gives 1000 x 750. A square photo takes the else branch, so
    // both sides become S. max(1, ...) keeps a very thin side from reaching 0, as 100 * 2 / 8000
    // would.
    if (orgWidth > orgHeight) {
        width = s;
        height = std::max(1, int(int64_t(s) * orgHeight / orgWidth));
    } else {
        height = s;
        width = std::max(1, int(int64_t(s) * orgWidth / orgHeight));
    }
}

} // namespace

QString renderUsage()
{
    // %1 is the sample's output name.
    return QStringLiteral(
               "Usage: nimbalight-render [options] INPUT OUTPUT\n"
               "Renders a photo with a shallow depth of field from its depth map.\n"
               "Without any arguments, renders the bundled sample to %1.\n"
               "\n"
               "Input and output:\n"
               "  --depth FILE          grey depth map (255 near, 85 middle, 0 far) with the photo's\n"
               "                        proportions, any grey PNG (1 to 16 bits, alpha ignored);\n"
               "                        without it everything is far\n"
               "  --depth-from-photo    the depth map a portrait photo carries (GDepth or Dynamic Depth\n"
               "                        JPEG, HEIC depth image); an error when it has none\n"
               "  --preview             render the 400-pixel working image (as the effect screen)\n"
               "  --size N              output's longer side in pixels (default: the photo's size)\n"
               "  --width W --height H  explicit output size\n"
               "  OUTPUT                .png (lossless) or .jpg/.jpeg (quality 100, colour not subsampled)\n"
               "\n"
               "Blur:\n"
               "  --blur lens|motion    blur type (default lens)\n"
               "  --strength F          maximum radius as a fraction of the width, 0 to 0.05 (default 0.01)\n"
               "  --feather F           depth smoothing as a fraction of the map's longer side,\n"
               "                        0 (off) to 0.1 (default 0.008)\n"
               "  --sides N             lens aperture: 0 (disc), 4, 5, 6 or 8 sides (default 0)\n"
               "  --angle DEG           motion direction, 0 to 180 degrees (default 0)\n"
               "  --bokeh               bright highlights take the aperture's shape\n"
               "  --sharpen             sharpen the in-focus area\n"
               "  --focus V             depth value kept sharp, 0 to 255 (default 255)\n"
               "\n"
               "Background fading:\n"
               "  --fading none|natural|manual\n"
               "  --fading-top F        manual top line, fraction of the height (0 to 2)\n"
               "  --fading-focus F      manual focus line, fraction of the height (0 to 2)\n"
               "\n"
               "Finishing:\n"
               "  --filter NAME|ID      colour filter: NO_EFFECT (0), GRAYSCALE_1 (5), GRAYSCALE_2,\n"
               "                        SEPIA_1, SEPIA_2, CROSS_PROCESS_1, CROSS_PROCESS_2, VINTAGE,\n"
               "                        ANTIQUE, EMERALD, COUNTRY, OLIVE, PURPLE, HOLLYWOOD, CHERRY (18)\n"
               "  --vignette            darken towards the corners\n"
               "  --color-mask          drain the colour from what is not at the focus depth\n"
               "  --sticker             the near subject as a sticker on a darkened background\n"
               "\n"
               "  --quiet               no progress bar\n"
               "  --help                this text\n"
               "\n"
               "Exit status: 0 done, 1 an input or output failure, 2 a usage error.\n")
        .arg(QLatin1String(kSampleOutput));
}

ParsedArguments parseRenderArguments(const QStringList& arguments)
{
    ParsedArguments parsed;
    RenderOptions& o = parsed.options;
    auto usage = [&parsed](const QString& message) {
        parsed.outcome = ParsedArguments::Outcome::UsageError;
        parsed.error = message;
        return parsed;
    };

    // With no arguments at all, the bundled sample and its depth map are rendered with every other
    // option at its default. The paths are not checked here, so a missing file is reported by
    // runRender.
    if (arguments.isEmpty()) {
        o.input = platform::resourceFolder() + QStringLiteral("/sample/sample.jpg");
        o.depth = platform::resourceFolder() + QStringLiteral("/sample/sample-depth.png");
        o.output = QLatin1String(kSampleOutput);
        return parsed;
    }

    // These are eight flags and fourteen names that take a value; --help is handled by
    // splitCommandLine itself.
    const CommandLine line = splitCommandLine(arguments,
                                              {"--preview", "--bokeh", "--sharpen", "--vignette", "--color-mask",
                                               "--sticker", "--quiet", "--depth-from-photo"},
                                              QStringList{"--depth", "--size", "--width", "--height", "--blur",
                                                          "--strength", "--feather", "--sides", "--angle", "--focus",
                                                          "--fading", "--fading-top", "--fading-focus", "--filter"});
    if (!line.error.isEmpty())
        return usage(line.error);
    if (line.help) {
        parsed.outcome = ParsedArguments::Outcome::Help;
        return parsed;
    }
    const QStringList& positional = line.operands;
    // Which size options appeared is tracked apart from their values, because the combination
    // checks after the loop need it.
    bool sizeGiven = false, widthGiven = false, heightGiven = false;
    for (const auto& [name, value] : line.options) {
        // Scratch values, reset for each option.
        int n = 0;
        float f = 0;
        if (name == QLatin1String("--preview")) {
            o.preview = true;
        } else if (name == QLatin1String("--bokeh")) {
            o.bokeh = true;
        } else if (name == QLatin1String("--sharpen")) {
            o.sharpen = true;
        } else if (name == QLatin1String("--vignette")) {
            o.vignette = true;
        } else if (name == QLatin1String("--color-mask")) {
            o.colorMask = true;
        } else if (name == QLatin1String("--sticker")) {
            o.sticker = true;
        } else if (name == QLatin1String("--quiet")) {
            o.quiet = true;
        } else if (name == QLatin1String("--depth")) {
            o.depth = value;
        } else if (name == QLatin1String("--depth-from-photo")) {
            o.depthFromPhoto = true;
        } else if (name == QLatin1String("--size")) {
            // Sizes, like the explicit width and height, run from 1 to 8192.
            if (!parseInt(value, 1, 8192, n))
                return usage(QStringLiteral("--size must be a whole number from 1 to 8192, not '%1'").arg(value));
            o.size = n;
            sizeGiven = true;
        } else if (name == QLatin1String("--width") || name == QLatin1String("--height")) {
            if (!parseInt(value, 1, 8192, n))
                return usage(QStringLiteral("%1 must be a whole number from 1 to 8192, not '%2'").arg(name, value));
            if (name == QLatin1String("--width")) {
                o.width = n;
                widthGiven = true;
            } else {
                o.height = n;
                heightGiven = true;
            }
        } else if (name == QLatin1String("--blur")) {
            if (value == QLatin1String("lens"))
                o.blurType = kLensBlur;
            else if (value == QLatin1String("motion"))
                o.blurType = kMotionBlur;
            else
                return usage(QStringLiteral("--blur must be lens or motion, not '%1'").arg(value));
        } else if (name == QLatin1String("--strength")) {
            if (!parseFloat(value, 0.0f, 0.05f, f))
                return usage(QStringLiteral("--strength must be a number from 0 to 0.05, not '%1'").arg(value));
            o.strength = f;
        } else if (name == QLatin1String("--feather")) {
            if (!parseFloat(value, 0.0f, 0.1f, f))
                return usage(QStringLiteral("--feather must be a number from 0 to 0.1, not '%1'").arg(value));
            o.feather = f;
        } else if (name == QLatin1String("--sides")) {
            // The range test refuses text like "9" or "x"; the list test then refuses 1, 2, 3 or
            // 7.
            if (!parseInt(value, 0, 8, n) || (n != 0 && n != 4 && n != 5 && n != 6 && n != 8))
                return usage(QStringLiteral("--sides must be 0, 4, 5, 6 or 8, not '%1'").arg(value));
            o.sides = n;
        } else if (name == QLatin1String("--angle")) {
            if (!parseInt(value, 0, 180, n))
                return usage(QStringLiteral("--angle must be a whole number from 0 to 180, not '%1'").arg(value));
            o.angle = n;
        } else if (name == QLatin1String("--focus")) {
            if (!parseInt(value, 0, 255, n))
                return usage(QStringLiteral("--focus must be a whole number from 0 to 255, not '%1'").arg(value));
            o.focus = n;
        } else if (name == QLatin1String("--fading")) {
            if (value == QLatin1String("none"))
                o.fadingMode = kNoFading;
            else if (value == QLatin1String("natural"))
                o.fadingMode = kNaturalFading;
            else if (value == QLatin1String("manual"))
                o.fadingMode = kManualFading;
            else
                return usage(QStringLiteral("--fading must be none, natural or manual, not '%1'").arg(value));
        } else if (name == QLatin1String("--fading-top") || name == QLatin1String("--fading-focus")) {
            if (!parseFloat(value, 0.0f, 2.0f, f))
                return usage(QStringLiteral("%1 must be a number from 0 to 2, not '%2'").arg(name, value));
            (name == QLatin1String("--fading-top") ? o.fadingTop : o.fadingFocus) = f;
        } else if (name == QLatin1String("--filter")) {
            // A number is taken as an ID and anything else as a key, so both "5" and "SEPIA_1" are
            // tried; either way the result must be an ID that colorFilterKey knows.
            bool isNumber = false;
            n = value.toInt(&isNumber);
            if (!isNumber)
                n = colorFilterIdForKey(value.toStdString());
            if (colorFilterKey(n) == nullptr)
                return usage(QStringLiteral("unknown filter '%1'").arg(value));
            o.filter = n;
        }
    }

    // Exactly two operands are needed; the message tells too few from too many.
    if (positional.size() != 2)
        return usage(positional.size() < 2 ? QStringLiteral("INPUT and OUTPUT are required")
                                           : QStringLiteral("too many arguments"));
    o.input = positional[0];
    o.output = positional[1];
    if (outputFormat(o.output).isEmpty())
        return usage(QStringLiteral("OUTPUT must end in .png, .jpg or .jpeg: '%1'").arg(o.output));
    // These combination checks run after the loop, so they hold whatever order the options came
    // in.
    if (o.depthFromPhoto && !o.depth.isEmpty())
        return usage(QStringLiteral("--depth and --depth-from-photo cannot be combined"));
    if (sizeGiven && (widthGiven || heightGiven))
        return usage(QStringLiteral("--size cannot be combined with --width and --height"));
    if (widthGiven != heightGiven)
        return usage(QStringLiteral("--width and --height go together"));
    // Testing widthGiven is enough, since a lone --height was already refused above.
    if (o.preview && (sizeGiven || widthGiven))
        return usage(QStringLiteral("--preview renders at the working size; it takes no --size, --width or --height"));
    // The optional is set even for "--sides 0", so that value with --blur motion is refused too;
    // likewise "--angle 0" with lens blur.
    if (o.sides && o.blurType != kLensBlur)
        return usage(QStringLiteral("--sides applies to --blur lens only"));
    if (o.angle && o.blurType != kMotionBlur)
        return usage(QStringLiteral("--angle applies to --blur motion only"));
    // Given values count even when they are zero, as the fields are optionals: "--fading-top 0"
    // still needs --fading manual.
    if ((o.fadingTop || o.fadingFocus) && o.fadingMode != kManualFading)
        return usage(QStringLiteral("--fading-top and --fading-focus need --fading manual"));
    // Manual fading needs both lines, so the value_or fallback of 1.0 later applies only to the
    // other modes.
    if (o.fadingMode == kManualFading && !(o.fadingTop && o.fadingFocus))
        return usage(QStringLiteral("--fading manual needs --fading-top and --fading-focus"));
    return parsed;
}

int runRender(const RenderOptions& o)
{
    QString error;
    // Read as the application reads a picked photo: HEIF files too, and the
    // unblurred original of a portrait photo that holds one.
    const PortraitPhoto read = readPortraitPhoto(o.input);
    // A photo too small for the portrait reader is not an error yet: it is read again plainly, and
    // the working-size test below decides.
    if (read.photo.isNull() && read.problem != PhotoProblem::TooSmall)
        return failure(QStringLiteral("cannot read the photo '%1': %2").arg(o.input, read.detail));
    const platform::Image photo =
        read.problem == PhotoProblem::TooSmall ? platform::Image::fromFile(o.input, &error) : read.photo;
    if (photo.isNull())
        return failure(QStringLiteral("cannot read the photo '%1': %2").arg(o.input, error));
    // This is checked before any document work, as it needs nothing but the read.
    if (o.depthFromPhoto && read.depth.empty())
        return failure(
            read.depthNote.isEmpty()
                ? QStringLiteral("the photo '%1' carries no depth map").arg(o.input)
                : QStringLiteral("the photo '%1' carries no usable depth map: %2").arg(o.input, read.depthNote));

    // This is the working size the application edits at; a side of 0 means the photo is too thin
    // to edit.
    const QSize working = fitLongestSide(400, photo.width(), photo.height());
    if (working.width() < 1 || working.height() < 1)
        return failure(QStringLiteral("the photo '%1' is %2 x %3, too narrow to edit")
                           .arg(o.input)
                           .arg(photo.width())
                           .arg(photo.height()));

    // The document lives in a private documents folder, so that the app's
    // own "org.jpg" is left alone.
    QTemporaryDir documents;
    if (!documents.isValid())
        return failure(QStringLiteral("cannot make a temporary folder: %1").arg(documents.errorString()));
    // This call must come before the document is built and loaded, so that its files go into the
    // temporary folder that QTemporaryDir removes when runRender returns.
    platform::setDocumentsFolder(documents.path());

    // The map stays empty unless --depth-from-photo is given, and it is passed to
    // loadPhotoIntoDocument either way.
    cv::Mat embedded;
    if (o.depthFromPhoto) {
        QString problem;
        // The photo's own map is fitted to the depth-map size the document will have for this
        // photo.
        embedded = fitDepthToPhoto(read.depth, photo.size(),
                                   depthMapSize(working.width(), photo.width(), photo.height()), &problem);
        if (embedded.empty())
            return failure(QStringLiteral("the photo '%1': %2").arg(o.input, problem));
    }

    AppData doc;
    // No right image is given, since rendering needs no stereo pair.
    if (!loadPhotoIntoDocument(doc, photo, platform::Image(), QUrl(), &error, embedded))
        return failure(QStringLiteral("cannot keep the full-size photo: %1").arg(error));

    if (!o.depth.isEmpty()) {
        GreyMapProblem problem = GreyMapProblem::None;
        // Only unreadable maps and colour maps are refused; other problem values are not refused
        // here.
        const cv::Mat map = readGreyMap(o.depth, &problem, &error);
        if (problem == GreyMapProblem::CannotRead)
            return failure(QStringLiteral("cannot read the depth map '%1': %2").arg(o.depth, error));
        if (problem == GreyMapProblem::NotGrey)
            return failure(QStringLiteral("the depth map '%1' is not a grey image (%2); colour maps are not "
                                          "accepted")
                               .arg(o.depth, error));
        // The map must have the photo's proportions: its height may differ by
        // one row from the depth-map height the document gives its width.
        const int expected = int(int64_t(map.cols) * doc.m_orgHeight / doc.m_orgWidth);
        if (std::abs(map.rows - expected) > 1)
            return failure(QStringLiteral("the depth map '%1' is %2 x %3; a %4 x %5 photo needs a map of its "
                                          "proportions, such as %6 x %7")
                               .arg(o.depth)
                               .arg(map.cols)
                               .arg(map.rows)
                               .arg(doc.m_orgWidth)
                               .arg(doc.m_orgHeight)
                               .arg(doc.m_pDepthMap->cols)
                               .arg(doc.m_pDepthMap->rows));
        // Nearest-neighbour scaling keeps only values the map already holds, so no in-between
        // depths appear along edges.
        if (map.size() == doc.m_pDepthMap->size())
            map.copyTo(*doc.m_pDepthMap);
        else
            cv::resize(map, *doc.m_pDepthMap, doc.m_pDepthMap->size(), 0, 0, cv::INTER_NEAREST);
    }

    // The blur type is always set. Each optional setting below overrides the document's value only
    // when it was given, even as 0.
    doc.m_blurType = o.blurType;
    if (o.strength)
        doc.m_blurStrength = *o.strength;
    if (o.feather)
        doc.m_edgeFeather = *o.feather;
    if (o.sides)
        doc.m_sidesOrAngle = *o.sides;
    // Sides and angle share one field; the parser lets at most one of them be given, matching the
    // blur type.
    if (o.angle)
        doc.m_sidesOrAngle = *o.angle;
    if (o.focus)
        doc.m_focusDepth = *o.focus;
    if (o.filter)
        doc.m_filter = *o.filter;
    // Each switch maps to one fixed setting, with -1 or 0 when it is off.
    doc.m_bokehThreshold = o.bokeh ? 200 : -1;
    doc.m_sharpen = o.sharpen ? 30 : 0;
    doc.m_vignette = o.vignette ? 108 : 0;
    doc.m_sticker = o.sticker ? 30 : 0;
    doc.m_colorMask = o.colorMask;
    setFadingMode(doc, o.fadingMode, o.fadingTop.value_or(1.0f), o.fadingFocus.value_or(1.0f));

    // Preview renders at the document's working size; otherwise the full size is used, unless
    // --size or --width and --height override it.
    int width = doc.m_width, height = doc.m_height;
    if (!o.preview) {
        width = doc.m_orgWidth, height = doc.m_orgHeight;
        // The parser allows --size or the width and height pair but not both, and it accepts width
        // and height only together.
        if (o.size)
            sizeForLongerSide(o.size, doc.m_orgWidth, doc.m_orgHeight, width, height);
        else if (o.width)
            width = o.width, height = o.height;
    }
    // The blur's radii are bytes: a larger radius is refused here, in words,
    // rather than by the engine's assertion.
    const int radius = int(doc.m_blurStrength * float(width));
    // This is checked before the output is opened, so a blur that is too strong fails without
    // touching any file.
    if (radius > BlurByDepthFilter::kMaxRadius)
        return failure(QStringLiteral("--strength %1 at a width of %2 gives a blur radius of %3 pixels; the blur "
                                      "goes to %4: lower the strength or the size")
                           .arg(double(doc.m_blurStrength))
                           .arg(width)
                           .arg(radius)
                           .arg(BlurByDepthFilter::kMaxRadius));

    // Written beside the output and renamed over it at the end, so that a
    // failed run leaves no partial file and keeps an older one. Opening it
    // first refuses an unwritable output before any work is done.
    const QString format = outputFormat(o.output);
    QSaveFile file(o.output);
    if (!file.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, file.errorString()));

    // The stream is declared before the display so that it outlives it, as the display writes to
    // its stream.
    const ProgressStream progressStream(o.quiet);
    cv::Mat result, depth;
    try {
        // The display and callback live inside the try, so they are gone before a failure is
        // reported.
        platform::TerminalProgressDisplay hud(progressStream.get());
        LensBlurEffectCallback callback(hud);
        if (o.preview) {
            // The preview works on a copy, so prepareDepth leaves the document's own map as
            // loaded.
            depth = doc.m_pDepthMap->clone();
            prepareDepth(doc, depth);
            applyEffect(result, doc, depth, doc.m_focusDepth, doc.m_width, doc.m_height, false, &callback);
        } else {
            QString error;
            // renderFullSize reads the full-size photo kept at intake. Its failure is thrown so
            // that it takes the same path as the engine's, which cancels the file.
            if (!renderFullSize(result, depth, doc, width, height, &callback, &error))
                throw std::runtime_error("the full-size photo cannot be read: " + error.toStdString());
        }
        // The finishing stages run on the result with the depth used for it: sticker and filter
        // before vignette and colour mask.
        applyStickerAndFilter(doc, result, depth);
        applyVignetteAndColorMask(doc, result, depth);
        hud.setProgress(1.0f);
    } catch (const std::exception& e) {
        // The engine asserts on inputs it was never meant to get, and runs out
        // of memory on absurd sizes: report it, and leave no partial output.
        file.cancelWriting();
        return failure(QStringLiteral("the render failed: %1").arg(QString::fromLocal8Bit(e.what()).trimmed()));
    }

    // A JPEG goes through the same encoder as the application's saved photos:
    // quality 100 without colour subsampling, so that sharp colour edges stay
    // sharp.
    QString writeError;
    bool written = false;
    if (format == QLatin1String("jpeg")) {
        const QByteArray jpeg =
            platform::encodeJpeg(result.data, QSize(result.cols, result.rows), qsizetype(result.step[0]),
                                 platform::kJpegBestQuality, &writeError);
        // written needs bytes from the encoder and all of them written to the file. An encoder
        // failure keeps its own message; a short write takes the file's message.
        written = !jpeg.isEmpty() && file.write(jpeg) == jpeg.size();
        if (!jpeg.isEmpty() && !written)
            writeError = file.errorString();
    } else {
        // The QImage wraps result's bytes without copying, using its row step; only PNG reaches
        // this branch, as outputFormat allows no other format.
        const QImage image(result.data, result.cols, result.rows, int(result.step[0]), QImage::Format_ARGB32);
        QImageWriter writer(&file, format.toLatin1());
        written = writer.write(image);
        // The message is read either way but used only when writing failed.
        writeError = writer.errorString();
    }
    if (!written) {
        file.cancelWriting();
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, writeError));
    }
    // commit renames the temporary file over OUTPUT; until then any older file stays.
    if (!file.commit())
        return failure(QStringLiteral("cannot write '%1': %2").arg(o.output, file.errorString()));
    // This happens only for the sample's name, whether given or defaulted, and not when quiet: the
    // name is relative, so the full path shows where it went.
    if (o.output == QLatin1String(kSampleOutput) && !o.quiet)
        std::fprintf(stderr, "Wrote %s\n", QFileInfo(o.output).absoluteFilePath().toLocal8Bit().constData());
    return 0;
}
