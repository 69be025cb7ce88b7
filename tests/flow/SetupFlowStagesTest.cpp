// What the flow model answers about a stage (remedies, special kind, category stage, waiting
// for a prerequisite) and what it reports while a stage is on screen.

#include "fakes/FlowHarness.h"
#include "fakes/InMemoryFileSystem.h"
#include "fakes/TelemetryRecorder.h"
#include "model/ClaudeFamilyDiagnoses.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineProvider.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::FlowHarness;
using test::InMemoryFileSystem;
using test::StageSpec;
using test::workflowOf;
using Step = SetupFlowModel::Step;
using Class = SetupDiagnosisClassification;
using Kind = SpineRenderPolicy::SpecialStageKind;
using CaskChoice = SpineRenderPolicy::CaskChoice;
using Choice = TelemetryEvents::CategoryChoiceAction;
constexpr auto primary = DomainPlacement::primary;
constexpr auto offer = DomainPlacement::offer;

// Keeps the recorded order, so one comparison checks which events were sent, how many and in what
// sequence. Tests assert on it before they index the list with at().
std::vector<std::string> names(const std::vector<test::TelemetryRecorder::Recorded>& events) {
    std::vector<std::string> result;
    for (const auto& event : events)
        result.push_back(event.name);
    return result;
}

// Takes the strings by value so they can be moved into the JSON elements. An empty list gives an
// empty JSON array, not null, which is what an expected options_preselected without ticks needs.
JSONValue texts(std::vector<std::string> values) {
    std::vector<JSONValue> elements;
    for (auto& value : values)
        elements.push_back(JSONValue::string(std::move(value)));
    return JSONValue::array(std::move(elements));
}

// An edition whose stages offer fixed remedies.
class FixedRemedies final : public SpineProvider {
public:
    explicit FixedRemedies(std::map<std::string, std::vector<SetupRemediation>> byDomain)
        : byDomain_(std::move(byDomain)) {}
    // Gives no workflow of its own. Tests that need stages put a workflow on the model directly,
    // as ProbedRun does.
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>&, const SystemProfile&,
                                          const SetupProbeBundle&,
                                          const SetupSession&) const override {
        return std::nullopt;
    }
    // Looks at the domain alone and ignores profile, probes and session. Its answer is therefore
    // the same before and after the probe, and any difference a test sees comes from the model.
    std::vector<SetupRemediation> remediations(const std::string& domainID, const SystemProfile&,
                                               const SetupProbeBundle&,
                                               const SetupSession&) const override {
        const auto entry = byDomain_.find(domainID);
        // A domain that was not listed gets the same empty list as one listed with no remedies.
        return entry == byDomain_.end() ? std::vector<SetupRemediation>{} : entry->second;
    }

private:
    std::map<std::string, std::vector<SetupRemediation>> byDomain_;
};

// Even editionWith({}) installs a provider, one that answers with no remedies. That differs from a
// plain ProductConfig, which has no provider and falls back to the Claude family's remedies.
ProductConfig editionWith(std::map<std::string, std::vector<SetupRemediation>> remedies) {
    ProductConfig config;
    config.spineProvider = std::make_shared<FixedRemedies>(std::move(remedies));
    return config;
}

CaskChoice row(std::string remediationID, std::optional<std::string> slug) {
    CaskChoice choice;
    // The label has to be copied before the next line moves remediationID away; in the other order
    // it would be taken from a moved-from string.
    choice.label = remediationID;
    choice.remediationID = std::move(remediationID);
    choice.catalogueSlug = std::move(slug);
    return choice;
}

// A probed Mac with Homebrew (so every stage may be shown) and the given stages.
struct ProbedRun : FlowHarness {
    // The base class builds the model from the config first, and the body then fills in what a
    // finished probe would have left. A test that needs another profile, other probes or another
    // workflow must set them after construction, or these values replace them.
    ProbedRun(ProductConfig config, const std::vector<StageSpec>& stages)
        : FlowHarness(std::move(config)) {
        model->workflow.set(workflowOf(stages));
        model->profile.set(test::profileWithHomebrew());
        model->probes.set(SetupProbeBundle{});
        model->homebrewPresentNow = [] { return false; }; // keeps the index question out
    }
};

