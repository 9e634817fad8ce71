/*
 * Acts as the settings table's data source, with the kSections table supplying each section's row
 * count, row height and header key. cellForRow builds one cell class per section and makes the
 * controller the product cell's delegate, so "more apps" comes back here and is pushed on the
 * navigation controller. createModalScreen wraps the controller in a navigation controller and
 * turns a plain callback into the delegate that Done reports to. The destructor empties the table
 * first, so the cells write their values while the controller is still whole.
 */
#include "share/SettingController.h"

#include "share/MoreAppsController.h"
#include "ui/Localized.h"

#include <QResizeEvent>

#include <array>

namespace {

// One section's header localization key, its row count and the single height shared by all of its
// rows.
struct SectionSpec {
    const char* headerKey;
    int rows;
    int rowHeight;
};

// The entries are looked up by section number, so their order must follow the Section enum. For
// example, section 0 gives two rows of SettingPhotoCell::kHeight, and each row number becomes a
// cell's typeIndex (0 upload, 1 save).
constexpr std::array<SectionSpec, SettingController::kSectionCount> kSections = {{
    {"SETTING_IMAGE", 2, SettingPhotoCell::kHeight},
    {"SETTING_CAMERA", 1, SettingCameraCell::kHeight},
    {"SETTING_EDIT", 1, SettingEditCell::kHeight},
    {"SETTING_OTHER", 1, SettingOtherCell::kHeight},
    {"SETTING_PRODUCT", 1, SettingProductCell::kHeight},
}};
// Only the first section's header is taller (35 against 30). Every section's footer is 6.
constexpr int kFirstHeaderHeight = 35;
constexpr int kHeaderHeight = 30;
constexpr int kFooterHeight = 6;

// The presenter's didEnd as the controller's delegate; it lives as long as
// the navigation controller that holds the settings.
class DidEndHandler : public QObject, public SettingControllerDelegate {
public:
    // The handler is a QObject child of owner, so it is deleted with the navigation controller
    // that is passed in as owner.
    DidEndHandler(std::function<void()> didEnd, QObject* owner) : QObject(owner), m_didEnd(std::move(didEnd)) {}
    void settingControllerDidEnd(SettingController*) override
    {
        // With an empty function, Done does nothing.
        if (m_didEnd)
            m_didEnd();
    }

private:
    std::function<void()> m_didEnd;
};

} // namespace

SettingController::SettingController()
{
    setWindowTitle(localized("PREFERENCES"));
    // The table is a child of the controller. reloadData right after setDataSource builds every
    // cell through cellForRow.
    m_table = new platform::TableView(this);
    m_table->setBackgroundColor(QColor(60, 60, 65));
    m_table->setDataSource(this);
    m_table->reloadData();
}

SettingController::~SettingController()
{
    // The cells commit their values here, while the controller still exists.
    m_table->removeAllCells();
}

QWidget* SettingController::createModalScreen(std::function<void()> didEnd)
{
    // The caller receives the navigation controller, not the settings. The handler's lifetime is
    // tied to the navigation controller, which owns it through its parent.
    auto* settings = new SettingController;
    auto* navigation = new platform::NavigationController(settings);
    settings->setDelegate(new DidEndHandler(std::move(didEnd), navigation));
    return navigation;
}

void SettingController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_table->setGeometry(rect());
}

SettingPhotoCell* SettingController::photoCell(int typeIndex) const
{
    // The row is the typeIndex, so 0 is the upload cell and 1 the save cell. The dynamic_cast
    // yields null if the cell there is of another class.
    return dynamic_cast<SettingPhotoCell*>(m_table->cellForRowAtIndexPath(kSectionImage, typeIndex));
}

SettingCameraCell* SettingController::cameraCell() const
{
    return dynamic_cast<SettingCameraCell*>(m_table->cellForRowAtIndexPath(kSectionCamera, 0));
}

SettingEditCell* SettingController::editCell() const
{
    return dynamic_cast<SettingEditCell*>(m_table->cellForRowAtIndexPath(kSectionEdit, 0));
}

SettingOtherCell* SettingController::otherCell() const
{
    return dynamic_cast<SettingOtherCell*>(m_table->cellForRowAtIndexPath(kSectionOther, 0));
}

SettingProductCell* SettingController::productCell() const
{
    return dynamic_cast<SettingProductCell*>(m_table->cellForRowAtIndexPath(kSectionProduct, 0));
}

void SettingController::done()
{
    // Done only reports to the delegate, and the controller never closes itself. Without a
    // delegate, the tap does nothing.
    if (m_delegate)
        m_delegate->settingControllerDidEnd(this);
}

int SettingController::numberOfSectionsInTableView(platform::TableView*)
{
    return kSectionCount;
}

int SettingController::numberOfRowsInSection(platform::TableView*, int section)
{
    // std::array::at throws std::out_of_range for a section outside 0 to kSectionCount - 1.
    return kSections.at(static_cast<size_t>(section)).rows;
}

int SettingController::heightForRow(platform::TableView*, int section, int)
{
    return kSections.at(static_cast<size_t>(section)).rowHeight;
}

// The row is passed on as typeIndex only to the photo and other cells. The camera, edit and
// product sections have a single row.
QWidget* SettingController::cellForRow(platform::TableView*, int section, int row)
{
    switch (section) {
    case kSectionImage: return new SettingPhotoCell(row);
    case kSectionCamera: return new SettingCameraCell;
    case kSectionEdit: return new SettingEditCell;
    case kSectionOther: return new SettingOtherCell(row);
    case kSectionProduct: {
        auto* cell = new SettingProductCell;
        cell->setDelegate(this);
        return cell;
    }
    // A section outside the enum asserts in debug builds and otherwise returns null.
    default: Q_ASSERT(false); return nullptr;
    }
}

QString SettingController::titleForHeaderInSection(platform::TableView*, int section)
{
    return localized(kSections.at(static_cast<size_t>(section)).headerKey);
}

int SettingController::heightForHeaderInSection(platform::TableView*, int section)
{
    return section == 0 ? kFirstHeaderHeight : kHeaderHeight;
}

int SettingController::heightForFooterInSection(platform::TableView*, int)
{
    return kFooterHeight;
}

platform::NavigationItem SettingController::navigationItem()
{
    platform::NavigationItem item;
    item.rightButtonTitle = localized("DONE");
    item.rightButtonStyle = platform::BarButton::Style::Done;
    item.rightButtonAction = [this] { done(); };
    return item;
}

void SettingController::settingProductCellMoreApps(SettingProductCell*)
{
    // The push happens only when the parent is a NavigationController, as createModalScreen
    // arranges. Otherwise the tap is ignored.
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(parentWidget()))
        navigation->pushViewController(new MoreAppsController, true);
}
