/*
 * Provides a full-screen white album picker: a navigation bar with a close button sits over a
 * one-section table whose data source is the picker itself. setData copies the albums, clears the
 * old rows and loader pointers, creates one thumbnail loader per album, then reloads the table.
 * cellForRow passes each row its loader, which the row adopts as a child. The close button and row
 * taps go to the delegate when one is set, and the destructor detaches the table from this data
 * source.
 */
#include "share/PicasaAlbum.h"

#include "platform/BarButton.h"
#include "platform/NavigationController.h"
#include "platform/Screen.h"
#include "platform/StringTable.h"
#include "share/AsyncImageView.h"
#include "share/PickerRow.h"

PicasaAlbum::PicasaAlbum(std::shared_ptr<services::HttpClient> client, QWidget* parent)
    : QWidget(parent), m_client(std::move(client)), m_thumbnailTimeout(services::kThumbnailTimeout)
{
    // The client must be present, since every thumbnail loader is handed it.
    Q_ASSERT(m_client);
    resize(platform::kAppScreenSize);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_bar = new platform::NavigationBar(this);
    m_bar->setGeometry(0, 0, width(), kBarHeight);
    auto* close = new platform::BarButton(platform::localizedString(QStringLiteral("CLOSE")),
                                          platform::BarButton::Style::Bordered);
    close->setAction([this] { cancelButton(); });
    m_bar->setItems(platform::localizedString(QStringLiteral("Web Album")), close, nullptr);

    m_table = new platform::TableView(this);
    m_table->setBackgroundColor(Qt::white);
    m_table->setRowInset(0);
    m_table->setDataSource(this);
    m_table->setGeometry(0, kBarHeight, width(), height() - kBarHeight);
}

PicasaAlbum::~PicasaAlbum()
{
    // Detaches first, so the table stops asking this object for rows once its destruction has
    // begun.
    m_table->setDataSource(nullptr);
}

platform::BarButton* PicasaAlbum::closeButton() const
{
    return m_bar->backButton();
}

void PicasaAlbum::setData(const std::vector<services::PicasaAlbum>& albums)
{
    m_albums = albums;
    m_table->removeAllCells();
    // The loaders are held through QPointer, so one deleted along with its row reads as null
    // afterwards.
    m_loaders.clear();
    // One loader per album, each fetching its own album's address: two
    // albums with the same thumbnail both show it.
    for (const services::PicasaAlbum& album : m_albums) {
        auto* loader = new AsyncImageView(QRect(0, 0, PickerRow::kThumbnailSize, PickerRow::kThumbnailSize), m_client,
                                          nullptr, QString::fromLatin1(kPlaceholderImage));
        loader->setTimeout(m_thumbnailTimeout);
        // An album without a thumbnail address starts no fetch and keeps the placeholder.
        if (!album.thumbnail.empty())
            loader->loadImageFromURL(album.thumbnail);
        m_loaders.emplace_back(loader);
    }
    m_table->reloadData();
}

AsyncImageView* PicasaAlbum::loaderAt(int row) const
{
    // An out-of-range row, or a loader already deleted, gives null.
    return row >= 0 && row < static_cast<int>(m_loaders.size()) ? m_loaders[static_cast<size_t>(row)].data() : nullptr;
}

void PicasaAlbum::cancelButton()
{
    if (m_delegate)
        m_delegate->selectedCanceled(this);
}

void PicasaAlbum::selectRow(int row)
{
    // Out-of-range rows, and any tap while no delegate is set, are ignored.
    if (row < 0 || row >= static_cast<int>(m_albums.size()) || !m_delegate)
        return;
    const services::PicasaAlbum& album = m_albums[static_cast<size_t>(row)];
    m_delegate->selectedAlbum(this, QString::fromStdString(album.title), QString::fromStdString(album.id));
}

int PicasaAlbum::numberOfSectionsInTableView(platform::TableView*)
{
    return 1;
}

int PicasaAlbum::numberOfRowsInSection(platform::TableView*, int)
{
    return static_cast<int>(m_albums.size());
}

int PicasaAlbum::heightForRow(platform::TableView*, int, int)
{
    return PickerRow::kHeight;
}

int PicasaAlbum::heightForHeaderInSection(platform::TableView*, int)
{
    return 0;
}

int PicasaAlbum::heightForFooterInSection(platform::TableView*, int)
{
    return 0;
}

QWidget* PicasaAlbum::cellForRow(platform::TableView*, int, int row)
{
    // The row is not range-checked; the table only asks for rows below numberOfRowsInSection.
    const services::PicasaAlbum& album = m_albums[static_cast<size_t>(row)];
    // Substitutes the album's photo count for "%@" in the localized text, so a count of "12" with
    // the text unchanged reads "12 photos".
    const QString detail = platform::localizedString(QStringLiteral("%@ photos"))
                               .replace(QStringLiteral("%@"), QString::fromStdString(album.numPhotos));
    // The trailing false shows no check mark, because a single album is chosen by a tap.
    return new PickerRow(
        QString::fromStdString(album.title), detail, loaderAt(row), [this, row](PickerRow*) { selectRow(row); }, false);
}
