/*
 * Lays out a grouped table on a QScrollArea. reloadData asks the data source for sections, rows
 * and cells, parents every cell to a single content widget, and keeps the cells in m_cells by
 * section, then row. layoutContent stacks header labels, rows and footer gaps from the top, then
 * sizes the content to the total height. It runs again on width changes and inset changes. Both
 * scroll bars are hidden, and viewportEvent scrolls on a left-button drag. Cells live until the
 * next reloadData, removeAllCells or the destructor.
 */
#include "platform/TableView.h"

#include "platform/Label.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>

namespace platform {

namespace {

constexpr int kDefaultHeaderHeight = 30;
constexpr int kDefaultFooterHeight = 6;
constexpr int kHeaderTextInset = 20;
constexpr int kHeaderFontPixels = 17;

} // namespace

// The optional data-source methods default to no header text, a 30-point header gap and a 6-point
// footer gap.
QString TableViewDataSource::titleForHeaderInSection(TableView*, int)
{
    return QString();
}

int TableViewDataSource::heightForHeaderInSection(TableView*, int)
{
    return kDefaultHeaderHeight;
}

int TableViewDataSource::heightForFooterInSection(TableView*, int)
{
    return kDefaultFooterHeight;
}

TableView::TableView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size comes only from layoutContent, never from the scroll area.
    setWidgetResizable(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    setBackgroundColor(QColor(60, 60, 65));
}

TableView::~TableView()
{
    removeAllCells();
}

void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
}

void TableView::setBackgroundColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    setPalette(p);
    viewport()->setPalette(p);
    // The viewport fills the background colour because the content widget paints no background of
    // its own.
    viewport()->setAutoFillBackground(true);
}

void TableView::setHeaderTextColor(const QColor& color)
{
    m_headerTextColor = color;
}

void TableView::setRowInset(int inset)
{
    m_rowInset = inset;
    // Only re-places the cells already made; the data source is asked for heights again but not
    // for new cells.
    layoutContent();
}

void TableView::removeAllCells()
{
    for (auto& section : m_cells) {
        for (QWidget* cell : section)
            delete cell;
    }
    m_cells.clear();
    // The headers go with the cells: the content is rebuilt from scratch.
    for (QWidget* child : m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

void TableView::reloadData()
{
    removeAllCells();
    if (!m_dataSource)
        return;
    const int sections = m_dataSource->numberOfSectionsInTableView(this);
    // A negative section count becomes zero sections, and the loop below then makes no cells.
    m_cells.resize(static_cast<size_t>(std::max(0, sections)));
    for (int s = 0; s < sections; ++s) {
        const int rows = m_dataSource->numberOfRowsInSection(this, s);
        for (int r = 0; r < rows; ++r) {
            QWidget* cell = m_dataSource->cellForRow(this, s, r);
            Q_ASSERT(cell);
            // Parented to the content, the cells scroll with it and are placed by layoutContent.
            cell->setParent(m_content);
            m_cells[static_cast<size_t>(s)].push_back(cell);
        }
    }
    layoutContent();
}

QWidget* TableView::cellForRowAtIndexPath(int section, int row) const
{
    if (section < 0 || section >= static_cast<int>(m_cells.size()))
        return nullptr;
    const auto& rows = m_cells[static_cast<size_t>(section)];
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : nullptr;
}

int TableView::contentHeight() const
{
    return m_content->height();
}

void TableView::layoutContent()
{
    const int w = viewport()->width();
    int y = 0;
    // Headers are rebuilt on every layout, so the Label children from the previous pass are
    // deleted first.
    for (QWidget* child : m_content->findChildren<platform::Label*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    for (int s = 0; s < static_cast<int>(m_cells.size()); ++s) {
        // Worked example: a 30-point header, two 44-point rows and a 6-point footer move y through
        // 0, 30, 74, 118 and 124, where the next section starts.
        const int headerHeight = m_dataSource ? m_dataSource->heightForHeaderInSection(this, s) : 0;
        const QString title = m_dataSource ? m_dataSource->titleForHeaderInSection(this, s) : QString();
        if (!title.isEmpty()) {
            auto* header =
                new Label(title, QRect(kHeaderTextInset, y, w - 2 * kHeaderTextInset, headerHeight), m_content);
            header->setFontSize(kHeaderFontPixels, true);
            header->setTextColor(m_headerTextColor);
            header->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
            header->show();
        }
        y += headerHeight;
        const auto& rows = m_cells[static_cast<size_t>(s)];
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const int h = m_dataSource ? m_dataSource->heightForRow(this, s, r) : 0;
            // With a viewport width of 320 and an inset of 10, rows sit at x 10 and are 300 wide.
            rows[static_cast<size_t>(r)]->setGeometry(m_rowInset, y, w - 2 * m_rowInset, h);
            rows[static_cast<size_t>(r)]->show();
            y += h;
        }
        y += m_dataSource ? m_dataSource->heightForFooterInSection(this, s) : 0;
    }
    // This height is what contentHeight reports; with no data source every height is 0.
    m_content->resize(w, y);
}

void TableView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Only a width change needs a new layout, since all heights come from the data source.
    if (m_content->width() != viewport()->width())
        layoutContent();
}

bool TableView::viewportEvent(QEvent* event)
{
    // Mouse as the finger: presses no cell control took arrive here and
    // drag the content.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_bDragging = true;
            m_dragStartY = e->position().toPoint().y();
            // Remembers the press position and the scroll value, so each move scrolls by the total
            // travel since the press.
            m_dragStartValue = verticalScrollBar()->value();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_bDragging) {
            auto* e = static_cast<QMouseEvent*>(event);
            // Dragging 50 points down from scroll value 200 sets 150, so the content follows the
            // pointer; the scroll bar clamps values outside its range.
            verticalScrollBar()->setValue(m_dragStartValue - (e->position().toPoint().y() - m_dragStartY));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_bDragging) {
            m_bDragging = false;
            // The release is consumed as well, ending the drag.
            return true;
        }
        break;
    default: break;
    }
    return QScrollArea::viewportEvent(event);
}

} // namespace platform
