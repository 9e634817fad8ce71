/*
 * Builds the help popups from tables of text rows. Each function first checks its preference key
 * and returns null when that help is switched off. It then feeds its rows to addTexts, which
 * groups rows into pages by scene number, and adds the do-not-show-again box tied to the same key.
 * Only the two-shot popup is returned without being shown.
 */
#include "ui/HelpPopups.h"

#include "platform/UserDefaults.h"
#include "share/Preferences.h"
#include "ui/Localized.h"
#include "ui/Popup.h"

#include <QRect>
#include <QString>

#include <iterator>

namespace {

// A key or none (an empty text highlights nothing).
QString localizedOrNone(const char* key)
{
    // A null highlight key becomes an empty text rather than being looked up.
    return key ? localized(key) : QString();
}

bool showHelp(const char* prefKey)
{
    return platform::UserDefaults::boolForKey(QString::fromLatin1(prefKey));
}

// One numbered text of a help page, where the highlight is a string key or null and frame places
// the text on the card.
struct HelpText {
    int scene; // from 1
    const char* number;
    const char* text;
    const char* highlight; // or null
    QRect frame;
};

// Pages are made in order: a text of a page after the current one starts it.
void addTexts(Popup* popup, const HelpText* texts, int count, const char* titleKey, const char* const* images,
              int imageSpacing)
{
    // Scene 0 means no page has been started yet.
    int scene = 0;
    for (int i = 0; i < count; ++i) {
        const HelpText& t = texts[i];
        // Rows must be grouped by scene. A row whose scene differs from the previous one starts a
        // new page, so scenes 1, 2, 2 make two pages, with the two scene-2 texts on the second.
        if (t.scene != scene) {
            // The popup starts with its first page, so newScene is called only from the second
            // scene on.
            if (scene > 0)
                popup->newScene();
            scene = t.scene;
            popup->setTitle(localized(titleKey));
            // Scenes count from 1, so images needs an entry for every scene used. For example,
            // stroking scene 6 reads kImages[5].
            popup->setImage(QString::fromLatin1(images[scene - 1]), imageSpacing);
        }
        popup->setText(localized(t.text), localizedOrNone(t.highlight), QString::fromLatin1(t.number), t.frame);
    }
}

} // namespace

Popup* showPaintingHelpPopup(QWidget* screen, QWidget* controller)
{
    if (!showHelp(prefs::kShowPaintingHelp))
        return nullptr;
    static const char* const kImages[] = {"howto_manual_1.jpg", "howto_manual_2.jpg"};
    static const HelpText kTexts[] = {
        {1, "1", "HOWTO_PAINTING_1_1", "HOWTO_PAINTING_1_1_HILIGHT", QRect(44, 400, 240, 80)},
        {2, "1", "HOWTO_PAINTING_2_1", "HOWTO_PAINTING_2_1_HILIGHT", QRect(44, 385, 240, 80)},
    };
    auto* popup = new Popup(screen, controller);
    // The painting help makes two pages, each with one text.
    addTexts(popup, kTexts, int(std::size(kTexts)), "HOW_TO_SELECT_MANUAL_FOCUS_AREA", kImages, -3);
    popup->setDoNotShowAgain(localized("DO_NOT_SHOW_AGAIN"), QString::fromLatin1(prefs::kShowPaintingHelp),
                             QRect(20, 415, 200, 60));
    // The empty handler means nothing runs when the popup closes.
    popup->showWithCloseHandler({});
    return popup;
}

