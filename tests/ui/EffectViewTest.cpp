/*
 * Tests the effect screen against the rendering engine on the bundled sample. They check that
 * opening runs exactly one blur preview with focus 255, and that each command either re-runs the
 * blur (counted through the fixture's preview runner) or only repeats the two finishing stages on
 * the stored blur. What the canvas shows is compared pixel for pixel with `applyStickerAndFilter`
 * and `applyVignetteAndColorMask` applied to `lensBlur()`. Other tests drive the sub-toolbars,
 * focus taps, sharing through a recording dispatcher, settings, navigation, an empty document and
 * leaving mid-preview with mouse clicks and direct `onCommand` calls, waiting for all async tasks
 * between steps.
 */
#include "ui/EffectView.h"

#include "Effector/ColorFilter.h"
#include "Effector/Fading.h"
#include "Effector/FinishingStages.h"
#include "app/MainViewController.h"
#include "editing/CanvasChildView.h"
#include "editing/CanvasView.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Slider.h"
#include "platform/StringTable.h"
#include "tests/support/Screenshot.h"
#include "tests/ui/EffectViewFixture.h"
#include "ui/CheckBox.h"
#include "ui/FilterThumbnails.h"
#include "ui/ManualFadingView.h"
#include "ui/SubToolbarMgr.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <vector>

namespace {

cv::Mat viewOf(const QImage& argb)
{
    // The Mat wraps the QImage's own pixels without a copy, so `argb` must outlive it.
    // `const_cast` is needed only because `cv::Mat` takes non-const data; the tests only read
    // through it.
    return cv::Mat(argb.height(), argb.width(), CV_8UC4, const_cast<uchar*>(argb.constBits()),
                   size_t(argb.bytesPerLine()));
}

// The engine's two finishing stages on a copy of the blur.
cv::Mat engineFinishing(const AppData& doc, const cv::Mat& lensBlur, const cv::Mat& depthMap)
{
    // The clone keeps the screen's stored blur untouched while both stages write into the copy, in
    // the same order the engine uses.
    cv::Mat result = lensBlur.clone();
    applyStickerAndFilter(doc, result, depthMap);
    applyVignetteAndColorMask(doc, result, depthMap);
    return result;
}

// Stands in for the real dispatcher and records each forwarded command tag in a vector the test
// owns, which must outlive the dispatcher.
class RecordingDispatcher : public SaveAndShareDispatcher {
public:
    explicit RecordingDispatcher(std::vector<int>* tags) : m_tags(tags) {}
    void onCommand(int tag) override { m_tags->push_back(tag); }

private:
    std::vector<int>* m_tags;
};

} // namespace

using EffectViewTest = EffectViewFixture;

TEST_F(EffectViewTest, OpeningRunsOnePreviewWithTheNearPlaneSharp)
{
    EffectView* view = open(ViewId::ManualPainting);
    ASSERT_NE(view, nullptr);
    // Opening counts exactly one engine run, and the focus is reset to 255, the near plane.
    EXPECT_EQ(m_engineRuns, 1);
    const AppData* doc = this->doc();
    EXPECT_EQ(doc->m_focusDepth, 255);
    const QImage shown = view->canvas()->getImage();
    ASSERT_EQ(shown.size(), QSize(doc->m_width, doc->m_height));
    ASSERT_EQ(view->lensBlur().size(), cv::Size(doc->m_width, doc->m_height));

    // Compared with the working image: unchanged where the map is near,
    // blurred where it is far.
    cv::Mat depth;
    cv::resize(*doc->m_pDepthMap, depth, cv::Size(doc->m_width, doc->m_height), 0, 0, cv::INTER_NEAREST);
    cv::erode(depth, depth, cv::Mat(), cv::Point(-1, -1), 6); // away from the feathered edges
    const cv::Mat original(doc->m_pBitmap->height, doc->m_pBitmap->width, CV_8UC4, doc->m_pBitmap->data,
                           doc->m_pBitmap->bytesPerRow);
    const QImage argb = shown.convertToFormat(QImage::Format_ARGB32);
    cv::Mat diff;
    cv::absdiff(viewOf(argb), original, diff);
    cv::cvtColor(diff, diff, cv::COLOR_BGRA2GRAY);
    cv::Mat far;
    // One dilation spreads every non-zero depth one pixel outward, so `far == 0` keeps only pixels
    // whose whole neighbourhood is background.
    cv::dilate(*doc->m_pDepthMap, far, cv::Mat(), cv::Point(-1, -1), 1);
    cv::resize(far, far, depth.size(), 0, 0, cv::INTER_NEAREST);
    // Both means are taken over the grayscale difference. If the near mean is 1.0, the far mean
    // must exceed 5.0.
    const double nearDiff = cv::mean(diff, depth == 255)[0];
    const double farDiff = cv::mean(diff, far == 0)[0];
    EXPECT_LT(nearDiff, 2.0);
    EXPECT_GT(farDiff, 4.0 * nearDiff + 1.0);
    // The marker stays hidden until a tap sets the focus.
    EXPECT_FALSE(view->focusMarker()->isVisible()) << "hidden until the first tap";
    testsupport::saveScreenshot(view, QStringLiteral("effect_screen"));
}

