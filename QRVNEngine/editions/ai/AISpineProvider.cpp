/*
 * Plans the AI edition's setup: which stages appear, in what order, and with which diagnosis and
 * remedies. One decision, countsAsDeveloper, splits the plan into a short one built around the
 * desktop apps and a longer one that starts with the command line tools. Each stage's diagnosis
 * and remedies are worked out from the same profile and probe bundle, so they describe the same
 * state of the Mac. Domains that the edition doesn't handle itself go to the Claude family's
 * functions.
 */
#include "editions/ai/AISpineProvider.h"

#include "model/BasicSetupStage.h"
#include "model/ClaudeFamilyDiagnoses.h"
#include "model/ExperienceQuestionCopy.h"
#include "probing/DownloadableApp.h"

#include <memory>

namespace qrvn {

namespace {

using Classification = SetupDiagnosisClassification;

SetupDiagnosis plainDiagnosis(std::string headline, std::string detail,
                              Classification classification) {
    SetupDiagnosis diagnosis;
    diagnosis.headline = std::move(headline);
    diagnosis.detail = std::move(detail);
    diagnosis.classification = classification;
    return diagnosis;
}

// An unanswered workplace question leaves no bucket and counts as not being in a team.
bool inWorkTeam(const SetupSession& session) {
    return session.workplaceBucket &&
           ExperienceQuestionCopy::workTeamBuckets().contains(*session.workplaceBucket);
}

} // namespace

// Ready needs both apps. With only one present the stage stays fixable, and remediations then
// returns just the missing download.
SetupDiagnosis aiAppsDiagnosis(const SystemProfile& profile) {
    if (profile.aiTooling.claudeCodeDesktop && profile.aiTooling.chatgptDesktop)
        return plainDiagnosis("You have Claude Desktop and ChatGPT",
                              "Both AI apps are already on your Mac.", Classification::ready);
    return plainDiagnosis(
        "Install AI apps",
        "You may know AI as chat in a web browser. AI desktop apps go much further: they work "
        "with files on your Mac and help with projects, including coding. Anthropic Claude and "
        "OpenAI ChatGPT have different strengths, and many people use both on the same project. "
        "Both are free to start, and paid plans add more. This app downloads each one from its "
        "maker and checks that the download is genuine. Untick any you don't want.",
        Classification::fixable);
}

// Takes a plain flag so that the copy provider can get the "not yet" texts by passing false,
// without a probe bundle.
SetupDiagnosis knowledgebaseProjectDiagnosis(bool knowledgebaseExists) {
    if (knowledgebaseExists)
        return plainDiagnosis("You have a Knowledgebase",
                              "You already have our AI-Knowledgebase example project.",
                              Classification::ready);
    return plainDiagnosis(
        "Add a Knowledgebase",
        "A knowledgebase keeps your notes as Markdown files that link together. Our "
        "AI-Knowledgebase example project sets one up as your own \"AI wiki\", for research or "
        "note-taking: a collection of notes your AI assistant can read and manage.",
        Classification::fixable);
}

// A stored launch guess wins over the profile even when it is false, so tools installed during
// setup don't switch the plan midway. buildsSoftware can only add: a false guess with a true
// answer gives developer, while a true guess with a false answer stays developer.
bool AISpineProvider::countsAsDeveloper(const SystemProfile& profile, const SetupSession& session) {
    return session.developerGuessAtLaunch.value_or(profile.hasDeveloperTooling()) ||
           session.buildsSoftware.value_or(false);
}

SetupDiagnosis AISpineProvider::diagnosis(const std::string& domainID, const SystemProfile& profile,
                                          const SetupProbeBundle& bundle) {
    if (domainID == "ai-apps")
        return aiAppsDiagnosis(profile);
    if (domainID == "knowledgebase-project")
        return knowledgebaseProjectDiagnosis(bundle.knowledgebaseExists);
    // An empty result means the Claude family has no diagnosis for this domain, and the fallback
    // below applies.
    if (auto known = claudeDomainDiagnosis(domainID, profile, bundle))
        return std::move(*known);
    // An ID that nobody recognises still gives a stage, with the ID itself as its headline, so a
    // misspelt one shows up on screen instead of failing.
    return plainDiagnosis(domainID, "", Classification::unknown);
}

std::vector<SetupRemediation> AISpineProvider::remediations(const std::string& domainID,
                                                            const SystemProfile& profile,
                                                            const SetupProbeBundle& bundle,
                                                            const SetupSession& session) const {
    // Tests the same two flags as aiAppsDiagnosis, so the list is empty exactly when that says
    // ready. Claude comes first, as in the picker.
    if (domainID == "ai-apps") {
        std::vector<SetupRemediation> remedies;
        if (!profile.aiTooling.claudeCodeDesktop)
            remedies.push_back(SetupRemediation::downloadApp(DownloadableApp::claudeDesktop()));
        if (!profile.aiTooling.chatgptDesktop)
            remedies.push_back(SetupRemediation::downloadApp(DownloadableApp::chatGPTDesktop()));
        return remedies;
    }
    // An existing knowledgebase leaves nothing to do, in step with its ready diagnosis.
    if (domainID == "knowledgebase-project") {
        if (bundle.knowledgebaseExists)
            return {};
        return {SetupRemediation::createProject(ProjectTemplate::knowledgebase)};
    }
    return claudeDomainRemediations(domainID, profile, bundle, session);
}

std::optional<SetupWorkflow>
AISpineProvider::workflow(const std::optional<std::string>& leadingText,
                          const SystemProfile& profile, const SetupProbeBundle& bundle,
                          const SetupSession& session) const {
    // With leading text there is no plan at all, which a caller can tell apart from a workflow
    // without steps.
    if (leadingText)
        return std::nullopt;

    SetupWorkflow workflow;
    // Appends one stage, so the order of the calls below is the order of the steps. Only the
    // remedies are given the session: its answers can change what a stage offers to do, but not
    // its diagnosis.
    const auto add = [&](const char* domainID, DomainPlacement placement) {
        std::vector<SetupAction> actions;
        for (const SetupRemediation& remedy : remediations(domainID, profile, bundle, session))
            actions.push_back(SetupAction::forRemedy(remedy));
        workflow.steps.push_back(
            {std::make_shared<const BasicSetupStage>(domainID, diagnosis(domainID, profile, bundle),
                                                     std::move(actions)),
             placement});
    };
    constexpr auto primary = DomainPlacement::primary;
    constexpr auto offer = DomainPlacement::offer;

    // The short plan leaves out Homebrew and the command line tools. ai-apps covers both
    // assistants in one stage, where the developer plan has ai-claude and codex.
    if (!countsAsDeveloper(profile, session)) {
        add("ai-apps", primary);
        if (offersPellum)
            add("pellum", primary);
        for (const char* domainID :
             {"project", "skills", "mcp-webfetch", "knowledgebase-project", "agent-docs"})
            add(domainID, offer);
        return workflow;
    }

    // The order matters: Homebrew needs the Command Line Tools, so clt stays ahead of homebrew,
    // and warp, which installs with Homebrew, comes after both.
    for (const char* domainID :
         {"clt", "shell-config", "xcode-license", "homebrew", "ai-claude", "codex"})
        add(domainID, primary);
    if (offersPellum)
        add("pellum", primary);
    add("warp", primary);
    for (const char* domainID : {"project", "skills", "mcp-webfetch"})
        add(domainID, offer);
    // Only developers reach this test, so someone in a work team who gets the short plan isn't
    // offered this stage.
    if (inWorkTeam(session))
        add("mcp-workteams", offer);
    add("agent-docs", offer);
    // These come last and are marked optional rather than offered; none of them is in the short
    // plan.
    for (const char* domainID : {"editor", "notes", "languages", "homebrew-app", "git"})
        add(domainID, DomainPlacement::optional);
    return workflow;
}

} // namespace qrvn
