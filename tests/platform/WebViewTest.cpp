#include "platform/WebView.h"

#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::LocalHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

struct RecordingDelegate : platform::WebViewDelegate {
    std::vector<std::string> events; // "start", "finish <address>", "fail"
    void webViewDidStartLoad(platform::WebView*) override { events.push_back("start"); }
    void webViewDidFinishLoad(platform::WebView* webView) override
    {
        events.push_back("finish " + webView->currentUrl().toString(QUrl::FullyEncoded).toStdString());
    }
    void webViewDidFailLoad(platform::WebView*) override { events.push_back("fail"); }
    bool ended() const { return !events.empty() && events.back() != "start"; }
};

// A login-like site: "/login" sets a cookie and sends the browser on by
// script to "/done" with a fragment; "/echo" shows whether a cookie came.
Reply site(const RecordedRequest& request)
{
    if (request.path == "/login")
        return Reply(200,
                     "<html><body><script>location.replace('/done#access_token=AB%7C1&expires_in=0');</script>"
                     "</body></html>",
                     "text/html", {{"Set-Cookie", "session=s1; Path=/"}});
    if (request.path == "/done")
        return Reply(200, "<html><body style='background:#ff0000'>done</body></html>", "text/html");
    return Reply(200, "<html><body>echo</body></html>", "text/html");
}

class WebViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::bypassProxies(); }

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        view = std::make_unique<platform::WebView>(&profile);
        view->resize(200, 120);
        view->setDelegate(&delegate);
        view->show();
    }

    void TearDown() override { view.reset(); }

    // Loads url and waits for the load to end.
    void load(const std::string& url)
    {
        delegate.events.clear();
        view->loadRequest(QUrl(QString::fromStdString(url)));
        QTRY_VERIFY_WITH_TIMEOUT(delegate.ended(), 30000);
    }

    LocalHttpServer server{site};
    platform::WebProfile profile; // in memory only
    RecordingDelegate delegate;
    std::unique_ptr<platform::WebView> view;
};

TEST_F(WebViewTest, ReportsWhereAScriptRedirectEndedWithItsFragmentAndDrawsThePage)
{
    load(server.url("/login"));
    ASSERT_FALSE(delegate.events.empty());
    EXPECT_EQ(delegate.events.front(), "start");
    EXPECT_EQ(delegate.events.back(), "finish " + server.url("/done#access_token=AB%7C1&expires_in=0"));
    EXPECT_FALSE(view->isLoading());

    // The page is drawn offscreen: its red background is in the grab.
    QImage picture;
    QTRY_VERIFY_WITH_TIMEOUT((picture = view->engineView()->grab().toImage(),
                              picture.pixelColor(picture.width() / 2, picture.height() / 2) == QColor(255, 0, 0)),
                             10000);
}

TEST_F(WebViewTest, AnUnreachableAddressFails)
{
    // Port 9 (discard) of this machine has no listener.
    load("http://127.0.0.1:9/");
    EXPECT_EQ(delegate.events.back(), "fail");
}

TEST_F(WebViewTest, DeletedCookiesOfAHostAreNotSentAgainWhileOtherHostsKeepTheirs)
{
    const std::string other = "http://localhost:" + std::to_string(server.port());
    load(server.url("/login"));
    load(other + "/login");
    QTRY_COMPARE_WITH_TIMEOUT(profile.cookies().size(), 2, 10000);
    ASSERT_EQ(profile.cookiesForHost("127.0.0.1").size(), 1);

    EXPECT_EQ(profile.deleteCookiesForHost("127.0.0.1"), 1);
    EXPECT_TRUE(profile.cookiesForHost("127.0.0.1").isEmpty());
    EXPECT_EQ(profile.cookiesForHost("LOCALHOST").size(), 1);

    server.clearRequests();
    load(server.url("/echo"));
    load(other + "/echo");
    std::vector<RecordedRequest> sent = server.requests();
    // The engine also asks for "/favicon.ico" on its own.
    std::erase_if(sent, [](const RecordedRequest& request) { return request.path != "/echo"; });
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("Cookie"), "");
    EXPECT_EQ(sent[1].header("Cookie"), "session=s1");
}

TEST(CookieMatchesHost, HostOnlyAndDomainCookies)
{
    struct Case {
        const char* domain;
        const char* host;
        bool matches;
    } const cases[] = {
        {"www.example.com", "www.example.com", true},  {"www.example.com", "WWW.Example.com", true},
        {"www.example.com", "example.com", false},     {"www.example.com", "a.www.example.com", false},
        {".example.com", "example.com", true},         {".example.com", "www.example.com", true},
        {".example.com", "badexample.com", false},     {".www.example.com", "example.com", false},
    };
    for (const Case& c : cases) {
        QNetworkCookie cookie("n", "v");
        cookie.setDomain(c.domain);
        EXPECT_EQ(platform::cookieMatchesHost(cookie, c.host), c.matches) << c.domain << " " << c.host;
    }
}

} // namespace
