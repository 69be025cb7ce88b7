// The chosen-apps summary, the example-projects panel and its folder chooser, and the screens
// between a run's bands (interstitial, verifying, keep-going gate), over the workflow screen.
#include "views/BetweenBandsScreens.h"
#include "views/ExampleProjects.h"
#include "views/GroupCard.h"
#include "views/ScreenScaffold.h"
#include "views/ScreenTestSupport.h"
#include "views/StageContent.h"
#include "views/ThemedText.h"
#include "views/WorkflowScreenFixture.h"

#include <QApplication>

#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;
using Result = SpineRenderPolicy::ChosenAppResult;

// Wording for the chosen-apps summary, put into the edition by the tests that need it. "%@" marks
// the place of the app's name: "Open %@" with "Zed" gives "Open Zed".
SpineRenderPolicy::ChosenAppsCopy appsCopy() {
    return {.nothingChosen = "No apps were installed this time.",
            .failedLineFormat = "%@ was not installed.",
            .downloadPageTitle = "Download page",
            .openTitleFormat = "Open %@",
            .continueTitle = "Continue"};
}

// An installed app with its category, and one that was not installed, with its download page.
const Result kZed{.slug = "zed",
                  .name = "Zed",
                  .openAppName = "Zed.app",
                  .downloadPage = std::nullopt,
                  .category = "Code editors"};
const Result kObsidian{.slug = "obsidian",
                       .name = "Obsidian",
                       .openAppName = std::nullopt,
                       .downloadPage = "https://obsidian.test/download",
                       .category = std::nullopt};

// Takes a copy of the current configuration, points the articles at a test address and then
// applies `change`. The result takes effect once a ScopedEdition is made from it. `change` runs
// last and so can still replace the address.
ProductConfig editionWith(const std::function<void(ProductConfig&)>& change) {
    ProductConfig config = ProductConfig::current();
    config.urls.articleBase = "https://guide.test/articles";
    change(config);
    return config;
}

// Builds single panels under the workflow screen, or drives the whole screen through its steps,
// against recorded services, dialogs and telemetry.
class AppResultsScreensTest : public test::WorkflowScreenTest {
protected:
    // A panel drawn for `domainID`, held in a host under the workflow screen.
    template <class Make> QWidget* panel(const std::string& domainID, Make make) {
        // The context ends when panel() returns, so `make` has to build the widget within the call
        // and nothing that runs later, such as a click, may refer back to it.
        StageContext context{screen(), domainID, nullptr, SystemProfile{}, SetupProbeBundle{}, {}};
        QWidget* widget = make(context);
        // The screen now owns the panel and deletes it with itself. setParent also hides a widget,
        // so tests that measure or draw the panel have to show it afterwards.
        widget->setParent(&screen());
        return widget;
    }
    // The chosen-apps summary of `results`, shown 640 wide.
    QWidget* shownSummary(const std::vector<Result>& results) {
        auto* summary = panel(
            "apps-summary", [&](const StageContext& c) { return chosenAppsSummary(c, results); });
        // The screen comes first, since a child is not visible before its parent is. The width is
        // then fixed, and pending events are run so that the layout is done before positions are
        // read.
        screen().show();
        summary->resize(640, summary->sizeHint().height());
        summary->show();
        QApplication::processEvents();
        return summary;
    }
    // Copies the events of one name in the order they were recorded; an empty list means that none
    // was sent.
    std::vector<test::TelemetryRecorder::Recorded> eventsCalled(const std::string& name) {
        std::vector<test::TelemetryRecorder::Recorded> found;
        for (auto& event : telemetry.events())
            if (event.name == name)
                found.push_back(event);
        return found;
    }
};

