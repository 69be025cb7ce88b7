#pragma once
// The decisions of the outcome screen, the last working screen of a run: its verdict, the
// raw output it shows after a failed check, the login-shell sentence, the audit's grid, the
// apps it offers to open, and the in-text links of its category lines (which item a link
// names, and whether the current lines still list it). No Qt: the screen renders these.

#include "flow/LoginShellChoice.h"
#include "flow/ProcessWideState.h"
#include "model/ProductConfig.h"
#include "model/SetupVerificationResult.h"
#include "model/SetupWorkflow.h"
#include "model/SpineCopyProviding.h"
#include "model/SpineRenderPolicy.h"
#include "probing/SystemProfile.h"
#include "services/FileSystemOperating.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrvn {

// Passed only with a verification result that passed.
bool outcomePassed(const std::optional<SetupVerificationResult>& result);

// The guide article of the outcome: the ready article when passed, else troubleshooting; the
// article root when the path is empty.
std::string outcomeArticleURL(bool passed, const SpineCopyProviding& copy,
                              const ProductConfig& config);

// The text shown under a failed verification: none without a result; its message lines when
// it has some; none while a summary stage is not ready; else the raw output unless blank.
std::optional<std::string> outcomeRawOutput(const std::optional<SetupWorkflow>& workflow,
                                            const std::optional<SetupVerificationResult>& result,
                                            const SpineRenderPolicy& policy);

// The sentence for the account's login shell; none before the login-shell step decided.
std::optional<std::string> outcomeLoginShellText(std::optional<LoginShellChoice> choice);

// Leaving the run forgets a kept bash or a standard account (so a later run asks again); a
// switch or fish stays.
void forgetPassingLoginShellChoice(ProcessWideState& processWide);

// The audit's items two to a row, in order; an odd last row has no second cell.
using AuditGridRow = std::pair<std::string, std::optional<std::string>>;
std::vector<AuditGridRow> outcomeAuditGrid(const std::vector<std::string>& items);

// The apps offered on the outcome: the policy's list for the profile and result, leaving out
// an app whose file to open does not exist.
std::vector<SpineRenderPolicy::OpenableApp>
outcomeOpenableApps(const SpineRenderPolicy& policy, const std::optional<SystemProfile>& profile,
                    const std::optional<SetupVerificationResult>& result,
                    const FileSystemOperating& fs);

// The identifier of an app's open button: "open-" and the app name with every ".app" removed.
std::string outcomeOpenButtonID(const std::string& appName);

// ---- the links inside the category lines ------------------------------------------------------

// The link of an item: its kind (the link's host), the query item's name and its value.
struct OutcomeLink {
    enum class Kind { app, terminal, project };
    Kind kind;
    std::string value;
    bool operator==(const OutcomeLink&) const = default;
};
std::string outcomeLinkHost(OutcomeLink::Kind kind);      // "app", "terminal", "project"
std::string outcomeLinkQueryName(OutcomeLink::Kind kind); // "bundle", "command", "name"
inline constexpr const char* kOutcomeLinkScheme = "qrvn-open-app";

// One piece of a category line's text; linked pieces are underlined.
struct OutcomeLineRun {
    std::string text;
    std::optional<OutcomeLink> link;
    bool operator==(const OutcomeLineRun&) const = default;
};

// "<category>: <item>, <item> (<not installed>)", each item linked to its app, else to its
// command in Terminal (only with a hint), else to its folder (by the item's name).
std::vector<OutcomeLineRun> outcomeLineRuns(const SpineRenderPolicy::OutcomeLine& line);

// Whether a bundle name may be opened from a link: ends with ".app", holds no "/".
bool isLinkBundleName(const std::string& value);
// Whether a command may name a launcher: not empty, ASCII letters, digits, "-" and "_" only.
bool isLinkCommandName(const std::string& value);

// What a parsed link leads to, when the current lines still list it.
// The bundle, when an item of the lines has exactly that bundle name.
bool outcomeLinesListBundle(const std::vector<SpineRenderPolicy::OutcomeLine>& lines,
                            const std::string& bundle);
// The hint of the first item whose command is exactly `command`; none when there is no such
// item or it has no hint.
std::optional<std::string>
outcomeTerminalHint(const std::vector<SpineRenderPolicy::OutcomeLine>& lines,
                    const std::string& command);
// The folder of the first item named exactly `name`; none when it has none.
std::optional<std::string>
outcomeProjectFolder(const std::vector<SpineRenderPolicy::OutcomeLine>& lines,
                     const std::string& name);

} // namespace qrvn
