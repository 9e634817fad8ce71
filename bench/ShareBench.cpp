// Saving to the album at full size, as the user does it: from the save
// command's "YES" to the album file on disk, on the bundled sample
// (2048 x 1536) with its depth map: the render behind the progress display,
// the finishing stages and the album write (JPEG 95 without chroma
// subsampling, written and renamed into place).
#include "app/AppData.h"
#include "app/MainView.h"
#include "app/PhotoIntake.h"
#include "bench/SampleDocument.h"
#include "platform/AlertView.h"
#include "platform/DocumentsFolder.h"
#include "platform/PhotoAlbum.h"
#include "platform/ResourceLookup.h"
#include "platform/UserDefaults.h"
#include "share/ShareHelper.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace {

// One size class for each benchmark argument: the longer side saved.
struct SizeClass {
    const char* saveQuality;
    int longerSide;
};
constexpr SizeClass kSizes[] = {{"Middle", 1024}, {"Large", 1600}, {"Custom", 2048}};

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<MainView> root;
    QWidget* screen = nullptr;
    std::unique_ptr<ShareHelper> helper;
    bool ok = false;
};

Setup& setup()
{
    static Setup s = [] {
        Setup made;
        platform::UserDefaults::setStoragePath(made.dir.filePath(QStringLiteral("defaults.ini")));
        QDir().mkpath(made.dir.filePath(QStringLiteral("documents")));
        platform::setDocumentsFolder(made.dir.filePath(QStringLiteral("documents")));
        platform::UserDefaults::setObject(QString::fromLatin1(platform::kPhotoAlbumFolderKey),
                                          made.dir.filePath(QStringLiteral("album")));
        made.root = std::make_unique<MainView>(QRect(0, 0, 320, 480), nullptr);
        made.root->show();
        made.screen = new QWidget(made.root.get());
        made.screen->setGeometry(0, 0, 320, 480);
        made.screen->show();
        AppData* doc = made.root->getAppData();
        if (!loadSampleDocument(*doc))
            return made;
        doc->m_focusDepth = 255; // the plant sharp, the fence and the background blurred
        made.helper = std::make_unique<ShareHelper>(made.screen, made.root.get());
        made.ok = true;
        return made;
    }();
    return s;
}

template <class Done>
bool spinUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return done();
}

void BM_SaveToAlbum(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("the bundled sample cannot be loaded");
        return;
    }
    const SizeClass& size = kSizes[state.range(0)];
    platform::UserDefaults::setObject(QStringLiteral("SaveQuality"), QString::fromLatin1(size.saveQuality));
    platform::UserDefaults::setInteger(QStringLiteral("SaveCustomQuality"), size.longerSide);
    QDir album(s.dir.filePath(QStringLiteral("album")));
    for (auto _ : state) {
        s.helper->onCommand(int(ShareCommand::Album));
        const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
        if (alerts.isEmpty()) {
            state.SkipWithError("no confirmation");
            return;
        }
        alerts.last()->dismissWithClickedButtonIndex(1);
        if (!spinUntil([&] { return !s.helper->isBusy() && !album.entryList(QDir::Files).isEmpty(); }, 120000) ||
            !platform::AlertView::visibleAlerts().isEmpty()) {
            state.SkipWithError("the save failed");
            return;
        }
        state.PauseTiming();
        const QStringList files = album.entryList(QDir::Files);
        if (QImage(album.filePath(files.first())).width() != size.longerSide)
            state.SkipWithError("the saved picture has the wrong size");
        for (const QString& file : files)
            album.remove(file);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_SaveToAlbum)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The screen and its dispatcher go before the application object.
    setup().helper.reset();
    setup().root.reset();
    return 0;
}
