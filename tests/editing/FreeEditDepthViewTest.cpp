/*
 * Drives the manual depth-painting screen inside a real MainView through mouse, touch and toolbar
 * commands, and checks its drawing, composed image, stroke list and the document's depth map. For
 * each test the fixture builds a fresh root and loads the sample photo into it. open() can fill
 * the depth map, keeps a copy in originalDepth and switches to the screen. Each stroke is recorded
 * in strokes() and painted into drawing(), whose fourth channel depthOf reads back as depth; tests
 * expect the document's map to stay unchanged until command 108 moves on to Effect. Alerts raised
 * on leaving or clearing are answered through answer(), and any still open are cancelled in
 * TearDown.
 */
#include "editing/FreeEditDepthView.h"

#include "app/AppData.h"
#include "app/PhotoIntake.h"
#include "editing/CanvasChildView.h"
#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshot.h"
#include "ui/SubToolbarMgr.h"
#include "ui/Toolbar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointingDevice>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <memory>
#include <vector>

namespace {

// A stand-in for the screens this one switches to.
class OtherScreen : public WorkView {
public:
    using WorkView::WorkView;
};

QString samplePath()
{
    return platform::resourcePath(QStringLiteral("sample/sample.jpg"));
}

// Channel index 3 of the drawing holds the painted depth levels; copying it out gives a
// one-channel map that can be compared with the document's depth map.
cv::Mat depthOf(const cv::Mat& drawing)
{
    cv::Mat depth(drawing.size(), CV_8UC1);
    cv::extractChannel(drawing, depth, 3);
    return depth;
}

// The painting screen inside a real root view, on a document made from the
// sample photo (working size 400 x 300, depth map 800 x 600, canvas 320 x 240).
class FreeEditDepthViewTest : public ::testing::Test {
protected:
    // Registered once for the suite: the painting screen itself, plus OtherScreen for Home,
    // SmartSelection and Effect, the screens that leaving or next switch to, so those switches
    // work without building the real screens.
    static void SetUpTestSuite()
    {
        MainView::registerWorkView(ViewId::ManualPainting, [](const QRect& frame, MainView* parent) {
            return new FreeEditDepthView(frame, parent);
        });
        for (ViewId id : {ViewId::Home, ViewId::SmartSelection, ViewId::Effect})
            MainView::registerWorkView(
                id, [](const QRect& frame, MainView* parent) { return new OtherScreen(frame, parent); });
    }

    void SetUp() override
    {
        root = std::make_unique<MainView>(QRect(0, 0, 320, 480), nullptr);
        QString error;
        const platform::Image photo = platform::Image::fromFile(samplePath(), &error);
        ASSERT_FALSE(photo.isNull()) << error.toStdString();
        ASSERT_TRUE(loadPhotoIntoDocument(*root->getAppData(), photo, platform::Image(), QUrl(), &error))
            << error.toStdString();
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }

    void TearDown() override
    {
        // Alerts a test left open are cancelled before the root is destroyed, and deferred
        // deletions are flushed so the old views are gone before the next test.
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the painting screen over the document's depth map, filled with
    // value when given.
    FreeEditDepthView* open(int fill = -1)
    {
        AppData* doc = root->getAppData();
        // A fill of -1, the default, keeps the loaded depth map; a value from 0 to 255 sets every
        // pixel first, so open(255) starts from a map that is 255 everywhere.
        if (fill >= 0)
            doc->m_pDepthMap->setTo(fill);
        // The copy is taken before the screen opens, so tests can check that the document's map
        // was left unchanged.
        originalDepth = doc->m_pDepthMap->clone();
        root->selectWorkView(ViewId::ManualPainting, false);
        auto* view = dynamic_cast<FreeEditDepthView*>(root->currentWorkView());
        EXPECT_TRUE(view);
        return view;
    }

    cv::Mat& depthMap() const { return *root->getAppData()->m_pDepthMap; }
    QWidget* content(FreeEditDepthView* view) const { return view->canvas()->getContentView(); }

    // A mouse stroke through canvas points.
    void stroke(FreeEditDepthView* view, const std::vector<QPointF>& points)
    {
        // Points are given in canvas units, and multiplying by the current zoom gives the content
        // widget's local pixels: at zoom 2, (160, 120) becomes (320, 240).
        const double zoom = view->canvas()->zoomScale();
        auto local = [&](const QPointF& p) { return (p * zoom).toPoint(); };
        // A press at the first point, moves through the rest, then a release at the last; a single
        // point gives a press and a release at the same place.
        QTest::mousePress(content(view), Qt::LeftButton, {}, local(points.front()));
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(content(view), local(points[i]));
        QTest::mouseRelease(content(view), Qt::LeftButton, {}, local(points.back()));
    }

    static platform::AlertView* onlyAlert()
    {
        const auto alerts = platform::AlertView::visibleAlerts();
        // Returns null unless exactly one alert is visible, so a stray second alert fails the
        // assertions that follow.
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }

    // Answers the only alert with its button titled key ("NO" or "YES").
    static void answer(const char* key)
    {
        platform::AlertView* alert = onlyAlert();
        ASSERT_TRUE(alert);
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == platform::localizedString(QString::fromLatin1(key))) {
                alert->dismissWithClickedButtonIndex(i);
                return;
            }
        FAIL() << "no button " << key;
    }

