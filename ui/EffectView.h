// The effect screen (view 5): the depth-of-field result on a zoomable canvas,
// and the controls that tune it. Every control writes one document setting
// and re-runs either the whole effect (the blur on a worker thread behind the
// progress display, then the finishing stages) or, for settings that only
// the finishing stages read, the finishing stages alone on the stored blur.
// A tap on the photo sets the focus to the prepared depth under the finger.
// Overlays such as the manual fading view take the screen over modally: the
// OK / Cancel bar and a hint bar cover the toolbars until the user leaves.
#pragma once

#include "app/AsyncTask.h"
#include "app/MainView.h"
#include "ui/SaveAndShareDispatcher.h"
#include "editing/CanvasView.h"
#include "ui/PreviewFinisher.h"

#include <opencv2/core.hpp>

#include <QPointer>

#include <functional>
#include <memory>

struct AppData;
class QLabel;
class SubToolbarMgr;
class Toolbar;
namespace platform {
class ImageButton;
}

// What a modal overlay of the effect screen implements: told once, when the
// user leaves the modal state, whether it was with OK (true) or Cancel.
class ModalStateDelegate {
public:
    virtual ~ModalStateDelegate();
    virtual void onEndModalState(bool ok) = 0;
};

class EffectView : public WorkView, public CanvasViewDelegate {
public:
    enum Command : int {
        kCmdOk = 20,
        kCmdCancel = 21,
        kCmdShare = 105,
        kCmdHome = 106,
        kCmdBack = 107,
        kCmdSettings = 109,
        kCmdBlur = 400,
        kCmdAperture = 401,
        kCmdFilter = 403,
        kCmdFilter2 = 404,
        kCmdVignette = 405,
        kCmdBokeh = 406,
        kCmdColorMask = 407,
        kCmdFading = 408,
        kCmdSticker = 409,
        kCmdSharpen = 410,
        kCmdBlurStrength = 420,
        kCmdAperture4 = 450,
        kCmdAperture5 = 451,
        kCmdAperture6 = 452,
        kCmdApertureCircle = 453,
        kCmdNoFading = 490,
        kCmdNaturalFading = 491,
        kCmdManualFading = 492,
        kCmdNoEffect = 500, // the filters: 500, then 502 to 515
        kCmdLastFilter = 515,
        kCmdSave = 600,
        kCmdEmail = 601,
        kCmdFacebook = 602,
        kCmdTwitter = 603,
        kCmdFlickr = 604,
        kCmdPicasa = 605,
        kCmdInstagram = 606,
    };
    enum : int {
        kTopToolbarTag = 120,
        kBottomToolbarTag = 121,
        kModalTopToolbarTag = 122,
        kModalBottomToolbarTag = 123,
    };
    // The filter buttons' tags, left to right; m_filter = 0 for 500, else tag - 497.
    static const int kFilterTags[15];

    // Made above this screen (by main, or a test): the settings screen, which
    // calls didEnd when the user is done with it (without a factory 109 does
    // nothing), and the save and share dispatcher of a screen (without a
    // factory, a ShareHelper).
    using SettingsScreenFactory = std::function<QWidget*(std::function<void()> didEnd)>;
    static void setSettingsScreenFactory(SettingsScreenFactory factory);
    using SaveAndShareFactory = std::function<std::unique_ptr<SaveAndShareDispatcher>(EffectView* screen)>;
    static void setSaveAndShareFactory(SaveAndShareFactory factory);

    // What the main step hands to the completion step.
    struct Preview {
        cv::Mat depthMap; // prepared (fading, feathering), CV_8UC1
        cv::Mat lensBlur; // the blurred working image, CV_8UC4; empty: nothing to show
    };
    // The engine run of a full re-run, on the worker: the default copies and
    // prepares the depth map and blurs the working image. Replaceable (an
    // empty function restores the default) so that a caller can watch or
    // stand in for the engine.
    using PreviewRunner = std::function<Preview(const AppData& doc)>;
    static void setPreviewRunner(PreviewRunner runner);
    static Preview runPreview(const AppData& doc);

