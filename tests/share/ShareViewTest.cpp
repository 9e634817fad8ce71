/*
 * Tests a share view's upload flow through a stub subclass whose upload work each test supplies,
 * checking the buttons, the progress display, the alerts and what the delegate is told. ProbeView
 * sends its settable upload through the base class's progress wrapper, and lets a test run any
 * step as worker work once the display is attached. RecordingDelegate keeps every finished report
 * in order. Gate holds a worker until the test releases it, so a test can inspect the view
 * mid-upload. Each test gets a fresh fixture that shows the view and dismisses leftover alerts at
 * teardown; network tests point the view at a local HTTP server through a settings file in a
 * temporary directory.
 */
#include "share/ShareView.h"

#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/ProgressHud.h"
#include "platform/StringTable.h"
#include "share/services/ServiceConfig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace {

// Upper bound in milliseconds for every qWaitFor poll, so a hung worker fails the test instead of
// blocking it forever.
constexpr int kWaitMs = 20000;

// Looks keys up in the same string table as the view, so expectations compare localized text
// rather than raw keys.
QString text(const char* key)
{
    return platform::localizedString(QString::fromLatin1(key));
}

// A service view reduced to the shell: its work is whatever the test gives.
class ProbeView : public ShareView {
public:
    ProbeView()
        : ShareView(QRect(0, 0, kWidth, kHeight), QStringLiteral("store.sqlite"), QStringLiteral("bgtwitter.png"))
    {
        // A short pause keeps the indicator's timed stages quick; tests that need the display
        // visible for longer raise it.
        setIndicatorPause(std::chrono::milliseconds(50));
    }

    // The send button still goes through the base class's progress handling, so only the work
    // itself is replaced.
    void sendTapped() override { uploadWithProgress(upload); }
    // A work method that has the display attached, then does step.
    void run(std::function<void(ProbeView&)> step)
    {
        runWithProgress([this, step] {
            // The step runs only if attaching the indicator succeeded, so a step can read
            // progressDisplay and expect a display.
            if (attachIndicatorAndWait())
                step(*this);
        });
    }
    using ShareView::selectIndicator;

    // Defaults to success, so a test that only taps send gets a completed upload.
    std::function<services::ShareOutcome()> upload = [] { return services::ShareOutcome::success(); };
};

struct RecordingDelegate : ShareViewDelegate {
    // Appends in call order, so a test checks both how many reports came and which; an empty
    // vector means the delegate was never told.
    void shareViewFinished(ShareView*, bool finished) override { reports.push_back(finished); }
    std::vector<bool> reports;
};

// A gate a worker waits at until the test opens it.
class Gate {
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate form returns at once if the gate is already open and ignores spurious
        // wakeups.
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // The flag is set under the lock and the notify follows the unlock, so a waiter
            // checking the flag cannot miss the change.
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class ShareViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::bypassProxies();
        m_view.setDelegate(&m_delegate);
        m_view.show();
    }
    void TearDown() override
    {
        // Closing leftover alerts keeps one test's alert from being counted by the next test's
        // onlyAlert.
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
    }

    // The view's network check and requests go to base (the network-check
    // host included).
    void pointAt(const std::string& base)
    {
        // The settings file lives in the temporary directory, so the host entry never reaches the
        // user's real settings; a fresh ServiceConfig built from it replaces the view's.
        QSettings settings(m_dir.filePath(QStringLiteral("hosts.ini")), QSettings::IniFormat);
        settings.setValue(services::ServiceConfig::settingsKey(services::ServiceHost::NetworkCheck),
                          QString::fromStdString(base));
        m_view.setServiceConfig(std::make_shared<services::ServiceConfig>(settings));
    }
    void waitUntilIdle()
    {
        // An assertion failing here returns only from this helper, not from the calling test.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view.isWorking(); }, kWaitMs));
    }
    platform::AlertView* onlyAlert()
    {
        const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
        // Returns null for no alert and for more than one, so a stray extra alert fails a check
        // just as a missing one does.
        return alerts.size() == 1 ? alerts.first() : nullptr;
    }
    void expectButtonsEnabled(bool enabled)
    {
        EXPECT_EQ(m_view.closeButton()->isEnabled(), enabled);
        EXPECT_EQ(m_view.sendButton()->isEnabled(), enabled);
    }

    QTemporaryDir m_dir;
    RecordingDelegate m_delegate;
    ProbeView m_view;
};