    static QPointingDevice* touchDevice()
    {
        // Created once and reused for every touch event in the process.
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }

    std::unique_ptr<MainView> root;
    cv::Mat originalDepth;
};

} // namespace

TEST_F(FreeEditDepthViewTest, OpensWithTheDepthMapUnderAVeilAndItsToolbars)
{
    FreeEditDepthView* view = open();
    ASSERT_TRUE(view);
    // The 480-high root splits into a 40-high top toolbar, a 396-high canvas and a 44-high bottom
    // toolbar (40 + 396 + 44 = 480); the canvas content shows the 400 x 300 picture at 320 x 240.
    EXPECT_EQ(view->canvas()->geometry(), QRect(0, 40, 320, 396));
    EXPECT_EQ(view->canvas()->getContentView()->boundsSize(), QSizeF(320, 240));
    EXPECT_EQ(view->topToolbar()->geometry(), QRect(0, 0, 320, 40));
    EXPECT_EQ(view->bottomToolbar()->geometry(), QRect(0, 436, 320, 44));
    // Later tests use these tags as back (107), undo (230), clear (206), to smart selection (211)
    // and next (108); on the bottom bar 203 sets gray 255, 202 gray 85, 200 gray 0, 204 is pan and
    // zoom, and 210 opens the brush sizes.
    for (int tag : {107, 230, 206, 211, 108})
        EXPECT_TRUE(view->topToolbar()->buttonWithTag(tag)) << tag;
    for (int tag : {203, 202, 200, 204, 210})
        EXPECT_TRUE(view->bottomToolbar()->buttonWithTag(tag)) << tag;
    EXPECT_TRUE(view->bottomToolbar()->buttonWithTag(203)->isSelected());
    // The defaults are gray 255, with button 203 selected, and brush 60, with size button 222.
    EXPECT_EQ(view->brushGray(), 255);
    EXPECT_EQ(view->brushSize(), 60);
    EXPECT_EQ(view->brushSizeButtonTag(), 222);
    // The drawing starts equal to the depth map, and the composed image is at the 400 x 300
    // working size, the same image the canvas shows.
    EXPECT_EQ(fixtures::firstDifference(depthOf(view->drawing()), originalDepth), "");
    EXPECT_EQ(view->lastImage().size(), QSize(400, 300));
    EXPECT_EQ(view->canvas()->getImage(), view->lastImage());
}