    // initWithFrame:andParent: — focus 255, highlights 453 and 500, one full re-run.
    EffectView(const QRect& frame, MainView* parent);
    ~EffectView() override;

    void onCommand(int tag);

    // The full re-run: blur behind the progress display, then finishing.
    void applyEffectAsync();
    // Worker thread: reads the document only, which the progress display
    // keeps the user from changing while it runs (and which outlives this
    // screen's task: the task handle waits for the step).
    static Preview applyEffect_mainTask(AsyncTask* task, const AppData& doc);
    // Main thread: keeps the preview and shows it finished.
    void applyEffect_postTask(AsyncTask* task, Preview preview);
    // The finishing-only re-run: the stored blur finished again and shown.
    void applyFinishing();

    // The modal protocol: the overlay is told how the user left, then forgotten.
    void enterModal(ModalStateDelegate* overlay);
    void endModal(bool ok);
    ModalStateDelegate* modalStateDelegate() const { return m_modalStateDelegate; }

    // CanvasViewDelegate: a tap sets the focus.
    void canvasTouchesBegan(const platform::TouchSet& touches, const platform::TouchEvent& event) override;
    void canvasTouchesMoved(const platform::TouchSet& touches, const platform::TouchEvent& event) override;
    void canvasTouchesEnded(const platform::TouchSet& touches, const platform::TouchEvent& event) override;
    void canvasTouchesCancelled(const platform::TouchSet& touches, const platform::TouchEvent& event) override;

    AppData* appData() const;
    CanvasView* canvas() const { return m_canvas; }
    Toolbar* topToolbar() const { return m_topToolbar; }
    Toolbar* bottomToolbar() const { return m_bottomToolbar; }
    // The open sub-toolbar (also while it fades out), or null.
    Toolbar* subToolbar() const;
    SubToolbarMgr* subToolbarMgr() const { return m_subToolbarMgr.get(); }
    QLabel* focusMarker() const { return m_focusImageView; }
    const cv::Mat& depthMap() const { return m_matDepthMap; }
    const cv::Mat& lensBlur() const { return m_matLensBlur; }
    int apertureShapeButtonTag() const { return m_apertureShapeButtonTag; }
    int selectedFilter() const { return m_selFilter; }
    bool isPreviewRunning() const { return m_task.isRunning(); }

protected:
    // Keeps the focus marker on its spot as the canvas zooms.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createToolbars();
    void onButtonClicked(platform::ImageButton* button);
    void toggleSubToolbar(Toolbar* parentToolbar, int tag);
    void closeSubToolbar();
    // The sub-toolbars, made when opened; x is the opening button's centre.
    Toolbar* createSubToolbar(int tag, int x);
    Toolbar* createBlurSubToolbar();
    Toolbar* createApertureSubToolbar();
    Toolbar* createFadingSubToolbar();
    Toolbar* createFilterSubToolbar();
    Toolbar* createFilter2SubToolbar();
    Toolbar* createShareSubToolbar();
    void onHome();
    void onBack();
    void onSettings();
    void placeFocusMarker();

    Toolbar* m_topToolbar = nullptr;
    Toolbar* m_bottomToolbar = nullptr;
    CanvasView* m_canvas = nullptr;
    QLabel* m_focusImageView = nullptr;
    QPointF m_focusPoint; // canvas points of the marker's centre
    ModalStateDelegate* m_modalStateDelegate = nullptr;
    int m_apertureShapeButtonTag = kCmdApertureCircle;
    int m_selFilter = kCmdNoEffect;
    cv::Mat m_matDepthMap;
    cv::Mat m_matLensBlur;
    PreviewFinisher m_finisher;
    std::unique_ptr<SubToolbarMgr> m_subToolbarMgr;
    std::unique_ptr<SaveAndShareDispatcher> m_share;
    // Last: goes first, so its task has ended before the members above.
    TaskHandle m_task;
};