// Whatever the document holds, a new screen starts at focus 255 with the
// circle and "no effect" highlighted; the document's aperture and filter stay.
TEST_F(EffectViewTest, OpeningResetsFocusAndHighlights)
{
    AppData* doc = this->doc();
    // Sets non-default focus, aperture and filter before opening, to show which of them the screen
    // resets and which it keeps.
    doc->m_focusDepth = 85;
    doc->m_sidesOrAngle = 5;
    doc->m_filter = kSepia1;
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(doc->m_focusDepth, 255);
    EXPECT_EQ(view->apertureShapeButtonTag(), EffectView::kCmdApertureCircle);
    EXPECT_EQ(view->selectedFilter(), EffectView::kCmdNoEffect);
    EXPECT_EQ(doc->m_sidesOrAngle, 5);
    EXPECT_EQ(doc->m_filter, kSepia1);
    // The reset itself costs no extra run: there is still only the opening preview.
    EXPECT_EQ(m_engineRuns, 1);

    click(view->bottomToolbar(), EffectView::kCmdAperture);
    Toolbar* aperture = view->subToolbar();
    ASSERT_NE(aperture, nullptr);
    // The highlights are read from the aperture sub-toolbar's buttons, opened with a real click.
    EXPECT_TRUE(aperture->buttonWithTag(EffectView::kCmdApertureCircle)->isSelected());
    EXPECT_FALSE(aperture->buttonWithTag(EffectView::kCmdAperture5)->isSelected());
    EXPECT_FALSE(aperture->buttonWithTag(EffectView::kCmdBokeh)->isSelected());
}

TEST_F(EffectViewTest, TheCircleButtonGivesEightSidesWhileANewDocumentHasTheExactDisc)
{
    // A default document's 0 is the exact disc, while the circle command (453) writes 8. The other
    // rows map tags 450 to 452 to 4, 5 and 6 sides.
    EXPECT_EQ(AppData().m_sidesOrAngle, 0);
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    const struct {
        int tag, sides;
    } rows[] = {{450, 4}, {451, 5}, {452, 6}, {453, 8}};
    for (const auto& row : rows) {
        view->onCommand(row.tag);
        EXPECT_EQ(doc()->m_sidesOrAngle, row.sides) << row.tag;
        EXPECT_EQ(view->apertureShapeButtonTag(), row.tag);
        // Each aperture change starts a blur; waiting keeps the next command from landing on a
        // running preview.
        waitIdle();
    }
}

// Settings that only the finishing stages read reuse the stored blur; the
// others change what the blur reads and run the engine again.
TEST_F(EffectViewTest, EachCommandReRunsTheBlurOrOnlyTheFinishing)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    const struct {
        int tag;
        bool blur;
    } rows[] = {
        {EffectView::kCmdVignette, false},
        {EffectView::kCmdColorMask, false},
        {EffectView::kCmdSticker, false},
        {502, false},
        {515, false},
        {EffectView::kCmdNoEffect, false},
        {EffectView::kCmdBokeh, true},
        {EffectView::kCmdSharpen, true},
        {EffectView::kCmdAperture6, true},
        {EffectView::kCmdApertureCircle, true},
        {EffectView::kCmdNaturalFading, true},
        {EffectView::kCmdNoFading, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        // Counts runs per row, so each command's cost is measured on its own.
        const int before = m_engineRuns;
        const QImage shownBefore = view->canvas()->getImage();
        view->onCommand(row.tag);
        // Checked right after `onCommand`: a blur-changing command has started a preview, while a
        // finishing-only command has not.
        EXPECT_EQ(view->isPreviewRunning(), row.blur) << "the blur runs behind the progress display";
        waitIdle();
        EXPECT_EQ(m_engineRuns - before, row.blur ? 1 : 0);
        if (!row.blur) {
            // Every finishing-only row changes something the finishing stages draw, so an
            // unchanged picture would mean they were skipped.
            EXPECT_NE(view->canvas()->getImage(), shownBefore) << "the finishing ran again";
        }
    }
    // The last fading row (no fading) and the "no effect" row leave these settings at their
    // defaults.
    EXPECT_EQ(doc()->m_fadingMode, kNoFading);
    EXPECT_EQ(doc()->m_filter, 0);
}

