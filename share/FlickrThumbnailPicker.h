// The set and group pickers of the Flickr view: one row per entry with its
// thumbnail (one AsyncImageView per row, made by setDataList; a row whose
// entry has no address keeps the placeholder and fetches nothing), the name,
// "%@ photos" and the check image. A tap flips the row's flag; Done reads
// the names (for the label) and the ids (for the upload) of the flagged rows
// in list order.
#pragma once

#include "share/FlickrPickerPanel.h"

#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {
class HttpClient;
}

class FlickrThumbnailPicker : public FlickrPickerPanel {
public:
    struct Entry {
        std::string id;
        std::string title;
        std::string photos;                      // the count, as the service gave it
        std::optional<std::string> thumbnailUrl; // nothing: keep the placeholder
    };

    // client fetches the thumbnails.
    FlickrThumbnailPicker(const QString& titleKey, std::shared_ptr<services::HttpClient> client,
                          QWidget* parent = nullptr);

    void setThumbnailTimeout(std::chrono::milliseconds timeout) { m_thumbnailTimeout = timeout; }

    void setDataList() override;
    std::vector<std::string> getSelectedCellsText() const override;
    // The ids of the chosen rows, in list order: what an upload sends to,
    // whatever the names hold (a "/" in a title, two entries of one name).
    std::vector<std::string> getSelectedIds() const;

    int count() const { return static_cast<int>(m_entries.size()); }
    bool isSelected(int row) const { return m_selectedArray.at(static_cast<size_t>(row)); }
    // The thumbnail loader of a row (null before setDataList).
    AsyncImageView* loaderAt(int row) const;
    // What tapping a row does.
    void toggleRow(int row);

    int numberOfRowsInSection(platform::TableView* table, int section) override;
    QWidget* cellForRow(platform::TableView* table, int section, int row) override;

protected:
    // initData: — the list, every row unselected.
    void setEntries(std::vector<Entry> entries);

private:
    std::shared_ptr<services::HttpClient> m_client;
    std::chrono::milliseconds m_thumbnailTimeout;
    std::vector<Entry> m_entries;
    std::vector<bool> m_selectedArray;
    std::vector<QPointer<AsyncImageView>> m_cellArray;
};
