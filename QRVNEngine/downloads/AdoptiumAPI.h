#pragma once
// The client of the Adoptium web API (version 3), where Java installer packages for the Mac
// are published. It asks two questions: which installer package is the newest for a Java major
// version and a processor architecture, and which versions are the newest long-term-support
// and feature releases. It neither retries nor caches; every problem is thrown for the caller
// to word. Only `NoInstallerAsset` means "this version has no package yet".

#include "services/DefaultAddresses.h"
#include "services/HTTPFetching.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace qrvn {

struct AdoptiumAPI {
    // The chosen installer package.
    struct AssetMetadata {
        std::string downloadURL;
        std::string checksum; // SHA-256, 64 lower-case characters
        std::string filename;
        std::string releaseName;
        bool operator==(const AssetMetadata&) const = default;
    };

    struct AvailableReleases {
        std::int64_t mostRecentLTS = 0;
        std::optional<std::int64_t> mostRecentFeatureRelease;
        bool operator==(const AvailableReleases&) const = default;
    };

    // The version has no installer package for the architecture (yet).
    class NoInstallerAsset : public std::runtime_error {
    public:
        NoInstallerAsset(int version, std::string arch);
        int version() const noexcept { return version_; }
        const std::string& arch() const noexcept { return arch_; }
        bool operator==(const NoInstallerAsset& other) const {
            return version_ == other.version_ && arch_ == other.arch_;
        }

    private:
        int version_;
        std::string arch_;
    };

    static constexpr const char* errorDomain = "AdoptiumAPI";
    static constexpr int unusableLinkCode = 2;
    static constexpr int unreadableChecksumCode = 3;
    static constexpr double installerTimeout = 20; // seconds without progress
    static constexpr double releasesTimeout = 10;

    std::shared_ptr<HTTPFetching> http;
    // Scheme and host of the API, without a final "/".
    std::string baseAddress = DefaultAddresses::shared().adoptiumAPI;

    // GET <base>/v3/assets/latest/<version>/hotspot?architecture=<arch>&image_type=jdk&os=mac.
    // Throws URLError (badURL, badServerResponse for any status but 200, the transfer's own),
    // PlatformError for a body that is not the expected JSON, NoInstallerAsset, and DomainError
    // "AdoptiumAPI" 2 (link) or 3 (checksum).
    AssetMetadata latestInstaller(int version, const std::string& arch,
                                  std::stop_token stop = {}) const;
    // GET <base>/v3/info/available_releases. Throws as above.
    AvailableReleases availableReleases(std::stop_token stop = {}) const;

    // The readers of the answers' bodies (status already checked).
    static AssetMetadata decodeLatestInstaller(std::string_view body, int version,
                                               const std::string& arch);
    static AvailableReleases decodeAvailableReleases(std::string_view body);
};

std::ostream& operator<<(std::ostream& os, const AdoptiumAPI::AssetMetadata& asset);

} // namespace qrvn
