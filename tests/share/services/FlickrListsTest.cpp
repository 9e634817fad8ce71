/*
 * Tests the Flickr list calls: the signed queries for photosets, user tags and group pools,
 * fetching them from a local server set up as the API host, parsing the answers into records,
 * turning failures into alert keys, mapping slash-joined labels back to ids, and building
 * thumbnail addresses. Each fixture test writes a temporary INI that points ServiceConfig at its
 * own LocalHttpServer. The server answers every request with the `reply` member, so a test sets
 * `reply` before it calls a fetch. onlyQuery checks that exactly one request of the expected shape
 * went out and returns its query, so the test can compare it with the query builder. The nesting
 * tests sit outside the fixture and use XmlReadCost counters to bound the XML reader's work on a
 * deeply nested answer.
 */
#include "share/services/FlickrLists.h"

#include "share/services/Crypto.h"
#include "share/services/ServiceConfig.h"
#include "share/services/XmlQuery.h"

#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace services;
using testsupport::LocalHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// The app's shared secret and API key, kept here so each test can rebuild the expected api_sig on
// its own.
const std::string S = kFlickrSharedSecret;
const std::string K = kFlickrApiKey;
constexpr char kToken[] = "72157600000000001-0a1b2c3d4e5f6071";
constexpr char kFrob[] = "72157600000000002-1f2e3d4c5b6a7988-111";

// An expected api_sig is the hex MD5 of the secret followed by each name and value, concatenated
// with no separators.
std::string md5Of(const std::string& text)
{
    return md5HexDigest(QString::fromStdString(text)).toStdString();
}

// Every successful answer in these tests takes this shape: status 200, typed text/xml.
Reply xml(std::string body)
{
    return Reply(200, std::move(body), "text/xml");
}

// Three sets. The second has a description but no title and is expected to get an empty title, so
// only the title element is read. The third's title contains a slash, which the label tests depend
// on.
constexpr char kSetsAnswer[] = R"(<?xml version="1.0" encoding="utf-8" ?>
<rsp stat="ok">
<photosets cancreate="1" page="1" pages="1" perpage="3" total="3">
  <photoset id="72157601" primary="5001" secret="0a1b2c" server="65535" farm="66" photos="12" videos="0">
    <title>Holiday</title>
    <description>sea</description>
  </photoset>
  <photoset id="72157602" primary="5002" secret="3d4e5f" server="0" farm="0" photos="0" videos="1">
    <description>no title here</description>
  </photoset>
  <photoset id="72157603" primary="5003" secret="6a7b8c" server="7" farm="8" photos="3" videos="2">
    <title>Night/Day</title>
  </photoset>
</photosets>
</rsp>)";

// Holds an empty tag element, which the fetch drops (four tags in, three out), and a non-ASCII
// tag, which comes back as UTF-8 bytes.
constexpr char kTagsAnswer[] = R"(<rsp stat="ok"><who id="1@N01"><tags>
  <tag>street</tag><tag>night</tag><tag></tag><tag>Über</tag>
</tags></who></rsp>)";

// The second group has no admin or privacy attributes and must still parse. Its icon farm and
// server of "0" are kept as strings.
constexpr char kGroupsAnswer[] = R"(<rsp stat="ok"><groups>
  <group nsid="34427469792@N01" name="Nights" admin="0" privacy="3" iconserver="1" iconfarm="1" photos="120" />
  <group nsid="11111111@N02" name="Streets" iconserver="0" iconfarm="0" photos="7" />
</groups></rsp>)";

class FlickrListsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::bypassProxies(); }

    // The handler captures `this` and reads `reply` when each request arrives. A test can
    // therefore change the answer after SetUp by assigning to `reply`.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        server.setHandler([this](const RecordedRequest&) { return reply; });
        ASSERT_TRUE(server.start());
        QSettings settings(folder.filePath("Nimbalight.ini"), QSettings::IniFormat);
        settings.setValue("ServiceHosts/FlickrApi", QString::fromStdString(server.baseUrl()));
        // The static image host is a template with a {farm} placeholder. It is used only to build
        // thumbnail URLs, and nothing here fetches from it.
        settings.setValue("ServiceHosts/FlickrStaticImages", "http://127.0.0.1:7000/farm{farm}");
        // Built only after both keys are written, so the config sees the local server's address.
        config = std::make_unique<ServiceConfig>(settings);
    }

    // The one request a fetch sent: its shape, and the query it had.
    std::string onlyQuery()
    {
        // Exactly one request: a fetch must not retry or send a second call.
        EXPECT_EQ(server.requestCount(), 1u);
        const RecordedRequest request = server.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/services/rest/");
        EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=Larch_Wise_Boundary");
        // List calls carry every parameter in the query string. The body is just the opening
        // boundary line of an otherwise empty multipart form.
        EXPECT_EQ(request.body, "--Larch_Wise_Boundary\r\n");
        return request.query;
    }

    QTemporaryDir folder;
    LocalHttpServer server;
    Reply reply;
    std::unique_ptr<ServiceConfig> config;
    CurlHttpClient client;
    // A logged-in session. Fetches take their auth token and frob from it, and the set list uses
    // only the token.
    FlickrSession session{kToken, "1@N01", kFrob};
};

