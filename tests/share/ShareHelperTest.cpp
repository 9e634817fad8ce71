/*
 * Tests ShareHelper as it turns the loaded document into an album photo, a mail attachment, an
 * Instagram hand-off file or a service upload view. The fixture keeps all storage in a temporary
 * directory and sets both quality preferences to Small. It also replaces the program runner, so
 * every external program is recorded and answered from m_answers instead of run. A command is
 * confirmed through an alert and then rendered on a background task, which waitForTheTask waits
 * out. The tests then read the written files, the alerts, the progress displays and the recorded
 * calls; service views come from creators set per command and slide in over the screen.
 */
#include "share/ShareHelper.h"

#include "app/AppData.h"
#include "app/AsyncTask.h"
#include "app/MainView.h"
#include "app/PhotoIntake.h"
#include "platform/AlertView.h"
#include "platform/DocumentsFolder.h"
#include "platform/ExternalProgram.h"
#include "platform/ImageButton.h"
#include "platform/JpegCodec.h"
#include "platform/PhotoAlbum.h"
#include "platform/ProgressHud.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "share/FacebookGraph.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Screenshot.h"

#include <exiv2/exiv2.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A generous bound for renders and slides. Every wait polls until its condition holds and fails
// only past this limit.
constexpr int kTimeoutMs = 30000;

// One call as the replaced program runner saw it.
struct ProgramCall {
    QString program;
    QStringList arguments;
    platform::ProgramWait wait;
};

QString text(const char* key)
{
    // Expected texts come from the same string table the code under test uses, so the checks do
    // not depend on its wording.
    return platform::localizedString(QString::fromLatin1(key));
}

