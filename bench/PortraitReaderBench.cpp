// Opening a 12-megapixel portrait photo (4032 x 3024, grain like a camera's)
// with the depth it carries, as intake does: the file's bytes read, the photo
// decoded (for GDepth extended the unblurred original from GImage:Data, for
// HEIC the primary through libheif), the depth found, decoded, mapped to
// nearness, turned upright and stretched to the 800 x 600 depth map. The
// map is 1008 x 756. "plain JPEG" is the same photo without depth, read as
// any photo is: the cost the depth adds is the difference. Each reports the
// median of 5 runs; the fixtures are made once, before the first.
#include "app/AppData.h"
#include "app/ImageHelpers.h"
#include "app/PhotoReader.h"
#include "app/PortraitReader.h"
#include "tests/support/PortraitFixtures.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <QGuiApplication>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

enum Format { kPlainJpeg, kGDepthStandard, kGDepthExtended, kDynamicDepth, kHeic };
const char* const kNames[] = {"plain JPEG", "GDepth standard", "GDepth extended", "Dynamic Depth", "HEIC"};

fixtures::PortraitOptions options12(bool portrait)
{
    fixtures::PortraitOptions options;
    options.width = portrait ? 3024 : 4032;
    options.height = portrait ? 4032 : 3024;
    options.depthWidth = portrait ? 756 : 1008;
    options.depthHeight = portrait ? 1008 : 756;
    options.grain = 6;
    return options;
}

const QByteArray& fixture(int format)
{
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[format];
    if (!bytes.isEmpty())
        return bytes;
    switch (format) {
    case kPlainJpeg: {
        const fixtures::PortraitOptions options = options12(false);
        const cv::Mat colour = fixtures::portraitColour(options.width, options.height, options.grain);
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", colour, jpeg, {cv::IMWRITE_JPEG_QUALITY, 95});
        bytes = QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
        break;
    }
    case kGDepthStandard: bytes = fixtures::gdepthJpeg(options12(false), false); break;
    case kGDepthExtended: bytes = fixtures::gdepthJpeg(options12(false), true); break;
    case kDynamicDepth: bytes = fixtures::dynamicDepthJpeg(options12(true)); break;
    case kHeic: bytes = fixtures::depthHeic(options12(false), false); break;
    }
    return bytes;
}

void BM_OpenPortraitPhoto(benchmark::State& state)
{
    const int format = int(state.range(0));
    const QByteArray& bytes = fixture(format);
    state.SetLabel(QStringLiteral("%1, %2 MB")
                       .arg(QLatin1String(kNames[format]))
                       .arg(bytes.size() / 1e6, 0, 'f', 1)
                       .toStdString());
    for (auto _ : state) {
        const PortraitPhoto read = readPortraitData(bytes);
        if (read.photo.isNull() || (format != kPlainJpeg && read.depth.empty())) {
            state.SkipWithError("the fixture did not read");
            break;
        }
        if (!read.depth.empty()) {
            const QSize working = fitLongestSide(400, read.photo.width(), read.photo.height());
            const cv::Mat map = fitDepthToPhoto(read.depth, read.photo.size(),
                                                depthMapSize(working.width(), read.photo.width(), read.photo.height()));
            benchmark::DoNotOptimize(map.data);
        }
        benchmark::DoNotOptimize(read.photo.pixels().constBits());
    }
}

} // namespace

BENCHMARK(BM_OpenPortraitPhoto)
    ->DenseRange(kPlainJpeg, kHeic)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
