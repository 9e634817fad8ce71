/*
 * Wraps a QWebEngineView in a widget that reports page loads to a delegate, and keeps a profile
 * object that mirrors the engine's cookie store. WebProfile listens to the store's add and remove
 * signals and keeps its own list, with one entry per name, domain and path, so host lookups and
 * deletions work on that list without asking the engine. Each WebView builds its page on its
 * profile's engine profile and forwards the view's load signals to the delegate, tracking whether
 * a load is under way.
 */
#include "platform/WebView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace platform {

namespace {

bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    return a.hasSameIdentifier(b);
}

} // namespace

// A leading dot marks a domain cookie: ".example.com" matches "example.com" and "a.example.com"
// but not "badexample.com", because the suffix test keeps the dot. Without the dot only the exact
// host matches.
bool cookieMatchesHost(const QNetworkCookie& cookie, const QString& host)
{
    const QString wanted = host.toLower();
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.'))) {
        // A Domain= cookie goes to that domain and every host below it.
        domain.remove(0, 1);
        return wanted == domain || wanted.endsWith(QLatin1Char('.') + domain);
    }
    return wanted == domain;
}

// An empty name gives an off-the-record engine profile; a named one is forced to keep session
// cookies on disk too. Both signals are connected before loadAllCookies() so no cookie read back
// from disk is missed.
WebProfile::WebProfile(const QString& storageName, QObject* parent)
    : QObject(parent),
      m_profile(storageName.isEmpty() ? new QWebEngineProfile(this) : new QWebEngineProfile(storageName, this))
{
    if (!storageName.isEmpty())
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    QWebEngineCookieStore* store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebProfile::cookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebProfile::cookieRemoved);
    // Cookies kept on disk are reported through cookieAdded as well.
    store->loadAllCookies();
}

WebProfile::~WebProfile() = default;

WebProfile* WebProfile::serviceLogins()
{
    Q_ASSERT(QCoreApplication::instance());
    // The QPointer goes null if the profile is destroyed, so a later call makes a new one.
    static QPointer<WebProfile> profile;
    if (!profile)
        profile = new WebProfile(QStringLiteral("ServiceLogins"), QCoreApplication::instance());
    return profile;
}

QList<QNetworkCookie> WebProfile::cookiesForHost(const QString& host) const
{
    QList<QNetworkCookie> found;
    for (const QNetworkCookie& cookie : m_cookies) {
        if (cookieMatchesHost(cookie, host))
            found.append(cookie);
    }
    return found;
}

int WebProfile::deleteCookiesForHost(const QString& host)
{
    // The list is copied first because cookieRemoved edits m_cookies. Removing each cookie locally
    // at once makes cookies() drop it without waiting for the store's signal.
    const QList<QNetworkCookie> doomed = cookiesForHost(host);
    for (const QNetworkCookie& cookie : doomed) {
        m_profile->cookieStore()->deleteCookie(cookie);
        cookieRemoved(cookie);
    }
    return int(doomed.size());
}

void WebProfile::cookieAdded(const QNetworkCookie& cookie)
{
    // A cookie set again with the same name, domain and path replaces the earlier entry instead of
    // adding a second one.
    cookieRemoved(cookie);
    m_cookies.append(cookie);
}

void WebProfile::cookieRemoved(const QNetworkCookie& cookie)
{
    m_cookies.removeIf([&](const QNetworkCookie& kept) { return sameCookie(kept, cookie); });
}

WebView::WebView(WebProfile* profile, QWidget* parent)
    : QWidget(parent), m_profile(profile ? profile : WebProfile::serviceLogins()), m_view(new QWebEngineView(this))
{
    m_view->setPage(new QWebEnginePage(m_profile->engineProfile(), m_view));
    m_view->setGeometry(rect());
    connect(m_view, &QWebEngineView::loadStarted, this, &WebView::loadStarted);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebView::loadFinished);
}

WebView::~WebView()
{
    // The page goes before its view and its profile; no callback after this.
    m_delegate = nullptr;
    // Keeps a load signal emitted while the engine view is torn down from reaching loadFinished.
    disconnect(m_view, nullptr, this, nullptr);
}

void WebView::loadRequest(const QUrl& url)
{
    m_view->load(url);
}

void WebView::reload()
{
    m_view->reload();
}

void WebView::stopLoading()
{
    m_view->stop();
}

QUrl WebView::currentUrl() const
{
    return m_view->url();
}

void WebView::resizeEvent(QResizeEvent* event)
{
    m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void WebView::loadStarted()
{
    m_bLoading = true;
    if (m_delegate)
        m_delegate->webViewDidStartLoad(this);
}

void WebView::loadFinished(bool ok)
{
    // The flag is cleared before the call because the delegate may delete this view; nothing
    // touches the object after the delegate returns.
    m_bLoading = false;
    if (!m_delegate)
        return;
    if (ok)
        m_delegate->webViewDidFinishLoad(this);
    else
        m_delegate->webViewDidFailLoad(this);
}

} // namespace platform