TEST(SetupFlowStageKinds, RemediesAndKindsWaitForTheFirstProbe) {
    auto config = editionWith(
        {{"editor",
          {SetupRemediation::repairPath("/opt/homebrew/bin"), SetupRemediation::installZed()}},
         {"git", {SetupRemediation::installGh()}}});
    // Both domains get a kind that would make them category stages, so the different answers after
    // the probe come from their remedies and not from the policy.
    config.spinePolicy.specialStages = {{"editor", SharedStageCatalog::editorStageKind()},
                                        {"git", Kind::gitActions()}};
    FlowHarness flow(config);
    // The provider does hold a remedy for git, so the empty answer shows that the model does not
    // pass remedies on until it has a probe.
    EXPECT_TRUE(flow->stageRemediations("git").empty());
    EXPECT_EQ(flow->specialStageKind("editor"), SharedStageCatalog::editorStageKind())
        << "before the probe the configured kind applies";
    EXPECT_FALSE(flow->takesCategoryChoice("git")) << "no category stage before the probe";

    // Profile and probe bundle are separate values on the model. Both are set here before the
    // answers are expected to change.
    flow->profile.set(SystemProfile{});
    flow->probes.set(SetupProbeBundle{});
    EXPECT_EQ(flow->stageRemediations("git"),
              (std::vector<SetupRemediation>{SetupRemediation::installGh()}));
    // The editor domain also offers an install, but the path repair next to it is enough to
    // suppress the configured picker.
    EXPECT_EQ(flow->specialStageKind("editor"), std::nullopt)
        << "a stage that repairs the search path is shown plainly";
    // The category answer follows the resolved kind, not the configured one: editor has just lost
    // its picker, while git keeps gitActions and so still takes a choice.
    EXPECT_FALSE(flow->takesCategoryChoice("editor"));
    EXPECT_TRUE(flow->takesCategoryChoice("git"));
}

// The harness is built with its default config, so there is no provider. The model must then give
// what claudeDomainRemediations returns for the same profile, probes and an empty session.
TEST(SetupFlowStageKinds, WithoutAProviderTheClaudeFamilyRemediesApply) {
    FlowHarness flow;
    flow->profile.set(SystemProfile{});
    flow->probes.set(SetupProbeBundle{});
    EXPECT_EQ(flow->stageRemediations("editor"),
              claudeDomainRemediations("editor", SystemProfile{}, SetupProbeBundle{},
                                       SetupSession::empty()));
    // Guards the comparison above, which would also hold if both lists were empty.
    EXPECT_FALSE(flow->stageRemediations("editor").empty());
}

TEST(SetupFlowStageKinds, CategoryStagesByKind) {
    struct Case {
        const char* domain;
        // No value means that the policy configures no special stage, so the domain name alone
        // decides. A configured kind takes precedence: agent-docs is a category stage by name, but
        // not once it is a groupedInstall.
        std::optional<Kind> kind;
        bool category;
    } cases[] = {
        {"agent-docs", std::nullopt, true},
        {"homebrew-app", std::nullopt, true},
        {"git", std::nullopt, false},
        {"agent-docs", Kind::groupedInstall("Install", "docs", "docs"), false},
        {"user-package", Kind::userPackageInstall("Install", "name", "hint", "pkg"), false},
        {"chosen", Kind::chosenAppsSummary(), false},
        {"editor", SharedStageCatalog::editorStageKind(), true},
        {"languages", Kind::languagesMultiselect(), true},
        {"project", Kind::projectActions(), true},
        {"skills", Kind::skillsMultiselect(), true},
        {"mcp-webfetch", Kind::mcpMultiselect(), true},
        {"git", Kind::gitActions(), true},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh config and harness, so a kind configured for one row cannot reach
        // the next. The provider offers no remedies, so no path repair can hide the kind under
        // test.
        ProductConfig config = editionWith({});
        if (c.kind)
            config.spinePolicy.specialStages.emplace(c.domain, *c.kind);
        FlowHarness flow(config);
        flow->profile.set(SystemProfile{});
        flow->probes.set(SetupProbeBundle{});
        EXPECT_EQ(flow->takesCategoryChoice(c.domain), c.category) << c.domain;
    }
}