// The screen keeps the sticker drawn on the stored blur between finishing
// re-runs; what it shows is still exactly the engine's two stages.
TEST_F(EffectViewTest, TheShownPictureIsTheEnginesFinishingOfTheStoredBlur)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    // The sticker is toggled three times, so it ends on, with filter and mask changes in between.
    // Each step must still equal a fresh finishing of the stored blur.
    for (int tag :
         std::initializer_list<int>{EffectView::kCmdSticker, 514, EffectView::kCmdVignette, EffectView::kCmdColorMask,
                                    506, EffectView::kCmdSticker, 507, EffectView::kCmdSticker}) {
        SCOPED_TRACE(tag);
        view->onCommand(tag);
        waitIdle();
        const cv::Mat expected = engineFinishing(*doc(), view->lensBlur(), view->depthMap());
        const QImage shown = view->canvas()->getImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), QSize(expected.cols, expected.rows));
        // An infinity norm of 0 means every channel of every pixel matches exactly.
        EXPECT_EQ(cv::norm(viewOf(shown), expected, cv::NORM_INF), 0.0);
    }
    // None of the finishing-only commands ran the engine; the opening run is still the only one.
    EXPECT_EQ(m_engineRuns, 1);
    // A new blur (here: bokeh) draws the sticker on the new blur.
    view->onCommand(EffectView::kCmdBokeh);
    waitIdle();
    const cv::Mat expected = engineFinishing(*doc(), view->lensBlur(), view->depthMap());
    // After the new blur, the expected picture is built from the new `lensBlur()`, so a sticker
    // left over from the old blur would not match.
    EXPECT_EQ(
        cv::norm(viewOf(view->canvas()->getImage().convertToFormat(QImage::Format_ARGB32)), expected, cv::NORM_INF),
        0.0);
}

TEST_F(EffectViewTest, TogglesWriteTheirSettings)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    AppData* doc = this->doc();
    const struct {
        int tag;
        int (*read)(const AppData&);
        int on;
    } rows[] = {
        {EffectView::kCmdBokeh, [](const AppData& d) { return int(d.m_bokehThreshold); }, 200},
        {EffectView::kCmdVignette, [](const AppData& d) { return int(d.m_vignette); }, 108},
        {EffectView::kCmdColorMask, [](const AppData& d) { return int(d.m_colorMask); }, 1},
        {EffectView::kCmdSticker, [](const AppData& d) { return int(d.m_sticker); }, 30},
        {EffectView::kCmdSharpen, [](const AppData& d) { return int(d.m_sharpen); }, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        // The "off" value is read from the document before the first toggle, so the second toggle
        // must restore exactly that value.
        const int off = row.read(*doc);
        view->onCommand(row.tag);
        waitIdle();
        EXPECT_EQ(row.read(*doc), row.on);
        view->onCommand(row.tag);
        waitIdle();
        EXPECT_EQ(row.read(*doc), off);
    }
    // A filter tag sets the document's filter and the selection at once, without waiting for any
    // task.
    view->onCommand(508);
    EXPECT_EQ(doc->m_filter, kVintage);
    EXPECT_EQ(view->selectedFilter(), 508);
}

