/*
 * Tests the Flickr share view end to end against a local ServiceServer, which answers REST calls
 * by their method parameter and other requests by their path. Each test stores credentials in a
 * temporary SQLite file through CredentialStore and opens a view with a plain picture and a
 * recording delegate. It taps the view's buttons, then checks what the server was asked, what was
 * stored, which alerts appeared and what was drawn. The flows covered are: checking a stored token
 * on opening; logging in through a frob and the approval page; choosing sets, tags and groups that
 * become labels and then upload requests; refusals; and logging out.
 */
#include "share/Flickr.h"

#include "platform/ImageButton.h"
#include "platform/NavigationController.h"
#include "platform/WebView.h"
#include "share/AsyncImageView.h"
#include "share/FlickrTagController.h"
#include "share/FlickrThumbnailPicker.h"
#include "share/PickerRow.h"
#include "share/services/CredentialStore.h"

#include "tests/share/ServiceViewTesting.h"
#include "tests/share/ThumbnailServer.h"
#include "tests/support/Screenshot.h"

#include <QLineEdit>

namespace {

using namespace testsupport;

// kToken is what the auth answers hand out and what tests store. kFrob is what getFrob hands out,
// and it must come back in the approval page query and the getToken query.
constexpr char kToken[] = "72157600000000001-0a1b2c3d4e5f6071";
constexpr char kFrob[] = "72157600000000002-1f2e3d4c5b6a7988-111";
// Upper bound for each wait on asynchronous work.
constexpr int kWaitMs = 15000;

Reply xml(std::string body)
{
    return Reply(200, std::move(body), "text/xml");
}

// A successful auth answer carrying kToken, write permission and user nsid "1234@N01", which
// becomes the session's userId.
const std::string kAuthAnswer = std::string("<rsp stat=\"ok\"><auth><token>") + kToken +
                                "</token><perms>write</perms><user nsid=\"1234@N01\" username=\"u\"/></auth></rsp>";
// A refusal with stat "fail". It is used for token checks, getToken and adding to a set.
const std::string kRefusal = "<rsp stat=\"fail\"><err code=\"98\" msg=\"Invalid auth token\"/></rsp>";

// Five sets with ids 11 to 15. Only the first has a non-zero farm and server, so only its cover is
// fetched. The "/" in titles shows that labels join titles with "/" as they stand.
constexpr char kSets[] = R"(<rsp stat="ok"><photosets>
  <photoset id="11" primary="501" secret="aa" server="5" farm="6" photos="4" videos="0"><title>A</title></photoset>
  <photoset id="12" primary="502" secret="bb" server="0" farm="0" photos="2" videos="0"><title>Night/Day</title></photoset>
  <photoset id="13" primary="503" secret="cc" server="0" farm="0" photos="1" videos="0"><title>Night</title></photoset>
  <photoset id="14" primary="504" secret="dd" server="0" farm="0" photos="9" videos="0"><title>Day</title></photoset>
  <photoset id="15" primary="505" secret="ee" server="0" farm="0" photos="3" videos="0"><title>B</title></photoset>
</photosets></rsp>)";
// Three tags, in the order street, night, sea; picker rows follow this order.
constexpr char kTags[] = R"(<rsp stat="ok"><who id="1234@N01"><tags>
  <tag>street</tag><tag>night</tag><tag>sea</tag></tags></who></rsp>)";
// Two groups; the second has icon farm and server "0".
constexpr char kGroups[] = R"(<rsp stat="ok"><groups>
  <group nsid="34427469792@N01" name="Nights" iconserver="1" iconfarm="1" photos="120" />
  <group nsid="11111111@N02" name="Streets" iconserver="0" iconfarm="0" photos="7" />
</groups></rsp>)";

// REST calls go by their method, everything else by its path.
std::string keyOf(const RecordedRequest& request)
{
    // For example, /services/rest/?method=flickr.auth.getFrob is keyed "flickr.auth.getFrob",
    // while an upload is keyed "/services/upload".
    if (request.path == "/services/rest/")
        return queryValue(request.query, "method");
    return request.path;
}

