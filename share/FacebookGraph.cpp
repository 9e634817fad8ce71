/*
 * A share screen that posts the picture to Facebook with a message, either on the user's own wall
 * or on a chosen group. The access token is restored from the credential store when the view is
 * built, set when the login dialog succeeds, and cleared on log-out. The login button's text
 * stands for the login state and decides whether a tap logs in or out. The group list and the
 * upload each run on a worker with copies of the token and settings taken on the main thread. The
 * list comes back through performOnMainThread and fills m_groupArray, which the upload later sends
 * as its targets.
 */
#include "share/FacebookGraph.h"

#include "platform/ImageButton.h"
#include "platform/MainThread.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "platform/WebView.h"
#include "share/services/CookieJar.h"
#include "share/services/CredentialStore.h"
#include "share/services/ServiceConfig.h"
#include "ui/Localized.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

// The controls sit above the lower 216 points, where a phone's keyboard
// would be.
const QRect kLoginFrame(85, 78, 150, 36);
// kMessageFrame ends at y 215 (124 + 92 - 1), so the group row starting at y 226 sits just below
// it.
const QRect kMessageFrame(15, 124, 290, 92);
constexpr int kClearSide = 24;
const QRect kGroupTitleFrame(15, 226, 80, 30);
const QRect kGroupLabelFrame(95, 226, 180, 30);
const QRect kGroupButtonFrame(280, 231, 20, 20);

QFont boldFont(QFont font, int size)
{
    // The font arrives by value, so the caller's widget font is not changed until the result is
    // set on it.
    font.setPixelSize(size); // points of the screen are logical pixels
    font.setBold(true);
    return font;
}

} // namespace

FacebookGraph::FacebookGraph(const QRect& frame, const QString& databasePath, const Setup& setup, QWidget* parent)
    : ShareView(frame, databasePath, QString::fromLatin1(kBackgroundImage), parent), m_webProfile(setup.webProfile)
{
    // Client, config and network check are only replaced when given; otherwise ShareView's own
    // stay in use. They must be set before databaseCheck, which uses them.
    if (setup.client)
        setHttpClient(setup.client);
    if (setup.config)
        setServiceConfig(setup.config);
    if (setup.networkCheck)
        setNetworkCheck(setup.networkCheck);
    setRequestTimeout(setup.requestTimeout);
    initProperty();
    // databaseCheck runs before createUI because the login button's first text depends on
    // m_bHaveAccessToken.
    databaseCheck();
    createUI();
}

FacebookGraph::~FacebookGraph()
{
    // The dialog lives on the window, not in this view.
    if (m_dialog) {
        // The delegate is detached first, so the dialog holds no pointer to this view while it is
        // deleted.
        m_dialog->setDelegate(nullptr);
        delete m_dialog.data();
    }
}

void FacebookGraph::initProperty()
{
    m_accessToken.clear();
    m_groupArray.clear();
    m_bHaveAccessToken = false;
    setNeedInitialKeyboardOpen(true);
}

void FacebookGraph::databaseCheck()
{
    services::CredentialStore store(databasePath());
    const services::FacebookLoginState state = services::restoreFacebookLogin(store, httpClient(), serviceConfig());
    // Without a restored token, the empty values set by initProperty stay in place.
    if (state.haveAccessToken) {
        m_accessToken = QString::fromStdString(state.accessToken);
        m_bHaveAccessToken = true;
    }
}

