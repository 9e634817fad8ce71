/*
 * Runs the tag picker over two lists: all tags (m_originalTagArray, fetched tags then added ones)
 * and the rows on display (m_tagArray), which is a copy or a filtered copy of it. The search
 * field's text and focus events rebuild the display list through searchTextChanged, the add button
 * appends to both lists, and a tap flips a title's flag on both. Every change ends in reload,
 * which touches the table only after setDataList, so the lists can be filled before the panel
 * shows.
 */
#include "share/FlickrTagController.h"

#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/ViewTag.h"
#include "share/PickerRow.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

constexpr int kFieldWidth = 240;
constexpr int kFieldHeight = 30;
constexpr int kFieldLeft = 10;
constexpr int kAddButtonSize = 30;

} // namespace

FlickrTagController::FlickrTagController(QWidget* parent) : FlickrPickerPanel(QStringLiteral("CHOOSE_TAG"), parent)
{
    const int top = kBarHeight;
    auto* searchBackground = new QLabel(this);
    searchBackground->setGeometry(0, top, width(), kSearchBarHeight);
    searchBackground->setPixmap(platform::pixmapResource(QStringLiteral("bgSearch.png")));
    searchBackground->setScaledContents(true);

    // Centres the field in the search bar: 44 + (44 - 30) / 2 = 51.
    const int fieldTop = top + (kSearchBarHeight - kFieldHeight) / 2;
    auto* fieldBackground = new QLabel(this);
    fieldBackground->setGeometry(kFieldLeft, fieldTop, kFieldWidth, kFieldHeight);
    fieldBackground->setPixmap(platform::pixmapResource(QStringLiteral("inputSearch.png")));
    fieldBackground->setScaledContents(true);

    m_searchBar = new QLineEdit(this);
    // The edit sits 24 pixels in and 3 down from the field image, so it is 210 x 24.
    m_searchBar->setGeometry(kFieldLeft + 24, fieldTop + 3, kFieldWidth - 30, kFieldHeight - 6);
    m_searchBar->setFrame(false);
    m_searchBar->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    m_searchBar->setAttribute(Qt::WA_MacShowFocusRect, false);
    platform::setViewTag(m_searchBar, kSearchFieldTag);
    m_searchBar->installEventFilter(this);
    QObject::connect(m_searchBar, &QLineEdit::textChanged, this,
                     [this](const QString& text) { searchTextChanged(text); });

    m_addButton = new platform::ImageButton(this);
    m_addButton->setImage(platform::pixmapResource(QStringLiteral("addTag.png")), platform::ImageButton::Normal);
    // Right-aligned, 10 pixels from the edge plus a further 10, so x = width - 50.
    m_addButton->setGeometry(width() - kFieldLeft - kAddButtonSize - 10, fieldTop, kAddButtonSize, kAddButtonSize);
    m_addButton->setTouchUpInsideAction([this](platform::ImageButton*) { addTag(); });

    setTableTop(top + kSearchBarHeight);
}

void FlickrTagController::initData(const std::vector<std::string>& tags)
{
    m_tagArray.clear();
    int index = 0;
    for (const std::string& tag : tags)
        m_tagArray.push_back({tag, false, index++});
    // Only the first call fills all tags; later calls replace just the displayed rows, while all
    // tags keep their selections and added tags.
    if (!m_bOriginalKept) {
        m_originalTagArray = m_tagArray;
        m_bOriginalKept = true;
    }
    m_editingMode = EditingMode::AllTags;
    reload();
}

std::vector<std::string> FlickrTagController::getSelectedCellsText() const
{
    std::vector<std::string> names;
    // Reads all tags, not the displayed rows, so a selected tag hidden by the search still counts.
    for (const TagCell& cell : m_originalTagArray) {
        if (cell.bSelected)
            names.push_back(cell.strTitle);
    }
    return names;
}

