/*
 * Tests the Twitter share view against a LocalHttpServer whose handler answers each request by
 * method and path, and against RawServer for answers that are malformed, dropped or never sent.
 * SetUp writes every service host into a temporary hosts.ini that points at the local server, and
 * openView builds a view from that file and from a credential database in the same folder. A
 * pointHost call therefore takes effect only for views opened after it. Tests drive the UI with
 * QTest clicks and key presses, then poll with qWaitFor. A Gate can hold the status request on a
 * server thread, and TearDown opens it before the server stops.
 */
#include "share/Twitter.h"

#include "platform/DocumentsFolder.h"

#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHud.h"
#include "platform/StringTable.h"
#include "share/ShareHelper.h"
#include "share/services/CredentialStore.h"
#include "share/services/ServiceConfig.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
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
#include <mutex>
#include <thread>

namespace {

using testsupport::RecordedRequest;
using testsupport::Reply;

// Upper bound in milliseconds for every qWaitFor poll; a poll that times out fails its ASSERT, or
// makes waitForAlert return null.
constexpr int kWaitMs = 20000;
// Default 200 body for POST /oauth/access_token in answer(), a form-encoded token answer.
const std::string kTokenAnswer = "oauth_token=819797-tok&oauth_token_secret=sec&user_id=819797&screen_name=ann";
// Default 200 body for the status update; BadAnswers builds its truncated case by cutting this
// string just after its closing id tag.
const std::string kStatusAnswer = "<?xml version=\"1.0\"?><status><id>1234</id><text>hi</text></status>";

// Looks keys up in the same localized table the view uses, so alert checks compare translated text
// rather than keys.
QString text(const char* key)
{
    return platform::localizedString(QString::fromLatin1(key));
}

// A server on 127.0.0.1 that answers every request with the same raw bytes
// and then closes the connection, or with nothing (a dropped connection),
// or holds it open until the client gives up (an answer that never comes).
class RawServer {
public:
    // Answer sends m_answer and closes, Drop closes without sending a byte, and Silent keeps the
    // connection until the client closes it.
    enum class Mode { Answer, Drop, Silent };

    // The zeroed address leaves the port at 0, so the kernel picks a free one, which getsockname
    // then reads back. If bind, listen or getsockname fails, the constructor returns with m_port 0
    // and no thread, so requests() stays 0.
    RawServer(Mode mode, std::string answer = {}) : m_mode(mode), m_answer(std::move(answer))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Passed by pointer so getsockname can write back the length it filled.
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Started only after m_port is known, so baseUrl is final before any client can connect.
        m_thread = std::thread([this] { serve(); });
    }
    // Sets the stop flag first and then shuts the listening socket down, so a blocked accept fails
    // and serve returns before the join. Without the shutdown, the join could wait on accept
    // forever.
    ~RawServer()
    {
        m_bStopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        // False when the constructor returned early, in which case there is nothing to join.
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Counts every request read, whatever the mode. Tests expect exactly 1, which shows the view
    // neither retried nor skipped the faulty host.
    int requests() const { return m_requests.load(); }

private:
    // Handles connections one at a time on the server thread. It ends when accept fails, which the
    // destructor's shutdown causes.
    void serve()
    {
        while (!m_bStopping) {
            const int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0)
                return;
            // Reads the whole request before answering or closing, so the answer, the drop or the
            // silence follows the full upload.
            readRequest(connection);
            ++m_requests;
            if (m_mode == Mode::Answer)
                ::send(connection, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            if (m_mode == Mode::Silent) {
                // Until the client closes its end.
                char byte;
                // recv returns 0 once the client closes, for example after the view's request
                // timeout, and negative on error. The destructor shuts down only the listening
                // socket, so this loop ends only on the client side.
                while (::recv(connection, &byte, 1, 0) > 0) {
                }
            }
            ::close(connection);
        }
    }
    // Reads the head and as much body as it announces.
    static void readRequest(int connection)
    {
        // Accumulates the raw bytes until the head's blank line is found, then until the announced
        // body has arrived.
        std::string data;
        char buffer[4096];
        std::size_t bodyStart = std::string::npos, bodyLength = 0;
        while (true) {
            // Stops once the data holds the head plus the body. Example: a head ending at index
            // 100 puts bodyStart at 104, and with Content-Length 50 reading stops at 154 bytes.
            if (bodyStart != std::string::npos && data.size() >= bodyStart + bodyLength)
                return;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            // On a peer close or an error, reading stops with whatever has arrived.
            if (got <= 0)
                return;
            data.append(buffer, std::size_t(got));
            // The header is parsed only once, on the first read that contains the end of the head.
            if (bodyStart == std::string::npos) {
                const std::size_t end = data.find("\r\n\r\n");
                if (end == std::string::npos)
                    continue;
                bodyStart = end + 4;
                // Matches this exact spelling only. The field < end check keeps a match inside the
                // body from counting. stoul reads the digits after the 16-character prefix and
                // stops at the CR. Without the field, bodyLength stays 0 and reading ends at the
                // head.
                const std::size_t field = data.find("Content-Length: ");
                if (field != std::string::npos && field < end)
                    bodyLength = std::stoul(data.substr(field + 16));
            }
        }
    }

    Mode m_mode;
    std::string m_answer;
    // Stays -1 until the constructor opens the socket.
    int m_socket = -1;
    int m_port = 0;
    // Atomic because the destructor writes it on the test thread while serve reads it on the
    // server thread.
    std::atomic<bool> m_bStopping{false};
    // Atomic for the same reason: serve increments it while requests() reads it from the test
    // thread.
    std::atomic<int> m_requests{0};
    // Declared last, so every field serve touches is initialised before the constructor starts the
    // thread.
    std::thread m_thread;
};

// Builds a full HTTP/1.1 response with Connection: close. announced lets Content-Length differ
// from the body actually sent. Example: the truncated case announces kStatusAnswer.size() but
// sends fewer bytes, so the connection closes before the promised body is complete. An empty body
// with no announced value gives Content-Length 0.
std::string httpAnswer(const std::string& status, const std::string& body, std::size_t announced = std::string::npos)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(announced == std::string::npos ? body.size() : announced) + "\r\nConnection: close\r\n\r\n" +
           body;
}

