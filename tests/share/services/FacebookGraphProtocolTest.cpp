/*
 * Tests the Facebook Graph sharing helpers against a local HTTP server: address building, parsing
 * of login-dialog redirects, storing and clearing the token, token checks, fetching upload targets
 * and the multipart photo upload. The fixture points the Graph and web hosts of a ServiceConfig at
 * one LocalHttpServer. Its handler answers each request from a path-to-reply table, which each
 * test fills before calling the code under test. Afterwards the test checks the requests the
 * server recorded for method, path, query and body. Every system log line is captured, and
 * teardown fails the test if any line holds token text, while CallbackHttpClient stands in for the
 * server where a test needs huge replies or transport errors.
 */
#include "share/services/FacebookGraphProtocol.h"

#include "platform/SystemLog.h"
#include "share/services/CookieJar.h"
#include "share/services/CredentialStore.h"
#include "share/services/ServiceConfig.h"

#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <initializer_list>
#include <map>

namespace {

using namespace services;
using testsupport::LocalHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// The token holds "|", a space and "+" so that every address test sees each one escaped by the
// form encoder. Its "AAQ1" prefix is also the text TearDown searches the captured log lines for.
constexpr char kToken[] = "AAQ1|tok en+9";
// kToken through the Facebook form encoder.
constexpr char kEncodedToken[] = "AAQ1%7Ctok+en%2B9";
// The upload must use exactly this boundary text, because the expected body and the Content-Type
// header are both checked against it.
constexpr char kBoundary[] = "Larch_Wise_Boundary";

// Joins the pieces into one string without any separator. The JPEG bytes are passed as a
// string_view with an explicit length, so any NUL bytes inside them are kept.
std::string cat(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (const std::string_view piece : pieces)
        out += piece;
    return out;
}

// Shorthand for a reply whose Content-Type is JSON, with any status code, including error codes.
Reply json(int status, std::string body)
{
    return Reply(status, std::move(body), "application/json");
}

// A 16 by 12 image filled with one colour. It is not empty, so the "no photo" precondition does
// not fire, and jpegData gives bytes for the expected body.
platform::Image testPhoto()
{
    QImage pixels(16, 12, QImage::Format_ARGB32);
    pixels.fill(QColor(40, 120, 200));
    return platform::Image(pixels);
}

// Both Facebook hosts point at one local server: the Graph host as
// 127.0.0.1, the web host as localhost, so their cookies stay apart.
class FacebookGraphTest : public testing::Test {
protected:
    // Runs once before any test of the suite, so before any LocalHttpServer is started.
    static void SetUpTestSuite() { testsupport::bypassProxies(); }

    // The handler is installed before start() so that no request can arrive unanswered. The server
    // must be started before baseUrl() and port() are written into the settings that the
    // ServiceConfig is built from.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
        ASSERT_TRUE(server.start());
        QSettings settings(folder.filePath("Nimbalight.ini"), QSettings::IniFormat);
        settings.setValue("ServiceHosts/FacebookGraph", QString::fromStdString(server.baseUrl()));
        settings.setValue("ServiceHosts/FacebookWeb", QString("http://localhost:%1").arg(server.port()));
        settings.setValue("ServiceHosts/NetworkCheck", "http://127.0.0.1:9/");
        config = std::make_unique<ServiceConfig>(settings);
        // The previous sink is kept so TearDown can put it back. The new lambda captures this, so
        // it must not outlive the fixture.
        m_previousSink = platform::setSystemLogSink([this](const std::string& line) { logLines.push_back(line); });
    }

    void TearDown() override
    {
        // The old sink is restored first, so nothing logged after this point lands in logLines.
        // Each line collected during the test then must contain neither a token prefix nor the
        // "STORED" marker used for pre-stored rows.
        platform::setSystemLogSink(std::move(m_previousSink));
        for (const std::string& line : logLines) {
            EXPECT_EQ(line.find("AAQ1"), std::string::npos) << line;
            EXPECT_EQ(line.find("STORED"), std::string::npos) << line;
        }
    }

