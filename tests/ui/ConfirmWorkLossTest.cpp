/*
 * Tests `confirmWorkWillBeLost`, which puts up one alert carrying the caller's tag, the localized
 * title key, the localized work-will-be-lost message, NO as the cancel button and YES as the other
 * button. Only YES calls the handler, and it passes the tag. The fixture shows a 320 x 480 window
 * with a child screen. `TearDown` deletes any alert left visible and flushes deferred deletes, so
 * an alert from one test never counts in the next test's `onlyAlert`.
 */
#include "ui/ConfirmWorkLoss.h"

#include "platform/AlertView.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

using platform::AlertView;

namespace {

class ConfirmWorkLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(320, 480);
        // The screen is a child of the window, so deleting it leaves the window, and an alert on
        // the window, in place.
        m_screen = new QWidget(&m_window);
        m_screen->setGeometry(m_window.rect());
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    void TearDown() override
    {
        for (AlertView* alert : AlertView::visibleAlerts())
            delete alert;
        // Deletions the alerts post with `deleteLater` only happen when deferred-delete events are
        // delivered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static AlertView* onlyAlert()
    {
        const auto alerts = AlertView::visibleAlerts();
        // Null both when there is no alert and when there are two or more, so `ASSERT_NE` also
        // catches a duplicate alert.
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }

    QWidget m_window;
    QWidget* m_screen = nullptr;
    std::vector<int> m_confirmed;
};

TEST_F(ConfirmWorkLossTest, AsksWithTheTitleOverWorkWillBeLostAndOnlyYesConfirms)
{
    for (const bool yes : {false, true}) {
        confirmWorkWillBeLost(m_screen, "CLEAR_SCREEN", 206, [this](int tag) { m_confirmed.push_back(tag); });
        AlertView* alert = onlyAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), 206);
        EXPECT_EQ(alert->title(), platform::localizedString(QStringLiteral("CLEAR_SCREEN")));
        EXPECT_EQ(alert->message(), platform::localizedString(QStringLiteral("WORK_WILL_BE_LOST")));
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()),
                  platform::localizedString(QStringLiteral("NO")));
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()),
                  platform::localizedString(QStringLiteral("YES")));
        alert->dismissWithClickedButtonIndex(yes ? alert->firstOtherButtonIndex() : alert->cancelButtonIndex());
        // Flushes the dismissed alert's deletion, so that on the YES round `onlyAlert` finds only
        // the new alert.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After NO nothing is recorded; after YES the tag appears exactly once.
        EXPECT_EQ(m_confirmed, yes ? std::vector<int>{206} : std::vector<int>{});
    }
}

// The alert lives on the window: the screen that asked may be gone by the
// time the user answers, and its handler must not run then.
TEST_F(ConfirmWorkLossTest, AYesAfterTheScreenWentDoesNothing)
{
    confirmWorkWillBeLost(m_screen, "GO_BACK", 107, [this](int tag) { m_confirmed.push_back(tag); });
    AlertView* alert = onlyAlert();
    ASSERT_NE(alert, nullptr);
    // The asking screen is destroyed while its alert is still up.
    delete m_screen;
    alert->dismissWithClickedButtonIndex(alert->firstOtherButtonIndex());
    EXPECT_TRUE(m_confirmed.empty());
}

} // namespace
