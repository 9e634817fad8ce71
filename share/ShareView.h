// The base of the online services' views: a full-screen 320 x 480-point view
// that the share dispatcher slides over the effect screen with the finished
// photo. It lets the user log in, type a caption and upload, and then tells
// its delegate (the dispatcher) that it is done.
//
// What every service view shares lives here once:
// - the background image, and the close and send buttons in the 65-point
//   top bar (the send button titled "SEND");
// - the photo, its JPEG quality (0.95) and the multipart boundary;
// - the network check, through the view's HTTP client and service
//   configuration (tests point both at 127.0.0.1, or replace the check);
// - the progress display that covers an operation: created per operation,
//   its work run on the display's worker thread, with a condition lock on
//   which the worker waits until the display is attached, the check mark
//   ("UPLOAD_COMPLETE") or the error mark held for a pause (2 seconds), the
//   buttons disabled while it works and enabled again once it has gone;
// - the alerts, each with the single button "OK";
// - closing: the close button reports finished = false, a completed upload
//   finished = true once its display has gone.
//
// Threads: everything here belongs to the main thread except the calls
// marked "worker", which the work method makes and which hand every change
// of the screen to the main thread. The work method gets copies of the
// fields it needs, taken on the main thread before it starts; it never
// reads a widget.
#pragma once

#include "platform/Image.h"
#include "share/services/HttpClient.h"
#include "share/services/ShareOutcome.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QLineEdit;

namespace platform {
class ImageButton;
class Label;
class ProgressHud;
} // namespace platform
namespace services {
class ServiceConfig;
}

class ShareView;

// The dispatcher's side of a service view.
class ShareViewDelegate {
public:
    virtual ~ShareViewDelegate() = default;
    // shareView:finished: — finished is true after a completed upload, false
    // when the user closed the view. The delegate may delete the view, but
    // only later (deleteLater), never inside this call.
    virtual void shareViewFinished(ShareView* view, bool finished) = 0;
};

// A lock with an integer condition (0: the progress display is not attached
// yet, 1: it is). The worker waits for a condition; the main thread sets it.
// abort() releases every waiter for good, so that a view going away never
// leaves its worker waiting.
class ConditionLock {
public:
    explicit ConditionLock(int condition = 0) : m_condition(condition) {}
    int condition() const;
    void setCondition(int condition);
    // Blocks until the condition is reached (true) or the lock was aborted
    // (false).
    bool waitForCondition(int condition);
    // Sleeps for the duration unless aborted first; false when aborted.
    bool sleepFor(std::chrono::milliseconds duration);
    void abort();
    bool aborted() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_condition;
    bool m_bAborted = false;
};

// The alerts the services share (title key / message key, button "OK").
enum class ShareAlert {
    NetworkCheckFailed, // "ERROR_INTERNET_CONNECTION_CHECK_TITLE" / "ERROR_INTERNET_CONNECTION_CHECK_MSG"
    LoginMissing,       // "WARNING" / "WARNING_LOGIN_MSG"
    NoPhoto,            // "ERROR" / "NO_PHOTO_MSG"
    Offline,            // "ERROR" / "ERROR_INTERNET_CONNECTION_OFFLINE_MSG" (transport error -1009)
    UploadFailed,       // "ERROR_FAIL" / "ERROR_UPLOAD_FAIL_MSG" (other transport errors, a rejected upload)
    LoginRejected,      // "ERROR_LOGIN_ERROR_TITLE" / "ERROR_LOGIN_ERROR_MSG"
};
services::ShareOutcome shareAlertOutcome(ShareAlert alert);

class ShareView : public QWidget {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 480;
    static constexpr int kTopBarHeight = 65;
    static constexpr float kDefaultJpegQuality = 0.95f;
    // How long the check mark or the error mark stays before the display goes.
    static constexpr std::chrono::milliseconds kIndicatorPause{2000};

    // Button titles, alert titles and messages are string keys.
    static constexpr char kUploadingKey[] = "UPLOAD_ING";
    static constexpr char kUploadCompleteKey[] = "UPLOAD_COMPLETE";

