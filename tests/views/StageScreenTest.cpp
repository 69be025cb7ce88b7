// The stage screen over a workflow screen of a test edition: its header, its body, the notices
// of its content and the actions of their buttons.
#include "views/StageScreen.h"
#include "flow/StageScreenDecisions.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "model/SpineProvider.h"
#include "views/ClickShield.h"
#include "views/FeldrakeLinks.h"
#include "views/HelpLinkFocus.h"
#include "views/ScreenScaffold.h"
#include "views/ScreenTestSupport.h"
#include "views/ThemedText.h"
#include "views/WorkflowScreenFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

using R = SetupRemediation;
using Step = SetupFlowModel::Step;
using C = SetupDiagnosisClassification;

// Answers with remedies from a fixed map keyed by the diagnosis's domain and ignores the profile,
// probes and session, so a test alone decides what each stage offers.
class OfferingProvider final : public SpineProvider {
public:
    explicit OfferingProvider(std::map<std::string, std::vector<R>> offered)
        : offered_(std::move(offered)) {}
    // Builds no workflow, since the tests hand theirs straight to enterRun().
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>&, const SystemProfile&,
                                          const SetupProbeBundle&,
                                          const SetupSession&) const override {
        return std::nullopt;
    }
    std::vector<R> remediations(const std::string& d, const SystemProfile&, const SetupProbeBundle&,
                                const SetupSession&) const override {
        const auto found = offered_.find(d);
        // A domain missing from the map yields an empty list, not an error. The "empty" stage
        // further down relies on this to end up with nothing but its skip button.
        return found == offered_.end() ? std::vector<R>{} : found->second;
    }

private:
    std::map<std::string, std::vector<R>> offered_;
};

// Screen texts for the domains given; the diagnosis's own for the rest.
class FewScreenCopies final : public ClaudeSpineCopyProvider {
public:
    // Filled by edition() before the provider goes into the configuration.
    std::map<std::string, SpineScreenCopy> copies;
    std::optional<SpineScreenCopy> screenCopy(const std::string& d,
                                              const std::optional<SetupDiagnosis>&) const override {
        const auto found = copies.find(d);
        // No entry means no text of the edition, so the page keeps the diagnosis's words: with
        // only "node" in the map, "git" still shows "git headline".
        return found == copies.end() ? std::nullopt : std::optional(found->second);
    }
};

// The properties expected of a "remediation_skipped" event. In these tests the id is the stage's
// domain, such as "git", and the reason tells which notice the user skipped from.
JSONProperties skipped(const std::string& id, const std::string& reason) {
    return {{"remediation_id", JSONValue::string(id)}, {"reason", JSONValue::string(reason)}};
}

// Wraps a hand-written diagnosis, without actions, into a primary step. It serves the tests that
// need their own headline, detail, classification or flags instead of the generated "<d> headline"
// texts.
WorkflowStep stageStep(std::string domain, SetupDiagnosis diagnosis) {
    return {std::make_shared<BasicSetupStage>(std::move(domain), std::move(diagnosis),
                                              std::vector<SetupAction>{}),
            DomainPlacement::primary};
}

