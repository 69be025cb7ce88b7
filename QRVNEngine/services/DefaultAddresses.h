#pragma once
// The engine's table of default addresses and vendor settings: download and feed addresses,
// download hosts, web pages and signing teams that the product leaves to configuration.
// Every such value lives here, not in the logic that uses it.

#include "services/CatalogueAppAddresses.h"

#include <map>
#include <string>

namespace qrvn {

struct DefaultAddresses {
    // Claude desktop app: its release feed and the one host its downloads may come from.
    std::string claudeDesktopReleasesFeed;
    std::string claudeDesktopDownloadHost;
    // ChatGPT desktop app: its Sparkle appcast and download host.
    std::string chatGPTDesktopAppcast;
    std::string chatGPTDesktopDownloadHost;
    // The maker's Markdown editor: the arm64 archive of its latest release, and the maker's
    // Developer ID team that signs it.
    std::string pellumLatestDownload;
    std::string makerTeamIdentifier;
    // Homebrew's web site, named in the texts for accounts without administrator rights.
    std::string homebrewWebsite;
    // The guide site's root, ending in "/"; article paths ("java/download") are appended to it.
    std::string guideSiteRoot;
    // The short video about the Warp terminal that the "warp" stage links to.
    std::string warpStageVideo;
    // Warp's web site, ending in "/", and the campaign values of links to it.
    std::string warpWebsite;
    std::string warpUTMSource;
    std::string warpUTMCampaign;
    // The host of Homebrew's package registry, named when its downloads are blocked.
    std::string homebrewPackageRegistryHost;
    // The maker's reverse-domain prefix, which starts every edition's user-defaults keys.
    std::string makerReverseDomain;
    // What the network readiness check samples: Homebrew's formula index, Apple's
    // software-update catalogue index and GitHub's home page. The Command Line Tools install
    // samples the same catalogue index to tell whether Apple's update server can be reached.
    std::string homebrewFormulaIndex;
    std::string softwareUpdateCatalogIndex;
    std::string githubHomePage;
    // Java installer packages: the Adoptium API's base address (scheme and host, no final "/"),
    // and the Developer ID team of the vendor that signs the packages.
    std::string adoptiumAPI;
    std::string adoptiumTeamIdentifier;
    // Homebrew's official install script (an "https://" address; the installer refuses others).
    std::string homebrewInstallScript;
    // GitHub's host name: the GitHub sign-in's host and its device page's.
    std::string githubHost;
    // Homebrew's package-search web site, named when a typed package name is unknown.
    std::string homebrewPackageSearch;

    // The free-apps catalogue's download, feed and page addresses and download hosts, by slug.
    std::map<std::string, CatalogueAppAddresses> catalogueApps;
    // rustup's installer script (an "https://" address; the Rust remedy refuses others).
    std::string rustupInstallScript;

    // The progress panel's output filter: the host of Homebrew's documentation site, whose
    // mention ends the advice block Homebrew prints after an install.
    std::string homebrewDocumentationHost;

    // The table in force, built once on first use.
    static const DefaultAddresses& shared();
};

} // namespace qrvn
