/*
 * Supplies three fixed app descriptions as shared constants. Each function fills its record in a
 * lambda that initialises a function-local static, so the work happens on the first call, even
 * with several threads, and later calls return a reference to the same const object. Addresses
 * come from DefaultAddresses at that first call and are copied into the record. Two records carry
 * a feed, which makes their downloadURL a feed address; the third has none, so its downloadURL is
 * the download itself.
 */
#include "probing/DownloadableApp.h"

#include "configuration/ToolFootprints.h"
#include "services/DefaultAddresses.h"

namespace qrvn {

const DownloadableApp& DownloadableApp::claudeDesktop() {
    static const DownloadableApp app = [] {
        const auto& addresses = DefaultAddresses::shared();
        DownloadableApp a;
        a.slug = "claude-desktop";
        a.displayName = "Claude Desktop";
        a.bundleName = "Claude.app";
        a.bundleIdentifier = "com.anthropic.claudefordesktop";
        a.downloadURL = addresses.claudeDesktopReleasesFeed;
        a.teamIdentifier = "Q6L2SF6YDW";
        a.minimumMacOSMajor = 13;
        a.minimumMacOSMinor = 0;
        // The values go by position: kind, downloadHost, readsItemDetails, upgradesPlainHTTP.
        // Reordering Feed's members could swap the two flags without a compile error.
        a.feed =
            Feed{Feed::Kind::releasesJSON(), addresses.claudeDesktopDownloadHost, false, false};
        a.fileKind = FileKind::zip;
        return a;
    }();
    return app;
}

const DownloadableApp& DownloadableApp::chatGPTDesktop() {
    static const DownloadableApp app = [] {
        const auto& addresses = DefaultAddresses::shared();
        DownloadableApp a;
        a.slug = "chatgpt";
        a.displayName = "ChatGPT Desktop";
        a.bundleName = "ChatGPT.app";
        a.bundleIdentifier = "com.openai.codex";
        a.downloadURL = addresses.chatGPTDesktopAppcast;
        a.teamIdentifier = "2DC432GLL2";
        a.minimumMacOSMajor = 13;
        a.minimumMacOSMinor = 0;
        // With readsItemDetails off, an item's own minimum macOS is not honoured, which leaves the
        // 13.0 set above as the minimum.
        a.feed = Feed{Feed::Kind::sparkle(), addresses.chatGPTDesktopDownloadHost, false, false};
        a.fileKind = FileKind::zip;
        return a;
    }();
    return app;
}

const DownloadableApp& DownloadableApp::pellum() {
    static const DownloadableApp app = [] {
        const auto& addresses = DefaultAddresses::shared();
        DownloadableApp a;
        a.slug = "pellum";
        a.displayName = "Pellum";
        a.bundleName = std::string(pellumBundleName);
        a.bundleIdentifier = "com.dovel.pellum";
        a.downloadURL = addresses.pellumLatestDownload;
        a.teamIdentifier = addresses.makerTeamIdentifier;
        a.minimumMacOSMajor = 15;
        a.minimumMacOSMinor = 0;
        // The extensions are written without a leading dot.
        a.defaultForExtensions = {"md", "markdown", "mdown", "mkd"};
        // The path is relative to the bundle, not to the disk's root.
        a.command = Command{"pellum", "Contents/Resources/bin/pellum"};
        a.installLabel = "Install Pellum (recommended)";
        a.caption = "Pellum is free from the author of Feldrake. Pellum will be the app that opens "
                    "your Markdown files. It gathers usage statistics but never identifies you. "
                    "Access to experts requires a GitHub account.";
        a.fileKind = FileKind::zip;
        return a;
    }();
    return app;
}

} // namespace qrvn
