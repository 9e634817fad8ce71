/*
 * Tests the three Flickr pickers (photo sets, groups and tags) as shown widgets. Each test calls
 * initData, show and setDataList in that order, then taps rows and reads the choice back through
 * getSelectedCellsText. The set and group pickers fetch their pictures from a local
 * ThumbnailServer, whose URL is written into the settings file that ServiceConfig reads. The
 * server's request count and colours sampled from the rows then show which pictures were loaded.
 * The tag picker's tests drive its search field and add button, and check its editing mode, the
 * rows it shows and the alerts it raises.
 */
#include "share/AsyncImageView.h"
#include "share/FlickrGroupController.h"
#include "share/FlickrPhotoSetController.h"
#include "share/FlickrTagController.h"
#include "share/PickerRow.h"

#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/BarButton.h"
#include "platform/NavigationController.h"
#include "platform/StringTable.h"
#include "platform/ViewTag.h"
#include "share/services/ServiceConfig.h"

#include "tests/share/ThumbnailServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

using services::FlickrGroup;
using services::FlickrPhotoSet;
using testsupport::colourAt;
using testsupport::sameColour;
using testsupport::ThumbnailServer;

using Names = std::vector<std::string>;

// Expectations go through the same string table as the widgets, so they compare against the text
// actually shown rather than the raw key.
QString text(const char* key)
{
    return platform::localizedString(QString::fromUtf8(key));
}

// The message of the one alert on screen, which is then closed.
QString takeAlertMessage()
{
    const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
    // Any count other than one yields a marker such as "<0 alerts>" instead of a message, so a
    // missing or extra alert fails the comparison with a readable value.
    if (alerts.size() != 1)
        return QStringLiteral("<%1 alerts>").arg(alerts.size());
    const QString message = alerts.front()->message();
    // Closing the alert here means the next case of a loop starts with none on screen.
    alerts.front()->dismissWithClickedButtonIndex(0);
    return message;
}

// The check image of a row, above its tick: blue when checked, white when not.
bool drawnChecked(PickerRow* row)
{
    // The point is 27 pixels in from the right edge (12 plus 15) and 28 down (36 less 8); on a
    // 320-wide row that is x 293. Lightness under 128 counts as drawn checked.
    return colourAt(row, QPoint(row->width() - 12 - 15, 36 - 8)).lightness() < 128;
}

// Serves thumbnails from a local server and builds a ServiceConfig whose static image host points
// at it.
class FlickrThumbnailPickerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Asserting in SetUp stops the test before any picker is built if the folder or the server
        // is unusable.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(thumbnails.start());
        QSettings settings(folder.filePath("Nimbalight.ini"), QSettings::IniFormat);
        // The picker fills {farm} from each item, so a set with farm 66 asks for /farm66/...,
        // which is the path putPicture registers below.
        settings.setValue("ServiceHosts/FlickrStaticImages", QString::fromStdString(thumbnails.url("/farm{farm}")));
        config = std::make_unique<services::ServiceConfig>(settings);
    }

    // Waits until every loader that fetches has answered.
    static bool allLoaded(const FlickrThumbnailPicker& picker)
    {
        // Polls for up to 10 seconds. Rows without a loader count as done. The call returns false
        // on timeout, so callers ASSERT on it.
        return QTest::qWaitFor(
            [&] {
                for (int i = 0; i < picker.count(); ++i) {
                    if (picker.loaderAt(i) && picker.loaderAt(i)->isLoading())
                        return false;
                }
                return true;
            },
            10000);
    }

    QTemporaryDir folder;
    ThumbnailServer thumbnails;
    std::unique_ptr<services::ServiceConfig> config;
};

