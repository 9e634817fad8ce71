/*
 * Builds the tweet form (caption, counter, host row, user name and password fields) and an
 * off-screen host-chooser panel, fills the fields from the credential store, and posts through the
 * progress worker. The host label's text is the one host value: setHost and controllViewWillAppear
 * write it, setLimitText and sendTapped read it. setLimitText stores whether the counter allows
 * sending in m_bCounterAllowsSend, which sleepView and sendTapped consult. The panel's x position,
 * 0 on screen and kWidth off, is driven by one reused animation.
 */
#include "share/Twitter.h"

#include "platform/BarButton.h"
#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/NavigationController.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "share/services/CredentialStore.h"
#include "share/services/ImageHostUpload.h"
#include "ui/Localized.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>

namespace {

// Layout in points, top to bottom: caption from 75 to 185, counter at 189, host row at 215, user
// name at 260 and password at 300, each field 30 high after a 90-wide label.
constexpr int kMargin = 10;
constexpr int kCaptionTop = 75;
constexpr int kCaptionHeight = 110;
constexpr int kHostRowTop = 215;
constexpr int kUserNameTop = 260;
constexpr int kPasswordTop = 300;
constexpr int kFieldLabelWidth = 90;
constexpr int kFieldHeight = 30;

// The hosts a tweet can go to; anything else the store or the chooser
// gives (nothing, a retired host, an unknown name) reads as "twitpic", so
// that the counter's reserve is the one of the host the photo goes to.
QString knownHost(const QString& name)
{
    // An index outside 0 to kRowCount-1, such as a retired host at 3 to 5, yields the twitpic
    // name; any other name is returned unchanged.
    const int index = services::imageHostIndexForName(name.toStdString());
    if (index < 0 || index >= ThirdPartyController::kRowCount)
        return QString::fromLatin1(services::kTwitpicName);
    return name;
}

QLineEdit* makeField(const char* placeholderKey, int top, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    // Fields run from the label column to the right margin: kWidth minus 20 minus 90 wide.
    field->setGeometry(kMargin + kFieldLabelWidth, top, ShareView::kWidth - 2 * kMargin - kFieldLabelWidth,
                       kFieldHeight);
    field->setPlaceholderText(localized(placeholderKey));
    field->setClearButtonEnabled(true);
    // Return leaves the field, as on the phone.
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
    return field;
}

} // namespace

Twitter::Twitter(const QRect& frame, const QString& databasePath, QWidget* parent)
    : ShareView(frame, databasePath, QStringLiteral("bgtwitter.png"), parent)
{
    setNeedInitialKeyboardOpen(true);
    // Widgets must exist before the loaders fill them, and the counter is computed last so it sees
    // both the stored host and the caption.
    createUI();
    getTwitterFromDatabase();
    getSocialDataFromDatabase();
    setLimitText();
}

Twitter::~Twitter()
{
    // The controller is a child that QWidget deletes after this class's delegate base is gone, so
    // the pointer is cleared first.
    m_thirdPartyController->setDelegate(nullptr);
}

void Twitter::createUI()
{
    addTextField();

    m_clearButton = new platform::ImageButton(this);
    m_clearButton->setImage(platform::pixmapResource(QStringLiteral("contentClearButton.png")),
                            platform::ImageButton::Normal);
    // The 24-point clear button sits inside the caption's bottom-right corner, at x kWidth minus
    // 38 and y 157.
    m_clearButton->setGeometry(kWidth - kMargin - 28, kCaptionTop + kCaptionHeight - 28, 24, 24);
    m_clearButton->setTouchUpInsideAction([this](platform::ImageButton*) { deleteCaption(); });

    // The chooser's panel waits one screen width to the right.
    m_thirdPartyView = new QWidget(this);
    m_thirdPartyView->setGeometry(kWidth, 0, kWidth, kHeight);
    m_thirdPartyView->setAutoFillBackground(true);
    QPalette palette = m_thirdPartyView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_thirdPartyView->setPalette(palette);
    m_thirdPartyNavigationBar = new platform::NavigationBar(m_thirdPartyView);
    m_thirdPartyNavigationBar->setGeometry(0, 0, kWidth, platform::NavigationBar::kHeight);
    auto* cancel = new platform::BarButton(localized("CANCEL"), platform::BarButton::Style::Bordered);
    cancel->setAction([this] { clickedCancelThirdParty(); });
    m_thirdPartyNavigationBar->setItems(localized("CHOOSE_POST"), cancel, nullptr);
    m_thirdPartyController = new ThirdPartyController(m_thirdPartyView);
    m_thirdPartyController->setGeometry(0, platform::NavigationBar::kHeight, kWidth,
                                        kHeight - platform::NavigationBar::kHeight);
    m_thirdPartyController->setDelegate(this);
    m_thirdPartyView->hide();
}