TEST_F(ShareViewTest, StartsWithTheSharedDefaultsAndItsTwoButtons)
{
    EXPECT_FLOAT_EQ(m_view.jpegQuality(), 0.95f);
    EXPECT_FALSE(m_view.needInitialKeyboardOpen());
    EXPECT_EQ(m_view.databasePath(), QStringLiteral("store.sqlite"));
    EXPECT_EQ(m_view.size(), QSize(320, 480));
    for (platform::ImageButton* button : {m_view.closeButton(), m_view.sendButton()}) {
        EXPECT_LE(button->geometry().bottom(), ShareView::kTopBarHeight);
        EXPECT_TRUE(button->isEnabled());
    }
    EXPECT_LT(m_view.closeButton()->x(), m_view.sendButton()->x());
    EXPECT_EQ(m_view.sendButton()->text(), text("SEND"));
    EXPECT_FALSE(m_view.isWorking());
}

TEST_F(ShareViewTest, ClosingWithNothingRunningReportsNotFinishedAndSendsNothing)
{
    testsupport::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    pointAt(server.baseUrl());
    // With nothing running, close sends exactly one false report and no request reaches the
    // server.
    QTest::mouseClick(m_view.closeButton(), Qt::LeftButton);
    EXPECT_EQ(m_delegate.reports, std::vector<bool>{false});
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(m_view.isWorking());
}

TEST_F(ShareViewTest, ACompletedUploadShowsTheCheckMarkThenReportsFinishedOnceTheDisplayHasGone)
{
    Gate gate;
    // The upload blocks at the gate, so the checks below see the view while the work is still
    // running.
    m_view.upload = [&gate] {
        gate.wait();
        return services::ShareOutcome::success();
    };
    // Long enough for the display to have faded in fully for the picture.
    m_view.setIndicatorPause(std::chrono::milliseconds(1500));
    QTest::mouseClick(m_view.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(m_view.isWorking());
    platform::ProgressHud* hud = m_view.progressDisplay();
    EXPECT_EQ(hud->labelText(), text("UPLOAD_ING"));
    EXPECT_TRUE(hud->isShowing());
    expectButtonsEnabled(false);
    // Neither button works while the upload runs, nor does a second send.
    m_view.cancelUpload();
    m_view.sendTapped();
    EXPECT_TRUE(m_delegate.reports.empty());
    // An unchanged display pointer shows the second send started no new display.
    EXPECT_EQ(m_view.progressDisplay(), hud);

    // Once the gate opens, the upload returns success and the display switches to its custom-view
    // mark.
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hud->hudMode() == platform::ProgressHud::HudMode::CustomView; }, kWaitMs));
    EXPECT_EQ(hud->labelText(), text("UPLOAD_COMPLETE"));
    EXPECT_TRUE(m_view.uploadComplete());
    EXPECT_TRUE(m_delegate.reports.empty()) << "the view waits for the display to go";
    // Half a second into the 1500 ms pause the display is still up for the screenshot.
    QTest::qWait(500);
    const QImage shot(testsupport::saveScreenshot(&m_view, QStringLiteral("share-view-complete")));
    ASSERT_FALSE(shot.isNull());
    // The display's box is darker than the background beside it.
    const QRect box = hud->boxRect();
    // Maps view coordinates to screenshot pixels: a 640-pixel-wide shot of the 320-wide view gives
    // 2, so a box left edge at 100 samples pixel 212 inside and 180 beside it.
    const qreal scale = qreal(shot.width()) / m_view.width();
    const int inside = qGray(shot.pixel(int((box.left() + 6) * scale), int((box.top() + 6) * scale)));
    const int beside = qGray(shot.pixel(int((box.left() - 10) * scale), int((box.top() + 6) * scale)));
    // The box must be at least 31 gray levels darker than the background beside it.
    EXPECT_LT(inside + 30, beside);

    // Only after the pause does the work end and the delegate get its single true report.
    waitUntilIdle();
    EXPECT_EQ(m_delegate.reports, std::vector<bool>{true});
    expectButtonsEnabled(true);
    EXPECT_EQ(onlyAlert(), nullptr);
}

