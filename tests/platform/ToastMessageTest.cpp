/*
 * Tests short messages shown over a view, each gone after its own time in milliseconds.
 * visibleToastTexts lists the texts showing, in the order shown, and a toast lets clicks pass
 * through to the widgets beneath it.
 */
#include "platform/ToastMessage.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

TEST(ToastMessageTest, AToastShowsItsTextForItsTimeAndGoesByItself)
{
    QWidget view;
    view.resize(320, 480);
    view.show();
    platform::showToast(&view, QStringLiteral("CANNOT_CROSS_DIF_COLOR"), 100);
    // 100 ms for the first and 600 for the second, so the first goes first and the list briefly
    // holds only the second.
    platform::showToast(&view, QStringLiteral("second"), 600);
    EXPECT_EQ(platform::visibleToastTexts(),
              QStringList({QStringLiteral("CANNOT_CROSS_DIF_COLOR"), QStringLiteral("second")}));
    QTRY_COMPARE_WITH_TIMEOUT(platform::visibleToastTexts(), QStringList({QStringLiteral("second")}), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(platform::visibleToastTexts().isEmpty(), 3000);
    // Once all toasts are gone, no child objects remain on the view.
    QTRY_VERIFY(view.children().isEmpty());
}

TEST(ToastMessageTest, ATapGoesThroughTheToast)
{
    QWidget window;
    window.resize(320, 480);
    auto* below = new QPushButton(&window);
    below->setGeometry(window.rect());
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::showToast(&window, QStringLiteral("hello"), 5000);
    QWidget* toast = nullptr;
    // Any direct child other than the button is taken as the toast.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != below)
            toast = child;
    }
    ASSERT_NE(toast, nullptr);
    // Point (160, 320) lies two thirds of the way down the 480-point window.
    ASSERT_TRUE(toast->geometry().contains(160, 320)); // in the lower third
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 320));
    EXPECT_EQ(clicks, 1);
}

} // namespace
