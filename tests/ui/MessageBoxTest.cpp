/*
 * Exercises MessageBox, a modal overlay that is built on a parent widget, filled through setText,
 * addButton and setDoNotShowAgain, and then started with showWithCloseHandler. The tests drive it
 * with QTest mouse clicks and key presses. They read its state back through accessors such as
 * selectedButton, buttonWithTag, captionLabel, isDoNotShowAgainChecked and isClosing. The fixture
 * places a push button under the box that fills the window and counts its clicks, so any tap that
 * leaks through the box shows up. Boxes that close are watched through QPointer until they delete
 * themselves.
 */
#include "ui/MessageBox.h"

#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using platform::ImageButton;

namespace {

// Fixture with a 320 by 480 window; m_belowClicks counts only clicks that reach the full-window
// button under the box, so a nonzero count means the box let a tap through.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(320, 480);
        m_below = new QPushButton(QStringLiteral("home"), &m_window);
        m_below->setGeometry(m_window.rect());
        QObject::connect(m_below, &QPushButton::clicked, [this] { ++m_belowClicks; });
        m_window.show();
        // Later clicks and grabs need a mapped window; an ASSERT in SetUp stops the test if the
        // window is never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // The edit-mode choice of the home screen.
    MessageBox* makeChoice()
    {
        // Options with tags 1 and 2 are added before the closing button tagged kCloseButtonTag;
        // AClosingButtonAddedFirstClosesOnShowWithoutRunningTheHandler shows that this order
        // matters. The box is owned by m_window.
        auto* box = new MessageBox(&m_window);
        box->setText(platform::localizedString("WHICH_METHOD_TO_SEL_FOCUS_AREA"),
                     platform::localizedString("WHICH_METHOD_TO_SEL_FOCUS_AREA_HILIGHT"), QRect(30, 25, 245, 100));
        box->addButton(1, QStringLiteral("btn_smart.png"), platform::localizedString("WATERSHED_MODE"),
                       QRect(62, 82, 90, 90));
        box->addButton(2, QStringLiteral("btn_manual.png"), platform::localizedString("FREE_MODE"),
                       QRect(162, 82, 90, 90));
        box->setDoNotShowAgain(platform::localizedString("REMEMBER_AND_DO_NOT_SHOW"), QRect(20, 182, 240, 100));
        box->addButton(MessageBox::kCloseButtonTag, QString(), platform::localizedString("CONTINUE"),
                       QRect(110, 226, 100, 30));
        return box;
    }

