/*
 * Tests the Twitter share path in two ways. Pure helpers are checked on their own: access-token
 * parsing, status-answer outcomes, alert keys and the caption counter. postToTwitter is also run
 * end to end against a LocalHttpServer that every configured host is pointed at. The flow fixture
 * compares what the server received with what the RecordingClient sent, and answers from a
 * path-keyed reply table that server threads read under a mutex. A fixed OAuth clock keeps the
 * nonce and timestamp constant, so each signature can be recomputed from the received request. The
 * CredentialStore in the temporary folder shows the login and chosen host being saved after
 * success and left untouched by each failure tried.
 */
#include "share/services/TwitterProtocol.h"

#include "share/services/CookieJar.h"
#include "share/services/CredentialStore.h"
#include "share/services/OAuth.h"
#include "share/services/ServiceConfig.h"

#include "platform/SystemLog.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/RecordingHttpClient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace {

using namespace services;
using namespace std::chrono_literals;
using testsupport::LocalHttpServer;
using testsupport::RecordedRequest;
using testsupport::RecordingClient;
using testsupport::Reply;

// The nonce and timestamp that fixedClock hands out; signatures depend on both, so fixing them
// lets expected headers be written out in full.
constexpr char kNonce[] = "7D2F4C1A-9B3E-4F60-8A15-C2D9E0B7F341";
// The same seconds count that fixedClock turns into a time point, as the text expected in the
// header.
constexpr char kTimestamp[] = "1300000000";
// The token that kAccessTokenAnswer carries; it must reappear as oauth_token in the status request
// and the twitpic form.
constexpr char kToken[] = "819797-Jxq8aYUDRmykzVKrgoLhXSq67TEa5ruc4GJC2rWimw";
// Its secret becomes the second half of the signing key for the status update.
constexpr char kTokenSecret[] = "J6cjv6VeK2TjhT9vcF50E6ZaGNMQ6uQ8rFl2NqHA";
// Four "&"-separated pairs, matching the first counting case below.
const std::string kAccessTokenAnswer =
    std::string("oauth_token=") + kToken + "&oauth_token_secret=" + kTokenSecret + "&user_id=819797&screen_name=episod";
// A status answer with an id and no error element, which tweetOutcomeFromAnswer reads as Posted.
constexpr char kPostedAnswer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status>\n  <created_at>Tue Mar 15 12:00:00 +0000 2011</created_at>\n"
    "  <id>47633476853682176</id>\n  <text>hello</text>\n</status>\n";

// Both callbacks ignore real time and return the constants above on every call.
OAuthClock fixedClock()
{
    return OAuthClock{[] { return std::string(kNonce); },
                      [] { return std::chrono::system_clock::time_point{std::chrono::seconds(1300000000)}; }};
}

// ---- Pieces ------------------------------------------------------------------

TEST(TwitterAccessTokenAnswer, PairsAndWhatCountsAsALogin)
{
    struct Case {
        std::string answer;
        std::size_t pairs;
        bool valid;
    };
    // Only pieces with exactly one "=" are kept, and validity needs a non-empty oauth_token and a
    // secret. For example, the last case splits into "", "", "", "=", "oauth_token=t", "",
    // "oauth_token_secret=s" and "": the empty pieces are dropped, leaving three pairs, one of
    // which has an empty name. "a=b=c&oauth_token=t" keeps one pair but is invalid because it has
    // no secret.
    const std::vector<Case> cases{
        {kAccessTokenAnswer, 4, true},
        {"oauth_token=t&oauth_token_secret=s", 2, true},
        {"error=Invalid user name or password", 1, false}, // one "=": one pair
        {"Failed to validate oauth signature and token", 0, false},
        {"", 0, false},
        {"a=b=c&oauth_token=t", 1, false},               // a piece with two "=" is skipped
        {"user_id=1&screen_name=x", 2, false},           // two pairs but no token
        {"oauth_token=&oauth_token_secret=s", 2, false}, // an empty token is no token
        {"<html><body>Service unavailable</body></html>", 0, false},
        {"&&&=&oauth_token=t&&oauth_token_secret=s&", 3, true},
    };
    for (const Case& c : cases) {
        TwitterAccessToken token;
        token.values = parseTwitterAccessToken(c.answer);
        EXPECT_EQ(token.values.size(), c.pairs) << c.answer;
        EXPECT_EQ(token.valid(), c.valid) << c.answer;
    }
    TwitterAccessToken token;
    token.values = parseTwitterAccessToken(kAccessTokenAnswer);
    EXPECT_EQ(token.token(), kToken);
    EXPECT_EQ(token.tokenSecret(), kTokenSecret);
    EXPECT_EQ(token.values.at("screen_name"), "episod");
}