class FlickrViewTest : public testing::Test {
protected:
    // The server keys requests with keyOf, so answer() and requestsFor() take method names or
    // paths alike.
    FlickrViewTest() : service(keyOf) {}

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(service.start());
        // The view's hosts are read from hosts.ini in the temporary folder, which names the local
        // server.
        setup = setupAt(configAt(folder.filePath("hosts.ini"), service.baseUrl()));
        databasePath = folder.filePath("upload.sqlite");
        // Default answers: the stored token is accepted, getFrob gives kFrob, getToken gives
        // kToken, and the approval page is a white page that sets a cookie. Tests override single
        // answers as needed.
        service.answer("flickr.auth.checkToken", xml(kAuthAnswer));
        service.answer("flickr.auth.getFrob", xml(std::string("<rsp stat=\"ok\"><frob>") + kFrob + "</frob></rsp>"));
        service.answer("flickr.auth.getToken", xml(kAuthAnswer));
        service.answer("/services/auth/",
                       Reply(200, "<html><body style='background:#fff'><h1>Allow Nimbalight?</h1></body></html>",
                             "text/html", {{"Set-Cookie", "approval=granted; Path=/"}}));
    }

    // Closes any alert left open so it cannot be taken by the next test.
    void TearDown() override { closeAllAlerts(); }

    void store(const char* key, const QString& value)
    {
        services::CredentialStore credentials(databasePath);
        // The Flickr table is created if needed before the write. The ASSERT ends only this
        // helper, but it still marks the test failed.
        credentials.checkDatabaseIsExist(services::CredentialTable::Flickr);
        ASSERT_TRUE(credentials.createOrUpdateFlickrDatabase(QString::fromLatin1(key), value));
    }
    std::optional<QString> stored(const char* key)
    {
        // A fresh store on every read returns what is in the database now. The result is empty
        // when the key is absent.
        return services::CredentialStore(databasePath).getFlickrStringFromDatabase(QString::fromLatin1(key));
    }

    std::unique_ptr<Flickr> open()
    {
        // A new view on each call reads the current database and setup, so changes made before
        // open() take effect.
        auto view = std::make_unique<Flickr>(QRect(0, 0, ShareView::kWidth, ShareView::kHeight), databasePath, setup);
        view->setIndicatorPause(std::chrono::milliseconds(20));
        view->setDelegate(&delegate);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(90, 140, 200));
        view->setPhoto(platform::Image(picture));
        // Fixes the multipart boundary before the view is shown.
        view->setBoundary(QStringLiteral("Larch_Wise_Boundary"));
        view->show();
        return view;
    }

    // Taps the row's arrow and waits for the picker to be in place.
    FlickrPickerPanel* openPicker(Flickr& view, platform::ImageButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits until the view has a picker and that picker reports isCalled. On timeout the
        // EXPECT fails and the pointer returned may be null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.controlView() && view.controlView()->isCalled(); }, kWaitMs));
        return view.controlView();
    }
    // Taps rows of the open picker, then Done, and waits for it to leave.
    void choose(Flickr& view, const std::vector<int>& rows)
    {
        FlickrPickerPanel* picker = view.controlView();
        ASSERT_NE(picker, nullptr);
        for (int row : rows)
            picker->rowAt(row)->tap();
        // QPointer turns null once the panel is deleted, so the wait below ends only when the
        // picker has gone.
        QPointer<FlickrPickerPanel> leaving(picker);
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !leaving; }, kWaitMs));
    }

    static bool privacyDrawnSelected(Flickr& view, int level)
    {
        platform::ImageButton* button = view.privacyButton(level);
        // Samples 12 pixels in from the left, halfway down the button; lightness under 128 counts
        // as drawn selected.
        return colourAt(button, QPoint(12, button->height() / 2)).lightness() < 128;
    }

    QTemporaryDir folder;
    ServiceServer service;
    ServiceViewSetup setup;
    QString databasePath;
    RecordingShareDelegate delegate;
};

