/*
 * Wraps libcurl's URL handle so that callers deal in strings and optionals only. The functions
 * that take an address go through parsed, which gives an owning handle or null, and read the
 * result back with part. pathExtension works on a plain path and needs no handle. Nothing is
 * shared between calls.
 */
#include "downloads/FeedURL.h"

#include <curl/curl.h>

#include <memory>

namespace qrvn::feedurl {

namespace {

struct URLHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using URLHandle = std::unique_ptr<CURLU, URLHandleFree>;

// curl takes C strings: a NUL inside would silently cut the address short.
bool hasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// With no flags set, curl refuses an address without a scheme, so a bare "Foo.zip" gives null
// here.
URLHandle parsed(std::string_view url) {
    if (url.empty() || hasNul(url))
        return nullptr;
    URLHandle handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return nullptr;
    return handle;
}

// curl allocates the text, so it must go back through curl_free once copied. A part the address
// lacks gives nothing.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

} // namespace

std::optional<std::string> absoluteURL(std::string_view reference,
                                       std::optional<std::string_view> base) {
    if (reference.empty() || hasNul(reference))
        return std::nullopt;
    // Setting a reference on a handle that holds the base resolves it against the base.
    URLHandle handle = parsed(base ? *base : reference);
    if (!handle || (base && curl_url_set(handle.get(), CURLUPART_URL,
                                         std::string(reference).c_str(), 0) != CURLUE_OK))
        return std::nullopt;
    return part(handle.get(), CURLUPART_URL);
}

std::optional<Parts> parts(std::string_view url) {
    URLHandle handle = parsed(url);
    if (!handle)
        return std::nullopt;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    // Decoding makes an escaped ending visible: "/Foo%2Ezip" is read as "/Foo.zip".
    auto path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
    if (!scheme || !path)
        return std::nullopt;
    // A missing host becomes an empty string, while a missing scheme or path refuses the address.
    return Parts{.scheme = std::move(*scheme),
                 .host = part(handle.get(), CURLUPART_HOST).value_or(""),
                 .path = std::move(*path)};
}

std::optional<std::string> withScheme(std::string_view url, const std::string& scheme) {
    URLHandle handle = parsed(url);
    if (!handle || curl_url_set(handle.get(), CURLUPART_SCHEME, scheme.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return part(handle.get(), CURLUPART_URL);
}

// "/a/Foo.tar.gz" gives "gz" and "Foo." gives an empty string. The loop stops at one character, so
// "/" is kept; its last component is then empty and has no extension.
std::string pathExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

} // namespace qrvn::feedurl