    // initWithFrame:withDatabase: — databasePath is the credential store
    // ("upload.sqlite"); backgroundImage the view's own picture.
    ShareView(const QRect& frame, const QString& databasePath, const QString& backgroundImage,
              QWidget* parent = nullptr);
    ~ShareView() override;

    void setDelegate(ShareViewDelegate* delegate) { m_delegate = delegate; }
    ShareViewDelegate* delegate() const { return m_delegate; }
    void setPhoto(const platform::Image& photo) { m_photo = photo; }
    const platform::Image& photo() const { return m_photo; }
    void setBoundary(const QString& boundary) { m_boundary = boundary; }
    const QString& boundary() const { return m_boundary; }
    void setJpegQuality(float quality) { m_jpegQuality = quality; }
    float jpegQuality() const { return m_jpegQuality; }
    const QString& databasePath() const { return m_databasePath; }

    // Whether the view wants its first text field focused once it is on
    // screen.
    bool needInitialKeyboardOpen() const { return m_bNeedInitialKeyboardOpen; }
    // showKeyboard: — on a desktop "the keyboard" is text focus: true focuses
    // the view's first text field, false takes focus from all of them. The
    // base has no text field and does nothing.
    virtual void showKeyboard(bool show);

    // ---- The network and its seams -----------------------------------------
    // The client and configuration every request of the view goes through;
    // by default the libcurl client and the user defaults' hosts.
    void setHttpClient(std::shared_ptr<services::HttpClient> client);
    void setServiceConfig(std::shared_ptr<const services::ServiceConfig> config);
    // Requests as the view sends them: through the client, with their
    // time-out cut to the one set by setRequestTimeout. Worker or main.
    services::HttpClient& httpClient();
    const services::ServiceConfig& serviceConfig() const;
    // Cuts every request's time-out to this (zero: as each request asks,
    // 30 seconds for the services).
    void setRequestTimeout(std::chrono::milliseconds timeout);
    // Replaces the network check (null: the real one).
    void setNetworkCheck(std::function<bool()> check);
    // getInternetConnectionState — can the network-check host be reached?
    // Blocks for up to the check's time-out; worker or main.
    bool getInternetConnectionState();
    // The same three for a worker to keep: they stay valid after the view
    // has gone.
    std::shared_ptr<services::HttpClient> sharedHttpClient() const;
    std::shared_ptr<const services::ServiceConfig> sharedServiceConfig() const { return m_config; }
    std::function<bool()> networkCheck() const;

    // How long the marks stay (tests make it short).
    void setIndicatorPause(std::chrono::milliseconds pause) { m_indicatorPause = pause; }

    // ---- Actions ------------------------------------------------------------
    // cancelUpload: — the close button: hides the keyboard and reports
    // finished = false.
    void cancelUpload();
    // uploadCompleted — reports finished = true.
    void uploadCompleted();
    // The send button's action.
    virtual void sendTapped() {}

    // ---- The progress display -----------------------------------------------
    // An operation is running (its display exists).
    bool isWorking() const;
    platform::ProgressHud* progressDisplay() const;
    platform::ImageButton* closeButton() const { return m_closeButton; }
    platform::ImageButton* sendButton() const { return m_sendButton; }
    // A completed upload is waiting for its display to go.
    bool uploadComplete() const { return m_bCompletedUpload.load(); }