// Records each finished flag in call order. Tests expect exactly {true} after a successful tweet,
// and nothing when an error leaves the view open.
struct RecordingDelegate : ShareViewDelegate {
    void shareViewFinished(ShareView*, bool finished) override { reports.push_back(finished); }
    std::vector<bool> reports;
};

// The view against a local server that plays the network-check host,
// Twitter and the three image hosts.
class TwitterTest : public ::testing::Test {
protected:
    // start must succeed before baseUrl is meaningful. All six hosts share the one server, so
    // answer() tells them apart by method and path only.
    void SetUp() override
    {
        testsupport::bypassProxies();
        ASSERT_TRUE(m_dir.isValid());
        m_server.setHandler([this](const RecordedRequest& request) { return answer(request); });
        ASSERT_TRUE(m_server.start());
        for (services::ServiceHost host : {services::ServiceHost::NetworkCheck, services::ServiceHost::TwitterAuth,
                                           services::ServiceHost::TwitterApi, services::ServiceHost::MobyPicture,
                                           services::ServiceHost::Twitpic, services::ServiceHost::Yfrog})
            pointHost(host, m_server.baseUrl());
    }
    // Dismisses leftover alerts so none outlive the test. It opens the gate so no handler thread
    // stays blocked in wait, then destroys the view before stopping the server.
    void TearDown() override
    {
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        m_gate.open();
        m_view.reset();
        m_server.stop();
    }

    // Writes a host's base URL into the temporary hosts.ini. QSettings saves when it goes out of
    // scope, so the next openView reads the new value.
    void pointHost(services::ServiceHost host, const std::string& base)
    {
        QSettings settings(m_dir.filePath(QStringLiteral("hosts.ini")), QSettings::IniFormat);
        settings.setValue(services::ServiceConfig::settingsKey(host), QString::fromStdString(base));
    }
    // The credential database shared by the view and by store(), so tests can seed it before
    // opening and inspect it after a send.
    QString storePath() const { return m_dir.filePath(QStringLiteral("upload.sqlite")); }
    // Builds a fresh store on each call, so reads see what the view has written since.
    services::CredentialStore store() const { return services::CredentialStore(storePath()); }

    // reset destroys any earlier view first. The short indicator pause and the 1500 ms timeout
    // keep waits brief. The 40 x 30 picture and the fixed multipart boundary make uploads
    // repeatable.
    Twitter& openView()
    {
        m_view.reset(new Twitter(QRect(0, 0, 320, 480), storePath()));
        QSettings settings(m_dir.filePath(QStringLiteral("hosts.ini")), QSettings::IniFormat);
        m_view->setServiceConfig(std::make_shared<services::ServiceConfig>(settings));
        m_view->setIndicatorPause(std::chrono::milliseconds(20));
        m_view->setRequestTimeout(std::chrono::milliseconds(1500));
        m_view->setDelegate(&m_delegate);
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(qRgb(30, 120, 200));
        m_view->setPhoto(platform::Image(picture));
        m_view->setBoundary(QStringLiteral("Larch_Wise_Boundary"));
        m_view->show();
        return *m_view;
    }

