// The install list, the languages picker and the catalogue list over a workflow screen of a test
// edition: the rows they draw, their ticks and the pending install their buttons set.
#include "editions/apps/Catalogue.h"
#include "flow/StageSelections.h"
#include "model/QRVNLanguageRemediations.h"
#include "model/SharedStageCatalog.h"
#include "model/SpineProvider.h"
#include "views/CatalogueList.h"
#include "views/CheckRow.h"
#include "views/GroupCard.h"
#include "views/InstallList.h"
#include "views/ScreenTestSupport.h"
#include "views/ScreenshotSupport.h"
#include "views/ThemedText.h"
#include "views/WorkflowScreenFixture.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Kind = SpineRenderPolicy::SpecialStageKind;
using R = SetupRemediation;
using Action = TelemetryEvents::CategoryChoiceAction;
using Step = SetupFlowModel::Step;
using P = SetupFlowModel::PendingInstall;

// Offers the remedies of `offered` for each stage; a test changes them as apps get installed.
class OfferingProvider final : public SpineProvider {
public:
    // The provider keeps the same map object the fixture holds, not a copy. A test can therefore
    // edit `offered` after enter() and the next call to remediations() sees the change, which is
    // how an app becomes "installed" in the middle of a test.
    explicit OfferingProvider(std::shared_ptr<std::map<std::string, std::vector<R>>> offered)
        : offered_(std::move(offered)) {}
    std::optional<SetupWorkflow> workflow(const std::optional<std::string>&, const SystemProfile&,
                                          const SetupProbeBundle&,
                                          const SetupSession&) const override {
        // The tests hand their own workflow to enterRun(), so this provider has none to build.
        return std::nullopt;
    }
    std::vector<R> remediations(const std::string& domainID, const SystemProfile&,
                                const SetupProbeBundle&, const SetupSession&) const override {
        // A lookup with find() leaves the map as it was, where operator[] would add an empty
        // entry. A stage with no entry, such as "user-package" below, gets an empty list. The list
        // is returned by value, so a caller's copy does not follow later edits to the map.
        const auto found = offered_->find(domainID);
        return found == offered_->end() ? std::vector<R>{} : found->second;
    }

private:
    std::shared_ptr<std::map<std::string, std::vector<R>>> offered_;
};

// Derives the row's ids from the remedy, because the tests find things by them: `remediationID`
// ties the row to the offered remedy, and "install-" plus the id is the object name that row()
// searches for. Leaving out `group` or `price` gives a row with no group and no price.
CaskChoice choice(const R& remedy, std::optional<std::string> group = std::nullopt,
                  std::optional<std::string> price = std::nullopt) {
    CaskChoice c;
    c.label = remedy.displayLabel();
    c.subtitle = "about " + remedy.id();
    c.remediationID = remedy.id();
    c.accessibilityID = "install-" + remedy.id();
    c.priceLabel = std::move(price);
    c.group = std::move(group);
    return c;
}

const R zed = R::installZed(), cursor = R::installCursor(), code = R::installVSCode(),
        notes = R::installObsidian();

// A test fills `kinds`, `captions` and `offered` first, then calls enter(), then builds a panel
// with catalogue() or present() and inspects it through in() and row(). What the panel reports
// lands in `choices`, and what it sets is read from the model's pending install.
class StageListsTest : public test::WorkflowScreenTest {
protected:
    // One report from the edition's category-choice callback, kept whole so that a test can check
    // what was sent and also when.
    struct Choice {
        std::string stage;
        Action action;
        std::vector<std::string> keys;
        bool pendingAlready; // whether an install was pending when the choice was reported
        // Compares member by member, so the order of `keys` counts and a wrong `pendingAlready`
        // fails the same check.
        bool operator==(const Choice&) const = default;
    };

    // Installs the test edition and puts a probed run of `stages` on the screen.
    void enter(std::vector<std::string> stages, bool catalogueRows = true) {
        // `kinds` and `captions` are copied into the policy here, so a test has to fill them
        // before calling this. `offered` is shared instead and may change afterwards.
        ProductConfig config;
        config.spineProvider = std::make_shared<OfferingProvider>(offered);
        auto& policy = config.spinePolicy;
        policy.specialStages = kinds;
        policy.installedRowDetail = "Already on this Mac";
        policy.remediationCaptions = captions;
        if (catalogueRows)
            policy.catalogueRows =
                [this](const std::string& d, const SystemProfile&, const SetupProbeBundle&,
                       const SetupSession&) -> std::optional<std::vector<CaskChoice>> {
                // Gives back a stage's own items when it is a cask multiselect, and no value for
                // an unknown stage or another kind. The lambda reads the fixture's `kinds` when
                // called, so the fixture has to outlive the edition that holds it.
                const auto found = kinds.find(d);
                if (found == kinds.end() || !found->second.as<Kind::CaskMultiselect>())
                    return std::nullopt;
                return found->second.as<Kind::CaskMultiselect>()->items;
            };
        // Reads the pending install at the moment of the report. A panel that set the install
        // first and reported second would be recorded with `pendingAlready` true, which the tests
        // reject.
        policy.onCategoryChoice = [this](const std::string& d, Action action,
                                         const std::vector<std::string>& keys) {
            choices.push_back({d, action, keys, model().pendingInstall.get().has_value()});
        };
        // The edition goes in before the run is entered, so the screen is set up under this test's
        // policy and provider.
        edition.emplace(std::move(config));
        std::vector<test::StageSpec> specs;
        for (auto& stage : stages)
            specs.push_back({std::move(stage)});
        // Opens the run at the first stage named, so `stages` must not be empty: front() on an
        // empty vector is undefined.
        enterRun(test::workflowOf(specs), test::profileWithHomebrew(), SetupProbeBundle{},
                 Step::stage(specs.front().domainID));
    }

