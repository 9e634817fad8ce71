#include "stereo/CalibView.h"

#include "app/AppData.h"
#include "platform/ImageButton.h"
#include "platform/ProgressHud.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTag.h"
#include "stereo/Detector.h"
#include "ui/HelpPopups.h"
#include "ui/KeyCommands.h"
#include "ui/Localized.h"
#include "ui/Toolbar.h"

#include <QPainter>
#include <QTransform>

#include <iterator>

namespace {

constexpr int kTopBarHeight = 40;
constexpr int kBottomBarHeight = 44;

// The top bar: back, the three display modes and, packed right, next.
constexpr ToolbarItem kTopBar[] = {
    {CalibView::kCmdBack, "back.png", nullptr, nullptr, "TIP_BACK_HOME"},
    {CalibView::kCmdShowLeft, "left_img.png", "SHOW_LEFT"},
    {CalibView::kCmdShowRight, "right_img.png", "SHOW_RIGHT"},
    {CalibView::kCmdShowBoth, "both_img.png", "SHOW_BOTH"},
    {CalibView::kCmdNext, "next.png", nullptr, nullptr, "TIP_NEXT_DEPTH"},
};
constexpr int kTopRightAlignIndex = 4;
constexpr ToolbarSeparator kTopSeparators[] = {{CalibView::kCmdBack, SeparatorSide::Right, 0},
                                               {CalibView::kCmdNext, SeparatorSide::Left, 0}};

// The bottom bar: reset and the four one-pixel moves.
constexpr ToolbarItem kBottomBar[] = {
    {CalibView::kCmdReset, "reset_img.png", "RESET_TO_ORG"},    {CalibView::kCmdMoveUp, "move_up.png", "MOVE_UP"},
    {CalibView::kCmdMoveDown, "move_down.png", "MOVE_DOWN"},    {CalibView::kCmdMoveLeft, "move_left.png", "MOVE_LEFT"},
    {CalibView::kCmdMoveRight, "move_right.png", "MOVE_RIGHT"},
};
constexpr KeyCommand kKeys[] = {
    {"Up", CalibView::kCmdMoveUp},
    {"Down", CalibView::kCmdMoveDown},
    {"Left", CalibView::kCmdMoveLeft},
    {"Right", CalibView::kCmdMoveRight},
};

// The shift each move adds, in thumbnail pixels (x right, y down).
struct Move {
    int tag;
    float tx;
    float ty;
};
const Move kMoves[] = {
    {CalibView::kCmdMoveUp, 0, +1},
    {CalibView::kCmdMoveDown, 0, -1},
    {CalibView::kCmdMoveLeft, +1, 0},
    {CalibView::kCmdMoveRight, -1, 0},
};

// The transform translated by (tx, ty) before it is applied, as the
// platform's affine translate does: the linear part stays, the offset grows
// by the linear part applied to (tx, ty).
AffineTransform translated(const AffineTransform& t, float tx, float ty)
{
    AffineTransform r = t;
    r.tx = t.a * tx + t.c * ty + t.tx;
    r.ty = t.b * tx + t.d * ty + t.ty;
    return r;
}

QTransform toQTransform(const AffineTransform& t)
{
    // x' = a x + c y + tx, y' = b x + d y + ty
    return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
}

} // namespace

CalibView::CalibView(const QRect& frame, MainView* parent)
    : WorkView(frame, parent),
      // Looked up here: the main step that shows it runs on a worker thread.
      m_analyzingLabel(localized("ANALYZING"))
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    createToolbar();
}

CalibView::~CalibView() = default;

void CalibView::createToolbar()
{
    const int w = width();
    const int h = height();

    m_pTopToolbar = new Toolbar(QRectF(0, 0, w, kTopBarHeight), ToolbarKind::Bar, true, this);
    m_pTopToolbar->setCmdTarget([this](platform::ImageButton* button) { onButtonClicked(button); });
    m_pTopToolbar->setItemSize(QSizeF(w / double(std::size(kTopBar)), kTopBarHeight));
    m_pTopToolbar->setImageButtons(kTopBar, kTopRightAlignIndex);
    m_pTopToolbar->setSeparator(kTopSeparators);
    m_pTopToolbar->show();

    m_pBottomToolbar = new Toolbar(QRectF(0, h - kBottomBarHeight, w, kBottomBarHeight), ToolbarKind::Bar, false, this);
    m_pBottomToolbar->setCmdTarget([this](platform::ImageButton* button) { onButtonClicked(button); });
    m_pBottomToolbar->setEvenItemWidth(static_cast<int>(std::size(kBottomBar)));
    m_pBottomToolbar->setImageButtons(kBottomBar);
    m_pBottomToolbar->show();

    installKeyCommands(this, kKeys, [this](int tag) { onCommand(tag); }, {m_pTopToolbar, m_pBottomToolbar});
}

void CalibView::onInitialAnimationFinished()
{
    if (!m_parent->isViewChangedByBackButton())
        showCalibHelpPopup();
}

void CalibView::showCalibHelpPopup()
{
    // Shown only while "ShowCalibHelp" is on; it lives on this screen and
    // goes by itself.
    ::showCalibHelpPopup(this, window());
}