    // Runs on the server's threads. Lookup order is: the gate for a held status, then replies set
    // by setReply, then 200 for any HEAD, then the default body for each known path, then 404.
    // Example: setReply on "POST /oauth/access_token" with 401 overrides kTokenAnswer.
    Reply answer(const RecordedRequest& request)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const std::string key = request.method + " " + request.path;
        if (key == "POST /statuses/update.xml" && m_bHoldStatus) {
            // Releases the lock while waiting, so setReply and other requests are not stuck behind
            // the held status request.
            lock.unlock();
            m_gate.wait();
            lock.lock();
        }
        if (const auto it = m_replies.find(key); it != m_replies.end())
            return it->second;
        // Every HEAD gets an empty 200. paths() skips HEAD, so these requests never show up in the
        // order checks.
        if (request.method == "HEAD")
            return Reply{200, ""};
        if (key == "POST /oauth/access_token")
            return Reply{200, kTokenAnswer};
        if (key == "POST /statuses/update.xml")
            return Reply{200, kStatusAnswer, "text/xml"};
        // The upload path for row 0; the order test expects "/" first for that host.
        if (key == "POST /")
            return Reply{200, "<rsp><media><url>http://moby.to/6hdlg</url></media></rsp>", "text/xml"};
        if (key == "POST /1/upload.xml")
            return Reply{200, "<image><url>http://twitpic.com/1lacuz</url></image>", "text/xml"};
        if (key == "POST /api/upload")
            return Reply{200, "<rsp stat=\"ok\"><mediaurl>http://yfrog.com/h4rsp</mediaurl></rsp>", "text/xml"};
        return Reply{404, "not here"};
    }
    void setReply(const std::string& key, Reply reply)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_replies[key] = std::move(reply);
    }
    // Lists non-HEAD request paths in the order the server recorded them, for comparing the
    // sequence a tweet sends.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> result;
        for (const RecordedRequest& request : m_server.requests())
            if (request.method != "HEAD")
                result.push_back(request.path);
        return result;
    }

    void fill(const QString& userName, const QString& password)
    {
        m_view->userNameField()->setText(userName);
        m_view->passwordField()->setText(password);
    }
    // A failing ASSERT here returns only from this helper, so the test goes on and reports its
    // later checks too.
    void send()
    {
        QTest::mouseClick(m_view->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->isWorking(); }, kWaitMs));
    }
    // Returns null when no alert appears in time or when more than one is visible, so expectAlert
    // also fails on duplicate alerts.
    platform::AlertView* waitForAlert()
    {
        if (!QTest::qWaitFor([] { return !platform::AlertView::visibleAlerts().isEmpty(); }, kWaitMs))
            return nullptr;
        const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts.first() : nullptr;
    }
    // Streams messageKey into the failure message. Dismissing with button 0 leaves no alert for
    // the next step to trip over.
    void expectAlert(const char* titleKey, const char* messageKey)
    {
        platform::AlertView* alert = waitForAlert();
        ASSERT_NE(alert, nullptr) << messageKey;
        EXPECT_EQ(alert->title(), text(titleKey));
        EXPECT_EQ(alert->message(), text(messageKey));
        alert->dismissWithClickedButtonIndex(0);
    }
    // Taps the chooser's row for a host after sliding the panel in.
    void chooseHost(int row)
    {
        QTest::mouseClick(m_view->setsButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_view->thirdPartyView()->x() == 0; }, kWaitMs));
        QWidget* cell = m_view->thirdPartyController()->tableView()->cellForRowAtIndexPath(0, row);
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->thirdPartyView()->isVisible(); }, kWaitMs));
    }

    // A gate the status request waits at while m_bHoldStatus is set.
    struct Gate {
        void wait()
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate guards against spurious wakeups and against an open that came before
            // the wait.
            changed.wait(lock, [this] { return open_; });
        }
        void open()
        {
            {
                std::lock_guard<std::mutex> guard(mutex);
                open_ = true;
            }
            // Notifies after the lock is released, so woken waiters can take the mutex at once.
            changed.notify_all();
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool open_ = false;
    };

    // Holds hosts.ini and upload.sqlite for this test; it is removed when the fixture is
    // destroyed.
    QTemporaryDir m_dir;
    std::mutex m_mutex; // guards the replies, which the server's threads read
    std::map<std::string, Reply> m_replies;
    // While true, POST /statuses/update.xml waits at m_gate before answering.
    bool m_bHoldStatus = false;
    Gate m_gate;
    // Declared before m_view, so it is destroyed after the view that points to it.
    RecordingDelegate m_delegate;
    std::unique_ptr<Twitter> m_view;
    testsupport::LocalHttpServer m_server; // last: stopped before what its handler uses goes
};

