// The more-apps list: the maker's applications, one row each; a tap opens
// the application's page in the browser. Pushed onto the settings screen's
// navigation stack, so its navigation bar has a Back button.
#pragma once

#include "platform/TableView.h"

#include <QWidget>

class MoreAppsController : public QWidget, public platform::TableViewDataSource {
public:
    static constexpr int kRowHeight = 44;

    MoreAppsController();
    ~MoreAppsController() override;

    platform::TableView* tableView() const { return m_table; }

    int numberOfSectionsInTableView(platform::TableView* table) override;
    int numberOfRowsInSection(platform::TableView* table, int section) override;
    int heightForRow(platform::TableView* table, int section, int row) override;
    QWidget* cellForRow(platform::TableView* table, int section, int row) override;
    int heightForHeaderInSection(platform::TableView* table, int section) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::TableView* m_table = nullptr;
};
