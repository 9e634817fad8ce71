/*
 * Posts a photo to Twitter in two steps: the photo goes to an image host, then a status with the
 * host's photo address goes to Twitter under an xAuth access token. The request builders sign each
 * call with HMAC-SHA1 OAuth, using nonces and timestamps from the request's clock, and the answer
 * readers turn Twitter's replies into TweetOutcome codes, which shareOutcomeForTweet maps to the
 * view's alerts. postToTwitter checks the preconditions, encodes the JPEG and hands both to a
 * TweetRun, whose order of login and upload depends on the host. Only a completed run writes the
 * credentials and the chosen host to the credential store.
 */
#include "share/services/TwitterProtocol.h"

#include "share/services/CredentialStore.h"
#include "share/services/NetworkCheck.h"
#include "share/services/ServiceConfig.h"
#include "share/services/XmlQuery.h"

#include "platform/SystemLog.h"

#include <QString>

namespace services {

namespace {

constexpr char kAccessTokenPath[] = "/oauth/access_token";
constexpr char kStatusUpdatePath[] = "/statuses/update.xml";
constexpr char kFormContentType[] = "application/x-www-form-urlencoded";
constexpr auto kRequestTimeout = std::chrono::seconds(30);
// The limit tweetCounter counts down from.
constexpr int kTweetLength = 140;

// Both Twitter calls go through here: a form POST that skips the local cache and sends no cookies,
// so stored session state cannot change what Twitter sees.
HttpRequest oauthPost(std::string url, std::string authorization)
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", kFormContentType}, {"Authorization", std::move(authorization)}};
    request.timeout = kRequestTimeout;
    request.ignoreLocalCache = true;
    request.sendNoCookies = true;
    return request;
}

// The outcome of a request that did not get through.
TweetOutcome transportOutcome(const TransportError& error)
{
    // Only the not-connected code becomes Offline; every other transport error is Failed.
    return error.code == url_error::kNotConnectedToInternet ? TweetOutcome::Offline : TweetOutcome::Failed;
}

ShareOutcome loginError()
{
    return ShareOutcome::alert("ERROR_LOGIN_ERROR_TITLE", "ERROR_LOGIN_ERROR_MSG");
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// Signs all eight parameters with the consumer secret and an empty token secret, since no token
// exists yet. The Authorization header carries only the oauth_ fields; the x_auth fields travel in
// the query string, so the signed set matches what is sent.
HttpRequest twitterAccessTokenRequest(const ServiceConfig& config, const TwitterKeys& keys, std::string_view userName,
                                      std::string_view password, std::string_view nonce, std::string_view timestamp)
{
    const std::string endpoint = config.url(ServiceHost::TwitterAuth, kAccessTokenPath);
    const OAuthParameters parameters{
        {"oauth_consumer_key", keys.consumerKey},
        {"oauth_nonce", std::string(nonce)},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", std::string(timestamp)},
        {"oauth_version", "1.0"},
        {"x_auth_mode", "client_auth"},
        {"x_auth_password", std::string(password)},
        {"x_auth_username", std::string(userName)},
    };
    const std::string signature = oauthHmacSha1Signature(oauthSignatureBaseString("POST", endpoint, parameters),
                                                         oauthSigningKey(keys.consumerSecret, {}));
    const std::string header = "OAuth oauth_nonce=\"" + oauthPercentEncode(nonce) +
                               "\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" +
                               oauthPercentEncode(timestamp) + "\", oauth_consumer_key=\"" +
                               oauthPercentEncode(keys.consumerKey) + "\", oauth_signature=\"" +
                               oauthPercentEncode(signature) + "\", oauth_version=\"1.0\"";
    const std::string url = endpoint + "?x_auth_mode=client_auth&x_auth_password=" + oauthPercentEncode(password) +
                            "&x_auth_username=" + oauthPercentEncode(userName);
    return oauthPost(url, header);
}

// Splits on "&" and keeps only pieces with exactly one "="; a piece with none or two is skipped,
// and a repeated key keeps its last value. Values are not percent-decoded. Example:
// "oauth_token=a&oauth_token_secret=b&x=1=2" gives two entries.
std::map<std::string, std::string> parseTwitterAccessToken(std::string_view answer)
{
    std::map<std::string, std::string> values;
    while (!answer.empty()) {
        const std::size_t amp = answer.find('&');
        const std::string_view piece = answer.substr(0, amp);
        answer = amp == std::string_view::npos ? std::string_view() : answer.substr(amp + 1);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos)
            continue;
        values[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1));
    }
    return values;
}