    // QTest::mouseClick with no position clicks the centre of the button.
    static void tap(ImageButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QWidget m_window;
    QPushButton* m_below = nullptr;
    int m_belowClicks = 0;
};

TEST_F(MessageBoxTest, TheBoxCoversItsParentAndDropsInWithTheCardCentred)
{
    // QPointer lets the test see whether the box has deleted itself.
    QPointer<MessageBox> box = makeChoice();
    EXPECT_EQ(box->parentWidget(), &m_window);
    EXPECT_EQ(box->size(), m_window.size());
    // The slide down starts without showWithCloseHandler: the box sits 480 above, is partway down
    // after 100 ms and is at (0, 0) within 2 seconds.
    EXPECT_EQ(box->y(), -480); // starts one box height above
    const QPixmap card = platform::pixmapResource(QStringLiteral("messagebox.png"));
    // The expected card size comes from the messagebox.png resource when it loads, and otherwise
    // from kDefaultCardWidth by kDefaultCardHeight.
    const QSize cardSize = card.isNull() ? QSize(MessageBox::kDefaultCardWidth, MessageBox::kDefaultCardHeight)
                                         : card.deviceIndependentSize().toSize();
    EXPECT_EQ(box->cardView()->size(), cardSize);
    // The card is centred in the 320 by 480 box and the cast truncates. A 280 by 300 card lands at
    // (160-140, 240-150) = (20, 90), while an odd width of 281 gives x = 19.5, truncated to 19.
    EXPECT_EQ(box->cardView()->pos(),
              QPoint(static_cast<int>(160 - cardSize.width() / 2.0), static_cast<int>(240 - cardSize.height() / 2.0)));
    QTest::qWait(100);
    EXPECT_LT(box->y(), 0);
    EXPECT_GT(box->y(), -480);
    QTRY_COMPARE_WITH_TIMEOUT(box->pos(), QPoint(0, 0), 2000);
    box->showWithCloseHandler([](int) {});
    testsupport::saveScreenshot(&m_window, QStringLiteral("message_box_edit_mode"));
}

TEST_F(MessageBoxTest, TheFirstOptionIsSelectedOnShowAndTheOptionsActAsARadioGroup)
{
    MessageBox* box = makeChoice();
    std::vector<int> closedWith;
    box->showWithCloseHandler([&](int tag) { closedWith.push_back(tag); });
    ImageButton* smart = box->buttonWithTag(1);
    ImageButton* manual = box->buttonWithTag(2);
    // Showing the box selects the first added option. Its Normal background is set and its caption
    // is white; a deselected option loses the background and gets a black caption.
    EXPECT_EQ(box->selectedButton(), 1);
    EXPECT_TRUE(smart->isSelected());
    EXPECT_FALSE(smart->backgroundImage(ImageButton::Normal).isNull());
    EXPECT_EQ(box->captionLabel(1)->palette().color(QPalette::WindowText), QColor(Qt::white));

    tap(manual);
    EXPECT_EQ(box->selectedButton(), 2);
    EXPECT_TRUE(manual->isSelected());
    EXPECT_FALSE(smart->isSelected());
    EXPECT_TRUE(smart->backgroundImage(ImageButton::Normal).isNull());
    EXPECT_EQ(box->captionLabel(1)->palette().color(QPalette::WindowText), QColor(Qt::black));

    // Tapping the option that is already selected keeps it selected and never runs the close
    // handler.
    tap(manual); // the selected option again stays selected
    EXPECT_EQ(box->selectedButton(), 2);
    EXPECT_TRUE(manual->isSelected());
    EXPECT_TRUE(closedWith.empty());

    // The selected background: a rounded rectangle drawn at scale 2.
    const QPixmap background = manual->backgroundImage(ImageButton::Selected);
    // The 90 by 90 option is drawn at device pixel ratio 2, which gives 180 by 180 pixels. Its
    // centre pixel (90, 90) holds the selection colour and corner pixel (1, 1) is transparent,
    // outside the rounding.
    EXPECT_EQ(background.devicePixelRatio(), 2.0);
    EXPECT_EQ(background.size(), QSize(180, 180));
    EXPECT_EQ(background.toImage().pixelColor(90, 90), QColor(18, 84, 131));
    EXPECT_EQ(background.toImage().pixelColor(1, 1).alpha(), 0);
}

TEST_F(MessageBoxTest, TheCloseButtonReportsTheSelectionOnceThenTheBoxSlidesOutAndGoes)
{
    QPointer<MessageBox> box = makeChoice();
    std::vector<int> closedWith;
    bool checkedInHandler = true;
    box->showWithCloseHandler([&](int tag) {
        closedWith.push_back(tag);
        // Reads the check box from inside the handler, while the box still exists.
        checkedInHandler = box->isDoNotShowAgainChecked();
    });
    tap(box->buttonWithTag(2));
    ImageButton* close = box->buttonWithTag(MessageBox::kCloseButtonTag);
    tap(close);
    // The second tap lands while the box is closing. closedWith must hold a single 2, the selected
    // option's tag rather than the close tag.
    tap(close); // a second tap during the slide out
    EXPECT_EQ(closedWith, std::vector<int>({2}));
    EXPECT_FALSE(checkedInHandler); // never touched: not ticked
    EXPECT_TRUE(box->isClosing());
    // The box deletes itself within 3 s; the size is checked again afterwards so that a late
    // second handler call would still be caught.
    QTRY_VERIFY_WITH_TIMEOUT(box.isNull(), 3000);
    EXPECT_EQ(closedWith.size(), 1u);
}

TEST_F(MessageBoxTest, TheCheckBoxTogglesAndIsReadInTheHandler)
{
    MessageBox* box = makeChoice();
    bool checked = false;
    box->showWithCloseHandler([&](int) { checked = box->isDoNotShowAgainChecked(); });
    ImageButton* check = box->doNotShowAgainButton();
    ASSERT_NE(check, nullptr);
    // The check button is 30 by 30 at the top left of the rect given to setDoNotShowAgain: (20,
    // 182, 240, 100) gives (20, 182, 30, 30).
    EXPECT_EQ(check->geometry(), QRect(20, 182, 30, 30));
    EXPECT_FALSE(box->isDoNotShowAgainChecked());
    const QImage unticked = check->image(ImageButton::Normal).toImage();
    tap(check);
    EXPECT_TRUE(box->isDoNotShowAgainChecked());
    EXPECT_NE(check->image(ImageButton::Normal).toImage(), unticked);
    // Three taps in total leave the box ticked, so the handler must read true.
    tap(check);
    tap(check);
    tap(box->buttonWithTag(MessageBox::kCloseButtonTag));
    EXPECT_TRUE(checked);
}

TEST_F(MessageBoxTest, ABoxWithoutACheckBoxReportsItUnticked)
{
    // This box has no text and no check box, and the raw strings serve as titles.
    auto* box = new MessageBox(&m_window);
    box->addButton(1, QStringLiteral("btn_smart.png"), QStringLiteral("WATERSHED_MODE"), QRect(62, 82, 90, 90));
    box->addButton(MessageBox::kCloseButtonTag, QString(), QStringLiteral("CONTINUE"), QRect(110, 226, 100, 30));
    EXPECT_EQ(box->doNotShowAgainButton(), nullptr);
    // With no check box, isDoNotShowAgainChecked reads false both before the box is shown and
    // inside the handler.
    EXPECT_FALSE(box->isDoNotShowAgainChecked()) << "before it is shown";
    bool checkedInHandler = true;
    box->showWithCloseHandler([&](int) { checkedInHandler = box->isDoNotShowAgainChecked(); });
    tap(box->buttonWithTag(MessageBox::kCloseButtonTag));
    EXPECT_FALSE(checkedInHandler);
}

TEST_F(MessageBoxTest, AClosingButtonAddedFirstClosesOnShowWithoutRunningTheHandler)
{
    QPointer<MessageBox> box = new MessageBox(&m_window);
    box->addButton(MessageBox::kCloseButtonTag, QString(), QStringLiteral("CONTINUE"), QRect(110, 226, 100, 30));
    box->addButton(1, QStringLiteral("btn_smart.png"), QStringLiteral("WATERSHED_MODE"), QRect(62, 82, 90, 90));
    int runs = 0;
    // With the closing button added before any option, showing closes the box at once. No option
    // is selected (-1), the handler never runs, and the box still deletes itself.
    box->showWithCloseHandler([&](int) { ++runs; });
    EXPECT_TRUE(box->isClosing());
    EXPECT_EQ(box->selectedButton(), -1);
    QTRY_VERIFY_WITH_TIMEOUT(box.isNull(), 3000);
    EXPECT_EQ(runs, 0);
}

TEST_F(MessageBoxTest, TheBoxIsModal)
{
    MessageBox* box = makeChoice();
    // An empty handler is passed.
    box->showWithCloseHandler({});
    QTRY_COMPARE(box->pos(), QPoint(0, 0));
    // (5, 5) is outside the card. The button under the box must not count the click.
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5)); // outside the card
    EXPECT_EQ(m_belowClicks, 0);
    // A click on the card's option goes to the option.
    ImageButton* manual = box->buttonWithTag(2);
    // (45, 45) is the centre of the 90 by 90 option, mapped into window coordinates so the click
    // arrives as a window event.
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, manual->mapTo(&m_window, QPoint(45, 45)));
    EXPECT_EQ(box->selectedButton(), 2);
}

