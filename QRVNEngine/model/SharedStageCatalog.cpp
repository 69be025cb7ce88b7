/*
 * Turns probe facts into what a shared stage says and which remedies it offers. Both operations
 * dispatch on the domain identifier: diagnosis() gives the texts and the classification,
 * remediations() gives the remedies in the order they are added. Some remedy builders ask the
 * matching diagnosis first and stop unless it is fixable; others test the probe facts themselves,
 * so a changed condition may have to be changed in two places. Separately,
 * developerSpecialStages() maps some of the domains to a special way of being shown and ties
 * choices to remedies by identifier.
 */
#include "model/SharedStageCatalog.h"

#include "model/ContainingFolder.h"
#include "model/FoundationDiagnoses.h"
#include "model/SetupRemediation.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qrvn {

namespace {

using Classification = SetupDiagnosisClassification;

// In the order in which the operations test them.
constexpr std::array<std::string_view, 15> kSharedDomains{
    "ai-claude",     "codex",      "editor",        "notes",        "shell-config",
    "languages",     "agent-docs", "project",       "skills",       "mcp-webfetch",
    "mcp-workteams", "git",        "xcode-license", "homebrew-app", "pellum",
};

// Shared by both connector diagnoses, so that their reminder stays the same.
constexpr std::string_view kConnectorFooter =
    "Quit and reopen your AI to start using new connectors.";

// Copies the views into owned strings before returning, so a caller may pass a literal or a
// temporary such as the result of installedMoreThanOnce(). Without a footer argument the diagnosis
// keeps its default footer.
SetupDiagnosis make(std::string_view headline, std::string_view detail,
                    Classification classification,
                    std::optional<std::string_view> footer = std::nullopt) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = std::string(headline);
    diagnosis.detail = std::string(detail);
    diagnosis.classification = classification;
    if (footer)
        diagnosis.footer = std::string(*footer);
    return diagnosis;
}

// The gate used by several remedy builders. Both blocked and ready give false, so a stage that the
// app cannot repair is treated like one that needs nothing.
bool isFixable(const SetupDiagnosis& diagnosis) {
    return diagnosis.classification == Classification::fixable;
}

// Takes no profile and is fixable whatever the Mac holds. When all four editors are installed,
// editorRemediations() is empty but the stage is still fixable, so neither result can be derived
// from the other.
SetupDiagnosis editorDiagnosis() {
    return make("Choose a code editor",
                "An AI assistant and a Markdown editor are often enough. But a code editor is "
                "useful for programmers who write code themselves. Pick any of these, or skip if "
                "you already have one you like. Ones already installed are grayed out.",
                Classification::fixable);
}

// Fixable without looking at the Mac, while remediations() returns an empty list for this domain.
// An empty list therefore does not mean that the stage is ready.
SetupDiagnosis languagesDiagnosis() {
    return make("Install programming languages",
                "Pick any programming languages you prefer for coding. Skip this step if you are "
                "not sure, and ask an AI assistant to choose. To keep a language up to date and "
                "stop versions from clashing, this app also installs a version manager: uv for "
                "Python, and mise for JavaScript, Ruby and Rust.",
                Classification::fixable);
}

SetupDiagnosis skillsDiagnosis() {
    return make("Add skills to your AI assistant",
                "A skill is a saved set of instructions that gives your AI assistant a repeatable "
                "task. Some also run small programs. See available skills by typing / (slash) in "
                "Claude or ChatGPT Codex.",
                Classification::fixable);
}

// The probe changes the classification only; the texts are the same in both cases. Callers have to
// read the classification, not the headline, to learn whether the license still needs agreement.
SetupDiagnosis xcodeLicenseDiagnosis(const SystemProfile& profile) {
    return make("Agree to Xcode's license",
                "Xcode (Apple's programming app) is installed on this Mac, but its license hasn't "
                "been agreed to yet. Until it is, Homebrew can't install anything. Apple's license "
                "is below. Agree and continue asks once for your Mac password.",
                profile.xcodeLicenseNeedsAcceptance ? Classification::fixable
                                                    : Classification::ready);
}