    // popupAlertView:withMessage:withButton: — an alert of string keys over
    // the view; does nothing when dismissed. Worker or main.
    void popupAlertView(const QString& titleKey, const QString& messageKey, const QString& buttonKey = "OK");
    // The alert of a failed outcome (with the service's own words, when it
    // gave any, under the message); nothing for a completed one. Worker or
    // main.
    void popupOutcomeAlert(const services::ShareOutcome& outcome);
    // One of the shared alerts. Worker or main.
    void popupAlert(ShareAlert alert) { popupOutcomeAlert(shareAlertOutcome(alert)); }

protected:
    void setNeedInitialKeyboardOpen(bool on) { m_bNeedInitialKeyboardOpen = on; }
    // The form of the Flickr and Picasa views: a bold caption left of its
    // field, and a white rounded text field, both at 13 points.
    static platform::Label* makeFormCaption(const char* key, const QRect& frame, QWidget* parent);
    static QLineEdit* makeFormField(const QRect& frame, QWidget* parent);
    // Draws button faded while it is disabled, so that a send the counter
    // refuses, or a button off while working, shows it.
    void fadeWhenDisabled(QWidget* button);

    // Runs work on the progress display's worker: disables the buttons
    // (sleepView), creates the display (initProgress) and shows it while work
    // runs. work must only use the calls marked "worker" and its own copies.
    // labelKey is the display's first label ("LOAD_ING" while a list is
    // fetched). Ignored while another operation runs.
    void runWithProgress(std::function<void()> work, const char* labelKey = kUploadingKey);
    // The usual upload: runWithProgress of a work method that has the
    // display attached and waits for it, runs work and ends with
    // finishWithOutcome of what it returns.
    void uploadWithProgress(std::function<services::ShareOutcome()> work);

    // Disables (sleeping) or enables the buttons an operation must not be
    // disturbed by; the base does the close and send buttons, a service adds
    // its own.
    virtual void sleepView(bool sleeping);

    // initProgress — the display for the next operation, labelled "UPLOAD_ING".
    void initProgress(const char* labelKey = kUploadingKey);
    // startIndicator: (worker) — has the display attached to the view and
    // then sets the lock's condition to 1.
    void startIndicator(ConditionLock& lock);
    // (worker) Attaches the display with the view's own lock and waits until
    // it is attached; false when the view is going away.
    bool attachIndicatorAndWait();
    // selectIndicator: (worker) — 200 the check mark, 400 "ERROR_FAIL" and
    // the error mark, 403 "ERROR_LOGIN_ERROR_TITLE" and the error mark; any
    // other code nothing.
    void selectIndicator(int code);
    // completedIndicator (worker) — marks the upload completed, shows
    // "checkmark.png" with "UPLOAD_COMPLETE", then waits the pause.
    void completedIndicator();
    // failedIndicator (worker) — shows "errormark.png" (the label stays),
    // then waits the pause.
    void failedIndicator();
    // (worker) The label of the display.
    void setIndicatorLabel(const QString& key);
    // (worker) A completed outcome is selectIndicator 200, a failed one its
    // alert.
    void finishWithOutcome(const services::ShareOutcome& outcome);
    // The view is going away: workers stop waiting.
    bool aborting() const { return m_lock.aborted(); }

    // hudWasHidden — the display has gone: the buttons come back, the
    // display is dropped, and a completed upload closes the view.
    virtual void hudWasHidden();

    void paintEvent(QPaintEvent* event) override;
    // Esc is the close button.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TimeoutHttpClient;
    void showCustomIndicator(const QString& imageName);
    void showAlert(const QString& title, const QString& message, const QString& button);

    ShareViewDelegate* m_delegate = nullptr;
    platform::Image m_photo;
    QString m_boundary;
    float m_jpegQuality = kDefaultJpegQuality;
    bool m_bNeedInitialKeyboardOpen = false;
    QString m_databasePath;
    QPixmap m_background;

    platform::ImageButton* m_closeButton = nullptr;
    platform::ImageButton* m_sendButton = nullptr;

    std::shared_ptr<services::HttpClient> m_client;
    std::shared_ptr<const services::ServiceConfig> m_config;
    std::shared_ptr<TimeoutHttpClient> m_timeoutClient;
    std::chrono::milliseconds m_requestTimeout{0};
    std::function<bool()> m_networkCheck;
    std::chrono::milliseconds m_indicatorPause = kIndicatorPause;

    QPointer<platform::ProgressHud> m_progress;
    ConditionLock m_lock;
    std::atomic<bool> m_bCompletedUpload{false};
};
