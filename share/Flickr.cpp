/*
 * Builds and drives the Flickr sharing view: title and description fields, three rows that open
 * the set, tag and group pickers, five privacy buttons, and a login button with a panel that
 * slides up from the bottom. The constructor lays out the widgets, then checks the stored token
 * and restores the privacy choice. Logging in runs logInOrOut, which takes a frob and shows the
 * approval page, then getToken, which exchanges the frob for a token. A tapped row runs fetchList,
 * which fetches behind the progress display and parks the result in m_pendingList; hudWasHidden
 * then passes it to openList, which builds the picker, and openPanel slides it in. closePanel
 * writes the choice back, and sendTapped copies the form into a request that a worker uploads.
 */
#include "share/Flickr.h"

#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/MainThread.h"
#include "platform/ProgressHud.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "platform/WebView.h"
#include "share/FlickrGroupController.h"
#include "share/FlickrPhotoSetController.h"
#include "share/FlickrTagController.h"
#include "share/FlickrThumbnailPicker.h"
#include "share/services/CookieJar.h"
#include "share/services/ServiceConfig.h"
#include "ui/Localized.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QUrl>

namespace {

constexpr int kLeft = 12;
constexpr int kCaptionWidth = 92;
constexpr int kFieldLeft = kLeft + kCaptionWidth;
// For a 320-point view this is 320 − 104 − 12 = 204 points, leaving a 12-point margin on the right
// to match the left.
constexpr int kFieldWidth = 320 - kFieldLeft - kLeft;
constexpr int kRowHeight = 34;
constexpr int kPrivacyRowHeight = 27;
constexpr int kLoginBarHeight = 44;

// The privacy buttons' labels, by level (the buttons' tags).
const char* const kPrivacyLabelKeys[services::kFlickrPrivacyLevels] = {
    "FLICKR_PRIVACY_PUBLIC",             // 1
    "FLICKR_PRIVACY_FRIENDS",            // 2
    "FLICKR_PRIVACY_FAMILY",             // 3
    "FLICKR_PRIVACY_FRIENDS_AND_FAMILY", // 4
    "FLICKR_PRIVACY_PRIVATE",            // 5
};

void slide(QWidget* view, const QPoint& to, std::function<void()> finished)
{
    auto* animation = new QPropertyAnimation(view, "pos", view);
    animation->setDuration(Flickr::kPanelSlideMs);
    animation->setStartValue(view->pos());
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The callback is connected with view as context, so if the view is destroyed mid-slide the
    // callback never runs.
    if (finished)
        QObject::connect(animation, &QPropertyAnimation::finished, view, std::move(finished));
    // The animation is parented to view and deletes itself when stopped, so nothing else has to
    // free it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

Flickr::Flickr(const QRect& frame, const QString& databasePath, const ServiceViewSetup& setup, QWidget* parent)
    : ShareView(frame, databasePath, QString::fromLatin1(kBackgroundImage), parent), m_store(databasePath)
{
    setup.applyTo(*this);
    // initProperty: no keyboard at first, level 1, nothing chosen.
    setNeedInitialKeyboardOpen(false);
    // The widgets must exist before databaseCheck and loadFromDatabase, which set the login
    // button's text and the privacy buttons' state.
    createUI();
    databaseCheck();
    loadFromDatabase();
}

Flickr::~Flickr() = default;

// ---- Creation -------------------------------------------------------------------------

void Flickr::createUI()
{
    // y carries the running vertical offset down the form, starting just under the top bar.
    int y = kTopBarHeight + 10;
    makeFormCaption("FLICKR_TITLE", QRect(kLeft, y, kCaptionWidth, 30), this);
    m_titleField = makeFormField(QRect(kFieldLeft, y, kFieldWidth, 30), this);
    m_titleField->setPlaceholderText(localized("FLICKR_INPUT_TITLE"));
    // A 30-point field plus an 8-point gap.
    y += 38;
    makeFormCaption("FLICKR_DESCRIPTION", QRect(kLeft, y, kCaptionWidth, 30), this);
    m_descriptionField = makeFormField(QRect(kFieldLeft, y, kFieldWidth, 30), this);
    m_descriptionField->setText(QString::fromLatin1(services::kFlickrDefaultDescription));
    // Past the limit only replacing what is there is accepted.
    m_descriptionField->setMaxLength(kDescriptionLimit);
    // The caption is read from its start.
    m_descriptionField->setCursorPosition(0);
    // Return in either field drops focus from both fields.
    for (QLineEdit* field : {m_titleField, m_descriptionField})
        QObject::connect(field, &QLineEdit::returnPressed, this, [this] { showKeyboard(false); });
    y += 44;

    // The three choice rows: caption, the chosen names, the arrow that opens the picker.
    struct ChoiceRow {
        const char* caption;
        platform::Label** label;
        platform::ImageButton** button;
        void (Flickr::*action)();
    };
    // Each entry binds a row to the members it fills and the slot it calls, so the loop below
    // builds all three rows the same way.
    const ChoiceRow rows[] = {
        {"FLICKR_SETS", &m_setField, &m_setsButton, &Flickr::clickedSetsButton},
        {"FLICKR_TAGS", &m_tagField, &m_tagsButton, &Flickr::clickedTagsButton},
        {"FLICKR_GROUPS", &m_groupField, &m_groupsButton, &Flickr::clickedGroupsButton},
    };
    const QPixmap arrow = platform::pixmapResource(QStringLiteral("pagearrowgrey.png"));
    for (const ChoiceRow& row : rows) {
        makeFormCaption(row.caption, QRect(kLeft, y, kCaptionWidth, kRowHeight), this);
        // The label leaves 28 points at the right for the arrow, giving 204 − 28 = 176 points of
        // text.
        auto* label = new platform::Label(QString(), QRect(kFieldLeft, y, kFieldWidth - 28, kRowHeight), this);
        label->setFontSize(13);
        label->setTextColor(QColor(30, 80, 160));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        *row.label = label;
        auto* button = new platform::ImageButton(this);
        button->setImage(arrow, platform::ImageButton::Normal);
        // The whole row answers, the arrow sits at its right end.
        button->setGeometry(kFieldLeft, y, kFieldWidth, kRowHeight);
        // A left inset of 204 − 24 = 180 pushes the arrow image into the last 24 points of the
        // row-wide button.
        button->setImageEdgeInsets(QMargins(kFieldWidth - 24, 0, 0, 0));
        // The member-function pointer is copied into the closure because the rows array is gone
        // once createUI returns.
        const auto action = row.action;
        button->setTouchUpInsideAction([this, action](platform::ImageButton*) { (this->*action)(); });
        *row.button = button;
        y += kRowHeight;
    }
    y += 8;

    makeFormCaption("FLICKR_PRIVACY_LEVEL", QRect(kLeft, y, 296, 24), this);
    y += 26;
    const QPixmap none = platform::pixmapResource(QStringLiteral("nonePublic.png"));
    const QPixmap check = platform::pixmapResource(QStringLiteral("checkPublic.png"));
    // Levels are 1-based: the label key is read at level − 1, and each button captures its own
    // level for clickedPrivacyLevel.
    for (int level = 1; level <= services::kFlickrPrivacyLevels; ++level) {
        auto* button = new platform::ImageButton(this);
        button->setImage(none, platform::ImageButton::Normal);
        button->setImage(check, platform::ImageButton::Selected);
        button->setAdjustsImageWhenHighlighted(false);
        // The button and its label form one row to tap.
        button->setGeometry(kLeft + 8, y, 280, kPrivacyRowHeight);
        // A right inset of 280 − 24 = 256 keeps the check image in the button's first 24 points,
        // and the label starts 32 points to the right of the button's left edge.
        button->setImageEdgeInsets(QMargins(0, 0, 280 - 24, 0));
        button->setTouchUpInsideAction([this, level](platform::ImageButton*) { clickedPrivacyLevel(level); });
        auto* label = new platform::Label(localized(kPrivacyLabelKeys[level - 1]),
                                          QRect(kLeft + 40, y, 240, kPrivacyRowHeight), this);
        label->setFontSize(13);
        label->setTextColor(QColor(40, 40, 44));
        // Filled in level order, so privacyButton(level) finds each button at index level − 1.
        m_privacyButtons[size_t(level - 1)] = button;
        y += kPrivacyRowHeight;
    }

    m_loginButton = new platform::ImageButton(this);
    m_loginButton->setBackgroundImage(platform::pixmapResource(QStringLiteral("accountButton.png")),
                                      platform::ImageButton::Normal);
    QFont font = m_loginButton->font();
    font.setPointSize(13);
    font.setBold(true);
    m_loginButton->setFont(font);
    m_loginButton->setTitleColor(Qt::white, platform::ImageButton::Normal);
    // Centred across the view, 12 points above the bottom edge: y = height − 36 − 12.
    m_loginButton->setGeometry((width() - 150) / 2, height() - 36 - 12, 150, 36);
    m_loginButton->setText(localized("LOG_IN"));
    m_loginButton->setTouchUpInsideAction([this](platform::ImageButton*) { logInOrOut(); });

    createLoginView();
}

void Flickr::createLoginView()
{
    // The panel is as large as the view and waits hidden just below it (y = height) until
    // slideLoginView moves it to y = 0.
    m_loginView = new QWidget(this);
    m_loginView->setGeometry(0, height(), width(), height());
    m_loginView->setAutoFillBackground(true);
    QPalette pal = m_loginView->palette();
    pal.setColor(QPalette::Window, QColor(40, 40, 44));
    m_loginView->setPalette(pal);
    m_loginView->hide();

    auto* close = new platform::ImageButton(m_loginView);
    close->setImage(platform::pixmapResource(QStringLiteral("contentClearButton.png")), platform::ImageButton::Normal);
    close->setGeometry(width() - 44, 0, 44, kLoginBarHeight);
    close->setTouchUpInsideAction([this](platform::ImageButton*) { closeLoginView(); });

    auto* hint =
        new platform::Label(localized("PUSH_AFTER_LOGIN"), QRect(12, height() - 116, width() - 24, 48), m_loginView);
    hint->setFontSize(13);
    hint->setTextColor(Qt::white);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);

    m_acceptButton = new platform::ImageButton(m_loginView);
    m_acceptButton->setRoundedRectStyle(true);
    m_acceptButton->setText(localized("ACCEPT_LOGIN"));
    m_acceptButton->setGeometry(16, height() - 60, 176, 44);
    // Accept finishes the login with the frob the approval page was opened for; it does not read
    // the page itself.
    m_acceptButton->setTouchUpInsideAction([this](platform::ImageButton*) { getToken(); });

    auto* cancel = new platform::ImageButton(m_loginView);
    cancel->setRoundedRectStyle(true);
    cancel->setText(localized("CANCEL_LOGIN"));
    cancel->setGeometry(204, height() - 60, 100, 44);
    cancel->setTouchUpInsideAction([this](platform::ImageButton*) { closeLoginView(); });
}

void Flickr::databaseCheck()
{
    // checkAuthentification: the stored token is checked with the service.
    const services::FlickrLoginRestore restore =
        services::restoreFlickrLogin(m_store, httpClient(), serviceConfig(), services::sharedCookieJar().get());
    // Any status other than Valid leaves the session empty, so the button keeps reading "LOG_IN";
    // an alert appears only when the restore supplies one.
    if (restore.status == services::FlickrTokenStatus::Valid)
        setLoggedIn(restore.session);
    else if (restore.alert)
        popupOutcomeAlert(*restore.alert);
}

void Flickr::loadFromDatabase()
{
    const std::optional<QString> stored =
        m_store.getFlickrStringFromDatabase(QString::fromLatin1(services::kFlickrPrivacyKey));
    m_privacy =
        services::flickrPrivacyFromStored(stored ? std::optional<std::string>(stored->toStdString()) : std::nullopt);
    // When buttonSelected is false, every privacy button is left unchecked, whatever level
    // m_privacy holds.
    selectPrivacyButton(m_privacy.buttonSelected ? std::optional<int>(m_privacy.level) : std::nullopt);
}

// ---- Fields and buttons ------------------------------------------------------------------

QString Flickr::setLabel() const
{
    return m_setField->text();
}

QString Flickr::tagLabel() const
{
    return m_tagField->text();
}

QString Flickr::groupLabel() const
{
    return m_groupField->text();
}

void Flickr::showKeyboard(bool show)
{
    // Only hiding does anything: a request to show returns at once, and hiding clears focus from
    // both fields.
    if (show)
        return;
    m_titleField->clearFocus();
    m_descriptionField->clearFocus();
}

void Flickr::mousePressEvent(QMouseEvent* event)
{
    // A touch beside the fields ends editing.
    showKeyboard(false);
    // Editing ends before the base class sees the press.
    ShareView::mousePressEvent(event);
}

void Flickr::keyPressEvent(QKeyEvent* event)
{
    // Esc is handled here only without modifiers: an open picker is closed first, then the login
    // panel; with neither open, Esc goes to ShareView like every other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_controlView) {
            closePanel(false);
            return;
        }
        if (m_loginView->isVisible()) {
            closeLoginView();
            return;
        }
    }
    ShareView::keyPressEvent(event);
}