// A small album photo as a phone stores it: 60 x 40 pixels taken turned
// (orientation 6, so upright it is 40 x 60), with the camera named.
QString writeAlbumPhoto(const QString& path)
{
    // Each pixel's colour follows its position, with red rising 4 per column and green 6 per row,
    // so the JPEG has varied content.
    QImage pixels(60, 40, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgb(x * 4, y * 6, 128));
    // The JPEG is written first; Exiv2 then opens the file and replaces its metadata with the
    // block below.
    EXPECT_TRUE(platform::writeJpegFile(path, pixels, 90));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Lumen");
    exif["Exif.Image.Orientation"] = uint16_t(6);
    // The dimension tags give the stored size of 60 x 40, before turning.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(60);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(40);
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

// A service view that records the keyboard requests it gets; its send
// button completes an upload at once.
class ProbeServiceView : public ShareView {
public:
    ProbeServiceView(const QRect& frame, const QString& databasePath, bool wantsKeyboard)
        : ShareView(frame, databasePath, QStringLiteral("bgFlickr.png"))
    {
        // This decides whether the helper opens the keyboard once the slide ends; one test runs
        // both ways.
        setNeedInitialKeyboardOpen(wantsKeyboard);
        setIndicatorPause(std::chrono::milliseconds(10));
    }
    // Requests are recorded instead of shown, so a test sees each request and its order.
    void showKeyboard(bool show) override { keyboard.push_back(show); }
    void sendTapped() override
    {
        // The upload succeeds at once, which ends the view as a real upload would.
        uploadWithProgress([] { return services::ShareOutcome::success(); });
    }

    std::vector<bool> keyboard;
};

class ShareHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        platform::UserDefaults::setStoragePath(m_dir.filePath(QStringLiteral("defaults.ini")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("documents")));
        platform::setDocumentsFolder(m_dir.filePath(QStringLiteral("documents")));
        setAlbumFolder(m_dir.filePath(QStringLiteral("album")));
        // With both sizes set to Small, every render has a longer side of 320 unless a test sets
        // another size.
        platform::UserDefaults::setObject(QStringLiteral("SaveQuality"), QStringLiteral("Small"));
        platform::UserDefaults::setObject(QStringLiteral("UploadQuality"), QStringLiteral("Small"));
        // The previous runner is kept and put back in TearDown.
        m_oldRunner =
            platform::setProgramRunner([this](const QString& program, const QStringList& arguments,
                                              platform::ProgramWait wait, platform::ProgramFinished finished) {
                m_calls.push_back({program, arguments, wait});
                platform::ProgramOutcome outcome;
                // A program with no answer gets a default ProgramOutcome, which the Instagram
                // cases treat as a program that is not installed.
                if (const auto it = m_answers.find(program); it != m_answers.end())
                    outcome = it->second;
                // The answer comes synchronously, inside the call itself.
                finished(outcome);
            });
        m_root.show();
        // The helper draws on a 320 x 480 child of the main view, the size the geometry checks
        // assume.
        m_screen = new QWidget(&m_root);
        m_screen->setGeometry(0, 0, 320, 480);
        m_screen->show();
        // The helper is emplaced only after the screen exists, because it is given that screen
        // when constructed.
        m_helper.emplace(m_screen, &m_root);
    }
    void TearDown() override
    {
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        // The helper is destroyed before the runner and the folders it used are reset.
        m_helper.reset();
        platform::setProgramRunner(m_oldRunner);
        platform::setDocumentsFolder(QString());
        platform::UserDefaults::setStoragePath(QString());
    }

    void setAlbumFolder(const QString& folder)
    {
        platform::UserDefaults::setObject(QString::fromLatin1(platform::kPhotoAlbumFolderKey), folder);
    }

    // The document of photo (an album photo when albumPath is given), with a
    // depth map that keeps the top half sharp and blurs the rest.
    void loadDocument(const platform::Image& photo, const QString& albumPath = QString())
    {
        AppData* doc = m_root.getAppData();
        // A non-empty albumPath gives the document a file URL, as for an album photo. An empty one
        // gives no URL, as for a camera photo.
        ASSERT_TRUE(loadPhotoIntoDocument(*doc, photo, platform::Image(),
                                          albumPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(albumPath)));
        cv::Mat& depth = *doc->m_pDepthMap;
        depth.setTo(0);
        depth.rowRange(0, depth.rows / 2).setTo(255);
        doc->m_focusDepth = 255;
        doc->m_blurStrength = 0.02f;
    }
    void loadSample()
    {
        // This loads the bundled sample photo, then scales its depth image to the document's depth
        // map size with nearest-neighbour sampling, so no depth levels are blended.
        const QString folder = platform::resourceFolder() + QStringLiteral("/sample/");
        const platform::Image photo = platform::Image::fromFile(folder + QStringLiteral("sample.jpg"));
        ASSERT_FALSE(photo.isNull());
        loadDocument(photo);
        QImage depth(folder + QStringLiteral("sample-depth.png"));
        depth = depth.convertToFormat(QImage::Format_Grayscale8);
        // The cv::Mat wraps the QImage's bytes without copying, and bytesPerLine keeps the stride
        // of padded rows.
        const cv::Mat view(depth.height(), depth.width(), CV_8UC1, depth.bits(), size_t(depth.bytesPerLine()));
        AppData* doc = m_root.getAppData();
        cv::resize(view, *doc->m_pDepthMap, doc->m_pDepthMap->size(), 0, 0, cv::INTER_NEAREST);
        doc->m_focusDepth = 255;
    }

    platform::AlertView* lastAlert()
    {
        const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
        // The newest alert is the one the last command raised.
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    // Answers the confirmation of command: index 0 "NO", 1 "YES".
    void confirm(ShareCommand command, int index)
    {
        // The command raises its confirmation synchronously, so the alert is already there
        // afterwards.
        m_helper->onCommand(int(command));
        platform::AlertView* alert = lastAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->message(), text(command == ShareCommand::Album ? "SAVE_MSG" : "UPLOAD_MSG"));
        ASSERT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), text("NO"));
        EXPECT_EQ(alert->buttonTitleAtIndex(1), text("YES"));
        alert->dismissWithClickedButtonIndex(index);
    }
    void waitForTheTask()
    {
        // The wait holds until the helper is idle and no AsyncTask runs, and fails after
        // kTimeoutMs.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !m_helper->isBusy() && AsyncTask::runningTaskCount() == 0; }, kTimeoutMs));
    }
    // The display has no meta-object of its own, so findChildren would take
    // every widget for one.
    QList<platform::ProgressHud*> progressDisplays()
    {
        QList<platform::ProgressHud*> huds;
        for (QWidget* child : m_screen->findChildren<QWidget*>())
            if (auto* hud = dynamic_cast<platform::ProgressHud*>(child))
                huds << hud;
        return huds;
    }
    platform::ProgressHud* savedMessage()
    {
        // This returns null when no showing display carries the saved label.
        for (platform::ProgressHud* hud : progressDisplays())
            if (hud->labelText() == text("SAVED") && hud->isShowing())
                return hud;
        return nullptr;
    }
    // The colour just inside the corner of a display's box on a grab of the screen.
    QColor boxColour(const QImage& shot, platform::ProgressHud* hud)
    {
        // Box coordinates are in screen points, and scaling by grab size over screen size maps
        // them onto the grab. On a 640-wide grab of the 320-wide screen, a box left edge of 100
        // reads column 212.
        const QRect box = hud->boxRect();
        return shot.pixelColor(shot.width() * (box.left() + 6) / m_screen->width(),
                               shot.height() * (box.top() + 6) / m_screen->height());
    }
    QStringList albumFiles()
    {
        // Hidden files are listed too, so a leftover hidden file also fails the empty checks.
        return QDir(m_dir.filePath(QStringLiteral("album"))).entryList(QDir::Files | QDir::Hidden);
    }
    void expectAlert(const QString& title, const char* messageKey)
    {
        // The newest alert's title and message are checked, then the alert is dismissed so later
        // checks start with none.
        platform::AlertView* alert = lastAlert();
        ASSERT_NE(alert, nullptr) << messageKey;
        EXPECT_EQ(alert->title(), title);
        EXPECT_EQ(alert->message(), text(messageKey));
        alert->dismissWithClickedButtonIndex(0);
    }

    QTemporaryDir m_dir;
    // The main view owns the document, reached through getAppData, that the helper renders.
    MainView m_root{QRect(0, 0, 320, 480), nullptr};
    QWidget* m_screen = nullptr;
    // Optional, so SetUp can build the helper after the screen and TearDown can destroy it first.
    std::optional<ShareHelper> m_helper;
    platform::ProgramRunner m_oldRunner;
    std::vector<ProgramCall> m_calls;
    std::map<QString, platform::ProgramOutcome> m_answers;
};

