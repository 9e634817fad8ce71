#include "editing/AdvEditDepthView.h"

#include "app/AppData.h"
#include "app/MainView.h"
#include "app/PhotoIntake.h"
#include "app/StrokeContainer.h"
#include "editing/CanvasChildView.h"
#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "platform/ToastMessage.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTag.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshot.h"
#include "ui/Toolbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointingDevice>
#include <QTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The screens around the smart selection, as small stand-ins that only
// record how they were reached.
struct Visit {
    ViewId viewId;
    bool isBack;
};
// A function-local static, so the list exists before its first use and outlives each fixture;
// SetUp clears it for every test.
std::vector<Visit>& visits()
{
    static std::vector<Visit> list;
    return list;
}

// Its constructor is the only thing a test can observe: building it records one Visit, and it has
// no behaviour of its own.
class StandInScreen : public WorkView {
public:
    StandInScreen(const QRect& frame, MainView* parent, ViewId viewId) : WorkView(frame, parent)
    {
        // Read during construction, while the parent still holds the flag for the switch that is
        // creating this screen.
        visits().push_back({viewId, parent->isViewChangedByBackButton()});
    }
};

// The screens the help popup was shown over, oldest first.
std::vector<const AdvEditDepthView*>& helpShownOver()
{
    // Holds raw pointers that are only compared by address in helpPopupCount and are never
    // dereferenced.
    static std::vector<const AdvEditDepthView*> list;
    return list;
}