Popup* showStrokingHelpPopup(QWidget* screen, QWidget* controller, bool forced)
{
    // When forced, the preference is not read at all, so the popup is shown even when the key is
    // off.
    if (!forced && !showHelp(prefs::kShowStrokingHelp))
        return nullptr;
    static const char* const kImages[] = {"howto_smart_1.jpg", "howto_smart_2.jpg", "howto_smart_3.jpg",
                                          "howto_smart_4.jpg", "howto_smart_5.jpg", "howto_smart_6.jpg"};
    static const HelpText kTexts[] = {
        {1, "1", "HOWTO_STROKING_1_1", "HOWTO_STROKING_1_1_HILIGHT", QRect(44, 390, 240, 80)},
        {2, "1", "HOWTO_STROKING_2_1", nullptr, QRect(44, 385, 240, 80)},
        {2, "2", "HOWTO_STROKING_2_2", "HOWTO_STROKING_2_2_HILIGHT", QRect(44, 405, 240, 80)},
        {3, "1", "HOWTO_STROKING_3_1", "HOWTO_STROKING_3_1_HILIGHT", QRect(44, 385, 240, 80)},
        {3, "2", "HOWTO_STROKING_3_2", "HOWTO_STROKING_3_2_HILIGHT", QRect(44, 414, 240, 80)},
        {4, "1", "HOWTO_STROKING_4_1", "HOWTO_STROKING_4_1_HILIGHT", QRect(44, 385, 240, 80)},
        {4, "2", "HOWTO_STROKING_4_2", nullptr, QRect(44, 414, 240, 80)},
        {5, "1", "HOWTO_STROKING_5_1", "HOWTO_STROKING_5_1_HILIGHT", QRect(44, 385, 240, 80)},
        {5, "2", "HOWTO_STROKING_5_2", "HOWTO_STROKING_5_2_HILIGHT", QRect(44, 415, 240, 80)},
        {6, "1", "HOWTO_STROKING_6_1", "HOWTO_STROKING_6_1_HILIGHT", QRect(44, 385, 240, 80)},
    };
    auto* popup = new Popup(screen, controller);
    popup->setVideoHelp(QStringLiteral("help_smart.mp4"));
    // The video is set before the pages are added; addTexts then makes six pages from the ten
    // rows.
    addTexts(popup, kTexts, int(std::size(kTexts)), "HOW_TO_SELECT_SMART_FOCUS_AREA", kImages, -3);
    // From the help button the user asked for it: nothing to switch off.
    if (!forced)
        popup->setDoNotShowAgain(localized("DO_NOT_SHOW_AGAIN"), QString::fromLatin1(prefs::kShowStrokingHelp),
                                 QRect(20, 415, 200, 60));
    popup->showWithCloseHandler({});
    return popup;
}

Popup* showCalibHelpPopup(QWidget* screen, QWidget* controller)
{
    if (!showHelp(prefs::kShowCalibHelp))
        return nullptr;
    // One page built directly with setText, without addTexts; the third text has no highlight.
    auto* popup = new Popup(screen, controller);
    popup->setTitle(localized("HOWTO_CALIB_TITLE"));
    popup->setImage(QStringLiteral("howto_calib.png"), -2);
    popup->setText(localized("HOWTO_CALIB_1"), localized("HOWTO_CALIB_1_HILIGHT"), QStringLiteral("1"),
                   QRect(40, 344, 265, 80));
    popup->setText(localized("HOWTO_CALIB_2"), localized("HOWTO_CALIB_2_HILIGHT"), QStringLiteral("2"),
                   QRect(40, 378, 265, 80));
    popup->setText(localized("HOWTO_CALIB_3"), QString(), QStringLiteral("o"), QRect(40, 411, 260, 80));
    popup->setDoNotShowAgain(localized("DO_NOT_SHOW_AGAIN"), QString::fromLatin1(prefs::kShowCalibHelp),
                             QRect(20, 440, 260, 80));
    popup->showWithCloseHandler({});
    return popup;
}

Popup* createTwoshotHelpPopup(QWidget* view, QWidget* controller)
{
    if (!showHelp(prefs::kShowTwoShotHelp))
        return nullptr;
    // Built like the one-page calib help, but showWithCloseHandler is not called, so the caller
    // decides when to show it and what to run on close.
    auto* popup = new Popup(view, controller);
    popup->setImage(QStringLiteral("howto_twoshot.png"), 6);
    popup->setTitle(localized("HOW_TO_TAKE_TWOSHOT"));
    popup->setText(localized("HOWTO_TWOSHOT_1"), QString(), QStringLiteral("1"), QRect(44, 314, 250, 80));
    popup->setText(localized("HOWTO_TWOSHOT_2"), localized("HOWTO_TWOSHOT_2_HILIGHT"), QStringLiteral("2"),
                   QRect(44, 358, 250, 80));
    popup->setText(localized("HOWTO_TWOSHOT_3"), QString(), QStringLiteral("o"), QRect(44, 400, 250, 80));
    popup->setDoNotShowAgain(localized("DO_NOT_SHOW_AGAIN"), QString::fromLatin1(prefs::kShowTwoShotHelp),
                             QRect(20, 440, 250, 40));
    return popup;
}
