/*
 * Shows the maker's applications from a fixed array in a one-section table that this widget
 * serves. Each row is a dark rounded panel with the name and a chevron, and a press and release
 * inside it opens the application's address. The table fills the widget on every resize and is
 * loaded once, in the constructor.
 */
#include "share/MoreAppsController.h"

#include "platform/UrlOpener.h"
#include "share/ProductInfo.h"
#include "ui/Localized.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <iterator>

namespace {

// One application: its name and a chevron on a dark panel; a tap opens its
// page.
class MakerAppCell : public QWidget {
public:
    explicit MakerAppCell(const product::MakerApp& app) : m_app(app) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), 8.0, 8.0);
        // The panel turns lighter while pressed.
        p.fillPath(panel, m_bPressed ? QColor(60, 60, 70) : QColor(30, 30, 33));
        QFont f = font();
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // 12 pixels in from the left; the right 30 are kept for the chevron.
        p.drawText(rect().adjusted(12, 0, -30, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(m_app.name));
        p.setPen(QPen(QColor(160, 160, 165), 2.0));
        const double x = width() - 18.0;
        const double y = height() / 2.0;
        // The chevron: two strokes meeting 17 pixels from the right edge, at mid-height.
        p.drawLine(QPointF(x - 4, y - 5), QPointF(x + 1, y));
        p.drawLine(QPointF(x + 1, y), QPointF(x - 4, y + 5));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_bPressed = event->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Opens only when a left-button press ends inside the cell, so dragging off before release
        // cancels the tap.
        const bool tapped = m_bPressed && rect().contains(event->position().toPoint());
        m_bPressed = false;
        update();
        if (tapped)
            platform::openURL(QUrl(QString::fromUtf8(m_app.url)));
    }

private:
    product::MakerApp m_app;
    bool m_bPressed = false;
};

} // namespace

MoreAppsController::MoreAppsController()
{
    setWindowTitle(localized("SETTING_MORE_APPS"));
    m_table = new platform::TableView(this);
    m_table->setDataSource(this);
    m_table->reloadData();
}

MoreAppsController::~MoreAppsController()
{
    // Empties the table's cells while this object is still whole; the table itself is a child that
    // QWidget's destructor deletes later.
    m_table->removeAllCells();
}

void MoreAppsController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_table->setGeometry(rect());
}

int MoreAppsController::numberOfSectionsInTableView(platform::TableView*)
{
    return 1;
}

int MoreAppsController::numberOfRowsInSection(platform::TableView*, int)
{
    return static_cast<int>(std::size(product::kMakerApps));
}

int MoreAppsController::heightForRow(platform::TableView*, int, int)
{
    return kRowHeight;
}

QWidget* MoreAppsController::cellForRow(platform::TableView*, int, int row)
{
    return new MakerAppCell(product::kMakerApps[row]);
}

int MoreAppsController::heightForHeaderInSection(platform::TableView*, int)
{
    // A 10-pixel gap above the first row.
    return 10;
}