// Returns one touch device shared by all tests.
QPointingDevice* touchScreen()
{
    // QTest::createTouchDevice registers a new device on each call, so the static makes sure it is
    // created only once.
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A photo whose left half is dark grey and right half light grey: the one
// edge runs down the middle (canvas x 160, depth x 400).
const QColor kDark(40, 40, 40);
// The veil arithmetic in tinted() turns these two greys into clearly different expected colours,
// (148, 20, 20) and (228, 100, 100) at full alpha.
const QColor kLight(200, 200, 200);

// Builds a 400 by 300 image with no noise, so the watershed has exactly one boundary to follow.
platform::Image twoTonePhoto()
{
    QImage image(400, 300, QImage::Format_ARGB32);
    // The image is filled light first and the left 200 columns are then overwritten, so column 199
    // is the last dark one and column 200 the first light one.
    image.fill(kLight);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixelColor(x, y, kDark);
    return platform::Image(image);
}

// The bound is inclusive and absorbs rounding in blending: near(100, 102) holds, near(100, 103)
// does not.
bool near(int a, int b, int tolerance = 2)
{
    return std::abs(a - b) <= tolerance;
}

// Photo colour c under a red veil of the given segment alpha at opacity 0.5.
QColor tinted(const QColor& c, int alpha)
{
    // a is the effective veil strength. Alpha 255 gives 0.5 and alpha 0 gives 0, which returns c
    // unchanged.
    const double a = 0.5 * alpha / 255.0;
    // Red moves toward 255 while green and blue only fade; the + 0.5 rounds because every term is
    // non-negative. Worked for kDark at alpha 255: red 20 + 127.5 + 0.5 = 148, green 20 + 0.5 =
    // 20.
    return QColor(int(c.red() * (1 - a) + 255 * a + 0.5), int(c.green() * (1 - a) + 0.5),
                  int(c.blue() * (1 - a) + 0.5));
}

class AdvEditDepthViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The smart selection gets the real class, so selectWorkView(ViewId::SmartSelection, ...)
        // builds the screen under test.
        MainView::registerWorkView(ViewId::SmartSelection, [](const QRect& frame, MainView* parent) -> WorkView* {
            return new AdvEditDepthView(frame, parent);
        });
        for (ViewId id : {ViewId::Home, ViewId::ManualPainting, ViewId::Effect}) {
            MainView::registerWorkView(id, [id](const QRect& frame, MainView* parent) -> WorkView* {
                return new StandInScreen(frame, parent, id);
            });
        }
        visits().clear();
        helpShownOver().clear();
        // The presenter is static, so it must be reset in TearDown. Recording the view pointer
        // lets helpPopupCount tell which screen the popup came over.
        AdvEditDepthView::setHelpPopupPresenter([](AdvEditDepthView* view) { helpShownOver().push_back(view); });
        // With the setting off, open() never triggers an automatic popup; the help test turns it
        // on itself.
        platform::UserDefaults::setBool(QStringLiteral("ShowStrokingHelp"), false);
        // The geometry checks in the tests follow from this size: a 40-high top bar, a 396-high
        // canvas and a 44-high bottom bar add up to 480.
        m_root = std::make_unique<MainView>(QRect(0, 0, 320, 480), nullptr);
        m_root->show();
        // Waits for the window to be exposed, so that touch events, grab() and painting reach
        // widgets that are really shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_root.get()));
    }

    void TearDown() override
    {
        // Reset before the root goes, so no screen destroyed below can reach the recorder of a
        // finished test.
        AdvEditDepthView::setHelpPopupPresenter(nullptr);
        // Leave the constructor table as other tests expect to find it.
        for (ViewId id : {ViewId::Home, ViewId::ManualPainting, ViewId::SmartSelection, ViewId::Effect})
            MainView::registerWorkView(id, nullptr);
        // Open alerts are cancelled rather than confirmed, so teardown never triggers a clear or a
        // back navigation.
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        // Destroying the root first and then flushing deferred deletes makes sure that screens
        // scheduled for deletion are gone before the next test registers its constructors.
        m_root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Loads the photo and opens the smart selection as the first screen.
    void open(const platform::Image& photo = twoTonePhoto())
    {
        // An empty error string is still streamed, so a load failure reports whatever the loader
        // put into it.
        QString error;
        ASSERT_TRUE(loadPhotoIntoDocument(*doc(), photo, {}, {}, &error)) << error.toStdString();
        // The tests that expect an all-zero depth map after Next rely on this fill: zero can only
        // appear if the screen wrote it.
        doc()->m_pDepthMap->setTo(123); // so that any write shows
        // Passing false marks this as a forward switch.
        m_root->selectWorkView(ViewId::SmartSelection, false);
        ASSERT_NE(screen(), nullptr);
    }

    // Comes back to the smart selection the way the user does: an animated
    // switch, ended at once.
    void reopen(bool isBack)
    {
        // A new screen can be allocated at the old screen's address. Stale entries could then be
        // counted by helpPopupCount, which compares by address only.
        helpShownOver().clear(); // the screen shown now is about to go
        m_root->selectWorkView(ViewId::SmartSelection, isBack);
        // Ends the animation at once, so currentWorkView() already returns the new screen.
        // Flushing deferred deletes then destroys the screen being left.
        m_root->finishTransition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(screen(), nullptr);
    }

    AppData* doc() const { return m_root->getAppData(); }
    StrokeContainer* strokes() const { return m_root->getWatershedStrokeContainer(); }
    AdvEditDepthView* screen() const { return dynamic_cast<AdvEditDepthView*>(m_root->currentWorkView()); }
    // How often the help popup was shown over the screen shown now.
    long helpPopupCount() const { return std::count(helpShownOver().begin(), helpShownOver().end(), screen()); }
    // The child widget that receives touches and holds the shown image, in widget coordinates that
    // are canvas points times the zoom.
    CanvasChildView* content() const { return screen()->canvas()->getContentView(); }

    // A finger drawn through canvas points (touch down, moves, lift).
    void stroke(const std::vector<QPointF>& points)
    {
        // Touch positions are content-widget pixels, so each canvas point is scaled by the zoom.
        // At zoom 2 the point (40, 30) becomes (80, 60), and the stroke still records (40, 30).
        const double zoom = screen()->canvas()->zoomScale();
        auto at = [&](const QPointF& p) { return (p * zoom).toPoint(); };
        // Every event uses touch id 0. A list of one point gives a press and a release at the same
        // place, which is a tap.
        QTest::touchEvent(content(), touchScreen()).press(0, at(points.front()));
        for (size_t i = 1; i < points.size(); ++i)
            QTest::touchEvent(content(), touchScreen()).move(0, at(points[i]));
        QTest::touchEvent(content(), touchScreen()).release(0, at(points.back()));
    }

    // A tap on a toolbar button; the bar sends the command on the next turn
    // of the event loop.
    void tap(int tag)
    {
        // Tags 107, 230, 206, 302 and 108 sit on the top toolbar and all other tags on the bottom
        // one, as the first test checks. A tag on the wrong bar would fail the assert below.
        auto* bar = static_cast<Toolbar*>(
            platform::viewWithTag(screen(), tag == 107 || tag == 230 || tag == 206 || tag == 302 || tag == 108
                                                ? AdvEditDepthView::kTopToolbarTag
                                                : AdvEditDepthView::kBottomToolbarTag));
        ASSERT_NE(bar, nullptr);
        platform::ImageButton* button = bar->buttonWithTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        // A mouse click on the button. processEvents then lets the command the bar posts for the
        // next loop turn reach the screen before tap() returns.
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The canvas pixel under a canvas point (the shown image is at stroke size).
    QColor shownAt(const QPointF& p) const
    {
        const QImage& shown = content()->shownImage();
        // The shown image can be larger than the canvas bounds. If it is twice as wide, factor is
        // 2 and canvas point (40, 100) reads pixel (80, 200).
        const double factor = shown.width() / content()->boundsSize().width();
        return shown.pixelColor(int(p.x() * factor), int(p.y() * factor));
    }

    cv::Mat depthAfterNext()
    {
        tap(AdvEditDepthView::kCmdNext);
        EXPECT_EQ(m_root->currentViewId(), ViewId::Effect);
        return doc()->m_pDepthMap->clone();
    }

    std::unique_ptr<MainView> m_root;
};

// The do-while(0) makes the macro behave as a single statement after an if. On failure it prints
// both colours as #rrggbb.
#define EXPECT_COLOR_NEAR(actual, expected)                                                                            \
    do {                                                                                                               \
        const QColor a_ = (actual), e_ = (expected);                                                                   \
        EXPECT_TRUE(near(a_.red(), e_.red()) && near(a_.green(), e_.green()) && near(a_.blue(), e_.blue()))            \
            << "got " << a_.name().toStdString() << ", want " << e_.name().toStdString();                              \
    } while (0)

} // namespace