// The order of calls matters: fill `copies`, then call edition(), then enter(), and only then
// change the model or show another stage. enter() installs a plain edition if none is there yet.
class StageScreenTest : public test::WorkflowScreenTest {
protected:
    // Installs the test edition; `offered` are the stages' remedies.
    void edition(std::map<std::string, std::vector<R>> offered = {},
                 const std::function<void(SpineRenderPolicy&)>& policy = {}) {
        ProductConfig config;
        if (policy)
            policy(config.spinePolicy);
        config.spineProvider = std::make_shared<OfferingProvider>(std::move(offered));
        auto copy = std::make_shared<FewScreenCopies>();
        // The provider takes its own copy of the map, so entries added to the fixture's `copies`
        // after this point don't reach the screen.
        copy->copies = copies;
        config.spineCopy = copy;
        config.urls.articleBase = "https://guide.test/articles";
        config.urls.commandLineToolsDownload = "https://guide.test/clt-download";
        // These three settings give each kind of header link a stage to test: git has its own
        // article and a video, mcp has no article link, and a stage named nowhere, such as node,
        // falls back to the article base.
        config.spinePolicy.stageArticlePaths = {{"git", "git-setup"}};
        config.spinePolicy.domainsWithoutArticleLink = {"mcp"};
        config.spinePolicy.stageVideoURLs = {{"git", "https://video.test/git"}};
        // emplace() destroys an edition already held before it constructs the new one, so two
        // never overlap.
        edition_.emplace(std::move(config));
    }
    // A probed run of `stages` (each "<d> headline", "<d> detail", fixable) with `stage` shown.
    void enter(const std::vector<std::string>& stages, const std::string& stage,
               bool homebrew = true) {
        // Keeps an edition the test has installed, also across several enter() calls in one test.
        // Remedies or copies therefore have to be given through edition() beforehand.
        if (!edition_)
            edition();
        std::vector<test::StageSpec> specs;
        for (const auto& d : stages)
            specs.push_back({d});
        enterRun(test::workflowOf(specs), test::profileWithHomebrew(homebrew), SetupProbeBundle{},
                 Step::stage(stage));
    }
    // For workflows built by hand. The profile takes its default for Homebrew here; a test that
    // needs it missing uses the overload above.
    void enter(SetupWorkflow workflow, const std::string& stage) {
        if (!edition_)
            edition();
        enterRun(std::move(workflow), test::profileWithHomebrew(), SetupProbeBundle{},
                 Step::stage(stage));
    }

