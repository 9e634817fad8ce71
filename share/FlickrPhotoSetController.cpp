/*
 * Fills the set picker: initData keeps the sets for photoArray and hands the base one row per set,
 * with its id, title, photo count and a thumbnail address built from config.
 */
#include "share/FlickrPhotoSetController.h"

FlickrPhotoSetController::FlickrPhotoSetController(std::shared_ptr<services::HttpClient> client, QWidget* parent)
    : FlickrThumbnailPicker(QStringLiteral("CHOOSE_SET"), std::move(client), parent)
{}

void FlickrPhotoSetController::initData(const std::vector<services::FlickrPhotoSet>& sets,
                                        const services::ServiceConfig& config)
{
    m_photoArray = sets;
    std::vector<Entry> entries;
    entries.reserve(sets.size());
    for (const services::FlickrPhotoSet& set : sets)
        entries.push_back({set.id, set.title, set.photos, services::flickrSetThumbnailUrl(config, set)});
    setEntries(std::move(entries));
}