// The blur sub-toolbar's three controls, with the mouse as the finger.
TEST_F(EffectViewTest, TheBlurControlsWorkWithTheMouse)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    AppData* doc = this->doc();
    click(view->bottomToolbar(), EffectView::kCmdBlur);
    Toolbar* sub = view->subToolbar();
    ASSERT_NE(sub, nullptr);
    // The blur sub-toolbar sits 164 above the bottom of the 480-high root, at y 316, and is 220 x
    // 120.
    EXPECT_EQ(sub->geometry(), QRect(0, 480 - 164, 220, 120));

    auto* type = sub->findChild<platform::SegmentedControl*>(QStringLiteral("blurType"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->selectedSegmentIndex(), 0);
    int before = m_engineRuns;
    // Clicks the centre of segment 1 and then segment 0. Each change of blur type is one engine
    // run, so two in total.
    QTest::mouseClick(type, Qt::LeftButton, {}, type->segmentRect(1).center().toPoint());
    waitIdle();
    EXPECT_EQ(doc->m_blurType, kMotionBlur);
    EXPECT_EQ(m_engineRuns - before, 1);
    QTest::mouseClick(type, Qt::LeftButton, {}, type->segmentRect(0).center().toPoint());
    waitIdle();
    EXPECT_EQ(doc->m_blurType, kLensBlur);
    EXPECT_EQ(m_engineRuns - before, 2);

    auto* feather = sub->findChild<CheckBox*>(QStringLiteral("edgeFeather"));
    ASSERT_NE(feather, nullptr);
    // A non-zero feather value shows as checked.
    EXPECT_TRUE(feather->isChecked()) << "the document starts at 0.008";
    before = m_engineRuns;
    QTest::mouseClick(feather->checkButton(), Qt::LeftButton);
    waitIdle();
    EXPECT_FALSE(feather->isChecked());
    EXPECT_EQ(doc->m_edgeFeather, 0.0f);
    QTest::mouseClick(feather->checkButton(), Qt::LeftButton);
    waitIdle();
    // Re-checking writes 0.006, not the document's starting 0.008. Both toggles re-run the blur.
    EXPECT_EQ(doc->m_edgeFeather, 0.006f);
    EXPECT_EQ(m_engineRuns - before, 2);

    auto* slider = sub->findChild<platform::Slider*>(QStringLiteral("blurStrength"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(platform::viewTag(slider), EffectView::kCmdBlurStrength);
    EXPECT_FLOAT_EQ(slider->value(), 0.01f);
    before = m_engineRuns;
    // Grab the thumb, drag it to the far right end, let go.
    const QPoint thumb = slider->thumbCenter(slider->value()).toPoint();
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(slider, thumb + QPoint(40, 0));
    QTest::mouseMove(slider, QPoint(slider->width() + 20, thumb.y()));
    // Past the end, the slider clamps at its maximum of 0.025.
    EXPECT_FLOAT_EQ(slider->value(), 0.025f);
    EXPECT_FLOAT_EQ(doc->m_blurStrength, 0.01f) << "set only when the finger lifts";
    // Releasing writes the value, starts closing the sub-toolbar and costs one engine run.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 20, thumb.y()));
    EXPECT_FLOAT_EQ(doc->m_blurStrength, 0.025f);
    EXPECT_TRUE(view->subToolbarMgr()->isClosing() || !view->subToolbar());
    waitIdle();
    EXPECT_EQ(m_engineRuns - before, 1);
}

TEST_F(EffectViewTest, SubToolbarsShowTheDocumentsSettings)
{
    AppData* doc = this->doc();
    doc->m_vignette = 108;
    doc->m_sharpen = 30;
    doc->m_bokehThreshold = 200;
    // Settings are put into the document before opening, so the sub-toolbars must show them rather
    // than defaults.
    setFadingMode(*doc, kNaturalFading, 0, 0);
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    struct Row {
        int bar, tag;
        QRect frame;
        std::vector<int> selected, unselected;
    };
    const Row rows[] = {
        {EffectView::kCmdAperture, 401, QRect(50, 389, 240, 47), {453, 406}, {450, 451, 452}},
        {EffectView::kCmdFading, 408, QRect(80, 389, 180, 47), {491}, {490, 492}},
        {EffectView::kCmdFilter2, 404, QRect(120, 389, 200, 47), {405, 410}, {407, 409}},
        {EffectView::kCmdFilter, 403, QRect(0, 356, 320, 80), {500}, {502, 515}},
        {EffectView::kCmdShare, 105, QRect(40, 40, 280, 47), {}, {601, 602, 603, 604, 605, 606}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bar);
        // `row.bar` only picks the parent toolbar and names the trace; the button actually clicked
        // is `row.tag`.
        Toolbar* parent = row.bar == EffectView::kCmdShare ? view->topToolbar() : view->bottomToolbar();
        click(parent, row.tag);
        Toolbar* sub = view->subToolbar();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->geometry(), row.frame);
        for (int tag : row.selected)
            EXPECT_TRUE(sub->buttonWithTag(tag)->isSelected()) << tag;
        for (int tag : row.unselected)
            EXPECT_FALSE(sub->buttonWithTag(tag)->isSelected()) << tag;
        // Removing the sub-toolbar at once, without its closing animation, lets the next row's
        // click open a new one.
        view->subToolbarMgr()->removeSubToolbarImmediately();
    }
}

// The thumbnails are the engine's own second stage and filter on the
// scaled photo and depth map, framed by a gray outline.
TEST_F(EffectViewTest, FilterThumbnailsAreTheEnginesSecondStageAndFilter)
{
    AppData* doc = this->doc();
    doc->m_vignette = 108;
    doc->m_colorMask = true;
    doc->m_focusDepth = 255;
    setFadingMode(*doc, kNaturalFading, 0, 0);
    std::vector<int> ids;
    for (int tag : EffectView::kFilterTags)
        ids.push_back(tag == 500 ? 0 : tag - 497);
    const std::vector<cv::Mat> thumbs = makeFilterThumbnails(*doc, ids);
    ASSERT_EQ(thumbs.size(), 15u);

    const cv::Mat photo(doc->m_pBitmap->height, doc->m_pBitmap->width, CV_8UC4, doc->m_pBitmap->data,
                        doc->m_pBitmap->bytesPerRow);
    // 122 × 400 / 300 is 162.7; the expected thumbnail width is 163.
    const cv::Size size(163, 122); // 400 x 300 with the shorter side 122
    cv::Mat base, depth;
    cv::resize(photo, base, size, 0, 0, cv::INTER_LINEAR);
    cv::resize(*doc->m_pDepthMap, depth, size, 0, 0, cv::INTER_LINEAR);
    // The thumbnails read the depth map faded with the document's fading range, as set by
    // `setFadingMode`.
    applyFading(depth, doc->m_fadingStart, doc->m_fadingEnd);
    applyVignetteAndColorMask(*doc, base, depth);
    // Skips the one-pixel gray outline that frames every thumbnail.
    const cv::Rect inner(1, 1, size.width - 2, size.height - 2);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        ASSERT_EQ(thumbs[i].size(), size);
        ASSERT_EQ(thumbs[i].type(), CV_8UC4);
        cv::Mat expected = base.clone();
        applyColorFilter(expected, ids[i]);
        EXPECT_EQ(cv::norm(thumbs[i](inner), expected(inner), cv::NORM_INF), 0.0);
        const cv::Vec4b gray(128, 128, 128, 255);
        // The outline is sampled on the top-left corner, the bottom edge and the right edge.
        EXPECT_EQ(thumbs[i].at<cv::Vec4b>(0, 0), gray);
        EXPECT_EQ(thumbs[i].at<cv::Vec4b>(size.height - 1, 80), gray);
        EXPECT_EQ(thumbs[i].at<cv::Vec4b>(60, size.width - 1), gray);
    }
    EXPECT_GT(cv::norm(thumbs[0](inner), thumbs[1](inner), cv::NORM_INF), 0.0) << "the filters differ";

    // On the buttons at scale 2: a 122-pixel side is 61 points.
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    click(view->bottomToolbar(), EffectView::kCmdFilter);
    Toolbar* sub = view->subToolbar();
    ASSERT_NE(sub, nullptr);
    const QPixmap shown = sub->buttonWithTag(508)->image(platform::ImageButton::Normal);
    // At a device pixel ratio of 2, the 163 x 122 pixmap spans 81.5 x 61 points on the button.
    EXPECT_EQ(shown.size(), QSize(163, 122));
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(sub->helpString(508), platform::localizedString(QStringLiteral("VINTAGE")));
}