    // Looked up afresh on each call because the page changes with the step and the model. Null
    // when the stage isn't part of the workflow.
    ScreenScaffold* scaffold() { return screen().page()->findChild<ScreenScaffold*>(); }
    // An absent scaffold reads as an empty title, so a comparison fails with a message instead of
    // crashing the test.
    QString title() { return scaffold() ? scaffold()->titleLabel()->text() : QString(); }
    QString explainer() {
        auto* label = scaffold() ? scaffold()->explainerLabel() : nullptr;
        return label ? label->text() : QString();
    }
    // Null when the page shows something else in its place, such as the refusal notice, the
    // damaged tools panel or a failed stage's help. The tests use that to tell which of the two is
    // shown, while body() is still there.
    QWidget* content() { return screen().page()->findChild<QWidget*>("stage-content"); }
    QWidget* body() { return screen().page()->findChild<QWidget*>("stage-body"); }
    // The texts of the paragraphs under the stage's explanation.
    std::vector<std::string> paragraphs() {
        // Stays empty when there is no content. The search is recursive, so texts nested deeper in
        // the content count too.
        std::vector<std::string> texts;
        if (auto* c = content())
            for (auto* text : c->findChildren<ThemedText*>())
                texts.push_back(text->text().toStdString());
        return texts;
    }
    // The buttons of the content, then of its actions (which follow it or are pinned).
    std::vector<std::string> buttonNames() {
        std::vector<std::string> names;
        auto* actions = screen().page()->findChild<QWidget*>("stage-actions");
        // Content comes first and actions second, so tests can compare the whole list in order.
        // Either part may be null and is then skipped.
        for (QWidget* part : {static_cast<QWidget*>(content()), actions})
            if (part)
                for (auto* b : part->findChildren<CrayonButton*>())
                    names.push_back(b->objectName().toStdString());
        return names;
    }
    // A button of the page shown (pages left behind are deleted only later).
    CrayonButton* onPage(const char* name) {
        return screen().page()->findChild<CrayonButton*>(QString::fromLatin1(name));
    }
    // The assertions leave only this helper, not the test that called it, so later expectations
    // still run after a failed click. Checking for an enabled button first makes a click without
    // effect fail here, with the button's name.
    void click(const char* name) {
        auto* b = onPage(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
        settle();
    }

    std::map<std::string, SpineScreenCopy> copies;
    // Keeps the edition installed for the length of the test. As a member of the derived fixture
    // it is destroyed before the base fixture's members.
    std::optional<test::ScopedEdition> edition_;
};

TEST_F(StageScreenTest, StageOutsideTheWorkflowShowsNothingAndReportsNothing) {
    // The page still takes its name from the requested step, but it has no scaffold and the step
    // isn't reported as shown.
    enter({"git", "node"}, "no-such-stage");
    EXPECT_EQ(screen().pageName(), "stage-no-such-stage");
    EXPECT_EQ(scaffold(), nullptr);
    EXPECT_EQ(eventsNamed("step_shown"), 0);

    // The stage shown: one report, not repeated when the page redraws for a model change.
    show(Step::stage("git"));
    ASSERT_NE(scaffold(), nullptr);
    EXPECT_EQ(title(), "git headline");
    EXPECT_EQ(eventsNamed("step_shown"), 1);
    // The failure belongs to node, not to the git stage on screen, so the model changes while the
    // step stays the same. The count must remain 1.
    model().failedStageErrors.set({{"node", "boom"}});
    settle();
    EXPECT_EQ(eventsNamed("step_shown"), 1);
}

TEST_F(StageScreenTest, HeaderLinksAndFooter) {
    // Only node gets texts of the edition, which replace title, explainer and footer together. The
    // other rows check the diagnosis's own texts.
    copies["node"] = {"Node window", "Node headline", "Node body", std::string("Node footer")};
    edition();
    // Each row is a different mix of header parts. The xcode-license row expects neither article
    // link nor footer, although the edition lists only mcp as a domain without a link.
    const struct {
        std::string stage;
        std::string title, explainer, footer;
        std::optional<std::string> article; // none: no article link
        bool video;
    } cases[] = {
        {"git", "git headline", "git detail", "footer", "https://guide.test/articles/git-setup",
         true},
        {"node", "Node headline", "Node body", "Node footer", "https://guide.test/articles", false},
        {"mcp", "mcp headline", "mcp detail", "footer", std::nullopt, false},
        {"xcode-license", "xcode-license headline", "xcode-license detail", "", std::nullopt,
         false},
    };
    enter({"git", "node", "mcp", "xcode-license"}, "git");
    for (const auto& c : cases) {
        show(Step::stage(c.stage));
        ASSERT_NE(scaffold(), nullptr) << c.stage;
        EXPECT_EQ(title().toStdString(), c.title) << c.stage;
        EXPECT_EQ(explainer().toStdString(), c.explainer) << c.stage;
        auto* article = scaffold()->articleLink();
        EXPECT_EQ(article != nullptr, c.article.has_value()) << c.stage;
        // The expectation above doesn't end the test, so this guards against following a null link
        // when the two disagree.
        if (article && c.article) {
            EXPECT_EQ(article->destination().toString().toStdString(), *c.article) << c.stage;
        }
        EXPECT_EQ(scaffold()->videoLink() != nullptr, c.video) << c.stage;
        auto* footer = screen().page()->findChild<ThemedText*>("stage-footer");
        EXPECT_EQ(footer ? footer->text().toStdString() : "", c.footer) << c.stage;
    }
}

TEST_F(StageScreenTest, BlockedStageOffersContinueThatReportsAndMovesOn) {
    SetupDiagnosis blocked{"Blocked", "Why it is blocked", C::blocked, {}, false, false};
    copies["node"] = {"Node", "Node headline", "Node body", {}};
    edition();
    // Two blocked stages in a row: git shows its diagnosis in the header, node shows the edition's
    // copy. The click on git leads to node, so one run covers both layouts.
    SetupWorkflow workflow{
        {stageStep("git", blocked), stageStep("node", blocked), test::workflowStep({"python"})}};
    enter(workflow, "git");
    // The header already says it: the button alone.
    EXPECT_EQ(screen().page()->findChild<ThemedText*>("stage-blocked-detail"), nullptr);
    ASSERT_NE(onPage("stage-blocked-continue"), nullptr);
    EXPECT_EQ(content(), nullptr);
    EXPECT_EQ(onPage("stage-blocked-continue")->title(), "Continue");
    click("stage-blocked-continue");
    // The button says "Continue", yet it is reported as a skip, with a reason of its own for a
    // stage that has no remedy.
    EXPECT_EQ(telemetry.only("remediation_skipped"), skipped("git", "blocked_no_remedy"));
    EXPECT_EQ(model().step.get(), Step::stage("node"));

    // The edition's copy in the header: the detail goes above the button.
    auto* detail = screen().page()->findChild<ThemedText*>("stage-blocked-detail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), "Why it is blocked");
}

TEST_F(StageScreenTest, AdministratorWarningLosesItsRetrySuffixOnlyOnceARefusalBlocksTheStage) {
    // Built from the shared constant, so the test holds when the suffix is reworded.
    const std::string detail =
        std::string("Your account is not an administrator.") + StageTexts::adminWarningRetrySuffix;
    // The last two fields are plain booleans told apart by position only: the first is set here,
    // the second in the damaged tools test below.
    SetupDiagnosis warning{"Needs an administrator", detail, C::fixable, {}, true, false};
    enter(SetupWorkflow{{stageStep("clt", warning), stageStep("git", warning)}}, "clt");
    EXPECT_EQ(explainer().toStdString(), detail);
    // This refusal blocks clt but not git. There is no settle() before the next check, so the
    // header has to follow the model at once.
    model().administratorRefusals.set({AdministratorRefusal::sudoRefused});
    EXPECT_EQ(explainer().toStdString(), "Your account is not an administrator.");
    EXPECT_EQ(content(), nullptr); // the refusal notice instead of the content
    show(Step::stage("git"));      // not blocked by the refusal: the suffix stays
    EXPECT_EQ(explainer().toStdString(), detail);
}

TEST_F(StageScreenTest, DamagedToolsHeaderGivesWayToThePanelAfterAFailedReinstall) {
    SetupDiagnosis damaged{"Tools broken", "Apple's tools fail", C::fixable, {}, false, true};
    enter(SetupWorkflow{{stageStep("clt", damaged)}}, "clt");
    // While a reinstall is still on offer, fixed texts take the place of the diagnosis's headline
    // and detail.
    EXPECT_EQ(title(), StageTexts::damagedToolsTitle);
    EXPECT_EQ(explainer(), StageTexts::damagedToolsExplainer);
    EXPECT_NE(content(), nullptr); // the content offers the reinstall

    // Once a reinstall hasn't helped, the header returns to the diagnosis's own words and the
    // content gives way to the panel.
    model().damagedToolsSurvivedReinstall.set(true);
    EXPECT_EQ(title(), "Tools broken");
    EXPECT_EQ(explainer(), "Apple's tools fail");
    EXPECT_EQ(content(), nullptr);
    ASSERT_NE(body(), nullptr);
    // Shows that something replaced the content and the body wasn't just left blank.
    EXPECT_FALSE(body()->findChildren<QWidget*>().isEmpty());
}

TEST_F(StageScreenTest, RecordedFailureTurnsOnlyRampStagesIntoTheirHelp) {
    enter({"homebrew", "git"}, "homebrew");
    ASSERT_NE(content(), nullptr);
    // Both stages fail in the same way, so the difference comes from the stage alone: homebrew
    // turns into its help, git keeps its content.
    model().failedStageErrors.set({{"homebrew", "brew failed"}, {"git", "git failed"}});
    EXPECT_EQ(content(), nullptr);
    EXPECT_FALSE(body()->findChildren<QWidget*>().isEmpty());
    show(Step::stage("git"));
    EXPECT_NE(content(), nullptr);
}

TEST_F(StageScreenTest, GuardStopsTheBodyButNotTheHeaderLinks) {
    enter({"git"}, "git");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        ASSERT_NE(body(), nullptr);
        // Taken after the scheme is set and before the guard goes up. The later comparison is
        // exact, so a shield that painted anything, or a greyed-out body, would fail it in either
        // scheme.
        const QImage live = body()->grab().toImage();
        model().clicksGuarded.set(true);
        EXPECT_TRUE(body()->isEnabled()) << "the guard takes clicks, not the look";
        EXPECT_EQ(body()->grab().toImage(), live);
        // The same shield is asked again after the guard is lifted, so it must be lowered and not
        // deleted.
        auto* shield = body()->findChild<ClickShield*>();
        ASSERT_NE(shield, nullptr);
        EXPECT_TRUE(shield->isRaised());
        ASSERT_NE(scaffold()->articleLink(), nullptr);
        EXPECT_TRUE(scaffold()->articleLink()->isEnabled());
        EXPECT_TRUE(scaffold()->videoLink()->isEnabled());
        model().clicksGuarded.set(false);
        EXPECT_FALSE(shield->isRaised());
    }
    // The appearance is shared by the whole process; without this, tests that run later would
    // start in the dark scheme.
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(StageScreenTest, LicenceStillBlockingStopsHomebrewAndTheStagesThatNeedIt) {
    const struct {
        std::string stage;
        bool notice;
    } cases[] = {{"homebrew", true}, {"git", true}, {"clt", false}, {"shell-config", false}};
    enter({"clt", "shell-config", "homebrew", "git"}, "clt");
    // The notice is tested with both facts set: the licence step was skipped, and an install
    // turned out to need the licence.
    model().xcodeLicenseSkipped.set(true);
    model().xcodeLicenseRequiredByInstall.set(true);
    for (const auto& c : cases) {
        show(Step::stage(c.stage));
        auto* text = screen().page()->findChild<ThemedText*>("xcode-license-blocks-homebrew");
        EXPECT_EQ(text != nullptr, c.notice) << c.stage;
        if (text) {
            EXPECT_EQ(text->text(), StageTexts::xcodeLicenseNotice);
        }
    }
    // The loop ends on shell-config, which has no notice, so git is shown again before its skip
    // button is clicked.
    show(Step::stage("git"));
    click("stage-skip");
    EXPECT_EQ(telemetry.only("remediation_skipped"), skipped("git", "xcode_license_not_accepted"));
}

TEST_F(StageScreenTest, ToolsFailureBlocksHomebrewWithHelpLink) {
    enter({"clt", "homebrew"}, "clt", false);
    // Replaces the check for the tools' git with a fixed "no", so the outcome doesn't depend on
    // the machine running the test.
    model().commandLineToolsGitExists = [] { return false; };
    model().failedToolsCause.set(CommandLineToolsFailure::catalogEmpty());
    show(Step::stage("homebrew"));
    auto* lead = screen().page()->findChild<ThemedText*>("tools-failure-blocks-homebrew");
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->text(), StageTexts::toolsNotice);
    // The first paragraph is the notice, the second the cause. at() throws if the cause is
    // missing, which fails the test instead of reading past the end.
    EXPECT_EQ(paragraphs().at(1),
              CommandLineToolsFailure::message(CommandLineToolsFailure::catalogEmpty()));
    auto* link = screen().page()->findChild<FeldrakeLink*>("tools-failure-help-link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->destination().toString(), "https://guide.test/clt-download");
    auto* label = link->findChild<ThemedText*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "How to download the Command Line Tools →");
    EXPECT_EQ(buttonNames(), std::vector<std::string>{"stage-skip"});
}

TEST_F(StageScreenTest, HomebrewMissingOffersHomebrewFirstOrSkip) {
    const std::string missing = StageTexts::homebrewMissingNotice;
    const std::string refused = "This needs Homebrew, and installing Homebrew needs an "
                                "administrator account. You can skip this step for now.";
    const struct {
        const char* name;
        std::vector<std::string> stages;
        bool refusal;
        std::string text;
        std::vector<std::string> buttons;
        // Read only when the button exists, so the value in the last row has no effect.
        bool firstEnabled;
    } cases[] = {
        {"Homebrew in the plan",
         {"homebrew", "git", "node"},
         false,
         missing,
         {"stage-homebrew-first", "stage-skip"},
         true},
        {"after a refusal",
         {"homebrew", "git", "node"},
         true,
         refused,
         {"stage-homebrew-first", "stage-skip"},
         false},
        {"no Homebrew stage", {"git", "node"}, false, missing, {"stage-skip"}, false},
    };
    // The row without a Homebrew stage has to stay last: the click after the loop acts on the page
    // it leaves behind and expects node to come next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter(c.stages, "git", false);
        // Set in every round, to an empty set if need be, so the refusal of the second row can't
        // carry over into the third. With the refusal the button stays visible but disabled, and
        // the text names the administrator account.
        model().administratorRefusals.set(
            c.refusal ? std::set{AdministratorRefusal::homebrewInstallRefused}
                      : std::set<AdministratorRefusal>{});
        EXPECT_EQ(paragraphs(), std::vector<std::string>{c.text});
        EXPECT_EQ(buttonNames(), c.buttons);
        if (auto* first = onPage("stage-homebrew-first")) {
            EXPECT_EQ(first->title(), "Install Homebrew first");
            EXPECT_EQ(first->isEnabled(), c.firstEnabled);
        }
    }
    // The last run, no Homebrew stage: Skip reports and moves on.
    click("stage-skip");
    EXPECT_EQ(telemetry.only("remediation_skipped"), skipped("git", "homebrew_missing"));
    EXPECT_EQ(model().step.get(), Step::stage("node"));
}