    // Gathers what the stage's panel needs from the model as it stands now. The remedies are a
    // snapshot, so after changing `offered` a test has to build a new context, as catalogue() does
    // on each call. A domain id outside the workflow leaves `stage` null.
    StageContext context(const std::string& d) {
        std::shared_ptr<const SetupStage> stage;
        for (const auto& step : model().workflow.get()->steps)
            if (step.stage->domainID() == d)
                stage = step.stage;
        return {screen(),
                d,
                stage,
                *model().profile.get(),
                *model().probes.get(),
                model().stageRemediations(d)};
    }

    // Shows `panel` in a window of its own (the stage screen's frame is not needed here).
    QWidget* present(QWidget* panel) {
        // Replacing the host deletes the previous window with its panel, so row and button
        // pointers taken from an earlier panel dangle after this line. Tests look their widgets up
        // again after each present().
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        // Adding the panel to the host's layout makes the host its parent, which is what hands
        // over ownership; callers never delete the panel.
        layout->addWidget(panel);
        host->resize(900, 900);
        host->show();
        settle();
        return panel;
    }
    // The stage must already be in `kinds` as a cask multiselect: at() throws for an unknown id,
    // and the result of as() is dereferenced unchecked. Calling this twice for one stage is how a
    // test plays a revisit, since the widgets are new but the screen's selections remain.
    QWidget* catalogue(const std::string& d) {
        return present(
            caskMultiselectContent(context(d), *kinds.at(d).as<Kind::CaskMultiselect>()));
    }

    // Searches the whole tree under the host, so a panel must have been presented first. It gives
    // null when nothing of that type has that name, which the tests use to prove that a chip, card
    // or caption is absent. Widgets of the full stage screen are reached with find() and button()
    // instead.
    template <class T = QWidget> T* in(const char* name) {
        return host->findChild<T*>(QString::fromLatin1(name));
    }
    CheckRow* row(const R& remedy) {
        return host->findChild<CheckRow*>(QString::fromStdString("install-" + remedy.id()));
    }
    // A failed assertion here leaves this helper, not the calling test. Qt ignores click() on a
    // disabled button, so clicking a greyed control changes nothing.
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        button->click();
        settle();
    }

    // Created with the fixture, so a test can fill it before enter() passes the pointer to the
    // provider.
    std::shared_ptr<std::map<std::string, std::vector<R>>> offered =
        std::make_shared<std::map<std::string, std::vector<R>>>();
    std::map<std::string, Kind> kinds;
    std::map<std::string, std::string> captions;
    std::vector<Choice> choices;
    // Empty until a test knows its configuration. Members are destroyed in reverse order of
    // declaration: the host's widgets go first, then the edition, and only then the `choices` and
    // `kinds` that the edition's callbacks refer to.
    std::optional<test::ScopedEdition> edition;
    std::unique_ptr<QWidget> host;
};

