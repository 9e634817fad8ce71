/*
 * Builds the service form (description, album row, publish toggles, user name and password), fills
 * the account fields from the credential store, and runs album listing and uploads as background
 * jobs. An album listing runs on a worker inside runWithProgress, posts its result to the main
 * thread into m_pendingList, and is shown only when hudWasHidden fires. At that point the picker
 * slides in from the right and gets the albums once the slide ends. Choosing or cancelling slides
 * the picker out, deletes it and refocuses the description. m_albumPicker blocks a second picker,
 * and the album label and m_selectedAlbum carry the choice into the upload request.
 */
#include "share/Picasa.h"

#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/MainThread.h"
#include "platform/ProgressHud.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "share/services/ServiceConfig.h"
#include "ui/Localized.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPropertyAnimation>

namespace {

constexpr int kLeft = 12;
constexpr int kCaptionWidth = 92;
constexpr int kFieldLeft = kLeft + kCaptionWidth;
// On a 320-point row, fields start at 12 + 92 = 104 and are 320 − 104 − 12 = 204 wide, leaving the
// same 12-point margin on the right as on the left.
constexpr int kFieldWidth = 320 - kFieldLeft - kLeft;
constexpr int kRowHeight = 30;
// Rows 30 high stepped by 40 leave a 10-point gap between them.
constexpr int kRowStep = 40;

} // namespace

Picasa::Picasa(const QRect& frame, const QString& databasePath, const ServiceViewSetup& setup, QWidget* parent)
    : ShareView(frame, databasePath, QString::fromLatin1(kBackgroundImage), parent), m_store(databasePath)
{
    // Runs before anything else, so the client, config, network check and time-out it carries
    // replace the view's defaults before the form is built or the store is read.
    setup.applyTo(*this);
    setNeedInitialKeyboardOpen(true);
    createUI();
    // Must follow createUI, because getDatabase writes straight into the user name and password
    // fields that createUI creates.
    getDatabase();
}

Picasa::~Picasa() = default;

void Picasa::createUI()
{
    int y = kTopBarHeight + 12;
    makeFormCaption("FLICKR_DESCRIPTION", QRect(kLeft, y, kCaptionWidth, kRowHeight), this);
    m_descriptionField = makeFormField(QRect(kFieldLeft, y, kFieldWidth, kRowHeight), this);
    m_descriptionField->setText(QString::fromLatin1(services::kPicasaDefaultDescription));
    // Moves the cursor back to the start so the beginning of the default text is what shows.
    m_descriptionField->setCursorPosition(0);
    y += kRowStep;

    makeFormCaption("ADD_ALBUM", QRect(kLeft, y, kCaptionWidth, kRowHeight), this);
    // The label is 28 points narrower than the row (204 − 28 = 176), so the album title stops
    // short of the arrow drawn in the row's last 24 points.
    m_albumLabelView = new platform::Label(QString(), QRect(kFieldLeft, y, kFieldWidth - 28, kRowHeight), this);
    m_albumLabelView->setFontSize(13);
    m_albumLabelView->setTextColor(QColor(30, 80, 160));
    m_albumButton = new platform::ImageButton(this);
    m_albumButton->setImage(platform::pixmapResource(QStringLiteral("pagearrowgrey.png")),
                            platform::ImageButton::Normal);
    // The button is created after the label and covers the whole row, so it sits on top and a tap
    // anywhere on the row reaches it.
    m_albumButton->setGeometry(kFieldLeft, y, kFieldWidth, kRowHeight);
    m_albumButton->setImageEdgeInsets(QMargins(kFieldWidth - 24, 0, 0, 0));
    m_albumButton->setTouchUpInsideAction([this](platform::ImageButton*) { albumList(); });
    y += kRowStep;

    makeFormCaption("PUBLISH", QRect(kLeft, y, kCaptionWidth, kRowHeight), this);
    const QPixmap none = platform::pixmapResource(QStringLiteral("nonePublic.png"));
    const QPixmap check = platform::pixmapResource(QStringLiteral("checkPublic.png"));
    // One entry per publish button: its tag, its caption key, and the member that receives the
    // created button.
    const struct {
        int tag;
        const char* key;
        platform::ImageButton** button;
    } publish[] = {{kPublicTag, "FLICKR_PRIVACY_PUBLIC", &m_publicButton},
                   {kPrivateTag, "FLICKR_PRIVACY_PRIVATE", &m_privateButton}};
    int x = kFieldLeft;
    for (const auto& p : publish) {
        auto* button = new platform::ImageButton(this);
        button->setImage(none, platform::ImageButton::Normal);
        button->setImage(check, platform::ImageButton::Selected);
        button->setAdjustsImageWhenHighlighted(false);
        button->setGeometry(x, y, 100, kRowHeight);
        // The 100-point button keeps its image in the left 24 points; the caption starts at x + 28
        // and is 72 wide, so the pair fills exactly 100. With the 104 step, the first pair spans
        // 104–204 and the second 208–308.
        button->setImageEdgeInsets(QMargins(0, 0, 100 - 24, 0));
        const int tag = p.tag;
        button->setTouchUpInsideAction([this, tag](platform::ImageButton*) { clickedPublish(tag); });
        auto* label = new platform::Label(localized(p.key), QRect(x + 28, y, 72, kRowHeight), this);
        label->setFontSize(13);
        label->setTextColor(QColor(40, 40, 44));
        *p.button = button;
        x += 104;
    }
    // Must run after the loop has stored both buttons, since clickedPublish dereferences both of
    // them; public starts out selected.
    clickedPublish(kPublicTag);
    // The extra 16 points set the account rows apart from the publish row.
    y += kRowStep + 16;

    makeFormCaption("USERNAME", QRect(kLeft, y, kCaptionWidth, kRowHeight), this);
    m_userNameField = makeFormField(QRect(kFieldLeft, y, kFieldWidth, kRowHeight), this);
    m_userNameField->setPlaceholderText(localized("ENTER_USERNAME"));
    y += kRowStep;
    makeFormCaption("PASSWORD", QRect(kLeft, y, kCaptionWidth, kRowHeight), this);
    m_passwordField = makeFormField(QRect(kFieldLeft, y, kFieldWidth, kRowHeight), this);
    m_passwordField->setPlaceholderText(localized("ENTER_PASSWORD"));
    m_passwordField->setEchoMode(QLineEdit::Password);

    // Return in any of the three fields drops keyboard focus instead of moving to another field.
    for (QLineEdit* field : {m_descriptionField, m_userNameField, m_passwordField})
        QObject::connect(field, &QLineEdit::returnPressed, this, [this] { showKeyboard(false); });
}

