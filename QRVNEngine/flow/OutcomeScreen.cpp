/*
 * Works out what the outcome screen shows from the verification result, workflow, policy and
 * profile passed in. The functions keep no state, and only forgetPassingLoginShellChoice changes
 * anything shared. For the category lines, outcomeLineRuns cuts a line into text pieces and gives
 * items their links. A link carries only a short value, so the lookups at the end search the
 * current lines for that value again, and a link whose item has gone leads nowhere.
 */
#include "flow/OutcomeScreen.h"
#include "model/ProductURLs.h"
#include "support/Text.h"

#include "flow/DiagnosisSummary.h"
#include "flow/FailureRamp.h"

#include <algorithm>

namespace qrvn {

namespace {

// An empty text counts as blank. The characters are compared one by one because std::isspace
// depends on the locale and isn't defined for negative char values, which UTF-8 bytes can be.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// After an erase the search goes on from the same position, where the following text has moved up.
// `part` must not be empty: an empty string is found at every position, and the loop would not
// end.
std::string removingEvery(std::string text, const std::string& part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

// Goes through the lines, then the items of each, in order. The pointer leads into `lines` and is
// valid only as long as they are unchanged, so the callers below copy what they need before
// returning.
template <class Match>
const SpineRenderPolicy::OutcomeLine::Item*
firstItem(const std::vector<SpineRenderPolicy::OutcomeLine>& lines, Match match) {
    for (const auto& line : lines)
        for (const auto& item : line.installed)
            if (match(item))
                return &item;
    return nullptr;
}

} // namespace

bool outcomePassed(const std::optional<SetupVerificationResult>& result) {
    return result && result->passed;
}

std::string outcomeArticleURL(bool passed, const SpineCopyProviding& copy,
                              const ProductConfig& config) {
    return articleAddress(config.urls.articleBase,
                          passed ? copy.readyArticlePath() : copy.troubleshootingArticlePath());
}

// The order of the tests matters: message lines win even while a stage is not ready, and the raw
// output is the last resort. `passed` isn't looked at, so the caller decides whether the text
// belongs on the screen.
std::optional<std::string> outcomeRawOutput(const std::optional<SetupWorkflow>& workflow,
                                            const std::optional<SetupVerificationResult>& result,
                                            const SpineRenderPolicy& policy) {
    if (!result)
        return std::nullopt;
    if (!result->messageLines.empty())
        return joined(result->messageLines, "\n");
    // Without a workflow there are no stages to ask, and the raw output is considered straight
    // away.
    if (workflow) {
        for (const auto& step : summaryStageSteps(workflow, policy))
            if (step.stage->diagnosis().classification != SetupDiagnosisClassification::ready)
                return std::nullopt;
    }
    if (isBlank(result->rawOutput))
        return std::nullopt;
    return result->rawOutput;
}

std::optional<std::string> outcomeLoginShellText(std::optional<LoginShellChoice> choice) {
    if (!choice)
        return std::nullopt;
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a choice is added.
    switch (*choice) {
    case LoginShellChoice::switched:
        return "Your account now uses zsh.";
    case LoginShellChoice::keptBash:
        return "Your terminal still uses bash, so it won't load the settings this app added. To "
               "switch to zsh, open this app again and choose Switch to zsh.";
    case LoginShellChoice::standardAccount:
        return "Your account still uses bash, so the settings this app added won't work in your "
               "terminal. This app can switch to zsh only from an administrator account.";
    case LoginShellChoice::fish:
        return "Your account uses fish, so the settings this app added won't work in your "
               "terminal.";
    }
    return std::nullopt;
}

void forgetPassingLoginShellChoice(ProcessWideState& processWide) {
    // The test and the reset happen under one lock, so no other thread can set a new choice
    // between them. An empty choice equals neither value and stays empty.
    processWide.loginShellChoice.withLock([](std::optional<LoginShellChoice>& choice) {
        if (choice == LoginShellChoice::keptBash || choice == LoginShellChoice::standardAccount)
            choice.reset();
    });
}

// Three items a, b, c give the rows (a, b) and (c, none); no items give no rows. The index i + 1
// is checked before it is read.
std::vector<AuditGridRow> outcomeAuditGrid(const std::vector<std::string>& items) {
    std::vector<AuditGridRow> rows;
    for (std::size_t i = 0; i < items.size(); i += 2)
        rows.emplace_back(items[i], i + 1 < items.size() ? std::optional<std::string>(items[i + 1])
                                                         : std::nullopt);
    return rows;
}

std::vector<SpineRenderPolicy::OpenableApp>
outcomeOpenableApps(const SpineRenderPolicy& policy, const std::optional<SystemProfile>& profile,
                    const std::optional<SetupVerificationResult>& result,
                    const FileSystemOperating& fs) {
    std::vector<SpineRenderPolicy::OpenableApp> apps;
    // The policy's function may be unset, and calling an empty std::function throws.
    if (!policy.outcomeOpenableApps)
        return apps;
    // An app that names no file to open is kept without asking the file system.
    for (auto& app : policy.outcomeOpenableApps(profile, result))
        if (!app.opensFile || fs.fileExists(*app.opensFile))
            apps.push_back(std::move(app));
    return apps;
}

// "Zed.app" and "Zed" both give "open-Zed".
std::string outcomeOpenButtonID(const std::string& appName) {
    return "open-" + removingEvery(appName, ".app");
}

std::string outcomeLinkHost(OutcomeLink::Kind kind) {
    switch (kind) {
    case OutcomeLink::Kind::app:
        return "app";
    case OutcomeLink::Kind::terminal:
        return "terminal";
    case OutcomeLink::Kind::project:
        break;
    }
    return "project";
}

// Must stay in step with outcomeLinkHost: "app" goes with "bundle", "terminal" with "command" and
// "project" with "name".
std::string outcomeLinkQueryName(OutcomeLink::Kind kind) {
    switch (kind) {
    case OutcomeLink::Kind::app:
        return "bundle";
    case OutcomeLink::Kind::terminal:
        return "command";
    case OutcomeLink::Kind::project:
        break;
    }
    return "name";
}

// For the category "Editors" with the items Zed and Vim and the text "Nova missing", the runs are
// "Editors: ", "Zed", ", ", "Vim" and " (Nova missing)". With no items the last text follows the
// category directly, without brackets.
std::vector<OutcomeLineRun> outcomeLineRuns(const SpineRenderPolicy::OutcomeLine& line) {
    std::vector<OutcomeLineRun> runs{{line.category + ": ", std::nullopt}};
    bool first = true;
    for (const auto& item : line.installed) {
        if (!first)
            runs.push_back({", ", std::nullopt});
        first = false;
        std::optional<OutcomeLink> link;
        // The first kind that fits wins. An item with a command but no hint falls through to its
        // folder, and one with none of these stays plain text. A project link carries the item's
        // name, not its path; outcomeProjectFolder finds the path again.
        if (item.bundleName)
            link = OutcomeLink{OutcomeLink::Kind::app, *item.bundleName};
        else if (item.terminalHint && item.terminalCommand)
            link = OutcomeLink{OutcomeLink::Kind::terminal, *item.terminalCommand};
        else if (item.folderPath)
            link = OutcomeLink{OutcomeLink::Kind::project, item.name};
        runs.push_back({item.name, std::move(link)});
    }
    if (line.notInstalledText) {
        if (line.installed.empty())
            runs.push_back({*line.notInstalledText, std::nullopt});
        else
            runs.push_back({" (" + *line.notInstalledText + ")", std::nullopt});
    }
    return runs;
}

// Refusing "/" keeps the value a single name, so it can't point into another folder: "Zed.app"
// passes and "../Zed.app" doesn't.
bool isLinkBundleName(const std::string& value) {
    return value.size() >= 4 && value.ends_with(".app") && value.find('/') == std::string::npos;
}

// Spaces, quotes and shell punctuation are all refused, so a value is one bare word: "my-tool_2"
// passes, "my-tool --all" doesn't. Written as ranges to be independent of the locale.
bool isLinkCommandName(const std::string& value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

bool outcomeLinesListBundle(const std::vector<SpineRenderPolicy::OutcomeLine>& lines,
                            const std::string& bundle) {
    // An item without a bundle name equals no string, not even an empty one.
    return firstItem(lines, [&](const auto& item) { return item.bundleName == bundle; }) != nullptr;
}

std::optional<std::string>
outcomeTerminalHint(const std::vector<SpineRenderPolicy::OutcomeLine>& lines,
                    const std::string& command) {
    // The search ends at the first item with this command, whether or not it has a hint.
    const auto* item =
        firstItem(lines, [&](const auto& item) { return item.terminalCommand == command; });
    return item ? item->terminalHint : std::nullopt;
}

std::optional<std::string>
outcomeProjectFolder(const std::vector<SpineRenderPolicy::OutcomeLine>& lines,
                     const std::string& name) {
    // Names are the only key here, so two items with the same name both lead to the first one's
    // folder.
    const auto* item = firstItem(lines, [&](const auto& item) { return item.name == name; });
    return item ? item->folderPath : std::nullopt;
}

} // namespace qrvn
