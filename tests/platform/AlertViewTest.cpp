/*
 * Tests a modal alert shown over a window: how its buttons are numbered, the order of its handlers
 * on a click, that it dismisses only once, that it blocks clicks to widgets below, how it lays out
 * its buttons, how it follows window resizes, and which keys choose a button. The fixture fills a
 * 320x480 window with one button that counts its clicks, so any click or key that gets past the
 * alert shows up in m_belowClicks. Most tests create alerts with new and expect them to delete
 * themselves through deferred deletion after dismissal. TearDown deletes any alert still showing
 * and flushes deferred deletes, so no alert carries over into the next test.
 */
#include "platform/AlertView.h"

#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using platform::AlertView;

namespace {

class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(320, 480);
        // The button below covers the whole window, so a click at any point reaches it unless
        // something on top takes the click.
        m_below = new QPushButton(QStringLiteral("below"), &m_window);
        m_below->setGeometry(0, 0, 320, 480);
        QObject::connect(m_below, &QPushButton::clicked, [this] { ++m_belowClicks; });
        m_window.show();
        // Clicks sent through the window handle need an exposed window, so the test stops here if
        // the window never shows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    void TearDown() override
    {
        // Only alerts still showing are listed here, which covers tests that fail before their
        // alert is dismissed.
        for (AlertView* alert : AlertView::visibleAlerts())
            delete alert;
        // This processes pending deleteLater calls, so alerts that dismissed themselves are gone
        // before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A click as the window system delivers it: to whatever lies on top.
    void clickWindowAt(QPoint pos) { QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, pos); }

    QWidget m_window;
    QPushButton* m_below = nullptr;
    int m_belowClicks = 0;
};

