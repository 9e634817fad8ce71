// The Picasa service view: user name, password (hidden), description, the
// album row that opens the album picker, and the two publish buttons. Every
// album list and every upload logs in again with ClientLogin (storing the
// account name and the encrypted password on success) through
// PicasaProtocol.h, behind the progress display; the view holds the fields
// and the chosen album.
#pragma once

#include "share/PicasaAlbum.h"
#include "share/ServiceViewSetup.h"
#include "share/ShareView.h"
#include "share/services/CredentialStore.h"
#include "share/services/PicasaProtocol.h"

#include <QPointer>

#include <optional>
#include <vector>

class QLineEdit;

namespace platform {
class ImageButton;
class Label;
} // namespace platform

class Picasa : public ShareView, public PicasaAlbumDelegate {
public:
    static constexpr char kBackgroundImage[] = "bgPicasa.png";
    static constexpr int kPickerSlideMs = 500;
    // The publish buttons' tags.
    static constexpr int kPublicTag = 1;
    static constexpr int kPrivateTag = 0;

    // initWithFrame:withDatabase: — fills the account fields from the store.
    Picasa(const QRect& frame, const QString& databasePath, const ServiceViewSetup& setup = {},
           QWidget* parent = nullptr);
    ~Picasa() override;

    // The description takes the keyboard; hiding also resigns the account fields.
    void showKeyboard(bool show) override;
    // uploadToPicasa:
    void sendTapped() override;
    // albumList — the album button.
    void albumList();
    // A publish button (tag 1 public, 0 private); the choice is not sent.
    void clickedPublish(int tag);

    // PicasaAlbumDelegate.
    void selectedAlbum(PicasaAlbum* picker, const QString& title, const QString& albumId) override;
    void selectedCanceled(PicasaAlbum* picker) override;

    // ---- State, for tests ----------------------------------------------------
    QLineEdit* userNameField() const { return m_userNameField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QLineEdit* descriptionField() const { return m_descriptionField; }
    QString albumLabel() const;
    const QString& selectedAlbumId() const { return m_selectedAlbum; }
    platform::ImageButton* albumButton() const { return m_albumButton; }
    platform::ImageButton* publishButton(int tag) const;
    // The album picker on screen, or null.
    PicasaAlbum* albumPicker() const { return m_albumPicker; }

protected:
    void sleepView(bool sleeping) override;
    void hudWasHidden() override;
    void mousePressEvent(QMouseEvent* event) override;
    // Esc closes the album picker on screen, else the view.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createUI();
    void getDatabase();
    // The part of checkForConnection that needs no network: the two fields.
    bool checkFields();
    services::PicasaAccount account() const;
    void showAlbumList(std::vector<services::PicasaAlbum> albums);
    void hideAlbumList();

    services::CredentialStore m_store;
    QLineEdit* m_userNameField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_descriptionField = nullptr;
    platform::Label* m_albumLabelView = nullptr;
    platform::ImageButton* m_albumButton = nullptr;
    platform::ImageButton* m_publicButton = nullptr;
    platform::ImageButton* m_privateButton = nullptr;
    QString m_selectedAlbum;

    std::optional<services::PicasaAlbumList> m_pendingList; // fetched, waiting for the display to go
    QPointer<PicasaAlbum> m_albumPicker;
};