TEST_F(ShareHelperTest, AnsweringNoRendersAndWritesNothing)
{
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));
    // Every command asks first, and NO must end it without starting a render.
    for (ShareCommand command : {ShareCommand::Album, ShareCommand::Mail, ShareCommand::Instagram}) {
        SCOPED_TRACE(int(command));
        confirm(command, 0);
        // A short wait gives a task that was wrongly started time to show.
        QTest::qWait(50);
        EXPECT_FALSE(m_helper->isBusy());
        EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
        EXPECT_TRUE(m_helper->matForSave().empty());
        EXPECT_TRUE(progressDisplays().isEmpty());
    }
    EXPECT_TRUE(albumFiles().isEmpty());
    EXPECT_TRUE(m_calls.empty());
    // Neither the mail file nor the Instagram file is written.
    EXPECT_FALSE(QFile::exists(platform::documentPath(QStringLiteral("saved.jpg"))));
    EXPECT_FALSE(QFile::exists(platform::documentPath(QStringLiteral("ig.igo"))));
}

TEST_F(ShareHelperTest, AnAlbumPhotoIsSavedAtTheNewSizeWithItsMetadataThenSaved)
{
    const QString source = writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")));
    loadDocument(platform::Image::fromFile(source), source);
    // The document takes the orientation into account, so the photo is 40 wide.
    ASSERT_EQ(m_root.getAppData()->m_orgWidth, 40); // upright
    confirm(ShareCommand::Album, 1);
    waitForTheTask();
    EXPECT_TRUE(lastAlert() == nullptr) << qPrintable(lastAlert()->message());
    // Success shows the saved display, in custom view mode.
    platform::ProgressHud* message = savedMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->hudMode(), platform::ProgressHud::HudMode::CustomView);
    QTest::qWait(300); // faded in
    const QImage shot(testsupport::saveScreenshot(m_screen, QStringLiteral("share_saved_message")));
    ASSERT_FALSE(shot.isNull());
    // The display's box is dark over the screen.
    EXPECT_LT(boxColour(shot, message).lightness(), 90);

    const QStringList files = albumFiles();
    ASSERT_EQ(files.size(), 1);
    const QString saved = m_dir.filePath(QStringLiteral("album/")) + files.first();
    // "Small": the longer side 320, portrait.
    EXPECT_EQ(platform::jpegSize(platform::readJpegBytes(saved)), QSize(213, 320));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(saved).toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Make")), exif.end());
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "Lumen");
    // The pixels are written upright, so the orientation becomes 1 and the size tags follow the
    // new size.
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 213);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"))->toLong(), 320);
    // The album has it: the full-size result is let go.
    EXPECT_TRUE(m_helper->matForSave().empty());
}

