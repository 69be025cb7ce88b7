// The outcome screen and the satisfaction step over a workflow screen of fakes.
#include "ScreenTestSupport.h"
#include "ScreenshotSupport.h"
#include "WorkflowScreenFixture.h"

#include "model/ConsentFlags.h"
#include "services/LiveFileSystem.h"
#include "services/TerminalCommandFile.h"
#include "support/TemporaryFiles.h"
#include "views/FocusWalkSupport.h"
#include "views/LinkedText.h"
#include "views/OutcomeLinks.h"
#include "views/OutcomeScreen.h"
#include "views/SatisfactionFeedbackCard.h"
#include "views/StatusRow.h"
#include "views/ThemedText.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;
using Line = SpineRenderPolicy::OutcomeLine;

// An edition whose outcome shows `lines` (none: no category lines at all).
ProductConfig editionWith(std::optional<std::vector<Line>> lines) {
    // Passing no value leaves the edition without a line provider, while an empty vector installs
    // a provider that returns no lines. Tests use both, and they are different cases for the
    // screen.
    ProductConfig config = ProductConfig::apps();
    config.preDiagnosisQuestions.clear(); // showing the screen starts no questions
    config.spinePolicy.outcomeOpenableApps = nullptr;
    config.spinePolicy.outcomeLines = nullptr;
    if (lines)
        config.spinePolicy.outcomeLines = [lines = *lines](const auto&) { return lines; };
    return config;
}

// Tests install an edition first, then call showOutcome(), then look for widgets by object name.
// The edition has to come first because the screen takes its lines from it when the outcome is
// shown.
class OutcomeScreenTest : public test::WorkflowScreenTest {
protected:
    void showOutcome(std::optional<SetupVerificationResult> result,
                     SetupWorkflow workflow = test::workflowOf({})) {
        // The result is set before the run is entered, so the outcome page finds it the first time
        // it is built.
        model().verifyResult.set(std::move(result));
        enterRun(std::move(workflow), SystemProfile{}, SetupProbeBundle{}, Step::outcome());
    }
    // Counts widgets that share a name, for rows where finding a first match would not show how
    // many there are.
    int namedCount(const char* name) {
        return int(screen().findChildren<QWidget*>(QString::fromLatin1(name)).size());
    }
    // Calls the link handler directly and returns whether it took the link, without going through
    // a label's text.
    bool clickLink(const QUrl& url) { return handleOutcomeLink(screen(), url); }
    std::vector<std::string> workspaceRequests() { return services.workspace->requests(); }
};

TEST_F(OutcomeScreenTest, PassedWithNothingToShowHasOnlyTheSubtitle) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    showOutcome(SetupVerificationResult("", true));
    // The audit is a model value of its own, and an empty one must not leave an empty grid behind.
    // settle() lets the page catch up before the widgets are looked for.
    model().outcomeAudit.set({});
    settle();
    auto* checklist = find("outcome-checklist");
    ASSERT_TRUE(checklist);
    EXPECT_TRUE(find("outcome-verified-subtitle"));
    // With a passed result, no category lines, no audit and no message, each optional part must be
    // missing altogether rather than be there empty.
    for (const char* absent :
         {"outcome-limitation", "outcome-login-shell", "outcome-apps", "outcome-category-lines",
          "outcome-audit-grid", "outcome-raw-output", "outcome-unverified-steps"})
        EXPECT_FALSE(find(absent)) << absent;
    EXPECT_TRUE(button("outcome-resolved"));
    EXPECT_TRUE(button("outcome-blocked"));
}

TEST_F(OutcomeScreenTest, NotPassedShowsCategoryLinesOrElseTheUnverifiedSteps) {
    {
        // One line without items but with a note is enough to count as category lines. The
        // workflow has a step, so summary rows would have something to show if the lines did not
        // replace them.
        test::ScopedEdition edition(editionWith(std::vector<Line>{{"Editors", {}, "none"}}));
        showOutcome(SetupVerificationResult("", false), test::workflowOf({{"git"}}));
        EXPECT_TRUE(find("outcome-category-lines"));
        EXPECT_TRUE(find("outcome-line-Editors"));
        EXPECT_EQ(namedCount("outcome-unverified-steps"), 0);
        EXPECT_FALSE(find("outcome-checklist"));
    }
}