// Covers the initial layout and tools, the untouched photo on the canvas, and the zeros written by
// Next when there are no strokes.
TEST_F(AdvEditDepthViewTest, OpensWithItsBarsAndAnUntintedPhotoAndNextWritesZeros)
{
    open();
    AdvEditDepthView* view = screen();
    // The canvas fills the space between the bars: from y 40 down to 436, a height of 396.
    EXPECT_EQ(view->canvas()->geometry(), QRect(0, 40, 320, 396));
    EXPECT_EQ(view->canvas()->maximumZoomScale(), 5.0);
    EXPECT_EQ(content()->boundsSize(), QSizeF(320, 240));
    EXPECT_FALSE(view->canvas()->getPanAndZoom());
    // 255 is the foreground level, so a new screen starts with the foreground tool, and bottom
    // button 203 is the one selected.
    EXPECT_EQ(view->brushColor(), 255);

    auto* top = static_cast<Toolbar*>(platform::viewWithTag(view, AdvEditDepthView::kTopToolbarTag));
    auto* bottom = static_cast<Toolbar*>(platform::viewWithTag(view, AdvEditDepthView::kBottomToolbarTag));
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 320, 40));
    EXPECT_EQ(bottom->geometry(), QRect(0, 436, 320, 44));
    for (int tag : {107, 230, 206, 302, 108})
        EXPECT_NE(top->buttonWithTag(tag), nullptr) << tag;
    // The button sits against the right end of the 320-wide bar rather than following the other
    // top buttons.
    EXPECT_EQ(top->buttonWithTag(108)->geometry().x(), 272); // right-aligned
    EXPECT_EQ(top->helpString(230), platform::localizedString("UNDO"));
    for (int tag : {203, 202, 200, 301, 204, 11})
        EXPECT_NE(bottom->buttonWithTag(tag), nullptr) << tag;
    EXPECT_TRUE(bottom->buttonWithTag(203)->isSelected());
    EXPECT_FALSE(bottom->buttonWithTag(202)->isSelected());

    EXPECT_COLOR_NEAR(shownAt({40, 100}), kDark);
    EXPECT_COLOR_NEAR(shownAt({280, 100}), kLight);
    // With no strokes, every depth pixel is overwritten from 123 to 0.
    EXPECT_EQ(cv::countNonZero(depthAfterNext()), 0);
    ASSERT_EQ(visits().size(), 1u);
    EXPECT_FALSE(visits()[0].isBack);
}