// Builds the rows by hand, one for each remedy, to check the caption rules, the place of Skip and
// the install a row's button sets.
TEST_F(StageListsTest, RemedyRowsCarryTheirCaptionsAndOneSkipAfterTheLastButton) {
    (*offered)["tools"] = {zed, cursor, code};
    // Covers the three caption cases: zed has no entry and keeps its own caption, cursor's is
    // replaced, and code's empty string removes the line.
    captions = {{cursor.id(), "An edition's own words"}, {code.id(), ""}};
    enter({"tools"});
    const StageContext ctx = context("tools");
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    // The last argument marks the final row, which carries Skip. With three remedies it is true at
    // i = 2, where i + 1 is 3, and false for the two before it.
    for (std::size_t i = 0; i < ctx.remediations.size(); ++i)
        layout->addWidget(
            remedyActionRow(ctx, ctx.remediations[i], i + 1 == ctx.remediations.size()));
    present(list);

    for (const R& remedy : {zed, cursor, code}) {
        auto* button = in<CrayonButton>(("stage-install-" + remedy.id()).c_str());
        ASSERT_TRUE(button) << remedy.id();
        EXPECT_EQ(button->title().toStdString(), remedy.displayLabel());
    }
    // Makes sure zed has a caption of its own; otherwise the fallback checked below would have no
    // text to show.
    ASSERT_FALSE(zed.caption().empty());
    auto caption = [&](const R& remedy) {
        return in<ThemedText>(("stage-caption-" + remedy.id()).c_str());
    };
    ASSERT_TRUE(caption(zed));
    EXPECT_EQ(caption(zed)->text().toStdString(), zed.caption());
    ASSERT_TRUE(caption(cursor));
    EXPECT_EQ(caption(cursor)->text(), "An edition's own words");
    EXPECT_FALSE(caption(code)) << "an empty caption leaves no line";
    // Counts the Skip buttons across the whole list, since a lookup by name would return one match
    // and hide a second button on an earlier row.
    const auto skips = host->findChildren<CrayonButton*>("stage-skip");
    ASSERT_EQ(skips.size(), 1);
    // The row is named by the bare remedy id, so this places the single Skip inside the last
    // remedy's row.
    EXPECT_TRUE(in(code.id().c_str())->isAncestorOf(skips.front()));

    click(in<CrayonButton>(("stage-install-" + cursor.id()).c_str()));
    // A single remedy's install takes its id and label from the remedy and holds that one remedy.
    // Its fourth value is false, while path repair and the multiselect installs in the later tests
    // expect true.
    const P expected{cursor.id(), cursor.displayLabel(), {cursor}, false, {}};
    EXPECT_EQ(model().pendingInstall.get(), expected);
    click(in<CrayonButton>(("stage-install-" + zed.id()).c_str()));
    EXPECT_EQ(model().pendingInstall.get(), expected) << "a second install waits for the first";
    EXPECT_TRUE(choices.empty()) << "a remedy-list stage reports no category choice";
}

// Covers two ways a stage installs several remedies at once: a group that takes everything
// offered, and a path repair that a ticked desktop app may join.
TEST_F(StageListsTest, GroupedInstallAndPathRepairSetTheirPendingInstalls) {
    const auto repair = R::repairPath("/opt/homebrew/bin");
    const auto desktop = R::installClaudeDesktop();
    (*offered)["editors"] = {zed, cursor};
    (*offered)["claude"] = {repair, R::installClaudeCLI(), desktop};
    kinds.emplace("editors",
                  Kind::groupedInstall("Install editors", "editors-all", "install-editors"));
    enter({"editors", "claude"});

    startGroupedInstall(context("editors"), *kinds.at("editors").as<Kind::GroupedInstall>());
    // The id and title come from the stage's kind, not from a remedy, and the remedies are the
    // stage's whole offer in its order.
    EXPECT_EQ(model().pendingInstall.get(),
              (P{"editors-all", "Install editors", {zed, cursor}, false, {}}));
    EXPECT_TRUE(choices.empty());
    // An install that is still pending blocks the next one, so it is cleared before the repair's
    // button is tried.
    model().pendingInstall.set(std::nullopt);

    // The desktop app starts ticked; un-ticked, the repair runs alone.
    const auto& desktopRow = SharedStageCatalog::claudeDesktopChoice();
    struct Case {
        bool untick;
        std::vector<R> remedies;
    };
    // The order of the cases matters. The first sees the tick as it is first seeded, and the
    // second starts from the state the first left behind and un-ticks it.
    for (const Case& c : {Case{false, {repair, desktop}}, Case{true, {repair}}}) {
        present(pathRepairPanel(context("claude")));
        auto* tick = in<CheckRow>(desktopRow.accessibilityID.c_str());
        ASSERT_TRUE(tick);
        if (c.untick) {
            // A second visit keeps the tick the first left; the user un-ticks it now.
            EXPECT_EQ(tick->state(), CheckRow::State::checked);
            click(tick);
            EXPECT_EQ(tick->state(), CheckRow::State::unchecked);
        } else {
            EXPECT_EQ(tick->state(), CheckRow::State::checked) << "ticked on first appearance";
        }
        click(in<CrayonButton>(("stage-install-" + repair.id()).c_str()));
        // The command-line tool is offered between the repair and the desktop app, yet neither
        // case expects it: the repair's button takes the repair and, when ticked, the desktop app.
        EXPECT_EQ(model().pendingInstall.get(),
                  (P{repair.id(), repair.displayLabel(), c.remedies, true, {}}));
        model().pendingInstall.set(std::nullopt);
    }
    // A third visit after the un-tick. A panel that seeded on every build would show the row
    // ticked again here.
    present(pathRepairPanel(context("claude")));
    EXPECT_EQ(in<CheckRow>(desktopRow.accessibilityID.c_str())->state(), CheckRow::State::unchecked)
        << "seeding happens once per stage";
}

