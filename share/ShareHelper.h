// The save and share dispatcher of the effect screen: for a command (the tag
// of a save or share button) it works out the output size from the size
// preferences and the full-size photo, asks for confirmation, renders the
// whole effect again at that size on a worker behind the progress display,
// runs the two finishing stages and delivers the picture:
// - 600: a new file in the photo album, with the metadata of the album photo
//   the document came from, then "SAVED" for 2 seconds;
// - 601: "saved.jpg" in the documents folder, attached to a new mail in the
//   desktop's mail composer (xdg-email);
// - 606: "ig.igo" in the documents folder, handed to the application this
//   desktop registers for kInstagramMimeType;
// - 602 to 605: the online services: the service view of the command, slid
//   over the effect screen with the picture; a service whose view does not
//   exist yet is "not available" (an alert says so) before anything renders.
// Every failure is an alert; nothing is reported as done that was not.
#pragma once

#include "app/AsyncTask.h"
#include "share/OutputSize.h"
#include "share/ShareView.h"
#include "ui/SaveAndShareDispatcher.h"

#include <opencv2/core.hpp>

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

struct AppData;
class MainView;

// The type of "ig.igo" files, declared by the MIME package the application
// installs (resources/mime); the application that registers for it is the
// one the picture is handed to. No image viewer claims it: it is not a
// subtype of image/jpeg, though the file is a JPEG.
inline constexpr char kInstagramMimeType[] = "application/x-instagram-exclusivegram";
// The mail's body; not translated.
inline constexpr char kMailBody[] = "Created with Nimbalight for iPhone";

// Makes the service view of a command: initWithFrame:withDatabase:.
using ShareViewCreator = std::function<ShareView*(const QRect& frame, const QString& databasePath)>;

// The service views the dispatcher can open, one row per service.
struct ServiceViewRow {
    ShareCommand command;
    ShareViewCreator create;
};
const std::vector<ServiceViewRow>& serviceViewRows();

class ShareHelper : public SaveAndShareDispatcher, public ShareViewDelegate {
public:
    // How long a service view takes to slide in or out.
    static constexpr int kShareViewSlideMs = 400;

    // initWithEffectView: — screen is the effect screen (not owned: it owns
    // the dispatcher), which the progress display, the messages and the
    // alerts cover; root holds the document.
    ShareHelper(QWidget* screen, MainView* root);
    ~ShareHelper() override;
    ShareHelper(const ShareHelper&) = delete;
    ShareHelper& operator=(const ShareHelper&) = delete;

    // onCommand: — tags 600 to 606 (ShareCommand); any other tag, and any
    // command while a render runs or a service view is open, is ignored.
    void onCommand(int tag) override;

    // A render or its delivery is in progress.
    bool isBusy() const;
    // The last full-size result, until the album has it or the next render.
    const cv::Mat& matForSave() const { return m_matForSave; }

    // sendToSNS:withImage: — opens the service view of command (602 to 605)
    // with picture (copied): created with the credential store's path, given
    // the dispatcher as delegate, the picture and the boundary
    // "Larch_Wise_Boundary", laid over the effect screen and slid in; once
    // in, it gets the keyboard when it wants it. False when the command has
    // no view, one is open already, or the view could not be made.
    bool sendToSNS(ShareCommand command, const QImage& picture);
    // The service view on screen (sliding in or out included), or null.
    ShareView* shareView() const { return m_shareView; }
    // Replaces (or, with null, restores) the creator of a command's view; a
    // test's creator points the view at local servers.
    void setServiceViewCreator(ShareCommand command, ShareViewCreator create);

    // shareView:finished: — hides the keyboard, slides the view out and
    // deletes it, whatever finished says.
    void shareViewFinished(ShareView* view, bool finished) override;

private:
    struct Render {
        cv::Mat image;
        QString error; // why nothing was rendered, for the log
    };
    static Render saveImage_mainTask(AsyncTask* task, const AppData& doc, QSize size);
    void startRender(ShareCommand command, QSize size);
    void share_postTask(ShareCommand command, Render render);

    void saveToAlbum(const QImage& picture);
    void sendMail(const QImage& picture);
    void handToInstagram(const QImage& picture);
    void launchInstagramHandler(const QString& desktopId, const QString& file);
    void showAlert(const QString& title, const QString& messageKey, const char* buttonKey = "OK");
    ShareViewCreator serviceViewCreator(ShareCommand command) const;
    // animateShareView:view: — slides in from y = 480 (ease-out) or out to
    // y = 480 (ease-in), 0.4 s.
    void animateShareView(bool show, ShareView* view);

    QPointer<QWidget> m_effectView;
    MainView* m_root;
    cv::Mat m_matForSave;
    QPointer<ShareView> m_shareView;
    std::map<ShareCommand, ShareViewCreator> m_creatorOverrides;
    // Callbacks of alerts and other programs may come after the dispatcher
    // has gone with its screen: they hold this weakly.
    std::shared_ptr<ShareHelper*> m_self;
    TaskHandle m_task; // last: goes first, waiting for a running render
};
