/*
 * The depth-effect screen is a pan-and-zoom canvas between a top bar and a bottom bar. All
 * buttons, sub-toolbars and key commands route by view tag into onCommand. Each command writes one
 * setting into the shared AppData and then reruns either the costly blur pass or only the cheap
 * finishing pass on the last blur. The blur pass runs on an AsyncTask worker that returns a
 * Preview holding the prepared depth and the lens blur. A tap on the canvas reads the prepared
 * depth under the finger as the new focus depth. Manual fading opens a modal overlay with its own
 * OK/Cancel bars until endModal.
 */
#include "ui/EffectView.h"

#include "Effector/Effector.h"
#include "Effector/Fading.h"
#include "app/AppData.h"
#include "app/MainViewController.h"
#include "editing/CanvasChildView.h"
#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/ResourceLookup.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/SystemLog.h"
#include "platform/ViewTag.h"
#include "share/ShareHelper.h"
#include "ui/CheckBox.h"
#include "ui/FilterThumbnails.h"
#include "ui/KeyCommands.h"
#include "ui/Localized.h"
#include "ui/LwAlertView.h"
#include "ui/ManualFadingView.h"
#include "ui/SubToolbarMgr.h"
#include "ui/Toolbar.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <mutex>

namespace {

// The canvas gets the view's height minus both bars.
constexpr int kTopBarHeight = 40;
constexpr int kBottomBarHeight = 44;

// The settings the screen's controls write.
constexpr float kMinBlurStrength = 0.001f;
// The blur strength slider spans kMinBlurStrength to this value.
constexpr float kMaxBlurStrength = 0.025f;
// Turning feathering on writes 0.006. The box shows as checked for any stored value from 0.001 up,
// so a smaller nonzero value shows unchecked.
constexpr float kEdgeFeatherOn = 0.006f;
constexpr float kEdgeFeatherCheckedFrom = 0.001f;
// Values written when a toggle is switched on. Bokeh uses -1 for off; vignette, sticker and
// sharpen use 0 for off.
constexpr int kBokehOn = 200;
constexpr int kVignetteOn = 108;
constexpr int kStickerOn = 30;
constexpr int kSharpenOn = 30;

using E = EffectView;

// The top bar: home and back on the left, save, share and settings packed right.
constexpr ToolbarItem kTopBar[] = {
    {E::kCmdHome, "home.png", nullptr, nullptr, "TIP_HOME"},
    {E::kCmdBack, "back.png", nullptr, nullptr, "TIP_BACK_EDIT"},
    {E::kCmdSave, "save.png", nullptr, nullptr, "TIP_SAVE"},
    {E::kCmdShare, "share.png", nullptr, nullptr, "TIP_SHARE"},
    {E::kCmdSettings, "settings.png", nullptr, nullptr, "TIP_SETTINGS"},
};
// Items from index 2 (save) onward are packed to the right edge.
constexpr int kTopRightAlignIndex = 2;
constexpr ToolbarSeparator kTopSeparators[] = {{E::kCmdBack, SeparatorSide::Right, 0}};
// Ctrl+E mails the picture straight away, as the share bar's mail button does.
constexpr KeyCommand kKeys[] = {{"Ctrl+S", E::kCmdSave}, {"Ctrl+E", E::kCmdEmail}};

// Each bottom item opens its own sub-toolbar rather than acting directly.
constexpr ToolbarItem kBottomBar[] = {
    {E::kCmdBlur, "blur.png", "BLUR"},
    {E::kCmdAperture, "aperture.png", "APERTURE_SHAPE"},
    {E::kCmdFading, "grad_bg.png", "GRADUAL_BG"},
    {E::kCmdFilter, "filter.png", "FILTER"},
    {E::kCmdFilter2, "filter.png", "FILTER_2"},
};

constexpr ToolbarItem kApertureBar[] = {
    {E::kCmdAperture4, "aperture_4.png", nullptr, nullptr, "TIP_APERTURE_4"},
    {E::kCmdAperture5, "aperture_5.png", nullptr, nullptr, "TIP_APERTURE_5"},
    {E::kCmdAperture6, "aperture_6.png", nullptr, nullptr, "TIP_APERTURE_6"},
    {E::kCmdApertureCircle, "aperture_circle.png", nullptr, nullptr, "TIP_APERTURE_CIRCLE"},
    {E::kCmdBokeh, "bokeh.png", "BOKEH"},
};
// A separator sets the bokeh toggle apart from the four shape buttons.
constexpr ToolbarSeparator kApertureSeparators[] = {{E::kCmdBokeh, SeparatorSide::Left, 0}};
// Exactly one shape is selected at a time, while bokeh toggles independently.
constexpr int kApertureRadio[] = {E::kCmdAperture4, E::kCmdAperture5, E::kCmdAperture6, E::kCmdApertureCircle};
constexpr int kApertureToggles[] = {E::kCmdBokeh};

constexpr ToolbarItem kFadingBar[] = {
    {E::kCmdNoFading, "no_fading.png", "NO_FADING"},
    {E::kCmdNaturalFading, "natural_fading.png", "NATURAL_FADING"},
    {E::kCmdManualFading, "manual_fading.png", "MANUAL_FADING"},
};
constexpr int kFadingRadio[] = {E::kCmdNoFading, E::kCmdNaturalFading, E::kCmdManualFading};

// The filter buttons carry their thumbnails, not an image resource.
constexpr ToolbarItem kFilterBar[] = {
    {500, nullptr, "NO_EFFECT"},       {502, nullptr, "GRAYSCALE_1"}, {503, nullptr, "GRAYSCALE_2"},
    {504, nullptr, "SEPIA_1"},         {505, nullptr, "SEPIA_2"},     {506, nullptr, "CROSS_PROCESS_1"},
    {507, nullptr, "CROSS_PROCESS_2"}, {508, nullptr, "VINTAGE"},     {509, nullptr, "ANTIQUE"},
    {510, nullptr, "EMERALD"},         {511, nullptr, "COUNTRY"},     {512, nullptr, "OLIVE"},
    {513, nullptr, "PURPLE"},          {514, nullptr, "HOLLYWOOD"},   {515, nullptr, "CHERRY"},
};

constexpr ToolbarItem kFilter2Bar[] = {
    {E::kCmdVignette, "vignette.png", "VIGNETTE"},
    {E::kCmdColorMask, "color_mask.png", "COLOR_MASK"},
    {E::kCmdSticker, "sticker.png", "STICKER_EFFECT"},
    {E::kCmdSharpen, "sharpen.png", "SHARPEN"},
};
// Each of these switches on and off on its own, with no radio group.
constexpr int kFilter2Toggles[] = {E::kCmdVignette, E::kCmdColorMask, E::kCmdSticker, E::kCmdSharpen};

constexpr ToolbarItem kShareBar[] = {
    {E::kCmdEmail, "email.png", nullptr, nullptr, "TIP_EMAIL"},
    {E::kCmdFacebook, "facebook.png", nullptr, nullptr, "TIP_FACEBOOK"},
    {E::kCmdTwitter, "twitter.png", nullptr, nullptr, "TIP_TWITTER"},
    {E::kCmdFlickr, "flickr.png", nullptr, nullptr, "TIP_FLICKR"},
    {E::kCmdPicasa, "picasa.png", nullptr, nullptr, "TIP_PICASA"},
    {E::kCmdInstagram, "instagram.png", nullptr, nullptr, "TIP_INSTAGRAM"},
};

constexpr ToolbarItem kModalTopBar[] = {
    {E::kCmdOk, "ok.png", nullptr, nullptr, "OK"},
    {E::kCmdCancel, "cancel.png", nullptr, nullptr, "CANCEL"},
};
constexpr ToolbarSeparator kModalTopSeparators[] = {{E::kCmdOk, SeparatorSide::Right, 0},
                                                    {E::kCmdCancel, SeparatorSide::Left, 0}};

// Maps a button tag to the document's filter id. The no-effect tag gives 0, and the other tags
// subtract 497, so 502 gives 5 and 515 gives 18. The bar skips tag 501.
int filterIdForTag(int tag)
{
    return tag == E::kCmdNoEffect ? 0 : tag - 497;
}

bool isFilterTag(int tag)
{
    // Only the no-effect tag and the contiguous range from 502 to kCmdLastFilter count as filters.
    return tag == E::kCmdNoEffect || (tag >= 502 && tag <= E::kCmdLastFilter);
}

// Function-local statics give one factory per process, shared by every EffectView and valid from
// first use.
EffectView::SettingsScreenFactory& settingsScreenFactory()
{
    static EffectView::SettingsScreenFactory factory;
    return factory;
}

EffectView::SaveAndShareFactory& saveAndShareFactory()
{
    static EffectView::SaveAndShareFactory factory;
    return factory;
}

// Read on the worker, set by the main thread while no preview runs.
std::mutex& previewRunnerMutex()
{
    // Guards previewRunner, because the worker thread copies it while the main thread may replace
    // it.
    static std::mutex mutex;
    return mutex;
}

EffectView::PreviewRunner& previewRunner()
{
    static EffectView::PreviewRunner runner;
    return runner;
}

} // namespace