// Each case starts from an empty database and seeds a login and/or a host. The stored host values
// for the two fallback cases both fall back to twitpic, row 1.
TEST_F(TwitterTest, OpensWithTheDefaultCaptionAndWhatTheStoreHolds)
{
    struct Case {
        const char* name;
        bool login;    // a Twitter row is stored
        QString host;  // the stored host ("" none)
        QString shown; // the host shown and marked
        int marked;
    };
    const Case cases[] = {
        {"fresh store", false, QString(), QStringLiteral("twitpic"), 1},
        {"yfrog", true, QStringLiteral("yfrog"), QStringLiteral("yfrog"), 2},
        {"retired host", true, QStringLiteral("img.ly"), QStringLiteral("twitpic"), 1},
        {"unknown host", true, QStringLiteral("picspot"), QStringLiteral("twitpic"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's database so its rows don't leak into this one.
        QFile::remove(storePath());
        if (c.login) {
            ASSERT_TRUE(store().createOrUpdateTwitterDatabase(QStringLiteral("ann"), QStringLiteral("pa%ss")));
        }
        if (!c.host.isEmpty()) {
            ASSERT_TRUE(store().socialUpdateFromDatabase(QStringLiteral("thirdparty"), c.host));
        }
        Twitter& view = openView();
        EXPECT_TRUE(view.needInitialKeyboardOpen());
        EXPECT_EQ(view.captionView()->toPlainText(), QStringLiteral("Created with Nimbalight for iPhone."));
        EXPECT_EQ(view.haveAccessToken(), c.login);
        EXPECT_EQ(view.userNameField()->text(), c.login ? QStringLiteral("ann") : QString());
        EXPECT_EQ(view.passwordField()->text(), c.login ? QStringLiteral("pa%ss") : QString());
        EXPECT_EQ(view.passwordField()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(view.thirdPartyLabel()->text(), c.shown);
        EXPECT_EQ(view.thirdPartyController()->selectedSocial(), c.marked);
        EXPECT_FALSE(view.thirdPartyView()->isVisible());
    }
    // Opening four views sent nothing at all.
    EXPECT_TRUE(paths().empty()) << "opening sends nothing";
}

// Remaining count is 140 minus the host's reserve minus UTF-16 units. With twitpic, 140 - 26 = 114
// when empty, and 94 letters leave 20. The counter is grey at 20 and above, orange from 19 to 10,
// and red below 10. Send stays enabled down to 0: with mobypicture, 118 letters leave 0, and 119
// leave -1, which disables it.
TEST_F(TwitterTest, TheCounterKeepsEachHostsReserve)
{
    struct Case {
        int row; // 0 mobypicture (22), 1 twitpic (26), 2 yfrog (24)
        QString caption;
        int remaining;
        QColor colour;
        bool sendEnabled;
    };
    const QColor grey(Qt::lightGray), orange(255, 128, 0), red(Qt::red);
    const Case cases[] = {
        {1, QString(), 114, grey, true},
        {1, QString(94, QLatin1Char('a')), 20, grey, true},
        {1, QString(95, QLatin1Char('a')), 19, orange, true},
        {1, QString(104, QLatin1Char('a')), 10, orange, true},
        {1, QString(105, QLatin1Char('a')), 9, red, true},
        {1, QString(117, QLatin1Char('a')), -3, red, false},
        {2, QString(117, QLatin1Char('a')), -1, red, false},
        {0, QString(118, QLatin1Char('a')), 0, red, true},
        {0, QString(119, QLatin1Char('a')), -1, red, false},
        // UTF-16 code units: "é" is one, the emoji two.
        {0, QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"), 115, grey, true},
    };
    Twitter& view = openView();
    // The send button as drawn on the view.
    const auto sendPicture = [&view] { return view.grab(view.sendButton()->geometry()).toImage(); };
    // Captured while Send is enabled; later grabs are compared pixel for pixel, so a refused Send
    // must draw differently.
    const QImage enabledSend = sendPicture();
    int row = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        // row starts at -1, so the first case always opens the chooser, and later cases do so only
        // when the host changes.
        if (c.row != row)
            chooseHost(row = c.row);
        view.captionView()->setPlainText(c.caption);
        EXPECT_EQ(view.textLimitLabel()->text(), QString::number(c.remaining));
        EXPECT_EQ(view.textLimitLabel()->textColor(), c.colour);
        EXPECT_EQ(view.sendButton()->isEnabled(), c.sendEnabled);
        EXPECT_EQ(sendPicture() == enabledSend, c.sendEnabled) << "a refused send is drawn faded";
    }
    // The clear button empties the caption and gives the whole tweet back.
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(view.captionView()->toPlainText().isEmpty());
    // 118 because the last host chosen was mobypicture, whose reserve is 22.
    EXPECT_EQ(view.textLimitLabel()->text(), QStringLiteral("118"));
}

// The request order differs by host. Mobypicture and yfrog upload before the token request, while
// twitpic uploads after it. The status query then carries the caption, a space and the host's
// address.
TEST_F(TwitterTest, TheHostChosenIsUsedAndStoredAfterTheTweet)
{
    struct Case {
        int row;
        const char* host;
        std::vector<std::string> paths; // in the order sent
        const char* address;
    };
    const Case cases[] = {
        {0, "mobypicture", {"/", "/oauth/access_token", "/statuses/update.xml"}, "http://moby.to/6hdlg"},
        {1, "twitpic", {"/oauth/access_token", "/1/upload.xml", "/statuses/update.xml"}, "http://twitpic.com/1lacuz"},
        {2, "yfrog", {"/api/upload", "/oauth/access_token", "/statuses/update.xml"}, "http://yfrog.com/h4rsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Clears the store, the recorded requests and the delegate reports per case, so each case
        // checks only its own tweet.
        QFile::remove(storePath());
        m_server.clearRequests();
        m_delegate.reports.clear();
        Twitter& view = openView();
        chooseHost(c.row);
        EXPECT_EQ(view.thirdPartyLabel()->text(), QString::fromLatin1(c.host));
        EXPECT_EQ(view.thirdPartyController()->selectedSocial(), c.row);
        // Focus can only be checked while the window is active, so an inactive window passes.
        EXPECT_TRUE(view.captionView()->hasFocus() || !view.isActiveWindow());
        fill(QStringLiteral("ann"), QStringLiteral("s3cr&t"));
        view.captionView()->setPlainText(QStringLiteral("Bokeh #test"));
        send();
        EXPECT_EQ(paths(), c.paths);
        const RecordedRequest status = m_server.lastRequest();
        EXPECT_NE(status.query.find(std::string("Bokeh%20%23test%20") +
                                    QString::fromLatin1(c.address).toUtf8().toPercentEncoding("-._~").toStdString()),
                  std::string::npos)
            << status.query;
        EXPECT_EQ(m_delegate.reports, std::vector<bool>{true});
        const std::optional<services::TwitterLogin> login = store().getTwitterFromDatabase();
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->userName, QStringLiteral("ann"));
        EXPECT_EQ(login->password, QStringLiteral("s3cr&t"));
        // The store gets the login and the chosen host only after the tweet succeeds.
        EXPECT_EQ(store().getSocialDataFromDatabase(), std::optional<QString>(QString::fromLatin1(c.host)));
    }
}

TEST_F(TwitterTest, CancellingTheChooserKeepsTheHost)
{
    Twitter& view = openView();
    chooseHost(2);
    QTest::mouseClick(view.setsButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.thirdPartyView()->x() == 0; }, kWaitMs));
    // The chooser's back button is the cancel control; its label comes from the CANCEL key.
    platform::BarButton* cancel = view.thirdPartyNavigationBar()->backButton();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), text("CANCEL"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.thirdPartyView()->isVisible(); }, kWaitMs));
    EXPECT_EQ(view.thirdPartyLabel()->text(), QStringLiteral("yfrog"));
    EXPECT_EQ(view.thirdPartyController()->selectedSocial(), 2);

    // Esc cancels the chooser, not the view.
    QTest::mouseClick(view.setsButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.thirdPartyView()->x() == 0; }, kWaitMs));
    // Sends Esc to whatever holds focus, or to the view if nothing does, as a user's key press
    // would.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.thirdPartyView()->isVisible(); }, kWaitMs));
    EXPECT_EQ(view.thirdPartyLabel()->text(), QStringLiteral("yfrog"));
    // Neither cancel reported anything to the delegate, so the view itself stayed open.
    EXPECT_TRUE(m_delegate.reports.empty());
}