TEST_F(FlickrThumbnailPickerTest, SetsShowCoversFromTheirFarmAndChooseInListOrder)
{
    // Only the first and third sets get pictures. Their paths are built from each set's farm,
    // server, primary id and secret fields.
    thumbnails.putPicture("/farm66/65535/5001_0a1b2c_s.jpg", Qt::red);
    thumbnails.putPicture("/farm8/7/5003_6a7b8c_s.jpg", Qt::green);
    const std::vector<FlickrPhotoSet> sets{
        {"Holiday", "72157601", "5001", "0a1b2c", "66", "12", "0", "65535"},
        {"Nothing yet", "72157602", "5002", "3d4e5f", "0", "0", "1", "0"},
        {"Night/Day", "72157603", "5003", "6a7b8c", "8", "3", "2", "7"},
    };
    FlickrPhotoSetController picker(ThumbnailServer::client());
    picker.initData(sets, *config);
    // Rows exist only after setDataList; initData alone lays out nothing.
    EXPECT_EQ(picker.tableView()->cellForRowAtIndexPath(0, 0), nullptr) << "no rows before setDataList";
    picker.show();
    picker.setDataList();
    ASSERT_TRUE(allLoaded(picker));

    EXPECT_EQ(picker.navigationBar()->title(), text("CHOOSE_SET"));
    // Three sets but two requests: the middle set carries "0" for both farm and server, and its
    // loader never completes.
    EXPECT_EQ(thumbnails.server().requestCount(), 2u) << "farm and server \"0\" fetch nothing";
    EXPECT_TRUE(picker.loaderAt(0)->isComplete());
    EXPECT_FALSE(picker.loaderAt(1)->isComplete());
    EXPECT_TRUE(picker.loaderAt(2)->isComplete());
    EXPECT_EQ(picker.rowAt(0)->title(), "Holiday");
    // (36, 36) lies inside the row's thumbnail, so it shows the colour the server sent.
    EXPECT_TRUE(sameColour(colourAt(picker.rowAt(0), QPoint(36, 36)), Qt::red));
    EXPECT_TRUE(sameColour(colourAt(picker.rowAt(2), QPoint(36, 36)), Qt::green));

    // Tapped last first: Done still reads them in list order.
    picker.rowAt(2)->tap();
    picker.rowAt(0)->tap();
    // Rows 2 and 0 were tapped in that order, yet the result follows the row order of the list.
    EXPECT_EQ(picker.getSelectedCellsText(), (Names{"Holiday", "Night/Day"}));
    EXPECT_TRUE(drawnChecked(picker.rowAt(0)));
    EXPECT_FALSE(drawnChecked(picker.rowAt(1)));
    testsupport::saveScreenshot(&picker, QStringLiteral("flickr_set_picker"));

    // A second tap on a checked row unchecks it, both in the result and in the drawn check.
    picker.rowAt(0)->tap();
    EXPECT_EQ(picker.getSelectedCellsText(), (Names{"Night/Day"}));
    EXPECT_FALSE(drawnChecked(picker.rowAt(0)));

    // A new list starts with nothing chosen.
    picker.initData(sets, *config);
    // Calling initData again drops the earlier choice.
    EXPECT_TRUE(picker.getSelectedCellsText().empty());
}

// The group picker uses a buddy icon path built from the icon farm, the icon server and the
// group's nsid. A group with both set to "0" is never fetched.
TEST_F(FlickrThumbnailPickerTest, GroupsShowBuddyIconsAndFarmZeroKeepsThePlaceholder)
{
    thumbnails.putPicture("/farm1/1/buddyicons/34427469792@N01.jpg", Qt::red);
    const std::vector<FlickrGroup> groups{
        {"34427469792@N01", "Nights", "1", "1", "120"},
        {"11111111@N02", "Streets", "0", "0", "7"},
    };
    FlickrGroupController picker(ThumbnailServer::client());
    picker.initData(groups, *config);
    picker.show();
    picker.setDataList();
    ASSERT_TRUE(allLoaded(picker));

    EXPECT_EQ(picker.navigationBar()->title(), text("CHOOSE_GROUP"));
    // One request only, for the group with farm and server 1.
    EXPECT_EQ(thumbnails.server().requestCount(), 1u);
    EXPECT_TRUE(picker.loaderAt(0)->isComplete());
    EXPECT_FALSE(picker.loaderAt(1)->isComplete());
    // Neither complete nor loading: the loader for farm 0 never started a fetch.
    EXPECT_FALSE(picker.loaderAt(1)->isLoading());
    // (20, 60) is inside the icon area of the second row, where the light placeholder stays in
    // place of a picture.
    const QColor placeholder = colourAt(picker.rowAt(1), QPoint(20, 60));
    EXPECT_FALSE(sameColour(placeholder, Qt::red));
    EXPECT_GT(placeholder.lightness(), 180) << "the light placeholder is drawn";
    picker.rowAt(1)->tap();
    EXPECT_EQ(picker.getSelectedCellsText(), (Names{"Streets"}));
    testsupport::saveScreenshot(&picker, QStringLiteral("flickr_group_picker"));
}

// The tag list holds both "night" and "Night", so searching can show whether matching is case
// sensitive.
class FlickrTagControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        picker.initData({"street", "night", "Night", "nightlife"});
        picker.show();
        picker.setDataList();
    }

    // tagArray is the list currently shown, which narrows while a search is active.
    Names rows() const
    {
        Names names;
        for (const TagCell& cell : picker.tagArray())
            names.push_back(cell.strTitle);
        return names;
    }
    // Counts the drawn rows by probing rowAt until it returns null. This is independent of
    // tagArray, so the table and the list can be checked against each other.
    int rowCount() const
    {
        int n = 0;
        while (picker.rowAt(n))
            ++n;
        return n;
    }
    void search(const QString& value) { picker.searchField()->setText(value); }

    FlickrTagController picker;
};