// Lists the tags in the same order as kFilterBar. This list is both the radio group and the index
// order that matches the thumbnails to their buttons.
const int EffectView::kFilterTags[15] = {500, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 515};

ModalStateDelegate::~ModalStateDelegate() = default;

void EffectView::setSettingsScreenFactory(SettingsScreenFactory factory)
{
    settingsScreenFactory() = std::move(factory);
}

void EffectView::setSaveAndShareFactory(SaveAndShareFactory factory)
{
    saveAndShareFactory() = std::move(factory);
}

void EffectView::setPreviewRunner(PreviewRunner runner)
{
    // The lock makes the swap atomic with respect to the worker's copy in applyEffect_mainTask.
    const std::lock_guard<std::mutex> lock(previewRunnerMutex());
    previewRunner() = std::move(runner);
}

EffectView::EffectView(const QRect& frame, MainView* parent) : WorkView(frame, parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    AppData* doc = m_parent->getAppData();
    // Clamps both sides to at least 1, so the canvas gets a nonzero size even for a document
    // without an image.
    const QSizeF imageSize(std::max(1, doc->m_width), std::max(1, doc->m_height));
    m_canvas =
        new CanvasView(QRectF(0, kTopBarHeight, width(), height() - kTopBarHeight - kBottomBarHeight), imageSize, this);
    m_canvas->setPanAndZoom(true, true);
    m_canvas->setCanvasDelegate(this);
    m_canvas->addBackgroundImageToSuperview();

    // Whatever the document held: the near plane sharp, and the highlights
    // back at the circle and at no filter.
    doc->m_focusDepth = 255;
    // The filter strip opens on no-effect and the aperture strip on the circle button, whatever
    // the document holds.
    m_selFilter = kCmdNoEffect;
    m_apertureShapeButtonTag = kCmdApertureCircle;
    createToolbars();

    // The marker lives in the zooming content, so it stays on the spot that
    // was tapped; it is placed again whenever the content is resized.
    m_focusImageView = new QLabel(m_canvas->getContentView());
    m_focusImageView->setObjectName(QStringLiteral("focusMarker"));
    m_focusImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QPixmap marker = platform::pixmapResource(QStringLiteral("focus.png"));
    m_focusImageView->setPixmap(marker);
    m_focusImageView->resize(platform::pixmapPointSize(marker).toSize());
    m_focusImageView->hide();
    // This filter lets eventFilter move the marker when zooming resizes the content view.
    m_canvas->getContentView()->installEventFilter(this);

    // The first preview starts at once. Until it lands, taps are ignored and finishing does
    // nothing.
    applyEffectAsync();

    m_subToolbarMgr = std::make_unique<SubToolbarMgr>();
    // A registered factory takes precedence; otherwise the built-in ShareHelper handles saving and
    // sharing.
    if (saveAndShareFactory())
        m_share = saveAndShareFactory()(this);
    else
        m_share = std::make_unique<ShareHelper>(this, m_parent);
}

