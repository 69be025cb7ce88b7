/*
 * Checks the functions that turn the final state of a setup into what the outcome screen shows:
 * the raw output, the login-shell sentence, the audit grid, the open buttons, the guide article
 * and the lines with links. Links are covered from both ends. outcomeLineRuns gives an item a link
 * holding a kind and a short value, and the lookup functions later find the bundle, hint or folder
 * for such a value in the same lines. A value that the lines do not list resolves to nothing.
 */
#include "flow/OutcomeScreen.h"

#include "fakes/FlowHarness.h"
#include "fakes/InMemoryFileSystem.h"
#include "model/ClaudeSpineCopyProvider.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Line = SpineRenderPolicy::OutcomeLine;
using Item = Line::Item;
using Kind = OutcomeLink::Kind;

TEST(OutcomeScreenTest, TheRawOutputRule) {
    using test::StageSpec;
    const auto ready =
        test::workflowOf({{"git", DomainPlacement::primary, SetupDiagnosisClassification::ready}});
    // A stage given by name alone counts as not ready, which is what this workflow needs.
    const auto notReady = test::workflowOf({{"git"}});
    SetupVerificationResult withLines("raw", false);
    withLines.messageLines = {"first", "second"};
    struct Case {
        const char* name;
        std::optional<SetupWorkflow> workflow;
        std::optional<SetupVerificationResult> result;
        std::optional<std::string> shown;
    };
    // The cases follow the order of precedence. Message lines win even when a stage is not ready,
    // joined by line breaks. Without them the raw output is shown unless a stage is not ready, and
    // a missing workflow does not hide it. Output of white space alone counts as none, but other
    // output keeps its spaces and line breaks: "  boom\n" comes back unchanged.
    const std::vector<Case> cases{
        {"no result", ready, std::nullopt, std::nullopt},
        {"message lines even with a stage not ready", notReady, withLines, "first\nsecond"},
        {"a stage not ready hides the raw output", notReady, SetupVerificationResult("boom", false),
         std::nullopt},
        {"all ready: the raw output unchanged", ready, SetupVerificationResult("  boom\n", false),
         "  boom\n"},
        {"no workflow: the raw output", std::nullopt, SetupVerificationResult("boom", false),
         "boom"},
        {"blank output", ready, SetupVerificationResult(" \n\t\r\n", false), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcomeRawOutput(c.workflow, c.result, SpineRenderPolicy{}), c.shown) << c.name;
}

TEST(OutcomeScreenTest, LeavingForgetsOnlyAKeptBashOrAStandardAccount) {
    using C = LoginShellChoice;
    // Each pair is the choice before and after leaving. Kept bash and a standard account are
    // cleared, while switched and fish stay.
    const std::vector<std::pair<std::optional<C>, std::optional<C>>> cases{
        {C::switched, C::switched},         {C::keptBash, std::nullopt},
        {C::standardAccount, std::nullopt}, {C::fish, C::fish},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [before, after] : cases) {
        ProcessWideState state;
        state.loginShellChoice.set(before);
        forgetPassingLoginShellChoice(state);
        EXPECT_EQ(state.loginShellChoice.get(), after);
    }
    EXPECT_EQ(outcomeLoginShellText(std::nullopt), std::nullopt);
    EXPECT_EQ(outcomeLoginShellText(C::switched), "Your account now uses zsh.");
    EXPECT_EQ(outcomeLoginShellText(C::fish),
              "Your account uses fish, so the settings this app added won't work in your "
              "terminal.");
}

TEST(OutcomeScreenTest, TheAuditFillsTwoToARow) {
    EXPECT_TRUE(outcomeAuditGrid({}).empty());
    // Three items make two rows, the second with its right cell empty. Four also make two, so a
    // full last row is not followed by an empty one.
    const auto rows = outcomeAuditGrid({"a", "b", "c"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], AuditGridRow("a", "b"));
    EXPECT_EQ(rows[1], AuditGridRow("c", std::nullopt));
    EXPECT_EQ(outcomeAuditGrid({"a", "b", "c", "d"}).size(), 2u);
}

TEST(OutcomeScreenTest, OpenButtonsAndTheAppsOffered) {
    EXPECT_EQ(outcomeOpenButtonID("Obsidian.app"), "open-Obsidian");
    EXPECT_EQ(outcomeOpenButtonID("Visual Studio Code.app"), "open-Visual Studio Code");
    // Both endings are dropped, not just the last, so the id is "open-Odd" and not "open-Odd.app".
    EXPECT_EQ(outcomeOpenButtonID("Odd.app.app"), "open-Odd");

    test::InMemoryFileSystem fs;
    fs.addFile("/Users/me/Projects/README.md");
    SpineRenderPolicy policy;
    // The policy has no outcomeOpenableApps set here; that must give an empty list and not a call
    // to an empty function.
    EXPECT_TRUE(outcomeOpenableApps(policy, std::nullopt, std::nullopt, fs).empty());
    // The last field is a file the app should open. A has none and stays, B's file was added above
    // and stays, and C's does not exist, so C is dropped from the list.
    policy.outcomeOpenableApps = [](const auto&, const auto&) {
        return std::vector<SpineRenderPolicy::OpenableApp>{
            {"Open A", "A.app", false, std::nullopt},
            {"Open B", "B.app", false, "/Users/me/Projects/README.md"},
            {"Open C", "C.app", false, "/Users/me/Gone/README.md"},
        };
    };
    const auto apps = outcomeOpenableApps(policy, std::nullopt, std::nullopt, fs);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].appName, "A.app");
    EXPECT_EQ(apps[1].appName, "B.app");
}