TEST_F(OutcomeScreenTest, WithoutCategoryLinesEachSummaryRowShowsItsState) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    using C = SetupDiagnosisClassification;
    // Four steps cover the four classifications: ready, fixable, blocked and unknown. They are
    // expected as the tile states ready, needsFix, failed and info, in the workflow's order.
    showOutcome(SetupVerificationResult("", false),
                test::workflowOf({{"git", DomainPlacement::primary, C::ready},
                                  {"node", DomainPlacement::primary, C::fixable},
                                  {"python", DomainPlacement::primary, C::blocked},
                                  {"rust", DomainPlacement::primary, C::unknown}}));
    // The rows share one object name, so they are collected as a list. The assertion on its size
    // guards the indexing below.
    const auto rows = screen().findChildren<StatusRow*>("outcome-unverified-steps");
    ASSERT_EQ(rows.size(), 4);
    const std::vector<StatusTile::State> states{StatusTile::State::ready,
                                                StatusTile::State::needsFix,
                                                StatusTile::State::failed, StatusTile::State::info};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i]->tile()->state(), states[std::size_t(i)]) << i;
    EXPECT_FALSE(find("outcome-category-lines"));
}

TEST_F(OutcomeScreenTest, MessageLinesShowEvenWithAStageNotReady) {
    test::ScopedEdition edition(editionWith(std::vector<Line>{}));
    SetupVerificationResult result("raw", false);
    // The label shows the message lines joined by line breaks. The raw text given to the
    // constructor, "raw", must not appear in it.
    result.messageLines = {"one", "two"};
    showOutcome(result, test::workflowOf({{"git"}}));
    auto* raw = find<QLabel>("outcome-raw-output");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->text(), "one\ntwo");
}

TEST_F(OutcomeScreenTest, TheAuditArrivesAfterShowingTwoItemsToARow) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    showOutcome(SetupVerificationResult("", true));
    // The audit is set after the outcome is already on screen, so the page must react to the
    // change and not just read the value while it is built.
    model().outcomeAudit.set({{"The basics", {"Git installed", "Homebrew works", "zsh"}}});
    settle();
    auto* grid = find("outcome-audit-grid");
    ASSERT_TRUE(grid);
    auto* layout = qobject_cast<QGridLayout*>(grid->layout());
    ASSERT_TRUE(layout);
    // Three items at two to a row take two rows with one cell left empty, so the grid has 2 rows
    // but 3 entries.
    EXPECT_EQ(layout->rowCount(), 2);
    EXPECT_EQ(layout->count(), 3);
}

TEST_F(OutcomeScreenTest, TheCategoryLinesAreRefreshedWhenShown) {
    test::ScopedEdition edition(
        editionWith(std::vector<Line>{{"Notes", {{"Obsidian", "Obsidian.app"}}, std::nullopt}}));
    showOutcome(SetupVerificationResult("", true));
    // No test code sets the model's lines here; showing the outcome must fill them from the
    // edition's provider.
    EXPECT_EQ(model().outcomeLines.get().size(), 1u);
    auto* text = find<QLabel>("outcome-line-text-Notes");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains("qrvn-open-app://app?bundle=Obsidian.app"));
    // With this switch off, the label reports a clicked link instead of passing it to the system,
    // so the app can handle its private addresses itself.
    EXPECT_FALSE(text->openExternalLinks());
}

// The pixels of `widget` within a few levels of `color` in every channel.
int pixelsNear(QWidget* widget, const QColor& color) {
    // The widget is drawn into an image of its own, so nothing beside it is counted.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison adds 0 or 1 per pixel. Six levels of tolerance absorb small rounding
            // differences; a pixel with red 100 matches a colour with red 94 to 106 if green and
            // blue are as close.
            count += std::abs(pixel.red() - color.red()) <= 6 &&
                     std::abs(pixel.green() - color.green()) <= 6 &&
                     std::abs(pixel.blue() - color.blue()) <= 6;
        }
    return count;
}

