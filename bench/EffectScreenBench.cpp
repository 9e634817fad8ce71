// The effect screen's own work on the bundled sample (400 x 300 working
// image, 800 x 600 depth map): a full re-run (the worker's engine run and the
// completion that finishes the blur and hands it to the canvas), a
// finishing-only re-run on the stored blur, and the fifteen filter
// thumbnails made when the filter sub-toolbar opens.
#include "Effector/Effector.h"
#include "app/AppData.h"
#include "app/PhotoIntake.h"
#include "bench/SampleDocument.h"
#include "editing/CanvasView.h"
#include "platform/DocumentsFolder.h"
#include "platform/Image.h"
#include "platform/ResourceLookup.h"
#include "ui/EffectView.h"
#include "ui/FilterThumbnails.h"
#include "ui/PreviewFinisher.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

struct Sample {
    QTemporaryDir documents;
    AppData doc;
    std::unique_ptr<CanvasView> canvas;
    bool ok = false;

    Sample()
    {
        platform::setDocumentsFolder(documents.path());
        if (!loadSampleDocument(doc))
            return;
        // The screen's canvas: 320 x 396 points under the top bar.
        canvas = std::make_unique<CanvasView>(QRectF(0, 40, 320, 396), QSizeF(doc.m_width, doc.m_height));
        ok = true;
    }
};

Sample& sample()
{
    static Sample s;
    return s;
}

bool ready(benchmark::State& state)
{
    if (!sample().ok) {
        state.SkipWithError("the bundled sample could not be loaded");
        return false;
    }
    return true;
}

// What the screen does after the blur: finish and show.
void finishAndShow(const AppData& doc, PreviewFinisher& finisher, CanvasView& canvas)
{
    const cv::Mat result = finisher.finish(doc);
    canvas.setImage(matToImage(result).pixels().convertToFormat(QImage::Format_ARGB32));
}

// Lens blur, disc aperture, edge feathering at the default 0.008.
void BM_FullReRun(benchmark::State& state)
{
    if (!ready(state))
        return;
    AppData& doc = sample().doc;
    doc.m_blurStrength = state.range(0) == 0 ? 0.01f : 0.025f;
    state.SetLabel(state.range(0) == 0 ? "strength 0.01" : "strength 0.025");
    for (auto _ : state) {
        const EffectView::Preview preview = EffectView::runPreview(doc);
        PreviewFinisher finisher;
        finisher.setBlur(preview.lensBlur, preview.depthMap);
        finishAndShow(doc, finisher, *sample().canvas);
    }
    doc.m_blurStrength = 0.01f;
}

// Each finishing effect switched on alone; then, with all of them on and the
// sticker already drawn on the stored blur, a change of filter.
void BM_FinishingOnlyReRun(benchmark::State& state)
{
    if (!ready(state))
        return;
    AppData& doc = sample().doc;
    const EffectView::Preview preview = EffectView::runPreview(doc);
    PreviewFinisher finisher;
    finisher.setBlur(preview.lensBlur, preview.depthMap);
    const int which = int(state.range(0));
    static const char* const kLabels[] = {"nothing on",  "filter (hollywood)",  "vignette",
                                          "colour mask", "sticker switched on", "all on, filter changed"};
    state.SetLabel(kLabels[which]);
    doc.m_filter = which == 1 || which == 5 ? 17 : 0;
    doc.m_vignette = which == 2 || which == 5 ? 108 : 0;
    doc.m_colorMask = which == 3 || which == 5;
    doc.m_sticker = which == 4 || which == 5 ? 30 : 0;
    finishAndShow(doc, finisher, *sample().canvas);
    for (auto _ : state) {
        if (which == 4)
            finisher.setBlur(preview.lensBlur, preview.depthMap); // nothing stored yet
        if (which == 5)
            doc.m_filter = doc.m_filter == 17 ? 18 : 17;
        finishAndShow(doc, finisher, *sample().canvas);
    }
    doc.m_vignette = 0;
    doc.m_colorMask = false;
    doc.m_sticker = 0;
    doc.m_filter = 0;
}

// The thumbnails and their pixmaps, as the filter sub-toolbar makes them.
void BM_FilterThumbnails(benchmark::State& state)
{
    if (!ready(state))
        return;
    AppData& doc = sample().doc;
    doc.m_vignette = state.range(0) ? 108 : 0;
    doc.m_colorMask = state.range(0) != 0;
    state.SetLabel(state.range(0) ? "vignette and colour mask on" : "second stage off");
    std::vector<int> ids;
    for (int tag : EffectView::kFilterTags)
        ids.push_back(tag == EffectView::kCmdNoEffect ? 0 : tag - 497);
    for (auto _ : state) {
        const std::vector<cv::Mat> thumbs = makeFilterThumbnails(doc, ids);
        for (const cv::Mat& thumb : thumbs) {
            QPixmap pixmap = QPixmap::fromImage(matToImage(thumb).pixels());
            benchmark::DoNotOptimize(pixmap);
        }
    }
    doc.m_vignette = 0;
    doc.m_colorMask = false;
}

} // namespace

BENCHMARK(BM_FullReRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FinishingOnlyReRun)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterThumbnails)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
