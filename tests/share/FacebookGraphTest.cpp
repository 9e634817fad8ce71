/*
 * Exercises the FacebookGraph posting view end to end. One LocalHttpServer plays the Graph host,
 * the web host and the network check. The view uses a temporary SQLite credential store, an
 * in-memory web profile and a RoutingClient over libcurl. The fixture's answer() serves login
 * pages, a cookie page, uploads and JSON from fields that tests change between cases, and it can
 * hold uploads until a gate opens. TearDown dismisses alerts, destroys the view and only then
 * opens the gate, so server threads stuck on a held upload return.
 */
#include "share/FacebookGraph.h"

#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/ProgressHud.h"
#include "platform/StringTable.h"
#include "platform/WebView.h"
#include "share/services/CredentialStore.h"
#include "share/services/ServiceConfig.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::LocalHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// Upper bound for any wait that includes the web engine loading a page.
constexpr int kWaitMs = 30000;

// Waits, running the event loop, until done() holds. Not QTest::qWaitFor:
// it sleeps between single passes over the pending events, and the web
// engine, which posts many small tasks to this thread, then crawls (seconds
// for one page).
template <typename Done>
[[nodiscard]] bool waitFor(Done done, int ms = kWaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Each pass processes events for 10 ms and the deadline is checked between passes, so a
        // failing wait can run up to one step past ms.
        QTest::qWait(10);
    }
    return true;
}

QString text(const char* key)
{
    // Tests compare against the localized text, so they hold whatever the string table contains.
    return platform::localizedString(QString::fromLatin1(key));
}

Reply json(int status, std::string body)
{
    return Reply(status, std::move(body), "application/json");
}

// Stores each finished flag in order, so a test can tell a completed send (true) from a close
// (false) and see how many reports came.
struct RecordingDelegate : ShareViewDelegate {
    void shareViewFinished(ShareView*, bool finished) override { reports.push_back(finished); }
    std::vector<bool> reports;
};