TEST_F(MessageBoxTest, APlainButtonCarriesItsTitle)
{
    MessageBox* box = makeChoice();
    ImageButton* close = box->buttonWithTag(MessageBox::kCloseButtonTag);
    EXPECT_EQ(close->text(), platform::localizedString("CONTINUE"));
    EXPECT_EQ(close->geometry(), QRect(110, 226, 100, 30));
    // A tag that was never added gives nullptr.
    EXPECT_EQ(box->buttonWithTag(99), nullptr);
}

TEST_F(MessageBoxTest, ACaptionReachesFivePointsBeyondItsButtonAndATapOnItSelectsTheOption)
{
    auto* box = new MessageBox(&m_window);
    // A ten-letter caption on a 40-wide button makes the caption overflow its button.
    box->addButton(1, QStringLiteral("btn_smart.png"), QStringLiteral("MMMMMMMMMM"), QRect(60, 80, 40, 40));
    box->addButton(2, QStringLiteral("btn_manual.png"), QStringLiteral("Two"), QRect(160, 80, 40, 40));
    box->showWithCloseHandler({});
    QTRY_COMPARE(box->pos(), QPoint(0, 0));
    // Selecting option 2 first turns caption 1 black, which the dark-pixel check needs, and lets
    // the later caption tap show a change back to 1.
    box->onButtonClicked(box->buttonWithTag(2));
    QLabel* caption = box->captionLabel(1);
    ASSERT_NE(caption, nullptr);
    // Button (60, 80, 40, 40) widened by 5 on each side gives x 55 and width 50. The top is 120 -
    // 15 = 105, so the caption covers the bottom 15 of the button.
    EXPECT_EQ(caption->geometry(), QRect(55, 105, 50, 15));
    EXPECT_EQ(box->captionLabel(MessageBox::kCloseButtonTag), nullptr);

    // The black text shows in the strips beside the button (2 pixels a point).
    const QImage card = box->cardView()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts pixels with gray below 100 in caption rows 105 to 120. Point coordinates are doubled
    // because the grab has 2 pixels per point.
    auto darkPixelsIn = [&card](int x0, int x1) {
        int dark = 0;
        for (int y = 105 * 2; y < 120 * 2; ++y)
            for (int x = x0 * 2; x < x1 * 2; ++x)
                dark += qGray(card.pixel(x, y)) < 100;
        return dark;
    };
    // The strips 55 to 60 and 100 to 105 lie outside the button's 60 to 100, so dark pixels there
    // can only come from the caption.
    EXPECT_GT(darkPixelsIn(55, 60), 0);
    EXPECT_GT(darkPixelsIn(100, 105), 0);

    // The caption takes no touch: a tap on it reaches the option under it.
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, box->cardView()->mapTo(&m_window, QPoint(80, 115)));
    EXPECT_EQ(box->selectedButton(), 1);
}

} // namespace

namespace {

// Enter and Esc close the box as its closing button does, with the option
// chosen so far; a second key during the slide out does nothing more.
TEST_F(MessageBoxTest, EnterAndEscCloseTheBoxWithTheSelection)
{
    // Each key gets a fresh box, and SCOPED_TRACE tags any failure with the key.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        QPointer<MessageBox> box = makeChoice();
        int runs = 0, selected = -1;
        box->showWithCloseHandler([&](int tag) {
            ++runs;
            selected = tag;
        });
        box->onButtonClicked(box->buttonWithTag(2));
        // Key_A is not a closing key, so the box must stay open.
        QTest::keyClick(box.data(), Qt::Key_A); // not a closing key
        EXPECT_FALSE(box->isClosing());
        QTest::keyClick(box.data(), key);
        EXPECT_TRUE(box->isClosing());
        // The repeated key arrives during the slide out. runs stays 1 and the handler receives 2,
        // the selected option, not the close tag.
        QTest::keyClick(box.data(), key);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(selected, 2);
        // Waiting for deletion means each iteration starts with no box left over from the previous
        // key.
        QTRY_VERIFY_WITH_TIMEOUT(box.isNull(), 3000);
    }
}

} // namespace