void Flickr::sleepView(bool sleeping)
{
    ShareView::sleepView(sleeping);
    // Only these four buttons are disabled while the view sleeps; the privacy buttons and the text
    // fields stay live.
    for (platform::ImageButton* button : {m_loginButton, m_setsButton, m_tagsButton, m_groupsButton})
        button->setEnabled(!sleeping);
}

void Flickr::selectPrivacyButton(std::optional<int> level)
{
    // nullopt unchecks all five buttons; a level checks only its own button, so for example 3
    // selects button 3 and clears the rest.
    for (int i = 1; i <= services::kFlickrPrivacyLevels; ++i)
        privacyButton(i)->setSelected(level && *level == i);
}

void Flickr::clickedPrivacyLevel(int level)
{
    Q_ASSERT(level >= 1 && level <= services::kFlickrPrivacyLevels);
    // Marks the choice as made; sendTapped copies m_privacy into the request as it stands.
    m_privacy = {level, true};
    selectPrivacyButton(level);
}

// ---- Log in and out ------------------------------------------------------------------------

void Flickr::setLoggedIn(const services::FlickrSession& session)
{
    m_session = session;
    m_loginButton->setText(localized("LOG_OUT"));
}

void Flickr::setLoggedOut()
{
    // Logging out clears the session, the three labels and both id lists. m_setArray, m_tagArray
    // and m_groupDictionary keep their contents until the next fetch replaces them.
    m_session = {};
    m_loginButton->setText(localized("LOG_IN"));
    m_setField->clear();
    m_tagField->clear();
    m_groupField->clear();
    m_chosenSetIds.clear();
    m_chosenGroupIds.clear();
}