// Takes connections on 127.0.0.1, reads what comes and closes without a
// word: a connection dropped by the other side.
class DroppingServer {
public:
    DroppingServer()
    {
        // If socket, bind, listen or getsockname fails, the constructor returns with port 0 and no
        // thread; the test checks the port before using it.
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sin_port is left at 0, so the system picks a free port, and getsockname reads it back
        // into address.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_socket, 4) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (true) {
                const int connection = ::accept(m_socket, nullptr, nullptr);
                // The destructor's shutdown makes accept fail. m_stop also ends the loop if a
                // connection is accepted during teardown.
                if (connection < 0 || m_stop)
                    break;
                char buffer[4096];
                ::recv(connection, buffer, sizeof buffer, 0);
                ::close(connection);
            }
        });
    }
    ~DroppingServer()
    {
        // The flag is set first, then shutdown wakes accept, then the thread is joined, and only
        // after that is the descriptor the thread used closed.
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Sends through libcurl; uploads go to the dropping server when asked.
class RoutingClient : public services::HttpClient {
public:
    services::HttpResponse send(const services::HttpRequest& request) override
    {
        // Only POSTs are rerouted, so the token check and the group list still reach the local
        // server. dropUploadsAtPort is atomic so the test can change it between cases.
        if (request.method == "POST" && dropUploadsAtPort != 0) {
            services::HttpRequest rerouted = request;
            // The path is fixed whatever target was chosen, because the dropping server never
            // answers.
            rerouted.url = "http://127.0.0.1:" + std::to_string(dropUploadsAtPort.load()) + "/me/photos";
            return m_curl.send(rerouted);
        }
        return m_curl.send(request);
    }
    std::atomic<int> dropUploadsAtPort{0};

private:
    services::CurlHttpClient m_curl;
};

// The Graph host is 127.0.0.1, the web host (login success page and its
// cookies) localhost, both on one local server; the network check asks the
// same server ("/ping") or, with the network down, a port nobody listens on.
class FacebookGraphTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::bypassProxies(); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
        ASSERT_TRUE(server.start());
        databasePath = folder.filePath("upload.sqlite");
        photo = QImage(64, 48, QImage::Format_ARGB32);
        photo.fill(QColor(200, 120, 40));
    }

    void TearDown() override
    {
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        view.reset();
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            gateOpen = true;
        }
        gateChanged.notify_all();
    }

    std::string webBase() const { return "http://localhost:" + std::to_string(server.port()); }

    // Chooses a reply by request path under answersMutex, which guards the reply fields that tests
    // change.
    Reply answer(const RecordedRequest& request)
    {
        std::unique_lock<std::mutex> lock(answersMutex);
        if (request.path == "/oauth/authorize") {
            if (loginRedirect.empty())
                return Reply(200,
                             "<html><body style='background:#e9ecf4;font-family:sans-serif'>"
                             "<h3>Log in to use your account</h3><p>Email <input></p><p>Password <input></p>"
                             "</body></html>",
                             "text/html");
            // With a redirect set, the login page sends the browser by script to the success page
            // on the web host, with the redirect's token or error part appended.
            return Reply(200,
                         "<html><body><script>location.replace('" + webBase() + "/connect/login_success.html" +
                             loginRedirect + "');</script></body></html>",
                         "text/html");
        }
        // Sets a cookie on the web host, standing in for an earlier login; rememberWebLogin loads
        // this page.
        if (request.path == "/remember")
            return Reply(200, "<html><body>welcome back</body></html>", "text/html",
                         {{"Set-Cookie", "c_user=7; Path=/"}});
        if (request.path == "/connect/login_success.html")
            return Reply(200, "<html><body>Success</body></html>", "text/html");
        if (request.path.ends_with("/photos")) {
            // The reply is copied while still locked, so changes to uploadReply during a hold do
            // not affect this request.
            const Reply reply = uploadReply;
            if (holdUploads) {
                // answersMutex is released before waiting, so other requests can be answered while
                // an upload is held. The wait gives up after 20 s even if the gate stays shut.
                lock.unlock();
                std::unique_lock<std::mutex> gate(gateMutex);
                gateChanged.wait_for(gate, 20s, [this] { return gateOpen; });
            }
            return reply;
        }
        if (auto found = replies.find(request.path); found != replies.end())
            return found->second;
        // Paths not in replies get a JSON 404.
        return Reply(404, "{}", "application/json");
    }

    // Requests the view sent to the service (the network check left out).
    std::vector<RecordedRequest> serviceRequests() const
    {
        std::vector<RecordedRequest> sent = server.requests();
        std::erase_if(sent,
                      [](const RecordedRequest& r) { return r.path.starts_with("/ping") || r.path == "/favicon.ico"; });
        return sent;
    }

    // A page of the web host sets a cookie, as a login page does, in the
    // profile the view's login pages use.
    void rememberWebLogin()
    {
        // A separate WebView on the view's profile loads /remember. The wait is on the cookie
        // appearing in the profile rather than on the page load ending.
        platform::WebView page(&profile);
        struct : platform::WebViewDelegate {
            bool ended = false;
            void webViewDidStartLoad(platform::WebView*) override {}
            void webViewDidFinishLoad(platform::WebView*) override { ended = true; }
            void webViewDidFailLoad(platform::WebView*) override { ended = true; }
        } waiter;
        page.setDelegate(&waiter);
        page.loadRequest(QUrl(QString::fromStdString(webBase() + "/remember")));
        ASSERT_TRUE(waitFor([&] { return !profile.cookiesForHost("localhost").isEmpty(); }, kWaitMs));
    }

    void storeToken(const QString& token)
    {
        services::CredentialStore store(databasePath);
        // Creates the table first, so storing works on a freshly removed database file.
        store.checkDatabaseIsExist(services::CredentialTable::FacebookGraph);
        ASSERT_TRUE(store.storeFacebookData("authtoken", token));
    }
    // Reads the file through a new store on each call, independent of the view's own store.
    QString storedToken() { return services::CredentialStore(databasePath).getFacebookDataFromDatabase("authtoken"); }

    void open(bool networkUp = true)
    {
        QSettings settings(folder.filePath("hosts.ini"), QSettings::IniFormat);
        settings.setValue("ServiceHosts/FacebookGraph", QString::fromStdString(server.baseUrl()));
        settings.setValue("ServiceHosts/FacebookWeb", QString::fromStdString(webBase()));
        settings.setValue("ServiceHosts/NetworkCheck",
                          QString::fromStdString(networkUp ? server.url("/ping") : "http://127.0.0.1:9/"));
        FacebookGraph::Setup setup;
        // The same RoutingClient is handed to the view, so tests can change dropUploadsAtPort
        // after opening.
        setup.client = client;
        setup.config = std::make_shared<services::ServiceConfig>(settings);
        // The 1.5 s request time-out is far below the 20 s upload hold, so a held upload fails by
        // time-out.
        setup.requestTimeout = 1500ms;
        setup.webProfile = &profile;
        view = std::make_unique<FacebookGraph>(QRect(0, 0, 320, 480), databasePath, setup);
        view->setDelegate(&delegate);
        view->setPhoto(platform::Image(photo));
        // A fixed boundary lets the multipart body be matched byte for byte.
        view->setBoundary("Larch_Wise_Boundary");
        view->setIndicatorPause(20ms);
        view->show();
    }

    void waitUntilIdle()
    {
        ASSERT_TRUE(waitFor([this] { return !view->isWorking(); }, kWaitMs));
    }

    platform::AlertView* onlyAlert() const
    {
        const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
        // Returns null unless exactly one alert is showing, so a stray second alert also fails the
        // test.
        return alerts.size() == 1 ? alerts.first() : nullptr;
    }
    void expectAlert(const char* title, const char* message)
    {
        // Alerts come on the next turn of the event loop.
        (void)waitFor([] { return !platform::AlertView::visibleAlerts().isEmpty(); }, kWaitMs);
        platform::AlertView* alert = onlyAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), text(title));
        EXPECT_TRUE(alert->message().startsWith(text(message))) << alert->message().toStdString();
        alert->dismissWithClickedButtonIndex(0);
    }
    void expectButtonsEnabled(bool enabled)
    {
        // All four buttons are checked, because failures and warnings must leave every one of them
        // usable.
        for (platform::ImageButton* button :
             {view->sendButton(), view->closeButton(), view->loginButton(), view->groupButton()})
            EXPECT_EQ(button->isEnabled(), enabled);
    }

    // Opens the picker and waits until its rows are in.
    FacebookGraphGroup* openPicker()
    {
        view->groupButton()->click();
        // Returns null on time-out, so callers fail on ASSERT_NE instead of dereferencing a
        // missing picker.
        if (!waitFor([this] { return view->groupPicker() && view->groupPicker()->isLoadCompleted(); }, kWaitMs))
            return nullptr;
        return view->groupPicker();
    }
    void choose(FacebookGraphGroup* picker, int row)
    {
        QTest::mouseClick(picker->rowAt(row), Qt::LeftButton);
        // A tap on a row closes the picker. Waiting for it to go keeps the next step from acting
        // while it is being removed.
        ASSERT_TRUE(waitFor([this] { return !view->groupPicker(); }, kWaitMs));
    }

    QTemporaryDir folder;
    QString databasePath;
    QImage photo;
    LocalHttpServer server;
    std::shared_ptr<RoutingClient> client = std::make_shared<RoutingClient>();
    platform::WebProfile profile; // in memory only
    RecordingDelegate delegate;
    std::unique_ptr<FacebookGraph> view;

    std::mutex answersMutex;
    // Default service answers: /me accepts the token, /me/groups lists two groups, and each
    // group's own entry gives its privacy.
    std::map<std::string, Reply> replies{
        {"/me", json(200, R"({"id":"7","name":"Pat"})")},
        {"/me/groups", json(200, R"({"data":[{"id":"101","name":"Hiking club"},{"id":"102","name":"Bridges"}]})")},
        {"/101", json(200, R"({"id":"101","name":"Hiking club","privacy":"OPEN"})")},
        {"/102", json(200, R"({"id":"102","name":"Bridges","privacy":"CLOSED"})")},
    };
    // By default the login page redirects with the token NEW|1. Tests clear this field to keep the
    // login form on screen.
    std::string loginRedirect = "#access_token=NEW%7C1&expires_in=0";
    Reply uploadReply = json(200, R"({"id":"555"})");
    // While holdUploads is set, each upload waits on gateChanged until gateOpen turns true or 20 s
    // pass.
    bool holdUploads = false;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
};