// A single foreground stroke makes the whole canvas one foreground segment, so even the light
// right half is tinted far from the stroke.
TEST_F(AdvEditDepthViewTest, OneForegroundStrokeTintsEverythingAndANextWritesIt)
{
    open();
    stroke({{40, 60}, {50, 100}, {60, 180}});
    ASSERT_EQ(strokes()->m_strokes.size(), 1u);
    const Stroke& s = *strokes()->m_strokes[0];
    EXPECT_EQ(s.color, 255);
    // 8 is the drawing width at zoom 1. The zoom test shows that it is divided by the zoom.
    EXPECT_EQ(s.brushSize, 8);
    ASSERT_EQ(s.points.size(), 3u);
    EXPECT_EQ(s.points[1], cv::Point2f(50, 100)); // canvas points, not pixels
    EXPECT_FALSE(screen()->hasStrokeInProgress());
    EXPECT_TRUE(platform::visibleToastTexts().isEmpty());

    EXPECT_COLOR_NEAR(shownAt({50, 100}), QColor(255, 255, 255)); // the stroke, opaque
    EXPECT_COLOR_NEAR(shownAt({120, 20}), tinted(kDark, 255));
    EXPECT_COLOR_NEAR(shownAt({280, 200}), tinted(kLight, 255));

    // The expected map is 255 everywhere except the four corner pixels, which stay 0.
    const cv::Mat depth = depthAfterNext();
    cv::Mat expected(depth.size(), CV_8UC1, cv::Scalar(255));
    const int r = depth.rows - 1, c = depth.cols - 1;
    expected.at<uint8_t>(0, 0) = expected.at<uint8_t>(0, c) = expected.at<uint8_t>(r, 0) = expected.at<uint8_t>(r, c) =
        0;
    EXPECT_EQ(fixtures::firstDifference(depth, expected), "");
}

// A foreground stroke on the dark half and a background stroke on the light half split the canvas
// along the grey edge at canvas x 160.
TEST_F(AdvEditDepthViewTest, BackgroundStrokeSplitsAlongTheEdgeAndATouchingStrokeIsTakenBack)
{
    open();
    stroke({{40, 60}, {60, 180}});
    tap(AdvEditDepthView::kCmdBackground);
    EXPECT_EQ(screen()->brushColor(), 0);
    stroke({{260, 60}, {280, 180}});
    ASSERT_EQ(strokes()->m_strokes.size(), 2u);
    // (120, 100) is far from both strokes but left of the edge, so it is tinted. (200, 100) is
    // right of the edge and stays clear.
    EXPECT_COLOR_NEAR(shownAt({120, 100}), tinted(kDark, 255));
    EXPECT_COLOR_NEAR(shownAt({200, 100}), kLight);
    EXPECT_COLOR_NEAR(shownAt({270, 120}), QColor(0, 0, 0)); // the background stroke

    // Copies taken before the rejected stroke, so the checks below can prove that it left no
    // change.
    const cv::Mat segments = screen()->segmentation().m_segments.clone();
    const QImage shown = content()->shownImage().copy();

    // A middle-distance stroke across the foreground one.
    tap(AdvEditDepthView::kCmdMiddleDistance);
    // This runs from x 20 to 100 at y 120 and crosses the foreground stroke drawn between x 40 and
    // 60, so it touches a stroke of another level.
    stroke({{20, 120}, {100, 120}});
    EXPECT_EQ(platform::visibleToastTexts(), QStringList{platform::localizedString("CANNOT_CROSS_DIF_COLOR")});
    QTest::qWait(250); // the toast fades in
    testsupport::saveScreenshot(m_root.get(), "AdvEditDepthView-taken-back");
    EXPECT_EQ(strokes()->m_strokes.size(), 2u);
    EXPECT_EQ(fixtures::firstDifference(screen()->segmentation().m_segments, segments), "");
    EXPECT_EQ(content()->shownImage(), shown);

    const cv::Mat depth = depthAfterNext();
    // Samples every seventh row and skips the border rows. Columns 397 to 403, around the edge at
    // depth x 400, are not checked because the boundary may fall on either side.
    for (int y = 1; y < depth.rows - 1; y += 7) {
        for (int x = 0; x < depth.cols; ++x) {
            if (x <= 396) {
                ASSERT_EQ(depth.at<uint8_t>(y, x), 255) << "(" << x << ", " << y << ")";
            } else if (x >= 404) {
                ASSERT_EQ(depth.at<uint8_t>(y, x), 0) << "(" << x << ", " << y << ")";
            }
        }
    }
}

