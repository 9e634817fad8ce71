/*
 * Checks that ServiceConfig gives each host a base URL, either its default or an override read
 * from a "ServiceHosts/..." key in QSettings, and that it joins paths onto those bases. Overrides
 * are trimmed and lose their trailing slashes, while unusable ones are rejected with a log line.
 * The fixture gives each test an empty INI file in a temporary directory. It also swaps in a log
 * sink during SetUp and restores the previous sink in TearDown, so tests can assert on exactly
 * what was logged.
 */
#include "share/services/ServiceConfig.h"

#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <set>

namespace {

using services::kAllServiceHosts;
using services::ServiceConfig;
using services::ServiceHost;

class ServiceConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The previous sink is kept so TearDown can reinstall it; otherwise later tests would log
        // into this fixture's destroyed vector.
        m_previous = platform::setSystemLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override { platform::setSystemLogSink(std::move(m_previous)); }

    QTemporaryDir folder;
    // Declared after folder because members are initialised in declaration order, so the directory
    // exists before its path is used.
    QSettings settings{folder.filePath("Nimbalight.ini"), QSettings::IniFormat};
    std::vector<std::string> logLines;

private:
    platform::SystemLogSink m_previous;
};

TEST_F(ServiceConfigTest, DefaultsAreDistinctHttpsBasesWithoutTrailingSlash)
{
    const ServiceConfig config(settings);
    std::set<std::string> keys;
    for (ServiceHost host : kAllServiceHosts) {
        const std::string base = config.baseUrl(host);
        EXPECT_EQ(base, ServiceConfig::defaultBaseUrl(host));
        EXPECT_EQ(base.rfind("https://", 0), 0u) << base;
        EXPECT_NE(base.back(), '/') << base;
        const std::string key = ServiceConfig::settingsKey(host).toStdString();
        EXPECT_EQ(key.rfind("ServiceHosts/", 0), 0u) << key;
        keys.insert(key);
    }
    // The set only reaches the host count if no two hosts share a settings key.
    EXPECT_EQ(keys.size(), kAllServiceHosts.size());
    EXPECT_TRUE(config.caBundlePath().empty());
    EXPECT_EQ(config.url(ServiceHost::FlickrApi, "/services/rest/?method=flickr.auth.getFrob"),
              "https://api.flickr.com/services/rest/?method=flickr.auth.getFrob");
    // The farm number is put into the static image host, so "5" yields farm5.
    EXPECT_EQ(config.flickrStaticImageBase("5"), "https://farm5.staticflickr.com");
    EXPECT_TRUE(logLines.empty());
}

TEST_F(ServiceConfigTest, OverridesPointHostsElsewhere)
{
    settings.setValue("ServiceHosts/TwitterAuth", "http://127.0.0.1:8443/");
    // The surrounding spaces are trimmed and both trailing slashes dropped, so joining "/data/..."
    // onto "/prefix" leaves exactly one slash between them.
    settings.setValue("ServiceHosts/PicasaFeeds", " https://localhost:9000/prefix// ");
    // The "{farm}" placeholder in an override is filled with the farm number, so "12" gives
    // ".../farm12".
    settings.setValue("ServiceHosts/FlickrStaticImages", "http://127.0.0.1:7000/farm{farm}");
    settings.setValue("ServiceHosts/CaBundlePath", "/tmp/test-ca.pem");
    const ServiceConfig config(settings);

    EXPECT_EQ(config.baseUrl(ServiceHost::TwitterAuth), "http://127.0.0.1:8443");
    EXPECT_EQ(config.url(ServiceHost::TwitterAuth, "/oauth/access_token"), "http://127.0.0.1:8443/oauth/access_token");
    EXPECT_EQ(config.url(ServiceHost::PicasaFeeds, "/data/feed/api/user/default"),
              "https://localhost:9000/prefix/data/feed/api/user/default");
    EXPECT_EQ(config.flickrStaticImageBase("12"), "http://127.0.0.1:7000/farm12");
    EXPECT_EQ(config.baseUrl(ServiceHost::TwitterApi), "https://api.twitter.com"); // its own key
    EXPECT_EQ(config.caBundlePath(), "/tmp/test-ca.pem");
}

TEST_F(ServiceConfigTest, UnusableOverridesAreIgnoredAndLogged)
{
    // Each value departs from a plain http or https base in one way: another scheme, no scheme,
    // empty, no host, a query, user info, or a space in the host.
    const std::vector<std::pair<ServiceHost, const char*>> bad{
        {ServiceHost::FacebookGraph, "ftp://127.0.0.1/"},
        {ServiceHost::FacebookWeb, "127.0.0.1:80"},
        {ServiceHost::FlickrApi, ""},
        {ServiceHost::FlickrUpload, "http://"},
        {ServiceHost::Twitpic, "http://127.0.0.1/?q=1"},
        {ServiceHost::Yfrog, "http://user:pw@127.0.0.1"},
        {ServiceHost::MobyPicture, "http://bad host name/"},
    };
    for (const auto& [host, value] : bad)
        settings.setValue(ServiceConfig::settingsKey(host), value);
    const ServiceConfig config(settings);
    for (const auto& [host, value] : bad)
        EXPECT_EQ(config.baseUrl(host), ServiceConfig::defaultBaseUrl(host)) << value;
    // One line per rejected value; the empty string counts as a set value and is logged too.
    ASSERT_EQ(logLines.size(), bad.size());
    EXPECT_EQ(logLines[0], "Ignoring the setting ServiceHosts/FacebookGraph: not an http or https base URL");
    // A rejected value is not echoed (it could carry credentials).
    for (const std::string& line : logLines)
        EXPECT_EQ(line.find("pw@"), std::string::npos);
}

TEST_F(ServiceConfigTest, DefaultConstructorReadsTheApplicationsUserDefaults)
{
    // Points user-scope native settings at the temporary folder, so the default constructor reads
    // this test's values.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    {
        // Scoped so this QSettings is destroyed, and its value written out, before ServiceConfig
        // reads the same store.
        QSettings defaults(QStringLiteral("Nimbalight"), QStringLiteral("Nimbalight"));
        defaults.setValue("ServiceHosts/NetworkCheck", "http://127.0.0.1:1");
    }
    const ServiceConfig config;
    EXPECT_EQ(config.baseUrl(ServiceHost::NetworkCheck), "http://127.0.0.1:1");
}

} // namespace
