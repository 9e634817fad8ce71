/*
 * Provides a tappable list row: an optional thumbnail adopted as a child at the left, a title, an
 * optional detail line and, on request, a check image drawn at the right. A press highlights the
 * row, and a release inside it runs the tap action. resizeEvent widens both labels to fill the
 * row, minus the space kept for the check.
 */
#include "share/PickerRow.h"

#include "platform/Label.h"
#include "platform/ResourceLookup.h"
#include "share/AsyncImageView.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Text starts 72 + 10 = 82 points in when there is a thumbnail.
constexpr int kTextLeft = PickerRow::kThumbnailSize + 10;
constexpr int kCheckSize = 30;
constexpr int kCheckRight = 12;

} // namespace

PickerRow::PickerRow(const QString& title, const QString& detail, AsyncImageView* thumbnail,
                     std::function<void(PickerRow*)> tapped, bool showsCheck)
    : m_thumbnail(thumbnail),
      m_checkImage(platform::pixmapResource(QStringLiteral("checkset.png"))),
      m_uncheckImage(platform::pixmapResource(QStringLiteral("unselected.png"))),
      m_bShowsCheck(showsCheck),
      m_tapped(std::move(tapped))
{
    // Without a thumbnail, the text starts 14 points in.
    const int left = thumbnail ? kTextLeft : 14;
    if (thumbnail) {
        thumbnail->setParent(this);
        thumbnail->setGeometry(0, 0, kThumbnailSize, kThumbnailSize);
    }
    const bool hasDetail = !detail.isEmpty();
    // With a detail line, the title is 26 high at y 12 and the detail fills 40–60; without one,
    // the title spans the full 72 and is vertically centred. The 100 width holds only until
    // resizeEvent.
    m_title = new platform::Label(title, QRect(left, hasDetail ? 12 : 0, 100, hasDetail ? 26 : kHeight), this);
    m_title->setFontSize(17, true);
    m_title->setTextColor(Qt::black);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (hasDetail) {
        m_detail = new platform::Label(detail, QRect(left, 40, 100, 20), this);
        m_detail->setFontSize(13);
        m_detail->setTextColor(QColor(128, 128, 128));
        m_detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

QString PickerRow::title() const
{
    return m_title->text();
}

void PickerRow::setChecked(bool checked)
{
    m_bChecked = checked;
    update();
}

void PickerRow::tap()
{
    if (m_tapped)
        m_tapped(this);
}

void PickerRow::mousePressEvent(QMouseEvent* event)
{
    // Presses other than the left button are ignored and passed on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_bPressed = true;
    update();
}

void PickerRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_bPressed;
    m_bPressed = false;
    update();
    // A tap needs both the press and the release on this row; dragging off before lifting cancels
    // it.
    if (wasPressed && rect().contains(event->position().toPoint()))
        tap();
}

void PickerRow::resizeEvent(QResizeEvent*)
{
    // In a 320-wide row with a thumbnail, the text is 320 − 82 − (30 + 24) = 184 wide with a
    // check, or 320 − 82 − 12 = 226 without.
    const int textWidth = width() - m_title->x() - (m_bShowsCheck ? kCheckSize + 2 * kCheckRight : kCheckRight);
    m_title->resize(textWidth, m_title->height());
    if (m_detail)
        m_detail->resize(textWidth, m_detail->height());
}

void PickerRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A plain row: clear, highlighted only while the finger is on it.
    if (m_bPressed)
        p.fillRect(rect(), QColor(218, 228, 245));
    if (!m_bShowsCheck)
        return;
    const QPixmap& check = m_bChecked ? m_checkImage : m_uncheckImage;
    // A 30-point square, 12 points from the right edge; in a 72-high row its top is at (72 − 30) /
    // 2 = 21.
    const QRect box(width() - kCheckRight - kCheckSize, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
    // A missing image leaves the check area blank.
    if (!check.isNull())
        p.drawPixmap(box, check);
}
