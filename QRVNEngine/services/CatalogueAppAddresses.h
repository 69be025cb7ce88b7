#pragma once
// The addresses of one free-apps catalogue app, a part of the default-address table: where its
// direct download (or update feed) is, the one host a feed's download may come from, the feed
// for a given macOS major version, and the maker's download page. Every address is "https://".

#include <map>
#include <optional>
#include <string>

namespace qrvn {

struct CatalogueAppAddresses {
    // The installer file, or the update feed when the app's record has one; empty for an app
    // whose record comes from elsewhere.
    std::string download{};
    std::optional<std::string> downloadHost{};         // only with a feed
    std::map<int, std::string> downloadByMacOSMajor{}; // replaces `download` on that version
    std::string page{};                                // the maker's download page

    bool operator==(const CatalogueAppAddresses&) const = default;
};

// The catalogue apps' addresses by app slug, for the default-address table.
std::map<std::string, CatalogueAppAddresses> defaultCatalogueAppAddresses();

} // namespace qrvn
