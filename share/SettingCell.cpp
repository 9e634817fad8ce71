/*
 * Builds the dark, rounded settings rows and their controls, each reading its preferences when
 * created. The upload and save size rows pair a Small/Middle/Large/Custom segment with a custom
 * size chosen in a sliding PickerAlertView. That cell serves as the picker's data source and
 * delegate and as the alert's delegate, and it writes both choices to preferences in its
 * destructor. The camera row also writes its switch on destruction, the edit row writes on every
 * change, and the revive and product rows act only after a yes/no alert.
 */
#include "share/SettingCell.h"

#include "platform/CameraDevice.h"
#include "platform/Label.h"
#include "platform/SegmentedControl.h"
#include "platform/Switch.h"
#include "platform/UrlOpener.h"
#include "share/Preferences.h"
#include "share/ProductInfo.h"
#include "ui/Localized.h"
#include "ui/LwAlertView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <algorithm>
#include <array>

namespace {

const QColor kPanelColor(30, 30, 33);
constexpr double kPanelRadius = 8.0;
const QColor kDescriptionColor(196, 149, 57);
const QColor kSegmentTint(70, 70, 78);
constexpr int kTitleFontPixels = 16;

// The size classes in segment order, as stored.
constexpr std::array<const char*, 4> kSizeClasses = {prefs::kSizeSmall, prefs::kSizeMiddle, prefs::kSizeLarge,
                                                     prefs::kSizeCustom};
// The Custom segment's index within kSizeClasses.
constexpr int kCustomSegment = 3;
// The presets the rows show for Small, Middle and Large. Uploads show 800
// for Large also where Facebook gets 720: the settings speak of the usual
// case.
constexpr std::array<int, 3> kUploadPresets = {320, 500, 800};
constexpr std::array<int, 3> kSavePresets = {320, 1024, 1600};

// The custom sizes the picker offers. Uploads stop at 1024. Saves offer all
// of them: only the oldest phones, which this never runs on, stopped at 1600.
constexpr std::array<int, 13> kPickerSizes = {320, 500, 640, 720, 768, 800, 960, 1024, 1280, 1440, 1600, 1920, 2048};
// Uploads offer the first 8 sizes, 320 through 1024.
constexpr int kUploadPickerRows = 8;
constexpr int kPickerRowHeight = 36;

struct PhotoKeys {
    const char* quality;
    const char* customSize;
    const char* title;
    const char* description;
};

const PhotoKeys& photoKeys(int typeIndex)
{
    static const PhotoKeys upload{prefs::kUploadQuality, prefs::kUploadCustomSize, "SETTING_UPLOAD_SIZE",
                                  "SETTING_UPLOAD_SIZE_DESC"};
    static const PhotoKeys save{prefs::kSaveQuality, prefs::kSaveCustomQuality, "SETTING_SAVE_SIZE",
                                "SETTING_SAVE_SIZE_DESC"};
    // Any type other than kUpload gets the save keys.
    return typeIndex == SettingPhotoCell::kUpload ? upload : save;
}

// A one-segment control that works as a button: it shows pressed while
// held and never stays selected.
platform::SegmentedControl* makeButton(const QString& title, const QRect& frame, QWidget* parent,
                                       std::function<void()> action)
{
    auto* button = new platform::SegmentedControl({title}, frame, parent);
    button->setTintColor(kSegmentTint);
    button->setValueChangedAction([action = std::move(action)](platform::SegmentedControl* button) {
        // Deselects before the action runs, so the next tap is a fresh change again.
        button->setSelectedSegmentIndex(-1);
        action();
    });
    return button;
}

} // namespace

SettingCellBackgroundView::SettingCellBackgroundView(int round, QWidget* parent) : QWidget(parent), m_round(round)
{
    // Presses pass through the panel to the cell and its controls.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingCellBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Each flag rounds its own pair of corners; a radius of 0 shrinks that arc to the corner
    // point, which leaves the corner square.
    const double top = (m_round & kRoundTop) ? kPanelRadius : 0.0;
    const double bottom = (m_round & kRoundBottom) ? kPanelRadius : 0.0;
    QPainterPath panel;
    panel.moveTo(r.left(), r.top() + top);
    // The outline is traced clockwise from the top-left, with an arc at each corner.
    panel.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    panel.lineTo(r.right() - top, r.top());
    panel.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    panel.lineTo(r.right(), r.bottom() - bottom);
    panel.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    panel.lineTo(r.left() + bottom, r.bottom());
    panel.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    panel.closeSubpath();
    p.fillPath(panel, kPanelColor);
}