// Empty fields are refused before any request is sent. Then a 401 for the token request makes a
// login alert, and the typed password stays in its field.
TEST_F(TwitterTest, MissingFieldsAndARefusedLoginAreAlertsAndStoreNothing)
{
    Twitter& view = openView();
    fill(QString(), QStringLiteral("pw"));
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    expectAlert("ERROR", "ENTER_USERNAME");
    fill(QStringLiteral("ann"), QString());
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    expectAlert("ERROR", "ENTER_PASSWORD");
    EXPECT_FALSE(view.isWorking());
    EXPECT_TRUE(paths().empty());

    setReply("POST /oauth/access_token", Reply{401, "Invalid user name or password"});
    fill(QStringLiteral("ann"), QStringLiteral("wrong"));
    send();
    expectAlert("ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG");
    // With the default host, twitpic, the upload comes after login, so a refused login sends only
    // the token request.
    EXPECT_EQ(paths(), std::vector<std::string>{"/oauth/access_token"}) << "Twitpic uploads nothing without a login";
    EXPECT_FALSE(store().getTwitterFromDatabase().has_value());
    EXPECT_TRUE(m_delegate.reports.empty());
    EXPECT_EQ(view.passwordField()->text(), QStringLiteral("wrong"));
}

TEST_F(TwitterTest, AFailedNetworkCheckStopsBeforeAnyRequest)
{
    Twitter& view = openView();
    view.setNetworkCheck([] { return false; });
    fill(QStringLiteral("ann"), QStringLiteral("pw"));
    send();
    expectAlert("ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG");
    // requests() includes HEAD, so this shows not even a network probe reached the server.
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_TRUE(view.sendButton()->isEnabled());
    EXPECT_TRUE(m_delegate.reports.empty());
}