TEST_F(ShareViewTest, AFailedUploadShowsItsAlertAndLeavesTheViewOpenAndUsable)
{
    // The alert outcome carries a title key, a message key and detail text, which the message
    // below joins as localized message then detail.
    m_view.upload = [] { return services::ShareOutcome::alert("ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG", "Over quota"); };
    QTest::mouseClick(m_view.sendButton(), Qt::LeftButton);
    waitUntilIdle();
    // A failure removes the display and re-enables the buttons without telling the delegate, so
    // the user can retry.
    EXPECT_EQ(m_view.progressDisplay(), nullptr);
    expectButtonsEnabled(true);
    EXPECT_TRUE(m_delegate.reports.empty());
    EXPECT_FALSE(m_view.uploadComplete());
    ASSERT_TRUE(QTest::qWaitFor([this] { return onlyAlert() != nullptr; }, kWaitMs));
    platform::AlertView* alert = onlyAlert();
    EXPECT_EQ(alert->title(), text("ERROR_FAIL"));
    EXPECT_TRUE(alert->message().startsWith(text("ERROR_UPLOAD_FAIL_MSG")));
    EXPECT_TRUE(alert->message().endsWith(QStringLiteral("Over quota")));
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), text("OK"));
    alert->dismissWithClickedButtonIndex(0);

    // Another attempt goes through.
    m_view.upload = [] { return services::ShareOutcome::success(); };
    QTest::mouseClick(m_view.sendButton(), Qt::LeftButton);
    waitUntilIdle();
    EXPECT_EQ(m_delegate.reports, std::vector<bool>{true});
}

TEST_F(ShareViewTest, TheSharedAlertsComeFromTheWorkerWithTheirKeys)
{
    struct Case {
        ShareAlert alert;
        const char* titleKey;
        const char* messageKey;
    };
    const Case cases[] = {
        {ShareAlert::NetworkCheckFailed, "ERROR_INTERNET_CONNECTION_CHECK_TITLE",
         "ERROR_INTERNET_CONNECTION_CHECK_MSG"},
        {ShareAlert::LoginMissing, "WARNING", "WARNING_LOGIN_MSG"},
        {ShareAlert::NoPhoto, "ERROR", "NO_PHOTO_MSG"},
        {ShareAlert::Offline, "ERROR", "ERROR_INTERNET_CONNECTION_OFFLINE_MSG"},
        {ShareAlert::UploadFailed, "ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG"},
        {ShareAlert::LoginRejected, "ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messageKey);
        // The alert is raised from inside the worker step, and the test then waits for it on the
        // UI side.
        m_view.run([&c](ProbeView& view) { view.popupAlert(c.alert); });
        waitUntilIdle();
        ASSERT_TRUE(QTest::qWaitFor([this] { return onlyAlert() != nullptr; }, kWaitMs));
        platform::AlertView* alert = onlyAlert();
        EXPECT_EQ(alert->title(), text(c.titleKey));
        EXPECT_EQ(alert->message(), text(c.messageKey));
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), text("OK"));
        alert->dismissWithClickedButtonIndex(0);
        // Raising an alert alone never reports to the delegate.
        EXPECT_TRUE(m_delegate.reports.empty());
    }
}