// The eraser removes the part of a stroke it crosses and keeps the rest. Erasing every stroke
// clears the marker but keeps the last segmentation on screen.
TEST_F(AdvEditDepthViewTest, EraserCutsAStrokeAndErasingEverythingKeepsTheTint)
{
    open();
    stroke({{20, 120}, {140, 120}});
    tap(AdvEditDepthView::kCmdEraser);
    EXPECT_EQ(screen()->brushColor(), -1);
    // While the finger moves, the canvas already shows all that the eraser
    // took, also beyond 8 points of its path.
    QTest::touchEvent(content(), touchScreen()).press(0, QPoint(80, 90));
    QTest::touchEvent(content(), touchScreen()).move(0, QPoint(80, 150));
    // (89, 120) is 9 points right of the eraser path but within the reach of its 30 wide brush, so
    // the stroke there must already be gone.
    EXPECT_COLOR_NEAR(shownAt({89, 120}), tinted(kDark, 255));
    QTest::touchEvent(content(), touchScreen()).release(0, QPoint(80, 150));
    ASSERT_EQ(strokes()->m_strokes.size(), 2u);
    // The eraser pass is kept as its own stroke at index 1, with the eraser width 30 at zoom 1.
    EXPECT_EQ(strokes()->m_strokes[1]->brushSize, 30);
    const WatershedSegmentation& seg = screen()->segmentation();
    // Marker row 180, column 120 lies under the erased middle and reads 0. Column 60 lies under
    // the kept left piece and still holds the foreground level.
    EXPECT_EQ(seg.m_marker.at<uint8_t>(180, 120), 0);
    EXPECT_EQ(seg.m_marker.at<uint8_t>(180, 60), 255);
    EXPECT_COLOR_NEAR(shownAt({80, 120}), tinted(kDark, 255)); // cut: no stroke shown, still tinted
    EXPECT_COLOR_NEAR(shownAt({40, 120}), QColor(255, 255, 255));

    // Both halves erased: no marker left, the last segmentation stays.
    stroke({{10, 120}, {150, 120}});
    EXPECT_EQ(cv::countNonZero(seg.m_marker), 0);
    EXPECT_COLOR_NEAR(shownAt({40, 120}), tinted(kDark, 255));
    // 255 everywhere but a few border pixels whose neighbours are all
    // watershed boundary: the corners, and where the line between the two
    // halves meets the border.
    const cv::Mat depth = depthAfterNext();
    // The interior must be 255 without exception; only the one-pixel border may differ.
    EXPECT_EQ(cv::countNonZero(depth(cv::Rect(1, 1, depth.cols - 2, depth.rows - 2)) != 255), 0);
    EXPECT_LE(cv::countNonZero(depth != 255), 8);
}

TEST_F(AdvEditDepthViewTest, StrokesSurviveATripToTheEffectScreenAndUndoReachesBack)
{
    open();
    stroke({{40, 60}, {60, 180}});
    tap(AdvEditDepthView::kCmdBackground);
    stroke({{260, 60}, {280, 180}});
    const cv::Mat twoStrokes = screen()->segmentation().m_segments.clone();
    const QImage shown = content()->shownImage().copy();

    tap(AdvEditDepthView::kCmdNext);
    ASSERT_EQ(m_root->currentViewId(), ViewId::Effect);
    reopen(true);
    EXPECT_EQ(helpPopupCount(), 0); // not when coming back
    ASSERT_EQ(strokes()->m_strokes.size(), 2u);
    EXPECT_EQ(fixtures::firstDifference(screen()->segmentation().m_segments, twoStrokes), "");
    EXPECT_EQ(content()->shownImage(), shown);
    EXPECT_EQ(screen()->brushColor(), 255); // a new visit starts with the foreground tool

    // Undo removes the newest stroke, the background one. With only foreground left, the right
    // side is tinted again.
    tap(AdvEditDepthView::kCmdUndo);
    ASSERT_EQ(strokes()->m_strokes.size(), 1u);
    EXPECT_EQ(strokes()->m_strokes[0]->color, 255);
    EXPECT_COLOR_NEAR(shownAt({270, 120}), tinted(kLight, 255));
    tap(AdvEditDepthView::kCmdUndo);
    EXPECT_TRUE(strokes()->m_strokes.empty());
    EXPECT_COLOR_NEAR(shownAt({270, 120}), kLight);
    // A third undo on an empty container must neither fail nor change the map.
    tap(AdvEditDepthView::kCmdUndo); // nothing left: nothing happens
    EXPECT_EQ(cv::countNonZero(depthAfterNext()), 0);
}