// Relies on the same shouldOfferHomebrewApp() test as remediations(), so the stage is fixable
// exactly when the installer is offered. Replacing the test in one place alone would break that
// match.
SetupDiagnosis homebrewAppDiagnosis(const SystemProfile& profile, const SetupProbeBundle& bundle) {
    return make("Add RoruVO, Homebrew's own app",
                "RoruVO is Homebrew's own app for finding and installing software by clicking "
                "instead of typing commands. It shows the matching terminal command for each "
                "action, so you learn as you go.",
                shouldOfferHomebrewApp(profile, bundle) ? Classification::fixable
                                                        : Classification::ready);
}

// The "developer" test of the starter projects: the launch guess (or the Mac's developer
// footprint when there is none), widened by the experience answer when one was given.
bool countsAsDeveloper(const SystemProfile& profile, const SetupSession& session) {
    // The argument of value_or() is evaluated even when a launch guess exists; its result is used
    // only when there is none.
    const bool guess = session.developerGuessAtLaunch.value_or(profile.hasDeveloperTooling());
    // The answer can raise the guess but not lower it: a guess of false with an answer of true
    // gives true, and a guess of true with an answer of false stays true. An absent answer leaves
    // the guess as it is.
    if (session.buildsSoftware)
        return guess || *session.buildsSoftware;
    return guess;
}

// Tests the facts in the same order as claudeDiagnosis(), so that text and remedies agree. Unlike
// codexRemediations(), it does not stop when the diagnosis is ready: with one CLI copy and no
// Claude Desktop the stage is ready, yet the Desktop installer is still offered as an extra.
std::vector<SetupRemediation> claudeRemediations(const SystemProfile& profile) {
    const AITooling& ai = profile.aiTooling;
    std::vector<SetupRemediation> remedies;
    // Matches the blocked diagnosis. The app does not remove copies, so it has no remedy to offer,
    // and not even the missing Desktop app is suggested.
    if (ai.claudeCliLocations.size() >= 2)
        return remedies;
    // A CLI copy exists here, so the remedy is to make it reachable, not to install another one,
    // which could lead to the duplicate case above. Only the first off-path location is used, and
    // its folder is passed on because PATH lists folders, not programs.
    if (!ai.claudeCliOffPathLocations.empty()) {
        remedies.push_back(
            SetupRemediation::repairPath(containingFolder(ai.claudeCliOffPathLocations.front())));
        if (!ai.claudeCodeDesktop)
            remedies.push_back(SetupRemediation::installClaudeDesktop());
        return remedies;
    }
    if (!ai.claudeCodeDesktop)
        remedies.push_back(SetupRemediation::installClaudeDesktop());
    // Either sign of the CLI is enough to leave the installer out: a single known location or the
    // separate claudeCodeCLI flag. With no location but the flag set, nothing is added here.
    if (!(ai.claudeCliLocations.size() == 1 || ai.claudeCodeCLI))
        remedies.push_back(SetupRemediation::installClaudeCLI());
    return remedies;
}

// The gate passes only when the diagnosis saw no CLI copy, no companion tool and no ChatGPT app.
// As the diagnosis stands, both installers are then offered together, CLI first; the two tests
// below begin to matter if it ever becomes fixable in a partly installed state.
std::vector<SetupRemediation> codexRemediations(const SystemProfile& profile,
                                                const SetupProbeBundle& bundle) {
    std::vector<SetupRemediation> remedies;
    if (!isFixable(SharedStageCatalog::codexDiagnosis(profile, bundle)))
        return remedies;
    const AITooling& ai = profile.aiTooling;
    if (!(ai.codexCLI || bundle.companionToolPresent || !ai.codexCliLocations.empty()))
        remedies.push_back(SetupRemediation::installCodexCLI());
    if (!ai.chatgptDesktop)
        remedies.push_back(SetupRemediation::installChatGPTDesktop());
    return remedies;
}

// The stage stays fixable until the example project and both editors are present, so at least one
// remedy follows once the gate is passed. With only Obsidian installed, the list is the project
// and then Tolaria.
std::vector<SetupRemediation> knowledgebaseRemediations(const SystemProfile& profile,
                                                        const SetupProbeBundle& bundle) {
    std::vector<SetupRemediation> remedies;
    if (!isFixable(SharedStageCatalog::knowledgebaseDiagnosis(profile, bundle.knowledgebaseExists)))
        return remedies;
    if (!bundle.knowledgebaseExists)
        remedies.push_back(SetupRemediation::createProject(ProjectTemplate::knowledgebase));
    if (!profile.markdownEditors.obsidian)
        remedies.push_back(SetupRemediation::installObsidian());
    if (!profile.markdownEditors.tolaria)
        remedies.push_back(SetupRemediation::installTolaria());
    return remedies;
}

