#include "platform/WebView.h"

#include "platform/ScaledWindow.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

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
    if (request.path == "/form")
        return Reply(200,
                     "<html><body style='margin:0'><input id='field' style='position:absolute; left:40px; top:60px;"
                     " width:150px; height:40px'><script>document.addEventListener('mousedown', e => window.lastDown ="
                     " e.clientX + ',' + e.clientY);</script></body></html>",
                     "text/html");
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

// The result of a script run in view's page, once it has answered.
QVariant runScript(platform::WebView* view, const QString& script)
{
    QVariant result;
    bool answered = false;
    view->engineView()->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
    });
    for (int i = 0; i < 200 && !answered; ++i)
        QTest::qWait(50);
    return result;
}

// A login page in the application's window when the user drags the window
// larger: the page is laid out again at the window's new pixel ratio (not
// drawn at the old one and stretched), and a click where its field is now
// drawn reaches the field.
TEST_F(WebViewTest, InADraggedWindowThePageTakesTheNewRatioAndItsClicks)
{
    platform::ScaledWindow window;
    struct ScaleBack {
        platform::ScaledWindow& window;
        ~ScaleBack() { window.setScale(1.0); } // the screen's scale outlives the window
    } scaleBack{window};
    platform::WebView page(&profile);
    page.setParent(&window);
    page.setGeometry(20, 100, 280, 200);
    page.setDelegate(&delegate);
    window.setScale(0.5);
    view->hide(); // the window takes the keys
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const double small = window.devicePixelRatioF();
    delegate.events.clear();
    page.loadRequest(QUrl(QString::fromStdString(server.url("/form"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.ended(); }, 30000));
    ASSERT_EQ(runScript(&page, QStringLiteral("window.devicePixelRatio")).toDouble(), small);

    // Half as large again: the drag of the frame as the window system sends it.
    QWindow* native = window.windowHandle();
    QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
        native, QRect(native->handle()->geometry().topLeft(), QSize(240, 360) * (small / 0.5)));
    ASSERT_DOUBLE_EQ(window.scale(), 0.75);
    const double large = window.devicePixelRatioF();
    EXPECT_DOUBLE_EQ(large, small * 1.5);
    // Told at once: the first script after the drag already sees it.
    EXPECT_EQ(runScript(&page, QStringLiteral("window.devicePixelRatio")).toDouble(), large);
    EXPECT_EQ(runScript(&page, QStringLiteral("window.innerWidth")).toInt(), 280);

    // The field's middle, (115, 80) in the page, in the window's pixels now.
    // The page drops input while it is still being laid out again, so the
    // click is repeated until one lands; a click in the wrong place never
    // focuses the field.
    const QPointF pixel = QPointF(20 + 115, 100 + 80) * large;
    QString focused;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
                    native, pixel, pixel + native->handle()->geometry().topLeft(),
                    type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton, Qt::LeftButton,
                    type);
            }
            QTest::qWait(100);
            focused = runScript(&page, QStringLiteral("document.activeElement.id")).toString();
            return focused == QLatin1String("field");
        },
        10000))
        << "focused: " << focused.toStdString() << ", the page's last mouse press at "
        << runScript(&page, QStringLiteral("String(window.lastDown)")).toString().toStdString();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    QString typed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return (typed = runScript(&page, QStringLiteral("document.getElementById('field').value")).toString()) ==
                   "abc";
        },
        10000))
        << "typed: " << typed.toStdString();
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

TEST_F(WebViewTest, WithoutAProfileTheServiceLoginProfileIsUsedAndKeptOnDisk)
{
    platform::WebView shared;
    shared.setDelegate(&delegate);
    ASSERT_EQ(shared.profile(), platform::WebProfile::serviceLogins());
    EXPECT_EQ(shared.profile()->engineProfile()->storageName(), "ServiceLogins");
    EXPECT_FALSE(shared.profile()->engineProfile()->isOffTheRecord());
    shared.loadRequest(QUrl(QString::fromStdString(server.url("/done"))));
    QTRY_VERIFY_WITH_TIMEOUT(delegate.ended(), 30000);
    EXPECT_EQ(delegate.events.back(), "finish " + server.url("/done"));
    // The profile goes with the application object, after every view; the
    // program's clean exit is part of this test.
}

TEST(CookieMatchesHost, HostOnlyAndDomainCookies)
{
    struct Case {
        const char* domain;
        const char* host;
        bool matches;
    } const cases[] = {
        {"www.example.com", "www.example.com", true}, {"www.example.com", "WWW.Example.com", true},
        {"www.example.com", "example.com", false},    {"www.example.com", "a.www.example.com", false},
        {".example.com", "example.com", true},        {".example.com", "www.example.com", true},
        {".example.com", "badexample.com", false},    {".www.example.com", "example.com", false},
    };
    for (const Case& c : cases) {
        QNetworkCookie cookie("n", "v");
        cookie.setDomain(c.domain);
        EXPECT_EQ(platform::cookieMatchesHost(cookie, c.host), c.matches) << c.domain << " " << c.host;
    }
}

} // namespace