void Twitter::addTextField()
{
    m_captionView = new QPlainTextEdit(this);
    m_captionView->setGeometry(kMargin, kCaptionTop, kWidth - 2 * kMargin, kCaptionHeight);
    QFont font = m_captionView->font();
    font.setPointSize(12);
    font.setBold(true);
    m_captionView->setFont(font);
    QPalette palette = m_captionView->palette();
    palette.setColor(QPalette::Text, Qt::darkGray);
    m_captionView->setPalette(palette);
    m_captionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_captionView->setPlainText(QString::fromUtf8(services::kTwitterDefaultCaption));
    // Every edit recomputes the counter and the send button.
    connect(m_captionView, &QPlainTextEdit::textChanged, this, [this] { setLimitText(); });

    m_textLimitLabel =
        new platform::Label(QString(), QRect(kWidth - kMargin - 60, kCaptionTop + kCaptionHeight + 4, 60, 20), this);
    m_textLimitLabel->setFontSize(14, true);
    m_textLimitLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* hostTitle =
        new platform::Label(localized("THIRDPARTY_TITLE"), QRect(kMargin, kHostRowTop, 130, kFieldHeight), this);
    hostTitle->setFontSize(13, true);
    m_thirdPartyLabel = new platform::Label(QString::fromLatin1(services::kTwitpicName),
                                            QRect(kMargin + 135, kHostRowTop, 130, kFieldHeight), this);
    m_thirdPartyLabel->setFontSize(13);
    m_setsButton = new platform::ImageButton(this);
    m_setsButton->setImage(platform::pixmapResource(QStringLiteral("pagearrowgrey.png")),
                           platform::ImageButton::Normal);
    m_setsButton->setGeometry(kWidth - kMargin - 30, kHostRowTop, 30, kFieldHeight);
    m_setsButton->setTouchUpInsideAction([this](platform::ImageButton*) { addThirdPartyView(); });
    fadeWhenDisabled(m_setsButton);

    auto* userNameLabel =
        new platform::Label(localized("USERNAME"), QRect(kMargin, kUserNameTop, kFieldLabelWidth, kFieldHeight), this);
    userNameLabel->setFontSize(13, true);
    m_userName = makeField("ENTER_USERNAME", kUserNameTop, this);
    m_userName->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);

    auto* passwordLabel =
        new platform::Label(localized("PASSWORD"), QRect(kMargin, kPasswordTop, kFieldLabelWidth, kFieldHeight), this);
    passwordLabel->setFontSize(13, true);
    m_password = makeField("ENTER_PASSWORD", kPasswordTop, this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
}

void Twitter::getTwitterFromDatabase()
{
    services::CredentialStore store(databasePath());
    const std::optional<services::TwitterLogin> login = store.getTwitterFromDatabase();
    // Only whether a login was stored is recorded; with none, both fields are emptied.
    m_bHaveAcessToken = login.has_value();
    if (!login) {
        m_userName->clear();
        m_password->clear();
        return;
    }
    m_userName->setText(login->userName);
    m_password->setText(login->password);
}

void Twitter::getSocialDataFromDatabase()
{
    services::CredentialStore store(databasePath());
    // The raw stored value is kept in m_selectedThirdParty, while the label and the chooser get
    // the normalised host, so a retired or missing host shows and marks twitpic.
    m_selectedThirdParty = store.getSocialDataFromDatabase().value_or(QString());
    setHost(knownHost(m_selectedThirdParty));
}

void Twitter::setHost(const QString& host)
{
    // The counter and the upload both read the host from this label.
    m_thirdPartyLabel->setText(host);
    m_thirdPartyController->setSocial(host);
}

void Twitter::setLimitText()
{
    // The counter is given the host so it can reserve room for that host's photo address.
    const services::TweetCounter counter =
        services::tweetCounter(m_captionView->toPlainText().toStdString(), m_thirdPartyLabel->text().toStdString());
    m_textLimitLabel->setText(QString::number(counter.remaining));
    switch (counter.colour) {
    case services::TweetCounter::Colour::LightGrey: m_textLimitLabel->setTextColor(Qt::lightGray); break;
    case services::TweetCounter::Colour::Orange: m_textLimitLabel->setTextColor(QColor(255, 128, 0)); break;
    case services::TweetCounter::Colour::Red: m_textLimitLabel->setTextColor(Qt::red); break;
    }
    m_bCounterAllowsSend = counter.sendEnabled;
    // During an upload the button is left as it is; sleepView applies the stored flag afterwards.
    if (!isWorking())
        sendButton()->setEnabled(m_bCounterAllowsSend);
}

