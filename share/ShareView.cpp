/*
 * Implements the base of the service views: a condition lock on which a worker waits for the main
 * thread, an HTTP client wrapper that caps each request's time-out, the mapping of the shared
 * alerts to outcomes, and the view's buttons, alerts and progress display. An operation goes
 * runWithProgress, then the display's worker; the work calls attachIndicatorAndWait, which posts
 * the showing of the display to the main thread and blocks until the condition turns 1. The
 * outcome then becomes the check mark or an alert. When the display hides, hudWasHidden enables
 * the buttons again, drops the display and reports a completed upload to the delegate. The
 * destructor aborts the lock first, so that no worker stays blocked.
 */
#include "share/ShareView.h"

#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/MainThread.h"
#include "platform/ProgressHud.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "share/services/NetworkCheck.h"
#include "share/services/ServiceConfig.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <cmath>
#include <utility>

// ---- ConditionLock ----------------------------------------------------------

int ConditionLock::condition() const
{
    // Read under the mutex because the main thread writes the condition while a worker may be
    // reading it.
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_condition;
}

void ConditionLock::setCondition(int condition)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The value is written under the mutex so that a waiter's predicate sees it; the
        // notification goes out after the mutex is released.
        m_condition = condition;
    }
    m_changed.notify_all();
}

bool ConditionLock::waitForCondition(int condition)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked again after every wake-up. An abort wins: when both hold, the
    // result is false.
    m_changed.wait(lock, [&] { return m_bAborted || m_condition == condition; });
    return !m_bAborted;
}

bool ConditionLock::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_for with a predicate keeps waiting until the deadline through setCondition
    // notifications. It returns true only if aborted, so the negation gives false on abort and
    // true after the full duration.
    return !m_changed.wait_for(lock, duration, [&] { return m_bAborted; });
}

void ConditionLock::abort()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Nothing resets the flag, so one abort releases every later wait and sleep as well.
        m_bAborted = true;
    }
    m_changed.notify_all();
}

bool ConditionLock::aborted() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bAborted;
}

// ---- The view's HTTP client ---------------------------------------------------

// Sends through the view's client with each request's time-out cut to the
// view's, so that a test of a silent server ends in a moment.
class ShareView::TimeoutHttpClient final : public services::HttpClient {
public:
    explicit TimeoutHttpClient(std::shared_ptr<services::HttpClient> inner) : m_inner(std::move(inner)) {}

    services::HttpResponse send(const services::HttpRequest& request) override
    {
        // The cap is loaded once, so a setTimeout racing on the main thread cannot change it
        // between the test and its use. Zero or less passes every request through unchanged.
        // Example: a 30000 ms request with a 500 ms cap goes out as a copy with 500 ms; a 200 ms
        // request goes out as it is.
        const std::chrono::milliseconds cap = m_timeout.load();
        if (cap.count() <= 0 || request.timeout <= cap)
            return m_inner->send(request);
        // A copy, so the caller's request keeps its own time-out.
        services::HttpRequest shortened = request;
        shortened.timeout = cap;
        return m_inner->send(shortened);
    }

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout.store(timeout); }

private:
    std::shared_ptr<services::HttpClient> m_inner;
    // Atomic because setTimeout runs on the main thread while a worker may be sending.
    std::atomic<std::chrono::milliseconds> m_timeout{std::chrono::milliseconds(0)};
};

services::ShareOutcome shareAlertOutcome(ShareAlert alert)
{
    switch (alert) {
    case ShareAlert::NetworkCheckFailed:
        return services::ShareOutcome::alert("ERROR_INTERNET_CONNECTION_CHECK_TITLE",
                                             "ERROR_INTERNET_CONNECTION_CHECK_MSG");
    case ShareAlert::LoginMissing: return services::ShareOutcome::alert("WARNING", "WARNING_LOGIN_MSG");
    case ShareAlert::NoPhoto: return services::ShareOutcome::alert("ERROR", "NO_PHOTO_MSG");
    case ShareAlert::Offline: return services::ShareOutcome::alert("ERROR", "ERROR_INTERNET_CONNECTION_OFFLINE_MSG");
    case ShareAlert::UploadFailed: return services::ShareOutcome::alert("ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG");
    case ShareAlert::LoginRejected:
        return services::ShareOutcome::alert("ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG");
    }
    // After a switch over every enumerator, this is reached only by a value outside the
    // enumeration.
    return services::ShareOutcome::alert("ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG");
}

