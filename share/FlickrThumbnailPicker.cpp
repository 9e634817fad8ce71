/*
 * Drives the set and group pickers from three parallel lists: the entries, their selection flags
 * and one thumbnail loader per row. A subclass's initData calls setEntries, which resets the flags
 * and drops the loaders. setDataList then makes the loaders before the base reload asks for cells,
 * and each cell takes its row's loader and starts its fetch.
 */
#include "share/FlickrThumbnailPicker.h"

#include "platform/StringTable.h"
#include "share/AsyncImageView.h"
#include "share/PickerRow.h"

FlickrThumbnailPicker::FlickrThumbnailPicker(const QString& titleKey, std::shared_ptr<services::HttpClient> client,
                                             QWidget* parent)
    : FlickrPickerPanel(titleKey, parent), m_client(std::move(client)), m_thumbnailTimeout(services::kThumbnailTimeout)
{
    // Debug builds stop here without a client.
    Q_ASSERT(m_client);
}

void FlickrThumbnailPicker::setEntries(std::vector<Entry> entries)
{
    m_entries = std::move(entries);
    m_selectedArray.assign(m_entries.size(), false);
    // QPointer reads null for a loader already destroyed, and deleting null does nothing.
    for (const QPointer<AsyncImageView>& loader : m_cellArray)
        delete loader.data();
    m_cellArray.clear();
    if (m_bCalled)
        tableView()->reloadData();
}

void FlickrThumbnailPicker::setDataList()
{
    // One loader per row, made in advance; a row's cell takes it in.
    m_cellArray.resize(m_entries.size());
    // Fills only empty slots, including any whose loader has been destroyed since, so existing
    // loaders and their images are reused.
    for (QPointer<AsyncImageView>& loader : m_cellArray) {
        if (!loader) {
            loader = new AsyncImageView(QRect(0, 0, PickerRow::kThumbnailSize, PickerRow::kThumbnailSize), m_client);
            loader->setTimeout(m_thumbnailTimeout);
        }
    }
    // Last, because the base reload makes the cells, and each cell looks up its loader.
    FlickrPickerPanel::setDataList();
}

AsyncImageView* FlickrThumbnailPicker::loaderAt(int row) const
{
    return row >= 0 && row < static_cast<int>(m_cellArray.size()) ? m_cellArray[static_cast<size_t>(row)].data()
                                                                  : nullptr;
}

std::vector<std::string> FlickrThumbnailPicker::getSelectedCellsText() const
{
    std::vector<std::string> names;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // setEntries sizes m_selectedArray to one flag per entry, so i indexes both lists.
        if (m_selectedArray[i])
            names.push_back(m_entries[i].title);
    }
    return names;
}

std::vector<std::string> FlickrThumbnailPicker::getSelectedIds() const
{
    std::vector<std::string> ids;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_selectedArray[i])
            ids.push_back(m_entries[i].id);
    }
    return ids;
}

void FlickrThumbnailPicker::toggleRow(int row)
{
    if (row < 0 || row >= count())
        return;
    const auto i = static_cast<size_t>(row);
    m_selectedArray[i] = !m_selectedArray[i];
    if (PickerRow* cell = rowAt(row))
        cell->setChecked(m_selectedArray[i]);
}

int FlickrThumbnailPicker::numberOfRowsInSection(platform::TableView*, int)
{
    // No rows before setDataList, when no loader exists yet.
    return m_bCalled ? count() : 0;
}

QWidget* FlickrThumbnailPicker::cellForRow(platform::TableView*, int, int row)
{
    const auto i = static_cast<size_t>(row);
    const Entry& entry = m_entries[i];
    AsyncImageView* loader = loaderAt(row);
    // Fills the localized template's "%@" with the count, e.g. "12" gives "12 photos" when the
    // template is left as it is.
    const QString detail = platform::localizedString(QStringLiteral("%@ photos"))
                               .replace(QStringLiteral("%@"), QString::fromStdString(entry.photos));
    auto* cell =
        new PickerRow(QString::fromStdString(entry.title), detail, loader, [this, row](PickerRow*) { toggleRow(row); });
    cell->setChecked(m_selectedArray[i]);
    // Only a loader that has nothing yet fetches; farm and server "0" have
    // no address, so the placeholder stays.
    if (loader && entry.thumbnailUrl && !loader->isComplete() && !loader->isLoading())
        loader->loadImageFromURL(*entry.thumbnailUrl);
    return cell;
}
