/*
 * Runs the login dialog as a translucent panel parented to the top-level window, holding a title
 * bar, a close button, a web view and a spinner. show() lays the panel over the window, lets m_pop
 * grow its scale through a PopEffect, and starts loading the login page. Each finished page's
 * address is parsed, and finish() reports a token or a cancellation to the delegate at most once,
 * guarded by m_bFinished. dismiss() hides and deletes the panel, either at once or after m_fade
 * has taken its opacity to 0. The PopEffect exists only while the scale or the opacity differs
 * from 1.
 */
#include "share/FacebookGraphDialog.h"

#include "platform/ActivityIndicator.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "share/services/FacebookGraphProtocol.h"

#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

// Draws the panel scaled about its centre and faded, for the pop-in and the
// fade-out; the dialog drops it at rest so that the page draws directly.
class FacebookGraphDialog::PopEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    // Stores both values and schedules a repaint, which draw() then uses.
    void set(double scale, double opacity)
    {
        m_scale = scale;
        m_opacity = opacity;
        update();
    }
    double scale() const { return m_scale; }
    double opacity() const { return m_opacity; }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        // The dialog as rendered into a pixmap; offset receives the pixmap's top-left in the
        // dialog's logical coordinates.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF box(offset, pixmap.deviceIndependentSize());
        painter->save();
        // Multiplies rather than replaces, so any opacity already on the painter still applies.
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving to the centre, scaling and moving back keeps the centre fixed: in a box 0 to 200
        // wide with scale 0.5, x = 0 maps to (0 - 100) * 0.5 + 100 = 50.
        painter->translate(box.center());
        painter->scale(m_scale, m_scale);
        painter->translate(-box.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_scale = 1.0;
    double m_opacity = 1.0;
};

namespace {

const QColor kFrameColour(60, 60, 60, 200);
const QColor kTitleColour(109, 132, 180); // the service's blue
constexpr int kIconSide = 20;
constexpr int kCloseSide = 24;

} // namespace

FacebookGraphDialog::FacebookGraphDialog(const services::ServiceConfig& config, bool fullPermission,
                                         platform::WebProfile* profile)
    : m_config(config), m_bFullPermission(fullPermission)
{
    m_loginPageUrl =
        QUrl(QString::fromStdString(services::facebookLoginPageUrl(m_config, m_bFullPermission)), QUrl::StrictMode);
    // Lets the rounded corners painted in paintEvent show the window beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    // Stays hidden until show(window) parents and places it.
    hide();

    m_iconView = new QLabel(this);
    m_iconView->setPixmap(platform::pixmapResource(QStringLiteral("fbicon.png")));
    m_iconView->setScaledContents(true);

    m_titleLabel = new QLabel(QString::fromLatin1(kTitle), this);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(14); // points of the screen are logical pixels
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(titlePalette);

    m_closeButton = new platform::ImageButton(this);
    m_closeButton->setImage(platform::pixmapResource(QStringLiteral("contentClearButton.png")),
                            platform::ImageButton::Normal);
    QFont closeFont = m_closeButton->font();
    closeFont.setPixelSize(12);
    closeFont.setBold(true);
    m_closeButton->setFont(closeFont);
    // The close button goes through cancel() and so through finish(false), like Esc.
    m_closeButton->setTouchUpInsideAction([this](platform::ImageButton*) { cancel(); });

    m_webView = new platform::WebView(profile, this);
    m_webView->setDelegate(this);

    m_spinner = new platform::ActivityIndicator(this);

    m_pop.setDuration(kPopMs);
    m_pop.setStartValue(0.001);
    // Key steps are fractions of kPopMs: 200 / 500 = 0.4 reaches 1.1, 350 / 500 = 0.7 drops to
    // 0.9, and the end settles at 1.0.
    m_pop.setKeyValueAt(200.0 / kPopMs, 1.1);
    m_pop.setKeyValueAt(350.0 / kPopMs, 0.9);
    m_pop.setEndValue(1.0);
    connect(&m_pop, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setEffect(value.toDouble(), 1.0); });
    // A pop-in that ends normally returns to exactly 1.0, which drops the effect; during a
    // dismissal the fade owns the effect instead.
    connect(&m_pop, &QVariantAnimation::finished, this, [this] {
        if (!m_bDismissing)
            setEffect(1.0, 1.0);
    });

    m_fade.setDuration(kFadeMs);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    // The fade holds the scale at 1 and only lowers the opacity.
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setEffect(1.0, value.toDouble()); });
}

FacebookGraphDialog::~FacebookGraphDialog()
{
    // The web view stops reporting to this dialog before its members go.
    m_webView->setDelegate(nullptr);
}

void FacebookGraphDialog::show(QWidget* window)
{
    Q_ASSERT(window);
    // Any widget of the window may be passed; the panel always covers the whole top-level window.
    // For an 800x600 window it sits at (10, 10) and is 780x580.
    window = window->window();
    setParent(window);
    setGeometry(window->rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin));
    layoutContent();
    // Set before show, so the first frame is already drawn at the near-zero scale.
    setEffect(0.001, 1.0);
    raise();
    QWidget::show();
    m_pop.start();
    // The page starts loading while the pop-in is still running.
    dialogWillAppear();
}

void FacebookGraphDialog::dialogWillAppear()
{
    m_webView->loadRequest(m_loginPageUrl);
}

