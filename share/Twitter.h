// The Twitter service view: tweets the finished photo. The user types a
// caption (at first "Created with Nimbalight for iPhone."), a user name and
// a password, and picks the image host the photo goes to; the counter shows
// how many characters the tweet has left once the host has added the
// photo's address. Sending uploads the photo to the host and posts the
// caption with its address (services/TwitterProtocol.h), on the progress
// display's worker.
//
// The credential store ("uploadsite") gives the last user name, password
// and host when the view opens; they are written only after a tweet went
// through. A host that is missing, retired or unknown reads as "twitpic".
//
// The host chooser (ThirdPartyController) is a panel under a navigation bar
// ("CHOOSE_POST", a cancel button) that slides in from the right over the
// view in 0.5 s and back out when a host is chosen or the chooser cancelled.
#pragma once

#include "share/ShareView.h"
#include "share/ThirdPartyController.h"
#include "share/services/TwitterProtocol.h"

class QLineEdit;
class QPlainTextEdit;
class QPropertyAnimation;

namespace platform {
class Label;
class NavigationBar;
} // namespace platform

class Twitter : public ShareView, public ThirdPartyDelegate {
public:
    static constexpr int kPanelSlideMs = 500;

    Twitter(const QRect& frame, const QString& databasePath, QWidget* parent = nullptr);
    ~Twitter() override;

    // The caption view is the first responder; hiding the keyboard also
    // takes focus from the user name and password.
    void showKeyboard(bool show) override;
    // uploadToTwitter: — user name and password must be filled; then the
    // tweet runs on the worker with copies of the fields.
    void sendTapped() override;

    // The keys the tweet is signed and uploaded with (the application's by
    // default).
    void setTwitterKeys(const services::TwitterKeys& keys) { m_keys = keys; }
    void setOAuthClock(const services::OAuthClock& clock) { m_clock = clock; }

    // setLimitText — recomputes the counter and the send button.
    void setLimitText();
    // deleteCaption: — empties the caption.
    void deleteCaption();

    // addThirdPartyView — slides the host chooser in.
    void addThirdPartyView();
    // clickedCancelThirdParty: — slides it out, keeping the host.
    void clickedCancelThirdParty();
    void controllViewWillAppear() override;

    QPlainTextEdit* captionView() const { return m_captionView; }
    QLineEdit* userNameField() const { return m_userName; }
    QLineEdit* passwordField() const { return m_password; }
    platform::Label* textLimitLabel() const { return m_textLimitLabel; }
    platform::Label* thirdPartyLabel() const { return m_thirdPartyLabel; }
    platform::ImageButton* setsButton() const { return m_setsButton; }
    platform::ImageButton* clearButton() const { return m_clearButton; }
    ThirdPartyController* thirdPartyController() const { return m_thirdPartyController; }
    // The chooser's panel; on screen when its x is 0.
    QWidget* thirdPartyView() const { return m_thirdPartyView; }
    platform::NavigationBar* thirdPartyNavigationBar() const { return m_thirdPartyNavigationBar; }
    // A Twitter row was found in the store.
    bool haveAccessToken() const { return m_bHaveAcessToken; }

protected:
    void sleepView(bool sleeping) override;
    // Esc cancels the chooser while it is on screen.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createUI();
    void addTextField();
    void getTwitterFromDatabase();
    void getSocialDataFromDatabase();
    void setHost(const QString& host);
    void slideThirdPartyView(bool in);

    QPlainTextEdit* m_captionView = nullptr;
    platform::Label* m_textLimitLabel = nullptr;
    platform::Label* m_thirdPartyLabel = nullptr;
    platform::ImageButton* m_setsButton = nullptr;
    platform::ImageButton* m_clearButton = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;

    QWidget* m_thirdPartyView = nullptr;
    platform::NavigationBar* m_thirdPartyNavigationBar = nullptr;
    ThirdPartyController* m_thirdPartyController = nullptr;
    QPropertyAnimation* m_panelSlide = nullptr;

    QString m_selectedThirdParty; // as loaded from the store
    bool m_bHaveAcessToken = false;
    bool m_bCounterAllowsSend = true;
    services::TwitterKeys m_keys;
    services::OAuthClock m_clock;
};