TEST_F(OutcomeScreenTest, LineLinksAreDrawnInTheThemesBlueAndFollowTheAppearance) {
    test::ScopedEdition edition(editionWith(std::vector<Line>{
        {"Notes", {{"Obsidian Obsidian Obsidian", "Obsidian.app"}}, std::nullopt}}));
    showOutcome(SetupVerificationResult("", true));
    for (const char* name : {"outcome-line-text-Notes", "outcome-linkedin"}) {
        auto* label = find<QLabel>(name);
        ASSERT_TRUE(label) << name;
        // Going from light to dark and back shows that the colour is taken anew at each change and
        // does not stay with the first or last look.
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
            Appearance::shared().setScheme(scheme);
            settle();
            EXPECT_GT(pixelsNear(label, QRVNTheme::blue.resolved(scheme)), 0) << name;
            // Pure blue is what a label's rich text tends to use for links when nothing sets a
            // colour, so finding it would mean the theme's colour did not reach the link.
            EXPECT_EQ(pixelsNear(label, QColor(0, 0, 255)), 0) << name << " in the palette's blue";
            const ColorScheme other =
                scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
            // The other look's blue must be gone, which catches link text that kept the colour it
            // was first built with.
            EXPECT_EQ(pixelsNear(label, QRVNTheme::blue.resolved(other)), 0) << name;
        }
    }
}

TEST_F(OutcomeScreenTest, TheAnswersStartUnderTheQuestionSideBySide) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    showOutcome(SetupVerificationResult("", true));
    auto* bar = find("outcome-bottom-bar");
    auto* question = find("outcome-question");
    auto* yes = button("outcome-resolved");
    auto* no = button("outcome-blocked");
    ASSERT_TRUE(bar && question && yes && no);
    // The widgets may have different parents, so their rectangles are brought into the bar's
    // coordinates before they are compared.
    const auto inBar = [bar](QWidget* widget) {
        return QRect(widget->mapTo(bar, QPoint(0, 0)), widget->size());
    };
    EXPECT_EQ(inBar(yes).left(), inBar(question).left());
    // `right()` is the last pixel inside the rectangle, so 1 is added to reach its outer edge and
    // then the gap of 12. A button at 0 with a width of 100 has right() 99, and the next one
    // starts at 112.
    EXPECT_EQ(inBar(no).left(), inBar(yes).right() + 1 + 12);
    EXPECT_EQ(inBar(no).center().y(), inBar(yes).center().y());
    EXPECT_GT(inBar(yes).top(), inBar(question).bottom());
}

TEST_F(OutcomeScreenTest, TheLoginShellSentenceAndWhatLeavingForgets) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    // A score that was already submitted makes the answer end the run at once, without the
    // satisfaction card in between.
    services.store->set(KeyValue(true), ConsentFlags::satisfactionSubmittedKey());
    for (const auto choice : {LoginShellChoice::fish, LoginShellChoice::keptBash}) {
        // The choice is set in each round, because leaving the outcome may have cleared it in the
        // round before.
        processWide.loginShellChoice.set(choice);
        showOutcome(SetupVerificationResult("", true));
        auto* line = find<ThemedText>("outcome-login-shell");
        ASSERT_TRUE(line);
        button("outcome-resolved")->click();
        settle();
        EXPECT_TRUE(navigation.path().empty());
        // Leaving keeps the fish choice and clears keptBash, although the sentence was shown for
        // both.
        EXPECT_EQ(processWide.loginShellChoice.get(),
                  choice == LoginShellChoice::fish ? std::optional(choice) : std::nullopt);
    }
}

TEST_F(OutcomeScreenTest, AScoreGivenEarlierEndsTheRunWithoutTheCard) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    services.store->set(KeyValue(true), ConsentFlags::satisfactionSubmittedKey());
    // An entry is pushed first, so the empty path at the end proves that the run was left and was
    // not empty from the start.
    navigation.append(Screen::setupWorkflow);
    showOutcome(SetupVerificationResult("", true));
    button("outcome-resolved")->click();
    settle();
    EXPECT_TRUE(navigation.path().empty());
    // Both checks are needed: the step must not have turned into the satisfaction step, and no
    // showing of the card may have been reported.
    EXPECT_FALSE(model().step.get().as<Step::Satisfaction>());
    EXPECT_EQ(eventsNamed("nps_shown"), 0);
}

