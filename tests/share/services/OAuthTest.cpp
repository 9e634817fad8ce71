/*
 * Tests the OAuth 1.0 signing chain from its smallest piece upward. Single values are
 * percent-encoded, a fresh nonce and timestamp are made, parameters are sorted into one string,
 * and that string is joined with the method and URI into a base string. Encoded secrets form the
 * key, and the HMAC-SHA1 signature is checked against worked examples with fixed inputs.
 * OAuthClock makes nonce and time injectable so signatures can be reproduced. The header and query
 * parsers run the reverse path and decode what the encoder produces.
 */
#include "share/services/OAuth.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

using namespace services;

TEST(OAuthPercentEncode, EncodesEveryByteOutsideTheUnreservedSet)
{
    // Only A-Z, a-z, 0-9 and "-._~" pass through. Every other byte becomes "%" plus two upper-case
    // hex digits: "+", "%", NUL, DEL and each byte of a multi-byte UTF-8 sequence. So "+" gives
    // "%2B", and "%41" is encoded again to "%2541".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {" ", "%20"},
        {"+", "%2B"},
        {"%", "%25"},
        {"%41", "%2541"},
        {"&=?/:@#", "%26%3D%3F%2F%3A%40%23"},
        {"!*'();$,[]", "%21%2A%27%28%29%3B%24%2C%5B%5D"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\r\n\t", "%0D%0A%09"},
        {std::string("\0", 1), "%00"},
        {"\x7f", "%7F"},
        {"\xc3\xa9", "%C3%A9"},               // é
        {"\xe2\x82\xac", "%E2%82%AC"},        // €
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"}, // an emoji, four bytes
        {"Ladies + Gentlemen", "Ladies%20%2B%20Gentlemen"},
    };
    // Each pair is also checked in reverse, so decoding an encoded value must restore the exact
    // original bytes.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(oauthPercentEncode(in), out) << in;
        EXPECT_EQ(oauthPercentDecode(out), in) << out;
    }
}

// The decoder never fails. A "%" without two hex digits stays as written, "+" is not turned into a
// blank, and lower- and upper-case hex both decode.
TEST(OAuthPercentDecode, KeepsMalformedEscapes)
{
    EXPECT_EQ(oauthPercentDecode("%"), "%");
    EXPECT_EQ(oauthPercentDecode("%4"), "%4");
    EXPECT_EQ(oauthPercentDecode("%G1"), "%G1");
    EXPECT_EQ(oauthPercentDecode("a+b"), "a+b");
    EXPECT_EQ(oauthPercentDecode("%2b%2B"), "++");
}

TEST(OAuthNonce, IsAFreshUpperCaseUuid)
{
    // The nonce is an upper-case hex UUID in 8-4-4-4-12 groups. Those characters and "-" are all
    // unreserved, so the nonce needs no encoding, as checked in the loop.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string nonce = oauthNonce();
        EXPECT_TRUE(std::regex_match(nonce, form)) << nonce;
        EXPECT_EQ(oauthPercentEncode(nonce), nonce);
        seen.insert(nonce);
    }
    // Fifty distinct values from fifty calls show that each call yields a fresh nonce.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(OAuthTimestamp, WholeSecondsSinceTheEpoch)
{
    using namespace std::chrono;
    // The timestamp truncates to whole seconds: 137131201 s plus 999 ms still gives "137131201",
    // and the epoch itself gives "0".
    EXPECT_EQ(oauthTimestamp(system_clock::time_point{}), "0");
    EXPECT_EQ(oauthTimestamp(system_clock::time_point{seconds(137131201) + milliseconds(999)}), "137131201");
    // An OAuthClock built from two callables uses them for nonce and time, so this one yields "N"
    // and "42". The default one yields a real 36-character UUID.
    const OAuthClock fixed{[] { return std::string("N"); }, [] { return system_clock::time_point{seconds(42)}; }};
    EXPECT_EQ(fixed.makeNonce(), "N");
    EXPECT_EQ(fixed.makeTimestamp(), "42");
    const OAuthClock real;
    EXPECT_EQ(real.makeNonce().size(), 36u);
    EXPECT_FALSE(real.makeTimestamp().empty());
}

// RFC 5849 section 3.4.1: the request
//   POST /request?b5=%3D%253D&a3=a&c%40=&a2=r%20b  (body c2&a3=2+q)
// with its OAuth parameters, decoded.
const OAuthParameters kRfcSection341Parameters{
    {"b5", "=%3D"},
    {"a3", "a"},
    {"c@", ""},
    {"a2", "r b"},
    {"oauth_consumer_key", "9djdj82h48djs9d2"},
    {"oauth_token", "kkg2d1bg8f75shh5"},
    {"oauth_signature_method", "HMAC-SHA1"},
    {"oauth_timestamp", "137131201"},
    {"oauth_nonce", "7d8f3e4a"},
    {"c2", ""},
    {"a3", "2 q"},
};

TEST(OAuthSignature, NormalizesParametersAsRfc5849Section3413)
{
    // Each name and value is encoded first, then the pairs are sorted by name and, for equal
    // names, by value. The two "a3" entries come out as "2%20q" before "a", and the decoded "=%3D"
    // becomes "%3D%253D".
    EXPECT_EQ(oauthNormalizedParameters(kRfcSection341Parameters),
              "a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2"
              "&oauth_nonce=7d8f3e4a&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201"
              "&oauth_token=kkg2d1bg8f75shh5");
}