void Flickr::logInOrOut()
{
    if (isWorking())
        return;
    // With a token, the button logs out at once without asking.
    if (haveAccessToken()) {
        services::logOutFlickr(m_store, services::sharedCookieJar().get(), serviceConfig());
        // The approval page's own session goes too, or the next log-in would
        // be approved silently for the same account.
        platform::WebProfile* pages = m_webView ? m_webView->profile() : platform::WebProfile::serviceLogins();
        for (const services::ServiceHost host :
             {services::ServiceHost::FlickrUpload, services::ServiceHost::FlickrAuth})
            pages->deleteCookiesForHost(QString::fromStdString(services::hostOfUrl(serviceConfig().baseUrl(host))));
        setLoggedOut();
        return;
    }
    showKeyboard(false);
    // The panel slides in before the frob is requested, and slides back out if the start fails.
    slideLoginView(true);
    const services::FlickrLoginStart start = services::startFlickrLogin(httpClient(), serviceConfig());
    if (!start.outcome.completed) {
        popupOutcomeAlert(start.outcome);
        slideLoginView(false);
        return;
    }
    // Kept for getToken, which must exchange the same frob the approval page was opened with.
    m_strFrob = start.frob;
    // logInToFlickr: the approval page, asking for "write".
    m_webView->loadRequest(QUrl(QString::fromStdString(start.approvalUrl)));
}

