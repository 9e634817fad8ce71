// The Facebook target picker: where a photo goes, the own wall first, then
// the user's groups.
//
// A 44-point navigation bar titled with the text of "CATEGORY" and a "CLOSE"
// button on its left, over a table of 320 x 436 points: one row of 50 points
// per target showing its name (black, the system font at 21 points, smaller
// when a name would not fit in 270 points). The owner slides the picker in
// from the right (slideIn: from x = 320 to the owner's bounds in 0.5 s; the
// table is filled when the slide has ended) and out again (slideOut).
// Choosing a row sends setGroup with the row's name; "CLOSE" sends
// didCanceledController.
#pragma once

#include "share/services/FacebookGraphProtocol.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QScrollArea;

namespace platform {
class BarButton;
}

class FacebookGraphGroup;

class FacebookGraphGroupDelegate {
public:
    virtual ~FacebookGraphGroupDelegate() = default;
    // setGroup:didFinishedController: — name of the chosen row.
    virtual void setGroup(const QString& name, FacebookGraphGroup* picker) = 0;
    // didCanceledController: — closed without a choice.
    virtual void didCanceledController(FacebookGraphGroup* picker) = 0;
};

class FacebookGraphGroup : public QWidget {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 480;
    static constexpr int kBarHeight = 44;
    static constexpr int kRowHeight = 50;
    static constexpr int kSlideMs = 500;
    static constexpr int kNameFontSize = 21; // the standard label size (17) plus 4
    static constexpr int kNameFontMinSize = 10;

    explicit FacebookGraphGroup(std::vector<services::FacebookTarget> groups, QWidget* parent = nullptr);

    void setDelegate(FacebookGraphGroupDelegate* delegate) { m_delegate = delegate; }

    // Places the picker at x = kWidth inside view and slides it over view's
    // bounds; the table is filled at the end.
    void slideIn(QWidget* view);
    // Slides to x = kWidth, then runs done and deletes the picker.
    void slideOut(std::function<void()> done = {});

    // Fills the table from the list (_isLoadCompleted after).
    void reloadData();
    bool isLoadCompleted() const { return m_bLoadCompleted; }
    int rowCount() const { return int(m_rows.size()); }
    // The label of a row (after reloadData).
    QLabel* rowLabel(int row) const { return m_rows.at(std::size_t(row)); }
    QWidget* rowAt(int row) const;
    // A tap on a row.
    void selectRow(int row);
    // The "CLOSE" button's action.
    void cancelButton();
    platform::BarButton* closeButton() const { return m_closeButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    const std::vector<services::FacebookTarget>& groups() const { return m_groupArray; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Row;
    void slideTo(int x, std::function<void()> done);

    std::vector<services::FacebookTarget> m_groupArray;
    FacebookGraphGroupDelegate* m_delegate = nullptr;
    QLabel* m_titleLabel = nullptr;
    platform::BarButton* m_closeButton = nullptr;
    QScrollArea* m_tableView = nullptr;
    QWidget* m_content = nullptr;
    std::vector<QLabel*> m_rows;
    bool m_bLoadCompleted = false;
    bool m_bChosen = false;
};
