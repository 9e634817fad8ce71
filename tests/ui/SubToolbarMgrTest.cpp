/*
 * Tests how SubToolbarMgr opens, swaps, fades and removes the sub-toolbar that belongs to a bar's
 * button. The fixture shows a 320 by 480 screen with a bottom bar of five evenly spaced buttons.
 * It also provides a creator that records the arrow x it is handed and builds a two-button
 * sub-toolbar. Each test clicks through the manager and then checks several things: which
 * sub-toolbar is current, its tag and parent, whether the opener is selected, and what is left
 * once the fade has run. Some tests wait on the event loop, because the fade-out and the deferred
 * deletion finish only there.
 */
#include "ui/SubToolbarMgr.h"

#include "platform/ImageButton.h"
#include "platform/ViewTag.h"
#include "tests/ui/ToolbarRows.h"
#include "ui/Toolbar.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <vector>

namespace {

class SubToolbarMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bottom bar at y 436 with height 44 fills the screen down to its bottom edge at 480.
        m_screen.resize(320, 480);
        m_bottom = new Toolbar(QRectF(0, 436, 320, 44), ToolbarKind::Bar, false, &m_screen);
        // Five even items across 320 points make each button 64 wide, so the centres lie at 32,
        // 96, 160, 224 and 288.
        m_bottom->setEvenItemWidth(5);
        const int tags[] = {400, 401, 408, 403, 404};
        m_bottom->setImageButtons(plainRows(tags, 5));
        m_screen.show();
        // The creator makes the sub-toolbar without a parent; the tests expect the manager to put
        // it on the screen it is given.
        m_creator = [this](int x) {
            m_creatorXs.push_back(x);
            auto* sub = new Toolbar(QRectF(50, 389, 240, 47), ToolbarKind::Sub, false);
            sub->setEvenItemWidth(5);
            const int subTags[] = {450, 451};
            sub->setImageButtons(plainRows(subTags, 2));
            sub->setSubToolbarArrowPosition(x);
            return sub;
        };
    }

    // Every fixture click goes through the bottom bar with the fixture's screen and creator.
    void click(int tag) { m_mgr.click(m_bottom, tag, &m_screen, m_creator); }
    bool selected(int tag) const { return m_bottom->buttonWithTag(tag)->isSelected(); }

    QWidget m_screen;
    Toolbar* m_bottom = nullptr;
    SubToolbarMgr m_mgr;
    SubToolbarMgr::Creator m_creator;
    // Each arrow x the fixture's creator received, in call order; a creator set inside a test does
    // not add to it.
    std::vector<int> m_creatorXs;
};

TEST_F(SubToolbarMgrTest, APressOpensTheSubToolbarOverTheScreenAndMarksTheButton)
{
    // With nothing open, removeSubToolbar reports -1.
    EXPECT_EQ(m_mgr.removeSubToolbar(), -1);
    click(401);
    Toolbar* sub = m_mgr.subToolbar();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(m_creatorXs, std::vector<int>({96})); // int(64 + 32)
    // The sub-toolbar carries its opener's tag, which is how a second click on the same button is
    // recognised.
    EXPECT_EQ(platform::viewTag(sub), 401);
    EXPECT_EQ(sub->parentWidget(), &m_screen);
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(m_mgr.parentToolbar(), m_bottom);
    EXPECT_TRUE(selected(401));
}

