/*
 * Shares photos to Picasa Web Albums: it logs in with ClientLogin, lists the user's albums and
 * uploads one JPEG with its description. Both public flows, listPicasaAlbums and uploadToPicasa,
 * first run checkForConnection and then loginToPicasa. loginToPicasa sends the login form, turns
 * refusals into alerts and stores the credentials. The Auth token it returns goes into the
 * "GoogleLogin auth=" header of the next request. AlbumFeedReader reads the album feed through XML
 * events, and an upload counts as done only when its answer carries a published element. Failures
 * come back as ShareOutcome alerts that name message keys.
 */
#include "share/services/PicasaProtocol.h"

#include "share/services/CredentialStore.h"
#include "share/services/NetworkCheck.h"
#include "share/services/ServiceConfig.h"
#include "share/services/WebRequest.h"
#include "share/services/XmlEventReader.h"
#include "share/services/XmlSupport.h"

#include "platform/SystemLog.h"

#include <QString>

#include <array>
#include <utility>

namespace services {

namespace {

constexpr char kLoginPath[] = "/accounts/ClientLogin";
constexpr char kFeedPath[] = "/data/feed/api/user/default";
constexpr char kUploadPathPrefix[] = "/data/feed/api/user/default/albumid/";
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// The most of a service's answer that is logged or shown.
constexpr std::size_t kAnswerExcerpt = 2000;

// Searched in this order, each code as a substring of the whole answer, so the first code listed
// that occurs anywhere decides the key. CaptchaRequired shares the bad-password message.
constexpr std::array<std::pair<const char*, const char*>, 9> kLoginErrors{{
    {"BadAuthentication", "ERROR_LOGIN_ERROR_MSG"},
    {"NotVerified", "ERROR_NOT_VERIFIED"},
    {"TermsNotAgreed", "ERROR_TERMS_NOT_AGREED"},
    {"CaptchaRequired", "ERROR_LOGIN_ERROR_MSG"},
    {"Unknown", "ERROR_UNKNOWN"},
    {"AccountDeleted", "ERROR_ACCOUNT_DELETED"},
    {"AccountDisabled", "ERROR_ACCOUNT_DISABLED"},
    {"ServiceDisabled", "ERROR_SERVICE_DISABLED"},
    {"ServiceUnavailable", "ERROR_SERVICE_UNAVAILABLE"},
}};

std::string authorization(std::string_view auth)
{
    // Builds the header value every request after the login carries.
    return "GoogleLogin auth=" + std::string(auth);
}

ShareOutcome transportFailure(const TransportError& error)
{
    // Only the not-connected code gets the offline message; every other transport code, including
    // a time-out, reads as a failed upload.
    if (error.code == url_error::kNotConnectedToInternet)
        return ShareOutcome::alert("ERROR", "ERROR_INTERNET_CONNECTION_OFFLINE_MSG");
    return ShareOutcome::alert("ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG");
}

// At most kAnswerExcerpt bytes, cut before a UTF-8 continuation byte.
std::string excerpt(std::string_view text)
{
    // For example, if byte 2000 is the second byte of a two-byte character that starts at 1999,
    // end steps back to 1999. The excerpt then holds 1999 bytes and no split character.
    if (text.size() <= kAnswerExcerpt)
        return std::string(text);
    std::size_t end = kAnswerExcerpt;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// The login answer for the log: the values of the token lines left out.
std::string loggableLoginAnswer(std::string_view answer)
{
    std::string out;
    // Only the first kAnswerExcerpt bytes are looked at, so a longer answer is cut. Lines are
    // split at '\n', and a trailing '\r' stays in the line.
    std::string_view rest = answer.substr(0, kAnswerExcerpt);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = line.find('=');
        const std::string_view key = line.substr(0, equals);
        // The token's name stays, so the log still shows which tokens arrived. For example,
        // "Auth=xyz" is logged as "Auth=...".
        if (equals != std::string_view::npos &&
            (key == "SID" || key == "LSID" || key == "Auth" || key == "CaptchaToken"))
            out += std::string(key) + "=...";
        else
            out += std::string(line);
        if (end != std::string_view::npos)
            out += '\n';
    }
    return out;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool networkReachable(const PicasaAccount& account, HttpClient& client, const ServiceConfig& config)
{
    // A check set on the account replaces the network probe, so tests can decide reachability
    // without a request.
    return account.networkCheck ? account.networkCheck() : isNetworkReachable(client, config);
}

// The checks before any album list or upload; nothing when they pass.
std::optional<ShareOutcome> checkForConnection(const PicasaAccount& account, HttpClient& client,
                                               const ServiceConfig& config)
{
    // The checks run in this order, so the network is probed only once both the user name and the
    // password are present.
    if (account.userName.empty())
        return ShareOutcome::alert("WARNING", "ENTER_USERNAME");
    if (account.password.empty())
        return ShareOutcome::alert("WARNING", "ENTER_PASSWORD");
    if (!networkReachable(account, client, config))
        return ShareOutcome::alert("ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG");
    return std::nullopt;
}

// Reads the album feed's events into album records.
class AlbumFeedReader {
public:
    // Every start drops the text gathered so far, so a field's text is only what lies between its
    // own start and end.
    void start(const XmlEventName& name, const std::vector<XmlEventAttribute>& attributes)
    {
        m_text.clear();
        const std::string qualified = name.qualifiedName();
        // A new entry starts from an empty record, so nothing from the previous entry leaks into
        // it.
        if (qualified == "entry") {
            m_inEntry = true;
            m_current = PicasaAlbum();
            return;
        }
        // Elements outside an entry, such as the feed's own title, are ignored.
        if (!m_inEntry)
            return;
        if (qualified == "media:content" || qualified == "media:thumbnail") {
            for (const XmlEventAttribute& attribute : attributes) {
                if (attribute.name.qualifiedName() != "url")
                    continue;
                (qualified == "media:content" ? m_current.content : m_current.thumbnail) = attribute.value;
            }
        }
    }

    void characters(std::string_view text)
    {
        if (m_inEntry)
            m_text += text;
    }

    void end(const XmlEventName& name)
    {
        if (!m_inEntry)
            return;
        const std::string qualified = name.qualifiedName();
        if (qualified == "title")
            m_current.title = trimmed();
        else if (qualified == "gphoto:numphotos")
            m_current.numPhotos = trimmed();
        else if (qualified == "gphoto:id")
            m_current.id = trimmed();
        else if (qualified == "entry") {
            // An entry without a gphoto:id is dropped, since an upload cannot address it.
            if (!m_current.id.empty())
                m_albums.push_back(m_current);
            m_inEntry = false;
        }
        m_text.clear();
    }

    // Moves the list out, so a second call returns an empty list.
    std::vector<PicasaAlbum> take() { return std::move(m_albums); }

private:
    std::string trimmed() const { return std::string(trimXmlWhiteSpace(m_text)); }

    bool m_inEntry = false;
    std::string m_text;
    PicasaAlbum m_current;
    std::vector<PicasaAlbum> m_albums;
};

} // namespace

// Letters, digits, "-", ".", "_" and "*" are kept, a blank becomes "+", and every other byte
// becomes upper-case %XX. For example, "a b@c~" gives "a+b%40c%7E".
std::string picasaFormEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '*') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string clientLoginBody(std::string_view userName, std::string_view password, std::string_view source)
{
    // For example, the user "me@x" with the password "p w" gives
    // "accountType=GOOGLE&Email=me%40x&Passwd=p+w&service=lh2&source=" followed by the encoded
    // source.
    return "accountType=GOOGLE&Email=" + picasaFormEncode(userName) + "&Passwd=" + picasaFormEncode(password) +
           "&service=lh2&source=" + picasaFormEncode(source);
}

HttpRequest clientLoginRequest(const ServiceConfig& config, std::string_view userName, std::string_view password,
                               std::string_view source)
{
    HttpRequest request;
    request.method = "POST";
    request.url = config.url(ServiceHost::PicasaLogin, kLoginPath);
    request.body = clientLoginBody(userName, password, source);
    // Content-Length is taken from the finished body, so it must be set after the body.
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Content-Length", std::to_string(request.body.size())}};
    request.timeout = kRequestTimeout;
    return request;
}

std::optional<std::string> clientLoginErrorMessageKey(std::string_view answer)
{
    // An answer without "Error=" is never treated as a refusal, even when it names a code. With
    // it, "Error=BadAuthentication" gives "ERROR_LOGIN_ERROR_MSG", and an unlisted code gives
    // nothing.
    if (answer.find("Error=") == std::string_view::npos)
        return std::nullopt;
    for (const auto& [code, key] : kLoginErrors)
        if (answer.find(code) != std::string_view::npos)
            return std::string(key);
    return std::nullopt;
}

std::optional<PicasaLogin> parseClientLoginAnswer(std::string_view answer)
{
    std::optional<std::string> sid, lsid, auth;
    while (!answer.empty()) {
        const std::size_t end = answer.find('\n');
        std::string_view line = answer.substr(0, end);
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
        // Accepts both "\n" and "\r\n" line endings.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The split is at the first '=', so a value may itself contain '='. Lines without '=' are
        // skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        // A repeated key replaces its earlier value.
        if (key == "SID")
            sid = value;
        else if (key == "LSID")
            lsid = value;
        else if (key == "Auth")
            auth = value;
    }
    // All three keys must appear and Auth must be non-empty; SID or LSID may be empty.
    if (!sid || !lsid || !auth || auth->empty())
        return std::nullopt;
    return PicasaLogin{*auth, *sid, *lsid};
}

PicasaLoginResult loginToPicasa(HttpClient& client, CredentialStore& store, const ServiceConfig& config,
                                std::string_view userName, std::string_view password, std::string_view source)
{
    const HttpResponse response = client.send(clientLoginRequest(config, userName, password, source));
    // A transport failure is logged with its description and code only, never the body.
    if (response.error.failed()) {
        platform::systemLog("Error = %s code = %d", response.error.description.c_str(), response.error.code);
        return {std::nullopt, transportFailure(response.error)};
    }
    platform::systemLog("Response = %s", loggableLoginAnswer(response.body).c_str());

    // The refusal check runs first, so an answer that both names an error and carries tokens
    // counts as refused.
    if (const std::optional<std::string> key = clientLoginErrorMessageKey(response.body))
        return {std::nullopt, ShareOutcome::alert("ERROR", *key)};
    std::optional<PicasaLogin> login = parseClientLoginAnswer(response.body);
    if (!login)
        return {std::nullopt, ShareOutcome::alert("ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG")};

    // Every successful login keeps the account for the next time.
    store.checkDatabaseIsExist(CredentialTable::Picasa);
    // The user name is stored with false and the password with true as the last argument.
    store.createOrUpdatePicasaDatabase(QString::fromLatin1(kPicasaIdKey), fromUtf8(userName), false);
    store.createOrUpdatePicasaDatabase(QString::fromLatin1(kPicasaPassKey), fromUtf8(password), true);
    return {std::move(login), {}};
}

HttpRequest picasaAlbumFeedRequest(const ServiceConfig& config, std::string_view auth)
{
    HttpRequest request;
    request.method = "GET";
    request.url = config.url(ServiceHost::PicasaFeeds, kFeedPath);
    request.headers = {
        {"Authorization", authorization(auth)}, {"Content-Type", "application/atom+xml"}, {"GData-Version", "2"}};
    request.timeout = kRequestTimeout;
    return request;
}

std::vector<PicasaAlbum> parsePicasaAlbumFeed(std::string_view feed)
{
    AlbumFeedReader reader;
    XmlEventHandlers handlers;
    handlers.startElement = [&](const XmlEventName& name, const std::vector<XmlEventAttribute>& attributes) {
        reader.start(name, attributes);
    };
    handlers.characters = [&](std::string_view text) { reader.characters(text); };
    handlers.endElement = [&](const XmlEventName& name) { reader.end(name); };
    // An empty feed skips the XML reader and gives an empty list.
    if (!feed.empty())
        readXmlEvents(feed, handlers);
    return reader.take();
}

std::string picasaUploadAlbumId(std::string_view albumTitle, std::string_view albumId)
{
    // The default album is used when no album is chosen, when the drop box's title is chosen, or
    // when the id is missing.
    if (albumTitle.empty() || albumTitle == kPicasaDropBoxTitle || albumId.empty())
        return kPicasaDefaultAlbumId;
    return std::string(albumId);
}

std::string picasaEscapeXmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Only &, < and > are escaped, enough for element text; quotes need no escape outside
        // attributes.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string picasaAtomEntry(std::string_view description)
{
    // The entry names its title and kind, and only the summary depends on the caller.
    return std::string("<entry xmlns='") + kAtomNamespace + "'><title>" + kPicasaEntryTitle + "</title><summary>" +
           picasaEscapeXmlText(description) + "</summary><category scheme=\"" + kPicasaKindScheme + "\"\tterm=\"" +
           kPicasaPhotoKind + "\"/></entry>";
}

std::string picasaUploadBody(std::string_view boundary, std::string_view description, std::string_view jpeg)
{
    // Both parts open with the same boundary line, and after the JPEG the body closes with "--",
    // the boundary and "--", without a trailing line break.
    const std::string line = multipartBoundaryLine(boundary);
    std::string body;
    body.reserve(jpeg.size() + 1024);
    body += line;
    body += "Content-Type:application/atom+xml\r\n\r\n";
    body += picasaAtomEntry(description);
    body += "\r\n";
    body += line;
    body += "Content-Type:image/jpeg\r\n\r\n";
    // The JPEG's raw bytes go in unencoded, so the boundary must not occur in them.
    body += jpeg;
    body += "\r\n--";
    body += boundary;
    body += "--";
    return body;
}

HttpRequest picasaUploadRequest(const ServiceConfig& config, std::string_view auth, std::string_view albumId,
                                std::string_view boundary, std::string body)
{
    HttpRequest request;
    request.method = "POST";
    // Album ids are digits; anything else is escaped so that it stays one
    // path segment.
    std::string path = kUploadPathPrefix;
    // Unlike picasaFormEncode, "~" is kept here and "*" is escaped. For example, "a/b" gives
    // "a%2Fb", so a slash cannot add a path segment.
    for (const char ch : albumId) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            path += ch;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            path += '%';
            path += kHex[c >> 4];
            path += kHex[c & 0x0F];
        }
    }
    request.url = config.url(ServiceHost::PicasaFeeds, path);
    request.headers = {{"Authorization", authorization(auth)},
                       {"Content-Type", multipartRelatedContentType(boundary)},
                       {"Content-Length", std::to_string(body.size())},
                       {"MIME-version", "1.0"},
                       {"GData-Version", "2"}};
    request.body = std::move(body);
    request.timeout = kRequestTimeout;
    return request;
}