TEST_F(OutcomeScreenTest, NotQuiteLeadsToTheCardAndReturnSubmitsThePickedScore) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    navigation.append(Screen::setupWorkflow);
    // A choice other than fish is set so that the end of the test can show it was cleared on the
    // way out through the card as well.
    processWide.loginShellChoice.set(LoginShellChoice::standardAccount);
    showOutcome(SetupVerificationResult("", false));
    // The run does not end here even though the answer is no; the satisfaction step comes in
    // between because the store holds no earlier score.
    button("outcome-blocked")->click();
    settle();
    ASSERT_TRUE(model().step.get().as<Step::Satisfaction>());
    EXPECT_EQ(screen().pageName(), "satisfaction");
    auto* card = find<SatisfactionFeedbackCard>("satisfaction-card");
    ASSERT_TRUE(card);
    // The score is set through the card directly, so this test covers what Return does with it and
    // not how a circle is pressed.
    card->pickScore(9);
    settle();
    QTest::keyClick(card, Qt::Key_Return); // not taken by the card: Done
    settle();
    EXPECT_EQ(eventsNamed("nps_submitted"), 1);
    EXPECT_EQ(eventsNamed("nps_dismissed"), 0);
    // The stored flag is what makes later runs skip the card, so it must be written together with
    // the submitted event.
    EXPECT_TRUE(services.store->boolean(ConsentFlags::satisfactionSubmittedKey()));
    EXPECT_TRUE(navigation.path().empty());
    EXPECT_EQ(processWide.loginShellChoice.get(), std::nullopt);
}

// The card's circles, Dismiss and (once a score is picked) the comment editor are stops that
// show the ring, in both looks; Space picks the focused score, Return presses Done.
TEST_F(OutcomeScreenTest, EveryStopOfTheCardShowsItsRingAndSpacePicksTheScore) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    navigation.append(Screen::setupWorkflow);
    show(Step::satisfaction());
    // Keyboard focus needs an active window, and the walk below reads the application's focus
    // widget after each Tab.
    screen().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen()));
    auto* card = find<SatisfactionFeedbackCard>("satisfaction-card");
    ASSERT_TRUE(card);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        settle();
        // Focus is put back on the page before each walk, so the first Tab leads to the first stop
        // and not to the one after the last round's focus.
        screen().page()->setFocus(Qt::OtherFocusReason);
        auto stops = test::walkTabStops(screen());
        auto names = test::stopNames(stops);
        // In reading order: Dismiss in the card's header, then the scores from 0 to 10.
        ASSERT_GE(names.size(), 13u);
        // Dismiss has index 0, so score s is expected at index s + 1, up to score 10 at index 11.
        // The size check above keeps these accesses in range.
        EXPECT_EQ(names.at(0), "satisfaction-dismiss") << "the first stop, nothing before it";
        for (int score = 0; score <= 10; ++score)
            EXPECT_EQ(names.at(std::size_t(score) + 1),
                      "satisfaction-score-" + std::to_string(score));
        // Comparing with an empty list, rather than counting, makes a failure print the names of
        // the stops without a visible ring.
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});
        // The walk leaves focus wherever it ended, so a middle score is focused to have its ring
        // in the picture.
        card->scoreButton(5)->setFocus(Qt::TabFocusReason);
        test::saveScreenshot(screen(), scheme == ColorScheme::dark ? "satisfaction-focus-dark"
                                                                   : "satisfaction-focus-light");
    }

    auto* three = card->scoreButton(3);
    three->setFocus(Qt::TabFocusReason);
    // Space on a focused circle picks its score, which also brings in the comment editor that the
    // next walk looks for.
    QTest::keyClick(three, Qt::Key_Space);
    settle();
    EXPECT_EQ(card->score(), 3);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        card->advanceAnimation();
        settle();
        screen().page()->setFocus(Qt::OtherFocusReason);
        const auto stops = test::walkTabStops(screen());
        const auto names = test::stopNames(stops);
        // The editor must be among the stops, wherever it comes in the order; the ring check after
        // it then covers the editor too.
        EXPECT_NE(std::find(names.begin(), names.end(), "satisfaction-comment"), names.end());
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});
    }
    // Focus returns to a score circle on purpose: even there Return must submit and not pick the
    // score again.
    three->setFocus(Qt::TabFocusReason);
    QTest::keyClick(three, Qt::Key_Return);
    settle();
    EXPECT_EQ(eventsNamed("nps_submitted"), 1) << "Return is Done's";
}