SettingCell::SettingCell(int typeIndex, int round, int height) : m_typeIndex(typeIndex)
{
    resize(kWidth, height);
    m_background = new SettingCellBackgroundView(round, this);
    // The panel fills the cell, and resizeEvent keeps it that way.
    m_background->setGeometry(rect());
}

void SettingCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_background->setGeometry(rect());
}

platform::Label* SettingCell::addTitle(const QString& text, const QRect& frame)
{
    auto* title = new platform::Label(text, frame, this);
    title->setFontSize(kTitleFontPixels, true);
    title->setTextColor(Qt::white);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return title;
}

// --- size rows ---

SettingPhotoCell::SettingPhotoCell(int typeIndex)
    : SettingCell(typeIndex,
                  typeIndex == kUpload ? SettingCellBackgroundView::kRoundTop : SettingCellBackgroundView::kRoundBottom,
                  kHeight)
{
    Q_ASSERT(typeIndex == kUpload || typeIndex == kSave);
    const PhotoKeys& keys = photoKeys(typeIndex);
    // Upload rows get 8 sizes, save rows all 13.
    const int rows = typeIndex == kUpload ? kUploadPickerRows : static_cast<int>(kPickerSizes.size());
    m_sizes.assign(kPickerSizes.begin(), kPickerSizes.begin() + rows);

    addTitle(localized(keys.title), QRect(10, 6, 170, 22));
    m_valueLabel = new platform::Label(QString(), QRect(170, 6, kWidth - 180, 22), this);
    m_valueLabel->setFontSize(15);
    QFont italic = m_valueLabel->font();
    italic.setItalic(true);
    m_valueLabel->setFont(italic);
    m_valueLabel->setTextColor(Qt::white);
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* description = new platform::Label(localized(keys.description), QRect(10, 30, kWidth - 20, 58), this);
    description->setFontSize(13);
    description->setTextColor(kDescriptionColor);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);

    m_segment = new platform::SegmentedControl(
        {localized("SIZE_SMALL"), localized("SIZE_MIDDLE"), localized("SIZE_LARGE"), localized("SIZE_CUSTOM")},
        QRect(10, 92, kWidth - 20, 32), this);
    m_segment->setTintColor(kSegmentTint);
    const QString stored = prefs::stringForKey(keys.quality);
    const auto found = std::find_if(kSizeClasses.begin(), kSizeClasses.end(),
                                    [&stored](const char* name) { return stored == QLatin1String(name); });
    // Any other stored value selects no segment.
    const int selected = found == kSizeClasses.end() ? -1 : static_cast<int>(found - kSizeClasses.begin());
    m_segment->setSelectedSegmentIndex(selected);
    // Read whatever class is selected, so the custom size survives switching to a preset and back.
    m_customSize = prefs::integerForKey(keys.customSize);

    // With no segment selected, the value label stays empty.
    if (selected == kCustomSegment)
        showSize(m_customSize);
    else if (selected >= 0)
        showSize(typeIndex == kUpload ? kUploadPresets[static_cast<size_t>(selected)]
                                      : kSavePresets[static_cast<size_t>(selected)]);
    // Custom chosen again opens the size picker again.
    m_segment->setActionOnEveryTap(true);
    m_segment->setValueChangedAction(
        [this](platform::SegmentedControl* segment) { segmentChanged(segment->selectedSegmentIndex()); });
}

SettingPhotoCell::~SettingPhotoCell()
{
    // The alert is parented to the window, not to this cell, so it is deleted here before the cell
    // it calls back into goes.
    delete m_pickerAlert.data();
    // The values chosen are committed now, as the settings screen closes.
    const PhotoKeys& keys = photoKeys(typeIndex());
    const int selected = m_segment->selectedSegmentIndex();
    // A stored class no segment stood for stays as it was unless the user
    // chose one.
    if (selected >= 0)
        prefs::setString(keys.quality, QString::fromLatin1(kSizeClasses[static_cast<size_t>(selected)]));
    // The custom size is written back whether or not Custom is selected.
    prefs::setInteger(keys.customSize, m_customSize);
}

void SettingPhotoCell::showSize(int size)
{
    // A size of 0 or less shows the localized original-size text instead of a pixel count.
    m_valueLabel->setText(size > 0 ? QStringLiteral("%1 px").arg(size) : localized("SIZE_ORG"));
}

