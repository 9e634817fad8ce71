/*
 * Drives the album picker against a local thumbnail server with four albums: two share one
 * thumbnail URL, one has its own, and one gets a reply that is not an image. After setData the
 * test waits until no row's loader is still loading. It then checks the bar title and close text,
 * that the shared URL was fetched once per row, and that each loaded row shows its picture's
 * colour while the broken row keeps a light placeholder. A tap on a row and a click on close reach
 * the delegate as one choice and one cancel.
 */
#include "share/PicasaAlbum.h"

#include "share/AsyncImageView.h"
#include "share/PickerRow.h"

#include "platform/BarButton.h"
#include "platform/NavigationController.h"
#include "platform/StringTable.h"

#include "tests/share/ThumbnailServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

using testsupport::colourAt;
using testsupport::Reply;
using testsupport::sameColour;
using testsupport::ThumbnailServer;

// Records every callback so the test can count choices and cancels after the interaction.
struct RecordingDelegate : PicasaAlbumDelegate {
    void selectedAlbum(PicasaAlbum*, const QString& title, const QString& albumId) override
    {
        chosen.push_back({title, albumId});
    }
    void selectedCanceled(PicasaAlbum*) override { ++cancelled; }

    std::vector<std::pair<QString, QString>> chosen;
    int cancelled = 0;
};

TEST(PicasaAlbumTest, EveryAlbumLoadsItsOwnThumbnailAndTellsItsChoice)
{
    ThumbnailServer thumbnails;
    thumbnails.putPicture("/shared.jpg", Qt::red);
    thumbnails.putPicture("/own.jpg", Qt::green);
    // The image content type with a body that cannot decode makes the fourth loader finish without
    // completing.
    thumbnails.put("/broken.jpg", Reply(200, "not a picture", "image/jpeg"));
    ASSERT_TRUE(thumbnails.start());
    const std::vector<services::PicasaAlbum> albums{
        {"Summer", "12", "5001", "", thumbnails.url("/shared.jpg")},
        {"Winter", "3", "5002", "", thumbnails.url("/shared.jpg")},
        {"Spring", "7", "5003", "", thumbnails.url("/own.jpg")},
        {"Autumn", "1", "5004", "", thumbnails.url("/broken.jpg")},
    };

    PicasaAlbum picker(ThumbnailServer::client());
    RecordingDelegate delegate;
    picker.setDelegate(&delegate);
    picker.show();
    picker.setData(albums);
    // A loader stops loading whether it succeeded or failed, so the broken row also ends this wait
    // of up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 4; ++i) {
                if (picker.loaderAt(i)->isLoading())
                    return false;
            }
            return true;
        },
        10000));

    EXPECT_EQ(picker.navigationBar()->title(), platform::localizedString("Web Album"));
    EXPECT_EQ(picker.closeButton()->text(), platform::localizedString("CLOSE"));
    // Summer and Winter use the same URL, so two requests show that no row reuses another's fetch.
    EXPECT_EQ(thumbnails.requestsFor("/shared.jpg"), 2u) << "one loader per row";
    const QColor expected[] = {Qt::red, Qt::red, Qt::green};
    for (int i = 0; i < 3; ++i) {
        auto* row = dynamic_cast<PickerRow*>(picker.tableView()->cellForRowAtIndexPath(0, i));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(picker.loaderAt(i)->isComplete());
        EXPECT_TRUE(sameColour(colourAt(row, QPoint(36, 36)), expected[i])) << i;
    }
    auto* broken = dynamic_cast<PickerRow*>(picker.tableView()->cellForRowAtIndexPath(0, 3));
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(picker.loaderAt(3)->isComplete());
    EXPECT_GT(colourAt(broken, QPoint(36, 20)).lightness(), 180) << "the light placeholder stays";
    EXPECT_EQ(broken->title(), "Autumn");
    testsupport::saveScreenshot(&picker, QStringLiteral("picasa_album_picker"));

    // Tapping the broken row still reports it as chosen, so a failed thumbnail does not block
    // selection; the close click then counts as a cancel, not a second choice.
    broken->tap();
    QTest::mouseClick(picker.closeButton(), Qt::LeftButton);
    ASSERT_EQ(delegate.chosen.size(), 1u);
    EXPECT_EQ(delegate.chosen[0], std::make_pair(QString("Autumn"), QString("5004")));
    EXPECT_EQ(delegate.cancelled, 1);
}

} // namespace