TEST_F(FreeEditDepthViewTest, PaintingBackgroundOverNearThenNextWritesTheDepthMap)
{
    FreeEditDepthView* view = open(255);
    // The photo is scaled to the working size so its pixels line up with lastImage().
    const QImage photo = root->getAppData()->m_depthSizedImage.pixels().scaled(400, 300, Qt::IgnoreAspectRatio,
                                                                               Qt::SmoothTransformation);
    // Sampled before painting at working pixel (200, 150), which is canvas point (160, 120) times
    // 1.25.
    const QColor veiled = view->lastImage().pixelColor(200, 150);
    view->onCommand(200);
    EXPECT_EQ(view->brushGray(), 0);
    // Brush 60 drawing pixels: 24 canvas points.
    stroke(view, {{60, 120}, {160, 120}, {260, 120}});
    ASSERT_EQ(view->strokes().m_strokes.size(), 1u);

    // On the stroke the photo shows clear; elsewhere the red veil stays.
    const QColor clear = view->lastImage().pixelColor(200, 150);
    const QColor photoPixel = photo.pixelColor(200, 150);
    EXPECT_NEAR(clear.red(), photoPixel.red(), 3);
    EXPECT_NEAR(clear.green(), photoPixel.green(), 3);
    // Where the veil lies, red is at least as high as on the cleared spot and green is at most
    // about half of it.
    EXPECT_GT(veiled.red(), clear.red() - 1);
    EXPECT_LT(veiled.green(), clear.green() / 2 + 3);
    testsupport::saveScreenshot(root.get(), "free_edit_background_stroke");

    // Next writes the drawing into the document's depth map and switches to Effect.
    view->onCommand(108);
    EXPECT_EQ(root->currentViewId(), ViewId::Effect);
    const cv::Mat& depth = depthMap();
    // Canvas (160, 120) is drawing pixel (400, 300); the brush is 60 wide.
    EXPECT_EQ(depth.at<uchar>(300, 400), 0);
    // Row 325 lies inside the 60-wide brush (a radius of 30), while row 340 lies outside it and
    // keeps 255.
    EXPECT_EQ(depth.at<uchar>(300 + 25, 400), 0);
    EXPECT_EQ(depth.at<uchar>(300 + 40, 400), 255);
    EXPECT_EQ(depth.at<uchar>(100, 100), 255);
    // Values strictly between 0 and 255 in column 400, rows 250 to 349, show that the stroke's
    // edge passes through intermediate levels rather than jumping in one step.
    int intermediate = 0;
    for (int y = 250; y < 350; ++y) {
        const int v = depth.at<uchar>(y, 400);
        intermediate += v > 0 && v < 255;
    }
    EXPECT_GE(intermediate, 2);
}

