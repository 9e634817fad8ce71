/*
 * Builds the panel the pickers share. The constructor lays out the bar and the table and makes the
 * panel the table's data source, and the bar's buttons run whatever handlers were set. setDataList
 * marks the panel as shown before reloading, so subclasses start reporting rows. Subclasses supply
 * the rows and cells, while this file fixes one section, one row height and no headers or footers.
 */
#include "share/FlickrPickerPanel.h"

#include "platform/AlertView.h"
#include "platform/BarButton.h"
#include "platform/NavigationController.h"
#include "platform/Screen.h"
#include "platform/StringTable.h"
#include "share/PickerRow.h"

namespace {

QString keyText(const char* key)
{
    return platform::localizedString(QString::fromUtf8(key));
}

} // namespace

FlickrPickerPanel::FlickrPickerPanel(const QString& titleKey, QWidget* parent) : QWidget(parent)
{
    resize(platform::kAppScreenSize);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_bar = new platform::NavigationBar(this);
    m_bar->setGeometry(0, 0, width(), kBarHeight);
    auto* cancelButton = new platform::BarButton(keyText("CANCEL"), platform::BarButton::Style::Bordered);
    cancelButton->setAction([this] { cancel(); });
    auto* doneButton = new platform::BarButton(keyText("DONE"), platform::BarButton::Style::Done);
    doneButton->setAction([this] { done(); });
    m_bar->setItems(platform::localizedString(titleKey), cancelButton, doneButton);

    m_table = new platform::TableView(this);
    m_table->setBackgroundColor(Qt::white);
    m_table->setRowInset(0);
    m_table->setDataSource(this);
    setTableTop(kBarHeight);
}

FlickrPickerPanel::~FlickrPickerPanel()
{
    // The table is a child widget that QWidget's destructor deletes after this object's own part
    // is gone, so it is unhooked here and cannot call back into a data source being destroyed.
    m_table->setDataSource(nullptr);
}

platform::BarButton* FlickrPickerPanel::cancelButton() const
{
    return m_bar->backButton();
}

platform::BarButton* FlickrPickerPanel::doneButton() const
{
    return m_bar->rightButton();
}

void FlickrPickerPanel::cancel()
{
    if (m_cancel)
        m_cancel();
}

void FlickrPickerPanel::done()
{
    if (m_done)
        m_done();
}

void FlickrPickerPanel::setDataList()
{
    // Set before the reload, because the subclasses' numberOfRowsInSection report no rows while it
    // is false.
    m_bCalled = true;
    m_table->reloadData();
}

PickerRow* FlickrPickerPanel::rowAt(int row) const
{
    // Section 0, the only one; null when no PickerRow is on display at that row.
    return dynamic_cast<PickerRow*>(m_table->cellForRowAtIndexPath(0, row));
}

int FlickrPickerPanel::numberOfSectionsInTableView(platform::TableView*)
{
    return 1;
}

int FlickrPickerPanel::heightForRow(platform::TableView*, int, int)
{
    return PickerRow::kHeight;
}

int FlickrPickerPanel::heightForHeaderInSection(platform::TableView*, int)
{
    return 0;
}

int FlickrPickerPanel::heightForFooterInSection(platform::TableView*, int)
{
    return 0;
}

void FlickrPickerPanel::setTableTop(int top)
{
    // The table runs from top to the panel's bottom, so a panel 480 high with top 88 gets a
    // 392-high table.
    m_table->setGeometry(0, top, width(), height() - top);
}

void FlickrPickerPanel::showAlert(const char* titleKey, const char* messageKey)
{
    auto* alert = new platform::AlertView(keyText(titleKey), keyText(messageKey), keyText("OK"), {});
    alert->show(this);
}
