// The navigation controller: a stack of screens under a 44-point navigation
// bar (black, opaque) that shows the top screen's title in the middle, a
// Back button on the left whenever a screen lies below it, and the button
// the top screen asks for on the right. Push slides the new screen in from
// the right, pop slides the top one out to the right and deletes it (both
// 0.3 s when animated). The controller owns every screen on its stack.
//
// A screen states its title with QWidget::setWindowTitle; a screen that
// wants a right-hand button implements NavigationItemProvider.
#pragma once

#include "platform/BarButton.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace platform {

struct NavigationItem {
    QString rightButtonTitle; // empty: no right-hand button
    BarButton::Style rightButtonStyle = BarButton::Style::Bordered;
    std::function<void()> rightButtonAction;
};

class NavigationItemProvider {
public:
    virtual ~NavigationItemProvider() = default;
    virtual NavigationItem navigationItem() = 0;
};

class NavigationBar : public QWidget {
public:
    static constexpr int kHeight = 44;

    explicit NavigationBar(QWidget* parent);

    QString title() const;
    // The buttons shown now (null when none).
    BarButton* backButton() const { return m_back; }
    BarButton* rightButton() const { return m_right; }

    // Shows title and replaces both buttons (null: none). The bar takes
    // ownership of the buttons.
    void setItems(const QString& title, BarButton* back, BarButton* right);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QPointer<BarButton> m_back;
    QPointer<BarButton> m_right;
};

class NavigationController : public QWidget {
public:
    static constexpr int kSlideMs = 300;

    // initWithRootViewController: — root becomes the bottom of the stack.
    explicit NavigationController(QWidget* root, QWidget* parent = nullptr);
    ~NavigationController() override;

    void pushViewController(QWidget* screen, bool animated);
    // Pops the top screen unless it is the root; the screen is deleted once
    // it has slid out (at once when not animated).
    void popViewControllerAnimated(bool animated);

    QWidget* topViewController() const;
    // The stack, bottom first.
    const std::vector<QWidget*>& viewControllers() const { return m_stack; }
    int viewControllerCount() const { return static_cast<int>(m_stack.size()); }
    NavigationBar* navigationBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect contentRect() const;
    void updateBar();
    void slide(QWidget* screen, const QPoint& from, const QPoint& to, bool deleteAfter);

    NavigationBar* m_bar = nullptr;
    std::vector<QWidget*> m_stack; // bottom first
};

} // namespace platform