// Clear opens a No/Yes alert. No keeps the strokes; Yes empties the strokes and every segmentation
// image and shows the photo untinted.
TEST_F(AdvEditDepthViewTest, ClearAsksAndOnlyYesClearsEverything)
{
    open();
    stroke({{40, 60}, {60, 180}});
    tap(AdvEditDepthView::kCmdClear);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    platform::AlertView* alert = platform::AlertView::visibleAlerts().front();
    EXPECT_EQ(alert->title(), platform::localizedString("CLEAR_SCREEN"));
    EXPECT_EQ(alert->message(), platform::localizedString("WORK_WILL_BE_LOST"));
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), platform::localizedString("NO"));
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), platform::localizedString("YES"));
    // Cancelling must leave the single stroke in place.
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    EXPECT_EQ(strokes()->m_strokes.size(), 1u);

    tap(AdvEditDepthView::kCmdClear);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    alert = platform::AlertView::visibleAlerts().front();
    alert->dismissWithClickedButtonIndex(alert->firstOtherButtonIndex());
    EXPECT_TRUE(strokes()->m_strokes.empty());
    const WatershedSegmentation& seg = screen()->segmentation();
    EXPECT_EQ(cv::countNonZero(seg.m_marker), 0);
    // reshape(1) views a multi-channel image as one channel, which OpenCV's countNonZero requires.
    EXPECT_EQ(cv::countNonZero(seg.m_lines.reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(seg.m_segments.reshape(1)), 0);
    EXPECT_COLOR_NEAR(shownAt({50, 120}), kDark);

    // A tap is a stroke of one point: it draws nothing and changes nothing.
    stroke({{40, 60}});
    EXPECT_EQ(cv::countNonZero(seg.m_marker), 0);
    EXPECT_EQ(cv::countNonZero(depthAfterNext()), 0);
}

// Back asks for confirmation and writes no depth. Paint writes the depth and moves on to manual
// painting without an alert.
TEST_F(AdvEditDepthViewTest, BackAsksAndWritesNothingWhilePaintGoesOnWithoutAsking)
{
    open();
    stroke({{40, 60}, {60, 180}});
    tap(AdvEditDepthView::kCmdBack);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    platform::AlertView* alert = platform::AlertView::visibleAlerts().front();
    EXPECT_EQ(alert->title(), platform::localizedString("GO_BACK"));
    // Cancelling Back keeps the user on the smart selection.
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    EXPECT_EQ(m_root->currentViewId(), ViewId::SmartSelection);

    tap(AdvEditDepthView::kCmdPaint);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(m_root->currentViewId(), ViewId::ManualPainting);
    // Paint wrote the same map as Next: 255 apart from the four corner pixels.
    EXPECT_EQ(cv::countNonZero(*doc()->m_pDepthMap != 255), 4);
    EXPECT_TRUE(strokes()->m_strokes.empty()); // manual painting does not keep them

    // Back from a fresh visit, confirmed: home, the depth map untouched.
    reopen(false);
    // Paint replaced the 123 fill, so the map is filled again to detect any write made by Back.
    doc()->m_pDepthMap->setTo(123);
    stroke({{40, 60}, {60, 180}});
    // Captured before Back, because the depth check below is made on this document after the
    // switch to Home.
    AppData* document = doc();
    tap(AdvEditDepthView::kCmdBack);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    alert = platform::AlertView::visibleAlerts().front();
    alert->dismissWithClickedButtonIndex(alert->firstOtherButtonIndex());
    EXPECT_EQ(m_root->currentViewId(), ViewId::Home);
    ASSERT_FALSE(visits().empty());
    EXPECT_TRUE(visits().back().isBack);
    // The old document lives until its screen is gone.
    EXPECT_EQ(cv::countNonZero(*document->m_pDepthMap != 123), 0);
}

