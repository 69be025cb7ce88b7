#pragma once
// An edition's web links. Addresses are URL strings.

#include <string>
#include <string_view>

namespace qrvn {

struct ProductURLs {
    std::string articleBase; // the guide site's root; article paths are appended to it
    std::string privacy;     // the edition's privacy page (consent screen)
    std::string troubleshooting;
    std::string welcome;      // the edition's page (welcome screen)
    std::string macosUpgrade; // upgrading macOS, where the Mac's macOS is too old
    std::string macosUpdate;  // updating macOS, when Apple's installer asks for a newer one
    std::string homebrewHousekeeping;
    std::string warpAffiliate;            // getting the Warp terminal (Warp stage)
    std::string commandLineToolsDownload; // help after a failed Command Line Tools install

    bool operator==(const ProductURLs&) const = default;
};

// The guide site's developer-setup article, the guide link of the workflow screen. Built once.
const std::string& developerSetupArticleURL();

// A page of the guide site: its root and `path` joined by exactly one "/", whether or not the
// path starts with one ("quorvane/privacy" and "/quorvane/privacy" give the same address).
std::string guideSiteAddress(std::string_view path);

// The campaign value of an edition's Warp link: the campaign word (the "utm_source" value) with
// the campaign's date, or the undated campaign setting.
enum class WarpCampaign { dated, undated };

// The Warp terminal's download page "mac-terminal" with the query keys in this order:
// "utm_source" (the campaign word), "utm_medium" "app", "utm_campaign" and "utm_content".
std::string warpAffiliateAddress(std::string_view content, WarpCampaign campaign);

// A guide article: `articleBase` and `path` joined by exactly one "/" (the path's leading "/"
// dropped); an empty path gives the base itself.
std::string articleAddress(std::string_view articleBase, std::string_view path);

} // namespace qrvn