std::string TwitterAccessToken::token() const
{
    const auto it = values.find("oauth_token");
    return it == values.end() ? std::string() : it->second;
}

std::string TwitterAccessToken::tokenSecret() const
{
    const auto it = values.find("oauth_token_secret");
    return it == values.end() ? std::string() : it->second;
}

// A refusal page or an empty answer parses to too few values or to empty token parts, so it is
// never valid.
bool TwitterAccessToken::valid() const
{
    return values.size() > 1 && !token().empty() && !tokenSecret().empty();
}

TwitterAccessToken requestTwitterAccessToken(HttpClient& client, const ServiceConfig& config, const TwitterKeys& keys,
                                             std::string_view userName, std::string_view password,
                                             const OAuthClock& clock)
{
    const HttpResponse response = client.send(
        twitterAccessTokenRequest(config, keys, userName, password, clock.makeNonce(), clock.makeTimestamp()));
    // The error is copied so that refusedLogin can tell a broken transfer from a refused login;
    // after a failure values stays empty.
    TwitterAccessToken token;
    token.error = response.error;
    if (response.error.failed())
        platform::systemLog("Error = %s code = %d", response.error.description.c_str(), response.error.code);
    else
        token.values = parseTwitterAccessToken(response.body);
    return token;
}

// Caption, one blank, then the address; an empty caption leaves a leading blank.
std::string twitterStatusText(std::string_view caption, std::string_view photoAddress)
{
    std::string status(caption);
    status += ' ';
    status += photoAddress;
    return status;
}

// Unlike the token request, this signs with the user's token secret and includes oauth_token and
// the status among the signed parameters; the status is sent percent-encoded in the query.
HttpRequest twitterStatusUpdateRequest(const ServiceConfig& config, const TwitterKeys& keys,
                                       const TwitterAccessToken& token, std::string_view status, std::string_view nonce,
                                       std::string_view timestamp)
{
    const std::string endpoint = config.url(ServiceHost::TwitterApi, kStatusUpdatePath);
    const std::string tokenValue = token.token();
    const OAuthParameters parameters{
        {"oauth_consumer_key", keys.consumerKey},
        {"oauth_nonce", std::string(nonce)},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", std::string(timestamp)},
        {"oauth_token", tokenValue},
        {"oauth_version", "1.0"},
        {"status", std::string(status)},
    };
    const std::string signature = oauthHmacSha1Signature(oauthSignatureBaseString("POST", endpoint, parameters),
                                                         oauthSigningKey(keys.consumerSecret, token.tokenSecret()));
    const std::string header = "OAuth oauth_nonce=\"" + oauthPercentEncode(nonce) +
                               "\", oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"" +
                               oauthPercentEncode(timestamp) + "\", oauth_consumer_key=\"" +
                               oauthPercentEncode(keys.consumerKey) + "\", oauth_token=\"" +
                               oauthPercentEncode(tokenValue) + "\", oauth_signature=\"" +
                               oauthPercentEncode(signature) + "\", oauth_version=\"1.0\"";
    return oauthPost(endpoint + "?status=" + oauthPercentEncode(status), header);
}

TweetOutcome tweetOutcomeFromAnswer(std::string_view answer)
{
    // Without an id node the answer is not a posted status, whatever else it holds.
    if (answer.empty() || xmlNodeExists(answer, "//id") != 200)
        return TweetOutcome::Failed;
    // Only the first error text counts: the duplicate-status text means Duplicate, any other error
    // means Failed.
    const std::vector<std::string> errors = xmlTextsOf(answer, "//error");
    if (errors.empty())
        return TweetOutcome::Posted;
    return errors.front() == kTwitterDuplicateStatus ? TweetOutcome::Duplicate : TweetOutcome::Failed;
}