// An existing project empties the list, even for a developer. Otherwise everyone gets the simple
// template first, and a developer gets three remedies: simple, coding, complete. They are the same
// remedy case and differ in their template, so code that handles them must look at the payload.
std::vector<SetupRemediation> projectRemediations(const SystemProfile& profile,
                                                  const SetupProbeBundle& bundle,
                                                  const SetupSession& session) {
    std::vector<SetupRemediation> remedies;
    if (bundle.projectExists)
        return remedies;
    remedies.push_back(SetupRemediation::createProject(ProjectTemplate::simple));
    if (countsAsDeveloper(profile, session)) {
        remedies.push_back(SetupRemediation::createProject(ProjectTemplate::coding));
        remedies.push_back(SetupRemediation::createProject(ProjectTemplate::complete));
    }
    return remedies;
}

// The minimum itself is accepted: if the app asks for major version 14, a Mac on 14 gets the
// download and one on 13 gets nothing. pellumDiagnosis() does not look at the version, so on the
// older Mac the stage is fixable with an empty remedy list.
std::vector<SetupRemediation> pellumRemediations(const SystemProfile& profile) {
    const DownloadableApp& app = DownloadableApp::pellum();
    if (profile.markdownEditors.pellum || profile.macosVersion.majorVersion < app.minimumMacOSMajor)
        return {};
    return {SetupRemediation::downloadApp(app)};
}

} // namespace

// Expects at least two locations, since the text says "more than one copy" without counting them.
// It also refers to a guide linked below, so a screen that shows this text needs to show that
// link.
std::string installedMoreThanOnce(std::string_view product,
                                  const std::vector<std::string>& locations) {
    return "This Mac has more than one copy of " + std::string(product) + " (" +
           joined(locations, ", ") +
           "), so the terminal may run an older one. This app won't remove any of them, in case "
           "you rely on one. The guide linked below explains how to keep the Homebrew copy and "
           "remove the others.";
}

// An exact, case-sensitive search. The array has to name the same domains as the branches of
// diagnosis(): an identifier added to only one of them would be claimed without having a
// diagnosis, or be diagnosed without being claimed.
bool SharedStageCatalog::handles(const std::string& domainID) const {
    return std::find(kSharedDomains.begin(), kSharedDomains.end(), domainID) !=
           kSharedDomains.end();
}

// Identifiers are compared exactly and the tests exclude one another, so their order does not
// affect the result. An unknown identifier gives nothing, which keeps "not a shared domain" apart
// from "ready".
std::optional<SetupDiagnosis> SharedStageCatalog::diagnosis(const std::string& domainID,
                                                            const SystemProfile& profile,
                                                            const SetupProbeBundle& bundle) const {
    if (domainID == "ai-claude")
        return claudeDiagnosis(profile);
    if (domainID == "codex")
        return codexDiagnosis(profile, bundle);
    if (domainID == "editor")
        return editorDiagnosis();
    if (domainID == "notes")
        return knowledgebaseDiagnosis(profile, bundle.knowledgebaseExists);
    if (domainID == "shell-config")
        return shellConfigDiagnosis(bundle);
    if (domainID == "languages")
        return languagesDiagnosis();
    if (domainID == "agent-docs")
        return agentDocsDiagnosis(bundle);
    if (domainID == "project")
        return projectDiagnosis(bundle);
    if (domainID == "skills")
        return skillsDiagnosis();
    if (domainID == "mcp-webfetch" || domainID == "mcp-workteams")
        return connectorDiagnosis(domainID);
    if (domainID == "git")
        return gitDiagnosis(bundle);
    if (domainID == "xcode-license")
        return xcodeLicenseDiagnosis(profile);
    if (domainID == "homebrew-app")
        return homebrewAppDiagnosis(profile, bundle);
    if (domainID == "pellum")
        return pellumDiagnosis(profile);
    return std::nullopt;
}