TEST_F(OutcomeScreenTest, DoneWithoutAScoreDismissesTheQuestion) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    navigation.append(Screen::setupWorkflow);
    show(Step::satisfaction());
    // Pressing Done with no score counts as a dismissal, so the event is the dismissed one and the
    // run still ends.
    button("satisfaction-done")->click();
    settle();
    EXPECT_EQ(eventsNamed("nps_dismissed"), 1);
    EXPECT_EQ(eventsNamed("nps_submitted"), 0);
    EXPECT_TRUE(navigation.path().empty());
}

TEST_F(OutcomeScreenTest, TheFeedbackLinkReportsTheVerdict) {
    test::ScopedEdition edition(editionWith(std::nullopt));
    showOutcome(SetupVerificationResult("", false));
    auto* line = find<QLabel>("outcome-linkedin");
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->openExternalLinks());
    // The signal is sent by hand, so no click position inside the text is needed. Of the two
    // addresses the feedback one alone is counted, while both are opened.
    emit line->linkActivated(feedbackProfileURL().toString());
    emit line->linkActivated("https://example.test/other");
    settle();
    EXPECT_EQ(eventsNamed("linkedin_link_clicked"), 1);
    for (const auto& event : telemetry.events()) {
        if (event.name == "linkedin_link_clicked") {
            // The verdict follows the result given above: a result that did not pass is reported
            // as "not_ready".
            EXPECT_EQ(event.data.at("outcome"), JSONValue::string("not_ready"));
        }
    }
    EXPECT_EQ(services.opener->opened(),
              (std::vector<std::string>{feedbackProfileURL().toString().toStdString(),
                                        "https://example.test/other"}));
}

// ---- the links in the category lines ----------------------------------------------------------