TEST_F(ShareHelperTest, ACameraPhotoIsSavedWithoutMetadata)
{
    // The same file, but taken with the camera: no album reference.
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));
    // Without an album URL the saved file carries no EXIF, but it still has the same 213-pixel
    // width.
    confirm(ShareCommand::Album, 1);
    waitForTheTask();
    ASSERT_NE(savedMessage(), nullptr);
    const QStringList files = albumFiles();
    ASSERT_EQ(files.size(), 1);
    auto image = Exiv2::ImageFactory::open(
        QFile::encodeName(m_dir.filePath(QStringLiteral("album/")) + files.first()).toStdString());
    image->readMetadata();
    EXPECT_TRUE(image->exifData().empty());
    EXPECT_EQ(image->pixelWidth(), 213);
}

TEST_F(ShareHelperTest, FailuresAreAlertsWithoutSavedAndLeaveNoFile)
{
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));

    // An album folder that cannot be made (a file stands where its parent
    // should be; permissions do not stop the tests' root user).
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The album folder would lie under a plain file, so it cannot be created and the save fails.
    setAlbumFolder(blocker.fileName() + QStringLiteral("/album"));
    confirm(ShareCommand::Album, 1);
    waitForTheTask();
    EXPECT_EQ(savedMessage(), nullptr);
    // Failure shows the error alert instead of the saved display.
    expectAlert(text("ERROR"), "SAVE_FAILED");
    // The blocking file stays empty, so nothing was written through it.
    EXPECT_EQ(QFileInfo(blocker.fileName()).size(), 0);

    // "org.jpg" gone while the program runs: nothing rendered, nothing written.
    setAlbumFolder(m_dir.filePath(QStringLiteral("album")));
    // org.jpg in the documents folder holds the full-size photo. With it removed, every command
    // ends in the unreadable-photo alert before anything is written.
    ASSERT_TRUE(QFile::remove(platform::documentPath(QStringLiteral("org.jpg"))));
    for (ShareCommand command : {ShareCommand::Album, ShareCommand::Mail, ShareCommand::Instagram}) {
        SCOPED_TRACE(int(command));
        confirm(command, 1);
        waitForTheTask();
        EXPECT_EQ(savedMessage(), nullptr);
        expectAlert(text("ERROR"), "FULL_PHOTO_UNREADABLE");
        // The full-size result stays empty after each failure.
        EXPECT_TRUE(m_helper->matForSave().empty());
    }
    EXPECT_TRUE(albumFiles().isEmpty());
    // The documents folder ends with no file at all.
    EXPECT_EQ(QDir(platform::documentsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // No mail or Instagram program was called.
    EXPECT_TRUE(m_calls.empty());
    // The screen stays usable: the next command asks again.
    m_helper->onCommand(int(ShareCommand::Album));
    ASSERT_NE(lastAlert(), nullptr);
    EXPECT_EQ(lastAlert()->message(), text("SAVE_MSG"));
}

TEST_F(ShareHelperTest, MailAttachesSavedJpgThroughXdgEmailAndReportsItsFailure)
{
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));
    const QString saved = platform::documentPath(QStringLiteral("saved.jpg"));
    // Only a program that started, exited with 0 and did not crash counts as success. Not
    // starting, exiting with 3 or crashing each raise the mail alert.
    struct Case {
        platform::ProgramOutcome outcome;
        bool fails;
    } cases[] = {
        {{true, 0, false, {}}, false},  // the composer opened with the mail
        {{false, -1, false, {}}, true}, // xdg-email not installed
        {{true, 3, false, {}}, true},   // no mail client
        {{true, -1, true, {}}, true},   // crashed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.exitCode);
        // Calls are cleared for each case, so index 0 is this case's call.
        m_calls.clear();
        m_answers[QStringLiteral("xdg-email")] = c.outcome;
        confirm(ShareCommand::Mail, 1);
        waitForTheTask();
        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_EQ(m_calls[0].program, QStringLiteral("xdg-email"));
        // The mail goes through xdg-email with UTF-8 text, a subject, a body and saved.jpg
        // attached.
        EXPECT_EQ(m_calls[0].arguments, QStringList({QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                                     QStringLiteral("Photo from Nimbalight"), QStringLiteral("--body"),
                                                     QStringLiteral("Created with Nimbalight for iPhone"),
                                                     QStringLiteral("--attach"), saved}));
        // The helper waits for xdg-email to exit, so that the outcome can decide whether to alert.
        EXPECT_EQ(m_calls[0].wait, platform::ProgramWait::ForExit);
        // "UploadQuality" "Small": the longer side 320, quality 1.0.
        EXPECT_EQ(platform::jpegSize(platform::readJpegBytes(saved)), QSize(213, 320));
        if (c.fails)
            expectAlert(QStringLiteral("e-mail"), "MAIL_FAILED");
        else
            EXPECT_EQ(lastAlert(), nullptr);
    }
}