TEST_F(FlickrViewTest, OpeningChecksTheStoredToken)
{
    struct Case {
        const char* name;
        bool tokenStored;
        Reply checkAnswer;
        bool loggedIn;
        bool tokenKept;
    };
    // Only a refusal deletes the stored token. A broken service (500) leaves it stored, while the
    // view still opens logged out.
    const Case cases[] = {
        {"nothing stored", false, xml(kAuthAnswer), false, false},
        {"taken", true, xml(kAuthAnswer), true, true},
        {"refused", true, xml(kRefusal), false, false},
        {"service broken", true, Reply(500, "<html>oops</html>", "text/html"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Logging out first clears any token from the previous case.
        services::CredentialStore(databasePath).logOutFlickr();
        if (c.tokenStored)
            store(services::kAuthTokenKey, kToken);
        service.answer("flickr.auth.checkToken", c.checkAnswer);
        service.server().clearRequests();
        auto view = open();
        EXPECT_EQ(view->haveAccessToken(), c.loggedIn);
        EXPECT_EQ(view->loginButton()->text(), text(c.loggedIn ? "LOG_OUT" : "LOG_IN"));
        // checkToken is asked only when a token is stored.
        EXPECT_EQ(service.requestsFor("flickr.auth.checkToken").size(), c.tokenStored ? 1u : 0u);
        EXPECT_EQ(stored(services::kAuthTokenKey).has_value(), c.tokenKept);
        if (c.loggedIn) {
            EXPECT_EQ(view->session().userId, "1234@N01");
        }
        closeAllAlerts();
    }
}

TEST_F(FlickrViewTest, TheStoredPrivacySelectsItsButton)
{
    // The stored value is one less than the level: "3" selects button 4. The upload tests store
    // "4" after level 5 and "2" after level 3.
    store(services::kFlickrPrivacyKey, QStringLiteral("3"));
    auto view = open();
    EXPECT_EQ(view->privacy().level, 4);
    for (int level = 1; level <= 5; ++level) {
        EXPECT_EQ(view->privacyButton(level)->isSelected(), level == 4) << level;
        EXPECT_EQ(privacyDrawnSelected(*view, level), level == 4) << level;
    }
    QTest::mouseClick(view->privacyButton(2), Qt::LeftButton);
    EXPECT_EQ(view->privacy().level, 2);
    EXPECT_TRUE(privacyDrawnSelected(*view, 2));
    EXPECT_FALSE(privacyDrawnSelected(*view, 4));
    // The description field starts with this text.
    EXPECT_EQ(view->descriptionField()->text(), "Created with Nimbalight for iPhone");
    testsupport::saveScreenshot(view.get(), QStringLiteral("flickr_logged_out"));
}

TEST_F(FlickrViewTest, LoggingInThroughTheApprovalPage)
{
    // The upload host apart from the page's, as the service has them.
    {
        // The upload host is written to hosts.ini separately, and sync() saves the file before a
        // new ServiceConfig reads it. The view opened next uses that config.
        QSettings hosts(folder.filePath("hosts.ini"), QSettings::IniFormat);
        hosts.setValue(services::ServiceConfig::settingsKey(services::ServiceHost::FlickrUpload),
                       QStringLiteral("http://localhost:%1").arg(service.server().port()));
        hosts.sync();
        setup.config = std::make_shared<services::ServiceConfig>(hosts);
    }
    auto view = open();
    ASSERT_FALSE(view->haveAccessToken());
    QTest::mouseClick(view->loginButton(), Qt::LeftButton);
    // The frob is already set when the click returns.
    EXPECT_EQ(view->frob(), kFrob);
    ASSERT_NE(view->webView(), nullptr);
    // The login panel is in place once it reaches (0, 0).
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->loginView()->pos() == QPoint(0, 0); }, kWaitMs));
    // Waits until the approval page has been requested and has finished loading.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !service.requestsFor("/services/auth/").empty() && !view->webView()->isLoading(); }, kWaitMs));
    const RecordedRequest page = service.requestsFor("/services/auth/").front();
    EXPECT_EQ(queryValue(page.query, "frob"), kFrob);
    EXPECT_EQ(queryValue(page.query, "perms"), "write");
    // A signature 32 characters long, the length of a hex MD5 digest.
    EXPECT_EQ(queryValue(page.query, "api_sig").size(), 32u);
    // The page is drawn (white) in the panel (dark) above its buttons.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourAt(view.get(), QPoint(160, 200)).lightness() > 200; }, kWaitMs));
    EXPECT_LT(colourAt(view.get(), QPoint(160, 20)).lightness(), 100);
    testsupport::saveScreenshot(view.get(), QStringLiteral("flickr_login_panel"));

    // Tapped before approving: the service refuses, nothing changes.
    service.answer("flickr.auth.getToken", xml(kRefusal));
    QTest::mouseClick(view->acceptLoginButton(), Qt::LeftButton);
    const ShownAlert refused = takeAlert();
    EXPECT_EQ(refused.title, text("ERROR_LOGIN_ERROR_TITLE"));
    EXPECT_EQ(refused.message, text("ERROR_LOGIN_ACCEPT_MSG"));
    EXPECT_FALSE(view->haveAccessToken());
    EXPECT_FALSE(stored(services::kAuthTokenKey));

    service.answer("flickr.auth.getToken", xml(kAuthAnswer));
    QTest::mouseClick(view->acceptLoginButton(), Qt::LeftButton);
    // The token is asked for with the same frob that the approval page was given.
    EXPECT_EQ(queryValue(service.requestsFor("flickr.auth.getToken").back().query, "frob"), kFrob);
    EXPECT_TRUE(view->haveAccessToken());
    EXPECT_EQ(view->loginButton()->text(), text("LOG_OUT"));
    EXPECT_EQ(stored(services::kAuthTokenKey), QString::fromLatin1(kToken));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->loginView()->isVisible(); }, kWaitMs));
    // (160, 450) is dark again once the login panel has gone, because the login button shows
    // there.
    EXPECT_LT(colourAt(view.get(), QPoint(160, 450)).lightness(), 140) << "the login button is back";
    testsupport::saveScreenshot(view.get(), QStringLiteral("flickr_logged_in"));

    // Logging out forgets the page's session as well as the token.
    platform::WebProfile* pages = view->webView()->profile();
    // The approval page's cookie must be present before logging out, so that its removal shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages->cookiesForHost("127.0.0.1").isEmpty(); }, kWaitMs));
    QTest::mouseClick(view->loginButton(), Qt::LeftButton);
    EXPECT_FALSE(view->haveAccessToken());
    EXPECT_FALSE(stored(services::kAuthTokenKey));
    // Logging out removes the cookies the page set for 127.0.0.1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages->cookiesForHost("127.0.0.1").isEmpty(); }, kWaitMs));
}

