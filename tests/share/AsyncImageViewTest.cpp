/*
 * Drives an AsyncImageView against a local thumbnail server and checks the finished handler, the
 * loading and completion flags, and the drawn pixels. Each case sets up what /t answers: a red
 * picture, a non-image body labelled as JPEG, no set-up at all, or a reply held past the view's
 * 400 ms time-out. A second test aims the view at the port of a stopped server, so the connection
 * is refused. Each case's serve callback runs before start(), so the server answers from the first
 * request.
 */
#include "share/AsyncImageView.h"

#include "tests/share/ThumbnailServer.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <thread>

namespace {

using testsupport::colourAt;
using testsupport::Reply;
using testsupport::sameColour;
using testsupport::ThumbnailServer;

// One row of the parameter table. name also names the test instance and its screenshot file, so it
// must be a valid test-name fragment.
struct LoadCase {
    const char* name;
    std::function<void(ThumbnailServer&)> serve; // what /t answers
    bool shows;                                  // the picture replaces the middle of the placeholder
};

class AsyncImageViewTest : public testing::TestWithParam<LoadCase> {};

TEST_P(AsyncImageViewTest, ShowsThePictureOrKeepsThePlaceholder)
{
    ThumbnailServer thumbnails;
    GetParam().serve(thumbnails);
    ASSERT_TRUE(thumbnails.start());

    QWidget window;
    window.resize(100, 100);
    AsyncImageView view(QRect(10, 10, 72, 72), ThumbnailServer::client(), &window);
    view.setTimeout(std::chrono::milliseconds(400));
    window.show();
    // The placeholder is sampled before loading starts, so later checks compare against what was
    // actually drawn rather than a fixed colour. (20,60) lies inside the inset picture area;
    // (0,36) lies on the left edge outside it.
    const QColor placeholderMiddle = colourAt(&view, QPoint(20, 60));
    const QColor placeholderEdge = colourAt(&view, QPoint(0, 36));

    bool finished = false;
    view.setFinishedHandler([&](AsyncImageView*) { finished = true; });
    view.loadImageFromURL(thumbnails.url("/t"));
    EXPECT_TRUE(view.isLoading());
    // The 10 s limit is far above the 400 ms time-out. In the too_slow case the handler therefore
    // has to come from the time-out, not from the late reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));

    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.isComplete(), GetParam().shows);
    EXPECT_EQ(view.image().isNull(), !GetParam().shows);
    const QColor middle = colourAt(&view, QPoint(20, 60));
    if (GetParam().shows)
        EXPECT_TRUE(sameColour(middle, Qt::red)) << middle.name().toStdString();
    else
        EXPECT_TRUE(sameColour(middle, placeholderMiddle)) << middle.name().toStdString();
    // The picture is inset by two points: the placeholder's edge stays.
    EXPECT_TRUE(sameColour(colourAt(&view, QPoint(0, 36)), placeholderEdge));
    testsupport::saveScreenshot(&window, QStringLiteral("async_image_view_%1").arg(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AsyncImageViewTest,
    testing::Values(LoadCase{"picture", [](ThumbnailServer& s) { s.putPicture("/t", Qt::red); }, true},
                    LoadCase{"not_a_picture",
                             [](ThumbnailServer& s) { s.put("/t", Reply(200, "<html>gone</html>", "image/jpeg")); },
                             false},
                    LoadCase{"error_page", [](ThumbnailServer&) {}, false},
                    LoadCase{"too_slow",
                             [](ThumbnailServer& s) {
                                 s.server().setHandler([](const testsupport::RecordedRequest&) {
                                     // Sleeping 1500 ms, well past the view's 400 ms time-out,
                                     // makes this case end by time-out while the server thread is
                                     // still busy.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                                     return Reply(200, "late");
                                 });
                             },
                             false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(AsyncImageViewConnectionTest, ARefusedConnectionKeepsThePlaceholder)
{
    // Nothing listens on the port of a server that has been stopped.
    ThumbnailServer closed;
    ASSERT_TRUE(closed.start());
    const std::string url = closed.url("/t");
    // The URL is taken while the server runs, so it carries a real port. Stopping the server
    // afterwards leaves that port with no listener.
    closed.server().stop();

    AsyncImageView view(QRect(0, 0, 72, 72), ThumbnailServer::client());
    bool finished = false;
    view.setFinishedHandler([&](AsyncImageView*) { finished = true; });
    view.loadImageFromURL(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
    EXPECT_FALSE(view.isComplete());
}

} // namespace