// The stored host is yfrog, so each case points either the status API or the yfrog host at a
// RawServer. A bad host answer gives the login alert, while a dropped host connection gives the
// upload failure alert. The old stored login always survives.
TEST_F(TwitterTest, BadAnswersEndInAnAlertKeepTheViewAndStoreNothing)
{
    enum class Step { HostUpload, Status };
    struct Case {
        const char* name;
        Step step;
        RawServer::Mode mode;
        std::string answer;
        const char* titleKey;
        const char* messageKey;
    };
    // Cut right after the status's id: a forgiving parser would still find it.
    const std::string truncated = kStatusAnswer.substr(0, kStatusAnswer.find("</id>") + 5);
    const Case cases[] = {
        {"status not XML", Step::Status, RawServer::Mode::Answer, httpAnswer("200 OK", "{\"id\": 1234}"), "ERROR_FAIL",
         "ERROR_UPLOAD_FAIL_MSG"},
        {"status empty", Step::Status, RawServer::Mode::Answer, httpAnswer("200 OK", ""), "ERROR_FAIL",
         "ERROR_UPLOAD_FAIL_MSG"},
        {"status truncated", Step::Status, RawServer::Mode::Answer,
         httpAnswer("200 OK", truncated, kStatusAnswer.size()), "ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG"},
        {"status 500", Step::Status, RawServer::Mode::Answer,
         httpAnswer("500 Internal Server Error", "<html><body>Over capacity</body></html>"), "ERROR_FAIL",
         "ERROR_UPLOAD_FAIL_MSG"},
        {"status dropped", Step::Status, RawServer::Mode::Drop, {}, "ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG"},
        {"status never answered", Step::Status, RawServer::Mode::Silent, {}, "ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG"},
        {"host not XML", Step::HostUpload, RawServer::Mode::Answer, httpAnswer("200 OK", "mediaurl=http://x"),
         "ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG"},
        {"host 500", Step::HostUpload, RawServer::Mode::Answer,
         httpAnswer("500 Internal Server Error", "<h1>oops</h1>"), "ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG"},
        {"host dropped", Step::HostUpload, RawServer::Mode::Drop, {}, "ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG"},
    };
    ASSERT_TRUE(store().createOrUpdateTwitterDatabase(QStringLiteral("olduser"), QStringLiteral("oldpass")));
    ASSERT_TRUE(store().socialUpdateFromDatabase(QStringLiteral("thirdparty"), QStringLiteral("yfrog")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate.reports.clear();
        // Lives for one iteration; its destructor stops its thread before the next case builds
        // another.
        RawServer faulty(c.mode, c.answer);
        pointHost(c.step == Step::Status ? services::ServiceHost::TwitterApi : services::ServiceHost::Yfrog,
                  faulty.baseUrl());
        Twitter& view = openView();
        // Short enough for the Silent case to end quickly; the view closing the connection is what
        // ends RawServer's wait.
        view.setRequestTimeout(std::chrono::milliseconds(300));
        fill(QStringLiteral("ann"), QStringLiteral("newpass"));
        view.captionView()->setPlainText(QStringLiteral("Sharp foreground"));
        send();
        expectAlert(c.titleKey, c.messageKey);
        EXPECT_EQ(faulty.requests(), 1);
        EXPECT_TRUE(m_delegate.reports.empty());
        EXPECT_TRUE(view.sendButton()->isEnabled());
        EXPECT_TRUE(view.closeButton()->isEnabled());
        EXPECT_EQ(view.captionView()->toPlainText(), QStringLiteral("Sharp foreground"));
        EXPECT_EQ(view.userNameField()->text(), QStringLiteral("ann"));
        const std::optional<services::TwitterLogin> login = store().getTwitterFromDatabase();
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->userName, QStringLiteral("olduser"));
        EXPECT_EQ(login->password, QStringLiteral("oldpass"));
        // Points the host back at the fixture's server, so the next case's other step reaches the
        // default answers again.
        pointHost(c.step == Step::Status ? services::ServiceHost::TwitterApi : services::ServiceHost::Yfrog,
                  m_server.baseUrl());
    }
}

