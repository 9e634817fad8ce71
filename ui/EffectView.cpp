#include "ui/EffectView.h"

#include "Effector/Effector.h"
#include "Effector/FinishingStages.h"
#include "app/AppData.h"
#include "editing/CanvasView.h"
#include "platform/ImageButton.h"
#include "platform/ViewTag.h"
#include "ui/Localized.h"
#include "ui/LwAlertView.h"
#include "ui/Toolbar.h"

namespace {

constexpr int kTopBarHeight = 40;
constexpr int kBottomBarHeight = 44;

constexpr ToolbarItem kTopBar[] = {
    {EffectView::kCmdHome, "home.png"},
    {EffectView::kCmdBack, "back.png"},
};
constexpr ToolbarSeparator kTopSeparators[] = {{EffectView::kCmdBack, SeparatorSide::Right, 0}};

} // namespace

EffectView::EffectView(const QRect& frame, MainView* parent) : WorkView(frame, parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    AppData* doc = m_parent->getAppData();
    const QSizeF imageSize(std::max(1, doc->m_width), std::max(1, doc->m_height));
    m_canvas = new CanvasView(QRectF(0, kTopBarHeight, width(), height() - kTopBarHeight - kBottomBarHeight),
                              imageSize, this);
    m_canvas->setPanAndZoom(true, true);
    m_canvas->addBackgroundImageToSuperview();
    doc->m_focusDepth = 255;

    m_topToolbar = new Toolbar(QRectF(0, 0, width(), kTopBarHeight), ToolbarKind::Bar, true, this);
    platform::setViewTag(m_topToolbar, kTopToolbarTag);
    m_topToolbar->setItemSize(QSizeF(48, kTopBarHeight));
    m_topToolbar->setImageButtons(kTopBar);
    m_topToolbar->setSeparator(kTopSeparators);
    m_topToolbar->setCmdTarget([this](platform::ImageButton* button) { onCommand(platform::viewTag(button)); });

    applyEffectAsync();
}

EffectView::~EffectView() = default;

void EffectView::onCommand(int tag)
{
    switch (tag) {
    case kCmdHome: {
        QPointer<EffectView> self(this);
        LwAlertView::showWithCompletion(QString(), localized("BACK_TO_TITLE"), localized("NO"),
                                        {localized("YES")}, this, [self](int index) {
                                            if (self && index == 1)
                                                self->m_parent->selectWorkView(ViewId::Home, true);
                                        });
        break;
    }
    case kCmdBack:
        m_parent->selectWorkView(m_parent->getLastEditViewId() == ViewId::SmartSelection ? ViewId::SmartSelection
                                                                                          : ViewId::ManualPainting,
                                 true);
        break;
    default:
        break;
    }
}

void EffectView::applyEffectAsync()
{
    const AppData* doc = m_parent->getAppData();
    m_task.start(
        this, [doc](AsyncTask* t) { return applyEffect_mainTask(t, *doc); },
        [this](AsyncTask* t, Preview preview) { applyEffect_postTask(t, std::move(preview)); });
}

EffectView::Preview EffectView::applyEffect_mainTask(AsyncTask*, const AppData& doc)
{
    Preview preview;
    if (!doc.m_pDepthMap || !doc.m_pBitmap || doc.m_width < 1 || doc.m_height < 1)
        return preview;
    preview.depthMap = doc.m_pDepthMap->clone();
    prepareDepth(doc, preview.depthMap);
    applyEffect(preview.lensBlur, doc, preview.depthMap, doc.m_focusDepth, doc.m_width, doc.m_height, false);
    return preview;
}

void EffectView::applyEffect_postTask(AsyncTask*, Preview preview)
{
    if (preview.lensBlur.empty())
        return;
    m_matDepthMap = std::move(preview.depthMap);
    m_matLensBlur = std::move(preview.lensBlur);
    const AppData* doc = m_parent->getAppData();
    cv::Mat result = m_matLensBlur.clone();
    applyStickerAndFilter(*doc, result, m_matDepthMap);
    applyVignetteAndColorMask(*doc, result, m_matDepthMap);
    m_canvas->setImage(matToImage(result).pixels().convertToFormat(QImage::Format_ARGB32));
}
