// The Flickr view's set picker ("CHOOSE_SET"): the user's photo sets with
// their cover thumbnails from the farm's static-image host.
#pragma once

#include "share/FlickrThumbnailPicker.h"
#include "share/services/FlickrLists.h"

namespace services {
class ServiceConfig;
}

class FlickrPhotoSetController : public FlickrThumbnailPicker {
public:
    FlickrPhotoSetController(std::shared_ptr<services::HttpClient> client, QWidget* parent = nullptr);

    // initData: — config names the static-image hosts.
    void initData(const std::vector<services::FlickrPhotoSet>& sets, const services::ServiceConfig& config);
    const std::vector<services::FlickrPhotoSet>& photoArray() const { return m_photoArray; }

private:
    std::vector<services::FlickrPhotoSet> m_photoArray;
};