TEST(SetupFlowStageKinds, CatalogueRowsAreAskedForOnEveryResolution) {
    auto config = editionWith({{"browsers", {}}});
    config.spinePolicy.specialStages.emplace(
        "browsers", Kind::caskMultiselect("Browsers", "browsers", {row("configured", {})}, true));
    // One answer per resolution, in order: a list with one row, an empty list, and no answer. The
    // last two look alike but must behave differently, because an empty list is an answer and
    // nullopt is not.
    std::vector<std::optional<std::vector<CaskChoice>>> answers{
        std::vector<CaskChoice>{row("download:firefox", "firefox")}, std::vector<CaskChoice>{},
        std::nullopt};
    // Counts the calls and also picks the next answer. The callback holds both locals by
    // reference, so they must outlive the flow. A fourth call would make answers.at throw instead
    // of passing unnoticed.
    std::size_t asked = 0;
    config.spinePolicy.catalogueRows = [&](const std::string& domainID, const SystemProfile&,
                                           const SetupProbeBundle&, const SetupSession&) {
        EXPECT_EQ(domainID, "browsers");
        return answers.at(asked++);
    };
    FlowHarness flow(config);
    EXPECT_EQ(flow->resolveSpecialStageKind("browsers", {}),
              config.spinePolicy.specialStages.at("browsers"))
        << "without a probe the configured rows stay";
    // The callback must not be asked before the probe; otherwise the first answer would be used up
    // here and the later expectations would be off by one.
    EXPECT_EQ(asked, 0u);

    flow->profile.set(SystemProfile{});
    flow->probes.set(SetupProbeBundle{});
    // Only the rows come from the callback. The title, the identifier and the final flag stay as
    // configured.
    EXPECT_EQ(
        flow->specialStageKind("browsers"),
        Kind::caskMultiselect("Browsers", "browsers", {row("download:firefox", "firefox")}, true));
    EXPECT_EQ(flow->specialStageKind("browsers"),
              Kind::caskMultiselect("Browsers", "browsers", {}, true))
        << "an empty list replaces the configured rows";
    EXPECT_EQ(flow->specialStageKind("browsers"), config.spinePolicy.specialStages.at("browsers"))
        << "no answer keeps them";
    // Three resolutions after the probe made three calls, so no answer is kept from one to the
    // next. A cached first answer would have left the count at 1.
    EXPECT_EQ(asked, 3u);
}

TEST(SetupFlowStageKinds, WaitingForAPrerequisite) {
    struct Case {
        const char* name;
        std::string domain;
        Class classification;
        // Runs after ProbedRun has set a profile with Homebrew, so each case states only how it
        // departs from that. An empty lambda leaves Homebrew present.
        std::function<void(SetupFlowModel&)> arrange;
        // Whether the file system holds a brew program. It matters when the profile reports no
        // Homebrew: a program found on disk is enough to end the wait, which covers a profile
        // older than the installation.
        bool brewOnDisk;
        bool waits;
    } cases[] = {
        {"Homebrew installed", "node", Class::fixable, [](SetupFlowModel&) {}, false, false},
        {"no Homebrew", "node", Class::fixable,
         [](SetupFlowModel& m) { m.profile.set(SystemProfile{}); }, false, true},
        {"no Homebrew in the profile, its program on disk", "node", Class::fixable,
         [](SetupFlowModel& m) { m.profile.set(SystemProfile{}); }, true, false},
        {"no Homebrew, a blocked stage shows its own notice", "node", Class::blocked,
         [](SetupFlowModel& m) { m.profile.set(SystemProfile{}); }, false, false},
        {"no Homebrew, a shared independent stage", "shell-config", Class::fixable,
         [](SetupFlowModel& m) { m.profile.set(SystemProfile{}); }, false, false},
        {"no Homebrew, the edition's independent stage", "java", Class::fixable,
         [](SetupFlowModel& m) { m.profile.set(SystemProfile{}); }, false, false},
        {"a skipped licence still refused holds back a dependent stage", "node", Class::blocked,
         [](SetupFlowModel& m) {
             // Homebrew is still in the profile here, so the wait comes from the two licence flags
             // alone. Being blocked does not exempt the stage, unlike in the case above where a
             // blocked node without Homebrew does not wait.
             m.xcodeLicenseSkipped.set(true);
             m.xcodeLicenseRefusedAfterAccept.set(true);
         },
         false, true},
        {"a skipped licence still refused holds back Homebrew", "homebrew", Class::fixable,
         [](SetupFlowModel& m) {
             m.xcodeLicenseSkipped.set(true);
             m.xcodeLicenseRefusedAfterAccept.set(true);
         },
         false, true},
        {"a skipped licence does not hold back the edition's independent stage", "java",
         Class::fixable,
         [](SetupFlowModel& m) {
             m.xcodeLicenseSkipped.set(true);
             m.xcodeLicenseRefusedAfterAccept.set(true);
         },
         false, false},
        {"Homebrew waits for failed tools", "homebrew", Class::blocked,
         [](SetupFlowModel& m) {
             m.failedToolsCause.set(CommandLineToolsFailure::softwareUpdateUnreachable());
         },
         false, true},
        {"another account's Homebrew", "node", Class::blocked,
         [](SetupFlowModel& m) {
             // The profile reports Homebrew as present, yet node waits, because a Homebrew that
             // belongs to another account counts as a missing prerequisite.
             m.administratorRefusals.set({AdministratorRefusal::homebrewOtherAccount});
         },
         false, true},
    };
    for (const auto& c : cases) {
        ProductConfig config;
        // Added for all cases, though only the java rows depend on it. Using insert keeps the
        // entries the policy may already hold, while an assignment would drop them.
        config.spinePolicy.homebrewIndependentDomains.insert("java");
        // The workflow can stay empty, because the question is asked with a domain and a diagnosis
        // passed in and not by looking up a stage.
        ProbedRun flow(config, {});
        c.arrange(*flow);
        auto fs = std::make_shared<InMemoryFileSystem>();
        if (c.brewOnDisk)
            fs->addExecutable("/opt/homebrew/bin/brew");
        SetupDiagnosis diagnosis;
        diagnosis.classification = c.classification;
        EXPECT_EQ(flow->stageBlockedByPrerequisite(c.domain, diagnosis, fs), c.waits) << c.name;
    }
}