TEST_F(FacebookGraphTest, OpeningChecksTheStoredToken)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        Reply check;
        bool loggedIn;
    } const cases[] = {
        {"nothing stored: no request", std::nullopt, json(200, "{}"), false},
        {"accepted", QString("GOOD|1"), json(200, R"({"id":"7"})"), true},
        {"rejected", QString("OLD|1"), json(400, R"({"error":{"type":"OAuthException"}})"), false},
        // Only an object naming an "error" rejects a token.
        {"not JSON", QString("ODD|1"), json(200, "<html>"), true},
        {"server error without error object", QString("ODD|1"), json(500, ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with no database file, so the "nothing stored" case really has no
        // table.
        QFile::remove(databasePath);
        if (c.stored)
            storeToken(*c.stored);
        // /me is the endpoint the view uses to check the stored token on opening.
        replies["/me"] = c.check;
        server.clearRequests();
        open();
        EXPECT_EQ(view->haveAccessToken(), c.loggedIn);
        EXPECT_EQ(view->accessToken(), c.loggedIn ? *c.stored : QString());
        EXPECT_EQ(view->loginButton()->text(), text(c.loggedIn ? "LOG_OUT" : "LOG_IN"));
        // The row stays whatever the answer; a fresh store gets its table.
        EXPECT_EQ(storedToken(), c.stored.value_or(QString()));
        const std::vector<RecordedRequest> sent = serviceRequests();
        if (!c.stored) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].path, "/me");
            // The | in a stored token is expected percent-encoded, e.g. GOOD|1 is sent as
            // access_token=GOOD%7C1.
            EXPECT_EQ(sent[0].query,
                      "access_token=" + c.stored->toStdString().replace(c.stored->indexOf('|'), 1, "%7C"));
        }
        EXPECT_EQ(view->message(), "Created with Nimbalight for iPhone.");
        EXPECT_TRUE(view->targetName().isEmpty());
        // The view is destroyed per case, so the next open() checks the token again.
        view.reset();
    }
}

