/*
 * Runs FacebookGraphDialog against one LocalHttpServer that acts as the Graph host by address and
 * as the web host under the name localhost. The hosts are written into a temporary INI file that
 * ServiceConfig reads. One test walks through redirects that carry a token, that lack expires_in,
 * or that carry an error, and checks that the delegate hears exactly one outcome and that the
 * login query is exact. The other test checks the dialog's placement, the pop animation's
 * keyframes, the drawn colours, and that closing cancels only once.
 */
#include "share/FacebookGraphDialog.h"

#include "platform/ActivityIndicator.h"
#include "platform/ImageButton.h"
#include "share/FacebookGraphGroup.h"
#include "share/services/ServiceConfig.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

using testsupport::LocalHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// Counts outcomes so a test can assert that exactly one of success or cancel arrived. ended()
// turns true on the first of either.
struct RecordingDelegate : FacebookGraphDialogDelegate {
    int succeeded = 0;
    int cancelled = 0;
    QString token;
    void dialogDidSucceed(FacebookGraphDialog*, const QString& t) override
    {
        ++succeeded;
        token = t;
    }
    void dialogDidCancel(FacebookGraphDialog*) override { ++cancelled; }
    bool ended() const { return succeeded + cancelled > 0; }
};

// The login page on the Graph host (127.0.0.1) sends the browser by script
// to the redirect page on the web host (localhost) with `redirect` appended;
// an empty redirect leaves the browser on a green login form.
class FacebookGraphDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::bypassProxies(); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The handler reads redirect at request time, so each loop case can change it without
        // restarting the server.
        server.setHandler([this](const RecordedRequest& request) {
            if (request.path == "/oauth/authorize") {
                if (redirect.empty())
                    return Reply(200, "<html><body style='background:#00c000'>login</body></html>", "text/html");
                return Reply(200,
                             "<html><body><script>location.replace('" + webBase() + "/connect/login_success.html" +
                                 redirect + "');</script></body></html>",
                             "text/html");
            }
            return Reply(200, "<html><body>Success</body></html>", "text/html");
        });
        ASSERT_TRUE(server.start());
        QSettings settings(folder.filePath("Nimbalight.ini"), QSettings::IniFormat);
        // Both host keys point at the same server, once by address and once as localhost. This
        // gives the login page and the redirect target different host names.
        settings.setValue("ServiceHosts/FacebookGraph", QString::fromStdString(server.baseUrl()));
        settings.setValue("ServiceHosts/FacebookWeb", QString::fromStdString(webBase()));
        config = std::make_unique<services::ServiceConfig>(settings);
        window.resize(320, 480);
        window.show();
    }

    std::string webBase() const { return "http://localhost:" + std::to_string(server.port()); }

    FacebookGraphDialog* openDialog()
    {
        // The dialog is created with new and no owner. dismiss() later deletes it, which the tests
        // observe through a QPointer turning null.
        auto* dialog = new FacebookGraphDialog(*config, false, &profile);
        dialog->setDelegate(&delegate);
        dialog->show(&window);
        return dialog;
    }

    QTemporaryDir folder;
    LocalHttpServer server;
    std::string redirect;
    std::unique_ptr<services::ServiceConfig> config;
    platform::WebProfile profile;
    RecordingDelegate delegate;
    QWidget window;
};