// The query keeps its own order (method, api_key, auth_token, frob, api_sig), while the signed
// text is the secret plus names and values sorted by name. For the set list that text is the
// secret, "api_key" and the key, "auth_token" and the token, then
// "methodflickr.photosets.getList". The tag and group queries also carry the frob; the set query
// does not.
TEST_F(FlickrListsTest, ListQueriesCarryTheSignatureOfTheirSignedText)
{
    const FlickrApp app;
    const std::string T = kToken;
    const struct {
        std::string query;
        std::string expected;
    } cases[] = {
        {flickrSetListQuery(app, T),
         "method=flickr.photosets.getList&api_key=" + K + "&auth_token=" + T +
             "&api_sig=" + md5Of(S + "api_key" + K + "auth_token" + T + "methodflickr.photosets.getList")},
        {flickrTagListQuery(app, T, kFrob),
         "method=flickr.tags.getListUser&api_key=" + K + "&auth_token=" + T + "&frob=" + kFrob + "&api_sig=" +
             md5Of(S + "api_key" + K + "auth_token" + T + "frob" + kFrob + "methodflickr.tags.getListUser")},
        {flickrGroupListQuery(app, T, kFrob),
         "method=flickr.groups.pools.getGroups&api_key=" + K + "&auth_token=" + T + "&frob=" + kFrob + "&api_sig=" +
             md5Of(S + "api_key" + K + "auth_token" + T + "frob" + kFrob + "methodflickr.groups.pools.getGroups")},
        // A token from the store comes without a frob: sent and signed empty.
        {flickrTagListQuery(app, T, ""),
         "method=flickr.tags.getListUser&api_key=" + K + "&auth_token=" + T + "&frob=&api_sig=" +
             md5Of(S + "api_key" + K + "auth_token" + T + "frob" + "methodflickr.tags.getListUser")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.query, c.expected);
}

// FlickrPhotoSet fields run title, id, primary, secret, farm, photos, videos, server, as the
// expected records below show against the XML.
TEST_F(FlickrListsTest, SetsComeWithTheirOwnTitles)
{
    reply = xml(kSetsAnswer);
    const FlickrSetList list = fetchFlickrSets(client, *config, session);
    EXPECT_TRUE(list.outcome.completed);
    // A default FlickrApp gives the same query the fetch sent, so the fetch signs with the same
    // application credentials.
    EXPECT_EQ(onlyQuery(), flickrSetListQuery(FlickrApp{}, kToken));
    // The untitled set gets "" rather than its description, and the zero farm and server pass
    // through unchanged.
    const std::vector<FlickrPhotoSet> expected{
        {"Holiday", "72157601", "5001", "0a1b2c", "66", "12", "0", "65535"},
        {"", "72157602", "5002", "3d4e5f", "0", "0", "1", "0"},
        {"Night/Day", "72157603", "5003", "6a7b8c", "8", "3", "2", "7"},
    };
    EXPECT_EQ(list.sets, expected);
}

TEST_F(FlickrListsTest, TagsAndGroups)
{
    reply = xml(kTagsAnswer);
    const FlickrTagList tags = fetchFlickrTags(client, *config, session);
    EXPECT_TRUE(tags.outcome.completed);
    EXPECT_EQ(onlyQuery(), flickrTagListQuery(FlickrApp{}, kToken, kFrob));
    // The empty tag element is gone and the remaining tags keep the answer's order.
    EXPECT_EQ(tags.tags, (std::vector<std::string>{"street", "night",
                                                   "\xC3\x9C"
                                                   "ber"}));

    // Cleared so that onlyQuery's count covers the group fetch alone.
    server.clearRequests();
    reply = xml(kGroupsAnswer);
    const FlickrGroupList groups = fetchFlickrGroups(client, *config, session);
    EXPECT_TRUE(groups.outcome.completed);
    EXPECT_EQ(onlyQuery(), flickrGroupListQuery(FlickrApp{}, kToken, kFrob));
    const std::vector<FlickrGroup> expected{{"34427469792@N01", "Nights", "1", "1", "120"},
                                            {"11111111@N02", "Streets", "0", "0", "7"}};
    EXPECT_EQ(groups.groups, expected);
    // groupMap pairs each group's nsid with its name, for the later label-to-id lookup.
    EXPECT_EQ(groups.groupMap, (FlickrGroupMap{{"11111111@N02", "Streets"}, {"34427469792@N01", "Nights"}}));
}

// An ok answer with no items gives WARNING plus a message for that list. Every other failure (a
// stat="fail" refusal, an empty body, truncated XML, HTTP 500) gives the same check-connection
// keys. In every case the list stays empty and exactly one request is sent.
TEST_F(FlickrListsTest, ListFailuresAndEmptyLists)
{
    enum List { Sets, Tags, Groups };
    const struct {
        const char* name;
        List list;
        Reply reply;
        const char* title;
        const char* message;
    } cases[] = {
        {"no sets", Sets, xml(R"(<rsp stat="ok"><photosets total="0"/></rsp>)"), "WARNING", "ERROR_NO_PHOTOSET_MSG"},
        {"no tags", Tags, xml(R"(<rsp stat="ok"><who><tags/></who></rsp>)"), "WARNING", "ERROR_NO_TAG_MSG"},
        {"no groups", Groups, xml(R"(<rsp stat="ok"><groups/></rsp>)"), "WARNING", "ERROR_NO_GROUP"},
        {"refused", Sets, xml(R"(<rsp stat="fail"><err code="98" msg="Invalid auth token"/></rsp>)"),
         "ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG"},
        {"empty answer", Tags, xml(""), "ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG"},
        {"truncated", Groups, xml(R"(<rsp stat="ok"><groups><group nsid="1" name="A")"),
         "ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG"},
        {"server error", Sets, Reply(500, "<html/>", "text/html"), "ERROR_INTERNET_CONNECTION_CHECK_TITLE",
         "ERROR_INTERNET_CONNECTION_CHECK_MSG"},
    };
    for (const auto& c : cases) {
        reply = c.reply;
        // Cleared per case so the request count below is checked for each case separately.
        server.clearRequests();
        ShareOutcome outcome;
        std::size_t items = 0;
        switch (c.list) {
        case Sets: {
            const FlickrSetList list = fetchFlickrSets(client, *config, session);
            outcome = list.outcome;
            items = list.sets.size();
            break;
        }
        case Tags: {
            const FlickrTagList list = fetchFlickrTags(client, *config, session);
            outcome = list.outcome;
            items = list.tags.size();
            break;
        }
        case Groups: {
            const FlickrGroupList list = fetchFlickrGroups(client, *config, session);
            outcome = list.outcome;
            // A group failure must leave both the vector and the map empty, so the two sizes are
            // added together.
            items = list.groups.size() + list.groupMap.size();
            break;
        }
        }
        EXPECT_FALSE(outcome.completed) << c.name;
        EXPECT_EQ(outcome.titleKey, c.title) << c.name;
        EXPECT_EQ(outcome.messageKey, c.message) << c.name;
        EXPECT_EQ(items, 0u) << c.name;
        EXPECT_EQ(server.requestCount(), 1u) << c.name;
    }
}

// An empty FlickrSession counts as logged out: it gets the login warning and no request is sent.
TEST_F(FlickrListsTest, NoTokenOrNoConnection)
{
    server.clearRequests();
    const FlickrSetList loggedOut = fetchFlickrSets(client, *config, FlickrSession{});
    EXPECT_EQ(loggedOut.outcome.titleKey, "WARNING");
    EXPECT_EQ(loggedOut.outcome.messageKey, "WARNING_LOGIN_MSG");
    EXPECT_EQ(fetchFlickrGroups(client, *config, FlickrSession{}).outcome.messageKey, "WARNING_LOGIN_MSG");
    EXPECT_EQ(server.requestCount(), 0u);

    // Starting and then stopping a server leaves a port nothing listens on, so the connection is
    // refused. That gives ERROR with the offline message, which differs from the check-connection
    // keys used when a server answers badly. The second INI leaves the fixture's config as it was.
    LocalHttpServer closed;
    ASSERT_TRUE(closed.start());
    QSettings settings(folder.filePath("refused.ini"), QSettings::IniFormat);
    settings.setValue("ServiceHosts/FlickrApi", QString::fromStdString(closed.baseUrl()));
    closed.stop();
    const ServiceConfig refused(settings);
    const FlickrTagList offline = fetchFlickrTags(client, refused, session);
    EXPECT_EQ(offline.outcome.titleKey, "ERROR");
    EXPECT_EQ(offline.outcome.messageKey, "ERROR_INTERNET_CONNECTION_OFFLINE_MSG");
}

// Joining uses "/" with no escaping, so a joined "Night/Day" reads back as two titles. Splitting
// drops empty pieces: "a//b/" gives {"a","b"}.
TEST_F(FlickrListsTest, LabelsJoinAndSplitAtSlashes)
{
    EXPECT_EQ(flickrJoinChoice({}), "");
    EXPECT_EQ(flickrJoinChoice({"Holiday"}), "Holiday");
    EXPECT_EQ(flickrJoinChoice({"Holiday", "Night/Day"}), "Holiday/Night/Day");
    EXPECT_EQ(flickrSplitLabel("a//b/"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(flickrSplitLabel("").empty());
}

// Ids come in the sets' list order. A title shared by several sets yields every one of them, and
// repeating a title in the label adds nothing. The set titled "Night/Day" (id 4) can never match,
// because its label is split first into "Night" and "Day", which gives ids 2 and 5. The untitled
// set 6 is never matched, not even by an empty label.
TEST_F(FlickrListsTest, LabelsBackToIds)
{
    const std::vector<FlickrPhotoSet> sets{
        {"Holiday", "1", "", "", "", "", "", ""}, {"Night", "2", "", "", "", "", "", ""},
        {"Holiday", "3", "", "", "", "", "", ""}, {"Night/Day", "4", "", "", "", "", "", ""},
        {"Day", "5", "", "", "", "", "", ""},     {"", "6", "", "", "", "", "", ""},
    };
    const struct {
        const char* label;
        std::vector<std::string> ids;
    } setCases[] = {
        {"", {}},
        {"Night", {"2"}},
        {"Night/Holiday", {"1", "2", "3"}}, // list order; a shared title gives both ids
        {"Holiday/Holiday", {"1", "3"}},    // each set once
        {"Night/Day", {"2", "5"}},          // a title with "/" is split like two titles
        {"Gone", {}},
    };
    for (const auto& c : setCases)
        EXPECT_EQ(flickrSetIdsForLabel(c.label, sets), c.ids) << c.label;

    // Two groups share the name "Streets". The result for "Streets/Nights" comes out in id order
    // (g1, g2, g3), not in the label's order.
    const FlickrGroupMap groups{{"g2", "Streets"}, {"g1", "Nights"}, {"g3", "Streets"}};
    const struct {
        const char* label;
        std::vector<std::string> ids;
    } groupCases[] = {
        {"", {}},
        {"Nights", {"g1"}},
        {"Streets/Nights", {"g1", "g2", "g3"}},
        {"Gone", {}},
    };
    for (const auto& c : groupCases)
        EXPECT_EQ(flickrGroupIdsForLabel(c.label, groups), c.ids) << c.label;
}

// A set's URL is the template with its farm filled in, then /server/primary_secret_s.jpg. With
// farm 66, server 65535, primary 5001 and secret 0a1b2c this gives
// .../farm66/65535/5001_0a1b2c_s.jpg. A group's URL uses farm and server, then
// buddyicons/nsid.jpg.
TEST_F(FlickrListsTest, ThumbnailAddresses)
{
    const FlickrPhotoSet set{"Holiday", "1", "5001", "0a1b2c", "66", "12", "0", "65535"};
    EXPECT_EQ(flickrSetThumbnailUrl(*config, set), "http://127.0.0.1:7000/farm66/65535/5001_0a1b2c_s.jpg");
    const FlickrGroup group{"34427469792@N01", "Nights", "1", "12", "120"};
    EXPECT_EQ(flickrGroupThumbnailUrl(*config, group), "http://127.0.0.1:7000/farm1/12/buddyicons/34427469792@N01.jpg");

    const struct {
        const char* farm;
        const char* server;
        bool fetched;
    } cases[] = {
        {"0", "0", false}, {"0", "5", true}, {"", "5", false}, {"evil.example/", "5", false}, {"3", "0", true},
    };
    for (const auto& c : cases) {
        FlickrGroup g = group;
        g.farm = c.farm;
        g.server = c.server;
        EXPECT_EQ(flickrGroupThumbnailUrl(*config, g).has_value(), c.fetched) << c.farm << " " << c.server;
    }
    // The primary is percent-encoded, so "../../x?y" becomes "..%2F..%2Fx%3Fy" and stays inside
    // one path segment.
    FlickrPhotoSet hostile = set;
    hostile.primary = "../../x?y";
    EXPECT_EQ(flickrSetThumbnailUrl(*config, hostile),
              "http://127.0.0.1:7000/farm66/65535/..%2F..%2Fx%3Fy_0a1b2c_s.jpg");
}

// An answer of sets nested in sets around many empty elements: every set's
// record would hold all the sets inside it. 250 sets around 20,000 elements,
// about 87 KB.
std::string nestedSetsAnswer(int sets = 250, int emptyElements = 20000)
{
    // Each photoset opens with its id, farm and title before the next one opens, giving 250
    // levels. The 20,000 empty elements sit inside the innermost set. Copying the whole subtree
    // for every set would touch about 250 × 20,000 nodes.
    std::string answer = R"(<rsp stat="ok"><photosets>)";
    for (int i = 0; i < sets; ++i)
        answer += "<photoset id=\"" + std::to_string(i) + "\" farm=\"1\"><title>set " + std::to_string(i) + "</title>";
    for (int i = 0; i < emptyElements; ++i)
        answer += "<x/>";
    for (int i = 0; i < sets; ++i)
        answer += "</photoset>";
    answer += "</photosets></rsp>";
    return answer;
}

TEST(FlickrListsNesting, NestedSetsAreReadWholeAndInOrder)
{
    const std::string answer = nestedSetsAnswer();
    // Sets come out outermost first, and set i carries id i and title "set i".
    const std::vector<FlickrPhotoSet> sets = flickrParseSets(answer);
    ASSERT_EQ(sets.size(), 250u);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].id, std::to_string(i));
        EXPECT_EQ(sets[i].title, "set " + std::to_string(i));
    }
    // The "///" prefix finds titles at any depth, so all 250 are found despite the nesting.
    EXPECT_EQ(xmlTextsOf(answer, "///photoset/title").size(), 250u);
    EXPECT_EQ(xmlStatusOk(answer, "/rsp"), 200);
    EXPECT_EQ(xmlFirstAttributeValue(answer, "///photoset", "farm"), "1");
}

