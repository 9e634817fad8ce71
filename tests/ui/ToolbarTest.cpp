/*
 * Tests Toolbar's layout and drawing: button frames from item size, margin and right-align index;
 * overflow into a drag- and wheel-scrolled strip; images, captions and string-table keys; deferred
 * commands; radio and toggle selection; highlights, shadows, arrows and separators. Tests that
 * draw grab the widget into an image and sample single pixels at point coordinates through
 * pixelAt. The last test puts both bars of an effect screen on a screen, opens each of its
 * sub-toolbars through SubToolbarMgr and saves a screenshot of the result. Most bars are made
 * without a parent; the shadow, arrow and manager tests give them a screen, because those views
 * live beside the bar.
 */
#include "ui/Toolbar.h"

#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "platform/ViewTag.h"
#include "tests/support/Screenshot.h"
#include "tests/ui/ToolbarRows.h"
#include "ui/SubToolbarMgr.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using platform::ImageButton;

namespace {

// Point coordinates are scaled by the image's device pixel ratio and truncated, so at ratio 2 the
// point (96.5, 20) reads pixel (193, 40).
QColor pixelAt(const QImage& image, double x, double y)
{
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
}

// With right-align index 4 the last button sits at 320 - 1 * 61.6 = 258.4, and the first four run
// on from 0 in steps of 61.6.
TEST(ToolbarTest, FiveButtonsOf61Point6WithTheLastRightAligned)
{
    Toolbar bar(QRectF(0, 436, 320, 44), ToolbarKind::Bar, false);
    bar.setItemSize(QSizeF(61.6, 44));
    const int tags[] = {1, 2, 3, 4, 5};
    bar.setImageButtons(plainRows(tags, 5), 4);
    const double xs[] = {0, 61.6, 123.2, 184.8, 258.4};
    for (int i = 0; i < 5; ++i) {
        const QRectF frame = bar.buttonFrame(tags[i]);
        EXPECT_NEAR(frame.x(), xs[i], 1e-9) << "button " << tags[i];
        // Frames keep the exact fractional x but use whole-point sizes, here the truncated 61.
        EXPECT_EQ(frame.size(), QSizeF(61, 44));
        ImageButton* button = bar.buttonWithTag(tags[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parentWidget(), &bar);
        // The widget's x is the frame's x rounded, for example 184.8 becomes 185 and 258.4 becomes
        // 258.
        EXPECT_EQ(button->x(), qRound(xs[i]));
        EXPECT_EQ(button->size(), QSize(61, 44));
    }
    // 5 * 61.6 = 308 fits within 320, so no strip is made.
    EXPECT_EQ(bar.scrollStrip(), nullptr);
}

TEST(ToolbarTest, ButtonsThatDoNotFitGoIntoAScrollableStrip)
{
    Toolbar bar(QRectF(0, 0, 320, 44), ToolbarKind::Bar, false);
    bar.setItemSize(QSizeF(64, 44));
    const int tags[] = {1, 2, 3, 4, 5, 6, 7};
    bar.setImageButtons(plainRows(tags, 7));
    QWidget* strip = bar.scrollStrip();
    ASSERT_NE(strip, nullptr);
    // Seven items of 64 make 448, over 320; the strip takes the full content width and the bar's
    // height.
    EXPECT_EQ(strip->size(), QSize(448, 44));
    EXPECT_EQ(bar.buttonWithTag(7)->parentWidget(), strip);
    EXPECT_FALSE(strip->autoFillBackground()) << "the bar's background shows through the strip";
    // Button 7 sits at 6 * 64 = 384 inside the strip, not inside the bar.
    EXPECT_EQ(bar.buttonWithTag(7)->x(), 384);
    auto* area = bar.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->geometry(), QRect(0, 0, 320, 44));
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // It scrolls sideways, by the wheel as well.
    bar.show();
    // The scroll range is the overflow, 448 - 320 = 128.
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 128);
    // A purely vertical wheel step of -120 still scrolls the strip sideways.
    QWheelEvent wheel(QPointF(100, 20), QPointF(100, 20), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
}

// The mouse is the finger: a drag along the strip scrolls it (and presses
// nothing), while a tap, even with a small tremble, still presses a button.
TEST(ToolbarTest, TheStripScrollsWithADragAndATapStillPressesItsButton)
{
    Toolbar bar(QRectF(0, 0, 320, 44), ToolbarKind::Bar, false);
    bar.setItemSize(QSizeF(64, 44));
    const int tags[] = {1, 2, 3, 4, 5, 6, 7};
    bar.setImageButtons(plainRows(tags, 7));
    std::vector<int> commands;
    bar.setCmdTarget([&](ImageButton* button) { commands.push_back(platform::viewTag(button)); });
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    auto* area = bar.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* scroll = area->horizontalScrollBar();
    QWindow* window = bar.windowHandle();

    // From the middle of button 2 (x 64..127) 100 points to the left.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(96, 22));
    for (int dx = 5; dx <= 100; dx += 5)
        QTest::mouseMove(window, QPoint(96 - dx, 22));
    EXPECT_FALSE(bar.buttonWithTag(2)->isDown()) << "a drag is no press";
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(-4, 22));
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->value(), 100);
    EXPECT_TRUE(commands.empty());

    // Back to the right beyond the start: it stops at the strip's end.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(100, 22));
    for (int dx = 10; dx <= 150; dx += 10)
        QTest::mouseMove(window, QPoint(100 + dx, 22));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(250, 22));
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_TRUE(commands.empty());

    // A tap with a tremble of 3 points presses button 3 (x 128..191).
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(160, 22));
    QTest::mouseMove(window, QPoint(163, 23));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(163, 23));
    // QTRY waits for the deferred command to be delivered.
    QTRY_COMPARE(commands, std::vector<int>{3});
    EXPECT_EQ(scroll->value(), 0);
}

