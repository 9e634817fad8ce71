// The table view, grouped style: sections of rows on a plain background,
// each section with a header text above its rows and a gap below them; the
// rows are the cells the data source makes, inset from the sides, one under
// the other. The table asks its data source once per reloadData and keeps
// every cell (the tables here are short: no reuse), and scrolls vertically:
// a mouse drag on anything that does not take the press itself, or the
// mouse wheel.
#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>

#include <vector>

namespace platform {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView* table) = 0;
    virtual int numberOfRowsInSection(TableView* table, int section) = 0;
    virtual int heightForRow(TableView* table, int section, int row) = 0;
    // The cell of a row; the table takes ownership and sets its geometry.
    virtual QWidget* cellForRow(TableView* table, int section, int row) = 0;
    virtual QString titleForHeaderInSection(TableView* table, int section);
    virtual int heightForHeaderInSection(TableView* table, int section);
    virtual int heightForFooterInSection(TableView* table, int section);
};

class TableView : public QScrollArea {
public:
    // The cells' inset from the left and right edges.
    static constexpr int kGroupedInset = 10;

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // The data source must outlive the table or be cleared first.
    void setDataSource(TableViewDataSource* dataSource);
    void reloadData();
    void setBackgroundColor(const QColor& color);
    void setHeaderTextColor(const QColor& color);
    // The cells' inset from the left and right edges (kGroupedInset unless
    // set; 0 makes rows of the full width, as plain lists have).
    void setRowInset(int inset);

    // The cell made for a row, or null.
    QWidget* cellForRowAtIndexPath(int section, int row) const;
    // The height of everything, headers, rows and footers.
    int contentHeight() const;
    // Every cell destroyed (their teardown runs now, not with the table).
    void removeAllCells();

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();

    TableViewDataSource* m_dataSource = nullptr;
    QWidget* m_content = nullptr;
    QColor m_headerTextColor{220, 220, 225};
    int m_rowInset = kGroupedInset;
    std::vector<std::vector<QWidget*>> m_cells; // by section, then row
    bool m_bDragging = false;
    int m_dragStartY = 0;
    int m_dragStartValue = 0;
};

} // namespace platform
