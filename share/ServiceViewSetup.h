// What a service view's requests go through, handed in when the view is
// made, so that a request the view sends while it is being made (Flickr's
// token check) already takes that road. Members left empty keep the view's
// defaults: the libcurl client, the user defaults' hosts, the real network
// check, each request's own time-out.
#pragma once

#include "share/ShareView.h"

#include <chrono>
#include <functional>
#include <memory>

namespace services {
class HttpClient;
class ServiceConfig;
} // namespace services

struct ServiceViewSetup {
    std::shared_ptr<services::HttpClient> client;
    std::shared_ptr<const services::ServiceConfig> config;
    std::function<bool()> networkCheck;
    std::chrono::milliseconds requestTimeout{0};

    void applyTo(ShareView& view) const
    {
        if (client)
            view.setHttpClient(client);
        if (config)
            view.setServiceConfig(config);
        if (networkCheck)
            view.setNetworkCheck(networkCheck);
        if (requestTimeout.count() > 0)
            view.setRequestTimeout(requestTimeout);
    }
};
