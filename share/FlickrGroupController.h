// The Flickr view's group picker ("CHOOSE_GROUP"): the user's groups with
// their buddy icons from the farm's static-image host.
#pragma once

#include "share/FlickrThumbnailPicker.h"
#include "share/services/FlickrLists.h"

namespace services {
class ServiceConfig;
}

class FlickrGroupController : public FlickrThumbnailPicker {
public:
    FlickrGroupController(std::shared_ptr<services::HttpClient> client, QWidget* parent = nullptr);

    // initData: — config names the static-image hosts.
    void initData(const std::vector<services::FlickrGroup>& groups, const services::ServiceConfig& config);
    const std::vector<services::FlickrGroup>& groupArray() const { return m_groupArray; }

private:
    std::vector<services::FlickrGroup> m_groupArray;
};
