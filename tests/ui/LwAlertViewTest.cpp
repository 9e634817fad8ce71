/*
 * Tests LwAlertView's completion handler: the alert is shown over a parent widget, and the handler
 * gets the index of the clicked button, with 0 for the cancel button and 1 for the first other
 * title. A shared_ptr token captured by value shows, through its use count, that the handler is
 * held while the alert is open and dropped after the first report. The other tests cover repeated
 * dismissals, a handler that opens a second alert and deletes the window, and an alert with no
 * handler.
 */
#include "ui/LwAlertView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

class LwAlertViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(320, 480);
        m_window.show();
    }
    // Runs pending deferred deletions so alerts scheduled for deletion are gone before the fixture
    // window is destroyed.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget m_window;
};

TEST_F(LwAlertViewTest, TheChosenIndexIsReportedOnceAndTheHandlerIsReleased)
{
    // Counts copies of the handler: 2 while the alert holds one, 1 once it is released.
    auto token = std::make_shared<int>(0);
    std::vector<int> reported;
    LwAlertView* alert = LwAlertView::showWithCompletion(QString(), QStringLiteral("WORK_WILL_BE_LOST"),
                                                         QStringLiteral("NO"), {QStringLiteral("YES")}, &m_window,
                                                         [&reported, token](int index) { reported.push_back(index); });
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->parentWidget(), &m_window);
    EXPECT_TRUE(alert->hasCompletion());
    EXPECT_EQ(token.use_count(), 2); // a copy is kept
    QTest::mouseClick(alert->buttonAtIndex(1), Qt::LeftButton);
    EXPECT_EQ(reported, std::vector<int>({1}));
    EXPECT_EQ(token.use_count(), 1); // the handler was released
    // The alert is removed by deferred deletion, so the visible list is only checked after
    // flushing it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
}

TEST_F(LwAlertViewTest, ACancelReportsZeroAndLaterDismissalsNothing)
{
    std::vector<int> reported;
    auto* alert = new LwAlertView(QString(), QStringLiteral("m"), QStringLiteral("NO"), {QStringLiteral("YES")});
    alert->showWithCompletion([&](int index) { reported.push_back(index); }, &m_window);
    // Only this first dismissal reaches the handler; the later dismissal and the extra willDismiss
    // call report nothing.
    alert->dismissWithClickedButtonIndex(0);
    alert->dismissWithClickedButtonIndex(1);
    alert->alertViewWillDismiss(1); // a stray second call from the alert
    EXPECT_EQ(reported, std::vector<int>({0}));
    EXPECT_FALSE(alert->hasCompletion());
}

TEST_F(LwAlertViewTest, TheHandlerMayAskAgainOrTearDownTheWindow)
{
    // The home button's confirmation: the handler shows a second alert, and
    // the second one's handler closes the window the alerts were shown over.
    std::vector<int> reported;
    // On the heap because the second handler deletes it, and the QPointer then shows the deletion.
    auto* window = new QWidget;
    window->resize(320, 480);
    window->show();
    QPointer<QWidget> guard(window);
    LwAlertView* second = nullptr;
    LwAlertView* first = LwAlertView::showWithCompletion(
        QString(), QStringLiteral("m"), QStringLiteral("NO"), {QStringLiteral("YES")}, window, [&](int index) {
            reported.push_back(index);
            second = LwAlertView::showWithCompletion(QString(), QStringLiteral("again"), QStringLiteral("NO"),
                                                     {QStringLiteral("YES")}, window, [&](int again) {
                                                         reported.push_back(10 + again);
                                                         delete window;
                                                     });
        });
    QTest::mouseClick(first->buttonAtIndex(1), Qt::LeftButton);
    ASSERT_NE(second, nullptr);
    // The first alert is no longer listed even though its handler ran while it was being
    // dismissed.
    EXPECT_EQ(platform::AlertView::visibleAlerts(), QList<platform::AlertView*>({second}));
    QTest::mouseClick(second->buttonAtIndex(1), Qt::LeftButton);
    EXPECT_EQ(reported, std::vector<int>({1, 11}));
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
}

TEST_F(LwAlertViewTest, WithoutAHandlerTheAlertStillCloses)
{
    // An empty handler counts as none, and clicking the only button still closes the alert.
    LwAlertView* quiet =
        LwAlertView::showWithCompletion(QString(), QStringLiteral("m"), QStringLiteral("CLOSE"), {}, &m_window, {});
    EXPECT_FALSE(quiet->hasCompletion());
    QTest::mouseClick(quiet->buttonAtIndex(0), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
}

} // namespace