TEST_F(FacebookGraphDialogTest, TheRedirectAddressDecides)
{
    struct Case {
        const char* redirect;
        std::optional<QString> token; // nullopt: cancelled
    } const cases[] = {
        {"#access_token=AB%7C12%2Bx&expires_in=0", QString("AB|12+x")},
        {"#access_token=AB%7C12", QString("AB|12")},
        {"?error_reason=user_denied&error=access_denied", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        redirect = c.redirect;
        // The fixture lives across all three iterations, so the delegate's counts and the recorded
        // requests are reset for each case.
        delegate = {};
        server.clearRequests();
        QPointer<FacebookGraphDialog> dialog = openDialog();
        QTRY_VERIFY_WITH_TIMEOUT(delegate.ended(), 30000);
        EXPECT_EQ(delegate.succeeded + delegate.cancelled, 1);
        if (c.token) {
            EXPECT_EQ(delegate.succeeded, 1);
            EXPECT_EQ(delegate.token, *c.token);
            EXPECT_FALSE(dialog->isEnabled()); // no more touches once the token is out
        } else {
            EXPECT_EQ(delegate.cancelled, 1);
        }
        EXPECT_FALSE(dialog->spinner()->isAnimating());
        // The login page was asked for exactly as the service wants it.
        // (The previous page's late "/favicon.ico" may come first.)
        const std::vector<RecordedRequest> sent = server.requests();
        const auto login = std::find_if(sent.begin(), sent.end(),
                                        [](const RecordedRequest& r) { return r.path == "/oauth/authorize"; });
        ASSERT_NE(login, sent.end());
        // The expected query pins the exact string sent, including a redirect_uri left unencoded
        // and a fixed scope list in this order.
        EXPECT_EQ(login->query, "client_id=104857326191457&redirect_uri=" + webBase() +
                                    "/connect/login_success.html&type=user_agent&display=touch"
                                    "&scope=publish_stream,user_about_me,user_groups,read_stream");
        bool done = false;
        // With animated set to false, the completion has already run when dismiss returns, which
        // is why done is checked straight away. The deletion itself is awaited afterwards.
        dialog->dismiss(false, [&] { done = true; });
        EXPECT_TRUE(done);
        QTRY_VERIFY(dialog.isNull());
    }
}

TEST_F(FacebookGraphDialogTest, PopsInOverTheWindowShowsThePageAndTheCloseButtonCancels)
{
    QPointer<FacebookGraphDialog> dialog = openDialog();
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->geometry(), QRect(10, 10, 300, 460));
    EXPECT_EQ(dialog->titleLabel()->text(), "Connect to Facebook");

    // The pop's steps: 0.001, 1.1 at 0.2 s, 0.9 at 0.35 s, 1.0 at 0.5 s.
    QVariantAnimation& pop = dialog->popAnimation();
    // Pausing lets setCurrentTime place the animation exactly at each keyframe time, so scale()
    // can be compared within 1e-9.
    pop.pause();
    for (const auto& [ms, scale] : {std::pair{0, 0.001}, {200, 1.1}, {350, 0.9}}) {
        pop.setCurrentTime(ms);
        EXPECT_NEAR(dialog->scale(), scale, 1e-9) << ms;
    }
    // Jumping to kPopMs ends the animation at exactly 1.0, so an exact comparison holds there.
    pop.setCurrentTime(FacebookGraphDialog::kPopMs);
    EXPECT_EQ(dialog->scale(), 1.0);
    EXPECT_EQ(dialog->graphicsEffect(), nullptr); // at rest the page draws on its own

    // The login form has loaded: the spinner has gone and nothing is decided.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > 0 && !dialog->webView()->isLoading(), 30000);
    EXPECT_FALSE(dialog->spinner()->isVisible());
    EXPECT_FALSE(delegate.ended());

    QImage picture;
    // The web view's geometry is relative to the dialog, so the dialog's position is added to get
    // window coordinates. Pixel lookups are then scaled by devicePixelRatio.
    const QPoint pageMiddle = dialog->webView()->geometry().center() + dialog->pos();
    // The grab is retaken until the green login body appears, because the load finishing does not
    // mean the page has been painted yet.
    QTRY_VERIFY_WITH_TIMEOUT((picture = window.grab().toImage(),
                              picture.pixelColor(pageMiddle * picture.devicePixelRatio()) == QColor(0, 192, 0)),
                             10000);
    testsupport::saveScreenshot(&window, "facebook-login-dialog");
    // The title bar is the service's blue; the window's edge around the panel
    // is not covered.
    const QPoint titleBar = dialog->pos() + QPoint(150, FacebookGraphDialog::kBorder + 3);
    EXPECT_EQ(picture.pixelColor(titleBar * picture.devicePixelRatio()), QColor(109, 132, 180));

    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.cancelled, 1);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.cancelled, 1); // said once
    bool done = false;
    // dismiss(true) starts an animated dismissal. A click on close during it still must not report
    // another cancel, and done is checked only once the dialog has been deleted.
    dialog->dismiss(true, [&] { done = true; });
    dialog->closeButton()->click();
    EXPECT_EQ(delegate.cancelled, 1);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
    EXPECT_TRUE(done);
}

} // namespace