// ---- shown events ------------------------------------------------------------------------------

TEST(SetupFlowStageShown, EveryShowingOfAPlainStageIsReportedWithItsCount) {
    // The recorder is not passed to the flow, so it is not bound to one model. Create it before
    // the calls whose events a test wants to see.
    test::TelemetryRecorder telemetry;
    ProbedRun flow(editionWith({{"git", {SetupRemediation::installGh()}}}), {{"git"}, {"node"}});
    flow->step.set(Step::stage("git"));
    flow->stageShown("git", nullptr);
    flow->stageShown("git", nullptr);
    flow->stageShown("node", nullptr);
    flow->stageShown("not-in-the-workflow", nullptr);

    const auto events = telemetry.events();
    // Four showings give three events: the domain that is not in the workflow is dropped without a
    // report.
    ASSERT_EQ(names(events), (std::vector<std::string>{"step_shown", "step_shown", "step_shown"}));
    const auto gh = JSONValue::string(SetupRemediation::installGh().id());
    EXPECT_EQ(events.at(0).data, (JSONProperties{{"domain", JSONValue::string("git")},
                                                 {"remediation_id", gh},
                                                 {"display_in_run", JSONValue::integer(1)}}));
    EXPECT_EQ(events.at(1).data.at("display_in_run"), JSONValue::integer(2));
    // A stage without remedies still carries remediation_id, as an explicit null. Its count starts
    // at 1 although git was shown twice before, so showings are counted per domain.
    EXPECT_EQ(events.at(2).data, (JSONProperties{{"domain", JSONValue::string("node")},
                                                 {"remediation_id", JSONValue::null()},
                                                 {"display_in_run", JSONValue::integer(1)}}));
    // Reporting a plain stage that still has work to do leaves the current step where it was.
    EXPECT_EQ(flow->step.get(), Step::stage("git"));
}