TEST_F(EffectViewTest, TheFilterStripScrollsWithTheWheelAndADrag)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    click(view->bottomToolbar(), EffectView::kCmdFilter);
    Toolbar* sub = view->subToolbar();
    ASSERT_NE(sub, nullptr);
    auto* area = sub->findChild<QScrollArea*>(QStringLiteral("toolbarScroll"));
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->horizontalScrollBar();
    // The strip holds 15 buttons of 70 each, 1050 in all; with a 320-wide viewport the scroll
    // range ends at 730.
    EXPECT_EQ(bar->maximum(), 15 * 70 - 320);
    platform::ImageButton* button = sub->buttonWithTag(504);
    // One notch of vertical wheel (-120) sent to the viewport must move the horizontal strip.
    QWheelEvent wheel(QPointF(100, 30), area->viewport()->mapToGlobal(QPointF(100, 30)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    const int afterWheel = bar->value();
    EXPECT_GT(afterWheel, 0);

    // A drag to the left over a thumbnail scrolls on and selects nothing.
    QWindow* window = m_root.windowHandle();
    ASSERT_NE(window, nullptr);
    // Events go through the window, so press, moves and release reach the widgets as real input
    // would.
    const QPoint start = button->mapTo(&m_root, QPoint(35, 30));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 120; dx += 10)
        QTest::mouseMove(window, start - QPoint(dx, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(120, 0));
    QTest::qWait(5);
    EXPECT_GT(bar->value(), afterWheel);
    // A drag that started on a thumbnail must not select it.
    EXPECT_EQ(view->selectedFilter(), EffectView::kCmdNoEffect);
}

// The focus comes from the prepared depth map: next to an edge the
// feathering leaves values that the document's map never holds.
TEST_F(EffectViewTest, AFocusTapReadsThePreparedDepthMap)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    const cv::Mat prepared = view->depthMap().clone();
    ASSERT_EQ(prepared.size(), doc()->m_pDepthMap->size());
    CanvasChildView* content = view->canvas()->getContentView();
    // Factor from content points to depth-map pixels. It is used for both axes, assuming the map
    // and the content share one aspect ratio.
    const double toDepth = double(prepared.cols) / content->boundsSize().width();

    // A canvas point whose prepared depth is none of 0, 85 and 255.
    QPoint tapAt(-1, -1);
    // Scans every third point with a 2-point margin and stops at the first prepared depth strictly
    // between 20 and 235 that is not one of the three plane values.
    for (int y = 2; y < content->height() - 2 && tapAt.x() < 0; y += 3)
        for (int x = 2; x < content->width() - 2; x += 3) {
            const int v = prepared.at<uchar>(int(y * toDepth), int(x * toDepth));
            if (v != 0 && v != 85 && v != 255 && v > 20 && v < 235) {
                tapAt = QPoint(x, y);
                break;
            }
        }
    ASSERT_GE(tapAt.x(), 0);
    const int expected = prepared.at<uchar>(int(tapAt.y() * toDepth), int(tapAt.x() * toDepth));

    const int before = m_engineRuns;
    QTest::mouseClick(content, Qt::LeftButton, {}, tapAt);
    // The focus is written through the event loop, so the check retries for up to two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(doc()->m_focusDepth, expected, 2000);
    waitIdle();
    EXPECT_EQ(m_engineRuns - before, 1);
    QLabel* marker = view->focusMarker();
    EXPECT_TRUE(marker->isVisible());
    // The marker's centre lies within 2 points (Manhattan distance) of the tap.
    EXPECT_LE((QPointF(marker->geometry().center()) - QPointF(tapAt)).manhattanLength(), 2.0);
    testsupport::saveScreenshot(view, QStringLiteral("effect_focus_tap"));

    // A background pixel (depth 0): the far plane becomes the sharp one.
    QPoint far(-1, -1);
    for (int y = 2; y < content->height() - 2 && far.x() < 0; y += 3)
        for (int x = 2; x < content->width() - 2; x += 3)
            if (prepared.at<uchar>(int(y * toDepth), int(x * toDepth)) == 0) {
                far = QPoint(x, y);
                break;
            }
    ASSERT_GE(far.x(), 0);
    // A second tap in the same screen costs one more run, two since `before`.
    QTest::mouseClick(content, Qt::LeftButton, {}, far);
    QTRY_COMPARE_WITH_TIMEOUT(doc()->m_focusDepth, 0, 2000);
    waitIdle();
    EXPECT_EQ(m_engineRuns - before, 2);
}