// ---- ShareView ----------------------------------------------------------------

namespace {

constexpr int kButtonHeight = 30;
constexpr int kButtonMargin = 8;

QString text(const QString& key)
{
    return platform::localizedString(key);
}

} // namespace

ShareView::ShareView(const QRect& frame, const QString& databasePath, const QString& backgroundImage, QWidget* parent)
    : QWidget(parent),
      m_databasePath(databasePath),
      m_background(platform::pixmapResource(backgroundImage)),
      m_config(std::make_shared<services::ServiceConfig>())
{
    setGeometry(frame);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    // The libcurl client takes its CA bundle from the default configuration. Its wrapper starts
    // with a cap of 0, which passes requests through.
    services::CurlHttpClient::Options options;
    options.caBundlePath = m_config->caBundlePath();
    m_client = std::make_shared<services::CurlHttpClient>(options);
    m_timeoutClient = std::make_shared<TimeoutHttpClient>(m_client);

    // Centres the 30-point buttons in the 65-point top bar: (65 - 30) / 2 = 17 by integer
    // division.
    const int buttonTop = (kTopBarHeight - kButtonHeight) / 2;
    m_closeButton = new platform::ImageButton(this);
    m_closeButton->setImage(platform::pixmapResource(QStringLiteral("closeButton.png")), platform::ImageButton::Normal);
    m_closeButton->setGeometry(kButtonMargin, buttonTop, 40, kButtonHeight);
    m_closeButton->setTouchUpInsideAction([this](platform::ImageButton*) { cancelUpload(); });

    m_sendButton = new platform::ImageButton(this);
    m_sendButton->setBackgroundImage(platform::pixmapResource(QStringLiteral("sendButton.png")),
                                     platform::ImageButton::Normal);
    m_sendButton->setText(text(QStringLiteral("SEND")));
    QFont font = m_sendButton->font();
    font.setPointSize(12);
    font.setBold(true);
    m_sendButton->setFont(font);
    m_sendButton->setTitleColor(Qt::white, platform::ImageButton::Normal);
    // The arrow at the background's right end keeps the title to its left.
    m_sendButton->setTitleEdgeInsets(QMargins(0, 10, 18, 10));
    // width() already holds the frame's width here. For 320 points the send button starts at 320 -
    // 8 - 70 = 242.
    m_sendButton->setGeometry(width() - kButtonMargin - 70, buttonTop, 70, kButtonHeight);
    m_sendButton->setTouchUpInsideAction([this](platform::ImageButton*) { sendTapped(); });
    fadeWhenDisabled(m_closeButton);
    fadeWhenDisabled(m_sendButton);
}

void ShareView::fadeWhenDisabled(QWidget* button)
{
    // The effect is a child of the button and applies its 0.4 opacity only while enabled, that is,
    // only while the button is disabled.
    auto* fade = new QGraphicsOpacityEffect(button);
    fade->setOpacity(0.4);
    fade->setEnabled(!button->isEnabled());
    button->setGraphicsEffect(fade);
    button->installEventFilter(this);
}

bool ShareView::eventFilter(QObject* watched, QEvent* event)
{
    // EnabledChange comes after the state has changed, so isEnabled already gives the new state.
    // The event is never swallowed.
    if (event->type() == QEvent::EnabledChange) {
        auto* button = static_cast<QWidget*>(watched);
        if (QGraphicsEffect* fade = button->graphicsEffect())
            fade->setEnabled(!button->isEnabled());
    }
    return QWidget::eventFilter(watched, event);
}

ShareView::~ShareView()
{
    // A worker waiting for its display or holding a mark stops waiting; the
    // display (a child) then waits for the worker to return.
    m_lock.abort();
    // data() is null once the display has already gone, and deleting null does nothing.
    delete m_progress.data();
}

void ShareView::showKeyboard(bool) {}

bool ShareView::isWorking() const
{
    // The display exists from initProgress until hudWasHidden drops it.
    return !m_progress.isNull();
}

platform::ProgressHud* ShareView::progressDisplay() const
{
    return m_progress.data();
}

void ShareView::setHttpClient(std::shared_ptr<services::HttpClient> client)
{
    Q_ASSERT(client && !isWorking());
    m_client = std::move(client);
    // A new wrapper gets the timeout set earlier. A worker that took sharedHttpClient before this
    // call keeps the previous wrapper and client.
    m_timeoutClient = std::make_shared<TimeoutHttpClient>(m_client);
    m_timeoutClient->setTimeout(m_requestTimeout);
}

