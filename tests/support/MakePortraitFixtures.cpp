// Writes the portrait fixtures into a folder, so that independent tools can
// read them back: exiftool -G -a (joins ExtendedXMP), heif-info -d,
// heif-convert --with-aux. Usage: make-portrait-fixtures FOLDER
#include "tests/support/PortraitFixtures.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage, 1 means a folder or file that could not be made or written,
    // and 0 means success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-portrait-fixtures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath creates missing parent folders and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // Default options give the landscape fixtures. turned stores the HEIF picture a quarter turn
    // round. portrait swaps both the colour and the depth sizes.
    const fixtures::PortraitOptions landscape;
    fixtures::PortraitOptions turned;
    turned.heifTurns = 1;
    fixtures::PortraitOptions portrait;
    std::swap(portrait.width, portrait.height);
    std::swap(portrait.depthWidth, portrait.depthHeight);
    // All fixtures are built before any file is written. A generator that fails throws, which ends
    // the program.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"gdepth-standard.jpg", fixtures::gdepthJpeg(landscape, false)},
        {"gdepth-extended.jpg", fixtures::gdepthJpeg(landscape, true)},
        {"dynamic-depth.jpg", fixtures::dynamicDepthJpeg(portrait)},
        {"depth.heic", fixtures::depthHeic(landscape, false)},
        {"depth-matte.heic", fixtures::depthHeic(landscape, true)},
        {"depth-turned.heic", fixtures::depthHeic(turned, true)},
    };
    for (const auto& f : files) {
        QFile out(folder.filePath(QString::fromLatin1(f.name)));
        // A short write counts as failure, because the written count is compared with the
        // fixture's size.
        if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", f.name);
            return 1;
        }
    }
    return 0;
}