TEST_F(StageScreenTest, InstallHomebrewFirstShowsTheHomebrewStage) {
    enter({"homebrew", "git"}, "git", false);
    // The button goes to a stage that lies before the current one, so the step moves backwards
    // here, unlike with a skip.
    click("stage-homebrew-first");
    EXPECT_EQ(model().step.get(), Step::stage("homebrew"));
    EXPECT_EQ(screen().pageName(), "stage-homebrew");
}

TEST_F(StageScreenTest, OtherAccountsHomebrewBlocksOnlyTheStagesThatNeedIt) {
    const struct {
        std::string stage;
        bool notice;
    } cases[] = {{"git", true}, {"homebrew", false}, {"clt", false}};
    enter({"clt", "homebrew", "git"}, "clt");
    // Homebrew under another account stops git, which needs it, but neither clt nor the homebrew
    // stage itself shows this notice.
    model().administratorRefusals.set({AdministratorRefusal::homebrewOtherAccount});
    for (const auto& c : cases) {
        show(Step::stage(c.stage));
        auto* text = screen().page()->findChild<ThemedText*>("homebrew-other-account");
        EXPECT_EQ(text != nullptr, c.notice) << c.stage;
        if (text) {
            EXPECT_EQ(text->text(), StageTexts::otherAccountNotice);
        }
    }
}

