/*
 * Works out what a failed stage offers next: a command to run by hand, a guide address and a
 * retry. FailureRampFacts::from copies what the command choice needs out of the flow model, so
 * failureRampManualCommand works on a snapshot that later model changes do not touch. The guide
 * functions read the product configuration instead, and the retry is built from the remedies
 * alone.
 */
#include "flow/FailureRamp.h"
#include "model/ProductURLs.h"

#include <algorithm>

namespace qrvn {

namespace {

bool isPlainPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-';
}

// The path as one shell word: unchanged when every character is plain, else single-quoted.
std::string shellWord(const std::string& path) {
    // An empty path skips this branch and becomes '', since an unquoted empty word would vanish
    // from the command.
    if (!path.empty() && std::all_of(path.begin(), path.end(), isPlainPathCharacter))
        return path;
    std::string quoted = "'";
    for (char c : path) {
        // A single quote cannot stand inside single quotes, so the text is closed, an escaped
        // quote added and the text reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

template <class Case> bool holds(const std::vector<SetupRemediation>& remedies) {
    return std::any_of(remedies.begin(), remedies.end(),
                       [](const SetupRemediation& r) { return r.as<Case>() != nullptr; });
}

} // namespace

FailureRampFacts FailureRampFacts::from(const SetupFlowModel& model, const std::string& domainID) {
    FailureRampFacts facts;
    facts.domainID = domainID;
    facts.probes = model.probes.get();
    const auto& failed = model.failedStageRemediations.get();
    // A stage without an entry keeps the empty list.
    if (const auto found = failed.find(domainID); found != failed.end())
        facts.failedRemediations = found->second;
    facts.requiresMacOSUpdate = model.failedStageRequiresMacOSUpdate.get().contains(domainID);
    facts.toolsCause = model.failedToolsCause.get();
    return facts;
}

std::string homebrewShellSetupSnippet(const std::string& brewPath) {
    const std::string word = shellWord(brewPath);
    // The first echo ends a last line that lacks its newline, so the eval starts on a line of its
    // own. For /opt/homebrew/bin/brew the file receives eval "$(/opt/homebrew/bin/brew shellenv)"
    // unexpanded, to run when the profile is read.
    return "echo >> ~/.zprofile\n"
           "echo 'eval \"$(" +
           word + " shellenv)\"' >> ~/.zprofile\n" + "eval \"$(" + word + " shellenv)\"";
}

std::optional<std::string> failureRampManualCommand(const FailureRampFacts& facts,
                                                    std::optional<std::string> installCommand) {
    // The check for a non-empty list is what makes front() valid below.
    if (facts.domainID == "homebrew" && facts.probes && facts.probes->homebrew &&
        !facts.probes->homebrew->locationsOnDisk.empty()) {
        const auto& brew = *facts.probes->homebrew;
        const bool finish = holds<SetupRemediation::FinishHomebrewSetup>(facts.failedRemediations);
        const bool repair = holds<SetupRemediation::RepairHomebrewPath>(facts.failedRemediations);
        // Unfinished set-up gets the snippet even when brew resolves. A PATH repair with brew
        // resolving falls through to installCommand.
        if (finish || (repair && !brew.resolvesOnPath))
            return homebrewShellSetupSnippet(brew.locationsOnDisk.front());
    }
    if (facts.domainID == "clt") {
        if (facts.requiresMacOSUpdate)
            return std::nullopt;
        // The cause may be absent, and causes other than these three leave installCommand in
        // place.
        if (const auto& cause = facts.toolsCause;
            cause && (cause->as<CommandLineToolsFailure::MacOSUpdateRequired>() ||
                      cause->as<CommandLineToolsFailure::NotEnoughDiskSpace>() ||
                      cause->as<CommandLineToolsFailure::CatalogEmpty>()))
            return std::nullopt;
    }
    return installCommand;
}

std::string stageGuideArticleURL(const std::string& domainID, const ProductConfig& config) {
    const auto& paths = config.spinePolicy.stageArticlePaths;
    const auto found = paths.find(domainID);
    // The fallback is for a stage missing from the map. An entry with an empty path is used as it
    // is.
    return articleAddress(config.urls.articleBase, found != paths.end()
                                                       ? found->second
                                                       : config.spinePolicy.fallbackArticlePath);
}

std::string failureGuideURL(const std::string& domainID, bool requiresMacOSUpdate,
                            const ProductConfig& config) {
    // The flag matters for "clt" alone; other stages get their article even when it is set.
    if (domainID == "clt" && requiresMacOSUpdate)
        return config.urls.macosUpdate;
    return stageGuideArticleURL(domainID, config);
}

std::optional<SetupFlowModel::PendingInstall>
failureRetryInstall(const std::vector<SetupRemediation>& remediations) {
    // front() needs at least one remedy, so this check must come first.
    if (remediations.empty())
        return std::nullopt;
    SetupFlowModel::PendingInstall install;
    install.id = remediations.front().id();
    install.title = remediations.front().displayLabel();
    install.remediations = remediations;
    install.continuesPastFailure = false;
    return install;
}

} // namespace qrvn