// The two outcomes of stageSkipOrDone(): Skip for an ordinary stage and for a package stage
// without results, Done once the package stage has some.
TEST_F(StageListsTest, SkipOrDoneByStageAndResults) {
    enter({"tools", "user-package"});
    struct Case {
        const char* stage;
        bool results;
        const char* id;
        const char* title;
    };
    for (const Case& c : {Case{"tools", false, "stage-skip", "Skip"},
                          Case{"user-package", false, "stage-skip", "Skip"},
                          Case{"user-package", true, "user-package-done", "Done"}}) {
        // The results are set for the last case and stay in the model, so that case has to come
        // after the one expecting Skip on the same stage.
        if (c.results)
            model().userPackageResults.set({{"1", "wget", true}});
        // The function hands back a plain widget. The cast gives null if it is not a CrayonButton,
        // which the assertion then reports with the stage's name.
        auto* button = dynamic_cast<CrayonButton*>(present(stageSkipOrDone(context(c.stage))));
        ASSERT_TRUE(button) << c.stage;
        EXPECT_EQ(button->objectName(), c.id) << c.stage;
        EXPECT_EQ(button->title(), c.title) << c.stage;
        EXPECT_EQ(button->style(), CrayonButton::Style::tertiary);
    }
    // The run was entered at "tools", so the model must first be moved to the package stage;
    // otherwise the final check would hold without Done doing anything. The button clicked is the
    // one the loop's last case left in the host.
    show(Step::stage("user-package"));
    click(in<CrayonButton>("user-package-done"));
    EXPECT_NE(model().step.get(), Step::stage("user-package")) << "Done moves past the stage";
}

// A priced row whose subtitle wraps shows all of it, and a card's price chips stand in one
// column at its trailing edge, as far from the edge as the rows are from the leading one.
TEST_F(StageListsTest, PricedRowsWrapWholeAndTheirChipsLineUp) {
    // Puts each choice in the group "Editors", so the three rows share one card and their chips
    // can be compared within it.
    auto longChoice = [](const R& remedy, const char* price, const char* subtitle) {
        CaskChoice c = choice(remedy, "Editors", price);
        c.subtitle = subtitle;
        return c;
    };
    kinds.emplace("editors",
                  Kind::caskMultiselect(
                      "Install editors", "install-editors",
                      {longChoice(zed, "Free",
                                  "A fast editor with an assistant built in, for working "
                                  "alongside ChatGPT Codex and open source."),
                       longChoice(cursor, "Free plan", "Short."),
                       longChoice(code, "Free trial, then paid",
                                  "The popular editor with extensions for every language and "
                                  "a terminal inside it.")},
                      false));
    (*offered)["editors"] = {zed, cursor, code};
    enter({"editors"});
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        catalogue("editors");
        // The stretch takes the window's spare height. Without it the card could be pulled taller
        // than its content, and a subtitle could pass the height check below just through that
        // surplus.
        static_cast<QVBoxLayout*>(host->layout())->addStretch(1); // as a page's column ends
        // Narrower than the 900 that present() uses, so that the long subtitles have to wrap.
        host->resize(560, 900);
        settle();
        auto* card = in<GroupCard>("catalogue-section-0");
        ASSERT_TRUE(card);
        // Holds the right edge of the first chip; the later chips are compared with it. The labels
        // differ in length, from "Free" to "Free trial, then paid", so equal right edges mean
        // alignment and not equal widths.
        std::optional<int> chipsRight;
        for (const R& remedy : {zed, cursor, code}) {
            SCOPED_TRACE(remedy.id());
            CheckRow* checkRow = row(remedy);
            ASSERT_TRUE(checkRow);
            auto* subtitle = checkRow->findChild<ThemedText*>("checkSubtitle");
            ASSERT_TRUE(subtitle);
            // Compares the height the label was given with the height its text needs at its
            // present width. A smaller height would cut off the last lines.
            EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()))
                << "every line of the subtitle has its room";
            const QRect inRow(subtitle->mapTo(checkRow, QPoint(0, 0)), subtitle->size());
            EXPECT_TRUE(checkRow->rect().contains(inRow));
            auto* chip = in<CatalogueChip>(("install-" + remedy.id() + "-price").c_str());
            ASSERT_TRUE(chip);
            // Chip and row are both mapped into the card's coordinates, since their own positions
            // are relative to different parents and could not be compared directly.
            const QRect chipInCard(chip->mapTo(card, QPoint(0, 0)), chip->size());
            const QRect rowInCard(checkRow->mapTo(card, QPoint(0, 0)), checkRow->size());
            EXPECT_FALSE(chipInCard.intersects(rowInCard)) << "the chip never covers the text";
            if (!chipsRight)
                chipsRight = chipInCard.right();
            EXPECT_EQ(chipInCard.right(), *chipsRight) << "one column of chips";
            // QRect::right() is left + width - 1 for both rectangles, so the one-pixel offset
            // cancels and the difference is the true gap.
            EXPECT_EQ(card->controlRect().right() - chipInCard.right(),
                      GroupCard::kContentHorizontalPadding);
        }
        test::saveScreenshot(*host, scheme == ColorScheme::dark ? "catalogue-prices-dark"
                                                                : "catalogue-prices-light");
    }
    // The appearance is shared by the whole process, so the light scheme is put back for the tests
    // that run after this one.
    Appearance::shared().setScheme(ColorScheme::light);
}

