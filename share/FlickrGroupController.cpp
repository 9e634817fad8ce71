/*
 * Fills the group picker: initData keeps the groups for groupArray and hands the base one row per
 * group, with its id, title, photo count and a thumbnail address built from config.
 */
#include "share/FlickrGroupController.h"

FlickrGroupController::FlickrGroupController(std::shared_ptr<services::HttpClient> client, QWidget* parent)
    : FlickrThumbnailPicker(QStringLiteral("CHOOSE_GROUP"), std::move(client), parent)
{}

void FlickrGroupController::initData(const std::vector<services::FlickrGroup>& groups,
                                     const services::ServiceConfig& config)
{
    m_groupArray = groups;
    std::vector<Entry> entries;
    entries.reserve(groups.size());
    for (const services::FlickrGroup& group : groups)
        entries.push_back({group.groupId, group.title, group.photos, services::flickrGroupThumbnailUrl(config, group)});
    setEntries(std::move(entries));
}
