// The Picasa view's album picker: a 44-point navigation bar titled "Web
// Album" with "CLOSE" on the left, over a table of the albums (72-point
// rows: the thumbnail, one loader per album with the placeholder
// "noimage.png", the title and "%@ photos"). Choosing a row tells the
// delegate the album's title and id.
#pragma once

#include "platform/TableView.h"
#include "share/services/PicasaProtocol.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class AsyncImageView;
class PicasaAlbum;

namespace platform {
class NavigationBar;
class BarButton;
} // namespace platform

namespace services {
class HttpClient;
}

class PicasaAlbumDelegate {
public:
    virtual ~PicasaAlbumDelegate() = default;
    virtual void selectedAlbum(PicasaAlbum* picker, const QString& title, const QString& albumId) = 0;
    virtual void selectedCanceled(PicasaAlbum* picker) = 0;
};

class PicasaAlbum : public QWidget, public platform::TableViewDataSource {
public:
    static constexpr int kBarHeight = 44;
    static constexpr char kPlaceholderImage[] = "noimage.png";

    PicasaAlbum(std::shared_ptr<services::HttpClient> client, QWidget* parent = nullptr);
    ~PicasaAlbum() override;

    void setDelegate(PicasaAlbumDelegate* delegate) { m_delegate = delegate; }
    void setThumbnailTimeout(std::chrono::milliseconds timeout) { m_thumbnailTimeout = timeout; }

    // setData: — the albums, one thumbnail loader each, fetching at once.
    void setData(const std::vector<services::PicasaAlbum>& albums);
    const std::vector<services::PicasaAlbum>& albums() const { return m_albums; }

    // The CLOSE button, and choosing a row.
    void cancelButton();
    void selectRow(int row);

    platform::NavigationBar* navigationBar() const { return m_bar; }
    platform::BarButton* closeButton() const;
    platform::TableView* tableView() const { return m_table; }
    AsyncImageView* loaderAt(int row) const;

    int numberOfSectionsInTableView(platform::TableView* table) override;
    int numberOfRowsInSection(platform::TableView* table, int section) override;
    int heightForRow(platform::TableView* table, int section, int row) override;
    QWidget* cellForRow(platform::TableView* table, int section, int row) override;
    int heightForHeaderInSection(platform::TableView* table, int section) override;
    int heightForFooterInSection(platform::TableView* table, int section) override;

private:
    std::shared_ptr<services::HttpClient> m_client;
    std::chrono::milliseconds m_thumbnailTimeout;
    PicasaAlbumDelegate* m_delegate = nullptr;
    platform::NavigationBar* m_bar = nullptr;
    platform::TableView* m_table = nullptr;
    std::vector<services::PicasaAlbum> m_albums;
    std::vector<QPointer<AsyncImageView>> m_loaders;
};