    // Answers from the table of paths; anything else is a 404.
    Reply answer(const RecordedRequest& request)
    {
        // Matches on the exact path only; the query is ignored, so "/me?access_token=..." finds
        // the "/me" entry.
        const auto it = replies.find(request.path);
        return it == replies.end() ? json(404, R"({"error":{"message":"unknown path"}})") : it->second;
    }

    // The same file that the store member below opens.
    std::string storePath() const { return folder.filePath("upload.sqlite").toStdString(); }
    // Reads the token row back, so tests can see what login, refusal or logout left behind.
    std::string storedToken() { return store.getFacebookDataFromDatabase(kAuthTokenKey).toStdString(); }
    std::string redirectPage() const { return facebookRedirectUri(*config); }

    // A port nobody listens on.
    static std::string refusedBase()
    {
        // Starting a server reserves a free port; stopping it right away leaves an address where
        // connections are refused. EXPECT is used rather than ASSERT because gtest's ASSERT macros
        // only work in functions returning void.
        LocalHttpServer closed;
        EXPECT_TRUE(closed.start());
        const std::string base = closed.baseUrl();
        closed.stop();
        return base;
    }

    // Must stay the first member: members are built in declaration order, and store below calls
    // folder.filePath during its own construction.
    QTemporaryDir folder;
    LocalHttpServer server;
    // Filled by each test before it calls the code under test. The server's handler reads it for
    // every request.
    std::map<std::string, Reply> replies;
    std::unique_ptr<ServiceConfig> config;
    CredentialStore store{folder.filePath("upload.sqlite")};
    // Shared by the HTTP client and the login and logout calls, so the cookies a test sets are the
    // same ones those calls clear.
    std::shared_ptr<CookieJar> jar = std::make_shared<CookieJar>();
    CurlHttpClient client{CurlHttpClient::Options{{}, jar, "Nimbalight"}};
    std::vector<std::string> logLines;
    // Network-check callables passed wherever the code under test asks whether the network is up.
    std::function<bool()> online = [] { return true; };
    std::function<bool()> offline = [] { return false; };

private:
    platform::SystemLogSink m_previousSink;
};

TEST_F(FacebookGraphTest, AddressesAreTheFixedPathsOnTheConfiguredHosts)
{
    const std::string graph = server.baseUrl();
    const std::string web = "http://localhost:" + std::to_string(server.port());
    // The redirect page is built on the web host, while the login dialog is built on the Graph
    // host. Passing true together with a client id swaps in that id and adds the user_photos
    // scope.
    EXPECT_EQ(facebookRedirectUri(*config), web + "/connect/login_success.html");
    EXPECT_EQ(facebookLoginPageUrl(*config), graph + "/oauth/authorize?client_id=104857326191457&redirect_uri=" + web +
                                                 "/connect/login_success.html&type=user_agent&display=touch"
                                                 "&scope=publish_stream,user_about_me,user_groups,read_stream");
    EXPECT_EQ(facebookLoginPageUrl(*config, true, "123456789012345"),
              graph + "/oauth/authorize?client_id=123456789012345&redirect_uri=" + web +
                  "/connect/login_success.html&type=user_agent&display=touch"
                  "&scope=publish_stream,user_about_me,user_groups,read_stream,user_photos");
    EXPECT_EQ(facebookTokenCheckUrl(*config, kToken), graph + "/me?access_token=" + kEncodedToken);
    EXPECT_EQ(facebookGroupListUrl(*config, kToken), graph + "/me/groups?access_token=" + kEncodedToken);
    EXPECT_EQ(facebookGroupUrl(*config, "1234", kToken), graph + "/1234?access_token=" + kEncodedToken);
    // An id from an answer stays inside its path segment.
    EXPECT_EQ(facebookGroupUrl(*config, "../me?x=1#", "t"), graph + "/..%2Fme%3Fx%3D1%23?access_token=t");
}