void Picasa::getDatabase()
{
    // Makes sure the table exists before the two reads below.
    m_store.checkDatabaseIsExist(services::CredentialTable::Picasa);
    m_userNameField->setText(m_store.getPicasaDataFromDatabase(QString::fromLatin1(services::kPicasaIdKey), false));
    m_passwordField->setText(m_store.getPicasaDataFromDatabase(QString::fromLatin1(services::kPicasaPassKey), true));
    // Shows the start of a long stored user name.
    m_userNameField->setCursorPosition(0);
}

QString Picasa::albumLabel() const
{
    return m_albumLabelView->text();
}

platform::ImageButton* Picasa::publishButton(int tag) const
{
    // Any tag other than kPublicTag returns the private button.
    return tag == kPublicTag ? m_publicButton : m_privateButton;
}

void Picasa::clickedPublish(int tag)
{
    // Each button is set on its own, so a known tag selects exactly one and an unknown tag clears
    // both.
    m_publicButton->setSelected(tag == kPublicTag);
    m_privateButton->setSelected(tag == kPrivateTag);
}

void Picasa::showKeyboard(bool show)
{
    // Showing focuses only the description; hiding clears focus from all three fields.
    if (show) {
        m_descriptionField->setFocus();
        return;
    }
    for (QLineEdit* field : {m_descriptionField, m_userNameField, m_passwordField})
        field->clearFocus();
}

void Picasa::mousePressEvent(QMouseEvent* event)
{
    // A press outside the fields dismisses the keyboard before the base class sees the press.
    showKeyboard(false);
    ShareView::mousePressEvent(event);
}

void Picasa::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Esc is taken, and only while a picker is on screen; every other key goes to the
    // base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_albumPicker) {
        hideAlbumList();
        return;
    }
    ShareView::keyPressEvent(event);
}

void Picasa::sleepView(bool sleeping)
{
    ShareView::sleepView(sleeping);
    // While asleep, the album row and the text fields stop taking input; the base class is told
    // first.
    m_albumButton->setEnabled(!sleeping);
    for (QLineEdit* field : {m_descriptionField, m_userNameField, m_passwordField})
        field->setEnabled(!sleeping);
}

bool Picasa::checkFields()
{
    // The user name is checked first, so when both fields are empty only the user-name warning
    // appears.
    if (m_userNameField->text().isEmpty()) {
        popupAlertView(QStringLiteral("WARNING"), QStringLiteral("ENTER_USERNAME"));
        return false;
    }
    if (m_passwordField->text().isEmpty()) {
        popupAlertView(QStringLiteral("WARNING"), QStringLiteral("ENTER_PASSWORD"));
        return false;
    }
    return true;
}

services::PicasaAccount Picasa::account() const
{
    services::PicasaAccount account;
    // Converts to std::string with toStdString, which encodes UTF-8.
    account.userName = m_userNameField->text().toStdString();
    account.password = m_passwordField->text().toStdString();
    // The network check runs on the worker with the rest, not here.
    account.networkCheck = networkCheck();
    return account;
}

// ---- Album list ---------------------------------------------------------------------

