/*
 * Checks each help popup against a table of cases, where each case gives an opener, the preference
 * key that gates the popup, a page count, whether a video button is expected, and the text frames
 * expected on every page. SetUp points UserDefaults at a file in the temp directory and sets every
 * case's key to true, so each opener yields a popup over a 320 x 480 window. The tests step
 * through pages with turnTo and collect what each page draws with inksOfPage. They check that
 * every drawn rectangle stays on the card and overlaps no other, then close with closeAndWait and
 * read the stored key back.
 */
#include "ui/HelpPopups.h"

#include "platform/AttributedTextLabel.h"
#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTransition.h"
#include "tests/support/Screenshot.h"
#include "ui/Popup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

struct HelpCase {
    const char* name;
    const char* key;
    // Gets the screen widget and the window; a null result means no popup was shown, which the
    // second test expects once the key is false.
    std::function<Popup*(QWidget*, QWidget*)> open;
    // Must not exceed frames.size(), because the first test reads frames[i] for every page index
    // below it.
    int pages;
    bool video;
    // The text frames, page by page (x, y, width, height).
    std::vector<std::vector<QRect>> frames;
};

std::vector<HelpCase> helpCases()
{
    // A fresh vector on each call, so SetUp and the tests can each loop over it.
    return {
        {"painting",
         "ShowPaintingHelp",
         showPaintingHelpPopup,
         2,
         false,
         {{QRect(44, 400, 240, 80)}, {QRect(44, 385, 240, 80)}}},
        {"stroking",
         "ShowStrokingHelp",
         [](QWidget* s, QWidget* c) { return showStrokingHelpPopup(s, c, false); },
         6,
         true,
         {{QRect(44, 390, 240, 80)},
          {QRect(44, 385, 240, 80), QRect(44, 405, 240, 80)},
          {QRect(44, 385, 240, 80), QRect(44, 414, 240, 80)},
          {QRect(44, 385, 240, 80), QRect(44, 414, 240, 80)},
          {QRect(44, 385, 240, 80), QRect(44, 415, 240, 80)},
          {QRect(44, 385, 240, 80)}}},
        {"calib",
         "ShowCalibHelp",
         showCalibHelpPopup,
         1,
         false,
         {{QRect(40, 344, 265, 80), QRect(40, 378, 265, 80), QRect(40, 411, 260, 80)}}},
        {"twoshot",
         "ShowTwoShotHelp",
         [](QWidget* v, QWidget* c) {
             // The two-shot popup is created without being shown, so the case shows it here with
             // an empty close handler, and only when creation returned a popup.
             Popup* popup = createTwoshotHelpPopup(v, c);
             if (popup)
                 popup->showWithCloseHandler({});
             return popup;
         },
         1,
         false,
         {{QRect(44, 314, 250, 80), QRect(44, 358, 250, 80), QRect(44, 400, 250, 80)}}},
    };
}

class HelpPopupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings go to a temp file and not the user's store; SetUp runs before every test, so a
        // key cleared in one test starts true again in the next.
        platform::UserDefaults::setStoragePath(QDir::temp().filePath(QStringLiteral("nimbalight-helppopups-test.ini")));
        for (const HelpCase& c : helpCases())
            platform::UserDefaults::setBool(QString::fromLatin1(c.key), true);
        // 320 x 480 leaves an 8-point margin around the card checked below: 8 + 304 + 8 = 320 and
        // 8 + 464 + 8 = 480.
        m_window.resize(320, 480);
        m_screen = new QWidget(&m_window);
        m_screen->setGeometry(m_window.rect());
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    void TearDown() override { platform::UserDefaults::setStoragePath(QString()); }

    // Only moves forward: it calls onNext until the index is reached and finishes each page
    // transition at once. For an index at or below the current page it only waits for any running
    // transition to clear.
    static void turnTo(Popup* popup, int index)
    {
        while (popup->currentSceneIndex() < index) {
            popup->onNext();
            if (platform::ViewTransition* turn = popup->pageTransition())
                turn->finish();
        }
        QTRY_VERIFY_WITH_TIMEOUT(popup->pageTransition() == nullptr, 2000);
    }

    static void closeAndWait(Popup* popup)
    {
        // A QPointer turns null when the popup is destroyed, so the wait confirms the popup
        // deleted itself after onClose, which a raw pointer could not show.
        QPointer<Popup> p = popup;
        p->onClose();
        QTRY_VERIFY_WITH_TIMEOUT(p.isNull(), 2000);
    }

    QWidget m_window;
    QWidget* m_screen = nullptr;
};