// Each tool tap sets its level and leaves pan-and-zoom mode. Stroke width is the tool's base width
// divided by the zoom.
TEST_F(AdvEditDepthViewTest, ToolsPickTheLevelTheCanvasModeAndAZoomIndependentWidth)
{
    open();
    struct Case {
        int tag;
        int color;
    } tools[] = {{202, 85}, {200, 0}, {301, -1}, {203, 255}};
    for (const Case& t : tools) {
        tap(AdvEditDepthView::kCmdPanZoom);
        EXPECT_TRUE(screen()->canvas()->getPanAndZoom());
        // In pan-and-zoom mode touches stay with the canvas and don't reach the content view,
        // which is what the next block relies on.
        EXPECT_FALSE(screen()->canvas()->passEventToChildInPanZoomMode());
        tap(t.tag);
        EXPECT_EQ(screen()->brushColor(), t.color) << t.tag;
        EXPECT_FALSE(screen()->canvas()->getPanAndZoom());
        EXPECT_TRUE(screen()->canvas()->passEventToChildInPanZoomMode());
    }

    // In pan-and-zoom mode a one-finger drag pans and draws nothing.
    tap(AdvEditDepthView::kCmdPanZoom);
    stroke({{100, 100}, {120, 120}, {140, 140}});
    EXPECT_TRUE(strokes()->m_strokes.empty());
    tap(AdvEditDepthView::kCmdForeground);

    struct Width {
        double zoom;
        int tag;
        int size;
    } widths[] = {{2.0, 203, 4}, {2.0, 301, 15}, {5.0, 203, 1}, {5.0, 301, 6}};
    for (const Width& w : widths) {
        // Emptied for each case, so the checks below read the only stroke.
        strokes()->clear();
        tap(w.tag);
        screen()->canvas()->setZoomScale(w.zoom, false);
        // Each case starts from the same scroll position.
        screen()->canvas()->setContentOffset(QPointF(0, 0));
        stroke({{20, 20}, {40, 30}});
        ASSERT_EQ(strokes()->m_strokes.size(), 1u);
        EXPECT_EQ(strokes()->m_strokes[0]->brushSize, w.size) << "zoom " << w.zoom << " tag " << w.tag;
        // The same picture position at any zoom: the canvas point is kept.
        EXPECT_NEAR(strokes()->m_strokes[0]->points[1].x, 40, 0.5);
    }
}

// A second finger during a stroke cancels it. The segmentation lines and the shown image return to
// their state before the stroke.
TEST_F(AdvEditDepthViewTest, CancelledStrokeLeavesNoTrace)
{
    open();
    stroke({{40, 60}, {60, 180}});
    const cv::Mat lines = screen()->segmentation().m_lines.clone();
    const QImage shown = content()->shownImage().copy();

    // One finger draws, a second one starts a pan: the stroke is cancelled.
    QTest::touchEvent(content(), touchScreen()).press(0, QPoint(200, 100));
    QTest::touchEvent(content(), touchScreen()).move(0, QPoint(230, 110));
    QTest::touchEvent(content(), touchScreen()).move(0, QPoint(260, 120));
    // Before the second finger lands, the stroke is live and already drawn into m_lines.
    ASSERT_TRUE(screen()->hasStrokeInProgress());
    ASSERT_NE(fixtures::firstDifference(screen()->segmentation().m_lines, lines), "");
    // Finger 0 is held stationary while finger 1 presses, which is the two-finger start of a pan.
    QTest::touchEvent(content(), touchScreen()).stationary(0).press(1, QPoint(100, 100));
    QTest::touchEvent(content(), touchScreen()).move(0, QPoint(262, 140)).move(1, QPoint(110, 130));
    QTest::touchEvent(content(), touchScreen()).release(0, QPoint(262, 140)).release(1, QPoint(110, 130));

    EXPECT_FALSE(screen()->hasStrokeInProgress());
    EXPECT_EQ(strokes()->m_strokes.size(), 1u);
    // The partial lines were removed again, not just left without a recorded stroke.
    EXPECT_EQ(fixtures::firstDifference(screen()->segmentation().m_lines, lines), "");
    EXPECT_EQ(content()->shownImage(), shown);
}

// The popup appears automatically only on a forward visit with "ShowStrokingHelp" on. The help
// button shows it every time.
TEST_F(AdvEditDepthViewTest, HelpShowsAutomaticallyOnlyWhenWantedAndAlwaysFromItsButton)
{
    open();
    // Leaves the screen, so that the next reopen builds a fresh one.
    tap(AdvEditDepthView::kCmdNext);

    reopen(false); // "ShowStrokingHelp" off
    EXPECT_EQ(helpPopupCount(), 0);
    // The button shows the popup even though the setting is off.
    tap(AdvEditDepthView::kCmdHelp);
    EXPECT_EQ(helpPopupCount(), 1);

    platform::UserDefaults::setBool(QStringLiteral("ShowStrokingHelp"), true);
    tap(AdvEditDepthView::kCmdNext);
    reopen(false);
    // Setting on and a forward visit: exactly one automatic popup.
    EXPECT_EQ(helpPopupCount(), 1);
    tap(AdvEditDepthView::kCmdNext);
    reopen(true); // coming back: no automatic help
    EXPECT_EQ(helpPopupCount(), 0);
}