TEST_F(ShareHelperTest, InstagramGetsIgIgoThroughTheRegisteredApplicationOrSaysThereIsNone)
{
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));
    const QString igo = platform::documentPath(QStringLiteral("ig.igo"));
    // An application registered in the user's data folder.
    const QString dataHome = m_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(dataHome + QStringLiteral("/applications"));
    // A desktop entry in a temporary XDG data home. The expected call shows its Exec line with %f
    // replaced by the file path and %i dropped.
    QFile entry(dataHome + QStringLiteral("/applications/squaregram.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Squaregram\n"
                "Exec=squaregram --share \"%f\" %i\nMimeType=application/x-instagram-exclusivegram;\n");
    entry.close();
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // Desktop entries are looked up in the temporary folder; the end of the test restores the old
    // value.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

    // The default outcome is not started, the same as a program that is not installed.
    const platform::ProgramOutcome notInstalled;
    const platform::ProgramOutcome none{true, 0, false, QByteArray()};
    // xdg-mime answers with the desktop file name of the default application.
    const platform::ProgramOutcome found{true, 0, false, QByteArray("squaregram.desktop\n")};
    const platform::ProgramOutcome gioFound{
        true, 0, false,
        QByteArray("Default application for \xe2\x80\x9c"
                   "application/x-instagram-exclusivegram"
                   "\xe2\x80\x9d: squaregram.desktop\nRegistered applications:\n\tsquaregram.desktop\n")};
    // gio lists a registered application here but no default, which must not count as a handler.
    const platform::ProgramOutcome gioNone{
        true, 0, false,
        QByteArray("No default applications for \xe2\x80\x9c"
                   "application/x-instagram-exclusivegram"
                   "\xe2\x80\x9d\nRegistered applications:\n\tsquaregram.desktop\n")};
    struct Case {
        const char* name;
        platform::ProgramOutcome xdgMime;
        platform::ProgramOutcome gio;
        bool handedOver;
    } cases[] = {
        {"xdg-mime finds it", found, notInstalled, true},
        {"xdg-mime finds none", none, found, false},
        {"gio finds it", notInstalled, gioFound, true},
        {"gio has no default", notInstalled, gioNone, false},
        {"neither is installed", notInstalled, notInstalled, false},
    };
    const platform::ProgramOutcome started{true, 0, false, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        m_answers = {{QStringLiteral("xdg-mime"), c.xdgMime},
                     {QStringLiteral("gio"), c.gio},
                     {QStringLiteral("squaregram"), started}};
        confirm(ShareCommand::Instagram, 1);
        waitForTheTask();
        // Small: 213 x 320 raised to a shorter side of 612.
        EXPECT_EQ(platform::jpegSize(platform::readJpegBytes(igo)), QSize(612, 918));
        ASSERT_FALSE(m_calls.empty());
        EXPECT_EQ(m_calls[0].program, QStringLiteral("xdg-mime"));
        EXPECT_EQ(m_calls[0].arguments, QStringList({QStringLiteral("query"), QStringLiteral("default"),
                                                     QStringLiteral("application/x-instagram-exclusivegram")}));
        if (c.handedOver) {
            EXPECT_EQ(m_calls.back().program, QStringLiteral("squaregram"));
            // The file is handed to the application from the registered desktop entry.
            EXPECT_EQ(m_calls.back().arguments, QStringList({QStringLiteral("--share"), igo}));
            // Detached, so the helper does not wait for the application.
            EXPECT_EQ(m_calls.back().wait, platform::ProgramWait::Detached);
            EXPECT_EQ(lastAlert(), nullptr);
        } else {
            // With no handler found, the application is never called and the alert says Instagram
            // is unavailable.
            EXPECT_NE(m_calls.back().program, QStringLiteral("squaregram"));
            expectAlert(text("CANT_INSTAGRAM_TITLE"), "CANT_INSTAGRAM");
        }
    }
    qputenv("XDG_DATA_HOME", oldDataHome);
}