void FacebookGraphDialog::dismiss(bool animated, std::function<void()> done)
{
    // A second dismiss is ignored, so only the first done ever runs.
    if (m_bDismissing)
        return;
    m_bDismissing = true;
    // Marks the dialog finished, so a page finishing after this sends nothing to the delegate.
    m_bFinished = true;
    m_pop.stop();
    m_webView->stopLoading();
    auto finishDismiss = [this, done = std::move(done)] {
        // done may destroy the dialog; the guard keeps deleteLater from being called on a dead
        // object.
        QPointer<FacebookGraphDialog> self(this);
        hide();
        if (done)
            done();
        if (self)
            self->deleteLater();
    };
    if (!animated) {
        finishDismiss();
        return;
    }
    // When animated, the hide, done and delete wait until the fade reaches opacity 0.
    connect(&m_fade, &QVariantAnimation::finished, this, finishDismiss);
    m_fade.start();
}

void FacebookGraphDialog::cancel()
{
    finish(false, {});
}

double FacebookGraphDialog::scale() const
{
    // Without an effect the panel is drawn at rest.
    return m_effect ? m_effect->scale() : 1.0;
}

double FacebookGraphDialog::opacity() const
{
    return m_effect ? m_effect->opacity() : 1.0;
}

void FacebookGraphDialog::setEffect(double scale, double opacity)
{
    // An exact comparison: show, the pop-in's end and the fade's start pass exactly 1.0. The fade
    // ends at opacity 0, so the effect stays until the panel is hidden.
    if (scale == 1.0 && opacity == 1.0) {
        // At rest the page draws on its own: no effect between it and the
        // screen.
        if (m_effect) {
            setGraphicsEffect(nullptr); // deletes it
            m_effect = nullptr;
        }
        return;
    }
    if (!m_effect) {
        m_effect = new PopEffect(this);
        setGraphicsEffect(m_effect);
    }
    m_effect->set(scale, opacity);
}

void FacebookGraphDialog::finish(bool succeeded, const QString& token)
{
    // The first report wins: a token arriving after a cancel, or a second redirect, sends nothing.
    if (m_bFinished)
        return;
    m_bFinished = true;
    if (succeeded)
        setEnabled(false); // no more touches: the token is on its way
    // Without a delegate the dialog is still marked finished and will never report.
    if (!m_delegate)
        return;
    if (succeeded)
        m_delegate->dialogDidSucceed(this, token);
    else
        m_delegate->dialogDidCancel(this);
}

void FacebookGraphDialog::layoutContent()
{
    const QRect inner = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    const QRect title(inner.topLeft(), QSize(inner.width(), kTitleHeight));
    // The icon is centred in the 30-high bar: (30 - 20) / 2 = 5 below its top.
    m_iconView->setGeometry(title.left() + 6, title.top() + (kTitleHeight - kIconSide) / 2, kIconSide, kIconSide);
    // The title starts 32 in from the left. For a 760-wide inner area it is 760 - 40 - 24 = 696
    // wide, which leaves room for the close button.
    m_titleLabel->setGeometry(title.left() + 6 + kIconSide + 6, title.top(), title.width() - 2 * kIconSide - 24,
                              kTitleHeight);
    m_closeButton->setGeometry(title.right() - kCloseSide - 3, title.top() + (kTitleHeight - kCloseSide) / 2,
                               kCloseSide, kCloseSide);
    // With the inner top at 10, the title's bottom row is 39, so the page runs from 40 to the
    // inner bottom.
    const QRect page(inner.left(), title.bottom() + 1, inner.width(), inner.bottom() - title.bottom());
    m_webView->setGeometry(page);
    platform::centerView(m_spinner, page.center().x() + 0.5, page.center().y() + 0.5);
    // Kept above the web view so that it stays visible over the page.
    m_spinner->raise();
}

void FacebookGraphDialog::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Esc closes the dialog; Esc with modifiers goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FacebookGraphDialog::resizeEvent(QResizeEvent*)
{
    layoutContent();
}

void FacebookGraphDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // Everything outside the rounded rectangle stays transparent because of
    // WA_TranslucentBackground.
    panel.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(panel, kFrameColour);
    const QRect inner = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    painter.fillRect(QRect(inner.topLeft(), QSize(inner.width(), kTitleHeight)), kTitleColour);
    painter.fillRect(QRect(inner.left(), inner.top() + kTitleHeight, inner.width(), inner.height() - kTitleHeight),
                     Qt::white);
}

void FacebookGraphDialog::webViewDidStartLoad(platform::WebView*)
{
    // Once finished, further page loads show no spinner.
    if (!m_bFinished)
        m_spinner->startAnimating();
}

void FacebookGraphDialog::webViewDidFinishLoad(platform::WebView* webView)
{
    m_spinner->stopAnimating();
    const std::string address = webView->currentUrl().toString(QUrl::FullyEncoded).toStdString();
    // A Pending result leaves the dialog waiting for the next page.
    const services::FacebookRedirect redirect = services::parseFacebookRedirect(address, m_config);
    switch (redirect.kind) {
    case services::FacebookRedirect::Kind::Pending: break;
    case services::FacebookRedirect::Kind::Token: finish(true, QString::fromStdString(redirect.token)); break;
    case services::FacebookRedirect::Kind::Cancelled: finish(false, {}); break;
    }
}

void FacebookGraphDialog::webViewDidFailLoad(platform::WebView*)
{
    // Nothing is decided by a page that did not load; the spinner only stops
    // so that it does not turn over the error page for ever.
    m_spinner->stopAnimating();
}