void ShareView::setServiceConfig(std::shared_ptr<const services::ServiceConfig> config)
{
    Q_ASSERT(config && !isWorking());
    m_config = std::move(config);
}

services::HttpClient& ShareView::httpClient()
{
    return *m_timeoutClient;
}

const services::ServiceConfig& ShareView::serviceConfig() const
{
    return *m_config;
}

void ShareView::setRequestTimeout(std::chrono::milliseconds timeout)
{
    // Stored so that setHttpClient can give the same cap to a replacement wrapper.
    m_requestTimeout = timeout;
    m_timeoutClient->setTimeout(timeout);
}

void ShareView::setNetworkCheck(std::function<bool()> check)
{
    m_networkCheck = std::move(check);
}

bool ShareView::getInternetConnectionState()
{
    return networkCheck()();
}

std::shared_ptr<services::HttpClient> ShareView::sharedHttpClient() const
{
    return m_timeoutClient;
}

std::function<bool()> ShareView::networkCheck() const
{
    if (m_networkCheck)
        return m_networkCheck;
    // The default check captures the wrapper and the configuration by shared pointer, so a worker
    // can keep calling it after the view is deleted.
    return [client = m_timeoutClient, config = m_config] { return services::isNetworkReachable(*client, *config); };
}

void ShareView::cancelUpload()
{
    if (isWorking())
        return; // the button is disabled meanwhile; a key press must not close either
    showKeyboard(false);
    // With no delegate the close reports nothing and the view stays.
    if (m_delegate)
        m_delegate->shareViewFinished(this, false);
}

void ShareView::uploadCompleted()
{
    if (m_delegate)
        m_delegate->shareViewFinished(this, true);
}

void ShareView::popupAlertView(const QString& titleKey, const QString& messageKey, const QString& buttonKey)
{
    showAlert(text(titleKey), text(messageKey), text(buttonKey));
}

void ShareView::popupOutcomeAlert(const services::ShareOutcome& outcome)
{
    // A completed outcome gets no alert.
    if (outcome.completed)
        return;
    QString message = text(QString::fromStdString(outcome.messageKey));
    if (!outcome.detail.empty())
        message += QStringLiteral("\n\n") + QString::fromStdString(outcome.detail);
    showAlert(text(QString::fromStdString(outcome.titleKey)), message, text(QStringLiteral("OK")));
}

void ShareView::showAlert(const QString& title, const QString& message, const QString& button)
{
    // self turns null if the view is deleted before the posted call runs on the main thread.
    QPointer<ShareView> self(this);
    platform::performOnMainThread(
        [self, title, message, button] {
            auto* alert = new platform::AlertView(title, message, button, {});
            alert->show(self);
        },
        false, this);
}

void ShareView::runWithProgress(std::function<void()> work, const char* labelKey)
{
    // A second operation, or one after the view began going away, is dropped silently.
    if (isWorking() || aborting())
        return;
    // The buttons go off before the display exists, so that neither can start or close anything in
    // between.
    sleepView(true);
    initProgress(labelKey);
    m_progress->showWhileExecuting(std::move(work), true);
}

void ShareView::uploadWithProgress(std::function<services::ShareOutcome()> work)
{
    runWithProgress([this, work = std::move(work)] {
        // On abort the work is never run and no outcome is shown.
        if (!attachIndicatorAndWait())
            return;
        finishWithOutcome(work());
    });
}

void ShareView::sleepView(bool sleeping)
{
    m_closeButton->setEnabled(!sleeping);
    m_sendButton->setEnabled(!sleeping);
}

void ShareView::initProgress(const char* labelKey)
{
    Q_ASSERT(!m_progress);
    // Both are reset per operation. The condition goes back to 0 so that the next
    // attachIndicatorAndWait blocks until this display is shown.
    m_bCompletedUpload = false;
    m_lock.setCondition(0);
    m_progress = new platform::ProgressHud(this);
    m_progress->setLabelText(text(QString::fromLatin1(labelKey)));
    // The display's hiding is the only path to hudWasHidden and so to completion.
    m_progress->setHudWasHidden([this](platform::ProgressHud*) { hudWasHidden(); });
}