void Picasa::albumList()
{
    // A busy view or an open picker returns silently; checkFields comes last so its alert appears
    // only when a listing could actually start.
    if (isWorking() || m_albumPicker || !checkFields())
        return;
    showKeyboard(false);
    // The worker may finish after the view is gone, so the main-thread hand-off checks this
    // pointer before touching the view.
    QPointer<Picasa> self(this);
    // Account, client, config and path are captured by value, so the request itself reads no
    // widget from the worker.
    runWithProgress([this, self, account = account(), client = sharedHttpClient(), config = sharedServiceConfig(),
                     path = databasePath()] {
        // If this fails, no list is posted and m_pendingList stays empty, so hudWasHidden shows
        // nothing.
        if (!attachIndicatorAndWait())
            return;
        // The worker opens its own store on the same path instead of using m_store.
        services::CredentialStore store(path);
        services::PicasaAlbumList list = services::listPicasaAlbums(account, *client, store, *config);
        // The list is only stored here; showing it waits until the progress display has gone, in
        // hudWasHidden.
        platform::performOnMainThread([self, list = std::move(list)]() mutable {
            if (self)
                self->m_pendingList = std::move(list);
        });
    });
    // The label is set after runWithProgress has created the display, and only if one exists.
    if (platform::ProgressHud* progress = progressDisplay())
        progress->setLabelText(localized("LOAD_ING"));
}

void Picasa::hudWasHidden()
{
    ShareView::hudWasHidden();
    // Nothing pending, such as after an upload, leaves only the base class's handling.
    if (!m_pendingList)
        return;
    services::PicasaAlbumList list = std::move(*m_pendingList);
    // Emptied before anything is shown, so a later hide of the display cannot show the same list
    // twice.
    m_pendingList.reset();
    // A failed listing shows its outcome and opens no picker.
    if (!list.outcome.completed) {
        popupOutcomeAlert(list.outcome);
        return;
    }
    showAlbumList(std::move(list.albums));
}

void Picasa::showAlbumList(std::vector<services::PicasaAlbum> albums)
{
    auto* picker = new PicasaAlbum(sharedHttpClient(), this);
    picker->setDelegate(this);
    m_albumPicker = picker;
    // Starts just off the right edge at x = width() and slides to 0,0.
    picker->move(width(), 0);
    picker->show();
    picker->raise();
    // The view keeps the keys, so that Esc reaches the picker.
    setFocus(Qt::OtherFocusReason);
    // Parented to the picker and deleted when stopped, so the animation never outlives either.
    auto* animation = new QPropertyAnimation(picker, "pos", picker);
    animation->setDuration(kPickerSlideMs);
    animation->setStartValue(picker->pos());
    animation->setEndValue(QPoint(0, 0));
    QPointer<PicasaAlbum> guard(picker);
    // The albums move into the finished handler, so the table is filled and thumbnails start
    // loading only once the picker is in place; if the picker is gone, nothing is set.
    QObject::connect(animation, &QPropertyAnimation::finished, picker, [guard, albums = std::move(albums)] {
        if (guard)
            guard->setData(albums);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Picasa::selectedAlbum(PicasaAlbum*, const QString& title, const QString& albumId)
{
    m_albumLabelView->setText(title);
    // The id is what the upload sends; the title stays in the label and is sent as the album
    // title.
    m_selectedAlbum = albumId;
    hideAlbumList();
}

void Picasa::selectedCanceled(PicasaAlbum*)
{
    hideAlbumList();
}

void Picasa::hideAlbumList()
{
    PicasaAlbum* picker = m_albumPicker;
    if (!picker)
        return;
    // Cleared first, so Esc or a second call returns early and a new album list may be requested
    // while this picker is still sliding out.
    m_albumPicker = nullptr;
    // With the delegate cleared, taps made during the slide-out no longer reach the view.
    picker->setDelegate(nullptr);
    auto* animation = new QPropertyAnimation(picker, "pos", picker);
    animation->setDuration(kPickerSlideMs);
    animation->setStartValue(picker->pos());
    // Slides back to x = width(), just off the right edge, where it started.
    animation->setEndValue(QPoint(width(), 0));
    QPointer<PicasaAlbum> guard(picker);
    QPointer<Picasa> self(this);
    // Deletes the picker and returns the keyboard to the description; the view and the picker are
    // each checked, since either may be gone by then.
    QObject::connect(animation, &QPropertyAnimation::finished, this, [guard, self] {
        // The picker and its list go; the next album list starts afresh.
        if (guard)
            guard->deleteLater();
        if (self)
            self->showKeyboard(true);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Upload -----------------------------------------------------------------------------

void Picasa::sendTapped()
{
    // The same guards as albumList except the picker check, so an upload may start while a picker
    // is open.
    if (isWorking() || !checkFields())
        return;
    showKeyboard(false);
    services::PicasaUploadRequest request;
    request.account = account();
    // If no album was ever chosen, both the title and the id are empty strings.
    request.albumTitle = albumLabel().toStdString();
    request.albumId = m_selectedAlbum.toStdString();
    request.description = m_descriptionField->text().toStdString();
    request.photo = photo();
    request.jpegQuality = jpegQuality();
    // An empty boundary leaves the request's own default in place.
    if (!boundary().isEmpty())
        request.boundary = boundary().toStdString();
    // The worker builds its own store, and the upload's result is returned to uploadWithProgress.
    uploadWithProgress([request = std::move(request), client = sharedHttpClient(), config = sharedServiceConfig(),
                        path = databasePath()] {
        services::CredentialStore store(path);
        return services::uploadToPicasa(request, *client, store, *config);
    });
}