EffectView::~EffectView()
{
    // The canvas may still hand over a cancellation while it goes.
    if (m_canvas)
        m_canvas->setCanvasDelegate(nullptr);
}

AppData* EffectView::appData() const
{
    return m_parent->getAppData();
}

void EffectView::createToolbars()
{
    const double w = width(), h = height();

    m_topToolbar = new Toolbar(QRectF(0, 0, w, kTopBarHeight), ToolbarKind::Bar, true, this);
    platform::setViewTag(m_topToolbar, kTopToolbarTag);
    m_topToolbar->setItemSize(QSizeF(48, kTopBarHeight));
    // The second argument is kTopRightAlignIndex, so save, share and settings sit on the right.
    m_topToolbar->setImageButtons(kTopBar, kTopRightAlignIndex);
    m_topToolbar->setSeparator(kTopSeparators);
    m_topToolbar->setCmdTarget([this](platform::ImageButton* button) { onButtonClicked(button); });
    m_topToolbar->show();

    m_bottomToolbar = new Toolbar(QRectF(0, h - kBottomBarHeight, w, kBottomBarHeight), ToolbarKind::Bar, false, this);
    platform::setViewTag(m_bottomToolbar, kBottomToolbarTag);
    // Splits the bar's width evenly among its five items.
    m_bottomToolbar->setEvenItemWidth(static_cast<int>(std::size(kBottomBar)));
    m_bottomToolbar->setImageButtons(kBottomBar);
    m_bottomToolbar->setCmdTarget([this](platform::ImageButton* button) { onButtonClicked(button); });
    m_bottomToolbar->show();

    // Key commands reuse onCommand, so Ctrl+S behaves exactly like the save button.
    installKeyCommands(this, kKeys, [this](int tag) { onCommand(tag); }, {m_topToolbar, m_bottomToolbar});
}