TEST_F(FacebookGraphTest, LoggingInThroughThePageStoresTheTokenOnlyOnSuccess)
{
    struct Case {
        const char* redirect;
        std::optional<QString> token;
    } const cases[] = {
        {"#access_token=NEW%7C1&expires_in=0", QString("NEW|1")},
        {"#access_token=NEW%7C1", QString("NEW|1")},
        {"?error_reason=user_denied&error=access_denied", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        QFile::remove(databasePath);
        storeToken("OLD|1");
        // /me rejects the stored OLD|1, so the view opens logged out with LOG_IN on the button.
        replies["/me"] = json(400, R"({"error":{}})");
        loginRedirect = c.redirect;
        open();
        ASSERT_EQ(view->loginButton()->text(), text("LOG_IN"));

        // A cookie of the web host from an earlier login goes when the page opens.
        rememberWebLogin();

        view->loginButton()->click();
        QPointer<FacebookGraphDialog> dialog = view->loginDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(profile.cookiesForHost("localhost").isEmpty());
        // The dialog deletes itself once the redirect has decided the outcome; only then are the
        // token and the store read.
        ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }, kWaitMs));

        EXPECT_EQ(view->haveAccessToken(), c.token.has_value());
        EXPECT_EQ(view->accessToken(), c.token.value_or(QString()));
        EXPECT_EQ(view->loginButton()->text(), text(c.token ? "LOG_OUT" : "LOG_IN"));
        // A refusal leaves the old row as it was.
        EXPECT_EQ(storedToken(), c.token.value_or("OLD|1"));
        view.reset();
    }
}