TEST_F(FlickrViewTest, AnEmptyListGivesItsWarningAndNoPicker)
{
    store(services::kAuthTokenKey, kToken);
    struct Case {
        const char* method;
        // A pointer to a member getter lets one loop tap each list button.
        platform::ImageButton* (Flickr::*button)() const;
        const char* answer;
        const char* message;
    };
    const Case cases[] = {
        {"flickr.photosets.getList", &Flickr::setsButton, R"(<rsp stat="ok"><photosets/></rsp>)",
         "ERROR_NO_PHOTOSET_MSG"},
        {"flickr.tags.getListUser", &Flickr::tagsButton, R"(<rsp stat="ok"><who><tags/></who></rsp>)",
         "ERROR_NO_TAG_MSG"},
        {"flickr.groups.pools.getGroups", &Flickr::groupsButton, R"(<rsp stat="ok"><groups/></rsp>)", "ERROR_NO_GROUP"},
    };
    auto view = open();
    ASSERT_TRUE(view->haveAccessToken());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        service.answer(c.method, xml(c.answer));
        QTest::mouseClick(((*view).*c.button)(), Qt::LeftButton);
        // Right after the click the view is busy and shows the loading text; the warning arrives
        // while it is busy.
        ASSERT_TRUE(view->isWorking()) << "fetched behind the progress display";
        EXPECT_EQ(view->progressDisplay()->labelText(), text("LOAD_ING"));
        const ShownAlert alert = takeAlert();
        EXPECT_EQ(alert.title, text("WARNING"));
        EXPECT_EQ(alert.message, text(c.message));
        // After the warning the view stops working, opens no picker, and has asked the list method
        // once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isWorking(); }, kWaitMs));
        EXPECT_EQ(view->controlView(), nullptr);
        EXPECT_EQ(service.requestsFor(c.method).size(), 1u);
    }
}