void EffectView::onButtonClicked(platform::ImageButton* button)
{
    onCommand(platform::viewTag(button));
}

Toolbar* EffectView::subToolbar() const
{
    return m_subToolbarMgr ? m_subToolbarMgr->subToolbar() : nullptr;
}

void EffectView::closeSubToolbar()
{
    if (m_subToolbarMgr)
        m_subToolbarMgr->removeSubToolbar();
}

void EffectView::toggleSubToolbar(Toolbar* parentToolbar, int tag)
{
    // The manager decides whether this click opens or closes a strip. It calls createSubToolbar
    // only when a strip is needed, passing x as the arrow position.
    m_subToolbarMgr->click(parentToolbar, tag, this, [this, tag](int x) { return createSubToolbar(tag, x); });
}

void EffectView::onCommand(int tag)
{
    AppData* doc = appData();
    // Filter tags form a range, so they are tested before the switch rather than listed as cases.
    if (isFilterTag(tag)) {
        // The strip stays open so that the user can compare the filters.
        m_selFilter = tag;
        doc->m_filter = filterIdForTag(tag);
        // A filter only changes finishing, so the cached blur is reused instead of starting the
        // worker.
        applyFinishing();
        return;
    }
    switch (tag) {
    case kCmdOk:
    // These tags come only from the modal top bar that enterModal builds.
    case kCmdCancel: endModal(tag == kCmdOk); break;
    case kCmdShare: toggleSubToolbar(m_topToolbar, tag); break;
    case kCmdHome: onHome(); break;
    case kCmdBack: onBack(); break;
    case kCmdSettings:
        closeSubToolbar();
        onSettings();
        break;
    case kCmdBlur:
    case kCmdAperture:
    case kCmdFilter:
    case kCmdFilter2:
    case kCmdFading: toggleSubToolbar(m_bottomToolbar, tag); break;
    case kCmdBokeh:
        closeSubToolbar();
        // Toggles between -1 (off) and kBokehOn. Bokeh changes the blur itself, so the full pass
        // reruns.
        doc->m_bokehThreshold = doc->m_bokehThreshold < 0 ? kBokehOn : -1;
        applyEffectAsync();
        break;
    case kCmdVignette:
        closeSubToolbar();
        // Switches between 0 and kVignetteOn; only finishing reruns.
        doc->m_vignette = doc->m_vignette != 0 ? 0 : kVignetteOn;
        applyFinishing();
        break;
    case kCmdColorMask:
        closeSubToolbar();
        doc->m_colorMask = !doc->m_colorMask;
        applyFinishing();
        break;
    case kCmdSticker:
        closeSubToolbar();
        doc->m_sticker = doc->m_sticker != 0 ? 0 : kStickerOn;
        applyFinishing();
        break;
    case kCmdSharpen:
        // Sharpening is part of the blur pass.
        closeSubToolbar();
        doc->m_sharpen = doc->m_sharpen != 0 ? 0 : kSharpenOn;
        applyEffectAsync();
        break;
    case kCmdAperture4:
    case kCmdAperture5:
    case kCmdAperture6:
    case kCmdApertureCircle: {
        // The circle button gives an octagon: the exact disc (0) is only
        // what a new document starts with.
        static constexpr int kSides[] = {4, 5, 6, 8};
        closeSubToolbar();
        // This index relies on the four shape tags being consecutive from kCmdAperture4 in the
        // table's order. For example, the circle gives index 3, which is 8 sides.
        doc->m_sidesOrAngle = kSides[tag - kCmdAperture4];
        m_apertureShapeButtonTag = tag;
        applyEffectAsync();
        break;
    }
    case kCmdNoFading:
    case kCmdNaturalFading:
        closeSubToolbar();
        // Both modes take zero for the two extra fading parameters.
        setFadingMode(*doc, tag == kCmdNoFading ? kNoFading : kNaturalFading, 0, 0);
        applyEffectAsync();
        break;
    case kCmdManualFading:
        // One overlay at a time (the modal bars cover the button anyway).
        if (!m_modalStateDelegate)
            enterModal(new ManualFadingView(this));
        // While an overlay is open, a second press is ignored.
        break;
    case kCmdSave:
    case kCmdEmail:
    case kCmdFacebook:
    case kCmdTwitter:
    case kCmdFlickr:
    case kCmdPicasa:
    case kCmdInstagram:
        closeSubToolbar();
        // m_share is null only when a registered factory returned null.
        if (m_share)
            m_share->onCommand(tag);
        else
            platform::systemLog("Saving and sharing are not available in this build\n");
        break;
    default: break;
    }
}