TEST(TwitterStatusAnswer, OutcomeCodes)
{
    // Duplicate needs a status root with an id and the duplicate text in its first error element.
    // A duplicate text in a later error, under a hash root, or outside any XML all read as Failed.
    const std::vector<std::pair<std::string, TweetOutcome>> cases{
        {kPostedAnswer, TweetOutcome::Posted},
        {"<status><id>1</id><error>Status is a duplicate.</error></status>", TweetOutcome::Duplicate},
        {"<status><id>1</id><error>Status is a duplicate.</error><error>Other</error></status>",
         TweetOutcome::Duplicate},
        {"<status><id>1</id><error>Other</error><error>Status is a duplicate.</error></status>", TweetOutcome::Failed},
        {"<status><id>1</id><error>Could not authenticate you.</error></status>", TweetOutcome::Failed},
        {"<hash><request>/statuses/update.xml</request><error>Status is a duplicate.</error></hash>",
         TweetOutcome::Failed},
        {"<hash><error>Could not authenticate you.</error></hash>", TweetOutcome::Failed},
        {"", TweetOutcome::Failed},
        {"Status is a duplicate.", TweetOutcome::Failed},
        {"<html><body><h1>502 Bad Gateway</h1></body></html>", TweetOutcome::Failed},
        // Entities are never expanded: the error reads as empty, not as the duplicate text.
        {"<!DOCTYPE s [<!ENTITY d \"Status is a duplicate.\">]><status><id>1</id><error>&d;</error></status>",
         TweetOutcome::Failed},
    };
    for (const auto& [answer, outcome] : cases)
        EXPECT_EQ(tweetOutcomeFromAnswer(answer), outcome) << answer;
}

TEST(TwitterStatusAnswer, HostileEntityExpansionIsNotExpanded)
{
    // Each entity repeats the one below it ten times, so lol9 would expand to 10^9 copies of
    // "lol". A Failed outcome shows the error text was never expanded into anything.
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    doc += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    // Levels 2 to 9 each refer to the level before, giving nine nested levels above the base
    // entity.
    for (int i = 2; i <= 9; ++i) {
        const std::string prev = "&lol" + std::to_string(i - 1) + ";";
        doc += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            doc += prev;
        doc += "\">";
    }
    doc += "]><status><error>&lol9;</error><id>&lol9;</id></status>";
    EXPECT_EQ(tweetOutcomeFromAnswer(doc), TweetOutcome::Failed);
}

TEST(TwitterOutcome, AlertsOfTheOutcomeCodes)
{
    struct Case {
        TweetOutcome outcome;
        bool completed;
        const char* title;
        const char* message;
    };
    const std::vector<Case> cases{
        {TweetOutcome::LoginFailed, false, "ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG"},
        {TweetOutcome::Posted, true, "", ""},
        {TweetOutcome::Failed, false, "ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG"},
        {TweetOutcome::Offline, false, "ERROR", "ERROR_INTERNET_CONNECTION_OFFLINE_MSG"},
        {TweetOutcome::Duplicate, false, "ERROR", "ERROR_SHORT_TIME_MSG"},
    };
    for (const Case& c : cases) {
        // Posted is the only outcome that completes; it carries empty alert keys, and every other
        // code names an alert.
        const ShareOutcome outcome = shareOutcomeForTweet(c.outcome);
        EXPECT_EQ(outcome.completed, c.completed) << int(c.outcome);
        EXPECT_EQ(outcome.titleKey, c.title) << int(c.outcome);
        EXPECT_EQ(outcome.messageKey, c.message) << int(c.outcome);
    }
}

TEST(TwitterCounter, RemainingCharactersPerHost)
{
    using Colour = TweetCounter::Colour;
    struct Case {
        std::string caption;
        std::string host;
        int remaining;
        Colour colour;
        bool sendEnabled;
    };
    // The counter works in UTF-16 units, not UTF-8 bytes or code points.
    const std::string e = "\xc3\xa9";             // one UTF-16 unit
    const std::string emoji = "\xf0\x9f\x98\x80"; // two UTF-16 units
    // Remaining is 140 minus the caption length minus a per-host reserve: 26 for twitpic, 24 for
    // yfrog, 22 for mobypicture and 0 otherwise. So 94 characters on twitpic leave 20. At 20 or
    // more the colour is light grey, from 19 to 10 orange, and below 10 red. Sending stays enabled
    // down to 0: 118 characters on mobypicture leave 0 and can still be sent, while 119 cannot.
    const std::vector<Case> cases{
        {"", "twitpic", 114, Colour::LightGrey, true},
        {std::string(117, 'a'), "yfrog", -1, Colour::Red, false},
        {std::string(117, 'a'), "twitpic", -3, Colour::Red, false},
        {std::string(118, 'a'), "mobypicture", 0, Colour::Red, true},
        {std::string(119, 'a'), "mobypicture", -1, Colour::Red, false},
        {std::string(94, 'a'), "twitpic", 20, Colour::LightGrey, true},
        {std::string(95, 'a'), "twitpic", 19, Colour::Orange, true},
        {std::string(104, 'a'), "twitpic", 10, Colour::Orange, true},
        {std::string(105, 'a'), "twitpic", 9, Colour::Red, true},
        {std::string(140, 'a'), "img.ly", 0, Colour::Red, true}, // not a host of the table: no reserve
        {e + e + e, "yfrog", 113, Colour::LightGrey, true},
        {emoji, "yfrog", 114, Colour::LightGrey, true},
    };
    for (const Case& c : cases) {
        const TweetCounter counter = tweetCounter(c.caption, c.host);
        EXPECT_EQ(counter.remaining, c.remaining) << c.caption.size() << " " << c.host;
        EXPECT_EQ(counter.colour, c.colour) << c.caption.size() << " " << c.host;
        EXPECT_EQ(counter.sendEnabled, c.sendEnabled) << c.caption.size() << " " << c.host;
    }
}

// ---- The whole tweet against a local server ----------------------------------