void CalibView::onButtonClicked(platform::ImageButton* button)
{
    onCommand(platform::viewTag(button));
}

void CalibView::onCommand(int tag)
{
    switch (tag) {
    case kCmdBack: m_parent->selectWorkView(ViewId::Home, true); return;
    case kCmdNext: {
        if (m_detectTask.isRunning())
            return;
        m_detectTask.start(
            this,
            [pair = copyPairForDetection(), label = m_analyzingLabel](AsyncTask* t) {
                return detect_mainTask(t, pair, label);
            },
            [this](AsyncTask* t, const cv::Mat& depthMap) { detect_postTask(t, depthMap); });
        return;
    }
    case kCmdShowLeft:
        m_bShowLeft = true;
        m_bShowRight = false;
        update();
        return;
    case kCmdShowRight:
        m_bShowLeft = false;
        m_bShowRight = true;
        update();
        return;
    case kCmdShowBoth:
        m_bShowLeft = true;
        m_bShowRight = true;
        update();
        return;
    case kCmdMoveUp:
    case kCmdMoveDown:
    case kCmdMoveLeft:
    case kCmdMoveRight:
    case kCmdReset: onMoveRotate(tag); return;
    default: return;
    }
}

void CalibView::onMoveRotate(int tag)
{
    AppData* doc = m_parent->getAppData();
    if (doc) {
        if (tag == kCmdReset)
            doc->m_rightTransform = AffineTransform();
        for (const Move& move : kMoves)
            if (move.tag == tag)
                doc->m_rightTransform = translated(doc->m_rightTransform, move.tx, move.ty);
    }
    update();
}

std::shared_ptr<AppData> CalibView::copyPairForDetection() const
{
    const AppData* doc = m_parent->getAppData();
    if (!doc || doc->m_rightThumb.isNull())
        return nullptr;
    // Images share their pixels until written, and nothing writes these.
    auto pair = std::make_shared<AppData>();
    pair->m_leftThumb = doc->m_leftThumb;
    pair->m_rightThumb = doc->m_rightThumb;
    pair->m_thumbWidth = doc->m_thumbWidth;
    pair->m_thumbHeight = doc->m_thumbHeight;
    pair->m_rightTransform = doc->m_rightTransform;
    if (doc->m_pDepthMap)
        pair->m_pDepthMap = std::make_unique<cv::Mat>(doc->m_pDepthMap->size(), doc->m_pDepthMap->type());
    return pair;
}

cv::Mat CalibView::detect_mainTask(AsyncTask* task, const std::shared_ptr<AppData>& pair, const QString& label)
{
    task->getHud()->setLabelText(label);
    if (!pair || pair->m_rightThumb.isNull())
        return cv::Mat();
    runStereoDetection(*pair);
    return *pair->m_pDepthMap;
}

void CalibView::detect_postTask(AsyncTask*, const cv::Mat& depthMap)
{
    if (AppData* doc = m_parent->getAppData()) {
        // Into the map's own pixels, as the detection wrote them before.
        if (!depthMap.empty() && doc->m_pDepthMap)
            depthMap.copyTo(*doc->m_pDepthMap);
        releaseStereoDetection(*doc);
    }
    // This screen goes away with the switch: nothing of it is touched after.
    m_parent->selectWorkView(ViewId::ManualPainting, false);
}

QRectF CalibView::fitSize(const QSizeF& size, const QRectF& rect)
{
    const double sx = rect.width() / size.width();
    const double sy = rect.height() / size.height();
    if (sx > sy) {
        const double w = int(size.width() * sy);
        return QRectF(rect.x() + (rect.width() - w) / 2, rect.y(), w, rect.height());
    }
    const double h = int(size.height() * sx);
    return QRectF(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h);
}

QRectF CalibView::pictureRect() const
{
    const AppData* doc = m_parent->getAppData();
    if (!doc || doc->m_thumbWidth <= 0 || doc->m_thumbHeight <= 0)
        return QRectF();
    const QRectF area(0, kTopBarHeight, width(), height() - kTopBarHeight - kBottomBarHeight);
    return fitSize(QSizeF(doc->m_thumbWidth, doc->m_thumbHeight), area);
}

void CalibView::paintEvent(QPaintEvent*)
{
    const AppData* doc = m_parent->getAppData();
    const QRectF picture = pictureRect();
    if (!doc || doc->m_leftThumb.isNull() || picture.isEmpty())
        return;
    QPainter painter(this);
    // One unit is one thumbnail pixel, origin at the left shot's top left.
    painter.translate(picture.x(), picture.y());
    painter.scale(picture.width() / doc->m_thumbWidth, picture.height() / doc->m_thumbHeight);
    if (m_bShowLeft)
        doc->m_leftThumb.draw(painter, QRectF(QPointF(0, 0), QSizeF(doc->m_leftThumb.size())), true);
    // The same geometry as the detection's redraw of the right thumbnail.
    painter.setTransform(toQTransform(doc->m_rightTransform), true);
    if (m_bShowRight && !doc->m_rightThumb.isNull()) {
        painter.setOpacity(0.5);
        doc->m_rightThumb.draw(painter, QRectF(QPointF(0, 0), QSizeF(doc->m_rightThumb.size())), true);
    }
}
