/*
 * Serves a one-section table of image-host rows and keeps the marked row index. The table asks the
 * data-source methods for counts and heights and builds a fresh cell per row, which paints its
 * host picture and, on the marked index, a check mark. A release inside a cell queues selectRow,
 * which stores the row, reloads so the mark moves, and then calls the delegate.
 */
#include "share/ThirdPartyController.h"

#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "share/services/ImageHostUpload.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <utility>

namespace {

// One host row: its picture on the left, the check mark on the right when
// marked. A press and release inside chooses it.
class ThirdPartyCell : public QWidget {
public:
    ThirdPartyCell(const QPixmap& image, bool marked, std::function<void()> chosen)
        : m_image(image), m_bMarked(marked), m_chosen(std::move(chosen))
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(200, 200, 205));
        painter.setBrush(Qt::white);
        // Insetting by half a pixel puts the one-pixel border on pixel centres, so the rounded
        // card is not clipped at the widget's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (!m_image.isNull()) {
            const QSizeF size = platform::pixmapPointSize(m_image);
            // The picture sits 12 points from the left and is centred by its point size; a
            // 40-point-high picture in a 63-high cell starts at y 11.5.
            painter.drawPixmap(QRectF(QPointF(12, (height() - size.height()) / 2), size), m_image,
                               QRectF(m_image.rect()));
        }
        if (m_bMarked) {
            // The table's check mark, in the system's selection blue.
            QPainterPath check;
            // The mark starts 36 from the right edge and spans 18 across, so it ends 18 from the
            // edge; it drops 7 below the vertical centre and rises 8 above it.
            const qreal x = width() - 36, y = height() / 2.0;
            check.moveTo(x, y);
            check.lineTo(x + 6, y + 7);
            check.lineTo(x + 18, y - 8);
            painter.setPen(QPen(QColor(50, 79, 133), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(check);
        }
    }
    // Accepting the press makes this cell receive the matching release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release dragged outside the cell chooses nothing.
        if (rect().contains(event->position().toPoint()) && m_chosen)
            m_chosen();
    }

private:
    QPixmap m_image;
    bool m_bMarked;
    std::function<void()> m_chosen;
};

} // namespace

ThirdPartyController::ThirdPartyController(QWidget* parent) : QWidget(parent), m_table(new platform::TableView(this))
{
    // No separators and a clear background: the rows are cards on the panel.
    m_table->setBackgroundColor(Qt::transparent);
    m_table->setDataSource(this);
    m_table->reloadData();
}

ThirdPartyController::~ThirdPartyController()
{
    // The data-source base is destroyed before QWidget deletes the child table, so the pointer is
    // cleared here to keep the table from calling back into a half-destroyed controller.
    m_table->setDataSource(nullptr);
}

QString ThirdPartyController::getSocialString() const
{
    return QString::fromStdString(services::imageHostNameForIndex(m_selectedSocial));
}

void ThirdPartyController::setSocial(const QString& name)
{
    m_selectedSocial = services::imageHostIndexForName(name.toStdString());
    refreshData();
}

void ThirdPartyController::selectRow(int row)
{
    // Rejects -1 and the row-less indices, leaving the mark and the delegate untouched.
    if (row < 0 || row >= kRowCount)
        return;
    m_selectedSocial = row;
    refreshData();
    if (m_delegate)
        m_delegate->controllViewWillAppear();
}

void ThirdPartyController::refreshData()
{
    m_table->reloadData();
}

int ThirdPartyController::numberOfSectionsInTableView(platform::TableView*)
{
    return 1;
}

int ThirdPartyController::numberOfRowsInSection(platform::TableView*, int)
{
    return kRowCount;
}

int ThirdPartyController::heightForRow(platform::TableView*, int, int)
{
    return kRowHeight;
}

QWidget* ThirdPartyController::cellForRow(platform::TableView*, int, int row)
{
    // row is below kRowCount here, since that is the row count this controller gives the table.
    const auto host = static_cast<services::ImageHost>(row);
    const QPixmap image = platform::pixmapResource(QString::fromStdString(services::imageHostRowImage(host)));
    // The cell is rebuilt on every reload, so the choice reaches the
    // controller after the cell's own event has ended.
    return new ThirdPartyCell(image, row == m_selectedSocial, [this, row] {
        // Qt drops the queued call if this controller, its context object, is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, row] { selectRow(row); }, Qt::QueuedConnection);
    });
}

int ThirdPartyController::heightForHeaderInSection(platform::TableView*, int)
{
    // A 10-point gap above the single section; there is no footer.
    return 10;
}

int ThirdPartyController::heightForFooterInSection(platform::TableView*, int)
{
    return 0;
}

void ThirdPartyController::resizeEvent(QResizeEvent*)
{
    m_table->setGeometry(rect());
}
