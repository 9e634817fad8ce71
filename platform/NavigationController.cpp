/*
 * NavigationBar paints a gradient strip with a centred title label and up to two BarButtons.
 * NavigationController keeps a vector of screen widgets, bottom first, lays each out under the
 * bar, and rebuilds the bar's buttons through updateBar after every push, pop and resize. The Back
 * button takes the title of the screen below and pops when tapped; the right button comes from the
 * top screen when that screen implements NavigationItemProvider. Slides move a widget's pos with a
 * QPropertyAnimation, and an animated pop deletes the screen only when its slide ends.
 */
#include "platform/NavigationController.h"

#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <algorithm>

namespace platform {

namespace {

constexpr int kButtonMargin = 5;
// What the Back button says when the screen below has no title.
const char kBackTitle[] = "Back";

} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent)
{
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = m_title->font();
    f.setPixelSize(20);
    f.setBold(true);
    m_title->setFont(f);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(palette);
}

QString NavigationBar::title() const
{
    return m_title->text();
}

// updateBar makes fresh buttons each time, so every call replaces both buttons.
void NavigationBar::setItems(const QString& title, BarButton* back, BarButton* right)
{
    // The old buttons go later: this may run inside one's own tap handler.
    for (BarButton* old : {m_back.data(), m_right.data()}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    m_back = back;
    m_right = right;
    int left = kButtonMargin;
    int rightEdge = width() - kButtonMargin;
    if (back) {
        back->setParent(this);
        back->move(kButtonMargin, (kHeight - back->height()) / 2);
        back->show();
        // geometry().right() is x + width - 1: a Back button at x 5 and 60 wide gives right 64, so
        // left is 69.
        left = back->geometry().right() + kButtonMargin;
    }
    if (right) {
        right->setParent(this);
        right->move(width() - kButtonMargin - right->width(), (kHeight - right->height()) / 2);
        right->show();
        rightEdge = right->x() - kButtonMargin;
    }
    // The title stays centred on the bar, narrowed to clear the buttons.
    const int half = std::max(0, std::min(width() / 2 - left, rightEdge - width() / 2));
    m_title->setGeometry(width() / 2 - half, 0, 2 * half, kHeight);
    // The title is elided to the label's width; with half at 0 the text is elided to nothing.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, 2 * half));
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The jump from 0.5 to 0.51 gives a sharp two-tone split across the middle of the bar.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0.0, QColor(70, 70, 72));
    fill.setColorAt(0.5, QColor(28, 28, 30));
    fill.setColorAt(0.51, QColor(10, 10, 10));
    fill.setColorAt(1.0, QColor(0, 0, 0));
    p.fillRect(rect(), fill);
    p.setPen(QColor(0, 0, 0));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

NavigationController::NavigationController(QWidget* root, QWidget* parent) : QWidget(parent)
{
    Q_ASSERT(root);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_bar = new NavigationBar(this);
    // At construction width() may still be 0; resizeEvent sets the bar and screens again once the
    // controller has a size.
    m_bar->setGeometry(0, 0, width(), NavigationBar::kHeight);
    m_stack.push_back(root);
    root->setParent(this);
    root->setGeometry(contentRect());
    root->show();
    // The bar is raised after each screen is shown, so no screen covers it.
    m_bar->raise();
    updateBar();
}

// The bar is a child widget and is deleted by QWidget; only the screens are deleted by hand.
NavigationController::~NavigationController()
{
    // The screens go top first, as they would have been popped.
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
        delete *it;
    m_stack.clear();
}

QWidget* NavigationController::topViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back();
}

QRect NavigationController::contentRect() const
{
    return QRect(0, NavigationBar::kHeight, width(), std::max(0, height() - NavigationBar::kHeight));
}

void NavigationController::pushViewController(QWidget* screen, bool animated)
{
    // A screen pushed twice would be deleted twice by the destructor.
    Q_ASSERT(screen && std::find(m_stack.begin(), m_stack.end(), screen) == m_stack.end());
    QWidget* below = topViewController();
    m_stack.push_back(screen);
    screen->setParent(this);
    screen->setGeometry(contentRect());
    screen->show();
    m_bar->raise();
    updateBar();
    if (animated) {
        const QPoint home = contentRect().topLeft();
        // At width 320 the new screen slides from x 320 to 0 while the one below drifts from 0 to
        // -106 (320 / 3 in integers).
        slide(screen, home + QPoint(width(), 0), home, false);
        if (below)
            slide(below, home, home - QPoint(width() / 3, 0), false);
    }
}

void NavigationController::popViewControllerAnimated(bool animated)
{
    if (m_stack.size() < 2)
        return;
    QWidget* top = m_stack.back();
    m_stack.pop_back();
    QWidget* below = m_stack.back();
    // Resets the screen below, which a push may have left a third of the width to the left.
    below->setGeometry(contentRect());
    updateBar();
    if (!animated) {
        // Deleted at once; the bar was already rebuilt for the screen below.
        delete top;
        return;
    }
    const QPoint home = contentRect().topLeft();
    slide(below, home - QPoint(width() / 3, 0), home, false);
    top->raise();
    m_bar->raise();
    // top is raised so it slides out over the screen below, and the bar is raised over both.
    slide(top, home, home + QPoint(width(), 0), true);
}

void NavigationController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), NavigationBar::kHeight);
    for (QWidget* screen : m_stack)
        screen->setGeometry(contentRect());
    updateBar();
}

void NavigationController::updateBar()
{
    QWidget* top = topViewController();
    BarButton* back = nullptr;
    if (m_stack.size() > 1) {
        const QString belowTitle = m_stack[m_stack.size() - 2]->windowTitle();
        back =
            new BarButton(belowTitle.isEmpty() ? QString::fromLatin1(kBackTitle) : belowTitle, BarButton::Style::Back);
        // setItems defers deleting the old buttons, because this action runs inside the Back
        // button's own tap handler.
        back->setAction([this] { popViewControllerAnimated(true); });
    }
    BarButton* right = nullptr;
    // A cross-cast: NavigationItemProvider is a separate base of the screen's class, not a
    // QWidget.
    if (auto* provider = dynamic_cast<NavigationItemProvider*>(top)) {
        NavigationItem item = provider->navigationItem();
        if (!item.rightButtonTitle.isEmpty()) {
            right = new BarButton(item.rightButtonTitle, item.rightButtonStyle);
            right->setAction(std::move(item.rightButtonAction));
        }
    }
    m_bar->setItems(top ? top->windowTitle() : QString(), back, right);
}

void NavigationController::slide(QWidget* screen, const QPoint& from, const QPoint& to, bool deleteAfter)
{
    // Moved to the start point first, so no frame shows the screen at its old place.
    screen->move(from);
    auto* animation = new QPropertyAnimation(screen, "pos", screen);
    animation->setDuration(kSlideMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    if (deleteAfter)
        QObject::connect(animation, &QAbstractAnimation::finished, screen, [screen] { screen->deleteLater(); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace platform
