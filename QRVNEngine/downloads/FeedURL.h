#pragma once
// Addresses found in update feeds, read with libcurl's URL parser: the parser that judges an
// address is the one that later fetches it, so what passes the checks is what is downloaded.

#include <optional>
#include <string>
#include <string_view>

namespace qrvn::feedurl {

// The absolute form of `reference`, resolved against `base` when one is given; nothing for an
// empty reference, one holding a NUL, or one the parser refuses (a bare name without a base).
std::optional<std::string> absoluteURL(std::string_view reference,
                                       std::optional<std::string_view> base = std::nullopt);

struct Parts {
    std::string scheme; // lower case
    std::string host;   // as written
    std::string path;   // with its escapes decoded
};

// The parts of an absolute address; nothing when it does not parse.
std::optional<Parts> parts(std::string_view url);

// The address with its scheme replaced; nothing when the result is no address.
std::optional<std::string> withScheme(std::string_view url, const std::string& scheme);

// The extension of the path's last component ("zip" for "/a/Foo.zip", "/a/Foo.zip/" too); empty
// when the component has none, or is only an extension (".zip").
std::string pathExtension(std::string_view path);

} // namespace qrvn::feedurl