// An empty list has several meanings: nothing is left to do, the stage is blocked, its items are
// listed elsewhere, or the identifier is unknown. Use handles() or diagnosis() to tell them apart.
// The session affects the "project" domain only.
std::vector<SetupRemediation> SharedStageCatalog::remediations(const std::string& domainID,
                                                               const SystemProfile& profile,
                                                               const SetupProbeBundle& bundle,
                                                               const SetupSession& session) const {
    if (domainID == "ai-claude")
        return claudeRemediations(profile);
    if (domainID == "codex")
        return codexRemediations(profile, bundle);
    if (domainID == "editor")
        return editorRemediations(profile);
    if (domainID == "notes")
        return knowledgebaseRemediations(profile, bundle);
    if (domainID == "shell-config") {
        // Asking the diagnosis, not the probe flag, keeps the remedy tied to the text that
        // announces it.
        if (isFixable(shellConfigDiagnosis(bundle)))
            return {SetupRemediation::configureShell()};
        return {};
    }
    if (domainID == "agent-docs") {
        // The same flag drives agentDocsDiagnosis(), so the remedy appears exactly when that
        // diagnosis is fixable.
        if (bundle.agentDocNeeded)
            return {SetupRemediation::documentEnvironment()};
        return {};
    }
    if (domainID == "project")
        return projectRemediations(profile, bundle, session);
    if (domainID == "xcode-license") {
        if (profile.xcodeLicenseNeedsAcceptance)
            return {SetupRemediation::acceptXcodeLicense()};
        return {};
    }
    if (domainID == "homebrew-app") {
        if (shouldOfferHomebrewApp(profile, bundle))
            return {SetupRemediation::installRoruVO()};
        return {};
    }
    if (domainID == "pellum")
        return pellumRemediations(profile);
    // "languages", "skills", the connectors and "git" list their items on their own screens.
    return {};
}

// Each editor is tested on its own, and an installed one is left out of the list, not marked. With
// only Cursor present the result is Zed, Devin Desktop, VS Code, in that order.
std::vector<SetupRemediation>
SharedStageCatalog::editorRemediations(const SystemProfile& profile) const {
    const AITooling& ai = profile.aiTooling;
    std::vector<SetupRemediation> remedies;
    if (!ai.zed)
        remedies.push_back(SetupRemediation::installZed());
    if (!ai.cursor)
        remedies.push_back(SetupRemediation::installCursor());
    if (!ai.devin)
        remedies.push_back(SetupRemediation::installDevinDesktop());
    if (!ai.vsCode)
        remedies.push_back(SetupRemediation::installVSCode());
    return remedies;
}

// The order of the tests decides which finding wins: duplicates, then a copy the terminal can't
// find, then installed. With one entry in claudeCliLocations and another in the off-path list, the
// user gets the repair text and not "installed", because the path test comes first.
SetupDiagnosis SharedStageCatalog::claudeDiagnosis(const SystemProfile& profile) {
    const AITooling& ai = profile.aiTooling;
    if (ai.claudeCliLocations.size() >= 2)
        return make("Claude Code is installed more than once",
                    installedMoreThanOnce("Claude Code", ai.claudeCliLocations),
                    Classification::blocked);
    if (!ai.claudeCliOffPathLocations.empty())
        return make("Claude Code is installed, but your terminal can't find it",
                    "This step adds one line to your terminal's settings file (~/.zprofile), "
                    "after backing it up, so typing claude works in every new terminal window. No "
                    "password needed.",
                    Classification::fixable);
    if (ai.claudeCliLocations.size() == 1 || ai.claudeCodeCLI)
        return make("Claude is installed",
                    ai.claudeCodeDesktop ? "You have Claude Desktop and the Claude Code CLI."
                                         : "You have the Claude Code CLI. Claude Desktop is "
                                           "optional; you can install it any time.",
                    Classification::ready);
    // Claude Desktop alone is enough for ready, although claudeRemediations() still offers the CLI
    // in this case.
    if (ai.claudeCodeDesktop)
        return make("Claude is installed",
                    "You have Claude Desktop, which includes Claude Code. The Claude Code CLI is "
                    "optional; you can install it any time.",
                    Classification::ready);
    return make("Install Claude",
                "Claude Desktop includes AI chat, and a tab where Claude works on your projects. "
                "If you use a terminal, add Claude Code CLI too. Anything already installed is "
                "grayed out.",
                Classification::fixable);
}

