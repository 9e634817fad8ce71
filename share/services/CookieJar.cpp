/*
 * Parses and writes libcurl cookie-file lines and keeps a mutex-guarded list of cookies, where a
 * cookie is identified by its domain, path and name. The HTTP client takes curlLines() before a
 * request. Afterwards it passes that list and the engine's list to update(), which removes cookies
 * that went in but did not come back or have expired, then adds or replaces the rest. matchesHost
 * lower-cases the host, compares it with the stored domain, and allows suffix matches only for
 * domain cookies. hostOfUrl uses libcurl's URL parser to find the host that deleteCookiesForUrl
 * hands to deleteCookiesForHost.
 */
#include "share/services/CookieJar.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace services {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

std::string lowerCase(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return result;
}

bool expired(const Cookie& cookie, std::int64_t now)
{
    // An expires of 0 marks a session cookie, which never counts as expired; any other value
    // expires once it is at or before now.
    return cookie.expires != 0 && cookie.expires <= now;
}

std::int64_t secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool sameCookie(const Cookie& a, const Cookie& b)
{
    return a.domain == b.domain && a.path == b.path && a.name == b.name;
}

} // namespace

std::optional<Cookie> Cookie::fromCurlLine(std::string_view line)
{
    Cookie cookie;
    // This prefix is tested before the comment check because it begins with '#' itself.
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.empty() || line.front() == '#') {
        return std::nullopt;
    }
    std::vector<std::string_view> fields;
    // Six tab-terminated fields are split off, and the remainder is the seventh. For example,
    // "a.com\tFALSE\t/\tFALSE\t0\tn\tv" yields value "v"; an empty value is allowed, but a further
    // tab rejects the line.
    while (fields.size() < 6) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    if (line.find('\t') != std::string_view::npos)
        return std::nullopt;
    fields.push_back(line);

    std::string_view domain = fields[0];
    // The leading dot is dropped because subdomain matching is governed by the TRUE/FALSE field
    // instead.
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    if (domain.empty() || fields[5].empty())
        return std::nullopt;
    cookie.domain = lowerCase(domain);
    cookie.includeSubdomains = fields[1] == "TRUE";
    cookie.path = fields[2].empty() ? "/" : std::string(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    // The whole field must parse as an int64; trailing characters or overflow reject the line.
    const auto [end, ec] = std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), cookie.expires);
    if (ec != std::errc() || end != fields[4].data() + fields[4].size())
        return std::nullopt;
    cookie.name = fields[5];
    cookie.value = fields[6];
    return cookie;
}

std::string Cookie::toCurlLine() const
{
    std::string line;
    if (httpOnly)
        line += kHttpOnlyPrefix;
    // Domain cookies get their leading dot back, which fromCurlLine strips again, so a line
    // round-trips.
    if (includeSubdomains)
        line += '.';
    line += domain;
    line += includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += path;
    line += secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(expires);
    line += '\t';
    line += name;
    line += '\t';
    line += value;
    return line;
}

bool Cookie::matchesHost(std::string_view host) const
{
    const std::string lower = lowerCase(host);
    if (lower == domain)
        return true;
    // For domain "example.com" and host "a.example.com", start is 13 - 11 = 2, lower[1] is '.',
    // and the suffix matches. For "badexample.com", the dot check fails.
    if (!includeSubdomains || lower.size() <= domain.size())
        return false;
    const size_t start = lower.size() - domain.size();
    return lower[start - 1] == '.' && lower.compare(start, domain.size(), domain) == 0;
}

std::vector<Cookie> CookieJar::cookiesForHost(std::string_view host) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Cookie> result;
    for (const Cookie& cookie : m_cookies)
        if (cookie.matchesHost(host))
            result.push_back(cookie);
    return result;
}

std::size_t CookieJar::deleteCookiesForHost(std::string_view host)
{
    // hostOfUrl returns "" for a URL without a host, so this path deletes nothing.
    if (host.empty())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t before = m_cookies.size();
    std::erase_if(m_cookies, [&](const Cookie& cookie) { return cookie.matchesHost(host); });
    return before - m_cookies.size();
}

std::size_t CookieJar::deleteCookiesForUrl(std::string_view url)
{
    return deleteCookiesForHost(hostOfUrl(url));
}

void CookieJar::setCookie(const Cookie& cookie)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An existing entry is overwritten in place and keeps its position in the list.
    auto found = std::find_if(m_cookies.begin(), m_cookies.end(),
                              [&](const Cookie& other) { return sameCookie(other, cookie); });
    if (found != m_cookies.end())
        *found = cookie;
    else
        m_cookies.push_back(cookie);
}

void CookieJar::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cookies.clear();
}

std::vector<Cookie> CookieJar::all() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cookies;
}

std::vector<std::string> CookieJar::curlLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    lines.reserve(m_cookies.size());
    for (const Cookie& cookie : m_cookies)
        lines.push_back(cookie.toCurlLine());
    return lines;
}

void CookieJar::update(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    // libcurl lists a cookie that the server has just expired until it
    // cleans up; an expired cookie counts as one that did not come back.
    const std::int64_t now = secondsNow();
    // The engine's lines are parsed before the lock is taken, so parsing does not hold up other
    // jar users.
    std::vector<Cookie> kept;
    for (const std::string& line : after)
        if (auto cookie = Cookie::fromCurlLine(line); cookie && !expired(*cookie, now))
            kept.push_back(std::move(*cookie));

    std::lock_guard<std::mutex> lock(m_mutex);
    // Removal matches only on domain, path and name, so a cookie in before that is missing from
    // kept is erased whatever value the jar now holds for it.
    for (const std::string& line : before) {
        auto cookie = Cookie::fromCurlLine(line);
        if (!cookie)
            continue;
        const bool cameBack =
            std::any_of(kept.begin(), kept.end(), [&](const Cookie& other) { return sameCookie(other, *cookie); });
        if (!cameBack)
            std::erase_if(m_cookies, [&](const Cookie& other) { return sameCookie(other, *cookie); });
    }
    // This also drops expired jar entries that took no part in this request.
    std::erase_if(m_cookies, [&](const Cookie& cookie) { return expired(cookie, now); });
    // Added last, so the engine's values replace the jar's for every cookie that came back.
    for (Cookie& cookie : kept) {
        auto found = std::find_if(m_cookies.begin(), m_cookies.end(),
                                  [&](const Cookie& other) { return sameCookie(other, cookie); });
        if (found != m_cookies.end())
            *found = std::move(cookie);
        else
            m_cookies.push_back(std::move(cookie));
    }
}

std::shared_ptr<CookieJar> sharedCookieJar()
{
    // The function-local static is initialised once, thread-safely, and every caller shares the
    // same jar.
    static const std::shared_ptr<CookieJar> jar = std::make_shared<CookieJar>();
    return jar;
}

std::string hostOfUrl(std::string_view url)
{
    CURLU* handle = curl_url();
    if (!handle)
        return {};
    std::string result;
    const std::string text(url);
    if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            result = lowerCase(host);
            curl_free(host);
        }
    }
    curl_url_cleanup(handle);
    // IPv6 literals come back in brackets; cookies name them without.
    if (result.size() > 2 && result.front() == '[' && result.back() == ']')
        result = result.substr(1, result.size() - 2);
    return result;
}

} // namespace services