TEST_F(AppResultsScreensTest, ChosenAppsShowInstalledAndMissingLinesWithTheirButtons) {
    // The edition has to be in force before the panel is built, because the panel takes its
    // wording from it.
    test::ScopedEdition edition(
        editionWith([](ProductConfig& c) { c.spinePolicy.chosenAppsCopy = appsCopy(); }));
    // Puts a Zed bundle in the user's own Applications folder. That is the path the open requests
    // at the end of the test are expected to name.
    services.fs->addFile("/Users/tester/Applications/Zed.app/Contents/Info.plist");
    // Three rows for three outcomes: installed, missing with a download page, and missing without
    // one. The last name holds "%@" and "100%" to show that a name is put into the format as it is
    // and not read as a format itself.
    const std::vector<Result> results{
        {.slug = "zed",
         .name = "Zed",
         .openAppName = "Zed.app",
         .downloadPage = std::nullopt,
         .category = "Code editors"},
        {.slug = "obsidian",
         .name = "Obsidian",
         .openAppName = std::nullopt,
         .downloadPage = "https://obsidian.test/download",
         .category = std::nullopt},
        {.slug = "gone",
         .name = "A %@ 100% app",
         .openAppName = std::nullopt,
         .downloadPage = std::nullopt,
         .category = std::nullopt},
    };
    auto* summary =
        panel("apps-summary", [&](const StageContext& c) { return chosenAppsSummary(c, results); });

    auto* open = summary->findChild<CrayonButton*>("chosen-open-zed");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->title(), "Open Zed");
    EXPECT_EQ(open->style(), CrayonButton::Style::tertiary);
    EXPECT_EQ(open->size(), CrayonButton::Size::chip);
    EXPECT_EQ(summary->findChild<ThemedText*>("chosen-category-zed")->text(), "Code editors");
    // The category stands beside the name, on its baseline, not under it.
    screen().show();
    summary->resize(640, summary->sizeHint().height());
    summary->show();
    QApplication::processEvents();
    auto* name = summary->findChild<ThemedText*>("chosen-name-zed");
    auto* category = summary->findChild<ThemedText*>("chosen-category-zed");
    ASSERT_NE(name, nullptr);
    // Without this, a category set below the name could still pass a check of heights alone.
    ASSERT_GE(category->x(), name->geometry().right());
    // Top of the widget, plus its upper margin, plus the font's ascent. With no margins, a name at
    // 10 with an ascent of 15 has its baseline at 25, and a category with an ascent of 12 must
    // start at 13. y() is relative to the parent, so both texts need the same one.
    const auto baseline = [](const ThemedText* text) {
        return text->y() + text->contentsMargins().top() + QFontMetrics(text->font()).ascent();
    };
    EXPECT_NEAR(baseline(category), baseline(name), 1);
    EXPECT_EQ(summary->findChild<QWidget*>("chosen-failed-zed"), nullptr);

    auto* failed = summary->findChild<ThemedText*>("chosen-failed-obsidian");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), "Obsidian was not installed.");
    EXPECT_TRUE(failed->hasHeightForWidth()) << "the failed line wraps instead of truncating";
    // Text that wraps needs more height at 60 wide than at 600; a truncated single line would need
    // the same at both.
    EXPECT_GT(failed->heightForWidth(60), failed->heightForWidth(600));
    auto* page = summary->findChild<CrayonButton*>("chosen-page-obsidian");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Download page");
    EXPECT_EQ(summary->findChild<QWidget*>("chosen-category-obsidian"), nullptr);

    EXPECT_EQ(summary->findChild<ThemedText*>("chosen-failed-gone")->text(),
              "A %@ 100% app was not installed.");
    // No download page means no button, but the app still gets its row.
    EXPECT_EQ(summary->findChild<QWidget*>("chosen-page-gone"), nullptr);
    EXPECT_NE(summary->findChild<QWidget*>("chosen-gone"), nullptr);
    EXPECT_EQ(summary->findChild<CrayonButton*>("chosen-apps-continue")->title(), "Continue");

    // Two presses open twice and report once, without ".app".
    open->click();
    open->click();
    page->click();
    // Each press opens the app again, while the event below is sent for the first press alone.
    EXPECT_EQ(services.workspace->requests(),
              (std::vector<std::string>{"open -a /Users/tester/Applications/Zed.app",
                                        "open -a /Users/tester/Applications/Zed.app"}));
    EXPECT_EQ(services.opener->opened(),
              std::vector<std::string>{"https://obsidian.test/download"});
    const auto opened = eventsCalled("app_opened");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].data.at("app"), JSONValue::string("Zed"));
    // The selections keep the full "Zed.app"; the event above carries the name without the ending.
    EXPECT_EQ(screen().selections().openedApps, std::set<std::string>{"Zed.app"});
}

