/*
 * Checks the choices behind a stage's screen: its header, links, body, content, footer and
 * buttons, and which flow changes redraw it. Each test fills plain inputs, calls a free function
 * and compares the value it returns, so no flow has to run. Most choices are ordered rules in
 * which the first match wins, so many cases make several conditions true at once to show which one
 * takes precedence. The inputs are filled by position, so a change in the order of their fields
 * changes what these tables mean.
 */
#include "flow/StageScreenDecisions.h"

#include "fakes/FlowHarness.h"
#include "flow/StageSelections.h"

#include <gtest/gtest.h>

#include <string>

namespace qrvn {
namespace QRVN_UNITY_ID {

using C = SetupDiagnosisClassification;

// Held as a std::string so that the tests can append it to a literal with +.
const std::string kSuffix = StageTexts::adminWarningRetrySuffix;

// The two flags are set apart from the classification, because the header and body rules look at
// them separately. The fixed headline "headline" shows in a result that the text came from the
// diagnosis.
SetupDiagnosis diagnosis(C classification, std::string detail = "detail", bool nonAdmin = false,
                         bool damaged = false) {
    SetupDiagnosis d;
    d.headline = "headline";
    d.detail = std::move(detail);
    d.classification = classification;
    d.isNonAdminWarning = nonAdmin;
    d.isDamagedCommandLineTools = damaged;
    return d;
}

// These texts differ from those of diagnosis(), so a comparison shows which of the two sources
// won.
SpineScreenCopy screenCopy(std::optional<std::string> footer = std::nullopt) {
    return {"window", "copy headline", "copy body", std::move(footer)};
}

TEST(StageScreenDecisionsTest, RetrySuffixIsTheFiftyFourCharactersAfterTheWarning) {
    // The header removes this suffix from a longer warning, so its exact extent matters.
    EXPECT_EQ(kSuffix.size(), 54u);
    // The space that joins it to the warning belongs to the suffix. Cutting the suffix off
    // therefore leaves no blank at the end of the sentence.
    EXPECT_EQ(kSuffix.front(), ' ');
}

TEST(StageScreenDecisionsTest, HeaderTakesTheFirstRuleThatApplies) {
    // Cutting the suffix from this text must give back exactly "Needs an administrator."
    const std::string warning = "Needs an administrator." + kSuffix;
    // The three booleans are: tools still damaged after a reinstall, stage blocked by a refusal,
    // and developer. Damaged tools and administrator warnings both come before the edition's copy,
    // which comes before the diagnosis. The suffix is cut when the diagnosis is a warning and the
    // stage is blocked; if either is missing, or the text does not end in it, the detail stays
    // whole.
    const struct {
        const char* name;
        StageHeaderInputs in;
        StageHeader header;
    } cases[] = {
        {"damaged tools not yet reinstalled: fixed texts over any copy",
         {"clt", diagnosis(C::fixable, "d", false, true), screenCopy(), false, false, false},
         {StageTexts::damagedToolsTitle, StageTexts::damagedToolsExplainer}},
        {"damaged tools that survived a reinstall: the diagnosis's own texts",
         {"clt", diagnosis(C::fixable, "d", false, true), screenCopy(), true, false, false},
         {"headline", "d"}},
        {"warning on a stage blocked by a refusal loses its suffix",
         {"clt", diagnosis(C::fixable, warning, true), screenCopy(), false, true, false},
         {"headline", "Needs an administrator."}},
        {"the same warning unblocked keeps it",
         {"clt", diagnosis(C::fixable, warning, true), screenCopy(), false, false, false},
         {"headline", warning}},
        {"a blocked warning without the suffix is left whole",
         {"clt", diagnosis(C::fixable, "Needs an administrator.", true), std::nullopt, false, true,
          false},
         {"headline", "Needs an administrator."}},
        {"damaged tools (not a warning) blocked keep the suffix",
         {"clt", diagnosis(C::fixable, warning, false, true), std::nullopt, true, true, false},
         {"headline", warning}},
        {"the edition's copy",
         {"git", diagnosis(C::fixable), screenCopy(), false, false, false},
         {"copy headline", "copy body"}},
        {"no copy: the diagnosis",
         {"git", diagnosis(C::fixable), std::nullopt, false, false, false},
         {"headline", "detail"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stageHeader(c.in), c.header) << c.name;
}

TEST(StageScreenDecisionsTest, ClaudeStageSpeaksToDevelopersOnlyOverItsGeneralText) {
    // The developer text replaces the general one by comparing the explainer itself, so the copy
    // must hold exactly this text.
    const SpineScreenCopy general{"w", "Claude", StageTexts::claudeExplainerGeneral, {}};
    const SpineScreenCopy other{"w", "Claude", "something else", {}};
    // The swap needs three things together: the ai-claude stage, the general text and a developer.
    // Each later row takes one of them away and keeps the text it was given.
    const struct {
        std::string domain;
        SpineScreenCopy copy;
        bool developer;
        std::string explainer;
    } cases[] = {
        {"ai-claude", general, true, StageTexts::claudeExplainerDevelopers},
        {"ai-claude", general, false, StageTexts::claudeExplainerGeneral},
        {"ai-claude", other, true, "something else"},
        {"ai-codex", general, true, StageTexts::claudeExplainerGeneral},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stageHeader({c.domain, diagnosis(C::fixable), c.copy, false, false, c.developer})
                      .explainer,
                  c.explainer)
            << c.domain << " " << c.developer;
}

TEST(StageScreenDecisionsTest, ArticleURLAndLinks) {
    ProductConfig config;
    config.urls.articleBase = "https://guide.test/articles";
    // "blank" is listed with an empty path, which is not the same as being absent: it leads to the
    // base address and not to the fallback article.
    config.spinePolicy.stageArticlePaths = {{"git", "git-setup"}, {"blank", ""}};
    config.spinePolicy.fallbackArticlePath = "getting-started";
    config.spinePolicy.domainsWithoutArticleLink = {"mcp"};
    config.spinePolicy.stageVideoURLs = {{"git", "https://video.test/git"}};
    EXPECT_EQ(stageArticleURL("git", config), "https://guide.test/articles/git-setup");
    EXPECT_EQ(stageArticleURL("other", config), "https://guide.test/articles/getting-started");
    EXPECT_EQ(stageArticleURL("blank", config), "https://guide.test/articles");
    // With an empty fallback, an unlisted stage gets the bare base address, without a slash at its
    // end.
    config.spinePolicy.fallbackArticlePath = "";
    EXPECT_EQ(stageArticleURL("other", config), "https://guide.test/articles");
    // A base that already ends in a slash must not give two of them before the path.
    config.urls.articleBase = "https://guide.test/articles/";
    EXPECT_EQ(stageArticleURL("git", config), "https://guide.test/articles/git-setup");

    // mcp is hidden by the policy set above, while xcode-license is hidden without being in it.
    const struct {
        std::string domain;
        bool shows;
    } links[] = {{"xcode-license", false}, {"mcp", false}, {"git", true}, {"clt", true}};
    for (const auto& c : links)
        EXPECT_EQ(stageShowsArticleLink(c.domain, config.spinePolicy), c.shows) << c.domain;
    // Emptying the policy's set shows that an edition cannot switch this link back on.
    config.spinePolicy.domainsWithoutArticleLink.clear(); // the fixed set still hides it
    EXPECT_FALSE(stageShowsArticleLink("xcode-license", config.spinePolicy));

    EXPECT_EQ(stageVideoURL("git", config.spinePolicy), "https://video.test/git");
    // A video has no fallback, unlike an article: an unlisted stage simply has none.
    EXPECT_EQ(stageVideoURL("clt", config.spinePolicy), std::nullopt);
}

TEST(StageScreenDecisionsTest, BodyFollowsClassificationThenTheFirstTestThatHolds) {
    using K = StageBodyKind;
    // Shared by the two damaged cases, so they differ in the flags and not in the diagnosis.
    const auto damaged = diagnosis(C::fixable, "d", false, true);
    // The booleans are: damage survived a reinstall, administrator refused, and stage failed. The
    // first two cases set all three and still follow the classification. The third shows damaged
    // tools ahead of a refusal, and the fifth a refusal ahead of a failure. A failure leads to the
    // ramp for homebrew and shell-config, while a failed git stage keeps its ordinary content.
    const struct {
        const char* name;
        StageBodyInputs in;
        K kind;
    } cases[] = {
        {"ready", {"clt", diagnosis(C::ready), true, true, true}, K::nothing},
        {"blocked", {"clt", diagnosis(C::blocked), true, true, true}, K::blockedNotice},
        {"damaged after a reinstall", {"clt", damaged, true, true, true}, K::damagedToolsPanel},
        {"damaged before a reinstall", {"clt", damaged, false, false, false}, K::stageContent},
        {"refusal", {"clt", diagnosis(C::unknown), false, true, true}, K::adminRefusalNotice},
        {"licence",
         {"xcode-license", diagnosis(C::fixable), false, false, true},
         K::xcodeLicensePanel},
        {"failed homebrew",
         {"homebrew", diagnosis(C::fixable), false, false, true},
         K::failureRamp},
        {"failed shell-config",
         {"shell-config", diagnosis(C::unknown), false, false, true},
         K::failureRamp},
        {"failed stage outside the ramp's set",
         {"git", diagnosis(C::fixable), false, false, true},
         K::stageContent},
        {"homebrew without a failure",
         {"homebrew", diagnosis(C::fixable), false, false, false},
         K::stageContent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stageBodyKind(c.in), c.kind) << c.name;
}

TEST(StageScreenDecisionsTest, BlockedTextAndFooter) {
    // When the diagnosis says what the body already shows, the notice has no text, so the sentence
    // does not appear twice.
    EXPECT_EQ(blockedNoticeText(diagnosis(C::blocked, "same"), "same"), std::nullopt);
    EXPECT_EQ(blockedNoticeText(diagnosis(C::blocked, "why"), "copy body"), "why");

    auto d = diagnosis(C::fixable);
    // Neither source has a footer yet, so there is none to show.
    EXPECT_EQ(stageFooter(std::nullopt, d), std::nullopt);
    d.footer = "diagnosis footer";
    EXPECT_EQ(stageFooter(screenCopy("copy footer"), d), "copy footer");
    // Copy that exists but has no footer of its own does not hide the one in the diagnosis.
    EXPECT_EQ(stageFooter(screenCopy(), d), "diagnosis footer");
    EXPECT_EQ(stageFooter(std::nullopt, d), "diagnosis footer");
}

TEST(StageScreenDecisionsTest, ContentTakesTheFirstRowThatHolds) {
    using K = StageContentKind;
    // Every row's test holds: each case lets one more row fail, from the top.
    StageContentInputs all{"git", true, true, true, false, false, true, true, true};
    // The table walks down the rules. Each change switches off the conditions of the rows above
    // the one expected, while the rows below still hold, so the result proves the order and not
    // just the match.
    const struct {
        const char* name;
        std::function<void(StageContentInputs&)> change;
        K kind;
    } cases[] = {
        {"licence still blocks a dependent stage", [](auto&) {}, K::xcodeLicenseNotice},
        {"licence blocks the homebrew stage even though it counts as independent",
         [](auto& in) { in.domainID = "homebrew", in.homebrewIndependent = true; },
         K::xcodeLicenseNotice},
        {"licence waived for an independent stage: tools",
         [](auto& in) { in.homebrewIndependent = true; }, K::toolsNotice},
        {"tools blocked without a recorded cause: Homebrew missing",
         [](auto& in) {
             // The tools still block Homebrew here, but that notice needs a recorded cause to
             // explain. Without one the choice falls through to the missing Homebrew.
             in.skippedXcodeLicenseStillBlocks = false, in.hasToolsFailureCause = false;
         },
         K::homebrewMissingNotice},
        {"Homebrew present: another account's",
         [](auto& in) {
             // The licence and the tools are both cleared, or their notices would come first.
             in.skippedXcodeLicenseStillBlocks = false,
             in.homebrewBlockedByCommandLineTools = false;
             // Homebrew has to count as installed, or the notice that it is missing would hide the
             // one about the other account.
             in.homebrewInstalled = true;
         },
         K::otherAccountNotice},
        {"an independent stage never waits for Homebrew",
         [](auto& in) {
             // homebrewInstalled is left false on purpose: the stage's independence is what passes
             // over the missing Homebrew.
             in.skippedXcodeLicenseStillBlocks = false,
             in.homebrewBlockedByCommandLineTools = false;
             in.homebrewIndependent = true, in.blockedByOtherAccountHomebrew = false;
         },
         K::specialKind},
        {"no special kind: the path repair",
         [](auto& in) {
             in.skippedXcodeLicenseStillBlocks = false,
             in.homebrewBlockedByCommandLineTools = false;
             // From here on Homebrew is present and belongs to this account, so neither of its
             // notices can apply.
             in.homebrewInstalled = true, in.blockedByOtherAccountHomebrew = false;
             in.hasSpecialKind = false;
         },
         K::pathRepair},
        {"otherwise the remedy rows",
         [](auto& in) {
             in = StageContentInputs{};
             // Starting from default inputs leaves no condition true, so the last row is reached
             // as the fallback.
             in.domainID = "git";
         },
         K::remedyRows},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so one case's change cannot leak into the next.
        auto in = all;
        c.change(in);
        EXPECT_EQ(stageContentKind(in), c.kind) << c.name;
    }
}

TEST(StageScreenDecisionsTest, RemedyListHelpers) {
    using R = SetupRemediation;
    // The path repair has to come first and the desktop install somewhere after it; another remedy
    // between them does no harm. The same two in the opposite order do not count, nor does a
    // repair without the desktop install.
    const struct {
        std::vector<R> remedies;
        bool pathRepair;
    } cases[] = {
        {{}, false},
        {{R::repairPath("/x"), R::installClaudeDesktop()}, true},
        {{R::repairPath("/x"), R::installClaudeCLI(), R::installClaudeDesktop()}, true},
        {{R::installClaudeDesktop(), R::repairPath("/x")}, false},
        {{R::repairPath("/x"), R::installClaudeCLI()}, false},
    };
    // These cases have no names, so the index tells which one failed.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(pathRepairWithClaudeDesktop(cases[i].remedies), cases[i].pathRepair) << i;

    // The names follow the order of the remedies, other kinds of remedy are passed over, and a
    // project without a path still counts.
    EXPECT_EQ(projectTemplates({R::createProject(ProjectTemplate::coding, "/tmp/a"),
                                R::installClaudeCLI(),
                                R::createProject(ProjectTemplate::simple, std::nullopt)}),
              (std::vector<std::string>{"coding", "simple"}));

    // With no workflow yet the answer is no, so a caller need not test for one first.
    EXPECT_FALSE(workflowHasHomebrewStage(std::nullopt));
    EXPECT_FALSE(workflowHasHomebrewStage(test::workflowOf({{"clt"}, {"git"}})));
    EXPECT_TRUE(workflowHasHomebrewStage(test::workflowOf({{"clt"}, {"homebrew"}})));
    // A stage that is not in the workflow gives a null pointer, which callers have to check before
    // using it.
    EXPECT_EQ(findWorkflowStage(test::workflowOf({{"git"}}), "clt"), nullptr);

    // The first input is needed for either button. The second then takes away the second button
    // alone: (true, true) gives {true, false}.
    EXPECT_EQ(homebrewFirstButtons(true, false), (HomebrewFirstButtons{true, true}));
    EXPECT_EQ(homebrewFirstButtons(true, true), (HomebrewFirstButtons{true, false}));
    EXPECT_EQ(homebrewFirstButtons(false, false), (HomebrewFirstButtons{false, false}));
}

TEST(StageScreenDecisionsTest, ScreenRedrawsOnTheFieldsItReads) {
    // A change to any of these can alter a header, body or content choice, so leaving one out
    // would keep an outdated screen in view.
    for (auto p : {FlowProperty::failedStageErrors, FlowProperty::damagedToolsSurvivedReinstall,
                   FlowProperty::probes, FlowProperty::failedToolsCause,
                   FlowProperty::administratorRefusals, FlowProperty::verifyResult})
        EXPECT_TRUE(stageScreenReads(p)) << int(p);
    // These changes must not redraw the stage's screen, so the function cannot simply answer yes
    // to everything.
    for (auto p : {FlowProperty::step, FlowProperty::pendingInstall, FlowProperty::clicksGuarded})
        EXPECT_FALSE(stageScreenReads(p)) << int(p);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