std::optional<std::string> picasaPublishedDate(std::string_view answer)
{
    // The literal search is only a quick rejection. A document with a prefixed or attributed
    // published element fails it and gives nothing.
    if (answer.find("<published>") == std::string_view::npos)
        return std::nullopt;
    std::string text;
    std::optional<std::string> published;
    XmlEventHandlers handlers;
    handlers.startElement = [&](const XmlEventName&, const std::vector<XmlEventAttribute>&) { text.clear(); };
    handlers.characters = [&](std::string_view piece) { text += piece; };
    handlers.endElement = [&](const XmlEventName& name) {
        // Only the first published element with non-whitespace text is kept; later ones are
        // ignored.
        if (name.qualifiedName() == "published" && !published) {
            const std::string_view value = trimXmlWhiteSpace(text);
            if (!value.empty())
                published = std::string(value);
        }
        text.clear();
    };
    readXmlEvents(answer, handlers);
    return published;
}

PicasaAlbumList listPicasaAlbums(const PicasaAccount& account, HttpClient& client, CredentialStore& store,
                                 const ServiceConfig& config)
{
    if (std::optional<ShareOutcome> refused = checkForConnection(account, client, config))
        return {std::move(*refused), {}};
    // Each album list logs in afresh; no token is kept between calls.
    PicasaLoginResult login = loginToPicasa(client, store, config, account.userName, account.password, account.source);
    if (!login.login)
        return {std::move(login.failure), {}};

    const HttpResponse response = client.send(picasaAlbumFeedRequest(config, login.login->auth));
    if (response.error.failed()) {
        platform::systemLog("Error = %s code = %d", response.error.description.c_str(), response.error.code);
        return {transportFailure(response.error), {}};
    }
    // Any answer that arrives is parsed; one without entries gives success with an empty list.
    return {ShareOutcome::success(), parsePicasaAlbumFeed(response.body)};
}