class OutcomeLinkTest : public OutcomeScreenTest {
protected:
    // The lines decide which links count as listed. The tools are one with a sentence to print and
    // one without, the app has its bundle name, and the project has an empty title and a folder.
    void SetUp() override {
        edition_.emplace(editionWith(std::vector<Line>{
            {"Tools",
             {{"yt-dlp", std::nullopt, "yt-dlp", "it's here", std::nullopt},
              {"plain", std::nullopt, "plain", std::nullopt, std::nullopt}},
             std::nullopt},
            {"Apps", {{"Foo", "Foo.app"}}, std::nullopt},
            {"Projects",
             {{"", std::nullopt, std::nullopt, std::nullopt, "/Users/me/Projects/unnamed"}},
             std::nullopt},
        }));
        services.fs->addDirectory("/Applications/Foo.app");
        // This app exists in the fake file system but appears in no line, which separates being
        // installed from being listed.
        services.fs->addDirectory("/Applications/Unlisted.app");
        showOutcome(SetupVerificationResult("", true));
        // Launchers go to a temporary folder of this test's own, so that test processes
        // running side by side never share one.
        if (const char* previous = std::getenv("TMPDIR"))
            previousTemporary_ = previous;
        // The folder must exist and TMPDIR must point to it before the launcher's path is worked
        // out on the last line, because that path is expected below the temporary folder.
        temporary_ = makeTemporaryFolder("outcome-links-");
        ::setenv("TMPDIR", temporary_.c_str(), 1);
        launcher_ = terminalCommandFolder() / "yt-dlp.command";
    }
    // An environment variable lasts as long as the process, so the old value is put back, or the
    // variable is removed if there was none. The folder is deleted without throwing, so a failed
    // cleanup does not fail the test.
    void TearDown() override {
        if (previousTemporary_)
            ::setenv("TMPDIR", previousTemporary_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(temporary_, ignored);
    }

    // It is filled in SetUp because its lines are put together there, and it lasts until the
    // fixture is destroyed, so the edition covers the whole test.
    std::optional<test::ScopedEdition> edition_;
    std::optional<std::string> previousTemporary_;
    std::filesystem::path temporary_;
    std::filesystem::path launcher_;
};

TEST_F(OutcomeLinkTest, HostileOrUnlistedLinksDoNothing) {
    // The links fail for different reasons: another scheme or host, a value its parser refuses, or
    // a well-formed value that no line lists. The command "plain" is listed but has no sentence to
    // print, so it is no link either. "Foo" is an app's title and not a project's.
    for (const char* link : {
             "https://example.test/?bundle=Foo.app",
             "qrvn-open-app2://app?bundle=Foo.app",
             "qrvn-open-app://elsewhere?bundle=Foo.app",
             "qrvn-open-app://app?bundle=Unlisted.app",
             "qrvn-open-app://app?bundle=Foo",
             "qrvn-open-app://app?bundle=../Foo.app",
             "qrvn-open-app://terminal?command=two%20words",
             "qrvn-open-app://terminal?command=rm%20-rf",
             "qrvn-open-app://terminal?command=unlisted",
             "qrvn-open-app://terminal?command=plain",
             "qrvn-open-app://project?name=Foo",
             "qrvn-open-app://project?other=",
         })
        EXPECT_FALSE(clickLink(QUrl(link))) << link;
    EXPECT_TRUE(workspaceRequests().empty());
    // A refused command must not leave a launcher file behind, even if nothing opens it.
    EXPECT_FALSE(std::filesystem::exists(launcher_));
    EXPECT_EQ(eventsNamed("app_opened"), 0);
}

TEST_F(OutcomeLinkTest, AListedAppOpensAndIsReportedOnce) {
    EXPECT_TRUE(clickLink(QUrl("qrvn-open-app://app?bundle=Foo.app")));
    // The second address carries an extra parameter and a repeated one. The first bundle counts,
    // so Foo.app opens again and Bar.app is not asked for.
    EXPECT_TRUE(clickLink(QUrl("qrvn-open-app://app?other=x&bundle=Foo.app&bundle=Bar.app")));
    settle();
    EXPECT_EQ(workspaceRequests(), (std::vector<std::string>{"open -a /Applications/Foo.app",
                                                             "open -a /Applications/Foo.app"}));
    // Both clicks open the app, but the event is sent for the first one alone.
    EXPECT_EQ(eventsNamed("app_opened"), 1);
}

TEST_F(OutcomeLinkTest, ATerminalLinkWritesTheLauncherAndOpensItEachTime) {
    const QUrl url("qrvn-open-app://terminal?command=yt-dlp");
    EXPECT_TRUE(clickLink(url));
    EXPECT_TRUE(clickLink(url));
    settle();
    EXPECT_EQ(workspaceRequests(), (std::vector<std::string>{"open " + launcher_.string(),
                                                             "open " + launcher_.string()}));
    // The sentence "it's here" stands in single quotes for the shell. Its apostrophe closes the
    // quote, follows as an escaped character and opens a new quote, giving 'it'\''s here'. The
    // backslashes are doubled here because this is a C++ string.
    EXPECT_EQ(readFileBytes(launcher_), "#!/bin/zsh\ncd ~ || exit 1\nclear\n"
                                        "printf '%s\\n\\n' 'it'\\''s here'\n"
                                        "exec \"${SHELL:-/bin/zsh}\" -l\n");
    struct stat st {};
    ASSERT_EQ(stat(launcher_.c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits. The launcher must be executable
    // to run when opened, and its folder is closed to other users.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(stat(launcher_.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(eventsNamed("app_opened"), 1);
}

TEST_F(OutcomeLinkTest, AnUnnamedProjectIsShownInTheFinder) {
    // The empty name is a real value that matches the item with the empty title. The request uses
    // that item's folder, so the address does not have to carry a path.
    EXPECT_TRUE(clickLink(QUrl("qrvn-open-app://project?name=")));
    EXPECT_EQ(workspaceRequests(),
              (std::vector<std::string>{"open -R /Users/me/Projects/unnamed"}));
}

// Each link inside the lines and the feedback line is a stop of its own with the ring (no
// platform box), in both looks; Space opens the focused link and Return leaves it to the screen.
TEST_F(OutcomeLinkTest, EveryLinkIsAStopWithItsRingAndSpaceOpensIt) {
    screen().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen()));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        settle();
        screen().page()->setFocus(Qt::OtherFocusReason);
        const auto stops = test::walkTabStops(screen());
        const auto names = test::stopNames(stops);
        // The list must not be empty, since front() on an empty vector is undefined.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "outcome-line-text-Tools") << "the first link, nothing before";
        // A count of exactly 1 shows that a text with one link is one stop, neither skipped nor
        // visited a second time for the text itself.
        for (const char* text : {"outcome-line-text-Apps", "outcome-linkedin"})
            EXPECT_EQ(std::count(names.begin(), names.end(), text), 1) << text;
        EXPECT_EQ(test::unseenStops(stops), std::vector<std::string>{});
        find("outcome-line-text-Apps")->setFocus(Qt::TabFocusReason);
        test::saveScreenshot(screen(), scheme == ColorScheme::dark ? "outcome-link-focus-dark"
                                                                   : "outcome-link-focus-light");
    }

