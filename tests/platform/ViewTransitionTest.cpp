/*
 * Tests animated transitions between a container's old and new child views. The swap function
 * replaces the red view with a blue one at once, while a transition widget draws the change over
 * the container for its duration and then runs the completion. Tests grab frames of push and flip
 * to check what is drawn, and check finish, the easing curve, and that a container destroyed
 * before the end gets no completion.
 */
#include "platform/ViewTransition.h"

#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

using platform::ViewTransition;

namespace {
// A full-size child of parent filled with one colour, so a pixel of a frame tells which view it
// shows.
QWidget* coloured(QWidget* parent, QColor color)
{
    auto* w = new QWidget(parent);
    w->setGeometry(parent->rect());
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    // Without auto fill the palette's window colour would not be painted behind the widget.
    w->setAutoFillBackground(true);
    w->show();
    return w;
}
} // namespace

class ViewTransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_container.resize(100, 60);
        m_old = coloured(&m_container, Qt::red);
        m_container.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_container));
    }
    // Replaces the red view by a blue one, as the root view does.
    std::function<void()> swap()
    {
        // Nulling the raw pointer after the delete lets the next test pass delete it again without
        // effect.
        return [this] {
            delete m_old;
            m_old = nullptr;
            m_new = coloured(&m_container, Qt::blue);
        };
    }
    QWidget m_container;
    QWidget* m_old = nullptr;
    // A QPointer, since a test deletes the new view while the fixture still holds it; after that,
    // data() reads null.
    QPointer<QWidget> m_new;
};

TEST_F(ViewTransitionTest, TheChangeHappensAtOnceAndTheCompletionAtTheEnd)
{
    int completions = 0;
    // run returns the transition, 0.1 seconds long; the QPointer shows when it deletes itself
    // after completing.
    QPointer<ViewTransition> t =
        ViewTransition::run(&m_container, ViewTransition::Kind::Push, ViewTransition::Direction::FromRight, 0.1, swap(),
                            [&] { ++completions; });
    ASSERT_FALSE(m_new.isNull()) << "the new view is in place for logic immediately";
    EXPECT_TRUE(t->isRunning());
    EXPECT_TRUE(t->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the animation takes no touches";
    EXPECT_EQ(completions, 0);
    QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 2000);
    // The transition deletes itself after its completion has run.
    QTRY_VERIFY_WITH_TIMEOUT(t.isNull(), 2000);
    EXPECT_EQ(completions, 1);
}

TEST_F(ViewTransitionTest, APushDrawsTheNewViewComingInFromItsSide)
{
    for (auto direction : {ViewTransition::Direction::FromRight, ViewTransition::Direction::FromLeft}) {
        const bool fromRight = direction == ViewTransition::Direction::FromRight;
        SCOPED_TRACE(fromRight ? "from the right" : "from the left");
        // Each pass starts with a fresh red view; deleting through data() does nothing on the
        // first pass, when no blue view exists yet.
        delete m_new.data();
        delete m_old;
        m_old = coloured(&m_container, Qt::red);
        ViewTransition* t =
            ViewTransition::run(&m_container, ViewTransition::Kind::Push, direction, 1.0, swap(), nullptr);
        // Waiting until 30 percent through lets the incoming blue part cover the edge pixel
        // sampled below.
        QTRY_VERIFY_WITH_TIMEOUT(t->progress() > 0.3, 3000);
        const QImage frame = t->grab().toImage();
        const double p = t->progress();
        const int w = frame.width(), y = frame.height() / 2;
        // The new (blue) view has come in by p of the width, on its side; the
        // old (red) one still shows on the other side.
        const int newEdge = fromRight ? w - 2 : 1;
        const int oldEdge = fromRight ? 1 : w - 2;
        EXPECT_EQ(QColor(frame.pixel(newEdge, y)), QColor(Qt::blue)) << p;
        // Past 70 percent the old view may be nearly gone, so red is checked only before then.
        if (p < 0.7) {
            EXPECT_EQ(QColor(frame.pixel(oldEdge, y)), QColor(Qt::red)) << p;
        }
        // finish ends this run at once, so the next pass starts without a running transition.
        t->finish();
    }
}

TEST_F(ViewTransitionTest, AFlipTurnsTheOldFaceAwayThenTheNewOneIn)
{
    ViewTransition* t = ViewTransition::run(&m_container, ViewTransition::Kind::Flip,
                                            ViewTransition::Direction::FromRight, 1.0, swap(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(t->progress() > 0.15, 3000);
    QImage frame = t->grab().toImage();
    // The grab may come later than the wait, so the early-phase checks apply only to a frame
    // before 40 percent.
    if (t->progress() < 0.4) {
        // The old face, turned: narrower than the container, the sides bare.
        const int y = frame.height() / 2;
        EXPECT_EQ(QColor(frame.pixel(frame.width() / 2, y)), QColor(Qt::red));
        EXPECT_EQ(QColor(frame.pixel(1, y)), QColor(Qt::black));
        EXPECT_EQ(QColor(frame.pixel(frame.width() - 2, y)), QColor(Qt::black));
    }
    QTRY_VERIFY_WITH_TIMEOUT(t->progress() > 0.65, 3000);
    frame = t->grab().toImage();
    // Between 65 and 90 percent the new face has turned in far enough to cover the centre.
    if (t->progress() < 0.9) {
        EXPECT_EQ(QColor(frame.pixel(frame.width() / 2, frame.height() / 2)), QColor(Qt::blue));
    }
    testsupport::saveScreenshot(t, QStringLiteral("transition_flip"));
    t->finish();
}

TEST_F(ViewTransitionTest, FinishEndsAtOnceAndRunsTheCompletionOnce)
{
    int completions = 0;
    ViewTransition* t = ViewTransition::run(&m_container, ViewTransition::Kind::Flip,
                                            ViewTransition::Direction::FromLeft, 1.0, swap(), [&] { ++completions; });
    EXPECT_EQ(t->kind(), ViewTransition::Kind::Flip);
    EXPECT_EQ(t->direction(), ViewTransition::Direction::FromLeft);
    EXPECT_DOUBLE_EQ(t->duration(), 1.0);
    // finish runs the completion before it returns.
    t->finish();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t->isRunning());
    // A second finish, and time for any pending timer, must not run the completion again.
    t->finish();
    QTest::qWait(20);
    EXPECT_EQ(completions, 1);
}

TEST_F(ViewTransitionTest, NoCompletionWhenTheContainerGoesFirst)
{
    int completions = 0;
    {
        QWidget container;
        container.resize(50, 50);
        // The container goes out of scope before the 0.05 second animation can end.
        ViewTransition::run(
            &container, ViewTransition::Kind::Push, ViewTransition::Direction::FromLeft, 0.05, [] {},
            [&] { ++completions; });
    }
    // Twice the duration has passed, so the completion would have run by now.
    QTest::qWait(100);
    EXPECT_EQ(completions, 0);
}

TEST(ViewTransitionCurveTest, TheEaseIsSymmetricAndSlowAtBothEnds)
{
    // Values at 0.25 and 0.75 adding to 1 mean the curve is symmetric about its midpoint; lying
    // below 0.1 at 0.1 and above 0.9 at 0.9 means it starts and ends slowly.
    const QEasingCurve curve = ViewTransition::easeInEaseOut();
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.5, 0.01);
    EXPECT_LT(curve.valueForProgress(0.1), 0.1);
    EXPECT_GT(curve.valueForProgress(0.9), 0.9);
    EXPECT_NEAR(curve.valueForProgress(0.25) + curve.valueForProgress(0.75), 1.0, 0.01);
}