TEST_F(ShareHelperTest, RefusalsAndServicesEndBeforeAnyRender)
{
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));
    // A very wide panorama: the shorter side 612 makes the longer one 2448.
    AppData* doc = m_root.getAppData();
    // At 4:1 the photo is refused before any confirmation or render, with a single Close button.
    doc->m_orgWidth = 4000;
    doc->m_orgHeight = 1000;
    m_helper->onCommand(int(ShareCommand::Instagram));
    platform::AlertView* alert = lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), text("IMAGE_MUST_ME_CROPPED_TO_INSTAGRAM"));
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), text("CLOSE"));
    alert->dismissWithClickedButtonIndex(0);

    // Every online service has its view: none of them ends in the "not
    // available" alert any more.
    for (ShareCommand command :
         {ShareCommand::Facebook, ShareCommand::Twitter, ShareCommand::Flickr, ShareCommand::Picasa}) {
        SCOPED_TRACE(int(command));
        // Every online service command has a row in serviceViewRows.
        const std::vector<ServiceViewRow>& rows = serviceViewRows();
        EXPECT_TRUE(
            std::any_of(rows.begin(), rows.end(), [&](const ServiceViewRow& row) { return row.command == command; }));
    }
    // The refusal started no task, called no program and wrote no ig.igo.
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_FALSE(QFile::exists(platform::documentPath(QStringLiteral("ig.igo"))));
}