TEST_F(FlickrViewTest, NotLoggedInNothingIsAsked)
{
    auto view = open();
    service.server().clearRequests();
    // Without a token, send, sets and tags each show the login warning, and the server receives
    // nothing.
    for (platform::ImageButton* button : {view->sendButton(), view->setsButton(), view->tagsButton()}) {
        QTest::mouseClick(button, Qt::LeftButton);
        const ShownAlert alert = takeAlert();
        EXPECT_EQ(alert.title, text("WARNING"));
        EXPECT_EQ(alert.message, text("WARNING_LOGIN_MSG"));
    }
    EXPECT_EQ(service.server().requestCount(), 0u);
    EXPECT_FALSE(view->isWorking());
}

TEST_F(FlickrViewTest, ChoicesGoToTheUploadByIdInListOrder)
{
    store(services::kAuthTokenKey, kToken);
    service.answer("flickr.photosets.getList", xml(kSets));
    service.answer("flickr.tags.getListUser", xml(kTags));
    service.answer("flickr.groups.pools.getGroups", xml(kGroups));
    // The upload answer is delayed 1.5 seconds so that the busy state can be checked and captured
    // before it ends.
    service.answer("/services/upload", xml(R"(<rsp stat="ok"><photoid>9999</photoid></rsp>)"),
                   std::chrono::milliseconds(1500));
    service.answer("flickr.photosets.addPhoto", xml(R"(<rsp stat="ok"/>)"));
    service.answer("flickr.groups.pools.add", xml(R"(<rsp stat="ok"/>)"));
    // The cover of set A, from farm 6 and server 5 as its list entry gives.
    service.answer("/farm6/5/501_aa_s.jpg", pictureReply(Qt::red));
    auto view = open();
    ASSERT_TRUE(view->haveAccessToken());

    // Sets: B and A tapped in that order, and the set whose title holds "/".
    FlickrPickerPanel* sets = openPicker(*view, view->setsButton());
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->pos(), QPoint(0, 0));
    // Rows 4, 0 and 1 are B, A and Night/Day; the label below lists them in list order.
    sets->rowAt(4)->tap();
    sets->rowAt(0)->tap();
    sets->rowAt(1)->tap();
    auto* setPicker = dynamic_cast<FlickrThumbnailPicker*>(sets);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !setPicker->loaderAt(0)->isLoading(); }, kWaitMs));
    EXPECT_TRUE(setPicker->loaderAt(0)->isComplete());
    // Set "Night/Day" has farm and server "0", so its loader never completes.
    EXPECT_FALSE(setPicker->loaderAt(1)->isComplete()) << "farm and server \"0\"";
    testsupport::saveScreenshot(view.get(), QStringLiteral("flickr_set_picker_in_view"));
    // A point in the first row's thumbnail area of the picker shows the fetched red cover.
    EXPECT_TRUE(sameColour(colourAt(view.get(), QPoint(36, 44 + 36)), Qt::red)) << "the cover of A";
    choose(*view, {});
    EXPECT_EQ(view->setLabel(), "A/Night/Day/B");

    openPicker(*view, view->tagsButton());
    // Three rows of tag names under the search bar, nothing below them.
    const int firstRow = FlickrPickerPanel::kBarHeight + FlickrTagController::kSearchBarHeight;
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(drawsDarkIn(view.get(), QRect(14, firstRow + 72 * row + 20, 120, 32))) << row;
    EXPECT_FALSE(drawsDarkIn(view.get(), QRect(0, firstRow + 72 * 3 + 4, 320, 60)));
    testsupport::saveScreenshot(view.get(), QStringLiteral("flickr_tag_picker_in_view"));
    // Rows 2 and 0 are sea and street; the label keeps the list order, "street/sea".
    choose(*view, {2, 0});
    EXPECT_EQ(view->tagLabel(), "street/sea");

    // Cancel, and Esc, keep the label as it was, and the view open.
    for (const bool byKey : {false, true}) {
        openPicker(*view, view->groupsButton());
        QPointer<FlickrPickerPanel> leaving(view->controlView());
        view->controlView()->rowAt(0)->tap();
        if (byKey)
            QTest::keyClick(view.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(leaving->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !leaving; }, kWaitMs));
        EXPECT_EQ(view->groupLabel(), "");
        EXPECT_TRUE(delegate.reports.empty());
    }
    openPicker(*view, view->groupsButton());
    // Rows 1 and 0 are Streets and Nights; the label reads in list order.
    choose(*view, {1, 0});
    EXPECT_EQ(view->groupLabel(), "Nights/Streets");
    view->titleField()->setText(QStringLiteral("Pier"));
    // Privacy level 5 sends 0 for public, friend and family, and is stored as "4".
    QTest::mouseClick(view->privacyButton(5), Qt::LeftButton);
    EXPECT_TRUE(privacyDrawnSelected(*view, 5));
    EXPECT_FALSE(privacyDrawnSelected(*view, 1));
    testsupport::saveScreenshot(view.get(), QStringLiteral("flickr_choices"));

    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(view->isWorking());
    // While sending, the list and login buttons are disabled.
    EXPECT_FALSE(view->setsButton()->isEnabled());
    EXPECT_FALSE(view->loginButton()->isEnabled());
    EXPECT_EQ(view->progressDisplay()->labelText(), text("UPLOAD_ING"));
    // The display's dark box over the middle of the view while the answer is awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourAt(view.get(), QPoint(160, 240)).lightness() < 120; }, kWaitMs));
    testsupport::saveScreenshot(view.get(), QStringLiteral("flickr_uploading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.reports.empty(); }, kWaitMs));
    // One report, true, once the upload and every addition have succeeded.
    EXPECT_EQ(delegate.reports, std::vector<bool>{true});

    const std::vector<RecordedRequest> uploads = service.requestsFor("/services/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(multipartValue(uploads[0].body, "title"), "Pier");
    EXPECT_EQ(multipartValue(uploads[0].body, "tags"), "street/sea");
    EXPECT_EQ(multipartValue(uploads[0].body, "is_public"), "0");
    EXPECT_EQ(multipartValue(uploads[0].body, "is_friend"), "0");
    EXPECT_EQ(multipartValue(uploads[0].body, "is_family"), "0");
    // The chosen sets in list order; "Night" and "Day" were not chosen.
    std::vector<std::string> setIds;
    for (const RecordedRequest& add : service.requestsFor("flickr.photosets.addPhoto")) {
        setIds.push_back(queryValue(add.query, "photoset_id"));
        EXPECT_EQ(queryValue(add.query, "photo_id"), "9999");
    }
    // Each chosen set is added with the photo id from the upload answer, in list order, not in tap
    // order.
    EXPECT_EQ(setIds, (std::vector<std::string>{"11", "12", "15"}));
    std::vector<std::string> groupIds;
    for (const RecordedRequest& add : service.requestsFor("flickr.groups.pools.add"))
        groupIds.push_back(queryValue(add.query, "group_id"));
    EXPECT_EQ(groupIds, (std::vector<std::string>{"34427469792@N01", "11111111@N02"}));
    EXPECT_EQ(stored(services::kFlickrPrivacyKey), "4");
    EXPECT_EQ(stored(services::kAuthTokenKey), QString::fromLatin1(kToken));
}

TEST_F(FlickrViewTest, RefusalsOfTheUploadAndOfASet)
{
    struct Case {
        const char* name;
        Reply upload;
        const char* alertTitle;
        const char* alertMessage;
        bool closes;              // the upload went through
        std::size_t setAdditions; // of the two chosen sets
    };
    // When the upload succeeds but adding to the first set is refused, the second set is not tried
    // and the view still reports. When the upload itself is refused, there is no addition and no
    // report.
    const Case cases[] = {
        // The upload stands; the first set refuses, the second is not tried.
        {"set refused", xml(R"(<rsp stat="ok"><photoid>9999</photoid></rsp>)"), "ERROR", "ERROR_UPLOAD_PHOTOSET_MSG",
         true, 1},
        {"upload refused", xml(R"(<rsp stat="fail"><err code="5" msg="Filetype was not recognised"/></rsp>)"),
         "ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG", false, 0},
    };
    store(services::kAuthTokenKey, kToken);
    service.answer("flickr.photosets.getList", xml(kSets));
    service.answer("flickr.photosets.addPhoto", xml(kRefusal));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.answer("/services/upload", c.upload);
        service.server().clearRequests();
        delegate.reports.clear();
        // Privacy is reset to "0" each case, so a stored "2" can only come from that case's
        // completed upload.
        services::CredentialStore(databasePath).createOrUpdateFlickrDatabase("privacy", "0");
        auto view = open();
        openPicker(*view, view->setsButton());
        // Rows 0 and 4 are sets A and B.
        choose(*view, {0, 4});
        // Level 3 is stored as "2", and only when the upload goes through.
        QTest::mouseClick(view->privacyButton(3), Qt::LeftButton);
        QTest::mouseClick(view->sendButton(), Qt::LeftButton);
        const ShownAlert alert = takeAlert(kWaitMs);
        EXPECT_EQ(alert.title, text(c.alertTitle));
        EXPECT_EQ(alert.message, text(c.alertMessage));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isWorking(); }, kWaitMs));
        // Only a completed upload makes the view report to its delegate.
        EXPECT_EQ(delegate.reports, c.closes ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(service.requestsFor("flickr.photosets.addPhoto").size(), c.setAdditions);
        // The privacy choice is stored with a completed upload only.
        EXPECT_EQ(stored(services::kFlickrPrivacyKey), c.closes ? "2" : "0");
        if (!c.closes) {
            EXPECT_TRUE(view->sendButton()->isEnabled());
            EXPECT_EQ(view->setLabel(), "A/B") << "the fields stay for another try";
        }
    }
}