TEST_F(FacebookGraphTest, RedirectAddressesOfTheLoginDialog)
{
    using Kind = FacebookRedirect::Kind;
    // Token cases take the value after "access_token=" up to the next "&" and percent-decode it.
    // Cancelled cases reach the redirect page but carry no usable token. Pending cases are any
    // other address, including one that only begins with the redirect page text.
    const std::string page = redirectPage();
    const struct {
        std::string address;
        Kind kind;
        std::string token;
    } cases[] = {
        {page + "#access_token=AAQ1%7Cabc&expires_in=0", Kind::Token, "AAQ1|abc"},
        {page + "#access_token=AAQ1xyz", Kind::Token, "AAQ1xyz"}, // no "&": the whole rest
        {page + "#access_token=%C3%A9t%C3%A9&x=1", Kind::Token, "\xC3\xA9t\xC3\xA9"},
        {page + "?error_reason=user_denied&error=access_denied", Kind::Cancelled, ""},
        {page, Kind::Cancelled, ""}, // the redirect without a token
        {page + "#expires_in=3600", Kind::Cancelled, ""},
        {page + "#access_token=&expires_in=0", Kind::Cancelled, ""}, // empty token
        {page + "#access_token=ab%0Acd", Kind::Cancelled, ""},       // control character
        {page + "#access_token=%FF%FE", Kind::Cancelled, ""},        // not UTF-8
        {facebookLoginPageUrl(*config), Kind::Pending, ""},
        {"https://m.facebook.com/login.php?next=x", Kind::Pending, ""},
        {page + ".example.org/", Kind::Pending, ""},
    };
    // Each address is parsed alone; a case failure reports the address it came from.
    for (const auto& c : cases) {
        const FacebookRedirect redirect = parseFacebookRedirect(c.address, *config);
        EXPECT_EQ(redirect.kind, c.kind) << c.address;
        EXPECT_EQ(redirect.token, c.token) << c.address;
    }
}