TEST(OAuthSignature, BaseStringOfRfc5849Section3411)
{
    // The URI loses its query, since those parameters are already in the list. The normalized
    // string is then encoded a second time, so its "%20" becomes "%2520" and "=" becomes "%3D".
    EXPECT_EQ(oauthSignatureBaseString("POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b",
                                       kRfcSection341Parameters),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
              "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
    // The key joins the consumer secret and the token secret with "&".
    EXPECT_EQ(oauthSigningKey("j49sk3j29djd", "dh893hdasih9"), "j49sk3j29djd&dh893hdasih9");
}

TEST(OAuthSignature, PhotoRequestOfRfc5849Section12)
{
    const OAuthParameters parameters{
        {"file", "vacation.jpg"},
        {"size", "original"},
        {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"},
        {"oauth_nonce", "chapoH"},
    };
    // The query "file=...&size=..." is cut from the URI. The two parameters take part only through
    // the list, sorted in among the oauth ones.
    const std::string base =
        oauthSignatureBaseString("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", parameters);
    EXPECT_EQ(base, "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3D"
                    "dpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp"
                    "%3D137131202%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal");
    // The signature is the Base64 of the HMAC-SHA1 digest. It can hold "/", "+" and "=", so it
    // must be encoded again before it goes into a header.
    const std::string signature = oauthHmacSha1Signature(base, oauthSigningKey("kd94hf93k423kf44", "pfsferu6ol9j7j98"));
    EXPECT_EQ(signature, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
    // As the RFC's Authorization header carries it.
    EXPECT_EQ(oauthPercentEncode(signature), "MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D");
}

// The worked example of the service's own signing guide: a status update
// whose text needs blanks, "+", "," and "!" encoded.
TEST(OAuthSignature, StatusUpdateOfTheServicesSigningGuide)
{
    // This list also carries oauth_version, which is sorted in with the rest.
    const OAuthParameters parameters{
        {"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
        {"include_entities", "true"},
        {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
        {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "1318622958"},
        {"oauth_token", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"},
        {"oauth_version", "1.0"},
    };
    // The status text is encoded twice. "+" becomes "%2B" during normalization and "%252B" after
    // the outer encoding, and a blank ends up as "%2520".
    const std::string base = oauthSignatureBaseString(
        "POST", "https://api.twitter.com/1.1/statuses/update.json?include_entities=true", parameters);
    EXPECT_EQ(
        base,
        "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue"
        "%26oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"
        "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1318622958%26oauth_token%3D370773112-"
        "GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%26oauth_version%3D1.0%26status%3DHello%2520Ladies%2520%252B"
        "%2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521");
    EXPECT_EQ(oauthHmacSha1Signature(base, oauthSigningKey("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                                                           "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV")),
              "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
}

TEST(OAuthSignature, KeysAndSecretsAreEncodedIntoTheSigningKey)
{
    // Both halves are encoded and the "&" is always present. Two empty secrets give "&", and an
    // empty token secret leaves a trailing "&".
    EXPECT_EQ(oauthSigningKey("", ""), "&");
    EXPECT_EQ(oauthSigningKey("a b", "c&d"), "a%20b&c%26d");
    EXPECT_EQ(oauthSigningKey("secret", ""), "secret&");
}

TEST(OAuthSignature, BaseStringUriDropsQueryAndFragment)
{
    // Everything from "?" or "#" onward is cut, while the port and the path stay.
    EXPECT_EQ(oauthBaseStringUri("http://h:8080/p/q?x=1#f"), "http://h:8080/p/q");
    EXPECT_EQ(oauthBaseStringUri("http://h/p#f"), "http://h/p");
    EXPECT_EQ(oauthBaseStringUri("http://h/p"), "http://h/p");
}

TEST(OAuthHeader, ParsesTheRfcHeaderBack)
{
    // The "OAuth" scheme word is skipped, and a comma without a following blank is accepted. The
    // realm pair is dropped. Values are percent-decoded, so the signature returns to its Base64
    // form.
    const OAuthParameters parsed = parseOAuthAuthorizationHeader(
        "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\",oauth_token=\"nnpp935s01sl7vtp\", "
        "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\"");
    const OAuthParameters expected{{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                   {"oauth_token", "nnpp935s01sl7vtp"},
                                   {"oauth_signature", "MdpQcU8iPSUjWoN/UDMsK2sui9I="}};
    EXPECT_EQ(parsed, expected);
    // Any other scheme, or an empty header, yields no parameters.
    EXPECT_TRUE(parseOAuthAuthorizationHeader("Basic abc").empty());
    EXPECT_TRUE(parseOAuthAuthorizationHeader("").empty());
}

TEST(OAuthQuery, ParsesEncodedPairs)
{
    const OAuthParameters expected{{"status", "a b&c"}, {"flag", ""}, {"x", "%"}};
    // Pairs are split on "&" and the empty segment is skipped. A name without "=" gets an empty
    // value, and both names and values are percent-decoded.
    EXPECT_EQ(parseOAuthQuery("status=a%20b%26c&flag&&x=%25"), expected);
    EXPECT_TRUE(parseOAuthQuery("").empty());
}

} // namespace