TEST_F(AppResultsScreensTest, EachRowsButtonSitsAtTheCardsTrailingEdge) {
    test::ScopedEdition edition(
        editionWith([](ProductConfig& c) { c.spinePolicy.chosenAppsCopy = appsCopy(); }));
    // Short and long names, and both kinds of button, so that the buttons cannot line up merely
    // because their rows are equally wide.
    auto* summary = shownSummary({kZed,
                                  {.slug = "brave",
                                   .name = "Brave Browser with a longer name",
                                   .openAppName = "Brave Browser.app",
                                   .downloadPage = std::nullopt,
                                   .category = "Web browsers"},
                                  kObsidian});
    auto* card = summary->findChild<GroupCard*>();
    ASSERT_NE(card, nullptr);
    // The edge is taken from the card's control rectangle less its padding, in the card's own
    // coordinates. The check below allows 4 pixels either way: for an edge at 580, anything from
    // 576 to 584 passes.
    const int trailing = card->controlRect().right() - GroupCard::kContentHorizontalPadding;
    for (const char* name : {"chosen-open-zed", "chosen-open-brave", "chosen-page-obsidian"}) {
        auto* button = summary->findChild<CrayonButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        // QWidget::size() is spelled out because CrayonButton::size() hides it and returns the
        // button's size style, such as chip. mapTo brings the button into the card's coordinates,
        // whatever widgets lie between them.
        const QRect inCard(button->mapTo(card, QPoint(0, 0)), button->QWidget::size());
        EXPECT_NEAR(inCard.right(), trailing, 4) << name;
    }
}

// The lowest row of `image` inside `area` whose pixel stands out from the area's top-left one
// (the background there): the foot of the letters drawn in it.
int inkBottom(const QImage& image, const QRect& area) {
    // The top-left pixel has to be bare background; if the area began on a letter, the background
    // would be taken for ink.
    const QColor background = image.pixelColor(area.topLeft());
    // Stays -1 when nothing stands out, so an area must hold a letter for the comparison to mean
    // anything.
    int bottom = -1;
    // Rows are read downwards and each hit replaces the last, so the lowest one remains. The
    // tolerance of 60 passes over faint smoothed pixels at the edge of a letter.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!test::near(image.pixelColor(x, y), background, 60))
                bottom = y;
    return bottom;
}