TEST_F(FacebookGraphTest, LoginStoresTheTokenAndLogOutRemovesItWithTheWebCookies)
{
    ASSERT_EQ(store.checkDatabaseIsExist(CredentialTable::FacebookGraph), TableCheck::Created);
    // An old row is stored first, so the test can show that a refusal leaves it in place.
    ASSERT_TRUE(store.storeFacebookData(kAuthTokenKey, "STORED-OLD"));

    // A page on the way changes nothing; a refusal keeps the stored row.
    EXPECT_FALSE(finishFacebookLogin(facebookLoginPageUrl(*config), store, *config).has_value());
    const auto refused = finishFacebookLogin(redirectPage() + "?error_reason=user_denied", store, *config);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->haveAccessToken);
    EXPECT_EQ(storedToken(), "STORED-OLD");

    // A token redirect both returns the token and overwrites the stored row.
    const auto loggedIn = finishFacebookLogin(redirectPage() + "#access_token=AAQ1new&expires_in=0", store, *config);
    ASSERT_TRUE(loggedIn.has_value());
    EXPECT_TRUE(loggedIn->haveAccessToken);
    EXPECT_EQ(loggedIn->accessToken, "AAQ1new");
    EXPECT_EQ(storedToken(), "AAQ1new");

    Cookie web;
    web.domain = "localhost";
    web.name = "c_user";
    web.value = "1";
    Cookie graph = web;
    graph.domain = "127.0.0.1";
    jar->setCookie(web);
    jar->setCookie(graph);

    // Logout clears the stored token and the cookies of the web host only. The Graph-host cookie
    // stays, and no request goes out.
    logOutFacebook(store, jar.get(), *config);
    EXPECT_EQ(storedToken(), "");
    EXPECT_TRUE(jar->cookiesForHost("localhost").empty());
    EXPECT_EQ(jar->cookiesForHost("127.0.0.1").size(), 1u);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FacebookGraphTest, BeginningALoginNeedsTheNetworkAndDropsTheWebCookies)
{
    Cookie web;
    web.domain = "localhost";
    web.name = "datr";
    web.value = "x";
    jar->setCookie(web);

    // Offline, the call returns the connection alert and returns before touching the jar.
    const std::optional<ShareOutcome> alert = beginFacebookLogin(offline, jar.get(), *config);
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->titleKey, "ERROR_INTERNET_CONNECTION_CHECK_TITLE");
    EXPECT_EQ(alert->messageKey, "ERROR_INTERNET_CONNECTION_CHECK_MSG");
    EXPECT_EQ(jar->cookiesForHost("localhost").size(), 1u);

    // Online, there is no alert, and the web-host cookies are removed before the login dialog
    // opens.
    EXPECT_FALSE(beginFacebookLogin(online, jar.get(), *config).has_value());
    EXPECT_TRUE(jar->cookiesForHost("localhost").empty());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FacebookGraphTest, TokenCheckRejectsOnlyAJsonObjectWithError)
{
    // A token is rejected only when the body parses as a JSON object with a top-level "error" key,
    // whatever the status. Empty, truncated, non-object and deeply nested bodies all count as
    // valid, and so does an error nested inside a list.
    const struct {
        const char* name;
        Reply reply;
        bool valid;
    } cases[] = {
        {"profile", json(200, R"({"id":"100001","name":"Someone"})"), true},
        {"oauth error", json(400, R"({"error":{"message":"Invalid OAuth access token.","type":"OAuthException"}})"),
         false},
        {"error with 200", json(200, R"({"error":"expired"})"), false},
        {"empty", json(200, ""), true},
        {"list", json(200, "[1,2]"), true},
        {"string", json(200, "\"ok\""), true},
        {"truncated", json(200, R"({"id":"1)"), true},
        {"server error page", Reply(500, "<html>down</html>", "text/html"), true},
        {"object with 503", json(503, R"({"id":"1"})"), true},
        {"deep nesting", json(200, std::string(100000, '[') + std::string(100000, ']')), true},
        {"error in a list", json(200, R"([{"error":"expired"}])"), true},
        {"error with 503", json(503, R"({"error":{"message":"down"}})"), false},
    };
    for (const auto& c : cases) {
        // Each case swaps the reply and clears the record, so exactly one request is expected per
        // call.
        replies["/me"] = c.reply;
        server.clearRequests();
        EXPECT_EQ(checkFacebookAccessToken(client, *config, kToken), c.valid) << c.name;
        ASSERT_EQ(server.requestCount(), 1u) << c.name;
        const RecordedRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/me");
        EXPECT_EQ(request.query, std::string("access_token=") + kEncodedToken);
    }
}

TEST_F(FacebookGraphTest, OpeningTheViewChecksTheStoredTokenAndNeverDeletesIt)
{
    // Nothing stored: logged out without a request, and the table now exists.
    FacebookLoginState state = restoreFacebookLogin(store, client, *config);
    EXPECT_FALSE(state.haveAccessToken);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(store.checkDatabaseIsExist(CredentialTable::FacebookGraph), TableCheck::Existed);

    ASSERT_TRUE(store.storeFacebookData(kAuthTokenKey, kToken));
    replies["/me"] = json(200, R"({"id":"100001"})");
    state = restoreFacebookLogin(store, client, *config);
    EXPECT_TRUE(state.haveAccessToken);
    EXPECT_EQ(state.accessToken, kToken);
    EXPECT_EQ(server.lastRequest().query, std::string("access_token=") + kEncodedToken);

    // A rejected token gives a logged-out state with an empty token, but the stored row is kept.
    replies["/me"] = json(400, R"({"error":{"type":"OAuthException"}})");
    state = restoreFacebookLogin(store, client, *config);
    EXPECT_FALSE(state.haveAccessToken);
    EXPECT_EQ(state.accessToken, "");
    EXPECT_EQ(storedToken(), kToken);

    // Unreachable service: logged out for now, the row stays.
    QSettings settings(folder.filePath("refused.ini"), QSettings::IniFormat);
    settings.setValue("ServiceHosts/FacebookGraph", QString::fromStdString(refusedBase()));
    const ServiceConfig refused(settings);
    state = restoreFacebookLogin(store, client, refused);
    EXPECT_FALSE(state.haveAccessToken);
    EXPECT_EQ(storedToken(), kToken);
}

TEST_F(FacebookGraphTest, TargetListIsTheOwnWallThenEveryGroupThatCouldBeFetched)
{
    // Entries with no id, or that are not objects, are skipped, while a numeric id is used as
    // text. The paging link is never followed, so four requests are expected: the list, then one
    // per usable id in order.
    replies["/me/groups"] = json(200, R"({"data":[{"id":"11","name":"A"},{"id":"22"},{"name":"no id"},7,
                                        {"id":33,"name":"C"}],"paging":{"next":"http://x/"}})");
    replies["/11"] = json(200, R"({"id":"11","name":"Group A","privacy":"OPEN"})");
    // A group whose detail request fails is left out of the targets, but it is still requested.
    replies["/22"] = json(400, R"({"error":{"message":"gone"}})");
    replies["/33"] = json(200, R"({"id":"33","name":"Group C","privacy":"CLOSED"})");

    const FacebookTargetList list = fetchFacebookTargets(client, *config, kToken, online);
    EXPECT_TRUE(list.showPicker());
    // The own-wall entry comes first, with its own label as both id and name and privacy "SECRET".
    // Each group follows in list order, with the name and privacy from its detail answer.
    const std::vector<FacebookTarget> expected{
        {"UPLOAD_MY_WALL", "UPLOAD_MY_WALL", "SECRET"}, {"11", "Group A", "OPEN"}, {"33", "Group C", "CLOSED"}};
    EXPECT_EQ(list.targets, expected);

    const std::vector<RecordedRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 4u);
    const char* paths[] = {"/me/groups", "/11", "/22", "/33"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].method, "GET");
        EXPECT_EQ(sent[i].path, paths[i]);
        EXPECT_EQ(sent[i].query, std::string("access_token=") + kEncodedToken);
    }
}