// Positions: left-aligned x = margin + i * item width; from the right-align
// index on, x = bar width - margin - (count - i) * item width; y centres the
// item (integer part); sizes are whole points. The buttons go into a strip
// when int(count * item width + 2 * margin) exceeds the bar's width.
TEST(ToolbarTest, LayoutArithmetic)
{
    // One layout case: bar size, margin, item size, button count, right-align index, the expected
    // frame x values and y, and the expected strip width.
    struct Case {
        const char* what;
        QSizeF bar;
        int margin;
        QSizeF item;
        int count;
        int rightAlign;
        std::vector<double> xs;
        int y;
        int stripWidth; // 0: the buttons sit in the bar
    };
    const Case cases[] = {
        {"top bar, last three right", {320, 40}, 0, {48, 40}, 5, 2, {0, 48, 176, 224, 272}, 0, 0},
        {"all right-aligned with margin", {320, 44}, 8, {48, 44}, 3, 0, {168, 216, 264}, 0, 0},
        {"index past the end: all left", {320, 44}, 8, {48, 44}, 3, 7, {8, 56, 104}, 0, 0},
        {"negative index: all left", {200, 47}, 0, {50, 47}, 4, -1, {0, 50, 100, 150}, 0, 0},
        {"exactly the bar's width", {320, 44}, 0, {64, 44}, 5, -1, {0, 64, 128, 192, 256}, 0, 0},
        {"a fraction over: the integer part fits",
         {320, 44},
         0,
         {64.1, 44},
         5,
         4,
         {0, 64.1, 128.2, 192.3, 255.9},
         0,
         0},
        {"the margins make it overflow", {320, 44}, 6, {62, 44}, 5, -1, {6, 68, 130, 192, 254}, 0, 322},
        {"filter strip",
         {320, 80},
         0,
         {70, 80},
         15,
         -1,
         {0, 70, 140, 210, 280, 350, 420, 490, 560, 630, 700, 770, 840, 910, 980},
         0,
         1050},
        {"item lower than the bar", {240, 47}, 0, {48, 44}, 1, -1, {0}, 1, 0},
        {"item higher than the bar", {320, 40}, 0, {48, 44}, 1, -1, {0}, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Toolbar bar(QRectF(QPointF(0, 0), c.bar), ToolbarKind::Sub, false);
        bar.setMarginX(c.margin);
        bar.setItemSize(c.item);
        std::vector<int> tags;
        for (int i = 0; i < c.count; ++i)
            tags.push_back(100 + i);
        bar.setImageButtons(plainRows(tags, c.count), c.rightAlign);
        // Buttons are expected in the strip when there is overflow, otherwise directly in the bar.
        QWidget* container = c.stripWidth ? bar.scrollStrip() : &bar;
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(bar.scrollStrip() != nullptr, c.stripWidth != 0);
        if (c.stripWidth) {
            EXPECT_EQ(container->size(), QSize(c.stripWidth, static_cast<int>(c.bar.height())));
        }
        const QSize size(static_cast<int>(c.item.width()), static_cast<int>(c.item.height()));
        for (int i = 0; i < c.count; ++i) {
            const QRectF frame = bar.buttonFrame(tags[i]);
            EXPECT_NEAR(frame.x(), c.xs[i], 1e-9) << "button " << i;
            EXPECT_EQ(frame.y(), c.y) << "button " << i;
            EXPECT_EQ(frame.size(), QSizeF(size)) << "button " << i;
            ImageButton* button = bar.buttonWithTag(tags[i]);
            EXPECT_EQ(button->parentWidget(), container);
            // The widget geometry rounds the frame's x and keeps its integer y and size.
            EXPECT_EQ(button->geometry(), QRect(qRound(c.xs[i]), c.y, size.width(), size.height())) << "button " << i;
        }
    }
}

TEST(ToolbarTest, EvenItemWidthAndMarginAndVerticalCentring)
{
    Toolbar bar(QRectF(50, 389, 240, 47), ToolbarKind::Sub, false);
    bar.setMarginX(10);
    // Even width with a margin: (240 - 2 * 10) / 5 = 44 across, and the bar's full height of 47.
    bar.setEvenItemWidth(5);
    EXPECT_EQ(bar.itemSize(), QSizeF(44, 47));
    bar.setItemSize(QSizeF(44, 40));
    const int tags[] = {450, 451};
    bar.setImageButtons(plainRows(tags, 2));
    EXPECT_EQ(bar.buttonFrame(450), QRectF(10, 3, 44, 40)); // y = int(0.5 * 7)
    // The second button starts where the first ends: 10 + 44 = 54.
    EXPECT_EQ(bar.buttonFrame(451), QRectF(54, 3, 44, 40));
    // An unknown tag yields an empty frame rather than a failure.
    EXPECT_TRUE(bar.buttonFrame(999).isEmpty());
}

// A bar may hold other controls (the blur sub-toolbar's segments): a tagged
// button that is not an image button is not one of the bar's buttons.
TEST(ToolbarTest, OnlyImageButtonsAreFoundByTag)
{
    // Another tagged widget in the bar must not be mistaken for one of its image buttons.
    Toolbar bar(QRectF(0, 0, 220, 120), ToolbarKind::Sub, false);
    auto* segment = new QPushButton(QStringLiteral("Lens"), &bar);
    platform::setViewTag(segment, 77);
    EXPECT_EQ(bar.buttonWithTag(77), nullptr);
    bar.selectByTag(77, true); // no effect, no crash
    EXPECT_FALSE(segment->isChecked());
    const int tags[] = {77};
    bar.setImageButtons(plainRows(tags, 1));
    ASSERT_NE(bar.buttonWithTag(77), nullptr);
    // Once an image button with tag 77 exists, the lookup returns that button and not the push
    // button.
    EXPECT_NE(static_cast<QWidget*>(bar.buttonWithTag(77)), segment);
}

// The pressed image is the normal name with _down before the extension, for example fg.png becomes
// fg_down.png; the selected state uses the same image, and a missing file leaves a null image.
TEST(ToolbarTest, ImagesComeFromTheNamesWithDownImagesDerived)
{
    Toolbar bar(QRectF(0, 0, 320, 44));
    bar.setItemSize(QSizeF(48, 44));
    const ToolbarItem rows[] = {{1, "fg.png"}, {2, "undo.png"}, {3, "absent.png"}};
    bar.setImageButtons(rows);
    ImageButton* fg = bar.buttonWithTag(1);
    ASSERT_FALSE(fg->image(ImageButton::Normal).isNull()) << "resources/images/fg.png is missing";
    EXPECT_EQ(fg->image(ImageButton::Highlighted).toImage(),
              QPixmap(platform::imageResourcePath("fg_down.png")).toImage());
    EXPECT_EQ(fg->image(ImageButton::Selected).toImage(), fg->image(ImageButton::Highlighted).toImage());
    EXPECT_TRUE(bar.buttonWithTag(3)->image(ImageButton::Normal).isNull());

    Toolbar explicitPressed(QRectF(0, 0, 320, 44));
    explicitPressed.setItemSize(QSizeF(48, 44));
    // The fourth field names the pressed image explicitly and replaces the derived _down name.
    const ToolbarItem pressedRows[] = {{1, "fg.png"}, {2, "undo.png", nullptr, "fg.png"}};
    explicitPressed.setImageButtons(pressedRows);
    EXPECT_EQ(explicitPressed.buttonWithTag(2)->image(ImageButton::Highlighted).toImage(),
              explicitPressed.buttonWithTag(1)->image(ImageButton::Normal).toImage());
}

TEST(ToolbarTest, CaptionsAreDrawnUnderButtonsButOnlyStoredOnATopBar)
{
    // The row for 400 has a caption and the row for 401 has none.
    const ToolbarItem rows[] = {{400, nullptr, "Blur"}, {401}};
    struct Case {
        ToolbarKind kind;
        bool top;
        bool drawn;
        int labelHeight;
        QColor color;
    };
    // Per case: whether a label is drawn, its height and its text colour; a bottom Bar uses 15
    // high and white, a bottom Sub 18 high and black.
    const Case cases[] = {
        {ToolbarKind::Bar, false, true, 15, Qt::white},
        {ToolbarKind::Sub, false, true, 18, Qt::black},
        {ToolbarKind::Sub, true, false, 0, {}}, // a sub-toolbar opening downwards counts as at the top
        {ToolbarKind::Bar, true, false, 0, {}},
    };
    for (const Case& c : cases) {
        Toolbar bar(QRectF(0, 0, 320, 44), c.kind, c.top);
        bar.setEvenItemWidth(5);
        bar.setImageButtons(rows);
        // The help text is kept in every case, including the ones where no label is drawn.
        EXPECT_EQ(bar.helpString(400), QStringLiteral("Blur"));
        EXPECT_EQ(bar.helpString(401), QString());
        ImageButton* button = bar.buttonWithTag(400);
        QLabel* label = bar.captionLabel(400);
        EXPECT_EQ(label != nullptr, c.drawn) << "sub " << (c.kind == ToolbarKind::Sub) << " top " << c.top;
        EXPECT_EQ(bar.findChild<QLabel*>() != nullptr, c.drawn);
        EXPECT_EQ(bar.captionLabel(401), nullptr);
        if (!label) {
            // Without a caption the image is not shifted.
            EXPECT_EQ(button->imageEdgeInsets(), QMargins());
            continue;
        }
        EXPECT_EQ(label->text(), QStringLiteral("Blur"));
        // (-5, button height - h, button width + 10, h) in the button's frame.
        EXPECT_EQ(label->geometry(), QRect(-5, 44 - c.labelHeight, 64 + 10, c.labelHeight));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.color);
        EXPECT_EQ(label->font().pixelSize(), 10);
        // With a caption the image moves 5 points up to make room for the label below it.
        EXPECT_EQ(button->imageEdgeInsets(), QMargins(0, -5, 0, 5));
        // It goes and comes with its button.
        button->hide();
        EXPECT_TRUE(label->isHidden());
        button->show();
        EXPECT_FALSE(label->isHidden());
    }
}