// findChildren casts by meta-object, which these label classes do not have
// of their own.
template <typename T>
std::vector<T*> childrenOf(QWidget* page)
{
    std::vector<T*> found;
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* t = dynamic_cast<T*>(child))
            found.push_back(t);
    return found;
}

// Where something is drawn on a page, in card points, and what it is.
struct Ink {
    QRectF rect;
    std::string what;
};

// Rectangles are in the page's coordinates: text rects are shifted by their label's position, and
// buttons and the check box use their geometry.
std::vector<Ink> inksOfPage(Popup* popup, int index)
{
    std::vector<Ink> inks;
    QWidget* page = popup->scene(index);
    for (auto* label : childrenOf<platform::AttributedTextLabel>(page)) {
        inks.push_back({label->textRect().translated(label->pos()), label->text().toStdString()});
        // The laid-out text stays inside its own frame.
        EXPECT_TRUE(QRectF(label->rect()).contains(label->textRect())) << label->text().toStdString();
    }
    for (auto* title : childrenOf<platform::Label>(page)) {
        // A title's ink is one line of its font, vertically centred in the label and as wide as
        // the text from the label's left edge; for example, a 30-point label with a 20-point font
        // draws from y + 5.
        const QFontMetrics metrics(title->font());
        const int h = metrics.height();
        inks.push_back(
            {QRectF(title->x(), title->y() + (title->height() - h) / 2.0, metrics.horizontalAdvance(title->text()), h),
             "title " + title->text().toStdString()});
    }
    for (QLabel* picture : childrenOf<QLabel>(page)) {
        // platform::Label widgets are skipped here because the loop above already counted them as
        // titles.
        if (!dynamic_cast<platform::Label*>(picture))
            inks.push_back({QRectF(picture->geometry()), picture->objectName().toStdString()});
    }
    if (popup->doNotShowAgainButton() && popup->doNotShowAgainButton()->parentWidget() == page)
        inks.push_back({QRectF(popup->doNotShowAgainButton()->geometry()), "check box"});
    // Buttons are looked up on the popup, not the page, and only visible ones count.
    for (int tag : {Popup::kCloseTag, Popup::kPrevTag, Popup::kNextTag, Popup::kVideoTag}) {
        platform::ImageButton* button = popup->buttonWithTag(tag);
        if (button && button->isVisible())
            inks.push_back({QRectF(button->geometry()), "button " + std::to_string(tag)});
    }
    if (popup->pageLabel()->isVisible()) {
        const QFontMetrics metrics(popup->pageLabel()->font());
        const QRectF label(popup->pageLabel()->geometry());
        // The page label's text is taken as centred both ways inside the label's geometry.
        const double w = metrics.horizontalAdvance(popup->pageLabel()->text());
        inks.push_back(
            {QRectF(label.center().x() - w / 2, label.center().y() - metrics.height() / 2.0, w, metrics.height()),
             "page label"});
    }
    return inks;
}

