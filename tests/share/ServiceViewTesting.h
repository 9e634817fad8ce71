// What the Flickr and Picasa view tests share: a local server standing for
// every host of a service (answers by key, each request recorded), the
// view's road to it, a recording delegate and the alerts on screen.
#pragma once

#include "platform/AlertView.h"
#include "platform/ProgressHud.h"
#include "platform/StringTable.h"
#include "share/ServiceViewSetup.h"
#include "share/services/ServiceConfig.h"

#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline QString text(const char* key)
{
    return platform::localizedString(QString::fromUtf8(key));
}

// A service on 127.0.0.1: key(request) picks the answer put under that key;
// anything else is a 404.
class ServiceServer {
public:
    using KeyOf = std::function<std::string(const RecordedRequest&)>;

    explicit ServiceServer(KeyOf keyOf) : m_keyOf(std::move(keyOf))
    {
        bypassProxies();
        m_server.setHandler([this](const RecordedRequest& request) {
            Reply reply(404, "no such thing");
            std::chrono::milliseconds delay{0};
            {
                std::lock_guard lock(m_mutex);
                const std::string key = m_keyOf(request);
                if (const auto it = m_answers.find(key); it != m_answers.end())
                    reply = it->second;
                if (const auto it = m_delays.find(key); it != m_delays.end())
                    delay = it->second;
            }
            // A slow answer keeps the progress display up long enough to be seen.
            std::this_thread::sleep_for(delay);
            return reply;
        });
    }

    bool start() { return m_server.start(); }
    LocalHttpServer& server() { return m_server; }
    std::string baseUrl() const { return m_server.baseUrl(); }

    void answer(const std::string& key, Reply reply, std::chrono::milliseconds delay = {})
    {
        std::lock_guard lock(m_mutex);
        m_answers[key] = std::move(reply);
        m_delays[key] = delay;
    }
    std::vector<RecordedRequest> requestsFor(const std::string& key) const
    {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : m_server.requests()) {
            if (m_keyOf(request) == key)
                found.push_back(request);
        }
        return found;
    }

private:
    KeyOf m_keyOf;
    LocalHttpServer m_server;
    std::mutex m_mutex;
    std::map<std::string, Reply> m_answers;
    std::map<std::string, std::chrono::milliseconds> m_delays;
};

// The configuration of every host at the server (static images under /farm{farm}).
inline std::shared_ptr<services::ServiceConfig> configAt(const QString& iniPath, const std::string& base)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    for (const services::ServiceHost host : services::kAllServiceHosts)
        settings.setValue(services::ServiceConfig::settingsKey(host), QString::fromStdString(base));
    settings.setValue(services::ServiceConfig::settingsKey(services::ServiceHost::FlickrStaticImages),
                      QString::fromStdString(base + "/farm{farm}"));
    return std::make_shared<services::ServiceConfig>(settings);
}

inline ServiceViewSetup setupAt(const std::shared_ptr<services::ServiceConfig>& config)
{
    ServiceViewSetup setup;
    setup.client = std::make_shared<services::CurlHttpClient>();
    setup.config = config;
    setup.networkCheck = [] { return true; };
    setup.requestTimeout = std::chrono::seconds(5);
    return setup;
}

struct RecordingShareDelegate : ShareViewDelegate {
    void shareViewFinished(ShareView*, bool finished) override { reports.push_back(finished); }
    std::vector<bool> reports;
};

struct ShownAlert {
    QString title;
    QString message;
};

// Waits for an alert, closes it and tells what it said; an empty title when
// none came.
inline ShownAlert takeAlert(int waitMs = 10000)
{
    if (!QTest::qWaitFor([] { return !platform::AlertView::visibleAlerts().isEmpty(); }, waitMs))
        return {};
    const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
    if (alerts.isEmpty())
        return {};
    ShownAlert shown{alerts.front()->title(), alerts.front()->message()};
    alerts.front()->dismissWithClickedButtonIndex(0);
    return shown;
}

inline void closeAllAlerts()
{
    for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0);
}

// The value of a text part of a multipart body ("" when missing).
inline std::string multipartValue(const std::string& body, const std::string& name)
{
    const std::string head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    const std::size_t at = body.find(head);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + head.size();
    return body.substr(start, body.find("\r\n", start) - start);
}

// The value of a query parameter ("" when missing).
inline std::string queryValue(const std::string& query, const std::string& name)
{
    const std::string key = name + "=";
    std::size_t at = 0;
    while (at < query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        if (query.compare(at, key.size(), key) == 0)
            return query.substr(at + key.size(), end - at - key.size());
        at = end + 1;
    }
    return {};
}

} // namespace testsupport
