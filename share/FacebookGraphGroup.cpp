/*
 * Shows the group picker: a panel with a grey bar holding the title and a close button, over a
 * scrolling table with one row per target name. slideIn() parents the panel to a view and moves it
 * in from x = kWidth to 0; its rows are built only when that slide ends. A tap on a row, or the
 * close button, reports to the delegate once, guarded by m_bChosen. The owner calls slideOut(),
 * which slides the panel back to kWidth and then deletes it.
 */
#include "share/FacebookGraphGroup.h"

#include "platform/BarButton.h"
#include "platform/StringTable.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>

// One row of the table: the name label at (25, 15, 270, 22), a tap chooses it.
class FacebookGraphGroup::Row : public QWidget {
public:
    // picker is not owned; index is the row's position in m_groupArray.
    Row(FacebookGraphGroup* picker, int index, QWidget* parent) : QWidget(parent), m_picker(picker), m_index(index) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left-button release inside the row counts as a tap, so dragging off the row picks
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_picker->selectRow(m_index);
    }

private:
    FacebookGraphGroup* m_picker;
    int m_index;
};

namespace {

constexpr int kNameX = 25;
constexpr int kNameY = 15;
constexpr int kNameWidth = 270;
constexpr int kNameHeight = 22;

// adjustsFontSizeToFitWidth: the largest size from the standard one down
// that fits the name on one line.
QFont fittingFont(const QFont& base, const QString& text)
{
    QFont font = base;
    // Steps the size down one pixel at a time; if no size fits, the loop ends at kNameFontMinSize
    // and reloadData elides the name.
    for (int size = FacebookGraphGroup::kNameFontSize; size >= FacebookGraphGroup::kNameFontMinSize; --size) {
        font.setPixelSize(size); // points of the screen are logical pixels
        if (QFontMetrics(font).horizontalAdvance(text) <= kNameWidth)
            return font;
    }
    return font;
}

} // namespace

FacebookGraphGroup::FacebookGraphGroup(std::vector<services::FacebookTarget> groups, QWidget* parent)
    : QWidget(parent), m_groupArray(std::move(groups))
{
    resize(kWidth, kHeight);

    m_titleLabel = new QLabel(platform::localizedString(QStringLiteral("CATEGORY")), this);
    // Centred between 80 points in from each side, leaving room for the close button.
    m_titleLabel->setGeometry(80, 0, kWidth - 160, kBarHeight);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(titlePalette);

    m_closeButton = new platform::BarButton(platform::localizedString(QStringLiteral("CLOSE")),
                                            platform::BarButton::Style::Bordered, this);
    m_closeButton->move(5, (kBarHeight - m_closeButton->height()) / 2);
    m_closeButton->setAction([this] { cancelButton(); });

    m_tableView = new QScrollArea(this);
    m_tableView->setGeometry(0, kBarHeight, kWidth, kHeight - kBarHeight);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not size the content itself; reloadData sets its height.
    m_tableView->setWidgetResizable(false);
    m_tableView->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->resize(kWidth, 0);
    m_tableView->setWidget(m_content);
    m_content->setAutoFillBackground(false);
}

void FacebookGraphGroup::slideIn(QWidget* view)
{
    setParent(view);
    // Starts one panel width to the right of the view, then slides to x = 0.
    move(kWidth, 0);
    resize(view->size());
    show();
    raise();
    slideTo(0, [this] { reloadData(); });
}

void FacebookGraphGroup::slideOut(std::function<void()> done)
{
    slideTo(kWidth, [this, done = std::move(done)] {
        if (done)
            done();
        // The panel is deleted only after done has run, so done can still use it.
        deleteLater();
    });
}

void FacebookGraphGroup::slideTo(int x, std::function<void()> done)
{
    // Parented to the picker; DeleteWhenStopped frees the animation after it runs.
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(kSlideMs);
    slide->setStartValue(pos());
    slide->setEndValue(QPoint(x, 0));
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(slide, &QPropertyAnimation::finished, this, std::move(done));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void FacebookGraphGroup::reloadData()
{
    // Each label's parent is its Row, so deleting the row also deletes the label, and a repeat
    // call rebuilds the rows from scratch.
    for (QLabel* label : m_rows)
        delete label->parentWidget();
    m_rows.clear();
    const int width = m_tableView->viewport()->width();
    for (std::size_t i = 0; i < m_groupArray.size(); ++i) {
        auto* row = new Row(this, int(i), m_content);
        // Row i sits at y = i * kRowHeight, so row 2 starts two row heights down.
        row->setGeometry(0, int(i) * kRowHeight, width, kRowHeight);
        const QString name = QString::fromStdString(m_groupArray[i].name);
        auto* label = new QLabel(row);
        label->setGeometry(kNameX, kNameY, kNameWidth, kNameHeight);
        label->setFont(fittingFont(label->font(), name));
        // Too long even at the smallest size: cut with an ellipsis rather
        // than mid-letter.
        label->setText(QFontMetrics(label->font()).elidedText(name, Qt::ElideRight, kNameWidth));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        row->show();
        m_rows.push_back(label);
    }
    // The content's height sets the scroll range; an empty list gives height 0 and no rows.
    m_content->resize(width, int(m_groupArray.size()) * kRowHeight);
    m_bLoadCompleted = true;
}

QWidget* FacebookGraphGroup::rowAt(int row) const
{
    // The Row widget holding the label for that index.
    return rowLabel(row)->parentWidget();
}

void FacebookGraphGroup::selectRow(int row)
{
    // After the first choice or cancel, any further tap or close is ignored, as is an index
    // outside the list.
    if (m_bChosen || row < 0 || row >= int(m_groupArray.size()))
        return;
    m_bChosen = true;
    if (m_delegate)
        m_delegate->setGroup(QString::fromStdString(m_groupArray[std::size_t(row)].name), this);
}

void FacebookGraphGroup::cancelButton()
{
    if (m_bChosen)
        return;
    m_bChosen = true;
    if (m_delegate)
        m_delegate->didCanceledController(this);
}

void FacebookGraphGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // White under the table, then the bar drawn over the top kBarHeight with a darker line at its
    // bottom edge.
    painter.fillRect(rect(), Qt::white);
    // The grey-tinted bar, lighter at the top.
    QLinearGradient bar(0, 0, 0, kBarHeight);
    bar.setColorAt(0, QColor(150, 150, 150));
    bar.setColorAt(1, QColor(105, 105, 105));
    painter.fillRect(QRect(0, 0, width(), kBarHeight), bar);
    painter.setPen(QColor(70, 70, 70));
    painter.drawLine(0, kBarHeight - 1, width(), kBarHeight - 1);
}
