/*
 * Supplies the single table of default addresses and vendor settings. It is plain data: nothing
 * here contacts an address or checks one, and the catalogue part comes from its own function.
 */
#include "services/DefaultAddresses.h"

namespace qrvn {

// Callers get a reference to one constant object, so they can read it from several threads without
// a lock and needn't copy it.
const DefaultAddresses& DefaultAddresses::shared() {
    // Named initialisers must follow the order in which the members are declared, so a new entry
    // goes at the matching place. A string member left out would still compile and simply be
    // empty.
    static const DefaultAddresses table{
        .claudeDesktopReleasesFeed =
            "https://downloads.claude.ai/releases/darwin/universal/RELEASES.json",
        .claudeDesktopDownloadHost = "downloads.claude.ai",
        .chatGPTDesktopAppcast =
            "https://persistent.oaistatic.com/sidekick/public/sparkle_public_appcast.xml",
        .chatGPTDesktopDownloadHost = "persistent.oaistatic.com",
        .pellumLatestDownload =
            "https://github.com/dovel/pellum/releases/latest/download/Pellum-arm64.zip",
        .makerTeamIdentifier = "DV7PLM4Q2K",
        .homebrewWebsite = "https://brew.sh",
        .guideSiteRoot = "https://quorvane.com/guide/",
        .warpStageVideo = "https://www.youtube.com/@warpdotdev",
        .warpWebsite = "https://www.warp.dev/",
        .warpUTMSource = "quorvane",
        .warpUTMCampaign = "quorvane_setup",
        .homebrewPackageRegistryHost = "ghcr.io",
        .makerReverseDomain = "com.quorvane",
        .homebrewFormulaIndex = "https://formulae.brew.sh/api/formula.json",
        .softwareUpdateCatalogIndex = "https://swscan.apple.com/content/catalogs/index.sucatalog",
        .githubHomePage = "https://github.com/",
        .adoptiumAPI = "https://api.adoptium.net",
        .adoptiumTeamIdentifier = "JCDTMS22B4",
        .homebrewInstallScript =
            "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh",
        .githubHost = "github.com",
        .homebrewPackageSearch = "https://formulae.brew.sh",
        .catalogueApps = defaultCatalogueAppAddresses(),
        .rustupInstallScript = "https://sh.rustup.rs",
        // The progress panel's output filter.
        .homebrewDocumentationHost = "docs.brew.sh",
    };
    return table;
}

} // namespace qrvn