TEST_F(ShareHelperTest, TheRenderShowsPreparingThenItsProgress)
{
    loadSample();
    // A working-image backdrop, so that the picture shows what the user sees.
    auto* backdrop = new QLabel(m_screen);
    backdrop->setGeometry(0, 40, 320, 240);
    backdrop->setScaledContents(true);
    backdrop->setPixmap(QPixmap::fromImage(m_root.getAppData()->m_image.pixels()));
    backdrop->show();
    // Custom 2048 makes the render long enough for its progress to be watched. The saved 2048 x
    // 1536 shows the longer side set to 2048.
    platform::UserDefaults::setObject(QStringLiteral("SaveQuality"), QStringLiteral("Custom"));
    platform::UserDefaults::setInteger(QStringLiteral("SaveCustomQuality"), 2048);
    confirm(ShareCommand::Album, 1);
    // The progress display is created during confirm, so it exists right after.
    const QList<platform::ProgressHud*> huds = progressDisplays();
    ASSERT_EQ(huds.size(), 1);
    QPointer<platform::ProgressHud> hud = huds.first();
    // The labels in the order they appear, until the bar has filled a fifth.
    QStringList labels;
    QElapsedTimer clock;
    clock.start();
    // The loop polls about every half millisecond, collecting each new label until the bar passes
    // a fifth, the display goes or the time runs out.
    while (hud && clock.elapsed() < kTimeoutMs &&
           !(hud->hudMode() == platform::ProgressHud::HudMode::Determinate && hud->progress() > 0.2f)) {
        if (!hud->labelText().isEmpty() && (labels.isEmpty() || labels.last() != hud->labelText()))
            labels << hud->labelText();
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    ASSERT_FALSE(hud.isNull());
    labels << hud->labelText();
    // A label seen twice counts once; preparing must come before saving.
    labels.removeDuplicates();
    EXPECT_EQ(labels, QStringList({text("PREPARING"), text("SAVING")}));
    const QString path = testsupport::saveScreenshot(m_screen, QStringLiteral("share_progress"));
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // The dark box of the display in the middle, over the photo.
    EXPECT_LT(boxColour(shot, hud).lightness(), 90);
    waitForTheTask();
    ASSERT_NE(savedMessage(), nullptr);
    const QStringList files = albumFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(platform::jpegSize(platform::readJpegBytes(m_dir.filePath(QStringLiteral("album/")) + files.first())),
              QSize(2048, 1536));
}

TEST_F(ShareHelperTest, AServiceViewSlidesInWithThePictureAndOutWhenFinished)
{
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));
    for (const bool wantsKeyboard : {true, false}) {
        SCOPED_TRACE(wantsKeyboard);
        QRect frame;
        QString databasePath;
        // The creator records the frame and database path the helper passes in, then builds the
        // probe view.
        m_helper->setServiceViewCreator(ShareCommand::Flickr, [&](const QRect& f, const QString& path) {
            frame = f;
            databasePath = path;
            return new ProbeServiceView(f, path, wantsKeyboard);
        });
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(qRgb(200, 40, 40));
        // sendToSNS opens the view directly with the given picture, without a render.
        ASSERT_TRUE(m_helper->sendToSNS(ShareCommand::Flickr, picture));
        auto* view = dynamic_cast<ProbeServiceView*>(m_helper->shareView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(frame, QRect(0, 0, 320, 480));
        EXPECT_EQ(databasePath, platform::documentPath(QStringLiteral("upload.sqlite")));
        EXPECT_EQ(view->delegate(), &*m_helper);
        // The view receives the fixed multipart boundary and the picture's pixels.
        EXPECT_EQ(view->boundary(), QStringLiteral("Larch_Wise_Boundary"));
        EXPECT_EQ(view->photo().size(), QSize(64, 48));
        EXPECT_EQ(view->photo().pixels().pixel(10, 10), qRgb(200, 40, 40));
        EXPECT_EQ(view->parentWidget(), m_screen);
        // The view is added just below the 480-high screen, and the slide moves it to 0.
        EXPECT_EQ(view->y(), 480) << "the slide starts below the screen";
        EXPECT_TRUE(view->keyboard.empty()) << "the keyboard waits for the end of the slide";
        EXPECT_FALSE(m_helper->sendToSNS(ShareCommand::Flickr, picture)) << "one view at a time";
        // The effect screen's shortcuts reach the dispatcher under the view.
        m_helper->onCommand(int(ShareCommand::Album));
        // No confirmation alert appears while a service view is open.
        EXPECT_EQ(lastAlert(), nullptr);

        // The keyboard is requested only once the slide reaches 0, and only when the view wants
        // it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->y() == 0 && view->keyboard.size() == size_t(wantsKeyboard); },
                                    kTimeoutMs));
        // A short wait catches any extra keyboard request.
        QTest::qWait(50);
        EXPECT_EQ(view->keyboard, wantsKeyboard ? std::vector<bool>{true} : std::vector<bool>{});

        QPointer<ShareView> open(view);
        // Cancelling hides the keyboard and starts the slide out. The view is deleted only when
        // the slide ends, and then the helper's pointer is null.
        view->cancelUpload();
        ASSERT_FALSE(open.isNull()) << "the view slides out before it goes";
        EXPECT_EQ(view->keyboard.back(), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kTimeoutMs));
        EXPECT_EQ(m_helper->shareView(), nullptr);
    }
}