TEST_F(FreeEditDepthViewTest, TapAddsAOnePointStrokeThatDrawsNothingAndCanBeUndone)
{
    FreeEditDepthView* view = open(85);
    const cv::Mat before = view->drawing().clone();
    // A click is a press and a release at one point, which records a one-point stroke.
    QTest::mouseClick(content(view), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_EQ(view->strokes().m_strokes.size(), 1u);
    EXPECT_EQ(view->strokes().m_strokes.front()->points.size(), 1u);
    EXPECT_EQ(fixtures::firstDifference(view->drawing(), before), "");
    // Command 230 undoes the last stroke.
    view->onCommand(230);
    EXPECT_TRUE(view->strokes().m_strokes.empty());
    EXPECT_EQ(fixtures::firstDifference(view->drawing(), before), "");
}

TEST_F(FreeEditDepthViewTest, BrushKeepsItsSizeOnScreenWhateverTheZoom)
{
    FreeEditDepthView* view = open();
    struct Case {
        int sizeTag;
        double zoom;
        int expected;
    };
    // The stroke's size is the button's size divided by the zoom: for 222 (60), zoom 2 gives 30
    // and zoom 4 gives 15; the cases for 221 and 220 fit sizes of 48 and 30.
    const Case cases[] = {{222, 1.0, 60}, {222, 2.0, 30}, {222, 4.0, 15}, {221, 4.0, 12}, {220, 1.5, 20}};
    for (const Case& c : cases) {
        view->onCommand(c.sizeTag);
        view->canvas()->setZoomScale(c.zoom, false);
        QTest::mousePress(content(view), Qt::LeftButton, {}, QPoint(40, 40));
        // The stroke exists as soon as the press happens; it is released before the next case so
        // that each case starts a new stroke.
        ASSERT_TRUE(view->currentStroke());
        EXPECT_EQ(view->currentStroke()->brushSize, c.expected) << c.sizeTag << " at " << c.zoom;
        QTest::mouseRelease(content(view), Qt::LeftButton, {}, QPoint(40, 40));
    }
}

TEST_F(FreeEditDepthViewTest, UndoAfterThreeStrokesShowsTheStateBeforeTheThird)
{
    // The left half of the 800 x 600 map is set to 255 and the right half to 0 before opening, so
    // the drawing starts from this map.
    cv::Mat& depth = depthMap();
    depth.setTo(0);
    depth(cv::Rect(0, 0, 400, 600)).setTo(255);
    FreeEditDepthView* view = open();
    view->onCommand(202);
    stroke(view, {{20, 20}, {300, 200}});
    view->onCommand(200);
    stroke(view, {{40, 200}, {100, 30}, {250, 60}});
    const cv::Mat drawingBefore = view->drawing().clone();
    const QImage imageBefore = view->lastImage();
    view->onCommand(203);
    view->onCommand(220);
    stroke(view, {{280, 20}, {200, 220}, {10, 120}});
    ASSERT_NE(fixtures::firstDifference(view->drawing(), drawingBefore), "");

    // One undo removes only the third stroke, and both the drawing and the shown image return to
    // their state before it.
    view->onCommand(230);
    EXPECT_EQ(view->strokes().m_strokes.size(), 2u);
    EXPECT_EQ(fixtures::firstDifference(view->drawing(), drawingBefore), "");
    EXPECT_EQ(view->lastImage(), imageBefore);
    EXPECT_EQ(view->canvas()->getImage(), imageBefore);

    // The next two undos remove the remaining strokes and the third finds the list empty; the
    // drawing then matches the depth map as it was at open.
    view->onCommand(230);
    view->onCommand(230);
    view->onCommand(230); // nothing left: no effect
    EXPECT_EQ(fixtures::firstDifference(depthOf(view->drawing()), depth), "");
}

TEST_F(FreeEditDepthViewTest, SecondFingerCancelsTheStrokeWithoutATrace)
{
    FreeEditDepthView* view = open(255);
    view->onCommand(200);
    const cv::Mat drawingBefore = view->drawing().clone();
    const QImage imageBefore = view->lastImage();
    QWidget* c = content(view);
    // The third argument makes each touch point local to the content widget.
    QTest::touchEvent(root.get(), touchDevice()).press(0, QPoint(50, 50), c);
    QTest::touchEvent(root.get(), touchDevice()).move(0, QPoint(150, 60), c);
    QTest::touchEvent(root.get(), touchDevice()).move(0, QPoint(250, 70), c);
    // The drawing already changes while the finger moves, so the cancel has pixels to take back.
    ASSERT_NE(fixtures::firstDifference(view->drawing(), drawingBefore), "");
    // Finger 0 stays still while finger 1 goes down; the second finger cancels the stroke in
    // progress.
    QTest::touchEvent(root.get(), touchDevice()).stationary(0).press(1, QPoint(200, 200), c);
    QTest::touchEvent(root.get(), touchDevice()).release(0, QPoint(250, 70), c).release(1, QPoint(200, 200), c);

    EXPECT_FALSE(view->currentStroke());
    EXPECT_TRUE(view->strokes().m_strokes.empty());
    EXPECT_EQ(fixtures::firstDifference(view->drawing(), drawingBefore), "");
    EXPECT_EQ(view->lastImage(), imageBefore);
    EXPECT_EQ(view->canvas()->getContentView()->shownImage(), imageBefore);

    // The next stroke's partial updates start from the restored picture, so
    // the abandoned stroke does not come back beside it.
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseMove(c, QPoint(120, 200));
    // Canvas point (150, 60) lay on the abandoned stroke; scaled by 400/320 in integer arithmetic
    // it is working pixel (187, 75), which must still match the picture from before that stroke.
    EXPECT_EQ(view->lastImage().pixelColor(150 * 400 / 320, 60 * 400 / 320),
              imageBefore.pixelColor(150 * 400 / 320, 60 * 400 / 320));
    EXPECT_EQ(view->canvas()->getContentView()->shownImage().pixelColor(150 * 400 / 320, 60 * 400 / 320),
              imageBefore.pixelColor(150 * 400 / 320, 60 * 400 / 320));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(120, 200));
}