void Flickr::getToken()
{
    const services::FlickrLoginFinish finish =
        services::finishFlickrLogin(m_strFrob, m_store, httpClient(), serviceConfig());
    // On failure the panel stays open, so the user can approve again and press Accept once more.
    if (!finish.outcome.completed) {
        popupOutcomeAlert(finish.outcome);
        return;
    }
    services::FlickrSession session = finish.session;
    // If the exchange returns no frob in the session, the frob the login started with is filled
    // in.
    if (session.frob.empty())
        session.frob = m_strFrob;
    setLoggedIn(session);
    slideLoginView(false);
}

void Flickr::closeLoginView()
{
    slideLoginView(false);
}

void Flickr::slideLoginView(bool in)
{
    if (in) {
        // The page is made on first use: the web engine starts only for a log-in.
        if (!m_webView) {
            m_webView = new platform::WebView(nullptr, m_loginView);
            m_webView->setGeometry(0, kLoginBarHeight, width(), height() - kLoginBarHeight - 124);
            m_webView->show();
        }
        // Every slide-in restarts from y = height, so a repeated call slides up again from below
        // instead of jumping.
        m_loginView->move(0, height());
        // The view keeps the keys, so that Esc reaches the panel.
        setFocus(Qt::OtherFocusReason);
        m_loginView->show();
        m_loginView->raise();
        slide(m_loginView, QPoint(0, 0), nullptr);
        return;
    }
    // Sliding out does nothing when the panel is already hidden; otherwise the panel is hidden
    // only after the slide ends, through a QPointer in case it has been destroyed by then.
    if (!m_loginView->isVisible())
        return;
    QPointer<QWidget> panel = m_loginView;
    slide(m_loginView, QPoint(0, height()), [panel] {
        if (panel)
            panel->hide();
    });
}