// A touch on the picture's very edge converts to one past the last pixel:
// it reads the last row and column.
TEST_F(EffectViewTest, AFocusTapOnThePicturesEdgeStaysInsideTheDepthMap)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    CanvasChildView* content = view->canvas()->getContentView();
    platform::Touch corner;
    corner.windowPos = QPointF(content->mapTo(&m_root, QPoint(0, 0))) +
                       QPointF(content->boundsSize().width(), content->boundsSize().height());
    // The bottom-right corner maps to (320, 240), one past the last canvas pixel, which the screen
    // must clamp.
    ASSERT_EQ(view->canvas()->normalizeTouch(&corner), QPointF(320, 240));
    const cv::Mat& depth = view->depthMap();
    const int expected = depth.at<uchar>(depth.rows - 1, depth.cols - 1);
    // Starts the focus at a value other than the expected one, so the assertion proves the touch
    // wrote it.
    doc()->m_focusDepth = expected == 0 ? 255 : 0;
    // The touch handler is called directly with the constructed touch, bypassing the mouse path.
    view->canvasTouchesEnded({corner}, platform::TouchEvent{{corner}});
    EXPECT_EQ(doc()->m_focusDepth, expected);
    waitIdle();
}

TEST_F(EffectViewTest, ShareCommandsGoToTheDispatcherAndCloseTheSubToolbar)
{
    std::vector<int> forwarded;
    // Every dispatcher the screen creates records into `forwarded`, so the order of commands
    // across the screen's requests can be checked.
    EffectView::setSaveAndShareFactory([&forwarded](EffectView*) -> std::unique_ptr<SaveAndShareDispatcher> {
        return std::make_unique<RecordingDispatcher>(&forwarded);
    });
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    click(view->topToolbar(), EffectView::kCmdShare);
    ASSERT_NE(view->subToolbar(), nullptr);
    click(view->subToolbar(), EffectView::kCmdTwitter);
    // A share command starts closing the share sub-toolbar, or has already removed it.
    EXPECT_TRUE(view->subToolbarMgr()->isClosing() || !view->subToolbar());
    click(view->topToolbar(), EffectView::kCmdSave);
    for (int tag : {601, 602, 604, 605, 606})
        view->onCommand(tag);
    // The two clicked commands come first, in click order, followed by the five sent directly.
    // Sharing never runs the engine.
    EXPECT_EQ(forwarded, (std::vector<int>{603, 600, 601, 602, 604, 605, 606}));
    EXPECT_EQ(m_engineRuns, 1);
}