TEST(SetupFlowStageShown, AnOfferThatIsACategoryStageSendsBothAndNoStepEvent) {
    auto config = editionWith(
        {{"editor", {SetupRemediation::installZed(), SetupRemediation::installCursor()}}});
    config.spinePolicy.specialStages.emplace("editor", SharedStageCatalog::editorStageKind());
    // The three texts are the offer's id, its surface and its eligibility reason, and they come
    // back unchanged in the offer_shown event below.
    config.spinePolicy.offers["editor"] = {"editor-offer", "offer_stage", "no_editor"};
    test::TelemetryRecorder telemetry;
    ProbedRun flow(config, {{"clt"}, {"editor", offer}});
    flow->stageShown("editor", nullptr);
    flow->stageShown("editor", nullptr);

    const auto events = telemetry.events();
    // The order is part of the expectation: for each showing the category event goes first and the
    // offer event follows.
    ASSERT_EQ(names(events), (std::vector<std::string>{"category_shown", "offer_shown",
                                                       "category_shown", "offer_shown"}));
    // The picker has four options and the stage has remedies for two of them, Zed and Cursor,
    // giving 4 and 2. Because fewer are installable than exist, the reason is some_installed.
    EXPECT_EQ(events.at(0).data,
              (JSONProperties{{"category", JSONValue::string("editor")},
                              {"eligibility_reason", JSONValue::string("some_installed")},
                              {"options_total", JSONValue::integer(4)},
                              {"options_installable", JSONValue::integer(2)},
                              {"display_in_run", JSONValue::integer(1)},
                              {"options_preselected", texts({})}}))
        << "rows without catalogue slugs carry no id lists";
    EXPECT_EQ(events.at(1).data,
              (JSONProperties{{"offer_id", JSONValue::string("editor-offer")},
                              {"offer_surface", JSONValue::string("offer_stage")},
                              {"eligibility_reason", JSONValue::string("no_editor")},
                              {"next_step", JSONValue::null()},
                              {"goal", JSONValue::null()},
                              {"display_in_run", JSONValue::integer(1)}}));
    // The two events of one showing share a count. Had each event advanced it, these would read 3
    // and 4.
    EXPECT_EQ(events.at(2).data.at("display_in_run"), JSONValue::integer(2));
    EXPECT_EQ(events.at(3).data.at("display_in_run"), JSONValue::integer(2));
}

TEST(SetupFlowStageShown, ACataloguePickerReportsInstalledAndInstallableApps) {
    auto config = editionWith(
        {{"browsers", {SetupRemediation::installVSCode(), SetupRemediation::installZed()}}});
    auto ticked = row(SetupRemediation::installZed().id(), "zed");
    ticked.tick = CaskChoice::Tick::developers;
    // Firefox and the row without a slug have no matching remedy and so count as installed; the VS
    // Code and Zed rows match the stage's two remedies and count as installable. The vector is
    // captured by reference below and must outlive the flow.
    const std::vector<CaskChoice> rows{row("download:firefox", "firefox"),
                                       row(SetupRemediation::installVSCode().id(), "vscode"),
                                       row("download:unslugged", std::nullopt), ticked};
    // Configured without rows, so all four options reported below must have come from
    // catalogueRows.
    config.spinePolicy.specialStages.emplace("browsers",
                                             Kind::caskMultiselect("Browsers", "b", {}, false));
    config.spinePolicy.catalogueRows = [&](const std::string&, const SystemProfile&,
                                           const SetupProbeBundle&,
                                           const SetupSession&) { return std::optional(rows); };
    test::TelemetryRecorder telemetry;
    ProbedRun flow(config, {{"browsers"}});
    flow->stageShown("browsers", nullptr);

    // Of the 4 options 2 are installable, which leaves 2 installed, but only firefox is listed
    // because the other has no slug. Note the two naming schemes: options_preselected carries
    // remediation ids, while the other two lists carry catalogue slugs.
    EXPECT_EQ(telemetry.only("category_shown"),
              (JSONProperties{{"category", JSONValue::string("browsers")},
                              {"eligibility_reason", JSONValue::string("some_installed")},
                              {"options_total", JSONValue::integer(4)},
                              {"options_installable", JSONValue::integer(2)},
                              {"display_in_run", JSONValue::integer(1)},
                              {"options_preselected", texts({SetupRemediation::installZed().id()})},
                              {"options_already_installed", texts({"firefox"})},
                              {"options_installable_ids", texts({"vscode", "zed"})}}))
        << "a Mac with Homebrew counts as a developer's";
}

