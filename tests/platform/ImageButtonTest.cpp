/*
 * Tests an image button: building one from resource images with makeImageButton, how its state
 * images fall back to the normal one, the order of touch-down and touch-up-inside, how insets
 * place the image and title, and how centerView rounds. The fixture points the resource folder at
 * a temporary directory and turns on high resolution, and writeImage writes only "@2x" files there
 * for the tests to find. TearDown puts back the earlier resource folder. pixelAt samples a grab in
 * points, scaling by the grab's device pixel ratio.
 */
#include "platform/ImageButton.h"

#include "platform/ResourceLookup.h"
#include "platform/ViewTag.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using platform::ImageButton;

namespace {

// A resource folder of its own with solid "@2x" images, restored after.
class ImageButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("images"));
        m_oldFolder = platform::resourceFolder();
        platform::setResourceFolder(m_dir.path());
        platform::setHighResolutionScreen(true);
    }
    void TearDown() override { platform::setResourceFolder(m_oldFolder); }

    // name at w x h points (2w x 2h pixels) in one colour.
    void writeImage(const QString& name, int w, int h, const QColor& color)
    {
        // The image is 2w x 2h pixels, so at scale 2 it is w x h points.
        QImage image(2 * w, 2 * h, QImage::Format_ARGB32);
        image.fill(color);
        const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
        ASSERT_TRUE(image.save(m_dir.path() + QStringLiteral("/images/") + name.left(dot) + QStringLiteral("@2x") +
                               name.mid(dot)));
    }

    static QColor pixelAt(QWidget* w, int x, int y)
    {
        const QImage image = w->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // Point coordinates are scaled to pixels of the grab.
        return image.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
    }

    QTemporaryDir m_dir;
    QString m_oldFolder;
};

TEST_F(ImageButtonTest, MakeImageButtonTakesTheImageSizeTagAndPressedImage)
{
    writeImage(QStringLiteral("take.png"), 31, 20, Qt::red);
    writeImage(QStringLiteral("take_down.png"), 31, 20, Qt::blue);
    int taps = 0;
    std::unique_ptr<ImageButton> button(platform::makeImageButton(
        QStringLiteral("take.png"), QStringLiteral("take_down.png"), 109, [&](ImageButton*) { ++taps; }));
    // The size comes from the image in points: 62x40 pixels give 31x20.
    EXPECT_EQ(button->size(), QSize(31, 20));
    EXPECT_EQ(platform::viewTag(button.get()), 109);
    EXPECT_FALSE(button->image(ImageButton::Highlighted).isNull());
    // The pressed image serves both the highlighted and the selected state.
    EXPECT_EQ(button->image(ImageButton::Highlighted).toImage(), button->image(ImageButton::Selected).toImage());

    EXPECT_EQ(pixelAt(button.get(), 15, 10), QColor(Qt::red));
    button->setSelected(true);
    EXPECT_EQ(pixelAt(button.get(), 15, 10), QColor(Qt::blue));

    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(15, 10));
    EXPECT_EQ(taps, 1);
}

TEST_F(ImageButtonTest, MissingImagesGiveAnEmptyButtonThatStillWorks)
{
    int taps = 0;
    std::unique_ptr<ImageButton> button(
        platform::makeImageButton(QStringLiteral("absent.png"), QString(), 3, [&](ImageButton*) { ++taps; }));
    EXPECT_TRUE(button->image(ImageButton::Normal).isNull());
    // With no image the button has zero size, so it is resized by hand to take a click.
    EXPECT_EQ(button->size(), QSize(0, 0));
    button->resize(20, 20);
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
}

TEST_F(ImageButtonTest, TouchDownComesBeforeTouchUpAndAReleaseOutsideIsNoTap)
{
    ImageButton button;
    button.resize(40, 40);
    QStringList events;
    button.setTouchDownAction([&](ImageButton*) { events << QStringLiteral("down"); });
    button.setTouchUpInsideAction([&](ImageButton*) { events << QStringLiteral("up"); });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(events, QStringList({QStringLiteral("down"), QStringLiteral("up")}));

    events.clear();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    // The release lands at (80, 80), outside the 40x40 button, so only touch-down fires.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(80, 80));
    EXPECT_EQ(events, QStringList({QStringLiteral("down")}));
}