TEST_F(FlickrTagControllerTest, SearchNarrowsCaseSensitivelyAndClearingKeepsTheChoice)
{
    EXPECT_EQ(platform::viewWithTag(&picker, FlickrTagController::kSearchFieldTag), picker.searchField());
    EXPECT_EQ(picker.navigationBar()->title(), text("CHOOSE_TAG"));
    picker.rowAt(0)->tap(); // street

    // "night" matches "night" and "nightlife" but not "Night": the filter is a case-sensitive
    // "contains".
    search("night");
    EXPECT_EQ(picker.editingMode(), FlickrTagController::EditingMode::SearchResult);
    EXPECT_EQ(rows(), (Names{"night", "nightlife"}));
    EXPECT_EQ(rowCount(), 2);
    // Row 1 of the narrowed list is "nightlife", which is row 3 in the full list.
    picker.rowAt(1)->tap(); // nightlife, chosen in the search result
    testsupport::saveScreenshot(&picker, QStringLiteral("flickr_tag_picker_search"));

    search("xyz");
    EXPECT_EQ(rowCount(), 0) << "no tag contains it: an empty table";

    // An empty search returns to AllTags. Choices made in both modes are kept: "street" and
    // "nightlife".
    search("");
    EXPECT_EQ(picker.editingMode(), FlickrTagController::EditingMode::AllTags);
    EXPECT_EQ(rows(), (Names{"street", "night", "Night", "nightlife"}));
    EXPECT_TRUE(picker.rowAt(0)->isChecked());
    EXPECT_FALSE(picker.rowAt(1)->isChecked());
    EXPECT_TRUE(picker.rowAt(3)->isChecked());
    EXPECT_TRUE(drawnChecked(picker.rowAt(3)));
    EXPECT_EQ(picker.getSelectedCellsText(), (Names{"street", "nightlife"}));
    testsupport::saveScreenshot(&picker, QStringLiteral("flickr_tag_picker"));
}

TEST_F(FlickrTagControllerTest, DoneReadsEveryChosenTagWhateverTheSearchShows)
{
    // Row 2 of the full list is "Night". After searching "street", row 0 is "street", so the
    // choice spans two views of the list.
    picker.rowAt(2)->tap(); // Night
    search("street");
    picker.rowAt(0)->tap();
    EXPECT_EQ(picker.getSelectedCellsText(), (Names{"street", "Night"})) << "in list order";
}

// The add button takes the search field's text. It refuses empty text and exact duplicates, so
// "Night" is refused but "NIGHT" is new the first time.
TEST_F(FlickrTagControllerTest, AddingATagChecksItsText)
{
    struct Case {
        const char* typed;
        const char* alert; // null: added
    };
    const Case cases[] = {
        {"", "ERROR_EMPTY_TAG_MSG"}, {"night", "ERROR_EXIST_TAG_MSG"}, {"Night", "ERROR_EXIST_TAG_MSG"},
        {"NIGHT", nullptr},          {"NIGHT", "ERROR_EXIST_TAG_MSG"}, // the one just added
    };
    // Counting starts at the four tags from SetUp; only an accepted add raises it.
    size_t expected = picker.originalTagArray().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        search(QString::fromUtf8(c.typed));
        QTest::mouseClick(picker.addButton(), Qt::LeftButton);
        if (c.alert) {
            EXPECT_EQ(takeAlertMessage(), text(c.alert));
        } else {
            ++expected;
            EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
            const TagCell& added = picker.originalTagArray().back();
            EXPECT_EQ(added.strTitle, c.typed);
            EXPECT_FALSE(added.bSelected);
            // nIndex is the tag's position in originalTagArray: the first add makes five tags, so
            // its nIndex is 4.
            EXPECT_EQ(added.nIndex, int(expected) - 1);
            // The new tag also appears at the end of the shown list, without another setDataList.
            EXPECT_EQ(picker.tagArray().back().strTitle, c.typed) << "shown at once";
        }
        EXPECT_EQ(picker.originalTagArray().size(), expected);
    }
}

// Each bar button calls its handler exactly once per click, and its title comes from the string
// table.
TEST(FlickrPickerPanelTest, BarButtonsCallTheView)
{
    FlickrTagController picker;
    int cancelled = 0;
    int done = 0;
    picker.setCancelHandler([&] { ++cancelled; });
    picker.setDoneHandler([&] { ++done; });
    picker.show();
    QTest::mouseClick(picker.cancelButton(), Qt::LeftButton);
    QTest::mouseClick(picker.doneButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(picker.cancelButton()->text(), text("CANCEL"));
    EXPECT_EQ(picker.doneButton()->text(), text("DONE"));
}

} // namespace