void Twitter::deleteCaption()
{
    m_captionView->clear();
    setLimitText();
}

void Twitter::showKeyboard(bool show)
{
    if (show) {
        m_captionView->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* field :
         {static_cast<QWidget*>(m_captionView), static_cast<QWidget*>(m_userName), static_cast<QWidget*>(m_password)})
        field->clearFocus();
}

void Twitter::sleepView(bool sleeping)
{
    ShareView::sleepView(sleeping);
    // While asleep, the chooser cannot be opened.
    m_setsButton->setEnabled(!sleeping);
    // The counter still decides whether a tweet fits.
    if (!sleeping)
        sendButton()->setEnabled(m_bCounterAllowsSend);
}

void Twitter::sendTapped()
{
    // A tap during an upload, or with a caption the counter rejects, does nothing.
    if (isWorking() || !m_bCounterAllowsSend)
        return;
    if (m_userName->text().isEmpty()) {
        // The user name is checked before the password, so only the first empty field is reported.
        popupAlertView(QStringLiteral("ERROR"), QStringLiteral("ENTER_USERNAME"));
        return;
    }
    if (m_password->text().isEmpty()) {
        popupAlertView(QStringLiteral("ERROR"), QStringLiteral("ENTER_PASSWORD"));
        return;
    }
    // setCaption: — the worker gets copies, taken here on the main thread.
    services::TwitterPostRequest request;
    request.userName = m_userName->text().toStdString();
    request.password = m_password->text().toStdString();
    request.caption = m_captionView->toPlainText().toStdString();
    request.imageHost = m_thirdPartyLabel->text().toStdString();
    request.photo = photo();
    request.jpegQuality = jpegQuality();
    request.boundary = boundary().toStdString();
    request.networkCheck = networkCheck();
    request.keys = m_keys;
    request.clock = m_clock;
    // The lambda captures everything by value and opens its own credential store on the worker, so
    // the worker never touches the widgets.
    uploadWithProgress([request = std::move(request), client = sharedHttpClient(), config = sharedServiceConfig(),
                        path = databasePath()] {
        services::CredentialStore store(path);
        return services::postToTwitter(request, *client, store, *config);
    });
}

void Twitter::addThirdPartyView()
{
    // The chooser stays closed while an upload runs.
    if (isWorking())
        return;
    showKeyboard(false);
    // The view keeps the keys, so that Esc reaches the chooser.
    setFocus(Qt::OtherFocusReason);
    slideThirdPartyView(true);
}

void Twitter::keyPressEvent(QKeyEvent* event)
{
    // An x below kWidth means the panel is at least partly on screen, including while it slides
    // in.
    if (event->key() == Qt::Key_Escape && m_thirdPartyView->isVisible() && m_thirdPartyView->x() < kWidth) {
        clickedCancelThirdParty();
        return;
    }
    ShareView::keyPressEvent(event);
}

void Twitter::controllViewWillAppear()
{
    // The controller has already marked the row and reloaded before calling this.
    slideThirdPartyView(false);
    m_captionView->setFocus(Qt::OtherFocusReason);
    // The chosen name is normalised as at load time, and the counter is recomputed because the
    // reserved room depends on the host.
    m_thirdPartyLabel->setText(knownHost(m_thirdPartyController->getSocialString()));
    setLimitText();
}

void Twitter::clickedCancelThirdParty()
{
    // Rebuilds the rows from the controller's current index before the panel leaves.
    m_thirdPartyController->refreshData();
    slideThirdPartyView(false);
    m_captionView->setFocus(Qt::OtherFocusReason);
}

void Twitter::slideThirdPartyView(bool in)
{
    // Stopping a running slide lets the new one start where the panel is; a slide-out stopped at x
    // 150 slides back in from 150.
    if (m_panelSlide)
        m_panelSlide->stop();
    else
        m_panelSlide = new QPropertyAnimation(m_thirdPartyView, "pos", this);
    // Drops the hide-on-finish handler of an earlier slide-out, which would otherwise hide the
    // panel at the end of this slide-in.
    m_panelSlide->disconnect(this);
    m_panelSlide->setDuration(kPanelSlideMs);
    m_panelSlide->setEasingCurve(QEasingCurve::InOutQuad);
    m_panelSlide->setStartValue(m_thirdPartyView->pos());
    m_panelSlide->setEndValue(QPoint(in ? 0 : kWidth, 0));
    if (in) {
        // The panel is shown and raised before moving in so it is drawn over the form; going out,
        // it is hidden only once the slide finishes.
        m_thirdPartyView->show();
        m_thirdPartyView->raise();
    } else {
        connect(m_panelSlide, &QPropertyAnimation::finished, this, [this] { m_thirdPartyView->hide(); });
    }
    m_panelSlide->start();
}
