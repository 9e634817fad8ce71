/*
 * Tests platform::NavigationController, which keeps a navigation bar above a stack of screen
 * widgets. It takes the bar title from the top screen's window title, and the back button's text
 * from the title of the screen below it. A screen that implements NavigationItemProvider supplies
 * its own bar buttons, as ScreenWithDone does with a Done button that counts taps. The controller
 * owns the screens it holds. Popping the root is ignored, and a popped screen is deleted later,
 * once its slide has ended.
 */
#include "platform/NavigationController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

namespace {

class ScreenWithDone : public QWidget, public platform::NavigationItemProvider {
public:
    // The window title set here is what the bar shows, and what the next screen's back button
    // reads.
    explicit ScreenWithDone(int* taps) : m_taps(taps) { setWindowTitle(QStringLiteral("First")); }
    platform::NavigationItem navigationItem() override
    {
        platform::NavigationItem item;
        item.rightButtonTitle = QStringLiteral("Done");
        item.rightButtonStyle = platform::BarButton::Style::Done;
        // The action captures this, so it is only valid while the screen lives; the controller
        // owns and keeps the root.
        item.rightButtonAction = [this] { ++*m_taps; };
        return item;
    }

private:
    int* m_taps;
};

void flushDeferredDeletes()
{
    // Objects scheduled with deleteLater are destroyed by sending their pending DeferredDelete
    // events explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

TEST(NavigationControllerTest, PushAndPopKeepTheBarAndOwnTheScreens)
{
    int taps = 0;
    auto* root = new ScreenWithDone(&taps);
    platform::NavigationController navigation(root);
    navigation.resize(320, 480);
    navigation.show();
    // The bar takes 44 pixels at the top, which leaves 480 - 44 = 436 for the screen.
    EXPECT_EQ(root->geometry(), QRect(0, 44, 320, 436));
    EXPECT_EQ(navigation.navigationBar()->title(), QStringLiteral("First"));
    EXPECT_EQ(navigation.navigationBar()->backButton(), nullptr);
    ASSERT_NE(navigation.navigationBar()->rightButton(), nullptr);
    QTest::mouseClick(navigation.navigationBar()->rightButton(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // Popping with only the root on the stack leaves the count at 1.
    navigation.popViewControllerAnimated(false);
    EXPECT_EQ(navigation.viewControllerCount(), 1) << "the root stays";

    // The QPointer turns null when the pushed screen is deleted, which is how the deletion is seen
    // below.
    QPointer<QWidget> second = new QWidget;
    second->setWindowTitle(QStringLiteral("Second"));
    navigation.pushViewController(second, false);
    EXPECT_EQ(navigation.topViewController(), second.data());
    EXPECT_EQ(navigation.navigationBar()->title(), QStringLiteral("Second"));
    EXPECT_EQ(navigation.navigationBar()->rightButton(), nullptr);
    ASSERT_NE(navigation.navigationBar()->backButton(), nullptr);
    EXPECT_EQ(navigation.navigationBar()->backButton()->text(), QStringLiteral("First"));

    // Back pops from inside its own tap: the button itself must survive that.
    QTest::mouseClick(navigation.navigationBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigation.viewControllerCount(), 1);
    // The slide duration plus a 150 ms margin, so the pop animation has finished before deleted
    // screens are flushed.
    QTest::qWait(navigation.kSlideMs + 150);
    flushDeferredDeletes();
    EXPECT_TRUE(second.isNull()) << "a popped screen is deleted";
    // The root is back at its resting position under the bar once the slide ends.
    EXPECT_EQ(root->pos(), QPoint(0, 44));
    EXPECT_EQ(navigation.navigationBar()->title(), QStringLiteral("First"));
}