// A row names its caption by string key; the bar shows the key's text, and
// a key the table lacks as itself.
TEST(ToolbarTest, CaptionKeysAreLookedUpInTheStringTable)
{
    Toolbar bar(QRectF(0, 0, 320, 44), ToolbarKind::Bar, false);
    // Three even items across 320.
    bar.setEvenItemWidth(3);
    const ToolbarItem rows[] = {{400, nullptr, "BLUR"}, {401, nullptr, "NO_SUCH_KEY"}, {402}};
    bar.setImageButtons(rows);
    // The test relies on the table translating BLUR, so that a shown key and a shown translation
    // can be told apart.
    ASSERT_NE(platform::localizedString(QStringLiteral("BLUR")), QStringLiteral("BLUR"));
    EXPECT_EQ(bar.helpString(400), platform::localizedString(QStringLiteral("BLUR")));
    ASSERT_NE(bar.captionLabel(400), nullptr);
    EXPECT_EQ(bar.captionLabel(400)->text(), platform::localizedString(QStringLiteral("BLUR")));
    EXPECT_EQ(bar.helpString(401), QStringLiteral("NO_SUCH_KEY"));
    // A row without a caption gets no label.
    EXPECT_EQ(bar.captionLabel(402), nullptr);
}

// Regression: a caption wider than its button was clipped at the button's
// edges; it reaches 5 points beyond them on either side.
TEST(ToolbarTest, ACaptionDrawsBeyondItsButtonsEdges)
{
    // 200 / 4 gives buttons of 50, so 407 covers 50 to 100 and its label covers 45 to 105.
    Toolbar bar(QRectF(0, 0, 200, 47), ToolbarKind::Sub, false);
    bar.setEvenItemWidth(4);
    const ToolbarItem rows[] = {{405}, {407, nullptr, "MMMMMMMMMMMM"}};
    bar.setImageButtons(rows);
    const QImage image = bar.grab().toImage();
    // Ink of 407's caption left of its button, over the captionless 405.
    int darkest = 255;
    // The samples run from x 45.5 to 49.5 over the bottom 18 points, which is the sub-toolbar
    // label's height, inside 405's area.
    for (double x = 45.5; x < 50; x += 0.5) {
        for (double y = 47 - 18; y < 47; y += 0.5)
            darkest = std::min(darkest, pixelAt(image, x, y).lightness());
    }
    EXPECT_LT(darkest, 100);
}