// The caption grows while the send is under way. After the failure, Send must reflect the counter:
// 114 - 120 = -6, so it stays disabled instead of being re-enabled blindly.
TEST_F(TwitterTest, AfterAFailedTweetTheSendButtonStillFollowsTheCounter)
{
    Twitter& view = openView();
    setReply("POST /oauth/access_token", Reply{401, "no"});
    fill(QStringLiteral("ann"), QStringLiteral("pw"));
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    // Checked right after the click, so the view must set its working state before the event loop
    // runs again.
    ASSERT_TRUE(view.isWorking());
    // The caption grows past the limit while the tweet is under way.
    view.captionView()->setPlainText(QString(120, QLatin1Char('a')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isWorking(); }, kWaitMs));
    expectAlert("ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG");
    EXPECT_EQ(view.textLimitLabel()->text(), QStringLiteral("-6"));
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_TRUE(view.closeButton()->isEnabled());
    EXPECT_TRUE(view.setsButton()->isEnabled());
}

TEST_F(TwitterTest, ScreenStates)
{
    Twitter& view = openView();
    const auto grabbed = [&view](const char* name) {
        const QImage shot(testsupport::saveScreenshot(&view, QString::fromLatin1(name)));
        EXPECT_FALSE(shot.isNull());
        return shot;
    };
    // The screenshot may be taken at a higher pixel density, so points are scaled by the ratio of
    // the shot's width to the view's width.
    const auto at = [&view](const QImage& shot, QPoint point) {
        const qreal scale = qreal(shot.width()) / view.width();
        return shot.pixelColor(int(point.x() * scale), int(point.y() * scale));
    };
    // Pixels near black: typed text and password dots, not the grey
    // placeholders or the caption.
    const auto blackPixels = [&view](const QImage& shot, const QRect& area) {
        const qreal scale = qreal(shot.width()) / view.width();
        int count = 0;
        for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y)
            for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x)
                count += qGray(shot.pixel(x, y)) < 40;
        return count;
    };
    // The counter's orange, for example 255/128/0, passes these bounds, while grey and red fail
    // them.
    const auto orangePixels = [&view](const QImage& shot, const QRect& area) {
        const qreal scale = qreal(shot.width()) / view.width();
        int count = 0;
        for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y)
            for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += c.red() > 200 && c.green() > 80 && c.green() < 180 && c.blue() < 80;
            }
        return count;
    };
    // Insets the field by 4 points and trims 30 from the right, so the border and any right-hand
    // control are left out.
    const QRect passwordText = view.passwordField()->geometry().adjusted(4, 4, -30, -4);

    // Empty: the default caption, blank fields (placeholders only), a grey
    // counter.
    const QImage empty = grabbed("twitter-empty");
    EXPECT_EQ(blackPixels(empty, passwordText), 0);
    EXPECT_EQ(orangePixels(empty, view.textLimitLabel()->geometry()), 0);

    // Filled: the password shows as dots, never as its letters; a long
    // caption turns the counter orange.
    fill(QStringLiteral("ann"), QStringLiteral("WWWWWWWW"));
    view.captionView()->setPlainText(QString(100, QLatin1Char('x')));
    const QImage filled = grabbed("twitter-filled");
    EXPECT_GT(blackPixels(filled, passwordText), 50);
    // Eight copies of one mask character, one for each typed letter.
    EXPECT_EQ(view.passwordField()->displayText(), QString(8, view.passwordField()->displayText().at(0)));
    EXPECT_NE(view.passwordField()->displayText().at(0), QLatin1Char('W'));
    EXPECT_GT(orangePixels(filled, view.textLimitLabel()->geometry()), 10);

    // Uploading: the display's dark box over the view.
    m_bHoldStatus = true;
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.requestCount() >= 3; }, kWaitMs));
    QTest::qWait(400); // the display fades in
    const QImage uploading = grabbed("twitter-uploading");
    ASSERT_NE(view.progressDisplay(), nullptr);
    const QRect box = view.progressDisplay()->boxRect();
    EXPECT_LT(at(uploading, box.topLeft() + QPoint(8, 8)).lightness(), 90);
    EXPECT_EQ(view.progressDisplay()->labelText(), text("UPLOAD_ING"));
    // Releases the held status request, so the tweet can finish before the view is replaced.
    m_gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isWorking(); }, kWaitMs));

    // The host panel: its dark bar over the top, the marked row's check.
    m_view.reset();
    Twitter& again = openView();
    QTest::mouseClick(again.setsButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.thirdPartyView()->x() == 0; }, kWaitMs));
    const QImage panel(testsupport::saveScreenshot(&again, QStringLiteral("twitter-host-panel")));
    ASSERT_FALSE(panel.isNull());
    const qreal panelScale = qreal(panel.width()) / again.width();
    // One point in the dark top bar, at y 20, and one in the light table area, at y 400.
    EXPECT_LT(panel.pixelColor(int(5 * panelScale), int(20 * panelScale)).lightness(), 60);
    EXPECT_GT(panel.pixelColor(int(5 * panelScale), int(400 * panelScale)).lightness(), 200);
    // The check mark (blue) on the marked row, twitpic's, and on no other.
    const auto checkPixels = [&](int row) {
        QWidget* cell = again.thirdPartyController()->tableView()->cellForRowAtIndexPath(0, row);
        const QRect area(cell->mapTo(&again, QPoint(cell->width() - 50, 0)), QSize(50, cell->height()));
        int count = 0;
        for (int y = int(area.top() * panelScale); y < int(area.bottom() * panelScale); ++y)
            for (int x = int(area.left() * panelScale); x < int(area.right() * panelScale); ++x) {
                const QColor c = panel.pixelColor(x, y);
                count += c.blue() > c.red() + 40 && c.blue() > 100;
            }
        return count;
    };
    EXPECT_GT(checkPixels(1), 20);
    EXPECT_EQ(checkPixels(0), 0);
    EXPECT_EQ(checkPixels(2), 0);
}

