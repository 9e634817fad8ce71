// nimbalight-share, run as a user runs it: against local servers that stand
// in for the services, with a settings file of its own pointing the service
// hosts at them, and a credential store of its own.
#include "share/services/CredentialStore.h"
#include "share/services/FlickrProtocol.h"
#include "share/services/OAuth.h"
#include "share/services/ServiceConfig.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using services::CredentialStore;
using services::CredentialTable;
using services::ServiceConfig;
using services::ServiceHost;
using testsupport::LocalHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

namespace {

// Secrets that the fixture's run() searches for in every output; none may ever appear.
constexpr char kFacebookToken[] = "EAAB-facebook-token-7731";
constexpr char kFlickrToken[] = "72157600000000001-9c2b4e6f1a3d5c70";
// Holds '&', a space, '+' and '%', all changed by percent and form encoding, so both its plain and
// its OAuth-encoded form are searched for.
constexpr char kPassword[] = "s3cr&t pw+%";
// A token stored before a run, to show that a failed run leaves the store as it was.
constexpr char kOldToken[] = "old-token-0000";

// What the services answer when they take everything.
constexpr char kFacebookGroups[] = R"({"data":[{"id":"11","name":"Night Walks"},{"id":"22"}]})";
// Details of the groups in kFacebookGroups; group 22 gets its name only from these.
constexpr char kFacebookGroup11[] = R"({"id":"11","name":"Night Walks","privacy":"OPEN"})";
constexpr char kFacebookGroup22[] = R"({"id":"22","name":"Streets","privacy":"CLOSED"})";
constexpr char kFacebookPosted[] = R"({"id":"555","post_id":"11_555"})";
constexpr char kFacebookProfile[] = R"({"id":"100001","name":"Someone"})";
// Served with status 400 as a refusal.
constexpr char kFacebookRefused[] = R"({"error":{"message":"Invalid OAuth access token.","type":"OAuthException"}})";

// Two sets, listed Holiday first; the tool adds the photo to chosen sets in this list order,
// whatever order the options give.
constexpr char kFlickrSets[] = R"(<?xml version="1.0" encoding="utf-8" ?>
<rsp stat="ok"><photosets total="2">
  <photoset id="72157601" primary="5001" secret="0a1b2c" server="65535" farm="66" photos="12" videos="0">
    <title>Holiday</title></photoset>
  <photoset id="72157603" primary="5003" secret="6a7b8c" server="7" farm="8" photos="3" videos="2">
    <title>Night</title></photoset>
</photosets></rsp>)";
// Two groups; --group picks one by name and the pool call carries its nsid.
constexpr char kFlickrGroups[] = R"(<rsp stat="ok"><groups>
  <group nsid="34427469792@N01" name="Nights" iconserver="1" iconfarm="1" photos="120" />
  <group nsid="11111111@N02" name="Streets" iconserver="0" iconfarm="0" photos="7" />
</groups></rsp>)";
constexpr char kFlickrOk[] = R"(<rsp stat="ok"></rsp>)";
// The token check's answer; "{token}" becomes the token that was checked.
constexpr char kFlickrChecked[] = R"(<rsp stat="ok"><auth><token>{token}</token><perms>write</perms>
<user nsid="12037949754@N01" username="someone" fullname="" /></auth></rsp>)";
// The upload answer; its photo id 9001 must be the photo_id of every later set and pool call.
constexpr char kFlickrUploaded[] =
    R"(<?xml version="1.0" encoding="utf-8" ?><rsp stat="ok"><photoid>9001</photoid></rsp>)";
// A failure answer, used both as a refused token check and as a refused call.
constexpr char kFlickrBadToken[] = R"(<rsp stat="fail"><err code="98" msg="Invalid auth token" /></rsp>)";

// A login answer of three lines; only the Auth value may go into the upload's Authorization
// header.
constexpr char kPicasaLogin[] = "SID=DQAAAGgA7Zg8CTN\nLSID=DQAAAGsAlk8BBbG\nAuth=DQAAAGgAdk3fA5N\n";
// The album list. The first title holds an escaped ampersand that must be unescaped before
// matching --album, and its id 5070 picks the upload path.
constexpr char kPicasaFeed[] =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:gphoto='http://schemas.google.com/photos/2007'"
    " xmlns:media='http://search.yahoo.com/mrss/'>"
    "<entry><title type='text'>Holidays &amp; more</title><gphoto:id>5070</gphoto:id>"
    "<gphoto:numphotos>12</gphoto:numphotos><media:group>"
    "<media:content url='http://lh3.example/holidays.jpg' type='image/jpeg'/>"
    "<media:thumbnail url='http://lh3.example/shared.jpg'/></media:group></entry>"
    "<entry><title>Cats</title><gphoto:id>5072</gphoto:id><gphoto:numphotos>3</gphoto:numphotos>"
    "<media:group><media:thumbnail url='http://lh3.example/cats.jpg'/></media:group></entry>"
    "</feed>";
constexpr char kPicasaPublished[] = "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom'>"
                                    "<published>2011-03-15T12:00:00.000Z</published><title>Wendlemark</title></entry>";

// A form-encoded access-token answer; its oauth_token must reach the Authorization header of the
// status update.
constexpr char kTwitterAccessToken[] =
    "oauth_token=817855-Zjj1rJPCYukemMBrkvQpUJo49MNm4djd3CYW4dLhxn&oauth_token_secret=J6mez3PwV3HlrA3puG65E8Gv"
    "&user_id=819797&screen_name=episod";
constexpr char kTwitterPosted[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status>\n"
                                  "  <id>47633476853682176</id>\n  <text>hello</text>\n</status>\n";
// A status answer carrying an error, for the duplicate-status alert.
constexpr char kTwitterDuplicate[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><status><id>1</id>"
                                     "<error>Status is a duplicate.</error></status>";
// Each picture host's answer carries the address that the tweet ends with.
constexpr char kMobyAnswer[] = "<?xml version=\"1.0\"?><rsp><result code=\"0\"><mediaid>6hdlg</mediaid>"
                               "<url>http://moby.to/6hdlg</url></result></rsp>";
constexpr char kTwitpicAnswer[] = "<?xml version=\"1.0\"?><image><id>1lacuz</id>"
                                  "<url>http://twitpic.com/1lacuz</url></image>";
constexpr char kYfrogAnswer[] = "<?xml version=\"1.0\"?><rsp stat=\"ok\"><mediaid>h4ps2s</mediaid>"
                                "<mediaurl>http://yfrog.com/h4ps2s</mediaurl></rsp>";

// The texts of the string table the tool prints.
constexpr char kComplete[] = "Upload complete";
constexpr char kUploadFailed[] = "Failed: The upload failed. Please try again.";
constexpr char kOffline[] = "Error: You are not connected to the Internet.";
constexpr char kNoConnection[] =
    "No Connection: The service cannot be reached. Please check your Internet connection and try again.";
constexpr char kLoginFailed[] = "Login Failed: The user name or the password is wrong.";
constexpr char kWrongPassword[] = "Error: The user name or the password is wrong.";

// A reply with a JSON content type, status 200 unless told otherwise.
Reply json(std::string body, int status = 200)
{
    return Reply(status, std::move(body), "application/json");
}
// An XML reply, always status 200; these answers report failure inside the body.
Reply xml(std::string body)
{
    return Reply(200, std::move(body), "text/xml");
}

// Percent-decodes text. With plusIsBlank, '+' becomes a space first, as in form bodies, and before
// decoding so an encoded %2B stays a plus: "a+b%2B" decodes to "a b+".
std::string decoded(const std::string& text, bool plusIsBlank = false)
{
    QByteArray bytes = QByteArray::fromStdString(text);
    if (plusIsBlank)
        bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes).toStdString();
}

// A value of "a=b&c=d", decoded; nullopt when the name is absent.
std::optional<std::string> param(const std::string& query, const std::string& name, bool plusIsBlank = false)
{
    // Splits on '&' before decoding, so an encoded '&' inside a value cannot split it. The first
    // piece with the name wins, and pieces with no '=' or nothing before it are skipped.
    for (const QString& piece : QString::fromStdString(query).split(QLatin1Char('&'))) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq > 0 && piece.left(eq).toStdString() == name)
            return decoded(piece.mid(eq + 1).toStdString(), plusIsBlank);
    }
    return std::nullopt;
}