void EffectView::onHome()
{
    // The alert can outlive this view, so the completion checks the QPointer. Index 1 is "YES",
    // and only that answer returns to the home screen.
    QPointer<EffectView> self(this);
    LwAlertView::showWithCompletion(QString(), localized("BACK_TO_TITLE"), localized("NO"), {localized("YES")}, this,
                                    [self](int index) {
                                        if (self && index == 1)
                                            self->m_parent->selectWorkView(ViewId::Home, true);
                                    });
}

void EffectView::onBack()
{
    // Nothing is lost going back: the depth map and the settings stay in the document.
    m_parent->selectWorkView(m_parent->getLastEditViewId() == ViewId::SmartSelection ? ViewId::SmartSelection
                                                                                     : ViewId::ManualPainting,
                             true);
}

void EffectView::onSettings()
{
    MainViewController* controller = m_parent->viewController();
    // Without a factory or a view controller, the request is only logged.
    if (!settingsScreenFactory() || !controller) {
        platform::systemLog("The settings screen is not available in this build\n");
        return;
    }
    // The factory receives a close callback that dismisses the modal. A null screen from the
    // factory is simply not shown.
    QWidget* settings = settingsScreenFactory()([controller] { controller->dismissModalViewControllerAnimated(true); });
    if (settings)
        controller->presentModalViewController(settings, true);
}

// --- sub-toolbars ----------------------------------------------------------

Toolbar* EffectView::createSubToolbar(int tag, int x)
{
    // Unknown tags return null, so the manager shows no strip.
    Toolbar* sub = nullptr;
    switch (tag) {
    case kCmdBlur: sub = createBlurSubToolbar(); break;
    case kCmdAperture: sub = createApertureSubToolbar(); break;
    case kCmdFading: sub = createFadingSubToolbar(); break;
    case kCmdFilter: sub = createFilterSubToolbar(); break;
    case kCmdFilter2: sub = createFilter2SubToolbar(); break;
    case kCmdShare: sub = createShareSubToolbar(); break;
    default: return nullptr;
    }
    // Every strip sends its buttons back through onButtonClicked. Its arrow points at the x given
    // by the manager.
    sub->setCmdTarget([this](platform::ImageButton* button) { onButtonClicked(button); });
    sub->setSubToolbarArrowPosition(x);
    return sub;
}