TEST_F(FlickrViewTest, NoFrobNoApprovalPage)
{
    // With getFrob failing, the login tap gives a connection alert. The login panel is hidden, the
    // frob stays empty, and the approval page is never requested.
    service.answer("flickr.auth.getFrob", Reply(500, "<html>down</html>", "text/html"));
    auto view = open();
    QTest::mouseClick(view->loginButton(), Qt::LeftButton);
    const ShownAlert alert = takeAlert();
    EXPECT_EQ(alert.title, text("ERROR_INTERNET_CONNECTION_CHECK_TITLE"));
    EXPECT_EQ(alert.message, text("ERROR_INTERNET_CONNECTION_CHECK_MSG"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->loginView()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(view->frob().empty());
    EXPECT_TRUE(service.requestsFor("/services/auth/").empty());
    EXPECT_FALSE(view->haveAccessToken());
}

TEST_F(FlickrViewTest, EscClosesTheLoginPanelAndNotTheView)
{
    auto view = open();
    QTest::mouseClick(view->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->loginView()->pos() == QPoint(0, 0); }, kWaitMs));
    // Esc closes the login panel; the delegate getting no report shows the view stayed open.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->loginView()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(delegate.reports.empty());
    EXPECT_FALSE(view->haveAccessToken());
}

TEST_F(FlickrViewTest, LoggingOutEmptiesTheLabels)
{
    store(services::kAuthTokenKey, kToken);
    service.answer("flickr.photosets.getList", xml(kSets));
    auto view = open();
    openPicker(*view, view->setsButton());
    choose(*view, {0});
    ASSERT_EQ(view->setLabel(), "A");
    service.server().clearRequests();

    // Logging out clears all three labels, the chosen set ids and the stored token without asking
    // the server anything.
    QTest::mouseClick(view->loginButton(), Qt::LeftButton);
    EXPECT_FALSE(view->haveAccessToken());
    EXPECT_EQ(view->loginButton()->text(), text("LOG_IN"));
    EXPECT_EQ(view->setLabel(), "");
    EXPECT_EQ(view->tagLabel(), "");
    EXPECT_EQ(view->groupLabel(), "");
    EXPECT_TRUE(view->chosenSetIds().empty());
    EXPECT_FALSE(stored(services::kAuthTokenKey));
    EXPECT_EQ(service.server().requestCount(), 0u);
}

} // namespace