TEST_F(FacebookGraphTest, LoggingOutDropsTheRowTheWebCookiesAndTheTarget)
{
    storeToken("GOOD|1");
    open();
    FacebookGraphGroup* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // Row 0 is the own wall and rows 1 and 2 are the groups in list order, so row 2 is Bridges.
    choose(picker, 2);
    ASSERT_EQ(view->targetName(), "Bridges");
    rememberWebLogin();

    // With a token present, a click logs out at once: the state is checked straight after, with no
    // waiting.
    view->loginButton()->click();
    EXPECT_EQ(view->loginButton()->text(), text("LOG_IN"));
    EXPECT_TRUE(view->accessToken().isEmpty());
    EXPECT_TRUE(storedToken().isEmpty());
    EXPECT_TRUE(view->targetName().isEmpty());
    EXPECT_TRUE(profile.cookiesForHost("localhost").isEmpty());
    EXPECT_EQ(view->loginDialog(), nullptr);
}

TEST_F(FacebookGraphTest, SendsToTheChosenTargetWithTheMessageAsTyped)
{
    struct Case {
        const char* name;
        int pickRow; // -1: the picker is not opened
        const char* message;
        const char* path;
    } const cases[] = {
        {"no target chosen", -1, "Created with Nimbalight for iPhone.", "/me/photos"},
        {"own wall chosen", 0, "A bridge at night", "/me/photos"},
        {"a group", 1, "", "/101/photos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeToken("GOOD|1");
        delegate.reports.clear();
        open();
        if (c.pickRow >= 0) {
            FacebookGraphGroup* picker = openPicker();
            ASSERT_NE(picker, nullptr);
            choose(picker, c.pickRow);
        }
        view->setMessage(QString::fromUtf8(c.message));
        // Requests are cleared just before sending, so only the upload is counted.
        server.clearRequests();
        view->sendButton()->click();
        ASSERT_TRUE(waitFor([&] { return !delegate.reports.empty(); }, kWaitMs));
        EXPECT_EQ(delegate.reports, std::vector<bool>{true});

        const std::vector<RecordedRequest> sent = serviceRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].path, c.path);
        EXPECT_EQ(sent[0].header("Content-Type"), "multipart/form-data; boundary=Larch_Wise_Boundary");
        // The message field must be followed directly by a boundary line, so an empty message
        // still yields an empty field.
        const std::string field = "Content-Disposition: form-data; name=\"message\"\r\n\r\n" + std::string(c.message) +
                                  "\r\n--Larch_Wise_Boundary\r\n";
        EXPECT_NE(sent[0].body.find(field), std::string::npos);
        // The token is sent raw as the last field and is followed by the closing boundary.
        EXPECT_NE(sent[0].body.find("name=\"access_token\"\r\n\r\nGOOD|1\r\n--Larch_Wise_Boundary--\r\n"),
                  std::string::npos);
        view.reset();
    }
}

TEST_F(FacebookGraphTest, EscClosesThePickerOrTheDialogBeforeTheView)
{
    storeToken("GOOD|1");
    loginRedirect.clear(); // the login form stays on screen
    open();
    FacebookGraphGroup* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // The first Esc closes only the picker and reports nothing to the delegate.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !view->groupPicker(); }));
    EXPECT_TRUE(delegate.reports.empty());

    view->loginButton()->click(); // log out
    view->loginButton()->click(); // and in again
    QPointer<FacebookGraphDialog> dialog = view->loginDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitFor([&] { return server.requestCount() > 0 && !dialog->webView()->isLoading(); }));
    // Esc on the dialog cancels the login without closing the view.
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(delegate.reports.empty());

    QTest::keyClick(view.get(), Qt::Key_Escape);
    // With nothing on top, Esc closes the view and reports false exactly once.
    EXPECT_EQ(delegate.reports, std::vector<bool>{false});
}