TEST_F(AlertViewTest, ButtonIndexesCountTheCancelButtonFirst)
{
    struct Case {
        QString cancel;
        QStringList others;
        int cancelIndex, firstOther, count;
    };
    // A cancel title always takes index 0 and the other buttons follow it; without one the cancel
    // index is -1. For example, with "C", "A" and "B" the cancel button is 0, "A" is 1, "B" is 2,
    // and the count is 3.
    const Case cases[] = {
        {QStringLiteral("NO"), {QStringLiteral("YES")}, 0, 1, 2},
        {QString(), {QStringLiteral("OK")}, -1, 0, 1},
        {QStringLiteral("CLOSE"), {}, 0, -1, 1},
        {QStringLiteral("C"), {QStringLiteral("A"), QStringLiteral("B")}, 0, 1, 3},
    };
    for (const Case& c : cases) {
        AlertView alert(QString(), QStringLiteral("m"), c.cancel, c.others);
        EXPECT_EQ(alert.cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(alert.firstOtherButtonIndex(), c.firstOther);
        EXPECT_EQ(alert.numberOfButtons(), c.count);
        if (c.cancelIndex == 0) {
            EXPECT_EQ(alert.buttonTitleAtIndex(0), c.cancel);
        }
        // An index equal to the count is one past the last button, and it must give an empty
        // title.
        EXPECT_EQ(alert.buttonTitleAtIndex(c.count), QString());
    }
}

TEST_F(AlertViewTest, ClickingAButtonCallsBothHandlersOnceThenTheAlertDeletesItself)
{
    auto* alert = new AlertView(QStringLiteral("Title"), QStringLiteral("WORK_WILL_BE_LOST"), QStringLiteral("NO"),
                                {QStringLiteral("YES")});
    QStringList calls;
    alert->setClickedButtonHandler([&](AlertView* a, int index) {
        EXPECT_EQ(a, alert);
        calls << QStringLiteral("clicked %1").arg(index);
    });
    alert->setWillDismissHandler([&](AlertView*, int index) { calls << QStringLiteral("willDismiss %1").arg(index); });
    alert->show(m_below);
    // The alert is shown with the child button, yet it parents itself to the window holding that
    // button and covers its whole rect.
    EXPECT_EQ(alert->parentWidget(), &m_window);
    EXPECT_EQ(alert->geometry(), m_window.rect());
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(AlertView::visibleAlerts(), QList<AlertView*>({alert}));
    testsupport::saveScreenshot(&m_window, QStringLiteral("alert_view"));

    // The QPointer becomes null when the alert is deleted, so self-deletion can be checked without
    // touching freed memory.
    QPointer<AlertView> guard(alert);
    QAbstractButton* yes = alert->buttonAtIndex(1);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->text(), QStringLiteral("YES"));
    QTest::mouseClick(yes, Qt::LeftButton);
    // The clicked handler runs first, then the will-dismiss handler, and both get the index 1.
    EXPECT_EQ(calls, QStringList({QStringLiteral("clicked 1"), QStringLiteral("willDismiss 1")}));
    // The alert leaves the visible list at once, but it is only deleted when the deferred deletes
    // are processed below.
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(AlertViewTest, ASecondDismissDoesNothing)
{
    auto* alert = new AlertView(QString(), QStringLiteral("m"), QStringLiteral("NO"), {QStringLiteral("YES")});
    int calls = 0;
    alert->setWillDismissHandler([&](AlertView*, int) { ++calls; });
    alert->show(&m_window);
    alert->dismissWithClickedButtonIndex(0);
    // No deferred delete has run yet, so this second call reaches a live alert, and it must not
    // call the handler again.
    alert->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(AlertViewTest, TheAlertIsModalAndItsButtonsTakeClicksThroughTheWindow)
{
    auto* alert = new AlertView(QString(), QStringLiteral("m"), QStringLiteral("NO"), {QStringLiteral("YES")});
    int chosen = -1;
    alert->setWillDismissHandler([&](AlertView*, int index) { chosen = index; });
    alert->show(&m_window);

    // This point lies on the alert's overlay but not on its card, and the overlay must take the
    // click.
    clickWindowAt(QPoint(5, 5)); // outside the card
    EXPECT_EQ(m_belowClicks, 0);
    EXPECT_EQ(chosen, -1);

    QAbstractButton* no = alert->buttonAtIndex(0);
    // The button's centre is mapped into window coordinates, so the click goes through the
    // window's own hit testing.
    clickWindowAt(no->mapTo(&m_window, no->rect().center()));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(m_belowClicks, 0);
    // Once the alert is deleted, its overlay is gone, and the same point now reaches the button
    // below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clickWindowAt(QPoint(5, 5));
    EXPECT_EQ(m_belowClicks, 1);
}

TEST_F(AlertViewTest, TwoButtonsSitSideBySideMoreAreStackedWithCancelLast)
{
    AlertView two(QString(), QStringLiteral("m"), QStringLiteral("NO"), {QStringLiteral("YES")});
    two.show(&m_window);
    EXPECT_EQ(two.buttonAtIndex(0)->y(), two.buttonAtIndex(1)->y());
    EXPECT_LT(two.buttonAtIndex(0)->x(), two.buttonAtIndex(1)->x());

    AlertView three(QStringLiteral("T"), QStringLiteral("m"), QStringLiteral("C"),
                    {QStringLiteral("A"), QStringLiteral("B")});
    three.show(&m_window);
    // With three buttons they stack top to bottom as "A", "B", then the cancel button "C" last.
    EXPECT_LT(three.buttonAtIndex(1)->y(), three.buttonAtIndex(2)->y());
    EXPECT_LT(three.buttonAtIndex(2)->y(), three.buttonAtIndex(0)->y());
    // The card holds its buttons.
    EXPECT_TRUE(three.cardView()->rect().contains(three.buttonAtIndex(0)->geometry()));
}

TEST_F(AlertViewTest, TheAlertFollowsTheWindowSize)
{
    auto* alert = new AlertView(QString(), QStringLiteral("m"), QStringLiteral("OK"), {});
    // With no widget given, the alert picks the window itself.
    alert->show(); // the active or the only visible window
    ASSERT_EQ(alert->parentWidget(), &m_window);
    m_window.resize(480, 320);
    EXPECT_EQ(alert->geometry(), QRect(0, 0, 480, 320));
    // The card stays centred horizontally: 480 / 2 = 240.
    EXPECT_DOUBLE_EQ(QRectF(alert->cardView()->geometry()).center().x(), 240.0);
}

} // namespace

namespace {

// Enter chooses the last (default) button, Esc the cancel button or the only
// one; other keys choose nothing and do not reach the screen below.
TEST_F(AlertViewTest, EnterChoosesTheLastButtonAndEscTheCancelButton)
{
    struct Case {
        QString cancel;
        QStringList others;
        Qt::Key key;
        int chosen; // -1: none
    };
    // The case of "C", "A" and "B" with Return chooses index 2, the last button. Without a cancel
    // button, Esc chooses the only button (0); with two buttons it chooses nothing (-1).
    const Case cases[] = {
        {QStringLiteral("NO"), {QStringLiteral("YES")}, Qt::Key_Return, 1},
        {QStringLiteral("NO"), {QStringLiteral("YES")}, Qt::Key_Enter, 1},
        {QStringLiteral("NO"), {QStringLiteral("YES")}, Qt::Key_Escape, 0},
        {QStringLiteral("C"), {QStringLiteral("A"), QStringLiteral("B")}, Qt::Key_Return, 2},
        {QString(), {QStringLiteral("OK")}, Qt::Key_Escape, 0},
        {QString(), {QStringLiteral("A"), QStringLiteral("B")}, Qt::Key_Escape, -1},
        {QStringLiteral("NO"), {QStringLiteral("YES")}, Qt::Key_Space, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " buttons " << c.others.size());
        // A QPointer is needed because the alert deletes itself after a key chooses a button.
        QPointer<AlertView> alert = new AlertView(QString(), QStringLiteral("m"), c.cancel, c.others);
        int chosen = -1;
        alert->setClickedButtonHandler([&chosen](AlertView*, int index) { chosen = index; });
        alert->show(&m_window);
        // Focus is only required when the window is active.
        EXPECT_TRUE(alert->hasFocus() || !m_window.isActiveWindow());
        QTest::keyClick(alert.data(), c.key);
        EXPECT_EQ(chosen, c.chosen);
        // When no button was chosen the alert is still up, so it is deleted here. Otherwise it
        // already scheduled its own deletion, which the next line flushes.
        if (alert && c.chosen < 0)
            delete alert.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // No key press may reach the button below in any case.
    EXPECT_EQ(m_belowClicks, 0);
}

} // namespace