// Duplicates are tested first; otherwise two copies would be reported as ready whenever another
// sign, such as the ChatGPT app, is present. After that any single sign is enough, including the
// companion tool, so having only the desktop app ends the stage without an offer of the CLI.
SetupDiagnosis SharedStageCatalog::codexDiagnosis(const SystemProfile& profile,
                                                  const SetupProbeBundle& bundle) {
    const AITooling& ai = profile.aiTooling;
    if (ai.codexCliLocations.size() >= 2)
        return make("ChatGPT Codex is installed more than once",
                    installedMoreThanOnce("ChatGPT Codex", ai.codexCliLocations),
                    Classification::blocked);
    if (ai.codexCLI || bundle.companionToolPresent || ai.codexCliLocations.size() == 1 ||
        ai.chatgptDesktop)
        return make("You have OpenAI's coding tools",
                    "ChatGPT or the Codex CLI is already installed.", Classification::ready);
    return make("Install ChatGPT?",
                "ChatGPT is OpenAI's desktop app with chat and a tab for Codex, a coding "
                "assistant. ChatGPT Codex also has a CLI (command line interface) version for the "
                "terminal. Anything already installed is grayed out.",
                Classification::fixable);
}

// All three parts are required: both editors and the example project. With two of them present the
// stage is still fixable, and knowledgebaseRemediations() narrows the offer to the missing one.
SetupDiagnosis SharedStageCatalog::knowledgebaseDiagnosis(const SystemProfile& profile,
                                                          bool knowledgebaseExists) {
    if (profile.markdownEditors.tolaria && profile.markdownEditors.obsidian && knowledgebaseExists)
        return make("You have a Knowledgebase",
                    "You have Obsidian and Tolaria and our AI-Knowledgebase example project.",
                    Classification::ready);
    return make("Choose a Knowledgebase",
                "A knowledgebase (PKM, personal knowledge manager, or \"second brain\") keeps your "
                "notes as Markdown files that link together.",
                Classification::fixable);
}

SetupDiagnosis SharedStageCatalog::shellConfigDiagnosis(const SetupProbeBundle& bundle) {
    if (bundle.shellConfigured)
        return make("Your terminal is already set up",
                    "Your terminal's settings files already have everything this step adds.",
                    Classification::ready);
    return make("Set up your terminal's settings",
                "Your terminal reads a few hidden settings files each time it opens. This step "
                "adds lines to them so every new terminal window can find the tools you install. "
                "It also creates a private file for API keys (codes that let tools use online "
                "services), in case you add any later. No password needed.",
                Classification::fixable);
}

// This flag runs opposite to those of the neighbouring diagnoses: true means that work remains, so
// the fixable case comes first.
SetupDiagnosis SharedStageCatalog::agentDocsDiagnosis(const SetupProbeBundle& bundle) {
    if (bundle.agentDocNeeded)
        return make("Tell your AI assistant how your Mac is set up",
                    "Adds a short note to your AI assistant's instruction file (CLAUDE.md or "
                    "AGENTS.md) explaining how this Mac's tools were installed, so your assistant "
                    "uses them correctly. Anything already in the file is kept, and the file is "
                    "backed up first.",
                    Classification::fixable);
    return make("Your AI assistant already has the guidance",
                "Its instruction file already says how your tools are set up.",
                Classification::ready);
}

SetupDiagnosis SharedStageCatalog::projectDiagnosis(const SetupProbeBundle& bundle) {
    if (bundle.projectExists)
        return make("Your example project is set up", "You already have an example project.",
                    Classification::ready);
    // Only this case carries the footer, because the promise about existing files matters before a
    // project is created.
    return make("Add example projects",
                "Adds a starter project that shows how to get started with an AI assistant, "
                "including instruction files (CLAUDE.md and AGENTS.md) that guide the assistant.",
                Classification::fixable,
                "This app never overwrites an existing CLAUDE.md or AGENTS.md.");
}