TEST_F(FacebookGraphTest, WithoutGroupsThePickerListsOnlyTheOwnWall)
{
    replies["/me/groups"] = json(200, R"({"data":[]})");
    storeToken("GOOD|1");
    open();
    FacebookGraphGroup* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->rowCount(), 1);
    EXPECT_EQ(picker->rowLabel(0)->text(), text("UPLOAD_MY_WALL"));
    expectButtonsEnabled(true);
}

TEST_F(FacebookGraphTest, WithTheNetworkCheckFailingNothingIsSent)
{
    storeToken("GOOD|1");
    open(false);
    ASSERT_TRUE(view->haveAccessToken()); // the check at opening needs no network check
    server.clearRequests();
    const std::function<void()> actions[] = {
        [&] { view->groupButton()->click(); },
        [&] { view->sendButton()->click(); },
        [&] {
            // With a token present the button would log out; setting its title to LOG_IN makes
            // this click try to log in instead.
            view->loginButton()->setText(text("LOG_IN"));
            view->loginButton()->click();
        },
    };
    for (const auto& act : actions) {
        act();
        expectAlert("ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG");
        expectButtonsEnabled(true);
    }
    EXPECT_EQ(view->loginDialog(), nullptr);
    EXPECT_EQ(view->groupPicker(), nullptr);
    // Nothing reached the server: the failed check stopped every action before it sent a request.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(delegate.reports.empty());
}

TEST_F(FacebookGraphTest, WithoutALoginTheListAndTheSendWarn)
{
    open();
    for (platform::ImageButton* button : {view->groupButton(), view->sendButton()}) {
        button->click();
        expectAlert("WARNING", "WARNING_LOGIN_MSG");
    }
    EXPECT_TRUE(serviceRequests().empty());
}