// A new card starts whenever the group changes from one item to the next. The groups Fast, Fast,
// Popular, Fast give three cards with 2, 1 and 1 rows; the last Fast item does not join the first
// card, because item order is kept.
TEST_F(StageListsTest, CatalogueCardsFollowRunsOfOneGroupWithPricesAndInstalledRows) {
    kinds.emplace("editors", Kind::caskMultiselect(
                                 "Install editors", "install-editors",
                                 {choice(zed, "Fast", "Free"), choice(cursor, "Fast", "Free plan"),
                                  choice(code, "Popular", "Free trial, then paid"),
                                  choice(notes, "Fast", "Free")},
                                 false));
    (*offered)["editors"] = {zed, cursor, code}; // the notes app is already on this Mac
    enter({"editors"});
    catalogue("editors");

    struct Section {
        const char* name;
        const char* header;
        int rows;
    };
    for (const Section& s :
         {Section{"catalogue-section-0", "Fast", 2}, Section{"catalogue-section-1", "Popular", 1},
          Section{"catalogue-section-2", "Fast", 1}}) {
        auto* card = in<GroupCard>(s.name);
        ASSERT_TRUE(card) << s.name;
        EXPECT_EQ(card->header(), QString(s.header)) << s.name;
        EXPECT_EQ(card->findChildren<CheckRow*>().size(), s.rows) << s.name;
    }
    // Confirms that the sections stop at index 2, so no empty or extra card follows the last run.
    EXPECT_FALSE(in("catalogue-section-3"));

    struct Price {
        R remedy;
        const char* label;
        // Points at the theme's own colour object. The checks below compare addresses, so a chip
        // has to use that very theme entry and not merely a colour that looks the same.
        const ThemeColor* fill;
    };
    for (const Price& p : {Price{zed, "Free", &QRVNTheme::greenTint},
                           Price{cursor, "Free plan", &QRVNTheme::blueTint},
                           Price{code, "Free trial, then paid", &QRVNTheme::amberTint}}) {
        auto* chip = in<CatalogueChip>(("install-" + p.remedy.id() + "-price").c_str());
        ASSERT_TRUE(chip) << p.remedy.id();
        EXPECT_EQ(chip->text(), p.label);
        EXPECT_EQ(&chip->fill(), p.fill) << p.remedy.id();
        EXPECT_EQ(&chip->textColor(), &QRVNTheme::ink);
        EXPECT_EQ(chip->accessibleName(), chip->text());
    }
    // The notes app is among the items but not among the stage's remedies, and that is what makes
    // a row count as installed. It is disabled, shows the edition's wording and loses the "Free"
    // price its choice was given.
    auto* installed = row(notes);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->state(), CheckRow::State::unavailable);
    EXPECT_FALSE(installed->isEnabled());
    ASSERT_TRUE(installed->detailText());
    EXPECT_EQ(installed->detailText()->objectName().toStdString(),
              "install-" + notes.id() + "-installed");
    EXPECT_EQ(installed->detailText()->text(), "Already on this Mac");
    EXPECT_FALSE(in(("install-" + notes.id() + "-price").c_str()))
        << "no price on an installed app";
    EXPECT_EQ(row(zed)->content().subtitle, QString::fromStdString("about " + zed.id()));
}

// Follows one install from ticks to pending install and checks the order of its remedies, what it
// ignores and when it is reported.
TEST_F(StageListsTest, InstallSelectedTakesInstallableTicksInItemOrderAfterTheChoice) {
    kinds.emplace("editors",
                  Kind::caskMultiselect("Install editors", "install-editors",
                                        {choice(zed), choice(cursor), choice(code), choice(notes)},
                                        false));
    (*offered)["editors"] = {notes, code, cursor, zed, R::installZed()};
    enter({"editors"});
    // Ticks left from elsewhere never reach this stage's install.
    screen().selections().selectedCasks = {"another-stage-app"};
    catalogue("editors");
    // The foreign tick makes the set of selected casks non-empty, yet the button stays disabled:
    // it counts ticks on this stage's offered rows.
    auto* install = in<CrayonButton>("install-editors");
    ASSERT_TRUE(install);
    EXPECT_FALSE(install->isEnabled()) << "no offered row ticked";

    // Three orders are kept apart here. The clicks go notes then cursor, the offer also names
    // notes before cursor, and the items list cursor first. The expected cursor, notes can
    // therefore come from item order alone.
    click(row(notes));
    click(row(cursor));
    EXPECT_EQ(row(notes)->state(), CheckRow::State::checked);
    EXPECT_EQ(row(zed)->state(), CheckRow::State::unchecked);
    EXPECT_TRUE(install->isEnabled());
    click(install);

    ASSERT_EQ(choices.size(), 1u);
    // The false at the end is `pendingAlready`: no install was pending yet when the callback ran.
    EXPECT_EQ(choices[0], (Choice{"editors", Action::install, {cursor.id(), notes.id()}, false}))
        << "the choice is reported before the install is set";
    EXPECT_EQ(eventsNamed("category_choice"), 1);
    EXPECT_EQ(model().pendingInstall.get(),
              (P{"install-editors", "Install editors", {cursor, notes}, true, {}}));
    // The install set by the first click is still pending, so a second one must neither report
    // again nor replace it.
    click(install);
    EXPECT_EQ(choices.size(), 1u) << "nothing more while the install is pending";
}