// Settings open over the screen (from the window's controller) and close
// when done; the open sub-toolbar closes first. Without a settings screen in
// the build, the button does nothing.
TEST_F(EffectViewTest, SettingsOpenOverTheScreenAndCloseWhenDone)
{
    // Uses its own controller and window, because settings are presented as the controller's modal
    // view. The fixture's root has no controller.
    MainViewController controller;
    MainView* root = controller.view();
    loadSample(root->getAppData());
    root->selectWorkView(ViewId::ManualPainting, false);
    root->finishTransition();
    root->selectWorkView(ViewId::Effect, false);
    root->finishTransition();
    auto* view = dynamic_cast<EffectView*>(root->currentWorkView());
    ASSERT_NE(view, nullptr);
    waitIdle();

    // No factory has been set at this point, so the command presents nothing.
    view->onCommand(EffectView::kCmdSettings);
    EXPECT_EQ(controller.modalViewController(), nullptr);

    std::function<void()> done;
    QPointer<QWidget> screen;
    // The factory keeps the screen's completion callback, so the test can end the settings screen
    // itself.
    EffectView::setSettingsScreenFactory([&](std::function<void()> didEnd) {
        done = std::move(didEnd);
        screen = new QWidget;
        return screen.data();
    });
    view->onCommand(EffectView::kCmdFading);
    ASSERT_NE(view->subToolbar(), nullptr);
    view->onCommand(EffectView::kCmdSettings);
    // The open fading sub-toolbar starts closing before the settings are presented.
    EXPECT_TRUE(view->subToolbarMgr()->isClosing());
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(controller.modalViewController(), screen);
    // Calling the completion dismisses the modal view; the widget is deleted later, hence the
    // retried null check.
    done();
    EXPECT_EQ(controller.modalViewController(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(screen.isNull(), 2000);
    EXPECT_EQ(root->currentViewId(), ViewId::Effect);
}

TEST_F(EffectViewTest, BackGoesToTheLastEditViewWithoutAsking)
{
    for (ViewId editView : {ViewId::ManualPainting, ViewId::SmartSelection}) {
        SCOPED_TRACE(static_cast<int>(editView));
        EffectView* view = open(editView);
        ASSERT_NE(view, nullptr);
        // Back returns to whichever edit view opened the effect screen and marks the change as
        // made by the back button, without any alert.
        click(view->topToolbar(), EffectView::kCmdBack);
        QTRY_COMPARE_WITH_TIMEOUT(m_root.currentViewId(), editView, 2000);
        EXPECT_TRUE(m_root.isViewChangedByBackButton());
        EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
    }
}

TEST_F(EffectViewTest, HomeAsksFirstAndOnlyYesGoesHome)
{
    EffectView* view = open(ViewId::ManualPainting);
    ASSERT_NE(view, nullptr);
    AppData* doc = m_root.getAppData();
    click(view->topToolbar(), EffectView::kCmdHome);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
    platform::AlertView* alert = platform::AlertView::visibleAlerts().last();
    EXPECT_EQ(alert->message(), platform::localizedString(QStringLiteral("BACK_TO_TITLE")));
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), platform::localizedString(QStringLiteral("NO")));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), platform::localizedString(QStringLiteral("YES")));
    // NO (index 0) keeps both the effect screen and the same document object.
    alert->dismissWithClickedButtonIndex(0);
    QTest::qWait(20);
    EXPECT_EQ(m_root.currentViewId(), ViewId::Effect);
    EXPECT_EQ(m_root.getAppData(), doc);

    click(view->topToolbar(), EffectView::kCmdHome);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
    platform::AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_root.currentViewId(), ViewId::Home, 2000);
    EXPECT_TRUE(m_root.isViewChangedByBackButton());
    // YES replaces the document. The sample's width of 400 is gone.
    EXPECT_NE(m_root.getAppData()->m_width, 400) << "a new, empty document";
}