void SettingPhotoCell::segmentChanged(int index)
{
    // Custom first shows the stored custom size, then opens the picker; showPicker ignores a
    // second open.
    if (index == kCustomSegment) {
        showSize(m_customSize);
        showPicker();
        return;
    }
    showSize(typeIndex() == kUpload ? kUploadPresets[static_cast<size_t>(index)]
                                    : kSavePresets[static_cast<size_t>(index)]);
}

void SettingPhotoCell::showPicker()
{
    // Only one picker at a time.
    if (m_pickerAlert)
        return;
    QWidget* screen = window();
    // Covers the whole window and is its child, so it sits above every other row; false gives it
    // no Cancel button.
    auto* alert = new PickerAlertView(QRect(QPoint(0, 0), screen->size()), this, false, screen);
    alert->setDelegate(this);
    const auto it = std::find(m_sizes.begin(), m_sizes.end(), m_customSize);
    // A size the list lacks (only a changed defaults store holds one) keeps
    // its value and puts the picker on its first row.
    alert->picker()->selectRow(it == m_sizes.end() ? 0 : static_cast<int>(it - m_sizes.begin()), false);
    m_pickerAlert = alert;
    // Slides up from below the screen.
    alert->move(0, screen->height());
    alert->show();
    alert->raise();
    auto* slide = new QPropertyAnimation(alert, "pos", alert);
    slide->setDuration(kPickerSlideMs);
    slide->setStartValue(QPoint(0, screen->height()));
    slide->setEndValue(QPoint(0, 0));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingPhotoCell::hidePicker()
{
    PickerAlertView* alert = m_pickerAlert;
    // Cleared before the slide, so a new picker can open while this one is still sliding out.
    m_pickerAlert = nullptr;
    if (!alert)
        return;
    // The picker no longer asks this cell, which may go before the slide ends.
    alert->setDelegate(nullptr);
    alert->picker()->setDelegate(nullptr);
    auto* slide = new QPropertyAnimation(alert, "pos", alert);
    slide->setDuration(kPickerSlideMs);
    slide->setStartValue(alert->pos());
    // Ends just below the parent, or below its own height when it has no parent.
    slide->setEndValue(QPoint(0, alert->parentWidget() ? alert->parentWidget()->height() : alert->height()));
    // The alert deletes itself once it is off screen.
    QObject::connect(slide, &QAbstractAnimation::finished, alert, [alert] { alert->deleteLater(); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

int SettingPhotoCell::numberOfRowsInPickerView(platform::PickerView*)
{
    return static_cast<int>(m_sizes.size());
}

QString SettingPhotoCell::pickerViewTitleForRow(platform::PickerView*, int row)
{
    // at() throws for a row outside the list.
    return QString::number(m_sizes.at(static_cast<size_t>(row)));
}

QFont SettingPhotoCell::pickerViewRowFont(platform::PickerView* picker)
{
    QFont f = picker->font();
    f.setPixelSize(20);
    f.setBold(true);
    return f;
}

int SettingPhotoCell::pickerViewRowHeight(platform::PickerView*)
{
    return kPickerRowHeight;
}

void SettingPhotoCell::pickerViewDidSelectRow(platform::PickerView*, int row)
{
    // Scrolling only previews the size in the label; m_customSize changes only on Done.
    showSize(m_sizes.at(static_cast<size_t>(row)));
}

void SettingPhotoCell::pickerAlertViewDone(PickerAlertView* view)
{
    // The selected row indexes the same list the picker was given, so it maps straight to a size.
    m_customSize = m_sizes.at(static_cast<size_t>(view->picker()->selectedRow()));
    showSize(m_customSize);
    hidePicker();
}

void SettingPhotoCell::pickerAlertViewCancel(PickerAlertView*)
{
    // Shown without Cancel; should one appear, it keeps the size.
    showSize(m_customSize);
    hidePicker();
}

// --- camera row ---

SettingCameraCell::SettingCameraCell() : SettingCell(0, SettingCellBackgroundView::kRoundAll, kHeight)
{
    // The title may take two lines beside the switch.
    m_title =
        addTitle(localized("SETTING_AUTO_SAVE"), QRect(10, 0, kWidth - 30 - platform::Switch::kSize.width(), kHeight));
    // Overrides the 16-pixel title font with 14, so two lines fit beside the switch.
    m_title->setFontSize(14, true);
    m_title->setWordWrap(true);
    m_switchUI = new platform::Switch(
        QPoint(kWidth - 10 - platform::Switch::kSize.width(), (kHeight - platform::Switch::kSize.height()) / 2), this);
    m_switchUI->setOn(prefs::boolForKey(prefs::kAutoSaveInCamera));
    // Without a camera the row is greyed out and the switch cannot change, but its stored value is
    // still written back in the destructor.
    if (!platform::hasCamera()) {
        m_title->setTextColor(Qt::gray);
        m_switchUI->setEnabled(false);
    }
}

SettingCameraCell::~SettingCameraCell()
{
    // The switch state is saved only when the row is destroyed.
    prefs::setBool(prefs::kAutoSaveInCamera, m_switchUI->isOn());
}

// --- edit row ---

SettingEditCell::SettingEditCell() : SettingCell(0, SettingCellBackgroundView::kRoundAll, kHeight)
{
    addTitle(localized("SETTING_INITIAL_EDIT_MODE"), QRect(10, 4, kWidth - 20, 26));
    m_segment = new platform::SegmentedControl({localized("WATERSHED_MODE"), localized("FREE_MODE")},
                                               QRect(10, 32, kWidth - 20, 32), this);
    m_segment->setTintColor(kSegmentTint);
    // "None" (ask each time) shows as the smart selection.
    m_segment->setSelectedSegmentIndex(
        prefs::stringForKey(prefs::kInitialEditMode) == QLatin1String(prefs::kEditModeFree) ? 1 : 0);
    // Written at once on each change, unlike the size rows, which save only when destroyed.
    m_segment->setValueChangedAction([](platform::SegmentedControl* segment) {
        const int index = segment->selectedSegmentIndex();
        prefs::setString(prefs::kInitialEditMode,
                         QString::fromLatin1(index == 1 ? prefs::kEditModeFree : prefs::kEditModeWatershed));
    });
}

// --- revive row ---

SettingOtherCell::SettingOtherCell(int typeIndex)
    : SettingCell(typeIndex, SettingCellBackgroundView::kRoundTop, kHeight)
{
    m_segmentUI = makeButton(localized("SETTING_REVIVE_HELP_POPUP"), QRect(10, 8, kWidth - 20, 33), this,
                             [this] { reviveHelpPopups(); });
}

void SettingOtherCell::reviveHelpPopups()
{
    LwAlertView::showWithCompletion(
        QString(), localized("SETTING_SHOW_HELP_POPUP"), localized("NO"), {localized("YES")}, this,
        [](int buttonIndex) {
            // Only button index 1, the one after NO, goes on.
            if (buttonIndex != 1)
                return;
            // Turns all four help flags back on together.
            for (const char* key :
                 {prefs::kShowTwoShotHelp, prefs::kShowCalibHelp, prefs::kShowPaintingHelp, prefs::kShowStrokingHelp})
                prefs::setBool(key, true);
            // The next photo asks for the editor again.
            prefs::setString(prefs::kInitialEditMode, QString::fromLatin1(prefs::kEditModeNone));
        });
}

// --- product row ---

SettingProductCell::SettingProductCell() : SettingCell(0, SettingCellBackgroundView::kRoundAll, kHeight)
{
    QString name = localized("SETTING_PRODUCT_NAME");
    // Replaces "%@" in the localized name with the build's version string.
    name.replace(QStringLiteral("%@"), QStringLiteral(NIMBALIGHT_VERSION));
    m_name = addTitle(name, QRect(10, 12, kWidth - 20, 30));
    m_name->setFontSize(18, true);
    m_name->setAlignment(Qt::AlignCenter);
    // Two equal buttons with 10-point margins at the left, between and at the right: 10 + w + 10 +
    // w + 10 = kWidth.
    const int buttonWidth = (kWidth - 30) / 2;
    m_rate = makeButton(localized("SETTING_PRODUCT_RATE"), QRect(10, 60, buttonWidth, 40), this, [this] { rate(); });
    m_moreApps = makeButton(localized("SETTING_MORE_APPS"), QRect(20 + buttonWidth, 60, buttonWidth, 40), this, [this] {
        if (m_delegate)
            m_delegate->settingProductCellMoreApps(this);
    });
}

void SettingProductCell::rate()
{
    LwAlertView::showWithCompletion(localized("PRODUCT_REVIEW_TITLE"), localized("PRODUCT_REVIEW"), localized("NO"),
                                    {localized("YES")}, this, [](int buttonIndex) {
                                        if (buttonIndex != 1)
                                            return;
                                        // The rated flag is set before the product page opens, and
                                        // only on YES.
                                        prefs::setBool(prefs::kAppStoreRatedKey, true);
                                        platform::openURL(QUrl(QString::fromLatin1(product::kProductPageUrl)));
                                    });
}