// No probe is consulted, so a known connector is fixable even if it was added before. The empty
// result is for other identifiers; diagnosis() passes only the two known ones.
std::optional<SetupDiagnosis> SharedStageCatalog::connectorDiagnosis(const std::string& domainID) {
    if (domainID == "mcp-webfetch")
        return make("Web Fetch",
                    "AI assistants often struggle to read web pages: they get raw code, blocked "
                    "pages or nothing at all. A web fetch connector (also called an MCP server) "
                    "fetches pages as clean text for your assistant.",
                    Classification::fixable, kConnectorFooter);
    if (domainID == "mcp-workteams")
        return make("Connect your team's tools",
                    "Your AI assistant can use workplace tools. You sign in to each one, and your "
                    "assistant only sees what you see.",
                    Classification::fixable, kConnectorFooter);
    return std::nullopt;
}

// All three facts must hold. A user who is signed in but has no Git identity still gets the setup
// text, which covers both parts. remediations() returns nothing for this domain even while it is
// fixable.
SetupDiagnosis SharedStageCatalog::gitDiagnosis(const SetupProbeBundle& bundle) {
    if (bundle.ghPresent && bundle.gitIdentitySet && bundle.ghAuthed)
        return make("Git and GitHub are set up",
                    "Your name and email are configured and you're signed in to GitHub.",
                    Classification::ready);
    return make("Set up Git with GitHub",
                "Git keeps a save-as-you-go history of versions of your work, and GitHub stores "
                "that history online. Git is already on your Mac. This step associates your name "
                "and email with what you save, then signs you in to GitHub in your browser, so you "
                "won't have to type a password each time you send (\"push\") to GitHub.",
                Classification::fixable,
                "This app never sees your GitHub password: you authorize on GitHub's own website. "
                "Your name and email are saved in ~/.gitconfig, and the GitHub CLI (command line "
                "interface) keeps your sign-in secure.");
}

SetupDiagnosis SharedStageCatalog::pellumDiagnosis(const SystemProfile& profile) {
    if (profile.markdownEditors.pellum)
        return make("Pellum is installed", "You already have Pellum.", Classification::ready);
    return make("Install Pellum, a project editor",
                "This editor helps you manage your AI assistant, with plans and instructions. "
                "Pellum is a free Markdown editor, built for AI projects, from research and "
                "writing to coding. Uniquely, you can use the app to get help from experts.",
                Classification::fixable);
}

// Domains without a special kind, such as "shell-config", "agent-docs" and "pellum", have no
// entry, so a lookup must allow for a missing key. Both connector domains map to the same kind.
std::map<std::string, SpineRenderPolicy::SpecialStageKind>
SharedStageCatalog::developerSpecialStages() {
    using SpecialStageKind = SpineRenderPolicy::SpecialStageKind;
    // Takes the identifier from a real remedy instead of repeating it as text, so a choice keeps
    // matching its remedy if id() changes. The two are tied by identifier, not by position: the
    // desktop app comes first in the choices below but second in codexRemediations().
    const auto codexChoice = [](std::string label, const SetupRemediation& remedy,
                                std::string accessibilityID) {
        SpineRenderPolicy::CaskChoice choice;
        choice.label = std::move(label);
        choice.remediationID = remedy.id();
        choice.accessibilityID = std::move(accessibilityID);
        return choice;
    };
    return {
        {"ai-claude", claudeStageKind()},
        {"codex", SpecialStageKind::caskMultiselect(
                      "Install ChatGPT", "codex",
                      {codexChoice("ChatGPT Desktop", SetupRemediation::installChatGPTDesktop(),
                                   "install-chatgpt-desktop"),
                       codexChoice("ChatGPT Codex CLI", SetupRemediation::installCodexCLI(),
                                   "install-codex-cli")},
                      false)},
        {"editor", editorStageKind()},
        {"notes", knowledgebaseStageKind()},
        {"languages", SpecialStageKind::languagesMultiselect()},
        {"project", SpecialStageKind::projectActions()},
        {"skills", SpecialStageKind::skillsMultiselect()},
        {"mcp-webfetch", SpecialStageKind::mcpMultiselect()},
        {"mcp-workteams", SpecialStageKind::mcpMultiselect()},
        {"git", SpecialStageKind::gitActions()},
    };
}

} // namespace qrvn
