// The Flickr view's tag picker ("CHOOSE_TAG"): the user's tags, a search
// field (view tag 1012) that narrows the rows to the tags containing its
// text (case-sensitive), and an add button that appends the field's text as
// a new tag. A tap flips every displayed tag of that text and the tag of the
// same text among all tags; Done reads the selected tags of all tags, in
// list order, whatever the search shows.
#pragma once

#include "share/FlickrPickerPanel.h"

#include <string>
#include <vector>

class QLineEdit;

namespace platform {
class ImageButton;
}

// One tag of the picker.
struct TagCell {
    std::string strTitle;
    bool bSelected = false;
    int nIndex = 0; // position in the fetched list (added tags follow it)
};

class FlickrTagController : public FlickrPickerPanel {
public:
    static constexpr int kSearchFieldTag = 1012;
    static constexpr int kSearchBarHeight = 44;

    enum class EditingMode { AllTags = 0, SearchResult = 1 };

    explicit FlickrTagController(QWidget* parent = nullptr);

    // initData: — every tag unselected; all tags are kept the first time.
    void initData(const std::vector<std::string>& tags);

    std::vector<std::string> getSelectedCellsText() const override;

    // What the search field does on every change of its text.
    void searchTextChanged(const QString& text);
    // The add button: "ERROR" / "ERROR_EMPTY_TAG_MSG" for no text,
    // "ERROR" / "ERROR_EXIST_TAG_MSG" for a tag already there, else a new
    // unselected tag on both lists.
    void addTag();
    // What tapping a displayed row does.
    void toggleRow(int row);

    EditingMode editingMode() const { return m_editingMode; }
    const std::vector<TagCell>& originalTagArray() const { return m_originalTagArray; }
    const std::vector<TagCell>& tagArray() const { return m_tagArray; }
    QLineEdit* searchField() const { return m_searchBar; }
    platform::ImageButton* addButton() const { return m_addButton; }

    int numberOfRowsInSection(platform::TableView* table, int section) override;
    QWidget* cellForRow(platform::TableView* table, int section, int row) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showAllTags();
    void reload();

    std::vector<TagCell> m_originalTagArray;
    std::vector<TagCell> m_tagArray; // the rows on display
    bool m_bOriginalKept = false;
    EditingMode m_editingMode = EditingMode::AllTags;
    QLineEdit* m_searchBar = nullptr;
    platform::ImageButton* m_addButton = nullptr;
};