TEST_F(FacebookGraphTest, TargetListFailures)
{
    const struct {
        const char* name;
        std::function<bool()> network;
        std::string token;
        Reply groups;
        std::size_t requests;
        bool picker;
        std::string alertTitle;
        std::size_t targets;
    } cases[] = {
        {"no network", offline, kToken, json(200, "{}"), 0, false, "ERROR_INTERNET_CONNECTION_CHECK_TITLE", 0},
        {"logged out", online, "", json(200, "{}"), 0, false, "WARNING", 0},
        {"refused", online, kToken, json(400, R"({"error":{}})"), 1, false, "", 0},
        {"malformed", online, kToken, json(200, "{\"data\":[{\"id\""), 1, false, "", 0},
        {"no groups", online, kToken, json(200, R"({"data":[]})"), 1, true, "", 1},
        {"data not a list", online, kToken, json(200, R"({"data":{"id":"5"}})"), 1, true, "", 1},
    };
    for (const auto& c : cases) {
        replies["/me/groups"] = c.groups;
        server.clearRequests();
        const FacebookTargetList list = fetchFacebookTargets(client, *config, c.token, c.network);
        EXPECT_EQ(server.requestCount(), c.requests) << c.name;
        EXPECT_EQ(list.showPicker(), c.picker) << c.name;
        // A missing alert is compared as an empty title.
        EXPECT_EQ(list.alert ? list.alert->titleKey : "", c.alertTitle) << c.name;
        EXPECT_EQ(list.targets.size(), c.targets) << c.name;
    }
}

TEST_F(FacebookGraphTest, AHugeGroupListIsCut)
{
    // The list holds 100 more ids than the limit allows.
    std::string listed = R"({"data":[)";
    for (std::size_t i = 0; i < kFacebookMaxGroups + 100; ++i)
        listed += (i ? ",{\"id\":\"" : "{\"id\":\"") + std::to_string(i + 1) + "\"}";
    listed += "]}";
    std::size_t sent = 0;
    CallbackHttpClient fake([&](const HttpRequest& request) {
        ++sent;
        HttpResponse response;
        response.statusCode = 200;
        // The fake tells the list request apart by its URL; every detail request gets the same
        // small group.
        response.body = request.url.find("/me/groups?") != std::string::npos ? listed : R"({"id":"1","name":"G"})";
        return response;
    });
    const FacebookTargetList list = fetchFacebookTargets(fake, *config, kToken, online);
    EXPECT_TRUE(list.showPicker());
    // Only kFacebookMaxGroups detail requests follow the one list request. With the own wall
    // added, the result is kFacebookMaxGroups + 1 targets, for example 51 if the limit were 50.
    EXPECT_EQ(list.targets.size(), kFacebookMaxGroups + 1);
    EXPECT_EQ(sent, kFacebookMaxGroups + 1);
}