TEST(SetupFlowStageShown, EqualCountsReportNoneInstalled) {
    // No provider is set, so the remedies come from the Claude family's own list and not from a
    // fixed table.
    ProductConfig config;
    config.spinePolicy.specialStages.emplace("languages", Kind::languagesMultiselect());
    test::TelemetryRecorder telemetry;
    ProbedRun flow(config, {{"languages"}, {"agent-docs"}});
    flow->stageShown("languages", nullptr);
    flow->stageShown("agent-docs", nullptr);
    const auto events = telemetry.events();
    ASSERT_EQ(names(events), (std::vector<std::string>{"category_shown", "category_shown"}));
    for (const auto& event : events) {
        EXPECT_EQ(event.data.at("eligibility_reason"), JSONValue::string("none_installed"));
        // The id lists must be missing altogether, not sent as empty arrays. An empty array would
        // claim that the apps were checked and none was found.
        EXPECT_FALSE(event.data.contains("options_already_installed"));
        EXPECT_FALSE(event.data.contains("options_installable_ids"));
    }
    EXPECT_EQ(events.at(0).data.at("options_total"), JSONValue::integer(5));
    EXPECT_EQ(events.at(1).data.at("options_total"), JSONValue::integer(1));
}

TEST(SetupFlowStageShown, SkillAndServerPickersCountWhatTheMacHas) {
    ProductConfig config;
    config.spinePolicy.specialStages = {{"skills", Kind::skillsMultiselect()},
                                        {"mcp-webfetch", Kind::mcpMultiselect()}};
    auto fs = std::make_shared<InMemoryFileSystem>();
    fs->addDirectory("/Users/tester/.claude/skills/humanizer");
    fs->addFile("/Users/tester/.claude.json",
                R"({"mcpServers":{"exa":{"type":"http","url":"https://mcp.example/exa"}}})");
    test::TelemetryRecorder telemetry;
    ProbedRun flow(config, {{"skills"}, {"mcp-webfetch"}});
    // This skill has no folder in the file system above. It counts as installed because the run
    // itself remembers it, so a skill installed moments ago is not offered again.
    flow->installedSkillSlugsThisRun = {"grilling"};
    flow->stageShown("skills", fs);
    flow->stageShown("mcp-webfetch", fs);
    // Without developer tooling the developers' skills are left out, unless the user builds
    // software.
    flow->profile.set(SystemProfile{});
    flow->stageShown("skills", fs);
    flow->currentSession.buildsSoftware = true;
    flow->stageShown("skills", fs);

    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 4u);
    const auto counts = [](const JSONProperties& data) {
        return std::pair(data.at("options_total"), data.at("options_installable"));
    };
    const auto pair = [](int total, int installable) {
        return std::pair(JSONValue::integer(total), JSONValue::integer(installable));
    };
    // Five skills, less humanizer found on disk and grilling installed in this run, leave 3 to
    // install. For the servers, two options less the exa entry in the settings file leave 1.
    EXPECT_EQ(counts(events.at(0).data), pair(5, 3));
    EXPECT_EQ(counts(events.at(1).data), pair(2, 1));
    EXPECT_EQ(events.at(1).data.at("category"), JSONValue::string("mcp-webfetch"));
    // Two skills drop out of the total, 5 to 3, and the installable count falls by the same two, 3
    // to 1. Both installed skills are therefore among those that remain.
    EXPECT_EQ(counts(events.at(2).data), pair(3, 1));
    EXPECT_EQ(counts(events.at(3).data), pair(5, 3));
    // Third showing of skills. The server picker shown in between has its own count and does not
    // advance this one.
    EXPECT_EQ(events.at(3).data.at("display_in_run"), JSONValue::integer(3));
}

TEST(SetupFlowStageShown, AStageWaitingForHomebrewSendsNothingAndStays) {
    test::TelemetryRecorder telemetry;
    ProbedRun flow(editionWith({}), {{"clt"}, {"node"}, {"git"}});
    // Replaces the profile with Homebrew that ProbedRun has just set.
    flow->profile.set(test::profileWithHomebrew(false));
    flow->step.set(Step::stage("node"));
    // An empty file system is passed so that the check for a brew program on disk finds nothing.
    // With one present the stage would no longer wait.
    flow->stageShown("node", std::make_shared<InMemoryFileSystem>());
    EXPECT_TRUE(telemetry.events().empty());
    EXPECT_EQ(flow->step.get(), Step::stage("node"));
}

