/*
 * Hands out identifier sets as const references to function-local statics, which avoids any
 * dependence on initialisation order between source files.
 */
#include "model/SharedDomainSets.h"

namespace qrvn {

const std::set<std::string>& summaryAlwaysExcludedDomains() {
    static const std::set<std::string> domains{"xcode-license", "homebrew-app"};
    return domains;
}

const std::set<std::string>& articleLinkAlwaysHiddenDomains() {
    static const std::set<std::string> domains{"xcode-license"};
    return domains;
}

const std::set<std::string>& sharedHomebrewIndependentDomains() {
    // A domain left out, such as "git" or "codex", does not count as independent.
    static const std::set<std::string> domains{
        "clt",    "xcode-license", "shell-config",  "agent-docs", "project",
        "skills", "mcp-webfetch",  "mcp-workteams", "pellum",
    };
    return domains;
}

} // namespace qrvn