TEST_F(ShareHelperTest, CommandFacebookOpensTheFacebookView)
{
    // Nothing stored: the view opens logged out without a request.
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(qRgb(40, 40, 200));
    ASSERT_TRUE(m_helper->sendToSNS(ShareCommand::Facebook, picture));
    auto* view = dynamic_cast<FacebookGraph*>(m_helper->shareView());
    ASSERT_NE(view, nullptr);
    // The Facebook view uses the same upload database file as the other services.
    EXPECT_EQ(view->databasePath(), platform::documentPath(QStringLiteral("upload.sqlite")));
    EXPECT_TRUE(view->needInitialKeyboardOpen());
    EXPECT_EQ(view->loginButton()->text(), text("LOG_IN"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->y() == 0; }, kTimeoutMs));
    QPointer<ShareView> open(view);
    view->cancelUpload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kTimeoutMs));
}

TEST_F(ShareHelperTest, AServiceCommandRendersOpensItsViewAndTheViewGoesAfterAnUpload)
{
    loadDocument(platform::Image::fromFile(writeAlbumPhoto(m_dir.filePath(QStringLiteral("photo.jpg")))));
    m_helper->setServiceViewCreator(ShareCommand::Picasa, [](const QRect& frame, const QString& path) {
        return new ProbeServiceView(frame, path, false);
    });
    // Picasa is confirmed and rendered like the album, at the Small size, and the result is handed
    // to the creator.
    confirm(ShareCommand::Picasa, 1);
    waitForTheTask();
    ShareView* view = m_helper->shareView();
    ASSERT_NE(view, nullptr);
    // "Small": the upright 40 x 60 photo's longer side becomes 320.
    EXPECT_EQ(view->photo().size(), QSize(213, 320));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->y() == 0; }, kTimeoutMs));

    QPointer<ShareView> open(view);
    // The probe's send succeeds at once, after which the view removes itself and no alert remains.
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kTimeoutMs));
    EXPECT_EQ(m_helper->shareView(), nullptr);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
}

} // namespace