TEST(SetupFlowStageShown, AReadyStageIsPassedWithoutAnEvent) {
    test::TelemetryRecorder telemetry;
    ProbedRun flow(editionWith({}), {{"clt"}, {"git", primary, Class::ready}, {"node"}});
    flow->step.set(Step::stage("git"));
    flow->stageShown("git", nullptr);
    // The model moves on to the next stage in workflow order. Compare the waiting stage above,
    // which is equally silent but keeps its place.
    EXPECT_EQ(flow->step.get(), Step::stage("node"));
    EXPECT_TRUE(telemetry.events().empty());
}

TEST(SetupFlowStageShown, TheBlockedStageHookRunsOnceAndOnlyWithProbes) {
    std::vector<std::string> blocked;
    auto config = editionWith({});
    config.spinePolicy.onStageBlocked = [&](const std::string& domainID, const SetupProbeBundle&) {
        blocked.push_back(domainID);
    };
    test::TelemetryRecorder telemetry;
    ProbedRun flow(config, {{"clt", primary, Class::blocked}});
    // Takes away the probes ProbedRun supplied. The hook needs a probe bundle as an argument, so
    // it cannot run for the first showing.
    flow->probes.set(std::nullopt);
    flow->stageShown("clt", nullptr);
    EXPECT_TRUE(blocked.empty());
    EXPECT_FALSE(flow->emittedBlockedDomains.contains("clt")) << "a later showing tries again";

    flow->probes.set(SetupProbeBundle{});
    flow->stageShown("clt", nullptr);
    flow->stageShown("clt", nullptr);
    // Of three showings the first had no probes, the second ran the hook and the third was
    // suppressed because clt was already marked as emitted.
    EXPECT_EQ(blocked, std::vector<std::string>{"clt"});
    EXPECT_EQ(names(telemetry.events()),
              (std::vector<std::string>{"step_shown", "step_shown", "step_shown"}))
        << "a blocked stage still reports its showing";
}

TEST(SetupFlowStageShown, TheAdministratorWarningGoesOutOncePerStageAndSurface) {
    test::TelemetryRecorder telemetry;
    ProbedRun flow(editionWith({}), {});
    SetupDiagnosis diagnosis;
    diagnosis.classification = Class::fixable;
    // The stage is assembled by hand because the warning depends on this flag in its diagnosis,
    // and the short stage lists used elsewhere here give only domain, placement and
    // classification.
    diagnosis.isNonAdminWarning = true;
    SetupWorkflow workflow;
    workflow.steps.push_back(
        {std::make_shared<BasicSetupStage>("homebrew", diagnosis, std::vector<SetupAction>{}),
         primary});
    flow->workflow.set(workflow);

    flow->stageShown("homebrew", nullptr);
    flow->stageShown("homebrew", nullptr);
    // The surface is part of what is remembered: the step_screen warning already sent for homebrew
    // by stageShown does not hold back this one.
    flow->emitAdminWarningOnce("homebrew", "diagnosis_summary");
    flow->emitAdminWarningOnce("homebrew", "diagnosis_summary");
    flow->emitAdminWarningOnce("clt", "diagnosis_summary");

    std::vector<JSONProperties> warnings;
    // Showing a stage can send other events too, so the warnings are picked out before they are
    // compared.
    for (const auto& event : telemetry.events())
        if (event.name == "admin_warning_shown")
            warnings.push_back(event.data);
    const auto warning = [](const char* domain, const char* surface) {
        return JSONProperties{{"domain", JSONValue::string(domain)},
                              {"surface", JSONValue::string(surface)}};
    };
    // Five calls leave three warnings, one for each distinct pair of domain and surface, in the
    // order the pairs first came up.
    EXPECT_EQ(warnings, (std::vector<JSONProperties>{warning("homebrew", "step_screen"),
                                                     warning("homebrew", "diagnosis_summary"),
                                                     warning("clt", "diagnosis_summary")}));
}

// ---- choices -----------------------------------------------------------------------------------