// Points the documents folder at the temporary dir, so the view opened by ShareHelper finds the
// seeded login. It waits until the view has slid to y 0 and the caption has focus.
TEST_F(TwitterTest, TheDispatcherOpensItForItsCommandWithTheStoredLoginAndTheCaptionFocused)
{
    platform::setDocumentsFolder(m_dir.path());
    ASSERT_TRUE(services::CredentialStore(platform::documentPath(QStringLiteral("upload.sqlite")))
                    .createOrUpdateTwitterDatabase(QStringLiteral("ann"), QStringLiteral("pw")));
    QWidget screen;
    screen.resize(320, 480);
    screen.show();
    screen.activateWindow();
    ShareHelper helper(&screen, nullptr);
    QImage picture(32, 24, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(helper.sendToSNS(ShareCommand::Twitter, picture));
    auto* view = dynamic_cast<Twitter*>(helper.shareView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->userNameField()->text(), QStringLiteral("ann"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->y() == 0 && QApplication::focusWidget() == view->captionView(); }, kWaitMs));

    // Becomes null when the view is deleted, which is how closing is detected.
    QPointer<Twitter> open(view);
    view->passwordField()->setFocus();
    ASSERT_TRUE(view->passwordField()->hasFocus());
    // Esc closes, as the close button does (a click would take the focus
    // itself).
    QTest::keyClick(view->passwordField(), Qt::Key_Escape);
    // After Esc, no field keeps focus.
    for (QWidget* field : {static_cast<QWidget*>(view->captionView()), static_cast<QWidget*>(view->userNameField()),
                           static_cast<QWidget*>(view->passwordField())})
        EXPECT_FALSE(field->hasFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kWaitMs));
    // Cleared, so later tests don't use this test's temporary folder.
    platform::setDocumentsFolder(QString());
}

} // namespace