// The value of a multipart text part; nullopt when there is no such part.
std::optional<std::string> part(const std::string& body, const std::string& name)
{
    // The name must be followed straight by the blank line, so a part with further headers, such
    // as a file part with a filename, never matches.
    const std::string marker = "name=\"" + name + "\"\r\n\r\n";
    const std::size_t at = body.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    // The value runs to the next boundary line; with none, the length npos - start takes the rest
    // of the body.
    return body.substr(start, body.find("\r\n--", start) - start);
}

// Raw bytes of a file, empty when it cannot be opened; the tests compare the store byte for byte
// before and after a run.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One run of the share tool: the exit code or -1 when it did not exit normally, then standard
// output and standard error.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

} // namespace

// Each test gets its own folder, settings file, credential store and two local servers: one for
// every service host and one for the network check, so the check can fail while the services still
// answer.
class ShareToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Answers come from m_replies, which tests change through reply(); both go through
        // m_mutex.
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(checkServer.start());
        // A 64 x 48 PNG of a single colour is the photo every upload sends.
        m_photo = m_dir.filePath("photo.png");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        ASSERT_TRUE(image.save(m_photo));
        // The store that share() names with --database; it only exists once a run or store()
        // creates it.
        m_database = m_dir.filePath("upload.sqlite");
        writeConfig();
        // Every token passes the check unless a test says otherwise.
        reply("/me", json(kFacebookProfile));
        reply("rest:flickr.auth.checkToken", xml(kFlickrChecked));
    }

    // Points every service host at the local server, the network check at
    // its own, then applies the overrides.
    void writeConfig(const std::map<ServiceHost, std::string>& overrides = {}, const std::string& caBundle = {})
    {
        // run() sets XDG_CONFIG_HOME to the config folder, so this is the settings file the tool
        // reads.
        QSettings settings(m_dir.filePath("config/Nimbalight/Nimbalight.conf"), QSettings::IniFormat);
        // Cleared first so overrides from an earlier case do not linger.
        settings.clear();
        for (ServiceHost host : services::kAllServiceHosts) {
            const auto it = overrides.find(host);
            // Every host but the network check goes to the one server; answer() tells them apart
            // by path.
            std::string base = host == ServiceHost::NetworkCheck ? checkServer.baseUrl() : server.baseUrl();
            if (it != overrides.end())
                base = it->second;
            settings.setValue(ServiceConfig::settingsKey(host), QString::fromStdString(base));
        }
        // The bundle key is only written when one is given; clear() dropped any earlier one.
        if (!caBundle.empty())
            settings.setValue(ServiceConfig::caBundleSettingsKey(), QString::fromStdString(caBundle));
        // Flushed to disk before the tool starts, since the tool reads the file from its own
        // process.
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    // A base URL nobody listens on.
    static std::string closedBase()
    {
        // Starts a server only to get a free address, then stops it, so connections there are
        // refused. EXPECT is used because a function returning a value cannot use ASSERT.
        LocalHttpServer closed;
        EXPECT_TRUE(closed.start());
        const std::string base = closed.baseUrl();
        closed.stop();
        return base;
    }

    ToolRun run(QStringList arguments, const std::map<QString, QString>& environment = {})
    {
        // Proxies and the tool's own variables are dropped from the inherited environment, so
        // requests go straight to the local servers and only the test's map sets a password, token
        // or stderr log.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "NIMBALIGHT_SHARE_PASSWORD", "NIMBALIGHT_SHARE_TOKEN", "NIMBALIGHT_LOG_TO_STDERR"})
            env.remove(QString::fromLatin1(name));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        // The folder the tool keeps its store in when --database is not given.
        env.insert("NIMBALIGHT_DOCUMENTS", m_dir.filePath("documents"));
#if defined(__SANITIZE_ADDRESS__)
        // GCC 12's LeakSanitizer tracer crashes at exit in a child that made
        // many libcurl connections ("Tracer caught signal 11") and fails the
        // run without a leak; the protocol code is leak-checked in-process by
        // the services' own tests.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
#endif
        // The test's variables go in last and so win over anything above.
        for (const auto& [name, value] : environment)
            env.insert(name, value);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(NIMBALIGHT_SHARE_TOOL), arguments);
        // Waits up to 120000 ms; both outputs are read only after the process ends.
        EXPECT_TRUE(process.waitForFinished(120000));
        ToolRun result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                       process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
        // No secret ever shows, whatever the run.
        for (const std::string& secret : {std::string(kFacebookToken), std::string(kFlickrToken),
                                          std::string(kPassword), services::oauthPercentEncode(kPassword)}) {
            EXPECT_EQ(result.out.find(secret), std::string::npos) << result.out;
            EXPECT_EQ(result.err.find(secret), std::string::npos) << result.err;
        }
        return result;
    }

    // The service and the photo around the options, quiet and on the test's own store.
    ToolRun share(const char* service, QStringList options, const std::map<QString, QString>& environment = {})
    {
        // The arguments are the service, the options, --quiet, --database with the test's store,
        // then the photo last.
        return run(QStringList{QString::fromLatin1(service)} + options +
                       QStringList{"--quiet", "--database", m_database, m_photo},
                   environment);
    }

    // Sets or replaces the answer for one key, a path or "rest:" followed by a method name.
    void reply(const std::string& key, Reply r)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[key] = std::move(r);
    }

    Reply answer(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // All REST calls share /services/rest/ and differ by the method parameter, so they are
        // keyed as "rest:" plus that method, or "rest:" alone when it is absent.
        std::string key = request.path;
        if (request.path == "/services/rest/")
            key = "rest:" + param(request.query, "method").value_or("");
        const auto it = m_replies.find(key);
        if (it == m_replies.end())
            return Reply(404, "no such path");
        // Copied, so the stored template keeps its placeholder for the next request.
        Reply r = it->second;
        // Replaces the first "{token}", 7 characters, with the auth_token from the query, or
        // nothing when absent, so the check echoes the token it was asked about.
        if (const std::size_t at = r.body.find("{token}"); at != std::string::npos)
            r.body.replace(at, 7, param(request.query, "auth_token").value_or(""));
        return r;
    }

    // Each recorded request's key in request order, built the same way answer() builds it.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const RecordedRequest& request : server.requests())
            out.push_back(request.path == "/services/rest/" ? "rest:" + param(request.query, "method").value_or("")
                                                            : request.path);
        return out;
    }

    // The first recorded request to that path, or nullopt.
    std::optional<RecordedRequest> request(const std::string& path) const
    {
        for (const RecordedRequest& r : server.requests())
            if (r.path == path)
                return r;
        return std::nullopt;
    }

    // Every REST call of one method in order; a call without a method gives nullopt, which never
    // equals the name.
    std::vector<RecordedRequest> restCalls(const std::string& method) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : server.requests())
            if (r.path == "/services/rest/" && param(r.query, "method") == method)
                out.push_back(r);
        return out;
    }

    // A fresh store on the test's file, so reads see what the tool wrote.
    CredentialStore store() const
    {
        return CredentialStore(m_database);
    }

    QTemporaryDir m_dir;
    LocalHttpServer server;
    LocalHttpServer checkServer;
    QString m_photo, m_database;