void ShareView::startIndicator(ConditionLock& lock)
{
    // If the display is deleted before the posted call runs, it is not shown. The condition is
    // still set to 1 so that the worker wakes.
    QPointer<platform::ProgressHud> progress = m_progress;
    platform::performOnMainThread(
        [progress, &lock] {
            if (progress && !progress->isShowing())
                progress->show(true);
            lock.setCondition(1);
        },
        false, this);
}

bool ShareView::attachIndicatorAndWait()
{
    startIndicator(m_lock);
    return m_lock.waitForCondition(1);
}

void ShareView::selectIndicator(int code)
{
    // 200 marks completion; 400 and 403 set their label before the error mark; every other code
    // leaves the display as it is.
    switch (code) {
    case 200: completedIndicator(); break;
    case 400:
        setIndicatorLabel(QStringLiteral("ERROR_FAIL"));
        failedIndicator();
        break;
    case 403:
        setIndicatorLabel(QStringLiteral("ERROR_LOGIN_ERROR_TITLE"));
        failedIndicator();
        break;
    default: break;
    }
}

void ShareView::completedIndicator()
{
    // Set before the pause, so hudWasHidden reports finished = true once the display goes.
    m_bCompletedUpload = true;
    setIndicatorLabel(QString::fromLatin1(kUploadCompleteKey));
    showCustomIndicator(QStringLiteral("checkmark.png"));
    // An abort ends the pause early; the result is not needed.
    m_lock.sleepFor(m_indicatorPause);
}

void ShareView::failedIndicator()
{
    showCustomIndicator(QStringLiteral("errormark.png"));
    m_lock.sleepFor(m_indicatorPause);
}

void ShareView::setIndicatorLabel(const QString& key)
{
    // The display takes its label from any thread.
    if (platform::ProgressHud* progress = m_progress.data())
        progress->setLabelText(text(key));
}

void ShareView::showCustomIndicator(const QString& imageName)
{
    QPointer<platform::ProgressHud> progress = m_progress;
    platform::performOnMainThread(
        [progress, imageName] {
            if (!progress)
                return;
            auto* icon = new QLabel;
            const QPixmap pixmap = platform::pixmapResource(imageName);
            icon->setPixmap(pixmap);
            // With the image missing, the label is sized 37 x 37 points.
            const QSizeF size = pixmap.isNull() ? QSizeF(37, 37) : platform::pixmapPointSize(pixmap);
            icon->resize(int(std::lround(size.width())), int(std::lround(size.height())));
            progress->setCustomView(icon);
            progress->setHudMode(platform::ProgressHud::HudMode::CustomView);
        },
        false, this);
}

void ShareView::finishWithOutcome(const services::ShareOutcome& outcome)
{
    // Once the view is going away, neither the mark nor an alert is shown.
    if (aborting())
        return;
    if (outcome.completed)
        selectIndicator(200);
    else
        popupOutcomeAlert(outcome);
}

void ShareView::hudWasHidden()
{
    sleepView(false);
    if (m_progress) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // exchange clears the flag, so each completed upload is reported once. It comes last because
    // the delegate may schedule the view's deletion.
    if (m_bCompletedUpload.exchange(false))
        uploadCompleted();
}

void ShareView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // WA_OpaquePaintEvent leaves the whole rect to this method, so without a background it is
    // filled white.
    if (m_background.isNull())
        painter.fillRect(rect(), Qt::white);
    else
        painter.drawPixmap(rect(), m_background, QRectF(m_background.rect()));
}

void ShareView::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Esc closes; Esc with a modifier goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelUpload();
        return;
    }
    QWidget::keyPressEvent(event);
}

platform::Label* ShareView::makeFormCaption(const char* key, const QRect& frame, QWidget* parent)
{
    // Captions are looked up as string keys, bold 13-point dark grey, left-aligned and centred
    // vertically.
    auto* label = new platform::Label(platform::localizedString(QString::fromLatin1(key)), frame, parent);
    label->setFontSize(13, true);
    label->setTextColor(QColor(60, 60, 66));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit* ShareView::makeFormField(const QRect& frame, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setGeometry(frame);
    QFont font = field->font();
    font.setPointSize(13);
    field->setFont(font);
    // The style sheet fixes the field's look whatever the desktop theme.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid #b8bcc6;"
                                        " border-radius: 5px; padding: 0 5px; }"));
    return field;
}
