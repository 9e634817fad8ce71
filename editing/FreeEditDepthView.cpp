/*
 * Runs the manual depth-painting screen. The drawing is a four-channel bitmap at the depth map's
 * size, seen both as an OpenCV matrix and as a QImage. Brush segments are painted into it as
 * touches move, and the photo plus the half-opaque drawing are composed at the document's size for
 * the canvas. Each finished touch sequence becomes a Stroke in m_strokes; undo pops one and
 * replays the rest from m_replayBase. m_lastDrawing and m_lastSuccessfulImage hold the state after
 * opening and after each completed stroke, undo or clear, so an interrupted sequence can be rolled
 * back. Buttons and key commands all lead to onCommand, and Back, Clear and To-stroking run only
 * from onConfirmed, after the user confirms.
 */
#include "editing/FreeEditDepthView.h"

#include "app/AppData.h"
#include "app/Bitmap.h"
#include "editing/CanvasChildView.h"
#include "editing/DepthDrawing.h"
#include "platform/ImageButton.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTag.h"
#include "ui/ConfirmWorkLoss.h"
#include "ui/HelpPopups.h"
#include "ui/KeyCommands.h"
#include "ui/SubToolbarMgr.h"
#include "ui/Toolbar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The gray value written for each depth level. onCommand copies one into m_brushGray, and each new
// stroke keeps its own copy, so changing the level mid-stroke does not change that stroke.
constexpr int kForegroundDepth = 255;
constexpr int kMiddleDepth = 85;
constexpr int kBackgroundDepth = 0;

// The partial composition redraws this many working pixels beyond the
// segment's rectangle, for the smoothing of the scaled drawing.
constexpr double kCompositionMargin = 3.0;

// The top bar: back, undo, clear and, packed right, stroking and next.
constexpr ToolbarItem kTopBar[] = {
    {FreeEditDepthView::kCmdBack, "back.png", nullptr, nullptr, "TIP_BACK_HOME"},
    {FreeEditDepthView::kCmdUndo, "undo.png", "UNDO"},
    {FreeEditDepthView::kCmdClear, "clear.png", nullptr, nullptr, "TIP_CLEAR"},
    {FreeEditDepthView::kCmdToStroking, "stroke.png", nullptr, nullptr, "TIP_TO_STROKING"},
    {FreeEditDepthView::kCmdNext, "next.png", nullptr, nullptr, "TIP_NEXT_EFFECT"},
};
// Index of the first item packed to the right: 3 puts stroking and next there.
constexpr int kTopRightAlign = 3;
constexpr ToolbarSeparator kTopSeparators[] = {{FreeEditDepthView::kCmdBack, SeparatorSide::Right, 0},
                                               {FreeEditDepthView::kCmdNext, SeparatorSide::Left, 0}};

// The bottom bar: the three depth levels, pan and zoom, and the brush size on the right.
constexpr ToolbarItem kBottomBar[] = {
    {FreeEditDepthView::kCmdForeground, "fg.png", "FOREGROUND"},
    {FreeEditDepthView::kCmdMiddleDistance, "mg.png", "MIDDLE_DISTANCE"},
    {FreeEditDepthView::kCmdBackground, "bg.png", "BACKGROUND"},
    {FreeEditDepthView::kCmdPanZoom, "pan_zoom.png", "PAN_ZOOM"},
    {FreeEditDepthView::kCmdBrushSize, "brush_size.png", "BRUSH_SIZE"},
};
// Index 4 leaves only the brush-size button on the right.
constexpr int kBottomRightAlign = 4;
constexpr ToolbarSeparator kBottomSeparators[] = {{FreeEditDepthView::kCmdBrushSize, SeparatorSide::Left, -5}};