// "Open …" and "Download page" stand on the line of the name beside them: the feet of the first
// capitals of both texts (Z and O, O and D) on one baseline, in both looks.
TEST_F(AppResultsScreensTest, EachRowsButtonTitleSitsOnTheNamesBaseline) {
    test::ScopedEdition edition(
        editionWith([](ProductConfig& c) { c.spinePolicy.chosenAppsCopy = appsCopy(); }));
    auto* summary = shownSummary({kZed, kObsidian});
    const struct {
        const char* text;
        const char* button;
    } rows[] = {{"chosen-name-zed", "chosen-open-zed"},
                {"chosen-failed-obsidian", "chosen-page-obsidian"}};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        // One picture of the whole summary serves both rows, so the areas below are all mapped
        // into the summary's coordinates.
        const QImage image = test::snapshot(*summary);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.text) + (scheme == ColorScheme::dark ? " dark" : " light"));
            auto* text = summary->findChild<ThemedText*>(row.text);
            auto* button = summary->findChild<CrayonButton*>(row.button);
            ASSERT_TRUE(text && button);
            // The first letter of each, from the top of the text (or the button's control).
            const QFontMetrics textFont(text->font());
            // As wide as the first letter and as high as one line. Keeping to a capital matters: a
            // letter such as "p" reaches below the baseline and would move the lowest ink row
            // down.
            const QRect textArea(text->mapTo(summary, text->contentsRect().topLeft()),
                                 QSize(textFont.horizontalAdvance(text->text().left(1)),
                                       textFont.height()));
            const QFontMetrics chipFont(QRVNTheme::font(CrayonButton::textStyle(button->size())));
            // controlRect() is in the button's own coordinates and is moved by the button's place
            // in the summary.
            const QRect control = button->controlRect().translated(button->mapTo(summary, QPoint()));
            // Starts after the chip's padding, where the title begins, and leaves out 2 pixels at
            // the top and bottom so that the control's edge is not taken for ink. A control 28
            // high is searched from its row 2 to its row 25.
            const QRect titleArea(control.left() + CrayonButton::kChipHorizontalPadding,
                                  control.top() + 2,
                                  chipFont.horizontalAdvance(button->title().left(1)),
                                  control.height() - 4);
            // The two fonts may differ in size, so the feet of the letters are compared, not their
            // tops; one pixel is allowed for rounding.
            EXPECT_NEAR(inkBottom(image, titleArea), inkBottom(image, textArea), 1);
        }
    }
    // The appearance is shared and outlives this test, so the light look is put back.
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(AppResultsScreensTest, AnEmptyListSaysSoAndAnEditionWithoutCopyShowsNothing) {
    {
        // The inner block ends this edition before the next one begins, so the two never overlap.
        test::ScopedEdition edition(
            editionWith([](ProductConfig& c) { c.spinePolicy.chosenAppsCopy = appsCopy(); }));
        auto* summary =
            panel("apps-summary", [](const StageContext& c) { return chosenAppsSummary(c, {}); });
        EXPECT_EQ(summary->findChild<ThemedText*>("chosen-apps-none")->text(),
                  "No apps were installed this time.");
        EXPECT_NE(summary->findChild<CrayonButton*>("chosen-apps-continue"), nullptr);
    }
    test::ScopedEdition edition(
        editionWith([](ProductConfig& c) { c.spinePolicy.chosenAppsCopy.reset(); }));
    // One app is passed in on purpose: with an empty list, a blank panel could not be put down to
    // the missing wording.
    auto* summary = panel("apps-summary", [](const StageContext& c) {
        return chosenAppsSummary(c, {{.slug = "zed",
                                      .name = "Zed",
                                      .openAppName = "Zed.app",
                                      .downloadPage = std::nullopt,
                                      .category = std::nullopt}});
    });
    // The builder still returns a widget, just one without children, so a caller needs no null
    // check.
    EXPECT_TRUE(summary->findChildren<QWidget*>().isEmpty());
}

TEST_F(AppResultsScreensTest, InstallInProjectsSetsThePendingInstallOfTheTemplates) {
    auto* projects = panel("projects", [](const StageContext& c) {
        return exampleProjectsPanel(c, {"simple", "python"});
    });
    auto* choose = projects->findChild<CrayonButton*>("choose-project-folder");
    auto* create = projects->findChild<CrayonButton*>("create-project");
    ASSERT_NE(choose, nullptr);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(choose->title(), "Choose my folder\u2026");
    EXPECT_EQ(choose->style(), CrayonButton::Style::secondary);
    EXPECT_EQ(create->title(), "Install in Projects");
    EXPECT_EQ(create->style(), CrayonButton::Style::primary);

    // The click itself installs nothing here: it hands the model a pending install, and that is
    // what the checks read.
    create->click();
    const auto& pending = model().pendingInstall.get();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->id, "project");
    EXPECT_EQ(pending->title, "Add example projects");
    EXPECT_TRUE(pending->continuesPastFailure);
    // One remediation for each template, in the order the names were passed in. No folder is
    // given, unlike the chosen-folder case in the next test.
    EXPECT_EQ(
        pending->remediations,
        (std::vector<SetupRemediation>{SetupRemediation::createProject(ProjectTemplate::simple),
                                       SetupRemediation::createProject(ProjectTemplate::python)}));
}

