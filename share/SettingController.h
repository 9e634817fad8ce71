// The settings screen: a grouped table of five sections (photo sizes,
// camera, editing, help, product) under the title "PREFERENCES", with Done
// on the navigation bar. Done tells the delegate, and the screen that
// presented it closes it; the cells write the size and camera values to
// the user defaults as they are destroyed with the screen.
#pragma once

#include "platform/NavigationController.h"
#include "platform/TableView.h"
#include "share/SettingCell.h"

#include <QWidget>

#include <functional>

class SettingController;

class SettingControllerDelegate {
public:
    virtual ~SettingControllerDelegate() = default;
    // SettingControllerDidEnd: — Done was tapped.
    virtual void settingControllerDidEnd(SettingController* controller) = 0;
};

class SettingController : public QWidget,
                          public platform::TableViewDataSource,
                          public platform::NavigationItemProvider,
                          public SettingProductCellDelegate {
public:
    enum Section : int {
        kSectionImage = 0,
        kSectionCamera,
        kSectionEdit,
        kSectionOther,
        kSectionProduct,
        kSectionCount,
    };

    SettingController();
    ~SettingController() override;

    // The screen as the home and effect screens present it: the settings in
    // a navigation controller; didEnd is called when Done is tapped.
    static QWidget* createModalScreen(std::function<void()> didEnd);

    void setDelegate(SettingControllerDelegate* delegate) { m_delegate = delegate; }
    SettingControllerDelegate* delegate() const { return m_delegate; }
    bool launchFromHome() const { return m_bLaunchFromHome; }
    platform::TableView* tableView() const { return m_table; }

    // The cells (for tests and for the screen itself).
    SettingPhotoCell* photoCell(int typeIndex) const;
    SettingCameraCell* cameraCell() const;
    SettingEditCell* editCell() const;
    SettingOtherCell* otherCell() const;
    SettingProductCell* productCell() const;

    // The Done button's action.
    void done();

    int numberOfSectionsInTableView(platform::TableView* table) override;
    int numberOfRowsInSection(platform::TableView* table, int section) override;
    int heightForRow(platform::TableView* table, int section, int row) override;
    QWidget* cellForRow(platform::TableView* table, int section, int row) override;
    QString titleForHeaderInSection(platform::TableView* table, int section) override;
    int heightForHeaderInSection(platform::TableView* table, int section) override;
    int heightForFooterInSection(platform::TableView* table, int section) override;

    platform::NavigationItem navigationItem() override;
    void settingProductCellMoreApps(SettingProductCell* cell) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SettingControllerDelegate* m_delegate = nullptr;
    bool m_bLaunchFromHome = false; // never set: the screen looks the same from both places
    platform::TableView* m_table = nullptr;
};