// ---- Upload ------------------------------------------------------------------------------

void Flickr::sendTapped()
{
    // A tap is ignored while the view is working.
    if (isWorking())
        return;
    if (!haveAccessToken()) {
        popupAlertView(QStringLiteral("WARNING"), QStringLiteral("WARNING_LOGIN_MSG"));
        return;
    }
    showKeyboard(false);
    // The worker gets copies of everything it sends, taken here.
    services::FlickrUploadRequest request;
    request.authToken = m_session.authToken;
    request.title = m_titleField->text().toStdString();
    request.description = m_descriptionField->text().toStdString();
    request.tags = tagLabel().toStdString();
    request.privacy = m_privacy;
    request.setIds = m_chosenSetIds;
    request.groupIds = m_chosenGroupIds;
    request.photo = photo();
    request.jpegQuality = jpegQuality();
    // An empty boundary leaves request.boundary as the request was built.
    if (!boundary().isEmpty())
        request.boundary = boundary().toStdString();

    // The closure captures its inputs by value and builds its own CredentialStore from the
    // database path instead of using m_store.
    uploadWithProgress([this, request = std::move(request), client = sharedHttpClient(), config = sharedServiceConfig(),
                        check = networkCheck(), path = databasePath()] {
        services::CredentialStore store(path);
        const services::FlickrUploadReport report = services::uploadToFlickr(request, *client, store, *config, check);
        // A refused set leaves the upload done: its alert, and the view still closes.
        if (report.setAlert)
            popupOutcomeAlert(*report.setAlert);
        // This outcome is what uploadWithProgress receives; the set alert above does not change
        // it.
        return report.outcome;
    });
}

// ---- Lists and pickers -----------------------------------------------------------------------

void Flickr::clickedSetsButton()
{
    // Each closure captures the session by value when the row is tapped, so a log-out during the
    // fetch does not change what the fetch asks with.
    fetchList([client = sharedHttpClient(), config = sharedServiceConfig(), session = m_session] {
        return FetchedList(services::fetchFlickrSets(*client, *config, session));
    });
}

void Flickr::clickedTagsButton()
{
    fetchList([client = sharedHttpClient(), config = sharedServiceConfig(), session = m_session] {
        return FetchedList(services::fetchFlickrTags(*client, *config, session));
    });
}

void Flickr::clickedGroupsButton()
{
    fetchList([client = sharedHttpClient(), config = sharedServiceConfig(), session = m_session] {
        return FetchedList(services::fetchFlickrGroups(*client, *config, session));
    });
}

void Flickr::fetchList(std::function<FetchedList()> fetch)
{
    // Only one fetch runs at a time, and none starts while a picker is on screen.
    if (isWorking() || m_controlView)
        return;
    showKeyboard(false);
    if (!haveAccessToken()) {
        popupAlertView(QStringLiteral("WARNING"), QStringLiteral("WARNING_LOGIN_MSG"));
        return;
    }
    // The list is fetched behind the display, not on the main thread: the
    // screen stays drawn while the service takes its time, and the picker
    // opens once the display has gone.
    QPointer<Flickr> self(this);
    runWithProgress([this, self, fetch = std::move(fetch)] {
        // If attachIndicatorAndWait returns false, the fetch is skipped and nothing is queued, so
        // no picker opens.
        if (!attachIndicatorAndWait())
            return;
        FetchedList list = fetch();
        // The result is handed back to the main thread; self is null if the view was destroyed
        // meanwhile, and then the list is dropped.
        platform::performOnMainThread([self, list = std::move(list)]() mutable {
            if (self)
                self->m_pendingList = std::move(list);
        });
    });
    // The label is set only when a display exists.
    if (platform::ProgressHud* progress = progressDisplay())
        progress->setLabelText(localized("LOAD_ING"));
}