void FlickrTagController::showAllTags()
{
    m_editingMode = EditingMode::AllTags;
    m_tagArray = m_originalTagArray;
}

void FlickrTagController::searchTextChanged(const QString& text)
{
    if (text.isEmpty()) {
        showAllTags();
    } else {
        // A case-sensitive byte match on UTF-8: "cat" finds "cats" and "bobcat" but not "Cat". The
        // copies carry their selection flags over.
        const std::string needle = text.toStdString();
        m_tagArray.clear();
        for (const TagCell& cell : m_originalTagArray) {
            if (cell.strTitle.find(needle) != std::string::npos)
                m_tagArray.push_back(cell);
        }
        m_editingMode = EditingMode::SearchResult;
    }
    reload();
}

void FlickrTagController::addTag()
{
    const std::string text = m_searchBar->text().toStdString();
    if (text.empty()) {
        showAlert("ERROR", "ERROR_EMPTY_TAG_MSG");
        return;
    }
    // Duplicates are checked against all tags, exact and case-sensitive, not just against the
    // displayed rows.
    const bool exists = std::any_of(m_originalTagArray.begin(), m_originalTagArray.end(),
                                    [&](const TagCell& cell) { return cell.strTitle == text; });
    if (exists) {
        showAlert("ERROR", "ERROR_EXIST_TAG_MSG");
        return;
    }
    // Takes the next index, e.g. 5 when five tags are there. The field's text is also the search
    // text, so the new tag matches the current filter and joins the displayed rows too.
    const TagCell cell{text, false, static_cast<int>(m_originalTagArray.size())};
    m_originalTagArray.push_back(cell);
    m_tagArray.push_back(cell);
    reload();
}

void FlickrTagController::toggleRow(int row)
{
    if (row < 0 || row >= static_cast<int>(m_tagArray.size()))
        return;
    // Copied first, since the loop matches by title. The new state comes from the tapped row, so
    // every row of that title ends with the same flag even if they differed before.
    const std::string title = m_tagArray[static_cast<size_t>(row)].strTitle;
    const bool selected = !m_tagArray[static_cast<size_t>(row)].bSelected;
    for (size_t i = 0; i < m_tagArray.size(); ++i) {
        if (m_tagArray[i].strTitle != title)
            continue;
        m_tagArray[i].bSelected = selected;
        // Only rows on display have a cell to update; the others show the flag when they are next
        // made.
        if (PickerRow* cell = rowAt(static_cast<int>(i)))
            cell->setChecked(selected);
    }
    for (TagCell& cell : m_originalTagArray) {
        if (cell.strTitle == title)
            cell.bSelected = selected;
    }
}

void FlickrTagController::reload()
{
    if (m_bCalled)
        tableView()->reloadData();
}

int FlickrTagController::numberOfRowsInSection(platform::TableView*, int)
{
    // No rows before setDataList, so no cell is made before the panel is shown.
    return m_bCalled ? static_cast<int>(m_tagArray.size()) : 0;
}

QWidget* FlickrTagController::cellForRow(platform::TableView*, int, int row)
{
    const TagCell& tag = m_tagArray[static_cast<size_t>(row)];
    // A fresh row on each call, with no detail and no thumbnail; its tap handler holds this row's
    // index into the displayed list as it stands at this reload.
    auto* cell = new PickerRow(QString::fromStdString(tag.strTitle), QString(), nullptr,
                               [this, row](PickerRow*) { toggleRow(row); });
    cell->setChecked(tag.bSelected);
    return cell;
}

bool FlickrTagController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchBar) {
        // Starting to edit searches again with the text as it stands; leaving
        // an empty field shows every tag.
        if (event->type() == QEvent::FocusIn)
            searchTextChanged(m_searchBar->text());
        else if (event->type() == QEvent::FocusOut && m_searchBar->text().isEmpty())
            searchTextChanged(QString());
    }
    return FlickrPickerPanel::eventFilter(watched, event);
}