void FacebookGraph::createUI()
{
    m_loginBtn = new platform::ImageButton(this);
    m_loginBtn->setBackgroundImage(platform::pixmapResource(QStringLiteral("accountButton.png")),
                                   platform::ImageButton::Normal);
    m_loginBtn->setFont(boldFont(m_loginBtn->font(), 14));
    m_loginBtn->setTitleColor(QColor(220, 220, 220), platform::ImageButton::Normal);
    // This text is the login state that logInOrOut compares against later.
    m_loginBtn->setText(localized(m_bHaveAccessToken ? "LOG_OUT" : "LOG_IN"));
    m_loginBtn->setGeometry(kLoginFrame);
    m_loginBtn->setTouchUpInsideAction([this](platform::ImageButton*) { logInOrOut(); });

    m_messageView = new QPlainTextEdit(this);
    m_messageView->setGeometry(kMessageFrame);
    m_messageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageView->setFont(boldFont(m_messageView->font(), 14));
    m_messageView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: #404040;"
                                                " border: 1px solid #a7b1c6; border-radius: 6px; padding: 2px; }"));
    m_messageView->setPlainText(QString::fromLatin1(services::kFacebookDefaultMessage));

    m_clearBtn = new platform::ImageButton(this);
    m_clearBtn->setImage(platform::pixmapResource(QStringLiteral("contentClearButton.png")),
                         platform::ImageButton::Normal);
    // QRect::right() and bottom() are 304 and 215 here, so the 24-point button sits at (277, 188),
    // 3 points inside the box's lower right corner.
    m_clearBtn->setGeometry(kMessageFrame.right() - kClearSide - 3, kMessageFrame.bottom() - kClearSide - 3, kClearSide,
                            kClearSide);
    m_clearBtn->setTouchUpInsideAction([this](platform::ImageButton*) { deleteCaption(); });

    m_groupTitle = new QLabel(localized("FLICKR_GROUPS"), this);
    m_groupTitle->setGeometry(kGroupTitleFrame);
    m_groupTitle->setFont(boldFont(m_groupTitle->font(), 14));
    m_groupLabel = new QLabel(this);
    m_groupLabel->setGeometry(kGroupLabelFrame);
    m_groupLabel->setAlignment(Qt::AlignCenter);
    m_groupLabel->setFont(boldFont(m_groupLabel->font(), 14));
    for (QLabel* label : {m_groupTitle, m_groupLabel}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(60, 60, 60));
        label->setPalette(palette);
    }
    m_groupBtn = new platform::ImageButton(this);
    m_groupBtn->setImage(platform::pixmapResource(QStringLiteral("pagearrowgrey.png")), platform::ImageButton::Normal);
    m_groupBtn->setGeometry(kGroupButtonFrame);
    m_groupBtn->setTouchUpInsideAction([this](platform::ImageButton*) { clickedGroupsButton(); });
    // Only the login and group buttons fade; sendButton and closeButton are disabled by enabledUI
    // without this.
    fadeWhenDisabled(m_loginBtn);
    fadeWhenDisabled(m_groupBtn);

    showKeyboard(true);
}

void FacebookGraph::showKeyboard(bool show)
{
    if (show)
        m_messageView->setFocus(Qt::OtherFocusReason);
    else
        m_messageView->clearFocus();
}

QString FacebookGraph::message() const
{
    return m_messageView->toPlainText();
}

void FacebookGraph::setMessage(const QString& text)
{
    m_messageView->setPlainText(text);
}

QString FacebookGraph::targetName() const
{
    return m_groupLabel->text();
}

void FacebookGraph::keyPressEvent(QKeyEvent* event)
{
    // Esc closes an open group picker, as its cancel button would; any other key, or Esc with
    // modifiers, goes to ShareView.
    if (m_picker && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_picker->cancelButton();
        return;
    }
    ShareView::keyPressEvent(event);
}

void FacebookGraph::deleteCaption()
{
    m_messageView->clear();
}

QString FacebookGraph::ownWallName() const
{
    return localized(services::kFacebookOwnWallKey);
}

// ---- Log in and out ---------------------------------------------------------

void FacebookGraph::logInOrOut()
{
    // The decision rests on the button's localized title, not on m_bHaveAccessToken, so the two
    // must be kept in step wherever the title changes.
    if (m_loginBtn->text() == localized("LOG_IN")) {
        if (!getInternetConnectionState()) {
            popupAlert(ShareAlert::NetworkCheckFailed);
            return;
        }
        showKeyboard(false);
        showLoginDialog();
    } else if (m_loginBtn->text() == localized("LOG_OUT")) {
        // Log-out removes the stored credentials and cookies, then initDefaultSetting clears the
        // token and the chosen group.
        m_loginBtn->setText(localized("LOG_IN"));
        services::CredentialStore store(databasePath());
        services::logOutFacebook(store, services::sharedCookieJar().get(), serviceConfig());
        initDefaultSetting();
    }
}

void FacebookGraph::showLoginDialog()
{
    // Only one login dialog at a time; a second tap while one is shown does nothing.
    if (m_dialog)
        return;
    // Cookies and token are cleared first, so the login page starts without a previous session.
    initDefaultSetting();
    // The dialog is created without a parent and shown on the window, which is why the destructor
    // deletes it itself.
    m_dialog = new FacebookGraphDialog(serviceConfig(), false, m_webProfile);
    m_dialog->setDelegate(this);
    m_dialog->show(window());
}

void FacebookGraph::initDefaultSetting()
{
    deleteWebCookies();
    m_bHaveAccessToken = false;
    m_accessToken.clear();
    m_groupLabel->clear();
}

void FacebookGraph::deleteWebCookies()
{
    // The HTTP client's jar and the login page's profile both keep cookies
    // of the web host; a log-out must leave neither.
    const std::string webBase = serviceConfig().baseUrl(services::ServiceHost::FacebookWeb);
    services::sharedCookieJar()->deleteCookiesForUrl(webBase);
    // Without a profile from the setup, the shared service-login profile holds the login page's
    // cookies.
    platform::WebProfile* profile = m_webProfile ? m_webProfile : platform::WebProfile::serviceLogins();
    profile->deleteCookiesForHost(QString::fromStdString(services::hostOfUrl(webBase)));
}

