/*
 * Tests the Picasa share view against a local service that answers by request path for login,
 * album feed, thumbnails and upload. The fixture makes a temporary folder holding the hosts config
 * and credential database, answers login with a token by default, and opens a view with a photo, a
 * fixed boundary, a short indicator pause and the given account fields. The tests cover the
 * message for each login error, missing fields stopping before any request, loading the album list
 * and uploading to the chosen album, reopening the list, a refused upload, filling the fields from
 * a stored account, and the service rows that build the Flickr and Picasa views.
 */
#include "share/Picasa.h"

#include "share/Flickr.h"
#include "share/ShareHelper.h"

#include "platform/BarButton.h"
#include "platform/ImageButton.h"
#include "share/AsyncImageView.h"
#include "share/PickerRow.h"
#include "share/services/CredentialStore.h"

#include "tests/share/ServiceViewTesting.h"
#include "tests/share/ThumbnailServer.h"
#include "tests/support/Screenshot.h"

#include <QLineEdit>

namespace {

using namespace testsupport;

// Upper bound for each wait; some replies are delayed, the feed by 1.5 s in one test.
constexpr int kWaitMs = 15000;
constexpr char kLoginPath[] = "/accounts/ClientLogin";
constexpr char kFeedPath[] = "/data/feed/api/user/default";
// Line-based login reply; its Auth value is what the upload later carries in its Authorization
// header.
constexpr char kLoginAnswer[] = "SID=sid-1\nLSID=lsid-2\nAuth=token-3\n";

// Requests are grouped and answered by path alone, so every call to one path shares one answer and
// one record.
std::string keyOf(const RecordedRequest& request)
{
    return request.path;
}

class PicasaViewTest : public testing::Test {
protected:
    PicasaViewTest() : service(keyOf) {}

    // Login succeeds unless a test replaces this answer; the error test overrides it once per
    // case.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(service.start());
        // The hosts config written here holds the local server's base URL, which the view's setup
        // is built from.
        setup = setupAt(configAt(folder.filePath("hosts.ini"), service.baseUrl()));
        databasePath = folder.filePath("upload.sqlite");
        service.answer(kLoginPath, Reply(200, kLoginAnswer));
    }

    // Closing any alerts left open keeps one test's dialogs out of the next.
    void TearDown() override { closeAllAlerts(); }

    // A null QString leaves a field untouched so a stored account can fill it, while an empty
    // string sets it empty for the missing-field checks.
    std::unique_ptr<Picasa> open(const QString& user = QStringLiteral("someone@example.com"),
                                 const QString& password = QStringLiteral("p+ss word"))
    {
        auto view = std::make_unique<Picasa>(QRect(0, 0, ShareView::kWidth, ShareView::kHeight), databasePath, setup);
        // Shortens the indicator pause to 20 ms so the waits below stay brief.
        view->setIndicatorPause(std::chrono::milliseconds(20));
        view->setDelegate(&delegate);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 120, 60));
        view->setPhoto(platform::Image(picture));
        view->setBoundary(QStringLiteral("Larch_Wise_Boundary"));
        if (!user.isNull())
            view->userNameField()->setText(user);
        if (!password.isNull())
            view->passwordField()->setText(password);
        view->show();
        return view;
    }

    // Builds an Atom feed of four albums matching the picker test: Summer and Winter share
    // /shared.jpg, Spring has /own.jpg, Autumn points at a non-image, each with an id and photo
    // count.
    std::string feed() const
    {
        const std::string base = service.baseUrl();
        auto entry = [&](const char* title, const char* id, const char* count, const std::string& thumbnail) {
            return std::string("<entry><title>") + title + "</title><gphoto:id>" + id +
                   "</gphoto:id><gphoto:numphotos>" + count + "</gphoto:numphotos><media:group><media:content url='" +
                   base + "/content.jpg'/>" + "<media:thumbnail url='" + base + thumbnail + "'/></media:group></entry>";
        };
        return "<?xml version='1.0' encoding='UTF-8'?><feed xmlns='http://www.w3.org/2005/Atom'"
               " xmlns:gphoto='http://schemas.google.com/photos/2007' xmlns:media='http://search.yahoo.com/mrss/'>" +
               entry("Summer", "5001", "12", "/shared.jpg") + entry("Winter", "5002", "3", "/shared.jpg") +
               entry("Spring", "5003", "7", "/own.jpg") + entry("Autumn", "5004", "1", "/broken.jpg") + "</feed>";
    }

    QTemporaryDir folder;
    ServiceServer service;
    ServiceViewSetup setup;
    QString databasePath;
    RecordingShareDelegate delegate;
};