private:
    // Guards m_replies, shared by the server's handler and the test.
    std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
};

// ---- Facebook -----------------------------------------------------------------

TEST_F(ShareToolTest, FacebookUploadsToTheChosenTargetAndKeepsTheToken)
{
    // The Graph host is HTTPS, as the service's own; the tool trusts the
    // bundle the settings name.
    testsupport::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.valid());
    // The Graph server answers by path from fixed JSON; any other path is refused with 400, so an
    // unexpected call fails the run.
    LocalHttpServer graph(authority, [](const RecordedRequest& r) {
        if (r.path == "/me")
            return json(kFacebookProfile);
        if (r.path == "/me/groups")
            return json(kFacebookGroups);
        if (r.path == "/11")
            return json(kFacebookGroup11);
        if (r.path == "/22")
            return json(kFacebookGroup22);
        if (r.path == "/me/photos" || r.path == "/22/photos")
            return json(kFacebookPosted);
        return json(kFacebookRefused, 400);
    });
    ASSERT_TRUE(graph.start());
    // Only the Graph host moves to the HTTPS server; the network check still goes to checkServer,
    // and the tool trusts the authority's bundle.
    writeConfig({{ServiceHost::FacebookGraph, graph.baseUrl()}}, authority.caBundlePath());

    // Own wall by default, with the tool's default message; naming "My Wall" with an empty caption
    // sends an empty message. Naming a group makes the tool list the groups, fetch each one's
    // details and post to the matching one, here 22, which is named only in its details.
    struct Case {
        const char* name;
        QStringList options;
        std::vector<std::string> paths;
        std::string message;
    } cases[] = {
        {"own wall", {}, {"/me", "/me/photos"}, "Created with Nimbalight for iPhone."},
        {"own wall by name", {"--target", "My Wall", "--caption", ""}, {"/me", "/me/photos"}, ""},
        {"group",
         {"--target", "Streets", "--caption", "Ünter den Linden"},
         {"/me", "/me/groups", "/11", "/22", "/22/photos"},
         "Ünter den Linden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the store makes each case start with no token stored.
        QFile::remove(m_database);
        graph.clearRequests();
        const ToolRun result = share("facebook", QStringList{"--token", kFacebookToken} + c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, std::string(kComplete) + "\n");
        EXPECT_EQ(result.err, "");

        std::vector<std::string> seen;
        for (const RecordedRequest& r : graph.requests())
            seen.push_back(r.path);
        EXPECT_EQ(seen, c.paths);
        // The upload is the last request to the Graph server.
        const RecordedRequest upload = graph.lastRequest();
        EXPECT_EQ(upload.method, "POST");
        EXPECT_EQ(upload.header("Content-Type"), "multipart/form-data; boundary=Larch_Wise_Boundary");
        EXPECT_EQ(part(upload.body, "access_token"), kFacebookToken);
        EXPECT_EQ(part(upload.body, "message"), c.message);
        // The media part is named as PNG, yet its bytes begin with FF D8, the JPEG start marker,
        // so the photo is sent as JPEG.
        EXPECT_NE(upload.body.find("name=\"media\"; filename=\"media.png\"\r\n\r\n\xff\xd8"), std::string::npos);
        // The network check before the upload is a HEAD request.
        EXPECT_EQ(checkServer.lastRequest().method, "HEAD");
        // The given token is stored after a successful upload.
        EXPECT_EQ(store().getFacebookDataFromDatabase("authtoken"), kFacebookToken);
    }
}