TEST_F(FacebookGraphTest, UploadPathFollowsTheTargetLabel)
{
    const std::vector<FacebookTarget> targets{
        facebookOwnWallTarget(), {"11", "Group A", "OPEN"}, {"12", "Twin", "OPEN"}, {"13", "Twin", "OPEN"}};
    // The label is matched against target names, and the first match wins, so "Twin" picks id 12
    // over 13. An empty label and the own-wall label both map to the user's own photos path.
    const std::pair<const char*, const char*> cases[] = {
        {"", "/me/photos"},     {"UPLOAD_MY_WALL", "/me/photos"}, {"Group A", "/11/photos"},
        {"Twin", "/12/photos"}, {"Left the group", "//photos"},
    };
    for (const auto& [label, path] : cases)
        EXPECT_EQ(facebookUploadPath(label, targets), path) << label;
}

TEST_F(FacebookGraphTest, UploadSendsTheFixedBodyToTheChosenGroup)
{
    replies["/33/photos"] = json(200, R"({"id":"555","post_id":"33_555"})");
    FacebookUploadRequest request;
    request.accessToken = kToken;
    request.message = "Évening \"light\"";
    request.targetName = "Group C";
    request.targets = {facebookOwnWallTarget(), {"33", "Group C", "CLOSED"}};
    request.photo = testPhoto();
    request.jpegQuality = 0.8;

    const ShareOutcome outcome = uploadToFacebook(request, client, *config, online);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.titleKey, "");

    ASSERT_EQ(server.requestCount(), 1u);
    const RecordedRequest sent = server.lastRequest();
    // Encoding the same image at the same quality yields the bytes the upload should contain.
    const QByteArray jpeg = request.photo.jpegData(0.8);
    ASSERT_FALSE(jpeg.isEmpty());
    // The body's parts come in this fixed order: caption and description with the fixed text, the
    // UTF-8 message, the raw JPEG, then the token. The token appears unencoded here, unlike in
    // query strings.
    const std::string expected = cat({
        "--Larch_Wise_Boundary\r\n",
        "Content-Disposition: form-data; name=\"caption\"\r\n\r\nNimbalight",
        "\r\n--Larch_Wise_Boundary\r\n",
        "Content-Disposition: form-data; name=\"description\"\r\n\r\nNimbalight",
        "\r\n--Larch_Wise_Boundary\r\n",
        "Content-Disposition: form-data; name=\"message\"\r\n\r\n\xC3\x89vening \"light\"",
        "\r\n--Larch_Wise_Boundary\r\n",
        "Content-Disposition: form-data; name=\"media\"; filename=\"media.png\"\r\n\r\n",
        std::string_view(jpeg.constData(), std::size_t(jpeg.size())),
        "\r\n--Larch_Wise_Boundary\r\n",
        "Content-Disposition: form-data; name=\"access_token\"\r\n\r\n",
        kToken,
        "\r\n--Larch_Wise_Boundary--\r\n",
    });
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/33/photos");
    EXPECT_EQ(sent.query, "");
    EXPECT_EQ(sent.header("Content-Type"), "multipart/form-data; boundary=Larch_Wise_Boundary");
    // Content-Length must appear once and match the exact byte size of the body.
    EXPECT_EQ(sent.headerCount("Content-Length"), 1u);
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(expected.size()));
    EXPECT_TRUE(sent.body == expected) << "body differs";
    // The body builder alone must produce the same bytes as the body that was sent.
    EXPECT_EQ(facebookUploadBody(kBoundary, request.message, std::string_view(jpeg.constData(), jpeg.size()), kToken),
              expected);
}

TEST_F(FacebookGraphTest, UploadToTheOwnWallWithAnEmptyMessage)
{
    replies["/me/photos"] = json(200, R"({"id":"1"})");
    FacebookUploadRequest request;
    request.accessToken = kToken;
    request.message = "";
    request.targetName = "UPLOAD_MY_WALL";
    request.photo = testPhoto();
    EXPECT_TRUE(uploadToFacebook(request, client, *config, online).completed);
    ASSERT_EQ(server.requestCount(), 1u);
    const RecordedRequest sent = server.lastRequest();
    EXPECT_EQ(sent.path, "/me/photos");
    // An empty message still sends its part, with an empty value directly before the next
    // boundary.
    EXPECT_NE(sent.body.find("name=\"message\"\r\n\r\n\r\n--Larch_Wise_Boundary\r\n"), std::string::npos);
}