TEST_F(AppResultsScreensTest, AChosenFolderOutsideHomeIsRefusedUntilAnotherIsChosenOrCancelled) {
    // `folders` and `answers` are what the recorded dialogs reply in turn; an empty folder means
    // the chooser was cancelled, and true means choose again. In the first case "/Volumes/Stick"
    // lies outside home, so one question follows, its true opens a second chooser, and
    // "/Users/tester/Work" becomes the destination: two choosers, one question.
    struct Case {
        const char* name;
        std::vector<std::optional<QString>> folders;
        std::vector<bool> answers;
        int choosers;
        int questions;
        std::optional<std::string> destination;
    } cases[] = {
        {"outside, then choose again inside",
         {"/Volumes/Stick", "/Users/tester/Work"},
         {true},
         2,
         1,
         "/Users/tester/Work"},
        {"outside, then cancel", {"/Volumes/Stick"}, {false}, 1, 1, std::nullopt},
        {"the chooser cancelled", {std::nullopt}, {}, 1, 0, std::nullopt},
        {"inside at once", {"/Users/tester/Work"}, {}, 1, 0, "/Users/tester/Work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or an install left by the case before would make a cancelled one
        // look as if it had set something.
        model().pendingInstall.set(std::nullopt);
        services.fs->addDirectory("/Users/tester/Work");
        services.fs->addDirectory("/Volumes/Stick");
        dialogs->folderAnswers = c.folders;
        dialogs->questionAnswers = c.answers;
        // The recorded calls go as well, so that the counts below are those of this case alone.
        dialogs->choosers.clear();
        dialogs->questions.clear();
        auto* projects = panel("projects", [](const StageContext& context) {
            return exampleProjectsPanel(context, {"coding"});
        });
        projects->findChild<CrayonButton*>("choose-project-folder")->click();

        EXPECT_EQ(int(dialogs->choosers.size()), c.choosers);
        ASSERT_EQ(int(dialogs->questions.size()), c.questions);
        for (const auto& question : dialogs->questions) {
            EXPECT_EQ(question.message, "Choose another folder");
            EXPECT_TRUE(question.informative.contains(QStringLiteral("outside your home folder")));
            EXPECT_EQ(question.firstButton, "Choose another folder");
            EXPECT_EQ(question.secondButton, "Cancel");
        }
        const auto& pending = model().pendingInstall.get();
        // Cancelling at either the chooser or the question must leave nothing pending, so presence
        // is compared both ways before the content is read.
        ASSERT_EQ(pending.has_value(), c.destination.has_value());
        if (pending) {
            EXPECT_EQ(pending->id, "project-choose");
            // The chosen folder travels inside the remediation, and the id differs from the
            // "project" used for the default folder.
            EXPECT_EQ(pending->remediations,
                      std::vector<SetupRemediation>{
                          SetupRemediation::createProject(ProjectTemplate::coding, c.destination)});
        }
        // The panel belongs to the screen and would stay there until the end of the test, so it is
        // removed before the next case builds its own.
        delete projects;
    }
}

TEST_F(AppResultsScreensTest, TheChooserStartsInProjectsOnlyWhenItExistsAndCreatesNothing) {
    auto& dialogs = *this->dialogs;
    // No folder reply was set up, so the chooser counts as cancelled and the function answers with
    // nothing.
    EXPECT_EQ(chooseProjectFolder(dialogs, services.fs, "Where?"), std::nullopt);
    ASSERT_EQ(dialogs.choosers.size(), 1u);
    EXPECT_EQ(dialogs.choosers[0].startFolder, "/Users/tester");
    EXPECT_EQ(dialogs.choosers[0].message, "Where?");
    EXPECT_EQ(dialogs.choosers[0].prompt, "Choose");
    // Asking for a folder must not create Projects as a side effect; with the folder missing, the
    // chooser falls back to the home folder.
    EXPECT_FALSE(services.fs->fileExists("/Users/tester/Projects"));

    services.fs->addDirectory("/Users/tester/Projects");
    // The same call again, now with the folder in place: the second recorded chooser starts inside
    // it.
    chooseProjectFolder(dialogs, services.fs, "Where?");
    EXPECT_EQ(dialogs.choosers.at(1).startFolder, "/Users/tester/Projects");
}

TEST_F(AppResultsScreensTest, WithoutAnInterstitialTheRunGoesStraightOnToVerifying) {
    test::ScopedEdition edition(
        editionWith([](ProductConfig& c) { c.spinePolicy.postPrimaryInterstitial.reset(); }));
    std::vector<QString> pages;
    bool verifyingContentShown = false;
    // Connected before the step is set, so that the first page change is not missed. The content
    // is looked at inside the handler because the screen may already have moved past verifying
    // when settle() returns.
    QObject::connect(&screen(), &SetupWorkflowView::pageChanged, [&](const QString& name) {
        pages.push_back(name);
        if (name == "verifying")
            verifyingContentShown =
                find("verifying-indicator") && find<ThemedText>("verifying-title");
    });
    model().step.set(Step::interstitial());
    screen().show();
    settle();
    // Further pages may follow, so the test asks for at least two and checks the first two. It is
    // an ASSERT because the lines below index into the list.
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[0], "interstitial-none");
    EXPECT_EQ(pages[1], "verifying");
    EXPECT_TRUE(verifyingContentShown);
}