TweetOutcome postTwitterStatus(HttpClient& client, const ServiceConfig& config, const TwitterKeys& keys,
                               const TwitterAccessToken& token, std::string_view caption, std::string_view photoAddress,
                               const OAuthClock& clock)
{
    const HttpResponse response = client.send(twitterStatusUpdateRequest(
        config, keys, token, twitterStatusText(caption, photoAddress), clock.makeNonce(), clock.makeTimestamp()));
    if (response.error.failed()) {
        platform::systemLog("Error = %s code = %d", response.error.description.c_str(), response.error.code);
        // Whatever part of an answer arrived before the transfer broke
        // confirms nothing, even when it already holds the status's id.
        return response.error.code == url_error::kNotConnectedToInternet ? TweetOutcome::Offline : TweetOutcome::Failed;
    }
    return tweetOutcomeFromAnswer(response.body);
}

// Failed, and any value outside the listed cases, ends in the generic upload-failure alert.
ShareOutcome shareOutcomeForTweet(TweetOutcome outcome)
{
    switch (outcome) {
    case TweetOutcome::Posted: return ShareOutcome::success();
    case TweetOutcome::LoginFailed: return loginError();
    case TweetOutcome::Offline: return ShareOutcome::alert("ERROR", "ERROR_INTERNET_CONNECTION_OFFLINE_MSG");
    case TweetOutcome::Duplicate: return ShareOutcome::alert("ERROR", "ERROR_SHORT_TIME_MSG");
    case TweetOutcome::Failed: break;
    }
    return ShareOutcome::alert("ERROR_FAIL", "ERROR_UPLOAD_FAIL_MSG");
}

TweetCounter tweetCounter(std::string_view captionUtf8, std::string_view imageHostName)
{
    TweetCounter counter;
    // The caption's length is counted in UTF-16 units of the QString, not in UTF-8 bytes. Example:
    // a reserve of 20 and a 105-unit caption leave 15.
    counter.remaining = kTweetLength - imageHostReserve(imageHostName) - int(fromUtf8(captionUtf8).size());
    // 20 or more is grey; 10 to 19 orange; 0 to 9 red but still sendable; below 0 red with sending
    // disabled. With 15 left the counter is orange and enabled.
    if (counter.remaining >= 20) {
        counter.colour = TweetCounter::Colour::LightGrey;
        counter.sendEnabled = true;
    } else {
        counter.colour = counter.remaining < 10 ? TweetCounter::Colour::Red : TweetCounter::Colour::Orange;
        counter.sendEnabled = counter.remaining >= 0;
    }
    return counter;
}

namespace {

// One tweet, from the photo upload to the outcome code, or an alert of its
// own where the host's answer carries no address.
struct TweetRun {
    // References into postToTwitter's arguments; a run lives only inside that call.
    const TwitterPostRequest& request;
    HttpClient& client;
    const ServiceConfig& config;
    ImageHost host;
    // The encoded photo bytes, sent unchanged to whichever host is chosen.
    std::string jpeg;

    // Without a token the oauth fields stay empty, which is what the hosts that take name and
    // password get.
    ImageHostUploadFields fields(const TwitterAccessToken* token) const
    {
        ImageHostUploadFields f;
        f.userName = request.userName;
        f.password = request.password;
        f.caption = request.caption;
        f.mobyPictureDeveloperKey = request.keys.mobyPictureDeveloperKey;
        f.twitpicApiKey = request.keys.twitpicApiKey;
        f.consumerKey = request.keys.consumerKey;
        f.consumerSecret = request.keys.consumerSecret;
        if (token) {
            f.oauthToken = token->token();
            f.oauthTokenSecret = token->tokenSecret();
        }
        return f;
    }

    HttpResponse upload(const TwitterAccessToken* token) const
    {
        return client.send(imageHostUploadRequest(host, config, request.boundary,
                                                  imageHostUploadBody(host, fields(token), request.boundary, jpeg)));
    }