TEST_F(HelpPopupsTest, EachPopupShowsItsPagesAndEveryTextFitsWithoutTouchingAnythingElse)
{
    for (const HelpCase& c : helpCases()) {
        SCOPED_TRACE(c.name);
        Popup* popup = c.open(m_screen, &m_window);
        ASSERT_NE(popup, nullptr);
        // Waits for the drop-in to end before reading any layout.
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isDropping(), 2000);
        EXPECT_EQ(popup->sceneCount(), c.pages);
        EXPECT_EQ(popup->buttonWithTag(Popup::kVideoTag) != nullptr, c.video);
        EXPECT_EQ(popup->showPopupPrefKey().toStdString(), c.key);
        ASSERT_NE(popup->doNotShowAgainButton(), nullptr);
        EXPECT_EQ(popup->doNotShowAgainButton()->parentWidget(), popup->scene(c.pages - 1)) << "on the last page";
        for (int i = 0; i < c.pages; ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            turnTo(popup, i);
            QWidget* page = popup->scene(i);
            std::vector<QRect> frames;
            for (auto* label : childrenOf<platform::AttributedTextLabel>(page)) {
                // Text that still starts with the key prefix means no string was found for it.
                EXPECT_FALSE(label->text().startsWith(QStringLiteral("HOW"))) << "a key without its text";
                // Only labels named "text" are compared, and the comparison keeps child order, so
                // both the frame values and their order must match the case.
                if (label->objectName() == QLatin1String("text"))
                    frames.push_back(label->geometry());
            }
            EXPECT_EQ(frames, c.frames[static_cast<size_t>(i)]);
            EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("image")).size(), 1);
            // Each text frame has one badge beside it.
            EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("badge")).size(), frames.size());

            const std::vector<Ink> inks = inksOfPage(popup, i);
            for (const Ink& ink : inks) {
                EXPECT_TRUE(QRectF(8, 8, 304, 464).contains(ink.rect)) << ink.what << " leaves the card";
                EXPECT_FALSE(ink.rect.isEmpty()) << ink.what;
            }
            // Each pair is checked once, so a collision is reported under the earlier item's name.
            for (size_t a = 0; a < inks.size(); ++a)
                for (size_t b = a + 1; b < inks.size(); ++b)
                    EXPECT_FALSE(inks[a].rect.intersects(inks[b].rect))
                        << "\"" << inks[a].what << "\" runs into \"" << inks[b].what << "\"";
            testsupport::saveScreenshot(&m_window, QStringLiteral("help_%1_%2").arg(QLatin1String(c.name)).arg(i + 1));
        }
        closeAndWait(popup);
        // Closing without ticking the box leaves the key true, so the popup would show again.
        EXPECT_TRUE(platform::UserDefaults::boolForKey(QString::fromLatin1(c.key))) << "unticked: shown again";
    }
}

TEST_F(HelpPopupsTest, ATickedBoxKeepsTheScreenQuietUntilTheKeysAreRevived)
{
    for (const HelpCase& c : helpCases()) {
        SCOPED_TRACE(c.name);
        Popup* popup = c.open(m_screen, &m_window);
        ASSERT_NE(popup, nullptr);
        // The box lives on the last page, so the test must turn to it before ticking.
        turnTo(popup, c.pages - 1);
        popup->onCheckDoNotShowAgain();
        closeAndWait(popup);
        EXPECT_FALSE(platform::UserDefaults::boolForKey(QString::fromLatin1(c.key)));
        EXPECT_EQ(c.open(m_screen, &m_window), nullptr) << "the next visit opens without it";
        // The settings' revive action writes YES to every show-help key.
        platform::UserDefaults::setBool(QString::fromLatin1(c.key), true);
        // With the key true again the opener must return a popup, so the cleared state did not
        // stick.
        Popup* again = c.open(m_screen, &m_window);
        ASSERT_NE(again, nullptr);
        closeAndWait(again);
    }
}

TEST_F(HelpPopupsTest, TheHelpButtonAlwaysShowsTheSmartSelectionHelpWithoutTheBox)
{
    // Runs with the key stored as false and as true; the help-button variant (true) shows all six
    // pages with no box, and the stored value must come back unchanged.
    for (const bool stored : {false, true}) {
        platform::UserDefaults::setBool(QStringLiteral("ShowStrokingHelp"), stored);
        Popup* popup = showStrokingHelpPopup(m_screen, &m_window, true);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->sceneCount(), 6);
        EXPECT_EQ(popup->doNotShowAgainButton(), nullptr);
        EXPECT_NE(popup->buttonWithTag(Popup::kVideoTag), nullptr);
        turnTo(popup, 5);
        closeAndWait(popup);
        EXPECT_EQ(platform::UserDefaults::boolForKey(QStringLiteral("ShowStrokingHelp")), stored);
    }
}

} // namespace
