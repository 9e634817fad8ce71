// The image-host chooser of the Twitter view: a table of the three hosts a
// tweet's photo can go to (MobyPicture, Twitpic, yfrog), each row its
// host's picture ("mobypicture.png", "twitpic.png", "yfrog.png"), 63 points
// high, with a check mark on the marked row. Tapping a row marks it and
// tells the delegate.
//
// The marked index is -1 (no row) at the start, which reads as "twitpic";
// the retired hosts "tweetphoto", "twitgoo" and "img.ly" mark indices 3 to 5,
// which have no row and read as "".
#pragma once

#include "platform/TableView.h"

#include <QWidget>

class ThirdPartyDelegate {
public:
    virtual ~ThirdPartyDelegate() = default;
    // controllViewWillAppear — a host was chosen.
    virtual void controllViewWillAppear() = 0;
};

class ThirdPartyController : public QWidget, public platform::TableViewDataSource {
public:
    static constexpr int kRowCount = 3;
    static constexpr int kRowHeight = 63;

    explicit ThirdPartyController(QWidget* parent = nullptr);
    ~ThirdPartyController() override;

    void setDelegate(ThirdPartyDelegate* delegate) { m_delegate = delegate; }
    int selectedSocial() const { return m_selectedSocial; }
    // getSocialString — the host name of the marked index.
    QString getSocialString() const;
    // setSocial: — marks the index of a host name and reloads.
    void setSocial(const QString& name);
    // tableView:didSelectRowAtIndexPath: — marks the row, reloads, tells the
    // delegate.
    void selectRow(int row);
    // refreshData — reloads the table.
    void refreshData();
    platform::TableView* tableView() const { return m_table; }

    int numberOfSectionsInTableView(platform::TableView* table) override;
    int numberOfRowsInSection(platform::TableView* table, int section) override;
    int heightForRow(platform::TableView* table, int section, int row) override;
    QWidget* cellForRow(platform::TableView* table, int section, int row) override;
    int heightForHeaderInSection(platform::TableView* table, int section) override;
    int heightForFooterInSection(platform::TableView* table, int section) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ThirdPartyDelegate* m_delegate = nullptr;
    int m_selectedSocial = -1;
    platform::TableView* m_table = nullptr;
};