TEST(SetupFlowStageChoices, ACategoryChoiceIsReportedThenHandedToTheEdition) {
    std::vector<std::string> hooked;
    auto config = editionWith({});
    // Four domains share the same picker, so a choice that is turned down for one of them is
    // turned down because of the stage's state and not its kind.
    config.spinePolicy.specialStages = {{"languages", Kind::languagesMultiselect()},
                                        {"waiting", Kind::languagesMultiselect()},
                                        {"done", Kind::languagesMultiselect()},
                                        {"missing", Kind::languagesMultiselect()}};
    config.spinePolicy.onCategoryChoice = [&](const std::string& domainID, Choice action,
                                              const std::vector<std::string>& selected) {
        hooked.push_back(domainID + (action == Choice::install ? " install " : " skip ") +
                         std::to_string(selected.size()));
    };
    // Only "waiting" waits for Homebrew, which this Mac lacks.
    config.spinePolicy.homebrewIndependentDomains = {"languages", "done", "missing", "git"};
    test::TelemetryRecorder telemetry;
    ProbedRun flow(config, {{"languages"}, {"waiting"}, {"done", primary, Class::ready}, {"git"}});
    flow->profile.set(test::profileWithHomebrew(false));

    // Each domain is refused for a different reason: waiting lacks Homebrew, done is already
    // ready, missing is not in the workflow, and git has no category kind. Neither an event nor
    // the edition's hook may follow.
    for (const char* domain : {"waiting", "done", "missing", "git"})
        flow->applyCategoryChoice(domain, Choice::install, {"python"}, nullptr);
    EXPECT_TRUE(telemetry.events().empty());
    EXPECT_TRUE(hooked.empty());

    flow->applyCategoryChoice("languages", Choice::install, {"python", "rust"}, nullptr);
    // Skipping with nothing selected is still a choice, so it is reported and handed on with a
    // size of 0.
    flow->applyCategoryChoice("languages", Choice::skip, {}, nullptr);
    EXPECT_EQ(hooked, (std::vector<std::string>{"languages install 2", "languages skip 0"}));
    const auto events = telemetry.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.at(0).data, (JSONProperties{{"category", JSONValue::string("languages")},
                                                 {"action", JSONValue::string("install")},
                                                 {"options_selected", texts({"python", "rust"})}}));
    EXPECT_EQ(events.at(1).data.at("action"), JSONValue::string("skip"));
}

TEST(SetupFlowStageChoices, AnOfferIsRecordedOnceATypedPackageEveryTime) {
    auto config = editionWith({});
    config.spinePolicy.offers = {{"warp", {"warp-terminal", "offer_stage", "no_terminal"}},
                                 {"user-package", {"user-package", "typed", "always"}}};
    test::TelemetryRecorder telemetry;
    ProbedRun flow(config, {{"warp", offer}});
    flow->recordOfferAction("warp");
    flow->recordOfferAction("warp");
    // The edition configures no offer under this name, so the call leaves neither an event nor an
    // entry in actedOfferDomains.
    flow->recordOfferAction("zed"); // no offer
    flow->recordUserPackageOffer();
    flow->recordUserPackageOffer();
    // Both domains are remembered, but the entry holds back only the repeated warp offer. The
    // typed package is reported again although it is already in the set.
    EXPECT_EQ(flow->actedOfferDomains, (std::set<std::string>{"warp", "user-package"}));

    const auto events = telemetry.events();
    // Five calls give three events: one for warp, none for zed and two for the typed package.
    ASSERT_EQ(names(events),
              (std::vector<std::string>{"offer_action", "offer_action", "offer_action"}));
    EXPECT_EQ(events.at(0).data,
              (JSONProperties{{"offer_id", JSONValue::string("warp-terminal")},
                              {"offer_surface", JSONValue::string("offer_stage")},
                              {"action", JSONValue::string("selected")},
                              {"result", JSONValue::null()},
                              {"next_step", JSONValue::null()}}));
    EXPECT_EQ(events.at(1).data.at("offer_id"), JSONValue::string("user-package"));
    // The two typed-package events are identical in content; they carry no running count that
    // would tell them apart.
    EXPECT_EQ(events.at(2).data, events.at(1).data);

    // Without a typed-package offer nothing is recorded.
    ProbedRun plain(editionWith({}), {});
    plain->recordUserPackageOffer();
    EXPECT_TRUE(plain->actedOfferDomains.empty());
    // The same recorder also listens to the second flow, so an unchanged total of 3 shows that the
    // call on it sent nothing.
    EXPECT_EQ(telemetry.events().size(), 3u);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
