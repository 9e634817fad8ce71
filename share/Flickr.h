// The Flickr service view: title, description, the set, tag and group rows
// (each opening its picker), the five privacy buttons, and the login button
// with its panel, in which the service's approval page is shown in an
// embedded web view. Everything the view says to the service goes through
// FlickrProtocol.h and FlickrLists.h; the view holds the session, the fields
// and the pickers.
//
// Opening checks the stored token (on the main thread, as the view is made);
// logging in takes a frob, shows the approval page and, once the user says
// they have approved, exchanges the frob for a token. The lists of sets,
// tags and groups are fetched behind the progress display ("LOAD_ING"),
// and their picker slides in once the display has gone. Send uploads with
// the chosen privacy, then adds the photo to the chosen sets and group
// pools.
#pragma once

#include "share/FlickrPickerPanel.h"
#include "share/ServiceViewSetup.h"
#include "share/ShareView.h"
#include "share/services/CredentialStore.h"
#include "share/services/FlickrLists.h"
#include "share/services/FlickrProtocol.h"

#include <QPointer>

#include <array>
#include <optional>
#include <variant>
#include <vector>

class QLineEdit;

namespace platform {
class ImageButton;
class Label;
class WebView;
} // namespace platform

class Flickr : public ShareView {
public:
    static constexpr char kBackgroundImage[] = "bgFlickr.png";
    static constexpr int kPanelSlideMs = 500;
    // The description takes no insertion once it holds this many characters.
    static constexpr int kDescriptionLimit = 512;

    // initWithFrame:withDatabase: — checks the stored token at once, through
    // setup's road when given.
    Flickr(const QRect& frame, const QString& databasePath, const ServiceViewSetup& setup = {},
           QWidget* parent = nullptr);
    ~Flickr() override;

    // Hiding resigns the title and description; there is nothing to show.
    void showKeyboard(bool show) override;
    // uploadToFlickr: — "WARNING" / "WARNING_LOGIN_MSG" when logged out.
    void sendTapped() override;

    // logInOrOut: — the login button.
    void logInOrOut();
    // getToken: — the panel's "ACCEPT_LOGIN" button.
    void getToken();
    // cancelLogin: and closeLoginView: — the panel slides down.
    void closeLoginView();
    // clickedPrivacyLevel: — level 1 to 5.
    void clickedPrivacyLevel(int level);
    // clickedSetsButton:, clickedTagsButton:, clickedGroupsButton:.
    void clickedSetsButton();
    void clickedTagsButton();
    void clickedGroupsButton();

    // ---- State, for the dispatcher and tests ----------------------------------
    bool haveAccessToken() const { return m_session.loggedIn(); }
    const services::FlickrSession& session() const { return m_session; }
    const std::string& frob() const { return m_strFrob; }
    services::FlickrPrivacyChoice privacy() const { return m_privacy; }
    QString setLabel() const;
    QString tagLabel() const;
    QString groupLabel() const;
    QLineEdit* titleField() const { return m_titleField; }
    QLineEdit* descriptionField() const { return m_descriptionField; }
    platform::ImageButton* loginButton() const { return m_loginButton; }
    platform::ImageButton* setsButton() const { return m_setsButton; }
    platform::ImageButton* tagsButton() const { return m_tagsButton; }
    platform::ImageButton* groupsButton() const { return m_groupsButton; }
    platform::ImageButton* privacyButton(int level) const { return m_privacyButtons.at(size_t(level - 1)); }
    // The login panel and its page (the panel is on screen when its y is 0).
    QWidget* loginView() const { return m_loginView; }
    platform::WebView* webView() const { return m_webView; }
    platform::ImageButton* acceptLoginButton() const { return m_acceptButton; }
    // The picker on screen, or null.
    FlickrPickerPanel* controlView() const { return m_controlView; }
    const std::vector<services::FlickrPhotoSet>& setArray() const { return m_setArray; }
    // What the last Done of the set and group pickers chose, in list order.
    const std::vector<std::string>& chosenSetIds() const { return m_chosenSetIds; }
    const std::vector<std::string>& chosenGroupIds() const { return m_chosenGroupIds; }
    const services::FlickrGroupMap& groupDictionary() const { return m_groupDictionary; }

protected:
    void sleepView(bool sleeping) override;
    void hudWasHidden() override;
    void mousePressEvent(QMouseEvent* event) override;
    // Esc closes the picker or the login panel on screen, else the view.
    void keyPressEvent(QKeyEvent* event) override;

private:
    using FetchedList = std::variant<services::FlickrSetList, services::FlickrTagList, services::FlickrGroupList>;

    void createUI();
    void createLoginView();
    void databaseCheck();
    void loadFromDatabase();
    void setLoggedIn(const services::FlickrSession& session);
    void setLoggedOut();
    void slideLoginView(bool in);
    void selectPrivacyButton(std::optional<int> level);
    // Runs fetch behind the display; the picker opens once it has gone.
    void fetchList(std::function<FetchedList()> fetch);
    void openList(FetchedList list);
    void openPanel(FlickrPickerPanel* panel, platform::Label* label);
    void closePanel(bool done);

    services::CredentialStore m_store;
    services::FlickrSession m_session;
    std::string m_strFrob;
    services::FlickrPrivacyChoice m_privacy;

    std::vector<services::FlickrPhotoSet> m_setArray;
    std::vector<std::string> m_tagArray;
    services::FlickrGroupMap m_groupDictionary;
    // The labels show names joined with "/", which cannot be split back
    // into the sets and groups chosen (a title may hold "/", two sets may
    // share a title): the ids are kept from the picker instead.
    std::vector<std::string> m_chosenSetIds;
    std::vector<std::string> m_chosenGroupIds;
    std::optional<FetchedList> m_pendingList; // fetched, waiting for the display to go

    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_descriptionField = nullptr;
    platform::Label* m_setField = nullptr;
    platform::Label* m_tagField = nullptr;
    platform::Label* m_groupField = nullptr;
    platform::ImageButton* m_setsButton = nullptr;
    platform::ImageButton* m_tagsButton = nullptr;
    platform::ImageButton* m_groupsButton = nullptr;
    platform::ImageButton* m_loginButton = nullptr;
    std::array<platform::ImageButton*, services::kFlickrPrivacyLevels> m_privacyButtons{};

    QWidget* m_loginView = nullptr;
    platform::WebView* m_webView = nullptr;
    platform::ImageButton* m_acceptButton = nullptr;

    QPointer<FlickrPickerPanel> m_controlView;
    platform::Label* m_controlLabel = nullptr; // the label Done writes
};