TEST_F(SubToolbarMgrTest, TheSameButtonAgainFadesItOutThenRemovesIt)
{
    click(401);
    QPointer<Toolbar> sub = m_mgr.subToolbar();
    // A second click on the opener does not call the creator; it only starts the fade, and the
    // opener stays selected until the fade ends.
    click(401);
    EXPECT_EQ(m_creatorXs.size(), 1u); // only closed
    EXPECT_TRUE(m_mgr.isClosing());
    EXPECT_EQ(m_mgr.subToolbar(), sub.data()); // still there while it fades
    EXPECT_TRUE(selected(401));
    // After 100 ms the opacity lies strictly between 0 and 1, so the fade is animated rather than
    // a jump.
    QTest::qWait(100);
    EXPECT_LT(sub->opacity(), 1.0);
    EXPECT_GT(sub->opacity(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(m_mgr.subToolbar() == nullptr, 2000);
    EXPECT_FALSE(selected(401));
    EXPECT_EQ(m_mgr.parentToolbar(), nullptr);
    // The widget itself is deleted some time after the manager lets go of it.
    QTRY_VERIFY(sub.isNull());
}

TEST_F(SubToolbarMgrTest, AnotherButtonClosesTheFirstAtOnceAndOpensItsOwn)
{
    click(401);
    QPointer<Toolbar> first = m_mgr.subToolbar();
    // Button 403 is the fourth, so its centre is 3 * 64 + 32 = 224.
    click(403);
    Toolbar* second = m_mgr.subToolbar();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(platform::viewTag(second), 403);
    EXPECT_FALSE(m_mgr.isClosing());
    // The first sub-toolbar goes without a fade, so by now it is either gone or hidden.
    EXPECT_TRUE(first.isNull() || first->isHidden());
    EXPECT_FALSE(selected(401));
    EXPECT_TRUE(selected(403));
    EXPECT_EQ(m_creatorXs, std::vector<int>({96, 224}));
    // The first one's fade cannot come back to close the second.
    QTest::qWait(300);
    EXPECT_EQ(m_mgr.subToolbar(), second);
    EXPECT_TRUE(selected(403));
    EXPECT_TRUE(first.isNull());
}

TEST_F(SubToolbarMgrTest, AnotherButtonDuringTheFadeStillOpensItsOwn)
{
    click(401);
    click(401); // closing
    // A different opener clicked during the fade interrupts it and opens its own sub-toolbar at
    // once.
    click(408);
    ASSERT_NE(m_mgr.subToolbar(), nullptr);
    EXPECT_EQ(platform::viewTag(m_mgr.subToolbar()), 408);
    EXPECT_FALSE(selected(401));
    EXPECT_TRUE(selected(408));
    // The interrupted fade must not clear the new sub-toolbar when its time runs out.
    QTest::qWait(300);
    EXPECT_NE(m_mgr.subToolbar(), nullptr);
}

TEST_F(SubToolbarMgrTest, WithoutAScreenOrCreatorAPressOnlyCloses)
{
    click(401);
    // With a null screen the click only closes the open sub-toolbar, and the creator is not
    // called.
    m_mgr.click(m_bottom, 403, nullptr, m_creator);
    EXPECT_TRUE(m_mgr.isClosing());
    EXPECT_EQ(m_creatorXs.size(), 1u);
    m_mgr.removeSubToolbarImmediately();
    // An empty creator opens nothing either.
    m_mgr.click(m_bottom, 403, &m_screen, SubToolbarMgr::Creator());
    EXPECT_EQ(m_mgr.subToolbar(), nullptr);
}

TEST_F(SubToolbarMgrTest, ImmediateRemovalDeselectsAndForgets)
{
    click(404);
    QPointer<Toolbar> sub = m_mgr.subToolbar();
    m_mgr.removeSubToolbarImmediately();
    EXPECT_EQ(m_mgr.subToolbar(), nullptr);
    EXPECT_FALSE(selected(404));
    EXPECT_TRUE(sub->isHidden());
    // Immediate removal hides the widget and defers its deletion; posting the DeferredDelete
    // events carries it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull());
    EXPECT_EQ(m_mgr.removeSubToolbar(), -1);
}

TEST_F(SubToolbarMgrTest, TheSubToolbarsOwnCommandMayCloseIt)
{
    click(401);
    Toolbar* sub = m_mgr.subToolbar();
    int commands = 0;
    // The handler removes the sub-toolbar from inside its own button's command, which must neither
    // crash nor run twice.
    sub->setCmdTarget([&](platform::ImageButton*) {
        ++commands;
        m_mgr.removeSubToolbarImmediately();
    });
    QTest::mouseClick(sub->buttonWithTag(450), Qt::LeftButton);
    // Commands arrive on a later turn of the event loop, so they have to be processed before the
    // count is checked.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(m_mgr.subToolbar(), nullptr);
}

TEST_F(SubToolbarMgrTest, TheArrowXIsTheButtonCentreInTheScreenWhereverTheBarSits)
{
    // The bar is moved to x 20, so button 400's centre of 32 lands at 52 on the screen.
    m_bottom->move(20, 436);
    click(400);
    EXPECT_EQ(m_creatorXs, std::vector<int>({52})); // 20 + int(32)

    // In a scrolled strip: fifteen buttons of 70, scrolled by 100; the
    // sixth (350 to 420) has its centre at 385 - 100 on the screen.
    auto* strip = new Toolbar(QRectF(0, 300, 320, 80), ToolbarKind::Bar, false, &m_screen);
    // Fifteen items of 70 make 1050 points, more than 320, so the buttons go into a scroll area.
    strip->setItemSize(QSizeF(70, 80));
    std::vector<int> tags;
    for (int i = 0; i < 15; ++i)
        tags.push_back(500 + i);
    strip->setImageButtons(plainRows(tags, 15));
    strip->show();
    auto* area = strip->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // Scrolling by 100 moves each button 100 points left on the screen.
    area->horizontalScrollBar()->setValue(100);
    m_mgr.click(strip, 505, &m_screen, m_creator);
    EXPECT_EQ(m_creatorXs, std::vector<int>({52, 285}));
    EXPECT_TRUE(strip->buttonWithTag(505)->isSelected());
    // Opening from another bar deselects the opener on the bottom bar.
    EXPECT_FALSE(selected(400));
}

// As a screen wires it: the bar's command asks the manager; the sub-toolbar's
// buttons send their own commands.
TEST_F(SubToolbarMgrTest, DrivenByTapsOnTheBars)
{
    std::vector<int> commands;
    // Like a screen's handler: tags 400 to 408 are openers passed to the manager, while the
    // sub-toolbar's 450 and 451 are only recorded.
    auto onCommand = [this, &commands](platform::ImageButton* button) {
        const int tag = platform::viewTag(button);
        commands.push_back(tag);
        if (tag >= 400 && tag <= 408)
            m_mgr.click(m_bottom, tag, &m_screen, m_creator);
    };
    m_bottom->setCmdTarget(onCommand);
    // This creator wires each new sub-toolbar to the same handler and makes its buttons a radio
    // group.
    m_creator = [this, onCommand](int x) {
        auto* sub = new Toolbar(QRectF(50, 389, 240, 47), ToolbarKind::Sub, false);
        sub->setCmdTarget(onCommand);
        sub->setEvenItemWidth(5);
        const int subTags[] = {450, 451};
        sub->setImageButtons(plainRows(subTags, 2));
        sub->setRadio(subTags);
        sub->setSubToolbarArrowPosition(x);
        return sub;
    };
    // Each tap processes events because a button's command is only delivered on the next turn of
    // the loop.
    auto tap = [](QWidget* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    };

    tap(m_bottom->buttonWithTag(401));
    ASSERT_NE(m_mgr.subToolbar(), nullptr);
    EXPECT_TRUE(selected(401));
    tap(m_mgr.subToolbar()->buttonWithTag(451));
    EXPECT_TRUE(m_mgr.subToolbar()->buttonWithTag(451)->isSelected());
    EXPECT_NE(m_mgr.subToolbar(), nullptr); // a command of its own does not close it

    tap(m_bottom->buttonWithTag(403)); // another opener: swapped at once
    ASSERT_NE(m_mgr.subToolbar(), nullptr);
    EXPECT_EQ(platform::viewTag(m_mgr.subToolbar()), 403);
    EXPECT_FALSE(selected(401));
    EXPECT_TRUE(selected(403));

    tap(m_bottom->buttonWithTag(403)); // the same again: fades out
    EXPECT_TRUE(m_mgr.isClosing());
    QTRY_VERIFY_WITH_TIMEOUT(m_mgr.subToolbar() == nullptr, 2000);
    EXPECT_FALSE(selected(403));
    // Each tap produced exactly one command, in tap order, including the two taps on 403.
    EXPECT_EQ(commands, std::vector<int>({401, 451, 403, 403}));
    EXPECT_EQ(m_creatorXs.size(), 0u); // this creator does not record
}

} // namespace
