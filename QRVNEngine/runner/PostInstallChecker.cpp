/*
 * Looks for the thing a remedy was meant to install and words the complaint when it is absent. The
 * check's variant picks the kind of evidence: apps and commands are asked of a SystemProfiler
 * built for the call, files and folders of the file system. One match is enough in each kind, and
 * the sentences share one opening.
 */
#include "runner/PostInstallChecker.h"

#include "probing/SystemProfiler.h"
#include "services/LiveAccountRecord.h"
#include "support/Text.h"

#include <type_traits>

namespace qrvn {

namespace {

constexpr std::string_view kLead = "the install reported success but ";

// Used by both command cases, so the sentence doesn't tell which of the two lookups failed.
std::string doesNotResolve(const std::string& name) {
    return std::string(kLead) + "`" + name + "` does not resolve on the login shell's PATH";
}

} // namespace

std::optional<std::string> PostInstallChecker::check(const PostInstallCheck& check) const {
    const SystemProfiler profiler{shell, fs, std::make_shared<LiveAccountRecord>()};
    return std::visit(
        [&](const auto& item) -> std::optional<std::string> {
            using Case = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Case, PostInstallCheck::AppBundle>) {
                for (const auto& name : item.anyOf)
                    if (profiler.appInstalled(name))
                        return std::nullopt;
                return std::string(kLead) + joined(item.anyOf, " or ") +
                       " is not in /Applications or ~/Applications";
            } else if constexpr (std::is_same_v<Case, PostInstallCheck::Command>) {
                if (!profiler.commandLocations(item.name, {}).first.empty())
                    return std::nullopt;
                return doesNotResolve(item.name);
            } else if constexpr (std::is_same_v<Case, PostInstallCheck::OnLoginPath>) {
                if (!profiler.whichAll(item.name).empty())
                    return std::nullopt;
                return doesNotResolve(item.name);
            } else if constexpr (std::is_same_v<Case, PostInstallCheck::Executable>) {
                for (const auto& path : item.anyOf) {
                    // "~/x": the first character becomes the home folder's path.
                    const std::string expanded = hasPrefix(path, "~/")
                                                     ? fs->homeDirectory().string() + path.substr(1)
                                                     : path;
                    // The file system is asked about the expanded path, while the message further
                    // down names the paths as the check gave them, with "~/" left in.
                    if (fs->isExecutableFile(expanded))
                        return std::nullopt;
                }
                return std::string(kLead) + "there is no executable at " +
                       joined(item.anyOf, " or ");
            } else if constexpr (std::is_same_v<Case, PostInstallCheck::DirectoryPrefixed>) {
                // Declared outside the try so that a failed listing leaves it empty: the loop then
                // finds nothing and the missing folder is reported as usual.
                std::vector<std::string> entries;
                try {
                    entries = fs->contentsOfDirectory(item.parent);
                } catch (const std::exception&) {
                    // A folder that cannot be listed counts as empty.
                }
                // Compares the start of the entry's name: the prefix "temurin-" is satisfied by
                // "temurin-21.jdk".
                for (const auto& entry : entries)
                    if (hasPrefix(entry, item.prefix))
                        return std::nullopt;
                return std::string(kLead) + "no " + item.prefix + "* directory exists in " +
                       item.parent;
            } else {
                // The remaining case has nothing to look for and passes. A case added to the
                // variant lands here too until it gets its own branch.
                return std::nullopt;
            }
        },
        check.value);
}

} // namespace qrvn