TEST(OutcomeScreenTest, TheArticleFollowsTheVerdict) {
    ProductConfig config;
    config.urls.articleBase = "https://guide.test/a/";
    const ClaudeSpineCopyProvider copy;
    // The base address already ends in a slash and the path is appended as it is. Taking the path
    // from the provider keeps this test valid when an article moves.
    EXPECT_EQ(outcomeArticleURL(true, copy, config),
              "https://guide.test/a/" + copy.readyArticlePath());
    EXPECT_EQ(outcomeArticleURL(false, copy, config),
              "https://guide.test/a/" + copy.troubleshootingArticlePath());
}

TEST(OutcomeScreenTest, TheLineTextAndEachItemsLink) {
    Item a{"a", std::nullopt, "a", "run a", std::nullopt};
    Item b{"b"};
    Line line{"C", {a, b}, "m"};
    // The title, the separators and the note are runs of their own without a link, so only the
    // item's name can be clicked. The second item has just a name and therefore stays plain text.
    const std::vector<OutcomeLineRun> expected{
        {"C: ", std::nullopt},  {"a", OutcomeLink{Kind::terminal, "a"}},
        {", ", std::nullopt},   {"b", std::nullopt},
        {" (m)", std::nullopt},
    };
    EXPECT_EQ(outcomeLineRuns(line), expected);

    struct Case {
        const char* name;
        Item item;
        std::optional<OutcomeLink> link;
    };
    // An app bundle comes first, then a command that has a hint, then a folder. The link's value
    // differs by kind: "Foo.app" is the bundle, while "Proj" is the item's name and not its path.
    // A hint without a command gives no link.
    const std::vector<Case> cases{
        {"every field: the app",
         {"Foo", "Foo.app", "foo", "hint", "/p"},
         OutcomeLink{Kind::app, "Foo.app"}},
        {"a command without a hint but a folder: the project",
         {"Proj", std::nullopt, "proj", std::nullopt, "/p"},
         OutcomeLink{Kind::project, "Proj"}},
        {"a hint without a command",
         {"x", std::nullopt, std::nullopt, "hint", std::nullopt},
         std::nullopt},
    };
    // Run 0 is the title "K: ", so run 1 is the item.
    for (const auto& c : cases)
        EXPECT_EQ(outcomeLineRuns({"K", {c.item}, std::nullopt})[1].link, c.link) << c.name;

    auto text = [](const Line& l) {
        std::string all;
        for (const auto& run : outcomeLineRuns(l))
            all += run.text;
        return all;
    };
    EXPECT_EQ(text(line), "C: a, b (m)");
    // The note stands in brackets only after items; on an empty line it takes their place.
    EXPECT_EQ(text({"C", {}, "nothing yet"}), "C: nothing yet");
    EXPECT_EQ(text({"C", {}, std::nullopt}), "C: ");
}

// A bundle name may contain spaces but no slash, and must end in ".app", so a value cannot lead to
// another folder. A command name is stricter: spaces, shell signs such as ";" and "$", slashes and
// non-ASCII letters are refused, while letters, digits, "-" and "_" pass.
TEST(OutcomeScreenTest, ValuesThatLinksAccept) {
    for (const std::string ok : {"Foo.app", "Visual Studio Code.app"})
        EXPECT_TRUE(isLinkBundleName(ok)) << ok;
    for (const std::string bad : {"Foo", "../Foo.app", "a/b.app", "", "Foo.app/x"})
        EXPECT_FALSE(isLinkBundleName(bad)) << bad;
    for (const std::string ok : {"yt-dlp", "gh", "a_b9"})
        EXPECT_TRUE(isLinkCommandName(ok)) << ok;
    for (const std::string bad : {"", "two words", "a;b", "../x", "caf\u00e9", "$(x)"})
        EXPECT_FALSE(isLinkCommandName(bad)) << bad;
}

TEST(OutcomeScreenTest, LinksResolveOnlyToWhatTheLinesList) {
    // The entries are chosen to collide or lack a field: "yt-dlp" is listed twice with different
    // hints, "nohint" has a command but no hint, and one item has an empty name but a folder.
    const std::vector<Line> lines{
        {"Tools",
         {{"yt-dlp", std::nullopt, "yt-dlp", "yt-dlp URL", std::nullopt},
          {"nohint", std::nullopt, "nohint", std::nullopt, "/folder/nohint"}},
         std::nullopt},
        {"Apps",
         {{"Foo", "Foo.app"}, {"", std::nullopt, std::nullopt, std::nullopt, "/p/unnamed"}},
         std::nullopt},
        {"Again", {{"yt-dlp", std::nullopt, "yt-dlp", "second", std::nullopt}}, std::nullopt},
    };
    EXPECT_TRUE(outcomeLinesListBundle(lines, "Foo.app"));
    EXPECT_FALSE(outcomeLinesListBundle(lines, "Bar.app"));
    EXPECT_EQ(outcomeTerminalHint(lines, "yt-dlp"), "yt-dlp URL"); // the first listed
    // A command without a hint gives the same answer as one that is not listed, in keeping with
    // outcomeLineRuns, which makes no terminal link for it.
    EXPECT_EQ(outcomeTerminalHint(lines, "nohint"), std::nullopt);
    EXPECT_EQ(outcomeTerminalHint(lines, "other"), std::nullopt);
    // The empty name is looked up like any other and finds the unnamed item. "Foo" is listed too,
    // but without a folder, so it gives nothing.
    EXPECT_EQ(outcomeProjectFolder(lines, ""), "/p/unnamed");
    EXPECT_EQ(outcomeProjectFolder(lines, "nohint"), "/folder/nohint");
    EXPECT_EQ(outcomeProjectFolder(lines, "Foo"), std::nullopt);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