TEST_F(StageListsTest, NothingTickedInstallsNothing) {
    kinds.emplace("editors", Kind::caskMultiselect("Install editors", "install-editors",
                                                   {choice(zed)}, false));
    (*offered)["editors"] = {zed};
    enter({"editors"});
    catalogue("editors");
    auto* install = in<CrayonButton>("install-editors");
    // Qt drops a click on a disabled button, so it has to be enabled by hand for the click to
    // reach the panel's handler, which must then find an empty selection and stop.
    install->setEnabled(true); // reached anyway: it still does nothing
    click(install);
    EXPECT_TRUE(choices.empty());
    EXPECT_FALSE(model().pendingInstall.get());
}

// The last argument of each kind, true here and false in the other tests, asks for pre-ticked
// rows. The test moves between two stages to show that seeding is remembered for each one
// separately.
TEST_F(StageListsTest, PreTickingHappensOncePerStageAndOnlyOnInstallableRows) {
    kinds.emplace("editors",
                  Kind::caskMultiselect("Install editors", "install-editors",
                                        {choice(zed), choice(cursor), choice(code)}, true));
    kinds.emplace("notes",
                  Kind::caskMultiselect("Install notes", "install-notes", {choice(notes)}, true));
    (*offered)["editors"] = {zed, cursor}; // the editor VS-style app is already installed
    (*offered)["notes"] = {notes};
    enter({"editors", "notes"});

    catalogue("editors");
    EXPECT_EQ(row(zed)->state(), CheckRow::State::checked);
    EXPECT_EQ(row(cursor)->state(), CheckRow::State::checked);
    // The item is in the list but not on offer, so pre-ticking passes it by and it shows as
    // unavailable instead of checked.
    EXPECT_EQ(row(code)->state(), CheckRow::State::unavailable);
    // Un-ticks a seeded row, so that the revisit below can tell a kept choice from a fresh
    // seeding.
    click(row(zed));

    catalogue("notes"); // another stage seeds its own rows and keeps the first stage's ticks
    EXPECT_EQ(row(notes)->state(), CheckRow::State::checked);
    catalogue("editors");
    EXPECT_EQ(row(zed)->state(), CheckRow::State::unchecked) << "an un-tick survives a revisit";
    EXPECT_EQ(row(cursor)->state(), CheckRow::State::checked);
    // The selections live on the screen, not in the panels, and record which stages were seeded.
    // Both ids are present, so building either list again leaves its ticks alone.
    EXPECT_EQ(screen().selections().didSeedCasks, (std::set<std::string>{"editors", "notes"}));

    // After an install and a re-probe the installed app's row is greyed.
    (*offered)["editors"] = {zed};
    catalogue("editors");
    EXPECT_EQ(row(cursor)->state(), CheckRow::State::unavailable);
    // zed was un-ticked earlier, so this click ticks it again. cursor was still ticked when it
    // left the offer, which makes it the old tick that the install has to filter out.
    click(row(zed));
    click(in<CrayonButton>("install-editors"));
    EXPECT_EQ(model().pendingInstall.get(),
              (P{"install-editors", "Install editors", {zed}, true, {}}))
        << "the installed row's old tick stays out";
}