// Forwards to libcurl and remembers what was asked for; can shorten the
// time-out to make a silent server fail quickly.
class TwitterFlowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::bypassProxies(); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Log lines can arrive from threads other than the test's, hence the lock.
        m_previousSink = platform::setSystemLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            logLines.push_back(line);
        });
        // The handler looks up every request through answer(), so reply() can change an answer
        // between runs without restarting the server.
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
        ASSERT_TRUE(server.start());
        // Every host the flow uses shares this one server; the request paths tell the hosts apart.
        useBase(server.baseUrl());

        // A small solid image; its JPEG bytes at quality 0.95 are what every upload body must
        // carry byte for byte.
        QImage pixels(24, 16, QImage::Format_RGB32);
        pixels.fill(qRgb(200, 120, 40));
        photo = platform::Image(pixels);
        jpeg = photo.jpegData(0.95).toStdString();
        ASSERT_FALSE(jpeg.empty());

        // Each test starts from the table in which every step succeeds.
        resetReplies();
    }

    void TearDown() override { platform::setSystemLogSink(std::move(m_previousSink)); }

    // The answers of a service that accepts everything.
    void resetReplies()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // "/" serves the mobypicture upload, and it is also what the default network check asks;
        // that answer has two url elements, and the first is the one expected in the status.
        replies = {
            {"/oauth/access_token", Reply{200, kAccessTokenAnswer, "text/plain"}},
            {"/statuses/update.xml", Reply{200, kPostedAnswer, "application/xml"}},
            {"/", Reply{200,
                        "<?xml version=\"1.0\"?><rsp><result code=\"0\"><mediaid>6hdlg</mediaid>"
                        "<url>http://moby.to/6hdlg</url><url>http://moby.to/second</url></result></rsp>",
                        "text/xml"}},
            {"/1/upload.xml", Reply{200,
                                    "<?xml version=\"1.0\"?><image><id>1lacuz</id><text>t</text>"
                                    "<url>http://twitpic.com/1lacuz</url><width>24</width></image>",
                                    "text/xml"}},
            {"/api/upload", Reply{200,
                                  "<?xml version=\"1.0\"?><rsp stat=\"ok\"><mediaid>h4ps2s</mediaid>"
                                  "<mediaurl>http://yfrog.com/h4ps2s</mediaurl></rsp>",
                                  "text/xml"}},
        };
    }

    void useBase(const std::string& base)
    {
        // Only these six hosts move to the test server; other hosts keep their defaults.
        for (ServiceHost host : {ServiceHost::TwitterAuth, ServiceHost::TwitterApi, ServiceHost::MobyPicture,
                                 ServiceHost::Twitpic, ServiceHost::Yfrog, ServiceHost::NetworkCheck})
            settings.setValue(ServiceConfig::settingsKey(host), QString::fromStdString(base));
        // ServiceConfig reads the settings when it is built, so it is rebuilt after each change or
        // it would keep the old bases.
        config = std::make_unique<ServiceConfig>(settings);
    }

    Reply answer(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = replies.find(request.path);
        // Unknown paths answer 404, so a request to an unexpected path cannot pass for a success.
        return it == replies.end() ? Reply{404, "no such path"} : it->second;
    }

    void reply(const std::string& path, Reply r)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        replies[path] = std::move(r);
    }

    // Builds a request that succeeds as it stands; the password holds "&" and a space, which must
    // be escaped in queries but sent as they are in multipart.
    TwitterPostRequest tweet(std::string host) const
    {
        TwitterPostRequest request;
        request.userName = "episod";
        request.password = "s3cr&t pw";
        request.caption = "Created with Nimbalight for iPhone.";
        request.imageHost = std::move(host);
        request.photo = photo;
        // Reports online without sending anything, so no extra request appears in the recorded
        // paths.
        request.networkCheck = [] { return true; };
        request.clock = fixedClock();
        return request;
    }

    ShareOutcome run(const TwitterPostRequest& request) { return postToTwitter(request, client, store, *config); }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const RecordedRequest& r : server.requests())
            out.push_back(r.path);
        return out;
    }

    std::vector<std::string> logs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return logLines;
    }

    // Checks the OAuth header of a received request against a signature
    // recomputed from what arrived (header and query parameters), and
    // returns the base string it was computed from.
    std::string expectSigned(const RecordedRequest& request, const std::string& tokenSecret,
                             const std::string& expectedHeaderFormat)
    {
        const std::string header = request.header("Authorization");
        OAuthParameters parameters;
        std::string signature;
        // The signature is kept apart because the base string is built from every other oauth
        // parameter.
        for (auto& [name, value] : parseOAuthAuthorizationHeader(header)) {
            if (name == "oauth_signature")
                signature = value;
            else
                parameters.emplace_back(name, value);
        }
        // The query parameters are signed together with the header parameters.
        for (auto& pair : parseOAuthQuery(request.query))
            parameters.push_back(pair);
        // The URL in the base string is the server address plus the path, without the query.
        const std::string base = oauthSignatureBaseString(request.method, server.url(request.path), parameters);
        const std::string expected =
            oauthHmacSha1Signature(base, oauthSigningKey(TwitterKeys{}.consumerSecret, tokenSecret));
        EXPECT_EQ(signature, expected) << base;
        std::string format = expectedHeaderFormat;
        // Swaps the "SIG" placeholder for the encoded signature, so the whole header, including
        // the order of its parameters, is compared at once.
        format.replace(format.find("SIG"), 3, oauthPercentEncode(expected));
        // The test server hands header values over percent-decoded; the raw
        // form is checked on the client's side (expectRawSignatureEncoded).
        EXPECT_EQ(header, oauthPercentDecode(format));
        return base;
    }

    void expectAccessTokenRequest(const RecordedRequest& r, const std::string& user, const std::string& password)
    {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/oauth/access_token");
        // The parameters come sorted by name, and the password and user are percent-encoded.
        EXPECT_EQ(r.query, "x_auth_mode=client_auth&x_auth_password=" + oauthPercentEncode(password) +
                               "&x_auth_username=" + oauthPercentEncode(user));
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.header("Cache-Control"), "no-cache");
        EXPECT_FALSE(r.hasHeader("Cookie"));
        EXPECT_TRUE(r.body.empty());
        // The access-token request carries no oauth_token and is signed with an empty token
        // secret.
        expectSigned(r, "",
                     std::string("OAuth oauth_nonce=\"") + kNonce +
                         "\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" + kTimestamp +
                         "\", oauth_consumer_key=\"" + kTwitterConsumerKey +
                         "\", oauth_signature=\"SIG\", oauth_version=\"1.0\"");
    }

    std::string expectStatusRequest(const RecordedRequest& r, const std::string& status)
    {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/statuses/update.xml");
        EXPECT_EQ(r.query, "status=" + oauthPercentEncode(status));
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_FALSE(r.hasHeader("Cookie"));
        EXPECT_TRUE(r.body.empty());
        // The status request adds oauth_token between consumer key and signature, and is signed
        // with the secret from the token answer.
        return expectSigned(r, kTokenSecret,
                            std::string("OAuth oauth_nonce=\"") + kNonce +
                                "\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" + kTimestamp +
                                "\", oauth_consumer_key=\"" + kTwitterConsumerKey + "\", oauth_token=\"" + kToken +
                                "\", oauth_signature=\"SIG\", oauth_version=\"1.0\"");
    }

    // The signature in a sent Authorization header is percent-encoded.
    static void expectRawSignatureEncoded(const HttpRequest& sent)
    {
        for (const auto& [name, value] : sent.headers) {
            if (name != "Authorization")
                continue;
            const std::size_t start = value.find("oauth_signature=\"");
            ASSERT_NE(start, std::string::npos) << value;
            const std::size_t from = start + std::string_view("oauth_signature=\"").size();
            const std::string signature = value.substr(from, value.find('"', from) - from);
            // Only letters, digits and "%" may appear, so every "+", "/" and "=" of the base64
            // signature must be percent-encoded.
            EXPECT_EQ(signature.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%"),
                      std::string::npos)
                << signature;
            // Re-encoding the decoded value gives the same length only if the sent form was fully
            // encoded.
            EXPECT_EQ(signature.size(), oauthPercentEncode(oauthPercentDecode(signature)).size());
            return;
        }
        // Reached only when no header was named Authorization.
        ADD_FAILURE() << "no Authorization header: " << sent.url;
    }

    void storeOldCredentials()
    {
        // Stored before a failing case so expectOldCredentials can show that the failure wrote
        // nothing over them.
        ASSERT_TRUE(store.createOrUpdateTwitterDatabase("olduser", "oldpass"));
        ASSERT_TRUE(store.socialUpdateFromDatabase(kThirdPartyKey, "yfrog"));
    }

    void expectOldCredentials()
    {
        const std::optional<TwitterLogin> login = store.getTwitterFromDatabase();
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->userName, "olduser");
        EXPECT_EQ(login->password, "oldpass");
        EXPECT_EQ(store.getSocialDataFromDatabase(), std::optional<QString>("yfrog"));
    }

    std::mutex m_mutex; // guards replies and logLines, which the server's threads use
    std::map<std::string, Reply> replies;
    std::vector<std::string> logLines;
    platform::SystemLogSink m_previousSink;
    QTemporaryDir folder;
    QSettings settings{folder.filePath("Nimbalight.ini"), QSettings::IniFormat};
    std::unique_ptr<ServiceConfig> config;
    CredentialStore store{folder.filePath("upload.sqlite")};
    RecordingClient client;
    platform::Image photo;
    std::string jpeg;
    LocalHttpServer server; // last: stopped before anything its handler uses goes
};