// A sequence that begins while a stroke is still in progress (its end was
// lost) drops that stroke: no pixels stay without an undo record.
TEST_F(FreeEditDepthViewTest, ANewTouchDownDropsTheStrokeInProgressWithoutATrace)
{
    FreeEditDepthView* view = open(255);
    view->onCommand(200);
    const cv::Mat drawingBefore = view->drawing().clone();
    QWidget* c = content(view);
    // Builds a set holding one touch at the widget point mapped to window coordinates, the form
    // the canvas handlers take.
    auto touchAt = [c](QPoint p) {
        platform::Touch touch;
        touch.windowPos = c->mapTo(c->window(), p);
        return platform::TouchSet{touch};
    };
    // The handlers are called directly so that the first stroke can be given no end.
    view->canvasTouchesBegan(touchAt({50, 50}), {});
    view->canvasTouchesMoved(touchAt({150, 60}), {});
    view->canvasTouchesMoved(touchAt({250, 70}), {});
    ASSERT_NE(fixtures::firstDifference(view->drawing(), drawingBefore), "");

    // A second touch-down arrives while the first stroke is still open.
    view->canvasTouchesBegan(touchAt({100, 200}), {});
    view->canvasTouchesEnded(touchAt({100, 200}), {});
    // Only the tap is left, and undoing it restores the drawing to its state before the lost
    // stroke.
    ASSERT_EQ(view->strokes().m_strokes.size(), 1u) << "the tap only";
    EXPECT_EQ(fixtures::firstDifference(view->drawing(), drawingBefore), "");
    view->onCommand(230);
    EXPECT_TRUE(view->strokes().m_strokes.empty());
    EXPECT_EQ(fixtures::firstDifference(view->drawing(), drawingBefore), "");
}

TEST_F(FreeEditDepthViewTest, PanAndZoomToolNeverPaints)
{
    FreeEditDepthView* view = open();
    view->onCommand(204);
    EXPECT_TRUE(view->canvas()->getPanAndZoom());
    view->canvas()->setZoomScale(2.0, false);
    const cv::Mat before = view->drawing().clone();
    // A drag at zoom 2 with the pan and zoom tool records no stroke and leaves the drawing
    // unchanged.
    QTest::mousePress(content(view), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(content(view), QPoint(120, 150));
    QTest::mouseRelease(content(view), Qt::LeftButton, {}, QPoint(120, 150));
    EXPECT_TRUE(view->strokes().m_strokes.empty());
    EXPECT_EQ(fixtures::firstDifference(view->drawing(), before), "");
    // Choosing a gray again (203) turns pan and zoom off.
    view->onCommand(203);
    EXPECT_FALSE(view->canvas()->getPanAndZoom());
}

TEST_F(FreeEditDepthViewTest, LeavingAsksFirstAndNoKeepsEverything)
{
    struct Case {
        int command;
        const char* titleKey;
        ViewId target;
    };
    // Back (107) asks and then goes Home; 211 asks and then goes to SmartSelection; the alert's
    // tag is the command that raised it.
    const Case cases[] = {{107, "GO_BACK", ViewId::Home}, {211, "TO_STROKING_TITLE", ViewId::SmartSelection}};
    for (const Case& c : cases) {
        FreeEditDepthView* view = open();
        stroke(view, {{20, 20}, {200, 100}});
        const cv::Mat drawing = view->drawing().clone();

        view->onCommand(c.command);
        platform::AlertView* alert = onlyAlert();
        ASSERT_TRUE(alert) << c.command;
        EXPECT_EQ(alert->tag(), c.command);
        EXPECT_EQ(alert->title(), platform::localizedString(QString::fromLatin1(c.titleKey)));
        EXPECT_EQ(alert->message(), platform::localizedString(QStringLiteral("WORK_WILL_BE_LOST")));
        // NO keeps the screen, its stroke, the drawing and the document's depth map as they were.
        answer("NO");
        EXPECT_EQ(root->currentWorkView(), view);
        EXPECT_EQ(view->strokes().m_strokes.size(), 1u);
        EXPECT_EQ(fixtures::firstDifference(view->drawing(), drawing), "");
        EXPECT_EQ(fixtures::firstDifference(depthMap(), originalDepth), "");

        const cv::Mat depthBefore = depthMap().clone();
        view->onCommand(c.command);
        answer("YES");
        EXPECT_EQ(root->currentViewId(), c.target);
        if (c.target == ViewId::SmartSelection) {
            // The same document: its depth map is untouched.
            EXPECT_EQ(fixtures::firstDifference(depthMap(), depthBefore), "");
        }
        // The painting screen that was left is deleted here, before the next case opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.target == ViewId::Home) {
            // The home screen started a new document; make the photo's again.
            QString error;
            ASSERT_TRUE(loadPhotoIntoDocument(*root->getAppData(), platform::Image::fromFile(samplePath()),
                                              platform::Image(), QUrl(), &error));
        }
    }
}

