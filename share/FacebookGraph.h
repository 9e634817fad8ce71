// The Facebook service view: posts the finished photo with a message to the
// user's own wall or to one of the user's groups.
//
// At creation the stored access token is checked with the service (a
// synchronous request on the main thread, as the view opens): a token the
// service rejects leaves the view logged out with its row still stored. The
// login button reads "LOG_OUT" when logged in and "LOG_IN" otherwise.
//
//   log in   network check, then the web host's cookies go (the HTTP
//            client's and the login page's), and the login dialog opens; a
//            token it hands back is stored ("authtoken") and the button reads
//            "LOG_OUT"
//   log out  the row and the web host's cookies go, the target label empties
//   target   network check and login, then the own wall and the groups are
//            fetched on the progress display's worker ("LOAD_ING") and the
//            picker slides in; the chosen name goes into the target label
//   send     network check and login, then one POST on the worker: to
//            "/me/photos" for an empty target or the own wall, else to the
//            group's "/<id>/photos"; the message as typed (empty allowed)
//
// Every request goes through the shell's client, configuration and network
// check (ShareView), which tests point at 127.0.0.1.
#pragma once

#include "share/FacebookGraphDialog.h"
#include "share/FacebookGraphGroup.h"
#include "share/ShareView.h"
#include "share/services/FacebookGraphProtocol.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace platform {
class ImageButton;
class WebProfile;
} // namespace platform

// What the Facebook view talks to, set before the token check of the creation;
// null members keep the shell's defaults (the libcurl client, the user
// defaults' hosts, the real network check, the service login profile).
struct FacebookGraphSetup {
    std::shared_ptr<services::HttpClient> client;
    std::shared_ptr<const services::ServiceConfig> config;
    std::function<bool()> networkCheck;
    std::chrono::milliseconds requestTimeout{0};
    platform::WebProfile* webProfile = nullptr;
};

class FacebookGraph : public ShareView, private FacebookGraphDialogDelegate, private FacebookGraphGroupDelegate {
public:
    static constexpr char kBackgroundImage[] = "bgFacebookGraph.png";

    using Setup = FacebookGraphSetup;

    // initWithFrame:withDatabase:
    FacebookGraph(const QRect& frame, const QString& databasePath, const Setup& setup = {}, QWidget* parent = nullptr);
    ~FacebookGraph() override;

    // The message view gets or gives up the text focus.
    void showKeyboard(bool show) override;
    // clickedUploadButton:
    void sendTapped() override;
    // logInOrOut:, decided by the login button's title.
    void logInOrOut();
    // clickedGroupsButton:
    void clickedGroupsButton();
    // deleteCaption: — empties the message.
    void deleteCaption();

    const QString& accessToken() const { return m_accessToken; }
    bool haveAccessToken() const { return m_bHaveAccessToken; }
    QString message() const;
    void setMessage(const QString& text);
    QString targetName() const;

    platform::ImageButton* loginButton() const { return m_loginBtn; }
    platform::ImageButton* groupButton() const { return m_groupBtn; }
    platform::ImageButton* clearButton() const { return m_clearBtn; }
    QPlainTextEdit* messageView() const { return m_messageView; }
    QLabel* groupLabel() const { return m_groupLabel; }
    // The login dialog or the picker while open.
    FacebookGraphDialog* loginDialog() const { return m_dialog; }
    FacebookGraphGroup* groupPicker() const { return m_picker; }

protected:
    void sleepView(bool sleeping) override;
    // Esc closes the picker while it is up, else the view.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initProperty();
    void databaseCheck();
    void createUI();
    void showLoginDialog();
    // initDefaultSetting: the web host's cookies, the token and the target go.
    void initDefaultSetting();
    void deleteWebCookies();
    void enabledUI(bool enabled);
    // getGroupsData: the picker with the fetched list slides in.
    void groupsFetched(const services::FacebookTargetList& list);
    QString ownWallName() const;

    // FacebookGraphDialogDelegate
    void dialogDidSucceed(FacebookGraphDialog* dialog, const QString& token) override;
    void dialogDidCancel(FacebookGraphDialog* dialog) override;
    // FacebookGraphGroupDelegate
    void setGroup(const QString& name, FacebookGraphGroup* picker) override;
    void didCanceledController(FacebookGraphGroup* picker) override;

    QString m_accessToken;
    std::vector<services::FacebookTarget> m_groupArray;
    bool m_bHaveAccessToken = false;
    platform::WebProfile* m_webProfile = nullptr;

    platform::ImageButton* m_loginBtn = nullptr;
    platform::ImageButton* m_groupBtn = nullptr;
    platform::ImageButton* m_clearBtn = nullptr;
    QPlainTextEdit* m_messageView = nullptr;
    QLabel* m_groupTitle = nullptr;
    QLabel* m_groupLabel = nullptr;
    QPointer<FacebookGraphDialog> m_dialog;
    QPointer<FacebookGraphGroup> m_picker;
};