// Each command records the tag and the selection state at the moment it is delivered; the
// unique_ptr lets one test delete the bar while a command is still queued.
class ToolbarCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bar = std::make_unique<Toolbar>(QRectF(0, 436, 320, 44), ToolbarKind::Bar, false);
        m_bar->setEvenItemWidth(5);
        const int tags[] = {400, 401, 408, 403, 404};
        m_bar->setImageButtons(plainRows(tags, 5));
        m_bar->setCmdTarget([this](ImageButton* button) {
            m_commands.push_back(platform::viewTag(button));
            // The state the screen sees when its command arrives.
            m_selectedAtCommand.push_back(button->isSelected());
        });
    }

    void tap(int tag) { QTest::mouseClick(m_bar->buttonWithTag(tag), Qt::LeftButton); }

    std::unique_ptr<Toolbar> m_bar;
    std::vector<int> m_commands;
    std::vector<bool> m_selectedAtCommand;
};

TEST_F(ToolbarCommandTest, ATapSendsTheButtonOnTheNextTurnOfTheEventLoop)
{
    tap(401);
    // The tap alone delivers nothing; the command is queued.
    EXPECT_TRUE(m_commands.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_commands, std::vector<int>({401}));
    QCoreApplication::processEvents();
    // A further turn of the loop does not deliver it again.
    EXPECT_EQ(m_commands.size(), 1u);
}