TEST_F(TwitterFlowTest, TweetsThroughEachHostAndStoresTheLogin)
{
    struct Case {
        std::string host;
        std::vector<std::string> paths;
        std::string uploadPath;
        std::string address;
        std::string body;
    };
    const std::string caption = "Created with Nimbalight for iPhone.";
    // The image part is last and the closing boundary ends the body; each host's expected body
    // puts its own file part header in front of this tail.
    const std::string tail = "Content-Transfer-Encoding: binary\r\n\r\n" + jpeg + "\r\n--Larch_Wise_Boundary--\r\n";
    // One text form field, as the client writes it: boundary line, disposition with the name, a
    // blank line, then the value.
    const auto text = [](const std::string& name, const std::string& value) {
        return "--Larch_Wise_Boundary\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
               "\r\n";
    };
    // The order of requests differs by host. mobypicture and yfrog upload first using the user
    // name and password, then fetch the token and post the status. twitpic needs the token before
    // uploading, because its form carries the consumer key and secret plus the oauth token and
    // secret.
    const std::vector<Case> cases{
        {"mobypicture",
         {"/", "/oauth/access_token", "/statuses/update.xml"},
         "/",
         "http://moby.to/6hdlg",
         text("u", "episod") + text("p", "s3cr&t pw") + text("s", "none") + text("k", kMobyPictureDeveloperKey) +
             text("d", caption) + text("format", "xml") +
             "--Larch_Wise_Boundary\r\nContent-Disposition: form-data; name=\"i\"; filename=\"m1.jpg\"\r\n"
             "Content-Type: image/jpeg\r\n" +
             tail},
        {"twitpic",
         {"/oauth/access_token", "/1/upload.xml", "/statuses/update.xml"},
         "/1/upload.xml",
         "http://twitpic.com/1lacuz",
         text("key", kTwitpicApiKey) + text("consumer_token", kTwitterConsumerKey) +
             text("consumer_secret", kTwitterConsumerSecret) + text("oauth_token", kToken) +
             text("oauth_secret", kTokenSecret) + text("message", caption) +
             "--Larch_Wise_Boundary\r\nContent-Disposition: form-data; name=\"media\"; filename=\"m1.jpg\"\r\n"
             "Content-Type: image/png\r\n" +
             tail},
        {"yfrog",
         {"/api/upload", "/oauth/access_token", "/statuses/update.xml"},
         "/api/upload",
         "http://yfrog.com/h4ps2s",
         text("username", "episod") + text("password", "s3cr&t pw") + text("message", caption) +
             "--Larch_Wise_Boundary\r\nContent-Disposition: form-data; name=\"media\"; filename=\"m1.jpg\"\r\n"
             "Content-Type: image/png\r\n" +
             tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        server.clearRequests();
        client.sent.clear();

        const ShareOutcome outcome = run(tweet(c.host));
        EXPECT_TRUE(outcome.completed) << outcome.titleKey << " " << outcome.messageKey;
        ASSERT_EQ(paths(), c.paths);

        // Each received request is checked by its path: the host upload, the access token, or else
        // the status update.
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == c.uploadPath) {
                EXPECT_EQ(r.method, "POST");
                EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=Larch_Wise_Boundary");
                EXPECT_EQ(r.body, c.body);
            } else if (r.path == "/oauth/access_token") {
                expectAccessTokenRequest(r, "episod", "s3cr&t pw");
            } else {
                // The posted status is the caption, one space, then the address taken from the
                // host's answer.
                expectStatusRequest(r, caption + " " + c.address);
            }
        }
        for (const HttpRequest& sent : client.sent) {
            // Every request the client sends gets a 30 second time-out.
            EXPECT_EQ(sent.timeout, 30s);
            // Only the Twitter token and status requests bypass the local cache and send no
            // cookies; host uploads do neither.
            const bool oauth =
                sent.url.find("/oauth/") != std::string::npos || sent.url.find("/statuses/") != std::string::npos;
            EXPECT_EQ(sent.ignoreLocalCache, oauth) << sent.url;
            EXPECT_EQ(sent.sendNoCookies, oauth) << sent.url;
            if (oauth)
                expectRawSignatureEncoded(sent);
        }

        const std::optional<TwitterLogin> login = store.getTwitterFromDatabase();
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->userName, "episod");
        EXPECT_EQ(login->password, "s3cr&t pw");
        // The stored host is the one the user picked.
        EXPECT_EQ(store.getSocialDataFromDatabase(), std::optional<QString>(QString::fromStdString(c.host)));
    }
    // Neither the password nor any part of it may reach the log.
    for (const std::string& line : logs())
        EXPECT_EQ(line.find("s3cr"), std::string::npos) << line;
}

