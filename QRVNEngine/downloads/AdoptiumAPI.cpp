/*
 * Builds the two request addresses, sends each as a single GET, and turns the JSON body into plain
 * structs. Both public calls check the base address first, then pass the body to a static decoder
 * that needs no network. The small readers throw through unreadable when the JSON has the wrong
 * shape, so the decoders can read straight down without testing every step. Nothing is kept
 * between calls.
 */
#include "downloads/AdoptiumAPI.h"

#include "support/DomainError.h"
#include "support/PlatformError.h"
#include "support/Text.h"
#include "telemetry/JSONValue.h"

#include <cerrno>
#include <limits>

namespace qrvn {

namespace {

// A query value with everything but the unreserved characters percent-encoded.
std::string percentEncoded(std::string_view value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // Read as unsigned so that a byte above 0x7f shifts down to an index from 8 to 15; a negative
    // char would index outside the digits.
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            // High half first, then the low one: a space (0x20) becomes "%20" and a plus sign
            // (0x2b) becomes "%2B".
            encoded += digits[c >> 4];
            encoded += digits[c & 0x0f];
        }
    }
    return encoded;
}

// An absolute http or https address with a host, in printable ASCII without spaces or the
// characters an address never holds unencoded: what the downloader can fetch.
bool isUsableAddress(std::string_view text) {
    std::string scheme(text.substr(0, 8));
    for (auto& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::size_t hostStart = 0;
    if (hasPrefix(scheme, "https://"))
        hostStart = 8;
    else if (hasPrefix(scheme, "http://"))
        hostStart = 7;
    else
        return false;
    // Refuses an address that stops after the scheme or goes straight on to a path, query or
    // fragment. The size test comes first because it guards the index into the text.
    if (hostStart >= text.size() || text[hostStart] == '/' || text[hostStart] == '?' ||
        text[hostStart] == '#')
        return false;
    for (unsigned char c : text) {
        // Leaves 0x21 to 0x7e, so control characters, DEL and the bytes of any non-ASCII character
        // are refused too.
        if (c <= 0x20 || c >= 0x7f)
            return false;
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            break;
        }
    }
    return true;
}

// Being noreturn, it lets decodedJSON end in a handler that returns no value, and lets the readers
// use their pointer right after the check.
[[noreturn]] void unreadable(const std::string& detail) {
    throw PlatformError(EBADMSG, "Adoptium's answer couldn't be read (" + detail + ").");
}

JSONValue decodedJSON(std::string_view body) {
    try {
        return JSONValue::decoded(body);
    } catch (const std::exception&) {
        // The parser's message quotes the input, which is not ours to show.
        unreadable("it isn't valid JSON");
    }
}

const JSONValue::ObjectMembers& objectOf(const JSONValue& value, const std::string& what) {
    const auto* object = value.as<JSONValue::Object>();
    if (!object)
        unreadable(what + " is not an object");
    return object->members();
}

// The member, or nothing when it is missing or null.
const JSONValue* member(const JSONValue::ObjectMembers& object, const std::string& key) {
    const auto it = object.find(key);
    // A null counts as absent, so "installer": null means an asset without an installer, while a
    // null in a required member is reported as missing.
    if (it == object.end() || it->second.as<JSONValue::Null>())
        return nullptr;
    return &it->second;
}

const JSONValue& requiredMember(const JSONValue::ObjectMembers& object, const std::string& key) {
    const auto* value = member(object, key);
    if (!value)
        unreadable("\"" + key + "\" is missing");
    return *value;
}

std::string textOf(const JSONValue& value, const std::string& key) {
    const auto* text = value.as<JSONValue::String>();
    if (!text)
        unreadable("\"" + key + "\" is not a text");
    return text->value;
}

std::int64_t integerOf(const JSONValue& value, const std::string& key) {
    // Asks for the Int case alone: a number the parser holds in another case is refused, not
    // rounded.
    const auto* number = value.as<JSONValue::Int>();
    if (!number)
        unreadable("\"" + key + "\" is not an integer");
    return number->value;
}

struct Installer {
    std::string link;
    std::string checksum;
    std::string name;
};

struct Asset {
    std::optional<Installer> installer;
    std::string releaseName;
};

Asset decodeAsset(const JSONValue& value) {
    const auto& asset = objectOf(value, "an asset");
    Asset decoded;
    const auto& binary = objectOf(requiredMember(asset, "binary"), "\"binary\"");
    decoded.releaseName = textOf(requiredMember(asset, "release_name"), "release_name");
    // An asset may lack an installer and still decode; decodeLatestInstaller decides what that
    // means. Once the member is there, all three of its texts are required.
    if (const auto* installerValue = member(binary, "installer")) {
        const auto& installer = objectOf(*installerValue, "\"installer\"");
        decoded.installer = Installer{
            .link = textOf(requiredMember(installer, "link"), "link"),
            .checksum = textOf(requiredMember(installer, "checksum"), "checksum"),
            .name = textOf(requiredMember(installer, "name"), "name"),
        };
    }
    return decoded;
}