TEST_F(EffectViewTest, AnEmptyDocumentOpensWithoutAPreviewOrACrash)
{
    // The `true` makes Home start a fresh document with no photo.
    m_root.selectWorkView(ViewId::Home, true); // a fresh document, no photo
    m_root.finishTransition();
    m_root.selectWorkView(ViewId::Effect, false);
    m_root.finishTransition();
    auto* view = dynamic_cast<EffectView*>(m_root.currentWorkView());
    ASSERT_NE(view, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(AsyncTask::runningTaskCount(), 0, kTimeoutMs);
    // With no photo, no preview ever produced a blur.
    EXPECT_TRUE(view->lensBlur().empty()) << "no preview was shown";
    // Nothing to tap into and nothing to finish: no crash either.
    view->onCommand(EffectView::kCmdVignette);
    // A finishing command and a canvas tap both have nothing to work on. The wait gives any stray
    // task time to appear before `waitIdle`.
    QTest::mouseClick(view->canvas()->getContentView(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(200);
    waitIdle();
    EXPECT_TRUE(view->lensBlur().empty());
}

// Going home while the preview still blurs: the screen and the document it
// worked on go at once, the preview's result with them; nothing reaches a
// screen or document that is gone.
TEST_F(EffectViewTest, LeavingWhileThePreviewRunsIsSafe)
{
    m_root.selectWorkView(ViewId::ManualPainting, false);
    m_root.selectWorkView(ViewId::Effect, false);
    m_root.finishTransition();
    QPointer<EffectView> view = dynamic_cast<EffectView*>(m_root.currentWorkView());
    ASSERT_FALSE(view.isNull());
    // Leaves without waiting, while exactly one task, the opening preview, is still running.
    ASSERT_EQ(AsyncTask::runningTaskCount(), 1);
    m_root.selectWorkView(ViewId::Home, true);
    m_root.finishTransition();
    // Delivers the deferred deletion, so the screen is destroyed inside this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    // The screen waited for its running task before it was destroyed, so none remain afterwards.
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0) << "the screen waited for its task";
    QTest::qWait(50);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(m_root.currentViewId(), ViewId::Home);
}

// Each sub-toolbar drawn over the picture, grabbed for a person to look at
// (effect_sub_<tag>.png): the bar's own area is covered by it, and the
// picture beside it is untouched.
TEST_F(EffectViewTest, EverySubToolbarIsDrawnOverThePicture)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    const QImage bare = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Grabs are in device pixels; `dpr` scales the bar's logical geometry into image coordinates.
    const int dpr = int(bare.devicePixelRatio());
    for (int tag : {EffectView::kCmdBlur, EffectView::kCmdAperture, EffectView::kCmdFading, EffectView::kCmdFilter,
                    EffectView::kCmdFilter2, EffectView::kCmdShare}) {
        SCOPED_TRACE(tag);
        click(tag == EffectView::kCmdShare ? view->topToolbar() : view->bottomToolbar(), tag);
        Toolbar* sub = view->subToolbar();
        ASSERT_NE(sub, nullptr);
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        testsupport::saveScreenshot(view, QStringLiteral("effect_sub_%1").arg(tag));
        const QRect frame = sub->geometry();
        // Inset 8 device pixels on each side, keeping the comparison off the bar's edges.
        const cv::Rect inBar(frame.x() * dpr + 8, frame.y() * dpr + 8, frame.width() * dpr - 16,
                             frame.height() * dpr - 16);
        cv::Mat diff;
        cv::absdiff(viewOf(shown)(inBar), viewOf(bare)(inBar), diff);
        // Sums the mean absolute difference of the first three channels; above 30 means the bar
        // really changed its area.
        EXPECT_GT(cv::mean(diff)[0] + cv::mean(diff)[1] + cv::mean(diff)[2], 30.0) << "the bar covers its area";
        // A strip of the picture well away from the bar is as it was.
        const int y = frame.y() > 240 ? 60 : 300;
        const cv::Rect away(0, y * dpr, bare.width(), 20 * dpr);
        EXPECT_EQ(cv::norm(viewOf(shown)(away), viewOf(bare)(away), cv::NORM_INF), 0.0);
        view->subToolbarMgr()->removeSubToolbarImmediately();
        QTest::qWait(1);
    }
}