// Each case answers login with 403 and its body, clicks the album button and expects that case's
// alert.
TEST_F(PicasaViewTest, EveryClientLoginErrorHasItsMessage)
{
    struct Case {
        const char* answer;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {"Error=BadAuthentication\n", "ERROR", "ERROR_LOGIN_ERROR_MSG"},
        {"Error=NotVerified\n", "ERROR", "ERROR_NOT_VERIFIED"},
        {"Error=TermsNotAgreed\n", "ERROR", "ERROR_TERMS_NOT_AGREED"},
        {"Error=CaptchaRequired\nCaptchaToken=x\n", "ERROR", "ERROR_LOGIN_ERROR_MSG"},
        {"Error=Unknown\n", "ERROR", "ERROR_UNKNOWN"},
        {"Error=AccountDeleted\n", "ERROR", "ERROR_ACCOUNT_DELETED"},
        {"Error=AccountDisabled\n", "ERROR", "ERROR_ACCOUNT_DISABLED"},
        {"Error=ServiceDisabled\n", "ERROR", "ERROR_SERVICE_DISABLED"},
        {"Error=ServiceUnavailable\n", "ERROR", "ERROR_SERVICE_UNAVAILABLE"},
        // The first listed code found decides.
        {"Error=NotVerified\nInfo=AccountDisabled\n", "ERROR", "ERROR_NOT_VERIFIED"},
    };
    auto view = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        service.answer(kLoginPath, Reply(403, c.answer));
        QTest::mouseClick(view->albumButton(), Qt::LeftButton);
        ASSERT_TRUE(view->isWorking());
        const ShownAlert alert = takeAlert();
        EXPECT_EQ(alert.title, text(c.title));
        EXPECT_EQ(alert.message, text(c.message));
        // Once the alert is shown the work ends with no picker, so a refused login never opens the
        // album list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isWorking(); }, kWaitMs));
        EXPECT_EQ(view->albumPicker(), nullptr);
    }
    // No feed request at all proves every error stopped the flow at login.
    EXPECT_TRUE(service.requestsFor(kFeedPath).empty());
    EXPECT_TRUE(services::CredentialStore(databasePath).getPicasaDataFromDatabase("id", false).isEmpty())
        << "a refused login stores nothing";
}