TEST_F(FacebookGraphTest, UploadPreconditionsSendNothing)
{
    const struct {
        const char* name;
        bool network;
        std::string token;
        platform::Image photo;
        const char* title;
        const char* message;
    } cases[] = {
        {"no network", false, kToken, testPhoto(), "ERROR_INTERNET_CONNECTION_CHECK_TITLE",
         "ERROR_INTERNET_CONNECTION_CHECK_MSG"},
        {"logged out", true, "", testPhoto(), "WARNING", "WARNING_LOGIN_MSG"},
        {"no photo", true, kToken, platform::Image(), "ERROR", "NO_PHOTO_MSG"},
    };
    for (const auto& c : cases) {
        FacebookUploadRequest request;
        request.accessToken = c.token;
        request.photo = c.photo;
        const ShareOutcome outcome = uploadToFacebook(request, client, *config, c.network ? online : offline);
        EXPECT_FALSE(outcome.completed) << c.name;
        EXPECT_EQ(outcome.titleKey, c.title) << c.name;
        EXPECT_EQ(outcome.messageKey, c.message) << c.name;
    }
    // Checked once after the loop: none of the three cases reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FacebookGraphTest, UploadAnswersThatAreNotASuccessAreFailures)
{
    // Any answer that is not a successful JSON object counts as a failed upload, even with status
    // 200.
    const std::pair<const char*, Reply> cases[] = {
        {"graph error", json(400, R"({"error":{"message":"(#200) Permissions error","type":"OAuthException"}})")},
        {"error with 200", json(200, R"({"error":{"message":"x"}})")},
        {"empty answer", json(200, "")},
        {"not json", Reply(200, "<html>maintenance</html>", "text/html")},
        {"json list", json(200, "[]")},
        {"server error", json(500, "{}")},
    };
    FacebookUploadRequest request;
    request.accessToken = kToken;
    request.photo = testPhoto();
    for (const auto& [name, reply] : cases) {
        replies["/me/photos"] = reply;
        const ShareOutcome outcome = uploadToFacebook(request, client, *config, online);
        EXPECT_FALSE(outcome.completed) << name;
        EXPECT_EQ(outcome.titleKey, "ERROR_FAIL") << name;
        EXPECT_EQ(outcome.messageKey, "ERROR_UPLOAD_FAIL_MSG") << name;
    }
    // One request per case, so a failure is not retried.
    EXPECT_EQ(server.requestCount(), std::size(cases));
}

TEST_F(FacebookGraphTest, UploadTransportErrors)
{
    FacebookUploadRequest request;
    request.accessToken = kToken;
    request.photo = testPhoto();

    QSettings settings(folder.filePath("refused.ini"), QSettings::IniFormat);
    settings.setValue("ServiceHosts/FacebookGraph", QString::fromStdString(refusedBase()));
    const ServiceConfig refused(settings);
    // A refused connection is reported as being offline, not as a failed upload.
    ShareOutcome outcome = uploadToFacebook(request, client, refused, online);
    EXPECT_EQ(outcome.titleKey, "ERROR");
    EXPECT_EQ(outcome.messageKey, "ERROR_INTERNET_CONNECTION_OFFLINE_MSG");

    // A time-out (as the client reports it) is an upload failure.
    std::size_t calls = 0;
    CallbackHttpClient timingOut([&](const HttpRequest& sent) {
        ++calls;
        // The upload request carries a 30-second timeout.
        EXPECT_EQ(sent.timeout, std::chrono::seconds(30));
        HttpResponse response;
        response.error = {url_error::kTimedOut, "Operation timed out"};
        return response;
    });
    outcome = uploadToFacebook(request, timingOut, *config, online);
    // A transport time-out gives the upload-failure outcome after one attempt, and the local
    // server is never contacted.
    EXPECT_EQ(outcome.titleKey, "ERROR_FAIL");
    EXPECT_EQ(outcome.messageKey, "ERROR_UPLOAD_FAIL_MSG");
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace
