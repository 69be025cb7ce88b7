/*
 * Finds which catalogue apps are on the Mac and adds them to the foundation probe's bundle.
 * Detection walks the categories, tests each app's bundle names in two folders and then its
 * Homebrew command, and collects slugs. The verifier shares these functions, so the probe before
 * setup and the check after it judge an app by the same rules.
 */
#include "editions/apps/AppsSetupProber.h"

namespace qrvn {
namespace {

// Both constants end in a slash, but the user's folder does not, which is why bundleFound adds one
// there.
constexpr const char* kSystemApplications = "/Applications/";
constexpr const char* kHomebrewBin = "/opt/homebrew/bin/";

// The user's Applications folder, or nothing when the home folder cannot be told.
std::optional<std::string> userApplications(const FileSystemOperating& fs) {
    try {
        const auto home = fs.homeDirectory();
        if (home.empty())
            return std::nullopt;
        return (home / "Applications").string();
    } catch (...) {
        return std::nullopt;
    }
}

bool exists(const FileSystemOperating& fs, const std::string& path) {
    try {
        return fs.fileExists(path);
    } catch (...) {
        return false;
    }
}

std::optional<std::string> bundleFound(const CatalogueApp& app, const FileSystemOperating& fs,
                                       const std::optional<std::string>& userFolder) {
    // Name order outranks folder order: for names A and B, A in the user's folder wins over B in
    // /Applications. The result is the bare name, without its folder.
    for (const auto& name : app.bundleNames) {
        if (exists(fs, kSystemApplications + name))
            return name;
        if (userFolder && exists(fs, *userFolder + "/" + name))
            return name;
    }
    return std::nullopt;
}

} // namespace

std::set<std::string> detectInstalledApps(const std::vector<CatalogueCategory>& categories,
                                          const FileSystemOperating& fs) {
    // Worked out once here and reused for every app.
    const auto userFolder = userApplications(fs);
    std::set<std::string> installed;
    for (const auto& category : categories) {
        for (const auto& entry : category.entries) {
            const auto* app = entry.as<CatalogueApp>();
            if (!app)
                continue;
            // The command is checked only when no bundle was found.
            if (bundleFound(*app, fs, userFolder) ||
                (app->command && exists(fs, kHomebrewBin + *app->command)))
                installed.insert(app->slug);
        }
    }
    return installed;
}

std::optional<std::string> installedBundleName(const CatalogueApp& app,
                                               const FileSystemOperating& fs) {
    return bundleFound(app, fs, userApplications(fs));
}

SetupProbeBundle AppsSetupProber::probe(const ShellRunner& shell,
                                        const std::shared_ptr<FileSystemOperating>& fs) const {
    auto bundle = foundation_.probe(shell, fs);
    // Overwrites whatever the foundation probe put in this field, so it has to come after that
    // call.
    bundle.catalogueInstalled =
        fs ? detectInstalledApps(CatalogueCategory::all(), *fs) : std::set<std::string>{};
    return bundle;
}

} // namespace qrvn