// Each empty field must give its warning on both the album and send buttons without starting work.
TEST_F(PicasaViewTest, MissingAccountFieldsStopBeforeAnyRequest)
{
    struct Case {
        QString user;
        QString password;
        const char* message;
    };
    const Case cases[] = {{"", "secret", "ENTER_USERNAME"}, {"someone@example.com", "", "ENTER_PASSWORD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto view = open(c.user, c.password);
        for (platform::ImageButton* button : {view->albumButton(), view->sendButton()}) {
            QTest::mouseClick(button, Qt::LeftButton);
            const ShownAlert alert = takeAlert();
            EXPECT_EQ(alert.title, text("WARNING"));
            EXPECT_EQ(alert.message, text(c.message));
            EXPECT_FALSE(view->isWorking());
        }
    }
    EXPECT_EQ(service.server().requestCount(), 0u);
}

// Main path: the feed is delayed, thumbnails load per row, the login is stored, Winter is chosen,
// and the upload goes to that album's path with the login token.
TEST_F(PicasaViewTest, AlbumsSharingAThumbnailThenUploadToTheChosenOne)
{
    // The 1.5 s delay keeps the progress display up long enough for the loading checks and
    // screenshot.
    service.answer(kFeedPath, Reply(200, feed(), "application/atom+xml"), std::chrono::milliseconds(1500));
    service.answer("/shared.jpg", pictureReply(Qt::red));
    service.answer("/own.jpg", pictureReply(Qt::green));
    service.answer("/broken.jpg", Reply(200, "not a picture", "image/jpeg"));
    service.answer("/data/feed/api/user/default/albumid/5002",
                   Reply(201,
                         "<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom'>"
                         "<published>2011-03-15T12:00:00.000Z</published></entry>",
                         "application/atom+xml"));
    auto view = open();
    // The public button drawn chosen (its dark dot), the private one not.
    for (const auto& [tag, chosen] : {std::pair{Picasa::kPublicTag, true}, std::pair{Picasa::kPrivateTag, false}}) {
        platform::ImageButton* button = view->publishButton(tag);
        // x 12 at half height samples the button's dot; lightness below 128 counts as dark, and
        // only the public button should pass.
        EXPECT_EQ(colourAt(button, QPoint(12, button->height() / 2)).lightness() < 128, chosen) << tag;
    }
    testsupport::saveScreenshot(view.get(), QStringLiteral("picasa_view"));

    QTest::mouseClick(view->albumButton(), Qt::LeftButton);
    ASSERT_TRUE(view->isWorking());
    EXPECT_EQ(view->progressDisplay()->labelText(), text("LOAD_ING"));
    EXPECT_FALSE(view->albumButton()->isEnabled());
    // The display's dark box while the feed is awaited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourAt(view.get(), QPoint(160, 240)).lightness() < 120; }, kWaitMs));
    testsupport::saveScreenshot(view.get(), QStringLiteral("picasa_loading"));
    // A loader at index 3 means all four rows exist before their loading is awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->albumPicker() && view->albumPicker()->loaderAt(3); }, kWaitMs));
    PicasaAlbum* picker = view->albumPicker();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 4; ++i) {
                if (picker->loaderAt(i)->isLoading())
                    return false;
            }
            return true;
        },
        kWaitMs));
    EXPECT_EQ(service.requestsFor("/shared.jpg").size(), 2u);
    const QColor expected[] = {Qt::red, Qt::red, Qt::green};
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(picker->loaderAt(row)->isComplete()) << row;
        // Rows are taken to start at y 44 and lie 72 px apart; for row 1 the sample is at y 44 +
        // 72 + 36 = 152.
        EXPECT_TRUE(sameColour(colourAt(view.get(), QPoint(36, 44 + 72 * row + 36)), expected[row])) << row;
    }
    EXPECT_FALSE(picker->loaderAt(3)->isComplete()) << "not a picture: the placeholder stays";
    EXPECT_GT(colourAt(view.get(), QPoint(36, 44 + 72 * 3 + 20)).lightness(), 180);
    testsupport::saveScreenshot(view.get(), QStringLiteral("picasa_album_picker_in_view"));

    // The login stored the account, the password encrypted.
    services::CredentialStore credentials(databasePath);
    EXPECT_EQ(credentials.getPicasaDataFromDatabase("id", false), "someone@example.com");
    EXPECT_EQ(credentials.getPicasaDataFromDatabase("pass", true), "p+ss word");

    // QPointer turns null when the picker is deleted, which is how the wait below sees it leave
    // after the tap.
    QPointer<PicasaAlbum> leaving(picker);
    dynamic_cast<PickerRow*>(picker->tableView()->cellForRowAtIndexPath(0, 1))->tap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leaving; }, kWaitMs));
    EXPECT_EQ(view->albumLabel(), "Winter");
    EXPECT_EQ(view->selectedAlbumId(), "5002");
    EXPECT_TRUE(view->descriptionField()->hasFocus()) << "the keyboard is back";
    // The picker has gone and the album's title is drawn in its row.
    const QRect albumRow(104, view->albumButton()->y(), 150, view->albumButton()->height());
    EXPECT_TRUE(drawsDarkIn(view.get(), albumRow, 160));
    testsupport::saveScreenshot(view.get(), QStringLiteral("picasa_album_chosen"));

    view->descriptionField()->setText(QStringLiteral("Fish & chips"));
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(view->isWorking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.reports.empty(); }, kWaitMs));
    // A single true report means the delegate heard once that the upload succeeded.
    EXPECT_EQ(delegate.reports, std::vector<bool>{true});
    const std::vector<RecordedRequest> uploads = service.requestsFor("/data/feed/api/user/default/albumid/5002");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].header("Authorization"), "GoogleLogin auth=token-3");
    // The description must reach the summary element XML-escaped, with its ampersand as an entity.
    EXPECT_NE(uploads[0].body.find("<summary>Fish &amp; chips</summary>"), std::string::npos);
    // Two logins: one before the feed request and one before the upload.
    EXPECT_EQ(service.requestsFor(kLoginPath).size(), 2u) << "every operation logs in again";
}