ShareOutcome uploadToPicasa(const PicasaUploadRequest& request, HttpClient& client, CredentialStore& store,
                            const ServiceConfig& config)
{
    if (std::optional<ShareOutcome> refused = checkForConnection(request.account, client, config))
        return std::move(*refused);
    // The photo is encoded before the login, so a missing photo or an empty encoding is reported
    // without a login request.
    const QByteArray jpeg = request.photo.isNull() ? QByteArray() : request.photo.jpegData(request.jpegQuality);
    if (jpeg.isEmpty())
        return ShareOutcome::alert("ERROR", "NO_PHOTO_MSG");

    PicasaLoginResult login = loginToPicasa(client, store, config, request.account.userName, request.account.password,
                                            request.account.source);
    if (!login.login)
        return std::move(login.failure);

    std::string body = picasaUploadBody(request.boundary, request.description,
                                        std::string_view(jpeg.constData(), std::size_t(jpeg.size())));
    // The album id is resolved here, so an unchosen or drop-box album goes to the default album.
    const HttpResponse response = client.send(
        picasaUploadRequest(config, login.login->auth, picasaUploadAlbumId(request.albumTitle, request.albumId),
                            request.boundary, std::move(body)));
    if (response.error.failed()) {
        platform::systemLog("Error = %s code = %d", response.error.description.c_str(), response.error.code);
        return transportFailure(response.error);
    }
    // Success rests only on a published date in the answer. Anything else, such as an error page,
    // is shown as a failed upload with its first 2000 bytes.
    if (picasaPublishedDate(response.body))
        return ShareOutcome::success();
    return ShareOutcome::alert("ERROR", "ERROR_UPLOAD_FAIL_MSG", excerpt(response.body));
}

} // namespace services