TEST_F(AdvEditDepthViewTest, ScreenshotOfStrokesOnTheSamplePhoto)
{
    QString error;
    // A real photo from the resources, so the segmentation has more than one edge to follow.
    const platform::Image sample = platform::Image::fromFile(platform::resourcePath("sample/sample.jpg"), &error);
    ASSERT_FALSE(sample.isNull()) << error.toStdString();
    open(sample);
    stroke({{100, 172}, {120, 176}, {140, 172}}); // the pot
    stroke({{40, 222}, {160, 226}, {280, 222}});  // the table
    // Strokes after this tap carry the middle-distance level; the background tap below switches
    // again for the sky.
    tap(AdvEditDepthView::kCmdMiddleDistance);
    stroke({{218, 150}, {240, 154}, {262, 150}}); // the shrub on the right
    stroke({{30, 150}, {50, 152}});               // the shrub on the left
    tap(AdvEditDepthView::kCmdBackground);
    stroke({{20, 30}, {160, 40}, {300, 30}}); // the sky
    ASSERT_EQ(strokes()->m_strokes.size(), 5u);
    // The grab holds the composed window, so the colour checks below test what is really painted
    // and not only the content's own image.
    const QImage picture = m_root->grab().toImage();
    testsupport::saveScreenshot(m_root.get(), "AdvEditDepthView");

    // On screen, the foreground segments lie under the red veil and the
    // background ones show the photo clear. The points are found inside
    // segments, away from the strokes drawn over them.
    const WatershedSegmentation& seg = screen()->segmentation();
    const QSizeF canvasSize = content()->boundsSize();
    // True when the 13 by 13 window around (x, y), clamped at the image edges, has this alpha in
    // channel 3 everywhere.
    auto uniform = [](const cv::Mat& m, int x, int y, int alpha) {
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const int yy = std::clamp(y + dy, 0, m.rows - 1), xx = std::clamp(x + dx, 0, m.cols - 1);
                if (m.at<cv::Vec4b>(yy, xx)[3] != alpha)
                    return false;
            }
        return true;
    };
    // Scans canvas points in steps of 4 and stays 8 away from the border. It returns the first
    // point inside a uniform segment and clear of stroke lines, or (-1, -1) when there is none.
    auto pointInside = [&](int alpha) {
        for (double y = 8; y < canvasSize.height() - 8; y += 4)
            for (double x = 8; x < canvasSize.width() - 8; x += 4) {
                // The segments and the stroke lines may have different widths, so each gets its
                // own factor from the canvas width.
                const double toDepth = seg.m_segments.cols / canvasSize.width();
                const double toStroke = seg.m_lines.cols / canvasSize.width();
                if (uniform(seg.m_segments, int(x * toDepth), int(y * toDepth), alpha) &&
                    uniform(seg.m_lines, int(x * toStroke), int(y * toStroke), 0))
                    return QPointF(x, y);
            }
        return QPointF(-1, -1);
    };
    auto onScreen = [&](const QPointF& canvasPoint) {
        // Maps into root coordinates, then scales by devicePixelRatio because the grabbed image is
        // in device pixels.
        const QPointF p = content()->mapTo(m_root.get(), canvasPoint);
        return picture.pixelColor(int(p.x() * picture.devicePixelRatio()), int(p.y() * picture.devicePixelRatio()));
    };
    const QPointF nearPoint = pointInside(255), farPoint = pointInside(0);
    ASSERT_GE(nearPoint.x(), 0) << "no foreground segment off the strokes";
    ASSERT_GE(farPoint.x(), 0) << "no background segment off the strokes";
    const QColor nearColour = onScreen(nearPoint), farColour = onScreen(farPoint);
    EXPECT_COLOR_NEAR(nearColour, shownAt(nearPoint));
    EXPECT_COLOR_NEAR(farColour, shownAt(farPoint));
    // The red veil raises red and lowers green, so red minus green must be more than 50 higher at
    // the foreground point than at the background one.
    EXPECT_GT(nearColour.red() - nearColour.green(), farColour.red() - farColour.green() + 50)
        << "near " << nearColour.name().toStdString() << ", far " << farColour.name().toStdString();

    const cv::Mat depth = depthAfterNext();
    // Depth-map coordinates, not canvas points.
    EXPECT_EQ(depth.at<uint8_t>(430, 300), 255); // the pot
    EXPECT_EQ(depth.at<uint8_t>(80, 400), 0);    // the sky
    // The shrub strokes were drawn after the middle-distance tap, so the depth map holds 85 there.
    EXPECT_EQ(depth.at<uint8_t>(390, 590), 85);  // the right shrub
}