Toolbar* EffectView::createBlurSubToolbar()
{
    AppData* doc = appData();
    // The strip sits above the bottom bar: 120 tall plus 44 for the bar gives the 164 offset.
    auto* sub = new Toolbar(QRectF(0, height() - 164, 220, 120), ToolbarKind::Sub, false, this);

    auto* type =
        new platform::SegmentedControl({localized("LENS_BLUR"), localized("MOTION_BLUR")}, QRect(10, 8, 200, 28), sub);
    type->setObjectName(QStringLiteral("blurType"));
    type->setTintColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    // Any blur type other than kLensBlur shows as the motion segment.
    type->setSelectedSegmentIndex(doc->m_blurType == kLensBlur ? 0 : 1);
    type->setValueChangedAction([this](platform::SegmentedControl* control) {
        appData()->m_blurType = control->selectedSegmentIndex() == 0 ? kLensBlur : kMotionBlur;
        applyEffectAsync();
    });

    auto* strength = new platform::Slider(QRect(10, 45, 200, 30), sub);
    strength->setObjectName(QStringLiteral("blurStrength"));
    platform::setViewTag(strength, kCmdBlurStrength);
    strength->setRange(kMinBlurStrength, kMaxBlurStrength);
    strength->setValue(doc->m_blurStrength);
    strength->setMinimumValueImage(platform::pixmapResource(QStringLiteral("sharper.png")));
    strength->setMaximumValueImage(platform::pixmapResource(QStringLiteral("blurrer.png")));
    // Strength is committed only on release, which also closes the strip, so dragging does not
    // start a pass for every value.
    strength->setTouchUpInsideAction([this](platform::Slider* slider) {
        closeSubToolbar();
        appData()->m_blurStrength = slider->value();
        applyEffectAsync();
    });

    auto* feather = new CheckBox(localized("EDGE_FEATHER"), QRect(5, 78, 200, 30), sub);
    feather->setObjectName(QStringLiteral("edgeFeather"));
    feather->setCheck(doc->m_edgeFeather >= kEdgeFeatherCheckedFrom);
    // CheckBox never flips itself, so the listener toggles the box and then writes either
    // kEdgeFeatherOn or 0 from the new state.
    feather->setListener([this](CheckBox* box) {
        box->setCheck(!box->isChecked());
        appData()->m_edgeFeather = box->isChecked() ? kEdgeFeatherOn : 0.0f;
        applyEffectAsync();
    });
    return sub;
}

Toolbar* EffectView::createApertureSubToolbar()
{
    auto* sub = new Toolbar(QRectF(50, height() - 91, 240, 47), ToolbarKind::Sub, false, this);
    sub->setEvenItemWidth(static_cast<int>(std::size(kApertureBar)));
    sub->setImageButtons(kApertureBar);
    sub->setSeparator(kApertureSeparators);
    sub->setRadio(kApertureRadio);
    sub->setToggleButtons(kApertureToggles);
    // Highlights the remembered shape button rather than deriving it from m_sidesOrAngle.
    sub->selectByTag(m_apertureShapeButtonTag, true);
    // Bokeh is shown as on for any threshold of 0 or more.
    sub->selectByTag(kCmdBokeh, appData()->m_bokehThreshold >= 0);
    return sub;
}

Toolbar* EffectView::createFadingSubToolbar()
{
    auto* sub = new Toolbar(QRectF(80, height() - 91, 180, 47), ToolbarKind::Sub, false, this);
    sub->setEvenItemWidth(static_cast<int>(std::size(kFadingBar)));
    sub->setImageButtons(kFadingBar);
    sub->setRadio(kFadingRadio);
    // Any other fading mode leaves no button selected.
    switch (appData()->m_fadingMode) {
    case kNoFading: sub->selectByTag(kCmdNoFading, true); break;
    case kNaturalFading: sub->selectByTag(kCmdNaturalFading, true); break;
    case kManualFading: sub->selectByTag(kCmdManualFading, true); break;
    default: break;
    }
    return sub;
}

Toolbar* EffectView::createFilterSubToolbar()
{
    auto* sub = new Toolbar(QRectF(0, height() - 124, width(), 80), ToolbarKind::Sub, false, this);
    sub->setMarginX(0);
    // Each filter button is 70 points wide across a full-width strip with no side margin.
    sub->setItemSize(QSizeF(70, sub->height()));
    sub->setImageButtons(kFilterBar);
    sub->setRadio(kFilterTags);

    std::vector<int> ids;
    for (int tag : kFilterTags)
        ids.push_back(filterIdForTag(tag));
    // Thumbnails are rendered again each time the strip opens. Thumbnail i belongs to the tag at
    // kFilterTags[i], and any empty thumbnail leaves its button without an image.
    const std::vector<cv::Mat> thumbs = makeFilterThumbnails(*appData(), ids);
    for (size_t i = 0; i < thumbs.size(); ++i) {
        platform::ImageButton* button = sub->buttonWithTag(kFilterTags[i]);
        if (!button || thumbs[i].empty())
            continue;
        QPixmap pixmap = QPixmap::fromImage(matToImage(thumbs[i]).pixels());
        // Pixel ratio 2 halves the thumbnail's size in points.
        pixmap.setDevicePixelRatio(2.0);
        // The same picture serves all three states, so the selection shows through the toolbar
        // rather than through a different image.
        for (auto state :
             {platform::ImageButton::Normal, platform::ImageButton::Highlighted, platform::ImageButton::Selected})
            button->setImage(pixmap, state);
    }
    sub->selectByTag(m_selFilter, true);
    return sub;
}

