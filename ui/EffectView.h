// The effect screen (view 5), for now in a first form: it shows the
// depth-of-field preview of the document (the blur on a worker thread
// behind the progress display, then the two finishing stages) on the
// canvas, under a top toolbar with home and back.
#pragma once

#include "app/AsyncTask.h"
#include "app/MainView.h"

#include <opencv2/core.hpp>

struct AppData;
class CanvasView;
class Toolbar;
namespace platform { class AlertView; }

class EffectView : public WorkView {
public:
    enum Command : int { kCmdHome = 106, kCmdBack = 107 };
    static constexpr int kTopToolbarTag = 120;

    // initWithFrame:andParent: — focus reset to 255, one full preview run.
    EffectView(const QRect& frame, MainView* parent);
    ~EffectView() override;

    void onCommand(int tag);

    // The full re-run: blur behind the progress display, then finishing.
    void applyEffectAsync();
    // What the main step hands to the completion step.
    struct Preview {
        cv::Mat depthMap;  // prepared (fading, feathering), CV_8UC1
        cv::Mat lensBlur;  // the blurred working image, CV_8UC4; empty: nothing to show
    };
    // Worker thread: reads the document only, which the progress display
    // keeps the user from changing while it runs (and which outlives this
    // screen's task: the task handle waits for the step).
    static Preview applyEffect_mainTask(AsyncTask* task, const AppData& doc);
    // Main thread: keeps the preview and shows it finished.
    void applyEffect_postTask(AsyncTask* task, Preview preview);

    CanvasView* canvas() const { return m_canvas; }
    Toolbar* topToolbar() const { return m_topToolbar; }
    const cv::Mat& depthMap() const { return m_matDepthMap; }
    const cv::Mat& lensBlur() const { return m_matLensBlur; }

private:
    Toolbar* m_topToolbar = nullptr;
    CanvasView* m_canvas = nullptr;
    cv::Mat m_matDepthMap;
    cv::Mat m_matLensBlur;
    // Last: goes first, so its task has ended before the members above.
    TaskHandle m_task;
};