// The work of reading the nested answer stays within the answer's size: the
// sets' records reach their children only, the texts are read without records,
// and whole-subtree records give up at their limit instead of copying each
// set's subtree once per set around it.
TEST(FlickrListsNesting, ReadingNestedSetsCostsNoMoreThanTheAnswer)
{
    const std::string answer = nestedSetsAnswer();
    // 3 + 750 + 20,000 = 20,753 nodes in all.
    const std::size_t nodes = 3 + 3 * 250 + 20000; // rsp, photosets, text; each set, its title and text; x

    XmlReadCost cost;
    // Children-depth records: visits stay at or under 41,506 (twice the node count) and records at
    // or under 20,753.
    const std::vector<XmlNodeRecord> sets = queryXPathNodes(answer, "///photoset", XmlRecordDepth::Children, &cost);
    EXPECT_EQ(sets.size(), 250u);
    EXPECT_LE(cost.nodesVisited, 2 * nodes);
    EXPECT_LE(cost.recordsBuilt, nodes);

    cost = {};
    EXPECT_EQ(xmlTextsOf(answer, "///photoset/title", &cost).size(), 250u);
    EXPECT_LE(cost.nodesVisited, 2 * nodes);
    // Reading texts builds no records at all.
    EXPECT_EQ(cost.recordsBuilt, 0u);

    cost = {};
    // A Subtree-depth query over the nested sets returns nothing. It stops once it exceeds
    // kXmlMaxRecordNodes, visiting at most one node past the limit.
    EXPECT_TRUE(queryXPathNodes(answer, "///photoset", XmlRecordDepth::Subtree, &cost).empty());
    EXPECT_LE(cost.nodesVisited, kXmlMaxRecordNodes + 1);

    // A single copy of the whole answer is well within the limit.
    cost = {};
    // A single Subtree record of /rsp visits at most the 20,753 nodes once each.
    const std::vector<XmlNodeRecord> whole = queryXPathNodes(answer, "/rsp", XmlRecordDepth::Subtree, &cost);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_LE(cost.nodesVisited, nodes);
}

} // namespace