TEST_F(TwitterFlowTest, RetiredOrUnknownHostsUploadToTwitpicAndStoreIt)
{
    // Any host other than the three known ones, including an empty name, falls back to twitpic,
    // and twitpic is what gets stored.
    for (const std::string host : {"img.ly", "", "somewhere"}) {
        SCOPED_TRACE(host);
        server.clearRequests();
        EXPECT_TRUE(run(tweet(host)).completed);
        EXPECT_EQ(paths(), (std::vector<std::string>{"/oauth/access_token", "/1/upload.xml", "/statuses/update.xml"}));
        EXPECT_EQ(store.getSocialDataFromDatabase(), std::optional<QString>("twitpic"));
    }
}

TEST_F(TwitterFlowTest, PreconditionsStopBeforeAnyRequest)
{
    storeOldCredentials();
    struct Case {
        std::string name;
        std::function<void(TwitterPostRequest&)> change;
        const char* title;
        const char* message;
    };
    // When both fields are empty, the missing user name is reported first; the offline case uses a
    // network check that answers false.
    const std::vector<Case> cases{
        {"no user name", [](TwitterPostRequest& r) { r.userName.clear(); }, "ERROR", "ENTER_USERNAME"},
        {"no password", [](TwitterPostRequest& r) { r.password.clear(); }, "ERROR", "ENTER_PASSWORD"},
        {"neither",
         [](TwitterPostRequest& r) {
             r.userName.clear();
             r.password.clear();
         },
         "ERROR", "ENTER_USERNAME"},
        {"offline", [](TwitterPostRequest& r) { r.networkCheck = [] { return false; }; },
         "ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG"},
        {"no photo", [](TwitterPostRequest& r) { r.photo = platform::Image(); }, "ERROR", "NO_PHOTO_MSG"},
    };
    for (const std::string host : {"mobypicture", "twitpic", "yfrog"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(host + ": " + c.name);
            TwitterPostRequest request = tweet(host);
            c.change(request);
            const ShareOutcome outcome = run(request);
            EXPECT_FALSE(outcome.completed);
            EXPECT_EQ(outcome.titleKey, c.title);
            EXPECT_EQ(outcome.messageKey, c.message);
        }
    }
    // Across all fifteen runs not one request left the client.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(client.sent.empty());
    expectOldCredentials();
}