// [ and ] have no button of their own: they step to the brush-size button
// next to the current one and send its tag.
constexpr int kKeyBrushSmaller = -1;
// Negative so they cannot collide with a command tag, all of which are positive.
constexpr int kKeyBrushBigger = -2;
constexpr KeyCommand kKeys[] = {
    {"Ctrl+Z", FreeEditDepthView::kCmdUndo},
    {"Delete", FreeEditDepthView::kCmdClear},
    {"1", FreeEditDepthView::kCmdForeground},
    {"N", FreeEditDepthView::kCmdForeground},
    {"2", FreeEditDepthView::kCmdMiddleDistance},
    {"M", FreeEditDepthView::kCmdMiddleDistance},
    {"3", FreeEditDepthView::kCmdBackground},
    {"F", FreeEditDepthView::kCmdBackground},
    {"[", kKeyBrushSmaller},
    {"]", kKeyBrushBigger},
};
// One radio group, so exactly one of the three levels or pan/zoom is selected at a time.
constexpr int kToolRadio[] = {FreeEditDepthView::kCmdForeground, FreeEditDepthView::kCmdMiddleDistance,
                              FreeEditDepthView::kCmdBackground, FreeEditDepthView::kCmdPanZoom};

// The brush-size sub-toolbar: one radio group, each row with its brush
// size in working pixels at zoom 1.
struct BrushSize {
    ToolbarItem item;
    int size;
};
// The tags must stay consecutive from kCmdBrushSize1 to kCmdBrushSize4, because the [ and ] keys
// step through them by adding or subtracting 1.
constexpr BrushSize kBrushSizes[] = {
    {{FreeEditDepthView::kCmdBrushSize1, "brush_size_1.png", nullptr, nullptr, "TIP_BRUSH_SIZE_1"}, 30},
    {{FreeEditDepthView::kCmdBrushSize2, "brush_size_2.png", nullptr, nullptr, "TIP_BRUSH_SIZE_2"}, 50},
    {{FreeEditDepthView::kCmdBrushSize3, "brush_size_3.png", nullptr, nullptr, "TIP_BRUSH_SIZE_3"}, 60},
    {{FreeEditDepthView::kCmdBrushSize4, "brush_size_4.png", nullptr, nullptr, "TIP_BRUSH_SIZE_4"}, 80},
};

// A linear lookup by tag that returns nullptr for any tag not in the table.
const BrushSize* brushSizeOf(int tag)
{
    for (const BrushSize& b : kBrushSizes)
        if (b.item.tag == tag)
            return &b;
    return nullptr;
}

} // namespace

FreeEditDepthView::FreeEditDepthView(const QRect& frame, MainView* parent) : WorkView(frame, parent)
{
    AppData* doc = m_parent->getAppData();
    // The assertion only fires in debug builds. Release builds go on to the replacement below: a
    // zero (background) map at twice the document's size in each dimension, at least 1x1.
    Q_ASSERT_X(doc && doc->m_pDepthMap && !doc->m_pDepthMap->empty(), "FreeEditDepthView",
               "the document has no depth map");
    if (!doc->m_pDepthMap || doc->m_pDepthMap->empty())
        doc->m_pDepthMap = std::make_unique<cv::Mat>(
            cv::Mat::zeros(std::max(1, 2 * doc->m_height), std::max(1, 2 * doc->m_width), CV_8UC1));
    const cv::Mat& depth = *doc->m_pDepthMap;

    // m_pDrawing and m_drawingImg are headers over the bitmap's pixels, so a stroke painted
    // through OpenCV shows in the QImage without a copy. The bitmap must outlive both headers.
    m_pDrawingBmp = std::make_unique<Bitmap>(depth.cols, depth.rows);
    m_pDrawing = std::make_unique<cv::Mat>(depth.rows, depth.cols, CV_8UC4, m_pDrawingBmp->data,
                                           static_cast<size_t>(m_pDrawingBmp->bytesPerRow));
    m_drawingImg = QImage(static_cast<const uchar*>(m_pDrawingBmp->data), depth.cols, depth.rows,
                          m_pDrawingBmp->bytesPerRow, QImage::Format_ARGB32);
    // The drawing starts as the current depth map. m_replayBase keeps a deep copy, so undo can
    // rebuild from it after strokes have changed m_pDrawing in place.
    copyDepthMapToDrawing();
    m_replayBase = m_pDrawing->clone();

    const int W = frame.width();
    const int H = frame.height();
    // The canvas fills the space between the 40-point top bar and the 44-point bottom bar, which
    // is 84 points less than the frame.
    const QRectF canvasFrame(0, 40, W, H - 84);
    const QSizeF viewSize =
        CanvasView::fitSize(QSizeF(std::max(1, doc->m_width), std::max(1, doc->m_height)), canvasFrame).size();
    m_canvas = new CanvasView(canvasFrame, viewSize, this);
    m_canvas->setCanvasDelegate(this);
    m_canvas->show();
    m_canvas->addBackgroundImageToSuperview();

    // The full image is composed before the first save, so m_lastSuccessfulImage holds a real
    // picture for any early cancel.
    invalidateCanvas(nullptr);
    saveLastSuccessfulImage();
    createToolbar();
    m_subToolbarMgr = std::make_unique<SubToolbarMgr>();
}

FreeEditDepthView::~FreeEditDepthView()
{
    // The sub-toolbar is removed without animation and the delegate is detached, so the canvas
    // cannot call back into a view that is being destroyed.
    if (m_subToolbarMgr)
        m_subToolbarMgr->removeSubToolbarImmediately();
    if (m_canvas)
        m_canvas->setCanvasDelegate(nullptr);
}

void FreeEditDepthView::onInitialAnimationFinished()
{
    // Returning by the back button skips the help popup.
    if (!m_parent->isViewChangedByBackButton())
        showHelpPopup();
}

void FreeEditDepthView::showHelpPopup()
{
    // Shown only while "ShowPaintingHelp" is on; it lives on this screen
    // and goes by itself.
    showPaintingHelpPopup(this, window());
}

void FreeEditDepthView::createToolbar()
{
    const int W = width();
    const int H = height();
    auto handler = [this](platform::ImageButton* button) { onButtonClicked(button); };

    m_topToolbar = new Toolbar(QRectF(0, 0, W, 40), ToolbarKind::Bar, true, this);
    platform::setViewTag(m_topToolbar, kTopToolbarTag);
    m_topToolbar->setCmdTarget(handler);
    m_topToolbar->setItemSize(QSizeF(48, 40));
    m_topToolbar->setImageButtons(kTopBar, kTopRightAlign);
    m_topToolbar->setSeparator(kTopSeparators);
    m_topToolbar->show();

    m_bottomToolbar = new Toolbar(QRectF(0, H - 44, W, 44), ToolbarKind::Bar, false, this);
    platform::setViewTag(m_bottomToolbar, kBottomToolbarTag);
    m_bottomToolbar->setCmdTarget(handler);
    m_bottomToolbar->setItemSize(QSizeF(61.6, 44));
    m_bottomToolbar->setImageButtons(kBottomBar, kBottomRightAlign);
    m_bottomToolbar->setSeparator(kBottomSeparators);
    m_bottomToolbar->setRadio(kToolRadio);
    m_bottomToolbar->selectByTag(kCmdForeground, true);
    m_bottomToolbar->show();

    // [ and ] become a real size tag before they reach onCommand. For example, with size 3 (222)
    // selected, [ sends 221 and sets size 50, while ] on size 4 stays at 223.
    installKeyCommands(this, kKeys,
                       [this](int tag) {
                           if (tag == kKeyBrushSmaller)
                               tag = std::max<int>(kCmdBrushSize1, m_brushSizeButtonTag - 1);
                           else if (tag == kKeyBrushBigger)
                               tag = std::min<int>(kCmdBrushSize4, m_brushSizeButtonTag + 1);
                           onCommand(tag);
                       },
                       {m_topToolbar, m_bottomToolbar});
    installZoomKeys(this, m_canvas);
}

Toolbar* FreeEditDepthView::createBrushSizeToolbar(int x)
{
    const int W = width();
    const int H = height();
    std::vector<ToolbarItem> items;
    std::vector<int> tags;
    for (const BrushSize& b : kBrushSizes) {
        items.push_back(b.item);
        tags.push_back(b.item.tag);
    }
    // The bar sits above the bottom bar at the right edge, and x places its arrow. It is built
    // with the current size selected, so it shows changes made by the keys while it was closed.
    auto* bar = new Toolbar(QRectF(W - 200, H - 91, 200, 47), ToolbarKind::Sub, false);
    bar->setCmdTarget([this](platform::ImageButton* button) { onButtonClicked(button); });
    bar->setMarginX(0);
    bar->setEvenItemWidth(static_cast<int>(items.size()));
    bar->setImageButtons(items);
    bar->setRadio(tags);
    bar->selectByTag(m_brushSizeButtonTag, true);
    bar->setSubToolbarArrowPosition(x);
    return bar;
}

void FreeEditDepthView::onButtonClicked(platform::ImageButton* button)
{
    if (button)
        onCommand(platform::viewTag(button));
}

void FreeEditDepthView::onCommand(int tag)
{
    switch (tag) {
    case kCmdBack: askWorkWillBeLost("GO_BACK", kCmdBack); break;
    // In this file, Next is the only path that writes the drawing back into the document's depth
    // map before leaving.
    case kCmdNext:
        applyDrawingToDepthMap();
        m_parent->selectWorkView(ViewId::Effect, false);
        break;
    // Each level sets the canvas flags to the reverse of what kCmdPanZoom sets.
    case kCmdForeground:
    case kCmdMiddleDistance:
    case kCmdBackground:
        closeSubToolbar();
        m_brushGray = tag == kCmdForeground       ? kForegroundDepth
                      : tag == kCmdMiddleDistance ? kMiddleDepth
                                                  : kBackgroundDepth;
        m_canvas->setPanAndZoom(false, true);
        break;
    case kCmdPanZoom:
        closeSubToolbar();
        m_canvas->setPanAndZoom(true, false);
        break;
    case kCmdClear:
        closeSubToolbar();
        // Back, Clear and To-stroking only ask the question here; the action runs in onConfirmed
        // once the user answers yes.
        askWorkWillBeLost("CLEAR_SCREEN", kCmdClear);
        break;
    case kCmdBrushSize:
        m_subToolbarMgr->click(m_bottomToolbar, kCmdBrushSize, this,
                               [this](int x) { return createBrushSizeToolbar(x); });
        break;
    case kCmdToStroking: askWorkWillBeLost("TO_STROKING_TITLE", kCmdToStroking); break;
    case kCmdBrushSize1:
    case kCmdBrushSize2:
    case kCmdBrushSize3:
    case kCmdBrushSize4:
        // Only tags from the table reach this case, so brushSizeOf cannot return nullptr here.
        m_brushSizeButtonTag = tag;
        m_brushSize = brushSizeOf(tag)->size;
        break;
    case kCmdUndo:
        closeSubToolbar();
        undo();
        break;
    default: break;
    }
}

void FreeEditDepthView::askWorkWillBeLost(const char* titleKey, int alertTag)
{
    confirmWorkWillBeLost(this, titleKey, alertTag, [this](int tag) { onConfirmed(tag); });
}

void FreeEditDepthView::onConfirmed(int tag)
{
    switch (tag) {
    case kCmdBack: m_parent->selectWorkView(ViewId::Home, true); break;
    case kCmdClear:
        // The stroke list, the drawing and the replay base are reset together and then saved. A
        // later cancel therefore restores the empty drawing, not the one from before the clear.
        dropStrokeInProgress();
        m_strokes.clear();
        m_pDrawing->setTo(cv::Scalar::all(0));
        // Undo after Clear rebuilds from the cleared drawing, not from the
        // depth map as opened: what Clear removed stays removed.
        m_replayBase.setTo(cv::Scalar::all(0));
        invalidateCanvas(nullptr);
        saveLastSuccessfulImage();
        break;
    case kCmdToStroking: m_parent->selectWorkView(ViewId::SmartSelection, false); break;
    default: break;
    }
}

void FreeEditDepthView::closeSubToolbar()
{
    m_subToolbarMgr->removeSubToolbar();
}

double FreeEditDepthView::canvasWidth() const
{
    return m_canvas->getContentView()->boundsSize().width();
}

// --- strokes ----------------------------------------------------------------

void FreeEditDepthView::canvasTouchesBegan(const platform::TouchSet& touches, const platform::TouchEvent&)
{
    if (touches.empty())
        return;
    // A sequence that began without the previous one ending leaves no trace:
    // its pixels would otherwise stay without a stroke to undo.
    dropStrokeInProgress();
    // Stored as the stroke stores it, so that a replay draws the same pixels.
    const QPointF touch = m_canvas->normalizeTouch(&touches.front());
    const cv::Point2f p(static_cast<float>(touch.x()), static_cast<float>(touch.y()));
    m_ptPrev = QPointF(p.x, p.y);
    m_pCurStroke = std::make_unique<Stroke>();
    m_pCurStroke->points.push_back(p);
    m_pCurStroke->color = m_brushGray;
    // The brush size is divided by the zoom scale and truncated. For example, 60 at zoom scale 2
    // stores 30.
    m_pCurStroke->brushSize = static_cast<int>(m_brushSize / m_canvas->zoomScale());
}

void FreeEditDepthView::canvasTouchesMoved(const platform::TouchSet& touches, const platform::TouchEvent&)
{
    if (!m_pCurStroke || touches.empty())
        return;
    const QPointF touch = m_canvas->normalizeTouch(&touches.front());
    const cv::Point2f stored(static_cast<float>(touch.x()), static_cast<float>(touch.y()));
    const QPointF p(stored.x, stored.y);
    // The segment goes straight into m_pDrawing so it shows while the finger moves, and the same
    // point is kept for a later replay.
    drawStrokeSegment(m_ptPrev, p, m_pCurStroke->color, m_pCurStroke->brushSize);
    m_pCurStroke->points.push_back(stored);
    // The dirty rectangle is the segment's bounding box grown by half the brush on every side. For
    // example, from (10,10) to (20,14) with brush 30 it is x -5, y -5, width 40, height 34.
    const int half = m_pCurStroke->brushSize / 2;
    const QRectF rect(std::min(m_ptPrev.x(), p.x()) - half, std::min(m_ptPrev.y(), p.y()) - half,
                      std::abs(p.x() - m_ptPrev.x()) + 2 * half, std::abs(p.y() - m_ptPrev.y()) + 2 * half);
    invalidateCanvas(&rect);
    m_ptPrev = p;
}

void FreeEditDepthView::canvasTouchesEnded(const platform::TouchSet&, const platform::TouchEvent&)
{
    if (!m_pCurStroke)
        return;
    // A stroke joins m_strokes only here. A full recomposition follows, and its result becomes the
    // state that a later cancel returns to.
    m_strokes.m_strokes.push_back(std::move(m_pCurStroke));
    invalidateCanvas(nullptr);
    saveLastSuccessfulImage();
}

void FreeEditDepthView::canvasTouchesCancelled(const platform::TouchSet&, const platform::TouchEvent&)
{
    // A cancelled sequence drops its points and restores the drawing and the image from the last
    // save.
    m_pCurStroke.reset();
    restoreLastSuccessfulImage();
}

void FreeEditDepthView::dropStrokeInProgress()
{
    if (!m_pCurStroke)
        return;
    m_pCurStroke.reset();
    restoreLastSuccessfulImage();
}

void FreeEditDepthView::drawStrokeSegment(const QPointF& from, const QPointF& to, int color, int brushSize)
{
    const int columns = m_pDrawing->cols;
    const double w = canvasWidth();
    if (w <= 0)
        return;
    drawDepthSegment(
        *m_pDrawing,
        canvasPointToPixel(cv::Point2f(static_cast<float>(from.x()), static_cast<float>(from.y())), w, columns),
        canvasPointToPixel(cv::Point2f(static_cast<float>(to.x()), static_cast<float>(to.y())), w, columns), color,
        brushSize);
}