TEST_F(AppResultsScreensTest, TheInterstitialLinksItsArticleAndContinuesToVerifying) {
    struct Case {
        const char* name;
        std::string articlePath;
        std::optional<std::string> disclosure;
        const char* address;
    } cases[] = {
        {"no path: the guide's base", "", std::nullopt, "https://guide.test/articles"},
        {"two segments", "plans/paid", "Billed monthly.", "https://guide.test/articles/plans/paid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEdition edition(editionWith([&](ProductConfig& config) {
            config.spinePolicy.postPrimaryInterstitial = SpineRenderPolicy::InterstitialScreen{
                .windowTitle = "Plan",
                .headline = "A paid plan helps",
                .body = "Most of this works on the free plan.",
                .buttonLabel = "I understand",
                .disclosure = c.disclosure,
                .articlePath = c.articlePath};
        }));
        SetupWorkflowView& view = screen();
        // Built directly and not by a change of step, so the test owns the page. It is declared
        // after the edition and is therefore deleted first, while that edition is still in force.
        std::unique_ptr<QWidget> page(interstitialScreen(view));
        auto* scaffold = qobject_cast<ScreenScaffold*>(page.get());
        ASSERT_NE(scaffold, nullptr);
        EXPECT_EQ(scaffold->objectName(), "interstitial");
        EXPECT_EQ(scaffold->titleLabel()->text(), "A paid plan helps");
        ASSERT_NE(scaffold->articleLink(), nullptr);
        EXPECT_EQ(scaffold->articleLink()->destination(), QUrl(c.address));
        auto* disclosure = page->findChild<ThemedText*>("interstitial-disclosure");
        // Compared both ways: the label exists exactly when the edition has a disclosure, so no
        // empty line is left behind.
        EXPECT_EQ(disclosure != nullptr, c.disclosure.has_value());
        auto* next = page->findChild<CrayonButton*>("paid-plan-continue");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->title(), "I understand");
        // Moved to another step first. Otherwise the verifying step left by the case before would
        // satisfy the check even if the click did nothing.
        model().step.set(Step::loading());
        next->click();
        EXPECT_EQ(model().step.get(), Step::verifying());
    }
}