// Without the edition's catalogue rows the list is plainer: the choice's subtitle moves into the
// row's detail, and a recommended item gets a chip.
TEST_F(StageListsTest, ListWithoutGroupsShowsTheRecommendedChipAndSubtitlesAsDetail) {
    auto recommended = choice(zed);
    recommended.recommended = true;
    kinds.emplace("editors", Kind::caskMultiselect("Install editors", "install-editors",
                                                   {recommended, choice(cursor)}, false));
    (*offered)["editors"] = {cursor}; // the recommended app is already installed
    enter({"editors"}, /*catalogueRows=*/false);
    catalogue("editors");
    auto* chip = in<CatalogueChip>(("install-" + zed.id() + "-recommended").c_str());
    ASSERT_TRUE(chip) << "installed or not, a recommended row carries the chip";
    EXPECT_EQ(chip->text(), "Recommended");
    EXPECT_EQ(&chip->textColor(), &QRVNTheme::blue);
    EXPECT_EQ(&chip->fill(), &QRVNTheme::blueTint);
    EXPECT_FALSE(in(("install-" + cursor.id() + "-recommended").c_str()));
    EXPECT_FALSE(row(cursor)->content().subtitle);
    EXPECT_EQ(row(cursor)->content().detail, QString::fromStdString("about " + cursor.id()));
    // For an installed row the edition's wording takes the place of the detail, so zed's "about"
    // text is not shown there.
    EXPECT_EQ(row(zed)->content().detail, "Already on this Mac");
    EXPECT_TRUE(in<GroupCard>("catalogue-section-0"));
    // Items with no group still stand in one card, but that card has no header.
    EXPECT_FALSE(in<GroupCard>("catalogue-section-0")->header());
}

TEST_F(StageListsTest, LanguagesPickerRowsNotesAndInstall) {
    kinds.emplace("languages", Kind::languagesMultiselect());
    const auto home = services.fs->homeDirectory().string();
    // These two files stand for languages already managed by another tool, and they are in place
    // before the picker is built. They lead to different rows: the uv Python counts as set up and
    // cannot be ticked, while the SDKMAN Java can still be ticked but carries a caution.
    services.fs->addFile(home + "/.local/share/uv/python/cpython-3.12/bin/python3");
    services.fs->addFile(home + "/.sdkman/candidates/java/21/bin/java");
    enter({"languages"});
    present(languagesPicker(context("languages")));

    struct Row {
        const char* raw;
        const char* title;
        CheckRow::State state;
        // No value means the row has no note at all, which the comparison below keeps apart from
        // an empty string.
        std::optional<QString> note;
        CheckRow::Detail style;
    };
    const std::vector<Row> rows{
        {"python", "Python", CheckRow::State::unavailable, "already set up (uv)",
         CheckRow::Detail::normal},
        {"node", "JavaScript (Node)", CheckRow::State::unchecked, std::nullopt,
         CheckRow::Detail::normal},
        {"java", "Java", CheckRow::State::unchecked,
         "Already managed by SDKMAN. Installing here could clash with it.",
         CheckRow::Detail::caution},
        {"ruby", "Ruby", CheckRow::State::unchecked, std::nullopt, CheckRow::Detail::normal},
        {"rust", "Rust", CheckRow::State::unchecked, std::nullopt, CheckRow::Detail::normal},
    };
    const auto all = host->findChildren<CheckRow*>();
    // The loop indexes both lists together, so the counts must match before it starts. Comparing
    // by position also fails if two languages swap places.
    ASSERT_EQ(all.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(all[int(i)]->objectName(), QString("lang-") + r.raw) << "fixed order";
        EXPECT_EQ(all[int(i)]->content().title, r.title);
        EXPECT_EQ(all[int(i)]->state(), r.state) << r.raw;
        EXPECT_EQ(all[int(i)]->content().detail, r.note) << r.raw;
        EXPECT_EQ(all[int(i)]->content().detailStyle, r.style) << r.raw;
        // The note's identifier is expected on rows without a note too, so it does not depend on
        // whether there is text to show.
        EXPECT_EQ(all[int(i)]->content().detailAccessibilityIdentifier,
                  QString("lang-note-") + r.raw);
    }

    auto* install = in<CrayonButton>("install-languages");
    ASSERT_TRUE(install);
    EXPECT_FALSE(install->isEnabled());
    // Ruby is clicked before Node, yet the reported keys below run node, ruby: the order of the
    // clicks does not reach the report.
    click(in<CheckRow>("lang-ruby"));
    click(in<CheckRow>("lang-node"));
    EXPECT_TRUE(install->isEnabled());
    click(install);
    const std::set<QRVNLanguage> chosen{QRVNLanguage::node, QRVNLanguage::ruby};
    // The expected remedies come from the same remediations() function applied to the two
    // languages. The check therefore settles which languages were taken, not which remedy belongs
    // to a language.
    EXPECT_EQ(
        model().pendingInstall.get(),
        (P{"languages", "Install programming languages", remediations(chosen, false), true, {}}));
    // The chosen set is also stored outside the pending install, so both places have to agree.
    EXPECT_EQ(processWide.chosenLanguages.get(), chosen);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].keys, (std::vector<std::string>{"language:node", "language:ruby"}));
}

TEST_F(StageListsTest, SkippingReportsTheTicksThenSkips) {
    kinds.emplace("languages", Kind::languagesMultiselect());
    // A second stage follows, so that skipping has somewhere to go.
    enter({"languages", "tools"});
    present(languagesPicker(context("languages")));
    click(in<CheckRow>("lang-java"));
    click(in<CrayonButton>("stage-skip"));
    ASSERT_EQ(choices.size(), 1u);
    // The tick is reported with the skip action even though nothing gets installed, so a ticked
    // language is not lost from the report when the user moves on.
    EXPECT_EQ(choices[0], (Choice{"languages", Action::skip, {"language:java"}, false}));
    EXPECT_NE(model().step.get(), Step::stage("languages"));
    EXPECT_FALSE(model().pendingInstall.get());
}