void FreeEditDepthView::drawAllStrokes()
{
    // The replay rebuilds m_pDrawing from m_replayBase plus every kept stroke. With a zero-width
    // canvas the drawing stays as it is, but it is still recomposed.
    if (canvasWidth() > 0)
        replayStrokes(m_replayBase, m_strokes, canvasWidth(), *m_pDrawing);
    invalidateCanvas(nullptr);
}

void FreeEditDepthView::undo()
{
    // An unfinished stroke is rolled back first, so undo removes the last completed stroke and
    // never a half-drawn one. With no strokes, undo only does that rollback.
    dropStrokeInProgress();
    if (m_strokes.m_strokes.empty())
        return;
    m_strokes.m_strokes.pop_back();
    drawAllStrokes();
    saveLastSuccessfulImage();
}

void FreeEditDepthView::copyDepthMapToDrawing()
{
    ::copyDepthMapToDrawing(*m_parent->getAppData()->m_pDepthMap, *m_pDrawing);
}

void FreeEditDepthView::applyDrawingToDepthMap()
{
    ::applyDrawingToDepthMap(*m_pDrawing, *m_parent->getAppData()->m_pDepthMap);
}

// --- composition --------------------------------------------------------------

void FreeEditDepthView::invalidateCanvas(const QRectF* rect)
{
    const AppData* doc = m_parent->getAppData();
    const int w = std::max(1, doc->m_width);
    const int h = std::max(1, doc->m_height);
    const QRectF whole(0, 0, w, h);
    // The composite is at the document's size, at least 1x1. It starts transparent, then gets the
    // photo if shown, then the drawing at half opacity, each scaled to the whole image.
    QImage composite(w, h, QImage::Format_ARGB32);
    composite.fill(Qt::transparent);
    {
        QPainter painter(&composite);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // In a partial update the previous composite is copied whole and only the clipped area is
        // drawn again. rect is scaled by document width over canvas width and widened by the
        // margin. For example, with width 1000, canvas 500 and rect (10,10,20,20), the clip is
        // (17,17,46,46). Without a previous image, the whole image is composed.
        if (rect && !m_lastImage.isNull()) {
            const double s = w / canvasWidth();
            const QRectF r =
                QRectF(rect->x() * s, rect->y() * s, rect->width() * s, rect->height() * s)
                    .adjusted(-kCompositionMargin, -kCompositionMargin, kCompositionMargin, kCompositionMargin);
            painter.drawImage(whole, m_lastImage);
            painter.setClipRect(r);
        }
        if (m_bShowOrg && !doc->m_depthSizedImage.isNull())
            doc->m_depthSizedImage.draw(painter, whole, true);
        painter.setOpacity(0.5);
        painter.drawImage(whole, m_drawingImg);
    }
    // m_lastImage always holds the newest composite, which is the base for the next partial
    // update.
    m_lastImage = composite;
    if (rect)
        m_canvas->setImage(m_lastImage, *rect);
    else
        m_canvas->setImage(m_lastImage);
}

void FreeEditDepthView::saveLastSuccessfulImage()
{
    // The drawing is copied pixel by pixel because m_pDrawing changes in place. The composite is
    // only assigned, because invalidateCanvas replaces m_lastImage with a new image rather than
    // painting into it.
    m_pDrawing->copyTo(m_lastDrawing);
    m_lastSuccessfulImage = m_lastImage;
}

void FreeEditDepthView::restoreLastSuccessfulImage()
{
    // While nothing has been saved, m_lastDrawing is empty and the drawing is left alone.
    if (!m_lastDrawing.empty())
        m_lastDrawing.copyTo(*m_pDrawing);
    // The partial composition starts from m_lastImage, so it must lose the
    // abandoned stroke too.
    m_lastImage = m_lastSuccessfulImage;
    m_canvas->setImage(m_lastSuccessfulImage);
}