TEST_F(ToolbarCommandTest, ACommandToADeletedBarIsDropped)
{
    tap(400);
    // The bar is destroyed with a command still queued; the queued command must not reach the
    // handler.
    m_bar.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(ToolbarCommandTest, TheRadioSelectionIsMadeBeforeTheCommand)
{
    const int radio[] = {400, 401, 408};
    m_bar->setRadio(radio);
    m_bar->selectByTag(400, true);
    ImageButton* b400 = m_bar->buttonWithTag(400);
    ImageButton* b401 = m_bar->buttonWithTag(401);
    // Radio buttons do not darken their image when pressed, and they carry a prepared selected
    // background.
    EXPECT_FALSE(b401->adjustsImageWhenHighlighted());
    ASSERT_FALSE(b401->backgroundImage(ImageButton::Selected).isNull());
    // The selected button shows its highlight as its normal-state background.
    EXPECT_FALSE(b400->backgroundImage(ImageButton::Normal).isNull());

    // Selection changes on press, not on release.
    QTest::mousePress(b401, Qt::LeftButton);
    // Touch down: highlighted and the others cleared, before any command.
    EXPECT_TRUE(b401->isSelected());
    EXPECT_FALSE(b400->isSelected());
    EXPECT_TRUE(b400->backgroundImage(ImageButton::Normal).isNull());
    EXPECT_FALSE(b401->backgroundImage(ImageButton::Normal).isNull());
    QTest::mouseRelease(b401, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_commands, std::vector<int>({401}));
    EXPECT_EQ(m_selectedAtCommand, std::vector<bool>({true}));
    // Drawn: the highlight behind 401 (x 64 to 128), none behind 400.
    const QImage drawn = m_bar->grab().toImage();
    // The highlight colour appears 4 points inside 401's frame, which starts at 64.
    EXPECT_EQ(pixelAt(drawn, 64 + 4, 4), QColor(18, 84, 131));
    EXPECT_NE(pixelAt(drawn, 4, 4), QColor(18, 84, 131));

    // Tapping the selected radio button again does not deselect it.
    tap(401); // the selected one again stays selected
    EXPECT_TRUE(b401->isSelected());
    tap(403); // not in the group: no change
    EXPECT_TRUE(b401->isSelected());
    EXPECT_FALSE(m_bar->buttonWithTag(403)->isSelected());
}

TEST_F(ToolbarCommandTest, AToggleButtonTappedTwiceEndsUnselected)
{
    const int toggles[] = {404};
    m_bar->setToggleButtons(toggles);
    ImageButton* b = m_bar->buttonWithTag(404);
    tap(404);
    // A toggle flips its selection at once, while its command is still queued.
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(b->backgroundImage(ImageButton::Normal).isNull());
    tap(404);
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(b->backgroundImage(ImageButton::Normal).isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_commands, std::vector<int>({404, 404}));
    // Both queued commands are delivered after the second tap, so both read the final, unselected
    // state.
    EXPECT_EQ(m_selectedAtCommand, std::vector<bool>({false, false})); // as the button is when it arrives
}

TEST(ToolbarTest, TheHighlightIsARoundedRectInsetByOnePointAtTheScreensScale)
{
    Toolbar bar(QRectF(0, 0, 240, 47), ToolbarKind::Sub, false);
    // 240 / 5 gives a background of 48 by 47.
    bar.setEvenItemWidth(5);
    const int tags[] = {450};
    bar.setImageButtons(plainRows(tags, 1));
    bar.setSelectedBtnBgColor(450, QColor(18, 84, 131));
    const QPixmap background = bar.buttonWithTag(450)->backgroundImage(ImageButton::Selected);
    ASSERT_FALSE(background.isNull());
    // The pixmap is drawn at device pixel ratio 2 on a high-resolution screen and at 1 otherwise.
    EXPECT_EQ(background.devicePixelRatio(), platform::highResolutionScreen() ? 2.0 : 1.0);
    EXPECT_EQ(background.deviceIndependentSize(), QSizeF(48, 47));
    const QImage image = background.toImage();
    EXPECT_EQ(pixelAt(image, 24, 23), QColor(18, 84, 131));
    // The transparent border one point wide is sampled at x 0.5, the filled area just inside it at
    // x 1.5; the corner point at (1.5, 1.5) is still clear because the corners are rounded.
    EXPECT_EQ(pixelAt(image, 0.5, 23).alpha(), 0);  // the 1-point inset
    EXPECT_EQ(pixelAt(image, 1.5, 1.5).alpha(), 0); // a rounded corner
    EXPECT_EQ(pixelAt(image, 1.5, 23), QColor(18, 84, 131));
}

TEST(ToolbarTest, ASubToolbarCaptionTurnsWhiteWhenSelected)
{
    Toolbar bar(QRectF(0, 0, 180, 47), ToolbarKind::Sub, false);
    // 180 / 3 gives buttons of 60, so 491 spans 60 to 120 and the samples stay 6 points inside it.
    bar.setEvenItemWidth(3);
    const ToolbarItem rows[] = {{490, nullptr, "None"}, {491, nullptr, "Natural"}};
    bar.setImageButtons(rows);
    const int tags[] = {490, 491};
    bar.setRadio(tags);
    // Caption ink: the lightest and darkest pixels of the caption's strip,
    // inside the highlight (button 491 spans x 60 to 120).
    auto captionInk = [&bar] {
        const QImage image = bar.grab().toImage();
        int lightest = 0, darkest = 255;
        for (double y = 30; y < 45; y += 0.5) {
            for (double x = 66; x < 114; x += 0.5) {
                lightest = std::max(lightest, pixelAt(image, x, y).lightness());
                darkest = std::min(darkest, pixelAt(image, x, y).lightness());
            }
        }
        return std::make_pair(lightest, darkest);
    };
    bar.selectByTag(491, true);
    EXPECT_EQ(bar.captionLabel(491)->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Lightness above 230 means white ink on the highlight, and a darkest value above 40 means no
    // black is left.
    EXPECT_GT(captionInk().first, 230); // white text on the highlight
    EXPECT_GT(captionInk().second, 40); // and no black
    bar.selectByTag(491, false);
    EXPECT_EQ(bar.captionLabel(491)->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Once deselected, the darkest caption pixel is below 40: black on the light panel.
    EXPECT_LT(captionInk().second, 40); // black text on the light panel
}

TEST(ToolbarTest, ShadowLiesBelowTopBarsAndAboveBottomBarsAndTheSubToolbarsTheOtherWay)
{
    struct Case {
        ToolbarKind type;
        bool top;
        int shadowY; // relative to the bar
    };
    // A shadow offset of 44 places the shadow under the 44-high bar, and -4 places it just above;
    // a top Bar and a bottom Sub take the first, a bottom Bar and a top Sub the second.
    const Case cases[] = {{ToolbarKind::Bar, true, 44},
                          {ToolbarKind::Bar, false, -4},
                          {ToolbarKind::Sub, false, 44},
                          {ToolbarKind::Sub, true, -4}};
    for (const Case& c : cases) {
        QWidget screen;
        screen.resize(320, 480);
        QPalette palette = screen.palette();
        palette.setColor(QPalette::Window, QColor(200, 200, 200));
        screen.setPalette(palette);
        screen.setAutoFillBackground(true);
        auto* bar = new Toolbar(QRectF(10, 200, 300, 44), c.type, c.top, &screen);
        screen.show(); // a hidden widget hears of its moves only once shown
        QWidget* shadow = bar->shadowView();
        ASSERT_NE(shadow, nullptr);
        // The shadow is a sibling of the bar in the screen, 4 points high and the bar's width.
        EXPECT_EQ(shadow->parentWidget(), &screen);
        EXPECT_EQ(shadow->geometry(), QRect(10, 200 + c.shadowY, 300, 4))
            << "sub " << (c.type == ToolbarKind::Sub) << " top " << c.top;
        // Drawn: darkest along the bar's edge, darker than the screen.
        const QImage drawn = screen.grab().toImage();
        // The sample row lies a quarter point into the shadow next to the bar's edge: 244.25 below
        // a bar ending at 244, or 199.75 above one starting at 200.
        const double edgeRow = c.shadowY > 0 ? 244.25 : 199.75;
        // The comparison point (100, 300) is bare screen, so the edge row must be at least 40
        // darker than the screen.
        EXPECT_LT(pixelAt(drawn, 100, edgeRow).lightness(), pixelAt(drawn, 100, 300).lightness() - 40)
            << "sub " << (c.type == ToolbarKind::Sub) << " top " << c.top;
        bar->move(0, 100);
        // The shadow follows the bar's move.
        EXPECT_EQ(shadow->geometry(), QRect(0, 100 + c.shadowY, 300, 4));
        bar->hide();
        EXPECT_TRUE(shadow->isHidden());
        bar->show();
        EXPECT_FALSE(shadow->isHidden());
        delete bar;
        // Deleting the bar also removes its shadow, leaving the screen with no children.
        EXPECT_TRUE(screen.children().isEmpty());
    }
}

TEST(ToolbarTest, TheSubToolbarArrowPointsAtTheOpeningButton)
{
    QWidget screen;
    screen.resize(320, 480);
    auto* down = new Toolbar(QRectF(50, 389, 240, 47), ToolbarKind::Sub, false, &screen);
    // The arrow x is in screen coordinates; 96 minus the bar's x of 50 gives 46 within the bar.
    down->setSubToolbarArrowPosition(96);
    QWidget* arrow = down->arrowView();
    ASSERT_NE(arrow, nullptr);
    const int w = arrow->width();
    EXPECT_GT(w, 0);
    // The arrow is centred on 46, rounded down, and starts at y 46, one point above the bottom of
    // the 47-high bar, so it overlaps the bar's edge.
    EXPECT_EQ(arrow->geometry().topLeft() - down->pos(), QPoint(static_cast<int>(std::floor(46 - w / 2.0)), 46));

    auto* up = new Toolbar(QRectF(0, 40, 320, 47), ToolbarKind::Sub, true, &screen);
    up->setSubToolbarArrowPosition(160);
    // A sub-toolbar opening downwards has its arrow above it, 11 points over its top.
    EXPECT_EQ(up->arrowView()->y() - up->y(), -11);

    Toolbar ordinary(QRectF(0, 0, 320, 44));
    ordinary.setSubToolbarArrowPosition(100);
    // A bar built with the default arguments gets no arrow.
    EXPECT_EQ(ordinary.arrowView(), nullptr);
}

// Regression: the arrow lay under its bar, so the bar's border cut across
// the arrow's base. It is drawn over the bar, also after the bar is raised.
TEST(ToolbarTest, TheArrowJoinsItsBarWithoutTheBorderBetween)
{
    QWidget screen;
    screen.resize(320, 480);
    QPalette palette = screen.palette();
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    screen.setPalette(palette);
    screen.setAutoFillBackground(true);
    auto* down = new Toolbar(QRectF(50, 389, 240, 47), ToolbarKind::Sub, false, &screen);
    down->setSubToolbarArrowPosition(96);
    auto* up = new Toolbar(QRectF(0, 40, 320, 47), ToolbarKind::Sub, true, &screen);
    up->setSubToolbarArrowPosition(160);
    auto* other = new QWidget(&screen);
    other->setGeometry(0, 200, 10, 10);
    screen.show();
    // Raising the bars must not put the arrow underneath them.
    down->raise();
    up->raise();
    const QImage image = screen.grab().toImage();
    // The border is darker than the light panel and its arrow.
    const int downBorder = pixelAt(image, 150, 389 + 46.75).lightness();
    const int upBorder = pixelAt(image, 240, 40.25).lightness();
    EXPECT_LT(downBorder, 190);
    EXPECT_LT(upBorder, 190);
    // At the arrow's x the border is interrupted, so that point is at least 30 lighter than the
    // border elsewhere.
    EXPECT_GT(pixelAt(image, 96, 389 + 46.75).lightness(), downBorder + 30); // the joint
    EXPECT_GT(pixelAt(image, 96, 389 + 49).lightness(), 190);                // the arrow below
    EXPECT_GT(pixelAt(image, 160, 40.25).lightness(), upBorder + 30);
    EXPECT_GT(pixelAt(image, 160, 37).lightness(), 190);
}

TEST(ToolbarTest, SeparatorsAndTheEdgeLineAreDrawnWhereTheButtonsAre)
{
    Toolbar bar(QRectF(0, 0, 320, 40), ToolbarKind::Bar, true);
    bar.setItemSize(QSizeF(48, 40));
    const int tags[] = {106, 107, 600};
    // Right-align index 2 of 3 places 600 at 320 - 48 = 272.
    bar.setImageButtons(plainRows(tags, 3), 2);
    const ToolbarSeparator seps[] = {
        {107, SeparatorSide::Right, 0}, {600, SeparatorSide::Left, 3}, {999, SeparatorSide::Right, 0}};
    bar.setSeparator(seps);
    const QImage image = bar.grab().toImage();
    // After the back button: x = int(48 + 48) = 96, dark, then light at 97.
    EXPECT_EQ(pixelAt(image, 96, 20), QColor(15, 15, 14));
    EXPECT_EQ(pixelAt(image, 97, 20), QColor(64, 64, 64));
    // Left of the right-aligned button at 272, shifted by 3: 273.
    EXPECT_EQ(pixelAt(image, 273, 20), QColor(15, 15, 14));
    EXPECT_EQ(pixelAt(image, 274, 20), QColor(64, 64, 64));
    // A top bar ends in a black line at its bottom edge.
    EXPECT_EQ(image.pixelColor(100, image.height() - 1), QColor(Qt::black));

    Toolbar sub(QRectF(0, 0, 240, 47), ToolbarKind::Sub, false);
    // Five even items across 240 make buttons of 48, with 406 the fifth, at 192.
    sub.setEvenItemWidth(5);
    const int subTags[] = {450, 451, 452, 453, 406};
    sub.setImageButtons(plainRows(subTags, 5));
    const ToolbarSeparator subSeps[] = {{406, SeparatorSide::Left, 0}};
    sub.setSeparator(subSeps);
    const QImage subImage = sub.grab().toImage();
    EXPECT_EQ(pixelAt(subImage, 190, 20), QColor(160, 160, 160)); // int(192 - 2)
    EXPECT_EQ(pixelAt(subImage, 191, 20), QColor(255, 255, 255));
}

// The effect screen's bars with each of its sub-toolbars opened through the
// manager, as the user sees them: the sub-toolbar and its arrow drawn over
// the screen, its selected buttons highlighted. The pictures are kept for
// a person to look at (captions, arrows, highlights, shadows).
TEST(ToolbarTest, EffectScreenBarsWithEachSubToolbarOpen)
{
    struct Sub {
        const char* name;
        int opener; // the button of the top (105) or bottom bar
        QRectF frame;
        bool top;
        std::vector<ToolbarItem> rows;
        std::vector<int> radio;
        std::vector<int> toggles;
        std::vector<ToolbarSeparator> seps;
        std::vector<int> selected;
    };
    const Sub subs[] = {
        {"aperture",
         401,
         QRectF(50, 389, 240, 47),
         false,
         {{450, "aperture_4.png"},
          {451, "aperture_5.png"},
          {452, "aperture_6.png"},
          {453, "aperture_circle.png"},
          {406, "bokeh.png", "BOKEH"}},
         {450, 451, 452, 453},
         {406},
         {{406, SeparatorSide::Left, 0}},
         {453, 406}},
        {"fading",
         408,
         QRectF(80, 389, 180, 47),
         false,
         {{490, "no_fading.png", "NO_FADING"},
          {491, "natural_fading.png", "NATURAL_FADING"},
          {492, "manual_fading.png", "MANUAL_FADING"}},
         {490, 491, 492},
         {},
         {},
         {491}},
        {"effects",
         404,
         QRectF(120, 389, 200, 47),
         false,
         {{405, "vignette.png", "VIGNETTE"},
          {407, "color_mask.png", "COLOR_MASK"},
          {409, "sticker.png", "STICKER_EFFECT"},
          {410, "sharpen.png", "SHARPEN"}},
         {},
         {405, 407, 409, 410},
         {},
         {407}},
        {"share",
         105,
         QRectF(40, 40, 280, 47),
         true,
         {{601, "email.png"},
          {602, "facebook.png"},
          {603, "twitter.png"},
          {604, "flickr.png"},
          {605, "picasa.png"},
          {606, "instagram.png"}},
         {},
         {},
         {},
         {}},
    };
    const QColor screenColour(90, 110, 130);
    const QColor highlight(18, 84, 131);

    for (const Sub& s : subs) {
        SCOPED_TRACE(s.name);
        QWidget screen;
        screen.resize(320, 480);
        QPalette p = screen.palette();
        p.setColor(QPalette::Window, screenColour);
        screen.setPalette(p);
        screen.setAutoFillBackground(true);

        auto* top = new Toolbar(QRectF(0, 0, 320, 40), ToolbarKind::Bar, true, &screen);
        top->setItemSize(QSizeF(48, 40));
        const ToolbarItem topRows[] = {
            {106, "home.png"}, {107, "back.png"}, {600, "save.png"}, {105, "share.png"}, {109, "settings.png"}};
        top->setImageButtons(topRows, 2);
        const ToolbarSeparator sep[] = {{107, SeparatorSide::Right, 0}};
        top->setSeparator(sep);

        auto* bottom = new Toolbar(QRectF(0, 436, 320, 44), ToolbarKind::Bar, false, &screen);
        bottom->setEvenItemWidth(5);
        const ToolbarItem bottomRows[] = {{400, "blur.png", "BLUR"},
                                          {401, "aperture.png", "APERTURE_SHAPE"},
                                          {408, "grad_bg.png", "GRADUAL_BG"},
                                          {403, "filter.png", "FILTER"},
                                          {404, "filter.png", "FILTER_2"}};
        bottom->setImageButtons(bottomRows);
        screen.show();

        SubToolbarMgr mgr;
        int arrowX = 0;
        // Opener 105 is on the top bar and every other opener on the bottom bar; the creator also
        // keeps the arrow x so it can be checked afterwards.
        mgr.click(s.opener == 105 ? top : bottom, s.opener, &screen, [&s, &arrowX](int x) {
            auto* sub = new Toolbar(s.frame, ToolbarKind::Sub, s.top);
            // Each sub-toolbar divides its width evenly among its own rows.
            sub->setEvenItemWidth(static_cast<int>(s.rows.size()));
            sub->setImageButtons(s.rows);
            sub->setSeparator(s.seps);
            sub->setRadio(s.radio);
            sub->setToggleButtons(s.toggles);
            for (int tag : s.selected)
                sub->selectByTag(tag, true);
            sub->setSubToolbarArrowPosition(x);
            arrowX = x;
            return sub;
        });
        Toolbar* sub = mgr.subToolbar();
        ASSERT_NE(sub, nullptr);
        const QImage picture = screen.grab().toImage();
        // The screenshot is saved for people to inspect; nothing below depends on it.
        testsupport::saveScreenshot(&screen, QStringLiteral("toolbar_sub_") + QString::fromLatin1(s.name));

        // The bar covers the screen over its whole frame (at its ends, beside
        // the buttons' images), and its arrow points at the opening button.
        const QRectF frame = s.frame;
        // The samples are 3 points inside opposite corners of the frame, away from the buttons'
        // images.
        EXPECT_NE(pixelAt(picture, frame.left() + 3, frame.top() + 3), screenColour);
        EXPECT_NE(pixelAt(picture, frame.right() - 3, frame.bottom() - 3), screenColour);
        ASSERT_NE(sub->arrowView(), nullptr);
        const QRect arrow = sub->arrowView()->geometry();
        // The arrow's centre must be within one point of the x handed to the creator.
        EXPECT_LE(std::abs(arrow.center().x() - arrowX), 1);
        EXPECT_NE(pixelAt(picture, arrow.center().x(), arrow.center().y()), screenColour);
        // Outside the bars and the arrow the screen shows.
        EXPECT_EQ(pixelAt(picture, 5, 240), screenColour);
        // The selected buttons carry the highlight, the others none.
        for (const ToolbarItem& row : s.rows) {
            const QRectF b = sub->buttonFrame(row.tag).translated(frame.topLeft());
            const bool selected = std::count(s.selected.begin(), s.selected.end(), row.tag) != 0;
            // Each button is sampled 2.5 points in and 6 down, where only the highlight can show;
            // the highlight colour appears exactly for the selected rows.
            EXPECT_EQ(pixelAt(picture, b.left() + 2.5, b.top() + 6) == highlight, selected) << row.tag;
        }
        // The sub-toolbar is removed without a fade, and its opener deselected, before this
        // iteration's manager and screen go out of scope.
        mgr.removeSubToolbarImmediately();
    }
}

} // namespace