void Flickr::hudWasHidden()
{
    ShareView::hudWasHidden();
    // The list is moved out and reset before it is opened, so a later hiding of the display cannot
    // open the same picker twice.
    if (!m_pendingList)
        return;
    FetchedList list = std::move(*m_pendingList);
    m_pendingList.reset();
    openList(std::move(list));
}

void Flickr::openList(FetchedList list)
{
    // One generic visitor serves all three list types: a failed fetch shows its alert and opens
    // nothing; otherwise if constexpr picks the picker, and the last branch handles
    // FlickrGroupList.
    std::visit(
        [this](auto& fetched) {
            using List = std::decay_t<decltype(fetched)>;
            if (!fetched.outcome.completed) {
                popupOutcomeAlert(fetched.outcome);
                return;
            }
            if constexpr (std::is_same_v<List, services::FlickrSetList>) {
                m_setArray = fetched.sets;
                auto* picker = new FlickrPhotoSetController(sharedHttpClient(), this);
                picker->initData(m_setArray, serviceConfig());
                openPanel(picker, m_setField);
            } else if constexpr (std::is_same_v<List, services::FlickrTagList>) {
                m_tagArray = fetched.tags;
                auto* picker = new FlickrTagController(this);
                picker->initData(m_tagArray);
                openPanel(picker, m_tagField);
            } else {
                // The group map is kept on the view, while the picker receives the list itself.
                m_groupDictionary = fetched.groupMap;
                auto* picker = new FlickrGroupController(sharedHttpClient(), this);
                picker->initData(fetched.groups, serviceConfig());
                openPanel(picker, m_groupField);
            }
        },
        list);
}

void Flickr::openPanel(FlickrPickerPanel* panel, platform::Label* label)
{
    // The panel becomes m_controlView at once, so fetchList and Esc see it while it is still
    // sliding in.
    m_controlView = panel;
    m_controlLabel = label;
    panel->setCancelHandler([this] { closePanel(false); });
    panel->setDoneHandler([this] { closePanel(true); });
    // The panel starts just off the right edge (x = width) and slides to x = 0.
    panel->move(width(), 0);
    panel->show();
    panel->raise();
    setFocus(Qt::OtherFocusReason);
    // The view's buttons rest while the panel slides in.
    sleepView(true);
    QPointer<FlickrPickerPanel> guard(panel);
    QPointer<Flickr> self(this);
    // After the slide the view wakes up and the picker fills its list; each step is skipped if its
    // object is gone.
    slide(panel, QPoint(0, 0), [self, guard] {
        if (self)
            self->sleepView(false);
        if (guard)
            guard->setDataList();
    });
}

void Flickr::closePanel(bool done)
{
    FlickrPickerPanel* panel = m_controlView;
    // Does nothing when no panel is open or its isCalled is false.
    if (!panel || !panel->isCalled())
        return; // still sliding in, or already leaving
    if (done && m_controlLabel) {
        // Done writes the chosen names, joined, into the row's label; tags stop there.
        m_controlLabel->setText(QString::fromStdString(services::flickrJoinChoice(panel->getSelectedCellsText())));
        if (auto* picker = dynamic_cast<FlickrThumbnailPicker*>(panel))
            (m_controlLabel == m_setField ? m_chosenSetIds : m_chosenGroupIds) = picker->getSelectedIds();
    }
    // The members and handlers are cleared before the slide out, so a second Done or Esc finds no
    // panel and the rows can open a new picker at once.
    m_controlView = nullptr;
    m_controlLabel = nullptr;
    panel->setCancelHandler(nullptr);
    panel->setDoneHandler(nullptr);
    QPointer<FlickrPickerPanel> guard(panel);
    // The panel is deleted only after it has slid off to x = width.
    slide(panel, QPoint(width(), 0), [guard] {
        if (guard)
            guard->deleteLater();
    });
}