TEST_F(StageScreenTest, RemediesWithoutSpecialKindAreRowsPathRepairOrSkipAlone) {
    // One stage per shape: "tools" has two installs, "agent" a path repair beside an install, and
    // "empty" is left out of the map on purpose.
    edition({{"tools", {R::installZed(), R::installCursor()}},
             {"agent", {R::repairPath("/Users/me/.local/bin"), R::installClaudeDesktop()}}});
    enter({"tools", "agent", "empty"}, "tools");
    // A row carries its remedy's id as object name, which is how it is found here.
    EXPECT_NE(content()->findChild<QWidget*>(QString::fromStdString(R::installZed().id())),
              nullptr);
    EXPECT_NE(content()->findChild<QWidget*>(QString::fromStdString(R::installCursor().id())),
              nullptr);
    show(Step::stage("agent"));
    EXPECT_NE(content()->findChild<QWidget*>("path-repair"), nullptr);
    show(Step::stage("empty"));
    EXPECT_EQ(buttonNames(), std::vector<std::string>{"stage-skip"});
}

TEST_F(StageScreenTest, SpecialKindsGetTheirContent) {
    using Kind = SpineRenderPolicy::SpecialStageKind;
    // The edition's hook keeps a reference to this vector, so it has to outlive each page drawn in
    // this test.
    std::vector<std::optional<SetupVerificationResult>> asked;
    edition({{"pack", {R::installZed(), R::installCursor()}}, {"apps", {R::installZed()}}},
            [&](SpineRenderPolicy& policy) {
                // The three texts of the grouped install are, in order, the button's title, the id
                // of the pending install and the button's object name, as the checks below show.
                policy.specialStages = {
                    {"pack", Kind::groupedInstall("Install the pack", "install-pack", "pack-go")},
                    {"apps", Kind{Kind::ChosenAppsSummary{}}}};
                policy.chosenAppResults = [&](const std::optional<SetupVerificationResult>& r) {
                    asked.push_back(r);
                    // The returned list doesn't matter here; the test looks only at the argument
                    // the hook receives.
                    return std::vector<SpineRenderPolicy::ChosenAppResult>{};
                };
            });
    enter({"pack", "apps"}, "pack");
    EXPECT_EQ(buttonNames(), (std::vector<std::string>{"pack-go", "stage-skip"}));
    EXPECT_EQ(onPage("pack-go")->title(), "Install the pack");
    // One click puts both remedies into a single pending request, in the order they were offered.
    click("pack-go");
    ASSERT_TRUE(model().pendingInstall.get().has_value());
    EXPECT_EQ(model().pendingInstall.get()->id, "install-pack");
    EXPECT_EQ(model().pendingInstall.get()->remediations,
              (std::vector<R>{R::installZed(), R::installCursor()}));
    model().pendingInstall.set(std::nullopt);

    // The chosen apps: the edition's hook reads the verification's result.
    SetupVerificationResult verified;
    verified.passed = true;
    model().verifyResult.set(verified);
    // Drops calls made earlier, so what is found below comes from showing the "apps" stage with
    // the result in place.
    asked.clear();
    show(Step::stage("apps"));
    ASSERT_FALSE(asked.empty());
    // The last call counts, since the hook may run more than once while the page is drawn.
    EXPECT_EQ(asked.back(), verified);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