TEST_F(ShareViewTest, SelectIndicatorShowsTheMarkAndLabelOfEachCode)
{
    struct Case {
        int code;
        const char* labelKey;
        bool completed;
        bool marked; // custom-view mode (the check or error mark)
    };
    // Only 200 completes; 400 and 403 show a mark with their own labels; 500 keeps the spinner and
    // the uploading label.
    const Case cases[] = {
        {200, "UPLOAD_COMPLETE", true, true},
        {400, "ERROR_FAIL", false, true},
        {403, "ERROR_LOGIN_ERROR_TITLE", false, true},
        {500, "UPLOAD_ING", false, false},
    };
    // A longer pause gives the mode poll below time to run before the display goes.
    m_view.setIndicatorPause(std::chrono::milliseconds(400));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_delegate.reports.clear();
        // The label and completion flag are read on the worker right after selectIndicator,
        // because the display may be gone before the test thread looks.
        std::promise<std::pair<QString, bool>> seen;
        std::future<std::pair<QString, bool>> result = seen.get_future();
        m_view.run([&](ProbeView& view) {
            view.selectIndicator(c.code);
            seen.set_value({view.progressDisplay()->labelText(), view.uploadComplete()});
        });
        // QPointer becomes null if the display is destroyed, so later checks never touch a deleted
        // object.
        QPointer<platform::ProgressHud> hud = m_view.progressDisplay();
        ASSERT_NE(hud, nullptr);
        if (c.marked) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return hud && hud->hudMode() == platform::ProgressHud::HudMode::CustomView; }, kWaitMs));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kWaitMs));
        const auto [label, completed] = result.get();
        EXPECT_EQ(label, text(c.labelKey));
        EXPECT_EQ(completed, c.completed);
        if (!c.marked && hud) {
            EXPECT_EQ(hud->hudMode(), platform::ProgressHud::HudMode::Indeterminate);
        }
        waitUntilIdle();
        // Only the completed case ends with a true report; the others leave the delegate untold.
        EXPECT_EQ(m_delegate.reports, c.completed ? std::vector<bool>{true} : std::vector<bool>{});
        expectButtonsEnabled(true);
    }
}

TEST_F(ShareViewTest, TheNetworkCheckAsksTheConfiguredHostOrTheSeam)
{
    testsupport::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    pointAt(server.baseUrl());
    // One HEAD request reaches the configured host.
    EXPECT_TRUE(m_view.getInternetConnectionState());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest().method, "HEAD");

    // After stop the same address refuses connections, so the check reports false.
    const std::string closed = server.baseUrl();
    server.stop();
    pointAt(closed);
    EXPECT_FALSE(m_view.getInternetConnectionState());

    // The seam answers without any request; once cleared, the check again reports false against
    // the stopped server.
    m_view.setNetworkCheck([] { return true; });
    EXPECT_TRUE(m_view.getInternetConnectionState());
    m_view.setNetworkCheck(nullptr);
    EXPECT_FALSE(m_view.networkCheck()());
}

TEST_F(ShareViewTest, RequestsEndAtTheViewsTimeOut)
{
    Gate release;
    testsupport::LocalHttpServer server([&release](const testsupport::RecordedRequest&) {
        // The handler holds its reply until the gate opens, so the client's timeout always fires
        // first.
        release.wait();
        return testsupport::Reply{200, "late"};
    });
    ASSERT_TRUE(server.start());
    m_view.setRequestTimeout(std::chrono::milliseconds(300));
    services::HttpRequest request;
    request.url = server.url("/upload");
    const services::HttpResponse response = m_view.sharedHttpClient()->send(request);
    // Opening the gate after send returns lets the handler finish so the server can shut down.
    release.open();
    EXPECT_EQ(response.error.code, services::url_error::kTimedOut);
}

} // namespace