// Opens the list twice, closed first by its button and then by Esc; each time it has exactly four
// rows, so a second load does not append to the first.
TEST_F(PicasaViewTest, ClosedAndOpenedAgainTheListShowsEachAlbumOnce)
{
    service.answer(kFeedPath, Reply(200, feed(), "application/atom+xml"));
    auto view = open();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(view->albumButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->albumPicker() && view->albumPicker()->loaderAt(0); }, kWaitMs));
        QPointer<PicasaAlbum> picker(view->albumPicker());
        EXPECT_EQ(picker->albums().size(), 4u);
        EXPECT_NE(picker->tableView()->cellForRowAtIndexPath(0, 3), nullptr);
        // No cell at index 4 confirms there is no fifth row.
        EXPECT_EQ(picker->tableView()->cellForRowAtIndexPath(0, 4), nullptr);
        // Closed by its button, then by Esc, which leaves the view open.
        if (round == 0)
            QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
        else
            QTest::keyClick(view.get(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !picker; }, kWaitMs));
        EXPECT_EQ(view->albumLabel(), "") << "closing chooses nothing";
        EXPECT_TRUE(delegate.reports.empty());
    }
}

// With no album chosen the upload goes to the default album path; the 400 body is shown in the
// error alert and the send button stays enabled.
TEST_F(PicasaViewTest, AnUploadTheServiceRefusesShowsItsWords)
{
    service.answer("/data/feed/api/user/default/albumid/default", Reply(400, "Photo too large"));
    auto view = open();
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    const ShownAlert alert = takeAlert();
    EXPECT_EQ(alert.title, text("ERROR"));
    EXPECT_TRUE(alert.message.contains("Photo too large")) << alert.message.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isWorking(); }, kWaitMs));
    EXPECT_TRUE(delegate.reports.empty()) << "the view stays open";
    EXPECT_TRUE(view->sendButton()->isEnabled());
}

TEST_F(PicasaViewTest, OpensWithTheStoredAccount)
{
    // Stores the account first, with the password flagged for encryption, then opens with null
    // fields so the view fills them from the store.
    services::CredentialStore credentials(databasePath);
    credentials.checkDatabaseIsExist(services::CredentialTable::Picasa);
    ASSERT_TRUE(credentials.createOrUpdatePicasaDatabase("id", "me@example.com", false));
    ASSERT_TRUE(credentials.createOrUpdatePicasaDatabase("pass", "s3cret", true));
    auto view = open(QString(), QString());
    EXPECT_EQ(view->userNameField()->text(), "me@example.com");
    EXPECT_EQ(view->passwordField()->text(), "s3cret");
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(view->needInitialKeyboardOpen());
    // Public starts selected, and choosing private clears it, so the two buttons act as a pair.
    EXPECT_TRUE(view->publishButton(Picasa::kPublicTag)->isSelected());
    QTest::mouseClick(view->publishButton(Picasa::kPrivateTag), Qt::LeftButton);
    EXPECT_TRUE(view->publishButton(Picasa::kPrivateTag)->isSelected());
    EXPECT_FALSE(view->publishButton(Picasa::kPublicTag)->isSelected());
}

TEST(ServiceViewRowsTest, FlickrAndPicasaOpenTheirViews)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A fresh store holds no token: nothing is asked of the network.
    const QString store = folder.filePath("upload.sqlite");
    // Builds the view from the first row whose command matches, passing the store path; with no
    // match it returns null and the checks below fail.
    auto viewOf = [&](ShareCommand command) -> std::unique_ptr<ShareView> {
        for (const ServiceViewRow& row : serviceViewRows()) {
            if (row.command == command)
                return std::unique_ptr<ShareView>(row.create(QRect(0, 0, 320, 480), store));
        }
        return nullptr;
    };
    const std::unique_ptr<ShareView> flickr = viewOf(ShareCommand::Flickr);
    EXPECT_NE(dynamic_cast<Flickr*>(flickr.get()), nullptr);
    const std::unique_ptr<ShareView> picasa = viewOf(ShareCommand::Picasa);
    EXPECT_NE(dynamic_cast<Picasa*>(picasa.get()), nullptr);
    EXPECT_EQ(picasa->databasePath(), store);
}

} // namespace
