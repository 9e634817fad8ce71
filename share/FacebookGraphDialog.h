// The Facebook login dialog: the service's login page in an embedded web
// view, in a panel laid over the window.
//
// show() sizes the panel to the window less 10 points on every side, lays
// out the title bar (icon "fbicon.png", "Connect to Facebook" in white bold
// 14, the close button "contentClearButton.png") and under it the web view
// with a spinner centred on it, pops the panel in (scale 0.001 to 1.1 in
// 0.2 s, to 0.9 in 0.15 s, to 1.0 in 0.15 s) and loads the login page.
//
// Every finished page's address goes through parseFacebookRedirect: a token
// ("access_token=" up to the first "&" or the end, percent-unescaped) makes
// the dialog stop taking input and send dialogDidSucceed with it; a refusal
// ("error_reason=") sends dialogDidCancel, as does the close button. A page
// that fails to load is left as it is (the user closes the dialog). After the
// first of those messages the dialog sends nothing more. Its owner answers
// with dismiss(), which fades the panel out in 0.3 s and deletes it.
#pragma once

#include "platform/WebView.h"
#include "share/services/ServiceConfig.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QGraphicsEffect;

namespace platform {
class ActivityIndicator;
class ImageButton;
} // namespace platform
class FacebookGraphDialog;

class FacebookGraphDialogDelegate {
public:
    virtual ~FacebookGraphDialogDelegate() = default;
    // dialogDidSucceed:withData: — the login page handed back token.
    virtual void dialogDidSucceed(FacebookGraphDialog* dialog, const QString& token) = 0;
    // dialogDidCancel: — refused, or closed by the user.
    virtual void dialogDidCancel(FacebookGraphDialog* dialog) = 0;
};

class FacebookGraphDialog : public QWidget, private platform::WebViewDelegate {
public:
    static constexpr int kWindowMargin = 10; // between the window's edges and the panel
    static constexpr int kBorder = 10;       // the panel's grey frame around title and page
    static constexpr int kTitleHeight = 30;
    static constexpr int kCornerRadius = 10;
    static constexpr int kPopMs = 500;  // 0.2 + 0.15 + 0.15 s
    static constexpr int kFadeMs = 300; // dismiss
    static constexpr char kTitle[] = "Connect to Facebook";

    // The page comes from config's hosts; fullPermission adds "user_photos"
    // to the scope. profile: null for the service login profile.
    FacebookGraphDialog(const services::ServiceConfig& config, bool fullPermission = false,
                        platform::WebProfile* profile = nullptr);
    ~FacebookGraphDialog() override;

    void setDelegate(FacebookGraphDialogDelegate* delegate) { m_delegate = delegate; }

    // Lays the dialog over window (its top-level) and pops it in.
    void show(QWidget* window);
    // Fades out, runs done (may be empty) and deletes the dialog.
    void dismiss(bool animated, std::function<void()> done = {});
    // The close button's action.
    void cancel();

    QUrl loginPageUrl() const { return m_loginPageUrl; }
    platform::WebView* webView() const { return m_webView; }
    platform::ActivityIndicator* spinner() const { return m_spinner; }
    platform::ImageButton* closeButton() const { return m_closeButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    // The pop-in, for a look at a moment of it (setCurrentTime) in tests;
    // its value is the panel's scale.
    QVariantAnimation& popAnimation() { return m_pop; }
    // The panel's scale and opacity as drawn now.
    double scale() const;
    double opacity() const;

protected:
    // Esc is the close button (and goes no further: the view below stays).
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PopEffect;

    // dialogWillAppear: loads the login page.
    void dialogWillAppear();
    void layoutContent();
    void setEffect(double scale, double opacity);
    void finish(bool succeeded, const QString& token);

    // WebViewDelegate
    void webViewDidStartLoad(platform::WebView* webView) override;
    void webViewDidFinishLoad(platform::WebView* webView) override;
    void webViewDidFailLoad(platform::WebView* webView) override;

    const services::ServiceConfig m_config;
    QUrl m_loginPageUrl;
    FacebookGraphDialogDelegate* m_delegate = nullptr;
    platform::WebView* m_webView = nullptr;
    platform::ActivityIndicator* m_spinner = nullptr;
    QLabel* m_iconView = nullptr;
    QLabel* m_titleLabel = nullptr;
    platform::ImageButton* m_closeButton = nullptr;
    PopEffect* m_effect = nullptr; // only while popping in or fading out
    QVariantAnimation m_pop;
    QVariantAnimation m_fade;
    bool m_bFullPermission;
    bool m_bFinished = false;
    bool m_bDismissing = false;
};