TEST_F(AppResultsScreensTest, TheDefaultGateLinksItsArticleAndKeepsGoingToTheOutcome) {
    // Without a form function the gate falls back to its default titles and its article.
    test::ScopedEdition edition(
        editionWith([](ProductConfig& c) { c.spinePolicy.keepGoingForm = nullptr; }));
    show(Step::keepGoingGate());
    EXPECT_EQ(screen().pageName(), "keep-going-gate");
    auto* scaffold = qobject_cast<ScreenScaffold*>(screen().page());
    ASSERT_NE(scaffold, nullptr);
    ASSERT_NE(scaffold->articleLink(), nullptr);
    // The gate brings its own path, "developer-setup/keep-going", and adds it to the article base
    // set by editionWith.
    EXPECT_EQ(scaffold->articleLink()->destination(),
              QUrl("https://guide.test/articles/developer-setup/keep-going"));
    EXPECT_EQ(button("keep-going")->title(), "Keep going");
    EXPECT_EQ(button("finish-here")->title(), "Finish here");
    EXPECT_EQ(eventsCalled("keep_going_shown").size(), 1u);

    button("keep-going")->click();
    settle();
    EXPECT_EQ(model().step.get(), Step::outcome());
    const auto action = eventsCalled("keep_going_action");
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(action[0].data.at("action"), JSONValue::string("keep_going"));
    // The default gate knows no such state, so the key is left out altogether instead of being
    // sent empty.
    EXPECT_EQ(action[0].data.count("homebrew_state"), 0u);
}

TEST_F(AppResultsScreensTest, TheFormGateShowsItsNotesAndCountsEveryShowing) {
    test::ScopedEdition edition(editionWith([](ProductConfig& c) {
        // Answers with the same form whatever profile and probe results it is given, so the test
        // does not depend on the state of the machine.
        c.spinePolicy.keepGoingForm = [](const std::optional<SystemProfile>&,
                                         const std::optional<SetupProbeBundle>&) {
            return std::optional<SpineRenderPolicy::KeepGoingForm>(
                SpineRenderPolicy::KeepGoingForm{.headline = "More apps?",
                                                 .body = "Pick more.",
                                                 .notes = {"one", "two", "three"},
                                                 .continueTitle = "Show me more",
                                                 .finishTitle = "I'm done",
                                                 .homebrewState = "ready"});
        };
    }));
    // The gate is shown, left for the outcome and shown again. The step in between makes the
    // second a new showing, which is why the action below reports 2.
    show(Step::keepGoingGate());
    show(Step::outcome());
    show(Step::keepGoingGate());
    EXPECT_EQ(screen().pageName(), "keep-going-ready");
    auto* scaffold = qobject_cast<ScreenScaffold*>(screen().page());
    ASSERT_NE(scaffold, nullptr);
    // Unlike the default gate, the form has no article link.
    EXPECT_EQ(scaffold->articleLink(), nullptr);
    EXPECT_EQ(scaffold->titleLabel()->text(), "More apps?");
    // The notes are numbered from 0, so three of them are 0, 1 and 2, and the check after the loop
    // makes sure there is no number 3.
    for (int index = 0; index < 3; ++index)
        EXPECT_NE(find(QStringLiteral("keep-going-note-%1").arg(index).toLatin1().constData()),
                  nullptr);
    EXPECT_EQ(find("keep-going-note-3"), nullptr);
    EXPECT_EQ(button("keep-going")->title(), "Show me more");
    EXPECT_EQ(button("finish-here")->title(), "I'm done");

    button("keep-going")->click();
    settle();
    const auto action = eventsCalled("keep_going_action");
    // Two showings but one press, so one action is recorded. Its display_in_run counts from 1 and
    // holds the number of the showing on which the button was pressed.
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(action[0].data.at("display_in_run"), JSONValue::integer(2));
    EXPECT_EQ(action[0].data.at("homebrew_state"), JSONValue::string("ready"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