Toolbar* EffectView::createFilter2SubToolbar()
{
    const AppData* doc = appData();
    auto* sub = new Toolbar(QRectF(120, height() - 91, 200, 47), ToolbarKind::Sub, false, this);
    sub->setEvenItemWidth(static_cast<int>(std::size(kFilter2Bar)));
    sub->setImageButtons(kFilter2Bar);
    sub->setToggleButtons(kFilter2Toggles);
    sub->selectByTag(kCmdVignette, doc->m_vignette > 0);
    sub->selectByTag(kCmdColorMask, doc->m_colorMask);
    sub->selectByTag(kCmdSticker, doc->m_sticker > 0);
    // Sharpen is shown as on for any nonzero value, including negative ones.
    sub->selectByTag(kCmdSharpen, doc->m_sharpen != 0);
    return sub;
}

Toolbar* EffectView::createShareSubToolbar()
{
    // The share strip hangs just below the 40-point top bar.
    auto* sub = new Toolbar(QRectF(40, 40, 280, 47), ToolbarKind::Sub, true, this);
    sub->setEvenItemWidth(static_cast<int>(std::size(kShareBar)));
    sub->setImageButtons(kShareBar);
    return sub;
}

// --- re-runs ----------------------------------------------------------------

void EffectView::applyEffectAsync()
{
    // The worker receives the document through a pointer and reads it when it runs, not when the
    // task is queued.
    const AppData* doc = appData();
    m_task.start(
        this, [doc](AsyncTask* t) { return applyEffect_mainTask(t, *doc); },
        [this](AsyncTask* t, Preview preview) { applyEffect_postTask(t, std::move(preview)); });
}

EffectView::Preview EffectView::runPreview(const AppData& doc)
{
    // Returns an empty Preview when the depth map or bitmap is missing or the size is zero;
    // applyEffect_postTask then discards it.
    Preview preview;
    if (!doc.m_pDepthMap || !doc.m_pBitmap || doc.m_width < 1 || doc.m_height < 1)
        return preview;
    // Prepares a clone, so prepareDepth never changes the document's own depth map.
    preview.depthMap = doc.m_pDepthMap->clone();
    prepareDepth(doc, preview.depthMap);
    applyEffect(preview.lensBlur, doc, preview.depthMap, doc.m_focusDepth, doc.m_width, doc.m_height, false);
    return preview;
}

EffectView::Preview EffectView::applyEffect_mainTask(AsyncTask*, const AppData& doc)
{
    PreviewRunner runner;
    {
        const std::lock_guard<std::mutex> lock(previewRunnerMutex());
        // The runner is copied under the lock and called without it, so a long preview does not
        // block setPreviewRunner.
        runner = previewRunner();
    }
    return runner ? runner(doc) : runPreview(doc);
}

void EffectView::applyEffect_postTask(AsyncTask*, Preview preview)
{
    // An empty result keeps the previous picture and cached blur.
    if (preview.lensBlur.empty())
        return;
    m_matDepthMap = std::move(preview.depthMap);
    m_matLensBlur = std::move(preview.lensBlur);
    // The finisher keeps this blur, so later finishing-only changes reuse it without the worker.
    m_finisher.setBlur(m_matLensBlur, m_matDepthMap);
    applyFinishing();
}

void EffectView::applyFinishing()
{
    // Before any blur exists, settings are only stored in the document and take effect with the
    // next preview.
    if (!m_finisher.hasBlur())
        return;
    const cv::Mat result = m_finisher.finish(*appData());
    m_canvas->setImage(matToImage(result).pixels().convertToFormat(QImage::Format_ARGB32));
}

// --- modal state ------------------------------------------------------------