TEST_F(FreeEditDepthViewTest, ClearEmptiesTheDrawingAndUndoDoesNotBringItBack)
{
    FreeEditDepthView* view = open(255);
    stroke(view, {{20, 20}, {200, 100}});
    // Clear (206) asks first; NO keeps the stroke.
    view->onCommand(206);
    answer("NO");
    EXPECT_EQ(view->strokes().m_strokes.size(), 1u);

    view->onCommand(206);
    EXPECT_EQ(onlyAlert()->title(), platform::localizedString(QStringLiteral("CLEAR_SCREEN")));
    answer("YES");
    EXPECT_TRUE(view->strokes().m_strokes.empty());
    // After YES the stroke list is empty and every depth value in the drawing is 0.
    EXPECT_EQ(cv::countNonZero(depthOf(view->drawing())), 0);

    view->onCommand(202);
    stroke(view, {{100, 100}, {150, 120}});
    // A stroke drawn after the clear and then undone leaves the drawing empty, so undo does not
    // bring back the cleared strokes.
    view->onCommand(230);
    EXPECT_EQ(cv::countNonZero(depthOf(view->drawing())), 0);
    // The document's depth map is untouched until "next".
    EXPECT_EQ(fixtures::firstDifference(depthMap(), originalDepth), "");
    // Next writes the cleared drawing into the document, so every value there becomes 0.
    view->onCommand(108);
    EXPECT_EQ(cv::countNonZero(depthMap()), 0);
}

TEST_F(FreeEditDepthViewTest, BrushSizeSubToolbarOpensClosesAndStaysOpenForSizes)
{
    FreeEditDepthView* view = open();
    SubToolbarMgr* mgr = view->subToolbarMgr();

    view->onCommand(210);
    ASSERT_TRUE(mgr->subToolbar());
    Toolbar* bar = mgr->subToolbar();
    // The 200 by 47 bar sits at the right edge just above the bottom toolbar: 120 + 200 = 320, and
    // 389 + 47 = 436, the bottom toolbar's top.
    EXPECT_EQ(bar->geometry(), QRect(120, 389, 200, 47));
    for (int tag : {220, 221, 222, 223})
        ASSERT_TRUE(bar->buttonWithTag(tag)) << tag;
    EXPECT_TRUE(bar->buttonWithTag(222)->isSelected());
    EXPECT_FALSE(bar->buttonWithTag(221)->isSelected());
    testsupport::saveScreenshot(root.get(), "free_edit_brush_sizes");

    // A size keeps it open; the marked button follows the size.
    QTest::mouseClick(bar->buttonWithTag(223), Qt::LeftButton);
    // The click reaches the view through the event loop, so the test waits for the new size; 223
    // sets 80.
    QTRY_COMPARE_WITH_TIMEOUT(view->brushSize(), 80, 1000);
    EXPECT_EQ(view->brushSizeButtonTag(), 223);
    EXPECT_EQ(mgr->subToolbar(), bar);

    // The same button again closes it (animated).
    view->onCommand(210);
    // The bar stays until its closing animation ends, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!mgr->subToolbar(), 2000);

    view->onCommand(210);
    ASSERT_TRUE(mgr->subToolbar());
    EXPECT_TRUE(mgr->subToolbar()->buttonWithTag(223)->isSelected());

    // Every other command closes the bar, so it is reopened when needed before each one; clear
    // (206) raises an alert, which is answered NO.
    for (int command : {200, 202, 203, 204, 230, 206}) {
        if (!mgr->subToolbar())
            view->onCommand(210);
        ASSERT_TRUE(mgr->subToolbar()) << command;
        view->onCommand(command);
        if (command == 206)
            answer("NO");
        QTRY_VERIFY_WITH_TIMEOUT(!mgr->subToolbar(), 2000);
    }
}