TEST_F(ShareToolTest, FacebookRefusalsShowTheAlertAndLeaveTheStore)
{
    // The store already holds an old token; every case must leave the file byte for byte as it
    // was.
    ASSERT_TRUE(store().checkDatabaseIsExist(CredentialTable::FacebookGraph) == services::TableCheck::Created);
    ASSERT_TRUE(store().storeFacebookData("authtoken", kOldToken));
    const QByteArray before = fileBytes(m_database);
    // Only group 11 has details here; group 22's request answers 404, so it is not offered as a
    // target in the "unknown group" message.
    reply("/me/groups", json(kFacebookGroups));
    reply("/11", json(kFacebookGroup11));

    // uploadSent says whether the run got as far as the upload. With the Graph host closed the
    // token check fails first and shows the login warning, while a closed network check stops the
    // run before any service call.
    struct Case {
        const char* name;
        QStringList options;
        Reply upload;
        std::map<ServiceHost, std::string> hosts;
        std::string err;
        bool uploadSent;
    } cases[] = {
        {"rejected token", {}, json(kFacebookRefused, 400), {}, std::string(kUploadFailed) + "\n", true},
        {"not an object",
         {},
         Reply(200, "<html>maintenance</html>", "text/html"),
         {},
         std::string(kUploadFailed) + "\n",
         true},
        {"service down",
         {},
         json(kFacebookPosted),
         {{ServiceHost::FacebookGraph, closedBase()}},
         "Warning: Please log in first.\n",
         false},
        {"no network",
         {},
         json(kFacebookPosted),
         {{ServiceHost::NetworkCheck, closedBase()}},
         std::string(kNoConnection) + "\n",
         false},
        {"empty token", {"--token", ""}, json(kFacebookPosted), {}, "Warning: Please log in first.\n", false},
        {"unknown group",
         {"--target", "Lost"},
         json(kFacebookPosted),
         {},
         "nimbalight-share: none of your Facebook groups is named 'Lost'; the targets are 'My Wall', 'Night Walks'\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hosts are rewritten each case, so only that case's overrides are closed.
        writeConfig(c.hosts);
        reply("/me/photos", c.upload);
        server.clearRequests();
        const ToolRun result = share("facebook", QStringList{"--token", kFacebookToken} + c.options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(request("/me/photos").has_value(), c.uploadSent);
        EXPECT_EQ(fileBytes(m_database), before);
    }
}

// ---- Flickr -------------------------------------------------------------------

TEST_F(ShareToolTest, FlickrUploadsWithPrivacySetsAndGroupsAndKeepsTokenAndPrivacy)
{
    reply("rest:flickr.photosets.getList", xml(kFlickrSets));
    reply("rest:flickr.groups.pools.getGroups", xml(kFlickrGroups));
    reply("rest:flickr.photosets.addPhoto", xml(kFlickrOk));
    reply("rest:flickr.groups.pools.add", xml(kFlickrOk));
    reply("/services/upload", xml(kFlickrUploaded));

    // is_friend, is_family and is_public are joined in that order. With nothing stored all three
    // are 1 and the store ends with 0; --privacy friends, level 2 of the 1-to-5 list, sends 100
    // and stores 1; --privacy 5 sends 000 and stores 4. Without the option a stored value is used
    // and kept: 3 sends 110, and -1 sends 111.
    struct Case {
        const char* name;
        QStringList options;
        std::optional<std::string> storedPrivacy; // before the run
        std::string friendFamilyPublic;
        std::string privacyAfter;
        std::vector<std::string> paths;
    } cases[] = {
        {"defaults", {}, std::nullopt, "111", "0", {"rest:flickr.auth.checkToken", "/services/upload"}},
        {"stored level", {}, "3", "110", "3", {"rest:flickr.auth.checkToken", "/services/upload"}},
        {"stored none", {}, "-1", "111", "-1", {"rest:flickr.auth.checkToken", "/services/upload"}},
        {"level by name",
         {"--privacy", "friends", "--set", "Night", "--set", "Holiday", "--group", "Nights"},
         "3",
         "100",
         "1",
         {"rest:flickr.auth.checkToken", "rest:flickr.photosets.getList", "rest:flickr.groups.pools.getGroups",
          "/services/upload", "rest:flickr.photosets.addPhoto", "rest:flickr.photosets.addPhoto",
          "rest:flickr.groups.pools.add"}},
        {"level by number",
         {"--privacy", "5"},
         std::nullopt,
         "000",
         "4",
         {"rest:flickr.auth.checkToken", "/services/upload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store, seeded with a privacy value only when the case has
        // one.
        QFile::remove(m_database);
        if (c.storedPrivacy) {
            ASSERT_EQ(store().checkDatabaseIsExist(CredentialTable::Flickr), services::TableCheck::Created);
            ASSERT_TRUE(store().createOrUpdateFlickrDatabase("privacy", QString::fromStdString(*c.storedPrivacy)));
        }
        server.clearRequests();
        // The description holds an ampersand that the multipart body must carry as it is, and the
        // tags keep their slash.
        const ToolRun result = share("flickr", QStringList{"--token", kFlickrToken, "--title", "Dusk", "--tags",
                                                           "street/night", "--description", "A & B"} +
                                                   c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, std::string(kComplete) + "\n");
        EXPECT_EQ(result.err, "");
        // With --set or --group the set and group lists are fetched before the upload and the
        // additions made after it.
        EXPECT_EQ(paths(), c.paths);

        const std::optional<RecordedRequest> upload = request("/services/upload");
        ASSERT_TRUE(upload);
        EXPECT_EQ(part(upload->body, "auth_token"), kFlickrToken);
        EXPECT_EQ(part(upload->body, "api_key"), services::kFlickrApiKey);
        EXPECT_EQ(part(upload->body, "title"), "Dusk");
        EXPECT_EQ(part(upload->body, "description"), "A & B");
        EXPECT_EQ(part(upload->body, "tags"), "street/night");
        EXPECT_EQ(part(upload->body, "is_friend").value_or("") + part(upload->body, "is_family").value_or("") +
                      part(upload->body, "is_public").value_or(""),
                  c.friendFamilyPublic);
        // The file part is named as JPEG whatever the photo's format.
        EXPECT_NE(upload->body.find("filename=\"Nimbalight.jpg\""), std::string::npos);

        // The sets in list order, the group by its id, each with the new photo.
        std::vector<std::string> sets;
        for (const RecordedRequest& r : restCalls("flickr.photosets.addPhoto")) {
            EXPECT_EQ(param(r.query, "photo_id"), "9001");
            EXPECT_EQ(param(r.query, "auth_token"), kFlickrToken);
            sets.push_back(param(r.query, "photoset_id").value_or(""));
        }
        std::vector<std::string> groups;
        for (const RecordedRequest& r : restCalls("flickr.groups.pools.add")) {
            EXPECT_EQ(param(r.query, "photo_id"), "9001");
            groups.push_back(param(r.query, "group_id").value_or(""));
        }
        // Only the "level by name" case names sets and a group; the sets follow kFlickrSets' order
        // though the options name Night first.
        if (c.options.contains("--set")) {
            EXPECT_EQ(sets, (std::vector<std::string>{"72157601", "72157603"}));
            EXPECT_EQ(groups, std::vector<std::string>{"34427469792@N01"});
        }

        // After a success the store holds the token and the privacy value used.
        EXPECT_EQ(store().findAuthToken(), QString(kFlickrToken));
        EXPECT_EQ(store().getFlickrStringFromDatabase("privacy"), QString::fromStdString(c.privacyAfter));
    }
}

TEST_F(ShareToolTest, FlickrRefusalsShowTheAlertAndLeaveTheStore)
{
    // Seeds the old token and privacy 2; every case must leave the file unchanged.
    ASSERT_EQ(store().checkDatabaseIsExist(CredentialTable::Flickr), services::TableCheck::Created);
    ASSERT_TRUE(store().createOrUpdateFlickrDatabase("authtoken", kOldToken));
    ASSERT_TRUE(store().createOrUpdateFlickrDatabase("privacy", "2"));
    const QByteArray before = fileBytes(m_database);
    reply("rest:flickr.photosets.getList", xml(kFlickrSets));

    // groups is the group-list answer, default-constructed in cases that name no group. A closed
    // upload host shows the offline alert after the token check passed, a closed network check
    // ends the run before any upload, and an unknown set or an empty group list stops it before
    // the upload.
    struct Case {
        const char* name;
        QStringList options;
        Reply upload;
        Reply groups;
        std::map<ServiceHost, std::string> hosts;
        std::string err;
        bool uploadSent;
    } cases[] = {
        {"rejected token", {}, xml(kFlickrBadToken), {}, {}, std::string(kUploadFailed) + "\n", true},
        {"broken answer", {}, xml("<rsp stat=\"ok\""), {}, {}, std::string(kUploadFailed) + "\n", true},
        {"service down",
         {},
         xml(kFlickrUploaded),
         {},
         {{ServiceHost::FlickrUpload, closedBase()}},
         std::string(kOffline) + "\n",
         false},
        {"no network",
         {"--set", "Holiday"},
         xml(kFlickrUploaded),
         {},
         {{ServiceHost::NetworkCheck, closedBase()}},
         std::string(kNoConnection) + "\n",
         false},
        {"unknown set",
         {"--set", "Holi"},
         xml(kFlickrUploaded),
         {},
         {},
         "nimbalight-share: none of your Flickr sets is titled 'Holi'; nothing was sent\n",
         false},
        {"no groups",
         {"--group", "Nights"},
         xml(kFlickrUploaded),
         xml("<rsp stat=\"ok\"><groups/></rsp>"),
         {},
         "Warning: You have no groups.\n",
         false},
        {"group list refused",
         {"--group", "Nights"},
         xml(kFlickrUploaded),
         xml(kFlickrBadToken),
         {},
         std::string(kNoConnection) + "\n",
         false},
        {"empty token", {"--token", ""}, xml(kFlickrUploaded), {}, {}, "Warning: Please log in first.\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.hosts);
        // The upload and group answers are replaced each case; the set list stays.
        reply("/services/upload", c.upload);
        reply("rest:flickr.groups.pools.getGroups", c.groups);
        server.clearRequests();
        const ToolRun result = share("flickr", QStringList{"--token", kFlickrToken} + c.options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(request("/services/upload").has_value(), c.uploadSent);
        EXPECT_EQ(fileBytes(m_database), before);
    }
}

TEST_F(ShareToolTest, FlickrSetRefusalAfterTheUploadStillCompletes)
{
    // Everything succeeds but adding the photo to a set or a group pool, both refused after the
    // upload.
    reply("rest:flickr.photosets.getList", xml(kFlickrSets));
    reply("rest:flickr.groups.pools.getGroups", xml(kFlickrGroups));
    reply("rest:flickr.photosets.addPhoto", xml(kFlickrBadToken));
    reply("rest:flickr.groups.pools.add", xml(kFlickrBadToken));
    reply("/services/upload", xml(kFlickrUploaded));

    // A token short enough to turn up inside the group's name leaves the name alone.
    for (const char* token : {kFlickrToken, "t"}) {
        SCOPED_TRACE(token);
        server.clearRequests();
        // Two sets and a group: the first set's refusal stops the second set but not the group,
        // and the run still exits 0 and stores the token.
        const ToolRun result =
            share("flickr", {"--token", token, "--set", "Holiday", "--set", "Night", "--group", "Streets"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, std::string(kComplete) + "\n");
        // One alert for the set and one line naming the group; with the token "t" the name
        // 'Streets' must still appear whole.
        EXPECT_EQ(result.err, "Error: The photo could not be added to the photo set.\n"
                              "nimbalight-share: the pool of the Flickr group 'Streets' did not take the photo\n");
        EXPECT_EQ(restCalls("flickr.photosets.addPhoto").size(), 1u) << "the second set is not tried";
        EXPECT_EQ(store().findAuthToken(), QString(token));
    }
}

// ---- The token check of an opening --------------------------------------------

// Each run opens as the service's view opens: the token is checked first and
// the upload goes ahead only with a token that passed. A refused Flickr token
// leaves the store; one that could not be checked stays for the next time.
TEST_F(ShareToolTest, UploadsGoAheadOnlyWithATokenThatPassesTheCheck)
{
    reply("/me/photos", json(kFacebookPosted));
    reply("/services/upload", xml(kFlickrUploaded));
    const std::string warning = "Warning: Please log in first.\n";

    // storedAfter "" means no token is left. Facebook tokens stay stored whatever the check says;
    // a refused Flickr token is removed, while one the check answered without a token, answered
    // brokenly or could not reach stays. A Facebook check answering "true" rather than an object
    // lets the upload go ahead, and an unreachable host records no request.
    struct Case {
        const char* name;
        const char* service;
        Reply check;
        std::map<ServiceHost, std::string> hosts;
        int status;
        std::string err;
        std::vector<std::string> paths;
        QString storedAfter; // the stored token after the run ("" for none)
    } cases[] = {
        {"facebook refused", "facebook", json(kFacebookRefused, 400), {}, 1, warning, {"/me"}, kFacebookToken},
        {"facebook refused with 200",
         "facebook",
         json(R"({"error":"expired"})"),
         {},
         1,
         warning,
         {"/me"},
         kFacebookToken},
        {"facebook not an object",
         "facebook",
         Reply(200, "true", "text/plain"),
         {},
         0,
         "",
         {"/me", "/me/photos"},
         kFacebookToken},
        {"facebook unreachable",
         "facebook",
         json(kFacebookProfile),
         {{ServiceHost::FacebookGraph, closedBase()}},
         1,
         warning,
         {},
         kFacebookToken},
        {"flickr refused", "flickr", xml(kFlickrBadToken), {}, 1, warning, {"rest:flickr.auth.checkToken"}, ""},
        {"flickr without token",
         "flickr",
         xml(kFlickrOk),
         {},
         1,
         warning,
         {"rest:flickr.auth.checkToken"},
         kFlickrToken},
        {"flickr broken answer",
         "flickr",
         xml("<rsp stat=\"fail\""),
         {},
         1,
         warning,
         {"rest:flickr.auth.checkToken"},
         kFlickrToken},
        {"flickr unreachable",
         "flickr",
         xml(kFlickrChecked),
         {{ServiceHost::FlickrApi, closedBase()}},
         1,
         warning,
         {},
         kFlickrToken},
        {"flickr passed",
         "flickr",
         xml(kFlickrChecked),
         {},
         0,
         "",
         {"rest:flickr.auth.checkToken", "/services/upload"},
         kFlickrToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool facebook = std::string(c.service) == "facebook";
        QFile::remove(m_database);
        // Created or already existing are both fine; only Failed stops the case.
        ASSERT_NE(store().checkDatabaseIsExist(facebook ? CredentialTable::FacebookGraph : CredentialTable::Flickr),
                  services::TableCheck::Failed);
        // The token handed in is the stored one, as the view checks the stored token.
        ASSERT_TRUE(facebook ? store().storeFacebookData("authtoken", kFacebookToken)
                             : store().createOrUpdateFlickrDatabase("authtoken", kFlickrToken));
        writeConfig(c.hosts);
        // The check is /me for Facebook and the checkToken REST call for Flickr.
        reply(facebook ? "/me" : "rest:flickr.auth.checkToken", c.check);
        server.clearRequests();

        const ToolRun result = share(c.service, {"--token", facebook ? kFacebookToken : kFlickrToken});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.status == 0 ? std::string(kComplete) + "\n" : "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(paths(), c.paths);
        if (facebook) {
            // When a check was sent it carried the token as access_token.
            if (const std::optional<RecordedRequest> check = request("/me")) {
                EXPECT_EQ(param(check->query, "access_token"), kFacebookToken);
            }
            EXPECT_EQ(store().getFacebookDataFromDatabase("authtoken"), c.storedAfter);
        } else {
            for (const RecordedRequest& check : restCalls("flickr.auth.checkToken"))
                EXPECT_EQ(param(check.query, "auth_token"), kFlickrToken);
            EXPECT_EQ(store().findAuthToken().value_or(QString()), c.storedAfter);
        }
    }
    // Back to the default hosts for the two runs below.
    writeConfig();

    // A refused token that is not the stored one leaves the stored one alone.
    ASSERT_TRUE(store().createOrUpdateFlickrDatabase("authtoken", kOldToken));
    reply("rest:flickr.auth.checkToken", xml(kFlickrBadToken));
    // The check refuses kFlickrToken, which is not the stored kOldToken, so the stored one stays.
    const ToolRun other = share("flickr", {"--token", kFlickrToken});
    EXPECT_EQ(other.err, warning);
    EXPECT_EQ(store().findAuthToken(), QString(kOldToken));

    // The upload carries the token the check answered with, as the view takes it.
    reply("rest:flickr.auth.checkToken", xml(R"(<rsp stat="ok"><auth><token>72157-renewed</token></auth></rsp>)"));
    server.clearRequests();
    const ToolRun renewed = share("flickr", {"--token", kFlickrToken});
    EXPECT_EQ(renewed.status, 0) << renewed.err;
    const std::optional<RecordedRequest> upload = request("/services/upload");
    ASSERT_TRUE(upload);
    EXPECT_EQ(part(upload->body, "auth_token"), "72157-renewed");
    // The renewed token is also what ends up stored.
    EXPECT_EQ(store().findAuthToken(), QStringLiteral("72157-renewed"));
}

// ---- Picasa -------------------------------------------------------------------

TEST_F(ShareToolTest, PicasaUploadsToTheAlbumAndKeepsTheAccount)
{
    // Both album 5070 and the default album accept uploads with 201.
    reply("/accounts/ClientLogin", Reply(200, kPicasaLogin));
    reply("/data/feed/api/user/default", Reply(200, kPicasaFeed, "application/atom+xml"));
    reply("/data/feed/api/user/default/albumid/5070", Reply(201, kPicasaPublished, "application/atom+xml"));
    reply("/data/feed/api/user/default/albumid/default", Reply(201, kPicasaPublished, "application/atom+xml"));

    // Without --album the upload goes to the default album with no feed fetched. A named album
    // means a login, the feed, another login and an upload to the album's id; "Drop Box" is looked
    // up too but uploads to the default album. The description is escaped into the XML summary,
    // '<', '&' and '>' as entities.
    struct Case {
        const char* name;
        QStringList options;
        std::vector<std::string> paths;
        std::string summary;
    } cases[] = {
        {"default album",
         {},
         {"/accounts/ClientLogin", "/data/feed/api/user/default/albumid/default"},
         "<summary>Created with Nimbalight for iPhone</summary>"},
        {"album by title",
         {"--album", "Holidays & more", "--description", "<sea & sand>"},
         {"/accounts/ClientLogin", "/data/feed/api/user/default", "/accounts/ClientLogin",
          "/data/feed/api/user/default/albumid/5070"},
         "<summary>&lt;sea &amp; sand&gt;</summary>"},
        {"drop box",
         {"--album", "Drop Box"},
         {"/accounts/ClientLogin", "/data/feed/api/user/default", "/accounts/ClientLogin",
          "/data/feed/api/user/default/albumid/default"},
         "<summary>Created with Nimbalight for iPhone</summary>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_database);
        server.clearRequests();
        const ToolRun result =
            share("picasa", QStringList{"--user", "someone+photos@example.com", "--password", kPassword} + c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, std::string(kComplete) + "\n");
        EXPECT_EQ(paths(), c.paths);

        const std::optional<RecordedRequest> login = request("/accounts/ClientLogin");
        ASSERT_TRUE(login);
        // Decoded as a form body with '+' as blank, so the plus in the user name must have been
        // sent encoded.
        EXPECT_EQ(param(login->body, "Email", true), "someone+photos@example.com");
        EXPECT_EQ(param(login->body, "Passwd", true), kPassword);
        EXPECT_EQ(param(login->body, "service", true), "lh2");
        const RecordedRequest upload = server.lastRequest();
        EXPECT_EQ(upload.method, "POST");
        // Only the Auth value of the three login lines goes into the header.
        EXPECT_EQ(upload.header("Authorization"), "GoogleLogin auth=DQAAAGgAdk3fA5N");
        EXPECT_EQ(upload.header("Content-Type"), "multipart/related; boundary=Larch_Wise_Boundary");
        EXPECT_NE(upload.body.find(c.summary), std::string::npos) << upload.body.substr(0, 400);
        // The image part is JPEG, starting with FF D8.
        EXPECT_NE(upload.body.find("Content-Type:image/jpeg\r\n\r\n\xff\xd8"), std::string::npos);

        // The account is stored with the user name readable in the file and the password not.
        EXPECT_EQ(store().getPicasaDataFromDatabase("id", false), "someone+photos@example.com");
        EXPECT_EQ(store().getPicasaDataFromDatabase("pass", true), kPassword);
        EXPECT_NE(fileBytes(m_database).indexOf("someone+photos"), -1);
        EXPECT_EQ(fileBytes(m_database).indexOf(kPassword), -1) << "the password is stored encrypted";
    }
}

TEST_F(ShareToolTest, PicasaRefusalsShowTheAlert)
{
    ASSERT_EQ(store().checkDatabaseIsExist(CredentialTable::Picasa), services::TableCheck::Created);
    reply("/data/feed/api/user/default", Reply(200, kPicasaFeed, "application/atom+xml"));

    // The login error bodies choose between the wrong-password and account-disabled alerts; an
    // upload refusal's own text is added in brackets with its line break removed, so "Invalid
    // album\n id" shows as "Invalid album id". An unknown album is found only after an accepted
    // login, so the account is kept.
    struct Case {
        const char* name;
        QStringList options;
        Reply login;
        Reply upload;
        std::map<ServiceHost, std::string> hosts;
        std::string err;
        bool loggedIn; // an accepted login keeps the account, as the view does
    } cases[] = {
        {"login refused",
         {},
         Reply(403, "Error=BadAuthentication\n"),
         Reply(201, kPicasaPublished),
         {},
         std::string(kWrongPassword) + "\n",
         false},
        {"account disabled",
         {},
         Reply(403, "Url=x\nError=AccountDisabled\n"),
         Reply(201, kPicasaPublished),
         {},
         "Error: This account has been disabled.\n",
         false},
        {"upload refused",
         {},
         Reply(200, kPicasaLogin),
         Reply(400, "Invalid album\n id"),
         {},
         "Error: The upload failed. Please try again. (Invalid album id)\n",
         true},
        {"service down",
         {},
         Reply(200, kPicasaLogin),
         Reply(201, kPicasaPublished),
         {{ServiceHost::PicasaLogin, closedBase()}},
         std::string(kOffline) + "\n",
         false},
        {"no network",
         {},
         Reply(200, kPicasaLogin),
         Reply(201, kPicasaPublished),
         {{ServiceHost::NetworkCheck, closedBase()}},
         std::string(kNoConnection) + "\n",
         false},
        {"unknown album",
         {"--album", "Dogs"},
         Reply(200, kPicasaLogin),
         Reply(201, kPicasaPublished),
         {},
         "nimbalight-share: none of your Picasa albums is titled 'Dogs'; nothing was sent\n",
         true},
        {"empty user",
         {"--user", ""},
         Reply(200, kPicasaLogin),
         Reply(201, kPicasaPublished),
         {},
         "Warning: Please enter your user name.\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset each case to an earlier account with an empty password, so a case that logs in is
        // seen replacing it.
        ASSERT_TRUE(store().createOrUpdatePicasaDatabase("id", "earlier@example.com", false));
        ASSERT_TRUE(store().createOrUpdatePicasaDatabase("pass", "", false));
        writeConfig(c.hosts);
        reply("/accounts/ClientLogin", c.login);
        // Only the default album's upload answer changes per case.
        reply("/data/feed/api/user/default/albumid/default", c.upload);
        server.clearRequests();
        const ToolRun result =
            share("picasa", QStringList{"--user", "someone@example.com", "--password", kPassword} + c.options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(store().getPicasaDataFromDatabase("id", false),
                  c.loggedIn ? "someone@example.com" : "earlier@example.com");
        EXPECT_EQ(store().getPicasaDataFromDatabase("pass", true), c.loggedIn ? kPassword : "");
    }
}

// ---- Twitter ------------------------------------------------------------------

TEST_F(ShareToolTest, TwitterTweetsThroughEachHostAndKeepsLoginAndHost)
{
    // One picture host answers at the root, the others at their own upload paths.
    reply("/oauth/access_token", Reply(200, kTwitterAccessToken));
    reply("/statuses/update.xml", xml(kTwitterPosted));
    reply("/", xml(kMobyAnswer));
    reply("/1/upload.xml", xml(kTwitpicAnswer));
    reply("/api/upload", xml(kYfrogAnswer));

    // With some hosts the picture goes up before the access token is fetched, with twitpic after.
    // A stored host is used when --host is absent; a stored name the tool no longer accepts, or
    // nothing stored, falls back to twitpic. The host used ends up stored.
    struct Case {
        const char* name;
        QStringList options;
        std::optional<QString> storedHost; // before the run
        std::vector<std::string> paths;
        std::string address;
        std::string host;
    } cases[] = {
        {"mobypicture",
         {"--host", "mobypicture"},
         std::nullopt,
         {"/", "/oauth/access_token", "/statuses/update.xml"},
         "http://moby.to/6hdlg",
         "mobypicture"},
        {"twitpic",
         {"--host", "twitpic"},
         QString("yfrog"),
         {"/oauth/access_token", "/1/upload.xml", "/statuses/update.xml"},
         "http://twitpic.com/1lacuz",
         "twitpic"},
        {"yfrog",
         {"--host", "yfrog"},
         std::nullopt,
         {"/api/upload", "/oauth/access_token", "/statuses/update.xml"},
         "http://yfrog.com/h4ps2s",
         "yfrog"},
        {"stored host",
         {},
         QString("yfrog"),
         {"/api/upload", "/oauth/access_token", "/statuses/update.xml"},
         "http://yfrog.com/h4ps2s",
         "yfrog"},
        {"retired stored host",
         {},
         QString("img.ly"),
         {"/oauth/access_token", "/1/upload.xml", "/statuses/update.xml"},
         "http://twitpic.com/1lacuz",
         "twitpic"},
        {"nothing stored",
         {},
         std::nullopt,
         {"/oauth/access_token", "/1/upload.xml", "/statuses/update.xml"},
         "http://twitpic.com/1lacuz",
         "twitpic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_database);
        // Seeds an earlier login and a stored host before the run.
        if (c.storedHost) {
            ASSERT_TRUE(store().createOrUpdateTwitterDatabase("earlier", "old"));
            ASSERT_TRUE(store().socialUpdateFromDatabase("thirdparty", *c.storedHost));
        }
        server.clearRequests();
        const ToolRun result =
            share("twitter",
                  QStringList{"--user", "episod", "--password", kPassword, "--caption", "Dusk & #night"} + c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        // Success prints the picture's address after the completion text.
        EXPECT_EQ(result.out, std::string(kComplete) + ": " + c.address + "\n");
        EXPECT_EQ(paths(), c.paths);

        const std::optional<RecordedRequest> token = request("/oauth/access_token");
        ASSERT_TRUE(token);
        // The user name and password go as x_auth parameters in the query of the token request.
        EXPECT_EQ(param(token->query, "x_auth_username"), "episod");
        EXPECT_EQ(param(token->query, "x_auth_password"), kPassword);
        // rfind at position 0 only matches at the start, so the header must begin with "OAuth ".
        EXPECT_EQ(token->header("Authorization").rfind("OAuth ", 0), 0u);
        const RecordedRequest status = server.lastRequest();
        // The tweet is the caption, a space and the picture's address.
        EXPECT_EQ(param(status.query, "status"), "Dusk & #night " + c.address);
        // The status update is signed with the token from kTwitterAccessToken.
        EXPECT_NE(status.header("Authorization").find("oauth_token=\"819797-"), std::string::npos);

        // The new login replaces the earlier one, and the host used is stored.
        const std::optional<services::TwitterLogin> login = store().getTwitterFromDatabase();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->userName, "episod");
        EXPECT_EQ(login->password, kPassword);
        EXPECT_EQ(store().getSocialDataFromDatabase(), QString::fromStdString(c.host));
        EXPECT_EQ(fileBytes(m_database).indexOf(kPassword), -1) << "the password is stored encrypted";
    }
}

TEST_F(ShareToolTest, TwitterRefusalsShowTheAlertAndLeaveTheStore)
{
    // Seeds a login and the mobypicture host, so runs without --host use the host answering at the
    // root; no case may change the file.
    ASSERT_TRUE(store().createOrUpdateTwitterDatabase("earlier", "old"));
    ASSERT_TRUE(store().socialUpdateFromDatabase("thirdparty", "mobypicture"));
    const QByteArray before = fileBytes(m_database);
    reply("/1/upload.xml", xml(kTwitpicAnswer));
    reply("/api/upload", xml(kYfrogAnswer));

    // A host answer without an address and a refused token request both show the login-failed
    // alert; a closed picture host, or closed auth and API hosts, show the offline alert; a
    // duplicate status has its own alert.
    struct Case {
        const char* name;
        QStringList options;
        Reply token;
        Reply moby;
        Reply status;
        std::map<ServiceHost, std::string> hosts;
        std::string err;
    } cases[] = {
        {"duplicate status",
         {},
         Reply(200, kTwitterAccessToken),
         xml(kMobyAnswer),
         xml(kTwitterDuplicate),
         {},
         "Error: You posted the same text just before.\n"},
        {"status refused",
         {},
         Reply(200, kTwitterAccessToken),
         xml(kMobyAnswer),
         xml("<hash><error>Could not authenticate you.</error></hash>"),
         {},
         std::string(kUploadFailed) + "\n"},
        {"host answer without an address",
         {},
         Reply(200, kTwitterAccessToken),
         xml("<rsp><err code=\"2\">Invalid credentials</err></rsp>"),
         xml(kTwitterPosted),
         {},
         std::string(kLoginFailed) + "\n"},
        {"login refused",
         {"--host", "twitpic"},
         Reply(401, "error=Invalid user name or password"),
         xml(kMobyAnswer),
         xml(kTwitterPosted),
         {},
         std::string(kLoginFailed) + "\n"},
        {"host down",
         {},
         Reply(200, kTwitterAccessToken),
         xml(kMobyAnswer),
         xml(kTwitterPosted),
         {{ServiceHost::MobyPicture, closedBase()}},
         std::string(kOffline) + "\n"},
        {"twitter down",
         {"--host", "yfrog"},
         Reply(200, kTwitterAccessToken),
         xml(kMobyAnswer),
         xml(kTwitterPosted),
         {{ServiceHost::TwitterAuth, closedBase()}, {ServiceHost::TwitterApi, closedBase()}},
         std::string(kOffline) + "\n"},
        {"no network",
         {},
         Reply(200, kTwitterAccessToken),
         xml(kMobyAnswer),
         xml(kTwitterPosted),
         {{ServiceHost::NetworkCheck, closedBase()}},
         std::string(kNoConnection) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.hosts);
        // The token, root-host and status answers are replaced each case; the other hosts' answers
        // stay.
        reply("/oauth/access_token", c.token);
        reply("/", c.moby);
        reply("/statuses/update.xml", c.status);
        server.clearRequests();
        const ToolRun result = share("twitter", QStringList{"--user", "episod", "--password", kPassword} + c.options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(fileBytes(m_database), before);
    }
}

// ---- Everything else --------------------------------------------------------------

TEST_F(ShareToolTest, UsageErrorsExitWithTwoAndSendNothing)
{
    const QString photo = m_photo;
    // Every message is followed by the --help hint. Through twitpic a caption may hold 114
    // characters: 115 is 1 too long and 141 is 27 too long; the last case has no --host and
    // nothing stored, so twitpic is its host too. An empty NIMBALIGHT_SHARE_PASSWORD counts as
    // none.
    struct Case {
        QStringList arguments;
        std::map<QString, QString> environment;
        std::string message;
    } cases[] = {
        {{}, {}, "SERVICE and PHOTO are required"},
        {{"myspace", photo}, {}, "unknown service 'myspace': use facebook, flickr, picasa or twitter"},
        {{"facebook"}, {}, "PHOTO is required"},
        {{"facebook", "--token", "t", photo, photo}, {}, "too many arguments: give one SERVICE and one PHOTO"},
        {{"facebook", "--tokn", "t", photo}, {}, "unknown option --tokn"},
        {{"facebook", "--token"}, {}, "option --token needs a value"},
        {{"facebook", "--quiet=yes", "--token", "t", photo}, {}, "option --quiet takes no value"},
        {{"facebook", photo}, {}, "facebook needs --token TOKEN (or NIMBALIGHT_SHARE_TOKEN)"},
        {{"flickr", photo}, {}, "flickr needs --token TOKEN (or NIMBALIGHT_SHARE_TOKEN)"},
        {{"picasa", "--password", kPassword, photo}, {}, "picasa needs --user NAME"},
        {{"twitter", "--user", "u", photo}, {}, "twitter needs --password PASSWORD (or NIMBALIGHT_SHARE_PASSWORD)"},
        {{"twitter", "--user", "u", photo},
         {{"NIMBALIGHT_SHARE_PASSWORD", ""}},
         "twitter needs --password PASSWORD (or NIMBALIGHT_SHARE_PASSWORD)"},
        {{"flickr", "--token", "t", "--privacy", "everyone", photo},
         {},
         "--privacy must be public, friends, family, friends-and-family or private (1 to 5), not 'everyone'"},
        {{"flickr", "--token", "t", "--privacy=6", photo},
         {},
         "--privacy must be public, friends, family, friends-and-family or private (1 to 5), not '6'"},
        {{"twitter", "--user", "u", "--password", kPassword, "--host", "img.ly", photo},
         {},
         "--host must be mobypicture, twitpic or yfrog, not 'img.ly'"},
        {{"flickr", "--token", "t", "--album", "A", photo}, {}, "option --album is for picasa, not flickr"},
        {{"picasa", "--user", "u", "--password", kPassword, "--caption", "c", photo},
         {},
         "option --caption is for facebook and twitter, not picasa"},
        {{"facebook", "--password", kPassword, photo}, {}, "option --password is for picasa and twitter, not facebook"},
        {{"flickr", "--token", "t", "--set", "", photo}, {}, "--set needs a name"},
        {{"twitter", "--user", "u", "--password", kPassword, "--host", "twitpic", "--caption", QString(115, 'x'),
          photo},
         {},
         "the caption is 1 character too long for a tweet through twitpic"},
        {{"twitter", "--user", "u", "--password", kPassword, "--caption", QString(141, 'x'), photo},
         {},
         "the caption is 27 characters too long for a tweet through twitpic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').left(120).toStdString());
        const ToolRun result = run(c.arguments, c.environment);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "nimbalight-share: " + c.message + "\nTry 'nimbalight-share --help'.\n");
    }
    // No usage error reaches either server or creates the store.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(checkServer.requestCount(), 0u);
    EXPECT_FALSE(QFile::exists(m_database));
}

TEST_F(ShareToolTest, HelpDescribesEveryOption)
{
    // --help after a service still prints the whole help to standard output and exits 0.
    const ToolRun result = run({"twitter", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // rfind at position 0 only matches at the start, so the help must begin with the usage line.
    EXPECT_EQ(result.out.rfind("Usage: nimbalight-share SERVICE [options] PHOTO\n", 0), 0u);
    for (const char* option : {"--token",
                               "--user",
                               "--password",
                               "--caption",
                               "--title",
                               "--description",
                               "--tags",
                               "--privacy",
                               "--set",
                               "--group",
                               "--album",
                               "--target",
                               "--host",
                               "--database",
                               "--quiet",
                               "--help",
                               "NIMBALIGHT_SHARE_PASSWORD",
                               "friends-and-family",
                               "mobypicture",
                               "\"My Wall\"",
                               "Exit status: 0 uploaded, 1 refused or failed, 2 a usage error."})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST_F(ShareToolTest, APhotoThatCannotBeReadSendsNothing)
{
    const QString text = m_dir.filePath("notes.jpg");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    // A missing file and a text file named .jpg are both refused on one line naming the photo,
    // before the network check or any service is contacted.
    for (const QString& photo : {m_dir.filePath("missing.png"), text}) {
        SCOPED_TRACE(photo.toStdString());
        const ToolRun result = run({"facebook", "--token", kFacebookToken, "--database", m_database, photo});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("nimbalight-share: cannot read the photo '" + photo.toStdString() + "': ", 0), 0u)
            << result.err;
        // Exactly one newline: the message is a single line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(checkServer.requestCount(), 0u);
}

TEST_F(ShareToolTest, SecretsFromTheEnvironmentNeverShowAndTheDefaultStoreIsTheDocumentsFolder)
{
    reply("/accounts/ClientLogin", Reply(200, kPicasaLogin));
    reply("/data/feed/api/user/default/albumid/default", Reply(201, kPicasaPublished));
    reply("/me/photos", json(kFacebookPosted));
    // The password and token come only from the environment, and the debug log goes to standard
    // error.
    const std::map<QString, QString> environment{{"NIMBALIGHT_SHARE_PASSWORD", kPassword},
                                                 {"NIMBALIGHT_SHARE_TOKEN", kFacebookToken},
                                                 {"NIMBALIGHT_LOG_TO_STDERR", "1"}};

    // Not quiet, no --database, the debug log on stderr: progress lines and
    // log lines, but no password or token (checked by run()).
    ToolRun result = run({"picasa", "--user", "someone@example.com", m_photo}, environment);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kComplete) + "\n");
    EXPECT_NE(result.err.find("Picasa: Uploading...\n"), std::string::npos) << result.err;
    // The password from the environment reached the login; request() is dereferenced directly
    // because the run passed.
    EXPECT_EQ(param(request("/accounts/ClientLogin")->body, "Passwd", true), kPassword);

    result = run({"facebook", m_photo}, environment);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Facebook: Uploading...\n"), std::string::npos) << result.err;
    EXPECT_EQ(part(request("/me/photos")->body, "access_token"), kFacebookToken);

    // Without --database the store is upload.sqlite in the NIMBALIGHT_DOCUMENTS folder, and the
    // test's own store file is never made.
    CredentialStore documents(m_dir.filePath("documents/upload.sqlite"));
    EXPECT_EQ(documents.getPicasaDataFromDatabase("pass", true), kPassword);
    EXPECT_EQ(documents.getFacebookDataFromDatabase("authtoken"), kFacebookToken);
    EXPECT_FALSE(QFile::exists(m_database));

    // A service that echoes the password back in its refusal.
    reply(
        "/data/feed/api/user/default/albumid/default",
        Reply(400, std::string("Bad request: Passwd=") + kPassword + " / " + services::oauthPercentEncode(kPassword)));
    // The refusal's text is shown in the alert with both forms of the password replaced by ***.
    result = run({"picasa", "--user", "someone@example.com", "--quiet", m_photo}, environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error: The upload failed. Please try again. (Bad request: Passwd=*** / ***)"),
              std::string::npos)
        << result.err;
}
