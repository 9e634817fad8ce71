// What the three Flickr pickers (sets, tags, groups) share: a white panel of
// the screen's size with a 44-point navigation bar titled with the picker's
// key, Cancel on the left and Done on the right, over a plain table of
// 72-point rows without separators. The Flickr view slides the panel in and
// out and turns Done into its label (getSelectedCellsText joined with "/").
//
// A picker is handed its list with initData (every row unselected) and makes
// its rows only once setDataList has run (bCalled), when the panel is on
// screen.
#pragma once

#include "platform/TableView.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class AsyncImageView;
class PickerRow;

namespace platform {
class BarButton;
class NavigationBar;
} // namespace platform

class FlickrPickerPanel : public QWidget, public platform::TableViewDataSource {
public:
    static constexpr int kBarHeight = 44;

    // titleKey: "CHOOSE_SET", "CHOOSE_TAG" or "CHOOSE_GROUP".
    FlickrPickerPanel(const QString& titleKey, QWidget* parent = nullptr);
    ~FlickrPickerPanel() override;

    // The bar's buttons.
    void setCancelHandler(std::function<void()> handler) { m_cancel = std::move(handler); }
    void setDoneHandler(std::function<void()> handler) { m_done = std::move(handler); }
    void cancel();
    void done();

    // The panel is on screen: rows may be made (and fetch thumbnails).
    virtual void setDataList();
    bool isCalled() const { return m_bCalled; }

    // The chosen names, in list order.
    virtual std::vector<std::string> getSelectedCellsText() const = 0;

    platform::NavigationBar* navigationBar() const { return m_bar; }
    platform::BarButton* cancelButton() const;
    platform::BarButton* doneButton() const;
    platform::TableView* tableView() const { return m_table; }
    // The row widget on display at index, or null.
    PickerRow* rowAt(int row) const;

    // TableViewDataSource: one section without header or footer.
    int numberOfSectionsInTableView(platform::TableView* table) override;
    int heightForRow(platform::TableView* table, int section, int row) override;
    int heightForHeaderInSection(platform::TableView* table, int section) override;
    int heightForFooterInSection(platform::TableView* table, int section) override;

protected:
    // Places the table below top (the bar, and the tag picker's search bar).
    void setTableTop(int top);
    // Shows an alert with one "OK" button over the panel.
    void showAlert(const char* titleKey, const char* messageKey);

    bool m_bCalled = false;

private:
    platform::NavigationBar* m_bar = nullptr;
    platform::TableView* m_table = nullptr;
    std::function<void()> m_cancel;
    std::function<void()> m_done;
};
