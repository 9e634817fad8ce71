// The rows of the settings screen. Each is a dark rounded panel with its
// controls. The size, camera and picker values are written to the user
// defaults only when the cell is destroyed (the settings screen closes);
// the edit mode, the revive action and rate write at once.
#pragma once

#include "platform/PickerView.h"
#include "share/PickerAlertView.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace platform {
class Label;
class SegmentedControl;
class Switch;
} // namespace platform

// The panel behind a row: fill (30, 30, 33), corner radius 8, rounded at
// the corners round names.
class SettingCellBackgroundView : public QWidget {
public:
    enum Round : int { kRoundTop = 1, kRoundBottom = 2, kRoundAll = kRoundTop | kRoundBottom };

    SettingCellBackgroundView(int round, QWidget* parent);
    int round() const { return m_round; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_round;
};

class SettingCell : public QWidget {
public:
    // The cell's width on the 320-point screen (the grouped table's inset
    // taken off both sides); rows lay their controls out for it.
    static constexpr int kWidth = 300;

    SettingCell(int typeIndex, int round, int height);
    int typeIndex() const { return m_typeIndex; }
    SettingCellBackgroundView* backgroundView() const { return m_background; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The row's title, bold white at the left.
    platform::Label* addTitle(const QString& text, const QRect& frame);

private:
    int m_typeIndex;
    SettingCellBackgroundView* m_background = nullptr;
};

// The upload size (typeIndex 0) or the save size (1): the size class on a
// segmented control, the size in effect in the value label and, for
// "Custom", a picker of sizes.
class SettingPhotoCell : public SettingCell, public platform::PickerViewDelegate, public PickerAlertViewDelegate {
public:
    enum Kind : int { kUpload = 0, kSave = 1 };
    static constexpr int kHeight = 132;
    static constexpr int kPickerSlideMs = 300;

    explicit SettingPhotoCell(int typeIndex);
    ~SettingPhotoCell() override;

    int customSize() const { return m_customSize; }
    platform::Label* valueLabel() const { return m_valueLabel; }
    platform::SegmentedControl* segment() const { return m_segment; }
    // The picker alert while it is up, else null.
    PickerAlertView* pickerAlertView() const { return m_pickerAlert; }
    // The sizes the picker offers, in its order.
    const std::vector<int>& pickerSizes() const { return m_sizes; }

    int numberOfRowsInPickerView(platform::PickerView* picker) override;
    QString pickerViewTitleForRow(platform::PickerView* picker, int row) override;
    QFont pickerViewRowFont(platform::PickerView* picker) override;
    int pickerViewRowHeight(platform::PickerView* picker) override;
    void pickerViewDidSelectRow(platform::PickerView* picker, int row) override;

    void pickerAlertViewDone(PickerAlertView* view) override;
    void pickerAlertViewCancel(PickerAlertView* view) override;

private:
    void segmentChanged(int index);
    void showSize(int size);
    void showPicker();
    void hidePicker();

    int m_customSize = 0;
    platform::Label* m_valueLabel = nullptr;
    platform::SegmentedControl* m_segment = nullptr;
    QPointer<PickerAlertView> m_pickerAlert;
    std::vector<int> m_sizes;
};

// Auto-save of camera photos: a switch, disabled without a camera.
class SettingCameraCell : public SettingCell {
public:
    static constexpr int kHeight = 40;

    SettingCameraCell();
    ~SettingCameraCell() override;
    platform::Switch* switchUI() const { return m_switchUI; }
    platform::Label* titleLabel() const { return m_title; }

private:
    platform::Label* m_title = nullptr;
    platform::Switch* m_switchUI = nullptr;
};

// The editor that opens after a photo is loaded; written at every change.
class SettingEditCell : public SettingCell {
public:
    static constexpr int kHeight = 72;

    SettingEditCell();
    platform::SegmentedControl* segment() const { return m_segment; }

private:
    platform::SegmentedControl* m_segment = nullptr;
};

// typeIndex 0: a one-segment button that brings every help popup back
// after a confirmation.
class SettingOtherCell : public SettingCell {
public:
    static constexpr int kHeight = 49;

    explicit SettingOtherCell(int typeIndex);
    platform::SegmentedControl* segmentUI() const { return m_segmentUI; }

private:
    void reviveHelpPopups();

    platform::SegmentedControl* m_segmentUI = nullptr;
};

class SettingProductCell;

class SettingProductCellDelegate {
public:
    virtual ~SettingProductCellDelegate() = default;
    virtual void settingProductCellMoreApps(SettingProductCell* cell) = 0;
};

// The product's name and version, rate and more apps.
class SettingProductCell : public SettingCell {
public:
    static constexpr int kHeight = 120;

    SettingProductCell();
    void setDelegate(SettingProductCellDelegate* delegate) { m_delegate = delegate; }
    platform::Label* nameLabel() const { return m_name; }
    platform::SegmentedControl* rateButton() const { return m_rate; }
    platform::SegmentedControl* moreAppsButton() const { return m_moreApps; }

private:
    void rate();

    SettingProductCellDelegate* m_delegate = nullptr;
    platform::Label* m_name = nullptr;
    platform::SegmentedControl* m_rate = nullptr;
    platform::SegmentedControl* m_moreApps = nullptr;
};