TEST_F(FreeEditDepthViewTest, ToolbarButtonsSendTheirCommands)
{
    FreeEditDepthView* view = open();
    QTest::mouseClick(view->bottomToolbar()->buttonWithTag(202), Qt::LeftButton);
    // The button click is handled through the event loop, so the new gray is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(view->brushGray(), 85, 1000);
    EXPECT_TRUE(view->bottomToolbar()->buttonWithTag(202)->isSelected());
    EXPECT_FALSE(view->bottomToolbar()->buttonWithTag(203)->isSelected());
    QTest::mouseClick(view->topToolbar()->buttonWithTag(107), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(onlyAlert(), 1000);
    EXPECT_EQ(onlyAlert()->tag(), 107);
}

TEST_F(FreeEditDepthViewTest, ScreenshotWithPaint)
{
    // A three-level map: near at the bottom, middle in the centre band.
    cv::Mat& depth = depthMap();
    depth.setTo(0);
    // At 2.5 map rows per canvas point, the 255 band starts at canvas y 160 and the 85 band at
    // canvas y 80; above that the map stays 0.
    depth(cv::Rect(0, 400, 800, 200)).setTo(255);
    depth(cv::Rect(0, 200, 800, 200)).setTo(85);
    FreeEditDepthView* view = open();
    view->onCommand(203);
    // A gray 255 stroke across the top band, where the map is 0.
    stroke(view, {{40, 40}, {120, 70}, {200, 50}});
    view->onCommand(200);
    // A gray 0 stroke with the small brush (220) along canvas y 200, inside the band of 255.
    view->onCommand(220);
    stroke(view, {{30, 200}, {290, 200}});
    // The window is grabbed before the screenshot is saved, and the checks read from this grab.
    const QImage picture = root->grab().toImage();
    testsupport::saveScreenshot(root.get(), "free_edit_painting");
    EXPECT_EQ(view->strokes().m_strokes.size(), 2u);

    // On screen: the composed picture, red where painted near, clear where
    // painted far, between the two in the middle band left as it was.
    auto onScreen = [&](const QPointF& canvasPoint) {
        const QPointF p = content(view)->mapTo(root.get(), canvasPoint);
        // The grab is in device pixels, so root coordinates are scaled by its device pixel ratio.
        return picture.pixelColor(int(p.x() * picture.devicePixelRatio()), int(p.y() * picture.devicePixelRatio()));
    };
    auto composed = [&](const QPointF& canvasPoint) { // the 400 x 300 picture under a 320 x 240 canvas
        return view->lastImage().pixelColor(int(canvasPoint.x() * 1.25), int(canvasPoint.y() * 1.25));
    };
    auto redness = [](const QColor& c) { return c.red() - c.green(); };
    const QPointF nearStroke(120, 70), middleBand(150, 120), farStroke(240, 200);
    // At each spot the screen must match the composed image within 8 per channel.
    for (const QPointF& p : {nearStroke, middleBand, farStroke}) {
        const QColor shown = onScreen(p), expected = composed(p);
        EXPECT_NEAR(shown.red(), expected.red(), 8) << p.x() << ", " << p.y();
        EXPECT_NEAR(shown.green(), expected.green(), 8) << p.x() << ", " << p.y();
        EXPECT_NEAR(shown.blue(), expected.blue(), 8) << p.x() << ", " << p.y();
    }
    // The near stroke shows at least 50 more redness (red minus green) than the far stroke.
    EXPECT_GT(redness(onScreen(nearStroke)), redness(onScreen(farStroke)) + 50);
}