    TwitterAccessToken accessToken() const
    {
        return requestTwitterAccessToken(client, config, request.keys, request.userName, request.password,
                                         request.clock);
    }

    // The outcome of an access token that is not usable.
    static TweetOutcome refusedLogin(const TwitterAccessToken& token)
    {
        // A transfer that broke keeps its Offline or Failed meaning; an answer that arrived but
        // lacks token parts is a refused login.
        return token.error.failed() ? transportOutcome(token.error) : TweetOutcome::LoginFailed;
    }

    TweetOutcome post(const TwitterAccessToken& token, const std::string& address) const
    {
        return postTwitterStatus(client, config, request.keys, token, request.caption, address, request.clock);
    }

    // Twitpic wants the user's token with the photo: log in first.
    ShareOutcome viaTwitpic() const
    {
        const TwitterAccessToken token = accessToken();
        if (!token.valid())
            return shareOutcomeForTweet(refusedLogin(token));
        const HttpResponse response = upload(&token);
        if (response.error.failed())
            return shareOutcomeForTweet(transportOutcome(response.error));
        const std::optional<std::string> address = imageHostPhotoAddress(host, response.body);
        // Twitpic answering without an address is shown as a login error, as is a host refusing
        // the credentials on the other path.
        if (!address)
            return shareOutcomeForTweet(TweetOutcome::LoginFailed);
        return shareOutcomeForTweet(post(token, *address));
    }

    // MobyPicture and yfrog take the user's name and password themselves.
    ShareOutcome viaCredentials() const
    {
        // Order is upload, then login, then the tweet: the host checks the name and password
        // first, so an answer without an address is shown as a login error. When the later login
        // fails, the photo is already on the host.
        const HttpResponse response = upload(nullptr);
        if (response.error.failed())
            return shareOutcomeForTweet(transportOutcome(response.error));
        const std::optional<std::string> address = imageHostPhotoAddress(host, response.body);
        if (!address)
            return loginError();
        const TwitterAccessToken token = accessToken();
        if (!token.valid())
            return shareOutcomeForTweet(refusedLogin(token));
        return shareOutcomeForTweet(post(token, *address));
    }
};

} // namespace

ShareOutcome postToTwitter(const TwitterPostRequest& request, HttpClient& client, CredentialStore& store,
                           const ServiceConfig& config)
{
    // The checks run in this order and the first failure decides the alert.
    if (request.userName.empty())
        return ShareOutcome::alert("ERROR", "ENTER_USERNAME");
    if (request.password.empty())
        return ShareOutcome::alert("ERROR", "ENTER_PASSWORD");
    const bool reachable = request.networkCheck ? request.networkCheck() : isNetworkReachable(client, config);
    if (!reachable)
        return ShareOutcome::alert("ERROR_INTERNET_CONNECTION_CHECK_TITLE", "ERROR_INTERNET_CONNECTION_CHECK_MSG");

    // A null photo is not encoded; a photo that encodes to no bytes gets the same alert.
    const QByteArray jpeg = request.photo.isNull() ? QByteArray() : request.photo.jpegData(request.jpegQuality);
    if (jpeg.isEmpty())
        return ShareOutcome::alert("ERROR", "NO_PHOTO_MSG");

    const TweetRun run{request, client, config, imageHostForName(request.imageHost),
                       std::string(jpeg.constData(), std::size_t(jpeg.size()))};
    // Twitpic takes the token path; every other host takes the credentials path.
    const ShareOutcome outcome = run.host == ImageHost::Twitpic ? run.viaTwitpic() : run.viaCredentials();
    // Nothing is stored after a failed or refused run, so typed credentials that did not work
    // never replace the saved ones.
    if (outcome.completed) {
        // The typed credentials and the host are kept for the next tweet.
        store.createOrUpdateTwitterDatabase(fromUtf8(request.userName), fromUtf8(request.password));
        store.socialUpdateFromDatabase(QString::fromLatin1(kThirdPartyKey),
                                       QString::fromStdString(imageHostName(run.host)));
    }
    return outcome;
}

} // namespace services