// The body of a GET that must answer 200.
std::string fetch(HTTPFetching& http, const std::string& url, double timeout,
                  std::stop_token stop) {
    URLRequest request;
    request.url = url;
    request.httpMethod = "GET";
    request.timeoutInterval = timeout;
    request.cachePolicy = URLRequest::CachePolicy::useProtocolCachePolicy;
    request.setValue("application/json", "Accept");
    auto [body, response] = http.data(request, std::move(stop));
    // Stricter than a test for success: even a 204 is refused, so whatever fetch returns is the
    // body of a 200. Errors of the transfer itself pass through unchanged.
    if (response.statusCode != 200)
        throw URLError(URLError::Code::badServerResponse);
    return std::string(body.begin(), body.end());
}

} // namespace

// The message names only the version; the architecture is kept as a field for callers and for
// comparison.
AdoptiumAPI::NoInstallerAsset::NoInstallerAsset(int version, std::string arch)
    : std::runtime_error("Adoptium has no Java " + std::to_string(version) +
                         " installer for this Mac yet."),
      version_(version), arch_(std::move(arch)) {}

AdoptiumAPI::AssetMetadata AdoptiumAPI::latestInstaller(int version, const std::string& arch,
                                                        std::stop_token stop) const {
    // Checked before anything is sent, so a bad base address shows up as badURL and not as an
    // error of the transfer.
    if (!isUsableAddress(baseAddress))
        throw URLError(URLError::Code::badURL);
    std::string base = baseAddress;
    // The path added below brings its own slash, so a base ending in "//" loses both of them here.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    // Version 21 with "aarch64" gives the path /v3/assets/latest/21/hotspot and
    // architecture=aarch64 as the first query value. Only the architecture is encoded, as it is
    // the one part that arrives as free text.
    const std::string url = base + "/v3/assets/latest/" + std::to_string(version) +
                            "/hotspot?architecture=" + percentEncoded(arch) +
                            "&image_type=jdk&os=mac";
    return decodeLatestInstaller(fetch(*http, url, installerTimeout, std::move(stop)), version,
                                 arch);
}

AdoptiumAPI::AvailableReleases AdoptiumAPI::availableReleases(std::stop_token stop) const {
    if (!isUsableAddress(baseAddress))
        throw URLError(URLError::Code::badURL);
    std::string base = baseAddress;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return decodeAvailableReleases(
        fetch(*http, base + "/v3/info/available_releases", releasesTimeout, std::move(stop)));
}

AdoptiumAPI::AssetMetadata AdoptiumAPI::decodeLatestInstaller(std::string_view body, int version,
                                                              const std::string& arch) {
    // Has to stay in a local: the array pointer taken from it next refers to data that this value
    // owns.
    const auto json = decodedJSON(body);
    const auto* array = json.as<JSONValue::Array>();
    if (!array)
        unreadable("the list of packages is not a list");
    // Every element must be an asset, though only the first is looked at.
    std::optional<Asset> first;
    for (const auto& element : array->elements) {
        auto asset = decodeAsset(element);
        if (!first)
            first = std::move(asset);
    }
    // An empty list and a first asset without an installer end the same way. A later asset that
    // does have an installer is not taken in its place.
    if (!first || !first->installer)
        throw NoInstallerAsset(version, arch);

    const auto& installer = *first->installer;
    // The link is data from the answer, so it must pass the same test as the base address before
    // it is handed on for download.
    if (!isUsableAddress(installer.link))
        throw DomainError(errorDomain, unusableLinkCode,
                          "Adoptium sent a download address this app can't use. Try again later.");
    // Lowered because AssetMetadata promises lower case. A SHA-256 digest has 32 bytes, written as
    // two hex digits each, which makes the 64 characters expected below.
    auto checksum = lowercased(installer.checksum);
    if (graphemeCount(checksum) != 64)
        throw DomainError(errorDomain, unreadableChecksumCode,
                          "Adoptium sent a checksum this app can't read, so the download can't be "
                          "checked. Try again later.");
    return AssetMetadata{
        .downloadURL = installer.link,
        .checksum = std::move(checksum),
        .filename = installer.name,
        .releaseName = first->releaseName,
    };
}

AdoptiumAPI::AvailableReleases AdoptiumAPI::decodeAvailableReleases(std::string_view body) {
    const auto json = decodedJSON(body);
    const auto& object = objectOf(json, "the list of releases");
    AvailableReleases releases;
    releases.mostRecentLTS =
        integerOf(requiredMember(object, "most_recent_lts"), "most_recent_lts");
    // Missing or null leaves the field empty, but a value of the wrong type still throws, unlike a
    // member that is simply not there.
    if (const auto* feature = member(object, "most_recent_feature_release"))
        releases.mostRecentFeatureRelease = integerOf(*feature, "most_recent_feature_release");
    return releases;
}

std::ostream& operator<<(std::ostream& os, const AdoptiumAPI::AssetMetadata& asset) {
    return os << "{" << asset.downloadURL << ", " << asset.checksum << ", " << asset.filename
              << ", " << asset.releaseName << "}";
}

} // namespace qrvn
