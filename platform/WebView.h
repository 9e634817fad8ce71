// The embedded web view of the service login pages, on Qt WebEngine, and the
// browsing profile its pages share.
//
// A WebView loads one request at a time and tells its delegate, on the main
// thread, when a page load starts, when it has finished (the address of the
// page then shown, fragment included, is currentUrl()) and when it failed
// (nothing could be shown: refused connection, unknown host, aborted). A page
// that redirects, by HTTP or by script, reports only where it ended.
//
// Every program that shows a WebView calls platform::prepareWebEngine()
// (WebEngineSetup.h) before its QApplication exists.
#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace platform {

// Cookies, cache and storage shared by the web views made with it. The
// engine reports its cookies asynchronously: cookies() holds those reported
// so far (set by a page, or read back from disk when the profile opens).
class WebProfile : public QObject {
public:
    // storageName empty: everything in memory, gone with the object;
    // otherwise kept on disk under the application's data folder in that
    // name. Must outlive every WebView made with it.
    explicit WebProfile(const QString& storageName = {}, QObject* parent = nullptr);
    ~WebProfile() override;

    // The profile of the service login pages ("ServiceLogins", kept on disk,
    // so a user stays logged in to a service's page between runs until its
    // service view logs out). Made on first use; lives as long as the
    // application object.
    static WebProfile* serviceLogins();

    QWebEngineProfile* engineProfile() const { return m_profile; }

    QList<QNetworkCookie> cookies() const { return m_cookies; }
    // The cookies a request to host would carry: host-only cookies of
    // exactly that host, and domain cookies of it or of a parent domain.
    QList<QNetworkCookie> cookiesForHost(const QString& host) const;
    // Deletes exactly those cookies (the engine drops them before it sends
    // its next request); returns how many went.
    int deleteCookiesForHost(const QString& host);

private:
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);

    QWebEngineProfile* m_profile = nullptr;
    QList<QNetworkCookie> m_cookies;
};

// Whether a cookie would go to a request for host (case-insensitive).
bool cookieMatchesHost(const QNetworkCookie& cookie, const QString& host);

class WebView;

// The web view's delegate; every call comes on the main thread, and the
// delegate may delete the web view inside it.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView* webView) = 0;
    // webView->currentUrl() is the address of the page now shown.
    virtual void webViewDidFinishLoad(WebView* webView) = 0;
    virtual void webViewDidFailLoad(WebView* webView) = 0;
};

class WebView : public QWidget {
public:
    // profile: null for WebProfile::serviceLogins().
    explicit WebView(WebProfile* profile = nullptr, QWidget* parent = nullptr);
    ~WebView() override;

    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }
    WebViewDelegate* delegate() const { return m_delegate; }

    void loadRequest(const QUrl& url);
    void reload();
    void stopLoading();
    bool isLoading() const { return m_bLoading; }
    // The address of the page shown (or being loaded), with its fragment.
    QUrl currentUrl() const;

    WebProfile* profile() const { return m_profile; }
    // The engine's own view, for grabbing and for tests.
    QWebEngineView* engineView() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadStarted();
    void loadFinished(bool ok);

    WebProfile* m_profile;
    QWebEngineView* m_view;
    WebViewDelegate* m_delegate = nullptr;
    bool m_bLoading = false;
};

} // namespace platform
