/*
 * Maps the host chooser's names and row indices to the three upload hosts, builds each host's
 * multipart upload body and POST request, and reads the photo's address back from the host's XML
 * answer. imageHostIndexForName turns a name into a row index, and imageHostForName sends every
 * index but 0 and 2 to Twitpic. An ImageHost's enum value is also its index for
 * imageHostNameForIndex. A caller builds the body with imageHostUploadBody, passes it with the
 * same boundary to imageHostUploadRequest, and sends it. It then hands the answer to
 * imageHostPhotoAddress, which searches it with the host's XPath.
 */
#include "share/services/ImageHostUpload.h"

#include "share/services/ServiceConfig.h"
#include "share/services/WebRequest.h"
#include "share/services/XmlQuery.h"
#include "share/services/XmlSupport.h"

namespace services {

namespace {

// Every host's upload gives the photo this same file name.
constexpr char kPhotoFileName[] = "m1.jpg";

} // namespace

// Comparisons are exact and case-sensitive, so "Twitpic" with a capital gives -1.
int imageHostIndexForName(std::string_view name)
{
    if (name == kMobyPictureName)
        return 0;
    if (name == kTwitpicName)
        return 1;
    if (name == kYfrogName)
        return 2;
    if (name == "tweetphoto")
        return 3;
    if (name == "twitgoo")
        return 4;
    if (name == "img.ly")
        return 5;
    return -1;
}

std::string imageHostNameForIndex(int index)
{
    // -1 shares twitpic's case so that an unmarked chooser still names a host. The retired rows 3
    // to 5 have no name here and give "".
    switch (index) {
    case 0: return kMobyPictureName;
    case -1:
    case 1: return kTwitpicName;
    case 2: return kYfrogName;
    default: return {};
    }
}

ImageHost imageHostForName(std::string_view name)
{
    // Indices 1, 3, 4, 5 and -1 all reach the default. For example, "img.ly" gives 5 and so
    // Twitpic.
    switch (imageHostIndexForName(name)) {
    case 0: return ImageHost::MobyPicture;
    case 2: return ImageHost::Yfrog;
    default: return ImageHost::Twitpic;
    }
}

std::string imageHostName(ImageHost host)
{
    // Works because the enum values equal the chooser indices 0 to 2; for example, Yfrog is 2,
    // which gives "yfrog".
    return imageHostNameForIndex(static_cast<int>(host));
}

std::string imageHostRowImage(ImageHost host)
{
    // Yfrog gives "yfrog" and so "yfrog.png".
    return imageHostName(host) + ".png";
}

// Only the three live hosts keep characters; "img.ly" or "" gives 0, so the tweet keeps its full
// length.
int imageHostReserve(std::string_view name)
{
    if (name == kMobyPictureName)
        return 22;
    if (name == kTwitpicName)
        return 26;
    if (name == kYfrogName)
        return 24;
    return 0;
}

std::string imageHostUploadBody(ImageHost host, const ImageHostUploadFields& fields, std::string_view boundary,
                                std::string_view jpeg)
{
    MultipartBody body{std::string(boundary)};
    // Each case chains its fields in the order they are written to the body, so moving a call
    // reorders the parts on the wire.
    switch (host) {
    case ImageHost::MobyPicture:
        body.addText("u", fields.userName)
            .addText("p", fields.password)
            .addText("s", "none")
            .addText("k", fields.mobyPictureDeveloperKey)
            .addText("d", fields.caption)
            .addText("format", "xml")
            .addFile("i", kPhotoFileName, "image/jpeg", jpeg);
        break;
    case ImageHost::Twitpic:
        body.addText("key", fields.twitpicApiKey)
            .addText("consumer_token", fields.consumerKey)
            .addText("consumer_secret", fields.consumerSecret)
            .addText("oauth_token", fields.oauthToken)
            .addText("oauth_secret", fields.oauthTokenSecret)
            .addText("message", fields.caption)
            .addFile("media", kPhotoFileName, "image/png", jpeg);
        break;
    case ImageHost::Yfrog:
        body.addText("username", fields.userName)
            .addText("password", fields.password)
            .addText("message", fields.caption)
            .addFile("media", kPhotoFileName, "image/png", jpeg);
        break;
    }
    return body.finish();
}

std::string imageHostUploadUrl(ImageHost host, const ServiceConfig& config)
{
    switch (host) {
    case ImageHost::MobyPicture: return config.url(ServiceHost::MobyPicture, "/");
    case ImageHost::Twitpic: return config.url(ServiceHost::Twitpic, "/1/upload.xml");
    case ImageHost::Yfrog: return config.url(ServiceHost::Yfrog, "/api/upload");
    }
    // Reached only for a value outside the three enumerators, such as a cast integer; the request
    // then has an empty URL.
    return {};
}

HttpRequest imageHostUploadRequest(ImageHost host, const ServiceConfig& config, std::string_view boundary,
                                   std::string body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = imageHostUploadUrl(host, config);
    // The boundary here must be the one the body was built with, or the server cannot split the
    // parts.
    request.headers = {{"Content-Type", multipartFormDataContentType(boundary)}};
    request.body = std::move(body);
    request.timeout = std::chrono::seconds(30);
    return request;
}

std::string_view imageHostAddressQuery(ImageHost host)
{
    switch (host) {
    case ImageHost::MobyPicture: return "//url";
    case ImageHost::Twitpic: return "/image/url";
    case ImageHost::Yfrog: return "//mediaurl";
    }
    // An out-of-range host gives an empty query.
    return {};
}

std::optional<std::string> imageHostPhotoAddress(ImageHost host, std::string_view answer)
{
    // An empty answer is not handed to the XML reader at all.
    if (answer.empty())
        return std::nullopt;
    // Matches are tried in document order, and whitespace-only ones are skipped: "<url>
    // </url><url> a </url>" under "//url" gives "a".
    for (const std::string& text : xmlTextsOf(answer, imageHostAddressQuery(host))) {
        const std::string_view address = trimXmlWhiteSpace(text);
        if (!address.empty())
            return std::string(address);
    }
    return std::nullopt;
}

} // namespace services