TEST_F(FacebookGraphTest, BadAnswersToAnUploadLeaveTheViewOpenAndUsable)
{
    DroppingServer dropping;
    ASSERT_NE(dropping.port(), 0);
    struct Case {
        const char* name;
        Reply reply;
        // drop sends the upload to the dropping server, and hold keeps it waiting past the
        // time-out.
        bool drop = false;
        bool hold = false;
    } const cases[] = {
        {"not JSON", json(200, "<html>ok</html>")},
        {"empty body", json(200, "")},
        {"truncated", json(200, R"({"id":"55)")},
        {"server error", json(500, "<h1>Internal Server Error</h1>")},
        {"refused by the service", json(200, R"({"error":{"message":"no"}})")},
        {"dropped connection", json(200, "{}"), true},
        {"no answer within the time-out", json(200, R"({"id":"1"})"), false, true},
    };
    storeToken("GOOD|1");
    open();
    view->setMessage("Kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uploadReply = c.reply;
        holdUploads = c.hold;
        // 0 leaves uploads on the local server; a port sends them to the dropping server.
        client->dropUploadsAtPort = c.drop ? dropping.port() : 0;
        view->sendButton()->click();
        waitUntilIdle();
        expectAlert("ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG");
        EXPECT_EQ(view->progressDisplay(), nullptr);
        expectButtonsEnabled(true);
        EXPECT_TRUE(delegate.reports.empty());
        // The typed message and the stored token both survive every failed upload.
        EXPECT_EQ(view->message(), "Kept");
        EXPECT_EQ(storedToken(), "GOOD|1");
    }
}

TEST_F(FacebookGraphTest, BadGroupListsOpenNoPicker)
{
    const Reply cases[] = {json(200, "<html>"), json(200, ""), json(200, R"({"data":[{"id":"1)"), json(500, "")};
    storeToken("GOOD|1");
    open();
    for (const Reply& reply : cases) {
        SCOPED_TRACE(reply.body);
        replies["/me/groups"] = reply;
        view->groupButton()->click();
        waitUntilIdle();
        // The short extra wait gives a late picker or alert time to appear before asserting that
        // neither did.
        QTest::qWait(50);
        EXPECT_EQ(view->groupPicker(), nullptr);
        EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
        expectButtonsEnabled(true);
    }
}

TEST_F(FacebookGraphTest, ScreenStates)
{
    loginRedirect.clear(); // the login form stays on screen
    open();
    QImage loggedOut = view->grab().toImage();
    testsupport::saveScreenshot(view.get(), "facebook-logged-out");

    view->loginButton()->click();
    QPointer<FacebookGraphDialog> dialog = view->loginDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->parentWidget(), view.get()); // the view is the window here
    const QPoint pageMiddle = dialog->mapTo(view.get(), dialog->webView()->geometry().center());
    QImage withDialog;
    ASSERT_TRUE(waitFor(
        [&] {
            withDialog = view->grab().toImage();
            // #e9ecf4 is the login form's background, so a match means the page has been painted
            // over the view.
            return withDialog.pixelColor(pageMiddle * withDialog.devicePixelRatio()) == QColor(0xe9, 0xec, 0xf4);
        },
        kWaitMs));
    QTest::qWait(300); // the page's text
    withDialog = view->grab().toImage();
    testsupport::saveScreenshot(view.get(), "facebook-login-dialog-over-view");
    // Around the panel the view is still seen, the same as before.
    const QPoint corner(2, 240);
    EXPECT_EQ(withDialog.pixelColor(corner * 2), loggedOut.pixelColor(corner * 2));
    dialog->cancel();
    ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }, kWaitMs));
    EXPECT_TRUE(storedToken().isEmpty());
    view.reset();

    storeToken("GOOD|1");
    open();
    FacebookGraphGroup* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    choose(picker, 1);
    QImage loggedIn = view->grab().toImage();
    testsupport::saveScreenshot(view.get(), "facebook-logged-in");
    // The login button's title changed, and the chosen group is shown.
    const QRect login = view->loginButton()->geometry();
    const qreal ratio = loggedIn.devicePixelRatio();
    const QRect loginPixels(login.topLeft() * ratio, login.size() * ratio);
    // Comparing the login button's pixels shows its title changed after logging in.
    EXPECT_NE(loggedOut.copy(loginPixels), loggedIn.copy(loginPixels));
    const QRect target = view->groupLabel()->geometry();
    const QImage targetPixels = loggedIn.copy(QRect(target.topLeft() * ratio, target.size() * ratio));
    int dark = 0;
    // Counting pixels with lightness below 100 in the group label shows the chosen group's name
    // was drawn.
    for (int y = 0; y < targetPixels.height(); ++y)
        for (int x = 0; x < targetPixels.width(); ++x)
            dark += targetPixels.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 20);

    // Holding the upload keeps the progress display on screen long enough to capture it.
    holdUploads = true;
    view->sendButton()->click();
    ASSERT_TRUE(waitFor([&] { return view->progressDisplay() && view->progressDisplay()->isShowing(); }, kWaitMs));
    QTest::qWait(300); // the display's fade in
    const QImage uploading = view->grab().toImage();
    testsupport::saveScreenshot(view.get(), "facebook-uploading");
    // The dark box of the display covers the middle.
    const QRect box = view->progressDisplay()->boxRect();
    EXPECT_LT(uploading.pixelColor(QPoint(box.center().x(), box.top() + 4) * ratio).lightness(), 110);
    // The login button is off while the upload runs, and drawn faded.
    EXPECT_FALSE(view->loginButton()->isEnabled());
    EXPECT_NE(uploading.copy(loginPixels), loggedIn.copy(loginPixels));
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        gateOpen = true;
    }
    gateChanged.notify_all();
    ASSERT_TRUE(waitFor([&] { return !delegate.reports.empty(); }, kWaitMs));
}

} // namespace