void EffectView::enterModal(ModalStateDelegate* overlay)
{
    // Callers must check m_modalStateDelegate first, as onCommand does for manual fading.
    Q_ASSERT(overlay && !m_modalStateDelegate);
    m_modalStateDelegate = overlay;
    // The strip is removed immediately rather than animated out, so it cannot stay visible above
    // the overlay's bars.
    if (m_subToolbarMgr)
        m_subToolbarMgr->removeSubToolbarImmediately();

    const double w = width(), h = height();
    auto* top = new Toolbar(QRectF(0, 0, w, kTopBarHeight), ToolbarKind::Bar, true, this);
    platform::setViewTag(top, kModalTopToolbarTag);
    top->setEvenItemWidth(static_cast<int>(std::size(kModalTopBar)));
    // From index 1 on, the cancel button is packed to the right.
    top->setImageButtons(kModalTopBar, 1);
    top->setSeparator(kModalTopSeparators);
    top->setCmdTarget([this](platform::ImageButton* button) { onButtonClicked(button); });
    top->show();
    // Raised so that it covers the normal top bar, which stays underneath.
    top->raise();

    auto* bottom = new Toolbar(QRectF(0, h - kBottomBarHeight, w, kBottomBarHeight), ToolbarKind::Bar, false, this);
    platform::setViewTag(bottom, kModalBottomToolbarTag);
    // The bottom bar carries only the hint label and has no buttons.
    auto* hint = new platform::Label(localized("DRAG_FOCUS_LINES"), bottom->rect(), bottom);
    hint->setObjectName(QStringLiteral("modalHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setFontSize(12);
    hint->setTextColor(Qt::white);
    hint->setAttribute(Qt::WA_TranslucentBackground);
    bottom->show();
    bottom->raise();
}

void EffectView::endModal(bool ok)
{
    ModalStateDelegate* overlay = m_modalStateDelegate;
    if (!overlay)
        return;
    // The state is cleared before the callback, so a nested endModal returns early and the overlay
    // sees the screen already out of modal state.
    m_modalStateDelegate = nullptr;
    overlay->onEndModalState(ok);
    // The two bars are found by view tag among direct children. deleteLater is needed because this
    // can run from a click on the bar being removed.
    for (int tag : {kModalTopToolbarTag, kModalBottomToolbarTag}) {
        for (QWidget* child : findChildren<Toolbar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (platform::viewTag(child) == tag) {
                child->hide();
                child->deleteLater();
            }
        }
    }
}

// --- focus tap --------------------------------------------------------------

void EffectView::canvasTouchesBegan(const platform::TouchSet&, const platform::TouchEvent&) {}
// Only the end of a touch sets focus, so these callbacks ignore begin, move and cancel.
void EffectView::canvasTouchesMoved(const platform::TouchSet&, const platform::TouchEvent&) {}
void EffectView::canvasTouchesCancelled(const platform::TouchSet&, const platform::TouchEvent&) {}

void EffectView::canvasTouchesEnded(const platform::TouchSet& touches, const platform::TouchEvent&)
{
    // While an overlay is open the picture belongs to it; and before the
    // first preview there is no prepared depth to read.
    if (touches.empty() || m_modalStateDelegate || m_matDepthMap.empty() || m_task.isRunning())
        return;
    const QPointF location = m_canvas->normalizeTouch(&touches.front());
    QPointF inDepth = location;
    // Maps the touch into the prepared depth map, scaled by its column count.
    m_canvas->convertTo(m_matDepthMap.cols, &inDepth);
    // A touch on the very edge can convert to one past the last pixel.
    const int col = std::clamp(static_cast<int>(inDepth.x()), 0, m_matDepthMap.cols - 1);
    const int row = std::clamp(static_cast<int>(inDepth.y()), 0, m_matDepthMap.rows - 1);
    // Reads the depth under the touch as an 8-bit value and uses it as the new focus depth. That
    // changes the blur itself, so the full pass reruns.
    appData()->m_focusDepth = m_matDepthMap.at<uchar>(row, col);
    applyEffectAsync();

    // The unscaled point is stored so that placeFocusMarker can apply the current zoom.
    m_focusPoint = location;
    placeFocusMarker();
    m_focusImageView->show();
    m_focusImageView->raise();
}

void EffectView::placeFocusMarker()
{
    // Centres the marker on the zoomed point. For example, the point (100, 50) at zoom 2 with a
    // 40x40 marker moves it to (180, 80).
    const double zoom = m_canvas->zoomScale();
    const QSize size = m_focusImageView->size();
    m_focusImageView->move(static_cast<int>(m_focusPoint.x() * zoom - size.width() / 2.0),
                           static_cast<int>(m_focusPoint.y() * zoom - size.height() / 2.0));
}

bool EffectView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_canvas && watched == m_canvas->getContentView() && event->type() == QEvent::Resize && m_focusImageView)
        placeFocusMarker();
    // The event is never consumed, so the base class still handles every event.
    return WorkView::eventFilter(watched, event);
}