    // The line is looked up after the loop, because the changes of look may have replaced the page
    // and its widgets.
    auto* apps = find<LinkedText>("outcome-line-text-Apps");
    ASSERT_TRUE(apps);
    apps->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(apps->focusRingShown());
    // Return is tried before Space while no request has been made yet, so an empty list proves
    // that the focused link ignored it.
    QTest::keyClick(apps, Qt::Key_Return);
    settle();
    EXPECT_TRUE(workspaceRequests().empty()) << "Return is the screen's";
    QTest::keyClick(apps, Qt::Key_Space);
    settle();
    EXPECT_EQ(workspaceRequests(), (std::vector<std::string>{"open -a /Applications/Foo.app"}));

    // A click gives the text its focus but chooses no link: Space opens nothing until Tab shows
    // the ring on a link.
    const auto opened = workspaceRequests().size();
    // Focus is dropped first because setting it on a widget that already has it would bring no new
    // focus event, and the mouse reason would go unnoticed.
    apps->clearFocus();
    apps->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(apps->focusRingShown());
    QTest::keyClick(apps, Qt::Key_Space);
    settle();
    EXPECT_EQ(workspaceRequests().size(), opened) << "a stray Space opened a link";
    // This Tab stays inside the same text: it moves from no chosen link to the first one, which is
    // why the text must still have focus afterwards.
    QTest::keyClick(apps, Qt::Key_Tab);
    EXPECT_TRUE(apps->hasFocus());
    EXPECT_TRUE(apps->focusRingShown());
    QTest::keyClick(apps, Qt::Key_Space);
    settle();
    ASSERT_EQ(workspaceRequests().size(), opened + 1);
    EXPECT_EQ(workspaceRequests().back(), "open -a /Applications/Foo.app");

    // The line shown now (a page replaced by the look's change may not be deleted yet).
    LinkedText* feedback = nullptr;
    for (auto* text : screen().findChildren<LinkedText*>("outcome-linkedin"))
        if (text->isVisible())
            feedback = text;
    ASSERT_TRUE(feedback);
    // Arriving backwards with Shift+Tab must choose a link as well, or the Space that follows
    // would open nothing.
    feedback->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(feedback, Qt::Key_Space);
    EXPECT_EQ(services.opener->opened(),
              std::vector<std::string>{feedbackProfileURL().toString().toStdString()});
}

TEST_F(OutcomeLinkTest, ClickingTheLinkInTheLineActsInsideTheApp) {
    auto* text = find<QLabel>("outcome-line-text-Apps");
    ASSERT_TRUE(text);
    // The app's address leads to the workspace. The web address in the same line is not one of the
    // private links and must not reach the URL opener, unlike in the feedback line.
    emit text->linkActivated("qrvn-open-app://app?bundle=Foo.app");
    emit text->linkActivated("https://example.test/");
    settle();
    EXPECT_EQ(workspaceRequests(), (std::vector<std::string>{"open -a /Applications/Foo.app"}));
    EXPECT_TRUE(services.opener->requested().empty());
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