// The free-apps edition's own rows in the stage screen: a category shows its apps in cards; two
// ticked apps become one pending install of that category, reported first.
TEST_F(StageListsTest, LiveEditionCategoryInstallsTheTickedApps) {
    // Installs the real edition directly instead of through enter(), so the fixture's `kinds`,
    // `offered` and `choices` play no part. The report is checked through the recorded events
    // instead.
    edition.emplace(ProductConfig::apps());
    const std::string id = CatalogueCategory::browsers().id;
    SystemProfile profile = test::profileWithHomebrew();
    profile.macosVersion.majorVersion = 15;
    profile.macosVersion.minorVersion = 3;
    // The run starts when the screen first shows (at the edition's first question); the test
    // then puts a probed run at the category.
    screen().show();
    settle();
    enterRun(test::workflowOf({{id}}), profile, SetupProbeBundle{}, Step::stage(id));
    ASSERT_EQ(model().step.get(), Step::stage(id));
    const auto kind = model().specialStageKind(id);
    ASSERT_TRUE(kind && kind->as<Kind::CaskMultiselect>());
    const auto& casks = *kind->as<Kind::CaskMultiselect>();
    ASSERT_TRUE(find("catalogue-list")) << "the stage screen shows the category's list";
    EXPECT_TRUE(find<GroupCard>("catalogue-section-0"));

    // Indexes the stage's remedies by id, so an item can be matched to its remedy. An item without
    // a match is not on offer and is left unticked.
    const auto byID = remediationsByID(model().stageRemediations(id));
    std::vector<R> ticked;
    for (const auto& item : casks.items) {
        // The row is checked before the loop decides whether to tick it, so each item must have a
        // row, including those that are not on offer or come after the second tick.
        auto* rowOfItem = find<CheckRow>(item.accessibilityID.c_str());
        ASSERT_TRUE(rowOfItem) << item.accessibilityID;
        if (ticked.size() == 2 || !byID.contains(item.remediationID))
            continue;
        rowOfItem->click();
        settle();
        // Collected while walking the items, so this list is already in item order, the order the
        // pending install is expected to have.
        ticked.push_back(byID.at(item.remediationID));
    }
    // With fewer than two apps on offer the test would not show several ticks becoming one
    // install.
    ASSERT_EQ(ticked.size(), 2u) << "the category offers two apps to install";
    auto* install = button(casks.installID.c_str());
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->isEnabled());
    install->click();
    settle();
    EXPECT_EQ(eventsNamed("category_choice"), 1);
    EXPECT_EQ(model().pendingInstall.get(), (P{casks.installID, casks.title, ticked, true, {}}));
}

// A long category keeps "Install selected" and Skip in view at the window's size: they sit in a
// strip under the scrolling page, not at its far end.
TEST_F(StageListsTest, ACategorysActionsStayInViewAboveTheFooter) {
    edition.emplace(ProductConfig::apps());
    const std::string id = CatalogueCategory::browsers().id;
    SystemProfile profile = test::profileWithHomebrew();
    profile.macosVersion.majorVersion = 15;
    // Fixes the window's size before it is shown, because the final check is about what fits
    // inside it.
    screen().resize(1000, 720);
    screen().show();
    settle();
    enterRun(test::workflowOf({{id}}), profile, SetupProbeBundle{}, Step::stage(id));
    const auto kind = model().specialStageKind(id);
    ASSERT_TRUE(kind && kind->as<Kind::CaskMultiselect>());
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        settle();
        // The button and the strip are looked up again for each scheme, after the change has
        // settled, so no pointer is carried over from the earlier pass.
        auto* install = button(kind->as<Kind::CaskMultiselect>()->installID.c_str());
        ASSERT_TRUE(install && install->isVisible());
        auto* strip = find("screen-pinned-actions");
        ASSERT_TRUE(strip && strip->isVisible());
        EXPECT_TRUE(strip->isAncestorOf(install));
        // isVisible() stays true in Qt for a widget scrolled out of sight, so it cannot prove the
        // button is in view. Its rectangle is mapped into the screen's coordinates and must lie
        // wholly inside the screen.
        const QRect inWindow(install->mapTo(&screen(), QPoint(0, 0)), install->geometry().size());
        EXPECT_TRUE(screen().rect().contains(inWindow)) << "the whole button is in the window";
        test::saveScreenshot(screen(), scheme == ColorScheme::dark ? "stage-category-dark"
                                                                   : "stage-category-light");
    }
    // Puts the shared light scheme back, as the loop ends on dark.
    Appearance::shared().setScheme(ColorScheme::light);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