void FacebookGraph::dialogDidSucceed(FacebookGraphDialog* dialog, const QString& token)
{
    m_accessToken = token;
    m_bHaveAccessToken = true;
    services::CredentialStore store(databasePath());
    // The token is stored under authtoken, which databaseCheck's restore reads back on the next
    // start.
    store.storeFacebookData(QStringLiteral("authtoken"), token);
    m_loginBtn->setText(localized("LOG_OUT"));
    // The QPointer guard covers the view being deleted before the dismiss animation ends.
    dialog->dismiss(true, [self = QPointer<FacebookGraph>(this)] {
        if (self)
            self->showKeyboard(true);
    });
}

void FacebookGraph::dialogDidCancel(FacebookGraphDialog* dialog)
{
    dialog->dismiss(true, [self = QPointer<FacebookGraph>(this)] {
        if (self)
            self->showKeyboard(true);
    });
}

// ---- Target -----------------------------------------------------------------

void FacebookGraph::enabledUI(bool enabled)
{
    sendButton()->setEnabled(enabled);
    closeButton()->setEnabled(enabled);
    m_loginBtn->setEnabled(enabled);
    m_groupBtn->setEnabled(enabled);
}

void FacebookGraph::sleepView(bool sleeping)
{
    enabledUI(!sleeping);
}

void FacebookGraph::clickedGroupsButton()
{
    // Ignored while an upload or fetch runs, or while a picker is already open.
    if (isWorking() || m_picker)
        return;
    // Controls are disabled before the checks, so each early return must enable them again.
    enabledUI(false);
    if (!getInternetConnectionState()) {
        popupAlert(ShareAlert::NetworkCheckFailed);
        enabledUI(true);
        return;
    }
    if (m_accessToken.isEmpty()) {
        popupAlert(ShareAlert::LoginMissing);
        enabledUI(true);
        return;
    }
    showKeyboard(false);
    // getGroups, on the worker with copies of what it needs; the network
    // was checked a moment ago, on this thread.
    const std::string token = m_accessToken.toStdString();
    const std::string ownWall = ownWallName().toStdString();
    runWithProgress(
        [this, client = sharedHttpClient(), config = sharedServiceConfig(), token, ownWall] {
            // When attachIndicatorAndWait fails, the worker returns without fetching and nothing
            // is posted back.
            if (!attachIndicatorAndWait())
                return;
            const services::FacebookTargetList list =
                services::fetchFacebookTargets(*client, *config, token, {}, ownWall);
            // The list is copied into the main-thread call, so groupsFetched never reads memory
            // owned by the worker.
            platform::performOnMainThread([this, list] { groupsFetched(list); }, false, this);
        },
        "LOAD_ING");
}

void FacebookGraph::groupsFetched(const services::FacebookTargetList& list)
{
    // An alert replaces the picker; no picker is shown.
    if (list.alert) {
        popupOutcomeAlert(*list.alert);
        return;
    }
    if (!list.showPicker())
        return; // the failed list was logged; no picker
    // The targets are kept so that sendTapped can pass them with the chosen name.
    m_groupArray = list.targets;
    m_picker = new FacebookGraphGroup(m_groupArray);
    m_picker->setDelegate(this);
    m_picker->slideIn(this);
}

void FacebookGraph::setGroup(const QString& name, FacebookGraphGroup* picker)
{
    // The label's text becomes targetName(), which is the target sent with the upload.
    m_groupLabel->setText(name);
    picker->slideOut([self = QPointer<FacebookGraph>(this)] {
        if (self)
            self->showKeyboard(true);
    });
}

void FacebookGraph::didCanceledController(FacebookGraphGroup* picker)
{
    picker->slideOut([self = QPointer<FacebookGraph>(this)] {
        if (self)
            self->showKeyboard(true);
    });
}

// ---- Send -------------------------------------------------------------------

void FacebookGraph::sendTapped()
{
    if (isWorking())
        return;
    // The network is checked before login, so an offline user sees the network alert even when
    // logged out.
    if (!getInternetConnectionState()) {
        popupAlert(ShareAlert::NetworkCheckFailed);
        return;
    }
    if (m_accessToken.isEmpty()) {
        popupAlert(ShareAlert::LoginMissing);
        return;
    }
    // sendPost gets copies of the fields, taken here on the main thread.
    services::FacebookUploadRequest request;
    request.accessToken = m_accessToken.toStdString();
    request.message = message().toStdString();
    request.targetName = targetName().toStdString();
    request.targets = m_groupArray;
    request.photo = photo();
    request.jpegQuality = jpegQuality();
    // An empty boundary falls back to the shared upload boundary.
    request.boundary = boundary().isEmpty() ? services::kShareUploadBoundary : boundary().toStdString();
    request.ownWallName = ownWallName().toStdString();
    // The worker captures only shared pointers and the copied request, never this view.
    uploadWithProgress([client = sharedHttpClient(), config = sharedServiceConfig(), request] {
        // The network was checked a moment ago, on the main thread.
        return services::uploadToFacebook(request, *client, *config, {});
    });
}