TEST_F(TwitterFlowTest, TheDefaultNetworkCheckAsksTheConfiguredHost)
{
    TwitterPostRequest request = tweet("twitpic");
    // With no callback supplied, the flow's own check sends a HEAD to the NetworkCheck base, here
    // "/" on the test server, before anything else.
    request.networkCheck = nullptr;
    EXPECT_TRUE(run(request).completed);
    ASSERT_FALSE(client.sent.empty());
    EXPECT_EQ(client.sent.front().method, "HEAD");
    EXPECT_EQ(paths().front(), "/");
}

TEST_F(TwitterFlowTest, RefusalsEndInTheirAlertAndKeepTheStoredLogin)
{
    storeOldCredentials();
    struct Case {
        std::string name;
        std::string host;
        std::map<std::string, Reply> replies;
        std::vector<std::string> paths;
        const char* title;
        const char* message;
    };
    // Neither answer yields a valid token: the first has no "=" at all, and the second has one
    // pair but no oauth_token.
    const Reply refusedLogin{401, "Failed to validate oauth signature and token"};
    const Reply onePair{401, "error=Invalid user name or password"};
    // Login refusals, host answers without a usable address, truncated or HTML answers, and an
    // address that exists only inside an entity all end in the login alert. A duplicate status
    // gets its own alert, and any other refused or unreadable status answer counts as a failed
    // upload. The expected paths show where each flow stops.
    const std::vector<Case> cases{
        {"twitpic, login refused: no photo is sent",
         "twitpic",
         {{"/oauth/access_token", refusedLogin}},
         {"/oauth/access_token"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"twitpic, one pair",
         "twitpic",
         {{"/oauth/access_token", onePair}},
         {"/oauth/access_token"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"twitpic, answer without address",
         "twitpic",
         {{"/1/upload.xml", Reply{401, "<rsp stat=\"fail\"><err code=\"401\" msg=\"Unauthorized\"/></rsp>"}}},
         {"/oauth/access_token", "/1/upload.xml"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"twitpic, empty address",
         "twitpic",
         {{"/1/upload.xml", Reply{200, "<image><url>  </url></image>"}}},
         {"/oauth/access_token", "/1/upload.xml"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"mobypicture, answer without address",
         "mobypicture",
         {{"/", Reply{200, "<rsp><result code=\"2\"><message>bad login</message></result></rsp>"}}},
         {"/"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"mobypicture, empty answer",
         "mobypicture",
         {{"/", Reply{200, ""}}},
         {"/"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"mobypicture, login refused after upload",
         "mobypicture",
         {{"/oauth/access_token", refusedLogin}},
         {"/", "/oauth/access_token"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"yfrog, truncated answer",
         "yfrog",
         {{"/api/upload", Reply{200, "<rsp stat=\"ok\"><mediaurl>"}}},
         {"/api/upload"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"yfrog, html error page",
         "yfrog",
         {{"/api/upload", Reply{500, "<html><body>oops</body></html>"}}},
         {"/api/upload"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"yfrog, address only in an entity",
         "yfrog",
         {{"/api/upload",
           Reply{200, "<!DOCTYPE r [<!ENTITY u \"http://evil/\">]><rsp><mediaurl>&u;</mediaurl></rsp>"}}},
         {"/api/upload"},
         "ERROR_LOGIN_ERROR_TITLE",
         "ERROR_LOGIN_ERROR_MSG"},
        {"duplicate status",
         "yfrog",
         {{"/statuses/update.xml", Reply{403, "<status><id>1</id><error>Status is a duplicate.</error></status>"}}},
         {"/api/upload", "/oauth/access_token", "/statuses/update.xml"},
         "ERROR",
         "ERROR_SHORT_TIME_MSG"},
        {"status refused without id",
         "twitpic",
         {{"/statuses/update.xml",
           Reply{403, "<hash><request>/statuses/update.xml</request><error>Status is a duplicate.</error></hash>"}}},
         {"/oauth/access_token", "/1/upload.xml", "/statuses/update.xml"},
         "ERROR_FAIL",
         "ERROR_UPLOAD_FAIL_MSG"},
        {"status answer empty",
         "mobypicture",
         {{"/statuses/update.xml", Reply{200, ""}}},
         {"/", "/oauth/access_token", "/statuses/update.xml"},
         "ERROR_FAIL",
         "ERROR_UPLOAD_FAIL_MSG"},
        {"status answer malformed",
         "mobypicture",
         {{"/statuses/update.xml", Reply{200, "<<<>>>&&&"}}},
         {"/", "/oauth/access_token", "/statuses/update.xml"},
         "ERROR_FAIL",
         "ERROR_UPLOAD_FAIL_MSG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting first keeps one case's replacement answers from leaking into the next case.
        resetReplies();
        for (const auto& [path, r] : c.replies)
            reply(path, r);
        server.clearRequests();

        const ShareOutcome outcome = run(tweet(c.host));
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(outcome.titleKey, c.title);
        EXPECT_EQ(outcome.messageKey, c.message);
        EXPECT_EQ(paths(), c.paths);
        expectOldCredentials();
    }
}

TEST_F(TwitterFlowTest, RefusedConnectionIsOffline)
{
    storeOldCredentials();
    // After stop the port has no listener, so every host configured on it refuses connections.
    const std::string base = server.baseUrl();
    server.stop();
    useBase(base);
    for (const std::string host : {"mobypicture", "twitpic", "yfrog"}) {
        SCOPED_TRACE(host);
        client.sent.clear();
        const ShareOutcome outcome = run(tweet(host));
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(outcome.titleKey, "ERROR");
        EXPECT_EQ(outcome.messageKey, "ERROR_INTERNET_CONNECTION_OFFLINE_MSG");
        // The refused first request ends the flow; nothing is retried and no later step runs.
        EXPECT_EQ(client.sent.size(), 1u); // the first request fails; nothing follows
    }
    expectOldCredentials();
}

TEST_F(TwitterFlowTest, RefusedStatusConnectionIsOffline)
{
    // Host upload and token from the server, the status update to a closed port.
    LocalHttpServer closed;
    // Starting and then stopping a second server yields a local address with nothing listening on
    // it.
    ASSERT_TRUE(closed.start());
    const std::string closedBase = closed.baseUrl();
    closed.stop();
    // Only TwitterApi moves there, so the upload and the token still reach the working server.
    settings.setValue(ServiceConfig::settingsKey(ServiceHost::TwitterApi), QString::fromStdString(closedBase));
    config = std::make_unique<ServiceConfig>(settings);

    const ShareOutcome outcome = run(tweet("yfrog"));
    EXPECT_EQ(outcome.titleKey, "ERROR");
    EXPECT_EQ(outcome.messageKey, "ERROR_INTERNET_CONNECTION_OFFLINE_MSG");
    // The status request never arrived, and no login was stored, because the flow did not
    // complete.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/upload", "/oauth/access_token"}));
    EXPECT_FALSE(store.getTwitterFromDatabase().has_value());
    bool logged = false;
    for (const std::string& line : logs())
        logged = logged || line.rfind("Error = ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(TwitterFlowTest, TimeOutIsAFailedUpload)
{
    storeOldCredentials();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Makes the server hold any request for the given path until release is set or 10 s pass, then
    // answer as usual.
    const auto silent = [&](const std::string& path) {
        server.setHandler([&, path](const RecordedRequest& request) {
            if (request.path == path) {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait_for(lock, 10s, [&] { return release; });
            }
            return answer(request);
        });
    };
    // The client gives up after 300 ms, long before the held handler returns; a time-out counts as
    // a failed upload, not as offline.
    client.timeoutCap = 300ms;
    // Each case stalls a different step: the token request, a host upload, and the final status
    // update.
    for (const auto& [host, path] : std::vector<std::pair<std::string, std::string>>{
             {"twitpic", "/oauth/access_token"}, {"yfrog", "/api/upload"}, {"mobypicture", "/statuses/update.xml"}}) {
        SCOPED_TRACE(host + " " + path);
        silent(path);
        const ShareOutcome outcome = run(tweet(host));
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(outcome.titleKey, "ERROR_FAIL");
        EXPECT_EQ(outcome.messageKey, "ERROR_UPLOAD_FAIL_MSG");
    }
    {
        // Releases handlers still waiting, so they return at once instead of holding out the rest
        // of their 10 s before the server stops.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    server.stop();
    expectOldCredentials();
}

TEST_F(TwitterFlowTest, OversizedHostAnswerIsAFailedUpload)
{
    storeOldCredentials();
    reply("/api/upload",
          Reply{200, "<rsp><mediaurl>http://yfrog.com/x</mediaurl>" + std::string(17u << 20, ' ') + "</rsp>"});
    const ShareOutcome outcome = run(tweet("yfrog"));
    EXPECT_EQ(outcome.titleKey, "ERROR_FAIL");
    EXPECT_EQ(outcome.messageKey, "ERROR_UPLOAD_FAIL_MSG");
    EXPECT_EQ(paths(), std::vector<std::string>{"/api/upload"});
    expectOldCredentials();
}

TEST_F(TwitterFlowTest, CaptionAndPasswordAreEncodedByteByByteAndSigned)
{
    TwitterPostRequest request = tweet("twitpic");
    request.userName = "user+name@example.com";
    request.password = "100% sure";
    request.caption = "Caf\xc3\xa9 & bar #tag ~ok*";
    ASSERT_TRUE(run(request).completed);
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);

    // Byte-wise escaping: "%" becomes %25, space %20, "+" %2B and "@" %40.
    EXPECT_EQ(requests[0].query, "x_auth_mode=client_auth&x_auth_password=100%25%20sure"
                                 "&x_auth_username=user%2Bname%40example.com");
    expectAccessTokenRequest(requests[0], request.userName, request.password);
    const std::string tokenBase = expectSigned(requests[0], "",
                                               std::string("OAuth oauth_nonce=\"") + kNonce +
                                                   "\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" +
                                                   kTimestamp + "\", oauth_consumer_key=\"" + kTwitterConsumerKey +
                                                   "\", oauth_signature=\"SIG\", oauth_version=\"1.0\"");
    // In the base string the query value is encoded a second time, so "100%25%20sure" becomes
    // "100%2525%2520sure".
    EXPECT_NE(tokenBase.find("x_auth_password%3D100%2525%2520sure"), std::string::npos) << tokenBase;

    const std::string status = request.caption + " http://twitpic.com/1lacuz";
    // The two bytes of "é" are escaped one by one as %C3%A9, "~" is kept, "*" becomes %2A, and the
    // address's ":" and "/" are escaped as well.
    EXPECT_EQ(requests[2].query, "status=Caf%C3%A9%20%26%20bar%20%23tag%20~ok%2A%20http%3A%2F%2Ftwitpic.com%2F1lacuz");
    const std::string statusBase = expectStatusRequest(requests[2], status);
    EXPECT_NE(statusBase.find("status%3DCaf%25C3%25A9%2520%2526%2520bar%2520%2523tag"), std::string::npos)
        << statusBase;
    // The multipart caption goes as UTF-8, unescaped.
    EXPECT_NE(requests[1].body.find("name=\"message\"\r\n\r\nCaf\xc3\xa9 & bar #tag ~ok*\r\n"), std::string::npos);

    const std::optional<TwitterLogin> login = store.getTwitterFromDatabase();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->userName, "user+name@example.com");
    EXPECT_EQ(login->password, "100% sure");
}

TEST(TwitterStatusAnswer, AnAnswerCutOffInTransportConfirmsNothing)
{
    // The id had arrived before the connection broke or timed out.
    QTemporaryDir folder;
    QSettings settings{folder.filePath("Nimbalight.ini"), QSettings::IniFormat};
    const ServiceConfig config(settings);
    TwitterAccessToken token;
    token.values = parseTwitterAccessToken(kAccessTokenAnswer);
    // The body already holds an id, yet an error on the response means the post is not confirmed.
    // Only the not-connected code maps to Offline; the other codes map to Failed.
    for (const int code :
         {url_error::kNetworkConnectionLost, url_error::kTimedOut, url_error::kNotConnectedToInternet}) {
        SCOPED_TRACE(code);
        CallbackHttpClient client([code](const HttpRequest&) {
            HttpResponse response;
            response.statusCode = 200;
            response.body = "<status><id>1234</id><text>Bok";
            response.error.code = code;
            return response;
        });
        EXPECT_EQ(postTwitterStatus(client, config, TwitterKeys{}, token, "caption", "http://yfrog.com/h4rsp"),
                  code == url_error::kNotConnectedToInternet ? TweetOutcome::Offline : TweetOutcome::Failed);
    }
}

TEST(TwitterRequests, AccessTokenRequestWithoutAServer)
{
    QTemporaryDir folder;
    QSettings settings{folder.filePath("Nimbalight.ini"), QSettings::IniFormat};
    settings.setValue(ServiceConfig::settingsKey(ServiceHost::TwitterAuth), "https://auth.example.test");
    settings.setValue(ServiceConfig::settingsKey(ServiceHost::TwitterApi), "http://api.example.test");
    const ServiceConfig config(settings);
    TwitterKeys keys;
    keys.consumerKey = "ck";
    keys.consumerSecret = "cs";

    // Nonce "N" and timestamp "1" make the base string short enough to write out by hand.
    const HttpRequest tokenRequest = twitterAccessTokenRequest(config, keys, "u", "p", "N", "1");
    // The query parameters are sorted by name and go in the URL, not the body.
    EXPECT_EQ(
        tokenRequest.url,
        "https://auth.example.test/oauth/access_token?x_auth_mode=client_auth&x_auth_password=p&x_auth_username=u");
    // The base string, written out:
    //   POST&https%3A%2F%2Fauth.example.test%2Foauth%2Faccess_token&oauth_consumer_key%3Dck%26oauth_nonce%3DN
    //   %26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1%26oauth_version%3D1.0
    //   %26x_auth_mode%3Dclient_auth%26x_auth_password%3Dp%26x_auth_username%3Du
    const std::string signature = oauthHmacSha1Signature(
        "POST&https%3A%2F%2Fauth.example.test%2Foauth%2Faccess_token&oauth_consumer_key%3Dck%26oauth_nonce%3DN"
        "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1%26oauth_version%3D1.0"
        "%26x_auth_mode%3Dclient_auth%26x_auth_password%3Dp%26x_auth_username%3Du",
        "cs&");
    const HttpHeaders expectedHeaders{
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Authorization", "OAuth oauth_nonce=\"N\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1\", "
                          "oauth_consumer_key=\"ck\", oauth_signature=\"" +
                              oauthPercentEncode(signature) + "\", oauth_version=\"1.0\""}};
    // Exactly two headers, in this order, with the Authorization header's parameters in the same
    // fixed order as in the flow tests.
    EXPECT_EQ(tokenRequest.headers, expectedHeaders);
    EXPECT_EQ(tokenRequest.method, "POST");
    EXPECT_TRUE(tokenRequest.body.empty());

    TwitterAccessToken token;
    token.values = {{"oauth_token", "t"}, {"oauth_token_secret", "ts"}};
    const HttpRequest statusRequest = twitterStatusUpdateRequest(config, keys, token, "a b", "N", "1");
    // The space goes into the URL as %20 and into the base string as %2520, the encoding applied
    // twice.
    EXPECT_EQ(statusRequest.url, "http://api.example.test/statuses/update.xml?status=a%20b");
    const std::string statusSignature = oauthHmacSha1Signature(
        "POST&http%3A%2F%2Fapi.example.test%2Fstatuses%2Fupdate.xml&oauth_consumer_key%3Dck%26oauth_nonce%3DN"
        "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1%26oauth_token%3Dt%26oauth_version%3D1.0"
        "%26status%3Da%2520b",
        "cs&ts");
    // Index 1 is the Authorization header, the second header, as in the token request; the key
    // here is "cs&ts".
    EXPECT_EQ(statusRequest.headers.at(1).second,
              "OAuth oauth_nonce=\"N\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1\", "
              "oauth_consumer_key=\"ck\", oauth_token=\"t\", oauth_signature=\"" +
                  oauthPercentEncode(statusSignature) + "\", oauth_version=\"1.0\"");
}

} // namespace