TEST_F(ImageButtonTest, StatesFallBackToNormalAndPressingShowsTheHighlightedState)
{
    ImageButton button;
    button.resize(40, 40);
    QPixmap green(80, 80);
    green.setDevicePixelRatio(2);
    green.fill(Qt::green);
    button.setImage(green, ImageButton::Normal);
    button.setSelected(true);
    EXPECT_EQ(button.currentState(), ImageButton::Selected);
    // The selected state has no image of its own, so the normal image is painted.
    EXPECT_EQ(pixelAt(&button, 20, 20), QColor(Qt::green)); // no selected image: the normal one

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(button.currentState(), ImageButton::Highlighted);
    // Darkened while pressed, as no highlighted image was given...
    EXPECT_LT(pixelAt(&button, 20, 20).green(), 255);
    // ...but not when told not to.
    button.setAdjustsImageWhenHighlighted(false);
    EXPECT_EQ(pixelAt(&button, 20, 20), QColor(Qt::green));
    // The release leaves the button no longer pressed.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
}

TEST_F(ImageButtonTest, EdgeInsetsMoveTheImageAndTheBackgroundFillsTheFrame)
{
    ImageButton button;
    button.resize(40, 40);
    // 20 pixels at a ratio of 2 are 10 points.
    QPixmap red(20, 20); // 10 x 10 points
    red.setDevicePixelRatio(2);
    red.fill(Qt::red);
    // The 2x2 background image must be stretched over the whole 40x40 frame, as the corner check
    // below shows.
    QPixmap blue(2, 2);
    blue.fill(Qt::blue);
    button.setImage(red, ImageButton::Normal);
    button.setBackgroundImage(blue, ImageButton::Normal);
    // Centred: rows 15 to 25.
    EXPECT_EQ(pixelAt(&button, 20, 16), QColor(Qt::red));
    EXPECT_EQ(pixelAt(&button, 20, 12), QColor(Qt::blue));
    // Top -5, bottom 5: 5 points higher, rows 10 to 20.
    button.setImageEdgeInsets(QMargins(0, -5, 0, 5));
    EXPECT_EQ(pixelAt(&button, 20, 11), QColor(Qt::red));
    EXPECT_EQ(pixelAt(&button, 20, 22), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(&button, 1, 1), QColor(Qt::blue));
}

TEST_F(ImageButtonTest, TitleInsetsMoveTheTitleOffTheRightEnd)
{
    ImageButton button;
    button.resize(70, 30);
    button.setText(QStringLiteral("MMMM"));
    button.setTitleColor(Qt::black, ImageButton::Normal);
    // The middle of the title's ink, in points from the left.
    const auto inkCentre = [&button] {
        const QImage image = button.grab().toImage();
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128 && qAlpha(image.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right < 0 ? -1.0 : (left + right) / 2.0 / image.devicePixelRatio();
    };
    // With no insets the title is centred in the 70-point width: 35.
    EXPECT_NEAR(inkCentre(), 35.0, 1.5);
    // A right inset of 18 leaves 52 points for the title, whose centre is 26.
    button.setTitleEdgeInsets(QMargins(0, 10, 18, 10));
    EXPECT_NEAR(inkCentre(), 26.0, 1.5);
}

TEST_F(ImageButtonTest, CenterViewTruncatesTheOrigin)
{
    struct Case {
        QSize size;
        double x, y;
        QPoint origin;
    };
    // Each origin is the centre minus half the size, truncated toward zero: 100 - 15.5 = 84.5
    // gives 84, 62.7 - 15 = 47.7 gives 47, 396 - 10.5 = 385.5 gives 385, and 10 - 15.5 = -5.5
    // gives -5.
    const Case cases[] = {
        {{31, 20}, 100, 50, {84, 40}},    // 84.5 -> 84
        {{30, 21}, 62.7, 396, {47, 385}}, // 47.7 -> 47, 385.5 -> 385
        {{31, 31}, 10, 10, {-5, -5}},     // -5.5 -> -5 (towards zero)
    };
    for (const Case& c : cases) {
        QWidget view;
        view.resize(c.size);
        platform::centerView(&view, c.x, c.y);
        EXPECT_EQ(view.pos(), c.origin) << c.size.width() << " at " << c.x << ", " << c.y;
    }
}

} // namespace
