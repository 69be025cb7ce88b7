// The stage pickers as drawn: the typed-package field, the skills and MCP pickers and the Git
// panel, each over the workflow screen's model and selections.
#include "views/GitPanel.h"
#include "views/MCPPicker.h"
#include "views/SkillsPicker.h"
#include "views/UserPackageField.h"

#include "fakes/FlowHarness.h"
#include "model/ClaudeSpineCopyProvider.h"
#include "views/CheckRow.h"
#include "views/CrayonButton.h"
#include "views/CrayonPaint.h"
#include "views/FeldrakeLinks.h"
#include "views/PickerParts.h"
#include "views/QRVNTheme.h"
#include "views/ScreenScaffold.h"
#include "views/ScreenshotSupport.h"
#include "views/ScreenTestSupport.h"
#include "views/StatusRow.h"
#include "views/ThemedText.h"
#include "views/WorkflowScreenFixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Form = UserPackageInput::InputForm;

class StagePickersViewTest : public test::WorkflowScreenTest {
protected:
    StageContext context(const std::string& domainID, SetupProbeBundle probes = {},
                         SystemProfile profile = {}) {
        auto step = test::workflowStep({domainID});
        return StageContext{screen(),           domainID,          step.stage,
                            std::move(profile), std::move(probes), {}};
    }
    // Shows `panel` in a window of its own (replacing the last one) and returns it.
    template <class T> T* host(T* panel) {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        layout->addWidget(panel);
        window_->resize(700, 600);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        settle();
        return panel;
    }
    template <class T = QWidget> T* in(const char* name) {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) {
        auto* widget = in(name);
        return widget && widget->isVisible();
    }

    std::unique_ptr<QWidget> window_;
};

// ---- the typed package ----------------------------------------------------------------------

const StageKind::UserPackageInstall kUserPackageKind{"Install", "e.g. ripgrep", "One at a time.",
                                                     "user-package-install"};

TEST(PickerTextFieldTest, TheFieldIsDrawnOnTheCardOfEitherAppearance) {
    std::unique_ptr<QLineEdit> field(PickerParts::textField("Package name", "package"));
    field->show();
    QApplication::processEvents();
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        const QImage shot = field->grab().toImage();
        // Right of the prompt, inside the outline: the card, never the platform's white.
        const QPoint inside(field->width() - 12, field->height() / 2);
        EXPECT_EQ(QColor(shot.pixel(inside)).rgb(), tokenAt(QRVNTheme::card, scheme).rgb());
        EXPECT_EQ(field->palette().color(QPalette::Text), tokenAt(QRVNTheme::ink, scheme));
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(StagePickersViewTest, UserPackageBlankThenTypedThenReturnInstalls) {
    screen();
    model().userPackageResults.set({});
    host(new UserPackageField(context("user-package"), kUserPackageKind));
    auto* field = in<QLineEdit>("user-package-field");
    ASSERT_TRUE(field);
    EXPECT_LE(field->maximumWidth(), 360);
    EXPECT_FALSE(in<CrayonButton>("user-package-install")->isEnabled());
    EXPECT_FALSE(shown("user-package-rejection"));
    EXPECT_TRUE(shown("stage-skip"));
    EXPECT_FALSE(in("user-package-done"));

    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(shown("user-package-rejection")) << "blank text is no complaint";
    field->clear();
    QTest::keyClicks(field, "-rf");
    EXPECT_TRUE(shown("user-package-rejection"));
    EXPECT_FALSE(in<CrayonButton>("user-package-install")->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(model().pendingInstall.get());

    field->clear();
    QTest::keyClicks(field, "ripgrep");
    EXPECT_FALSE(shown("user-package-rejection"));
    EXPECT_TRUE(in<CrayonButton>("user-package-install")->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model().pendingInstall.get(),
              (SetupFlowModel::PendingInstall{
                  "user-package",
                  "Install ripgrep",
                  {SetupRemediation::installUserFormula("ripgrep", Form::bare)},
                  false,
                  {}}));
    EXPECT_EQ(field->text(), "ripgrep") << "the text stays until a result arrives";
}

TEST_F(StagePickersViewTest, UserPackageButtonKeepsTheTypedForm) {
    host(new UserPackageField(context("user-package"), kUserPackageKind));
    QTest::keyClicks(in<QLineEdit>("user-package-field"), "brew install node@22");
    in<CrayonButton>("user-package-install")->click();
    ASSERT_TRUE(model().pendingInstall.get());
    EXPECT_EQ(model().pendingInstall.get()->remediations,
              std::vector{SetupRemediation::installUserFormula("node@22", Form::withBrewPrefix)});
}

TEST_F(StagePickersViewTest, UserPackageResultClearsAndRefocusesTheSameEditor) {
    host(new UserPackageField(context("user-package"), kUserPackageKind));
    auto* field = in<QLineEdit>("user-package-field");
    QTest::keyClicks(field, "ripgrep");
    in<CrayonButton>("user-package-install")->setFocus();
    EXPECT_FALSE(field->hasFocus());

    model().userPackageResults.set({{"id-1", "ripgrep", true}, {"id-2", "nope", false}});
    settle();
    EXPECT_EQ(in<QLineEdit>("user-package-field"), field) << "the editor is kept";
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(screen().selections().userPackageText.empty());
    ASSERT_TRUE(in<StatusRow>("user-package-result-ripgrep"));
    EXPECT_EQ(in<StatusRow>("user-package-result-ripgrep")->tile()->state(),
              StatusTile::State::ready);
    EXPECT_EQ(in<StatusRow>("user-package-result-nope")->tile()->state(),
              StatusTile::State::failed);
    EXPECT_TRUE(shown("user-package-done")) << "Done replaces Skip once a package was installed";
    EXPECT_FALSE(shown("stage-skip"));
}

TEST_F(StagePickersViewTest, UserPackageFieldRedrawnRestoresTextCaretAndFocus) {
    host(new UserPackageField(context("user-package"), kUserPackageKind));
    auto* field = in<QLineEdit>("user-package-field");
    field->setFocus();
    QTest::keyClicks(field, "ripgrap");
    field->setCursorPosition(5);

    host(new UserPackageField(context("user-package"), kUserPackageKind));
    auto* again = in<QLineEdit>("user-package-field");
    EXPECT_EQ(again->text(), "ripgrap");
    EXPECT_EQ(again->cursorPosition(), 5);
    EXPECT_TRUE(again->hasFocus());
}

TEST_F(StagePickersViewTest, UserPackageBrowseLinkOnlyWhenTheEditionHasOne) {
    host(new UserPackageField(context("user-package"), kUserPackageKind));
    EXPECT_FALSE(in("user-package-browse"));
    ProductConfig config;
    config.spinePolicy.userPackageBrowseLink =
        SpineRenderPolicy::BrowseLink{"Browse packages", "https://formulae.example.com/"};
    test::ScopedEdition edition(config);
    host(new UserPackageField(context("user-package"), kUserPackageKind));
    EXPECT_TRUE(in("user-package-browse"));
}

// ---- skills ---------------------------------------------------------------------------------

TEST_F(StagePickersViewTest, SkillRowsSayWhoHasTheSkillAndAddOnlyWhatIsMissing) {
    services.fs->addDirectory("/Users/tester/.claude/skills/humanizer");
    services.fs->addDirectory("/Users/tester/.codex/skills/humanizer");
    services.fs->addDirectory("/Users/tester/.claude/skills/grilling");
    screen().selections().selectedSkills = {"humanizer"};
    host(new SkillsPicker(context("skills")));

    auto* everywhere = in<CheckRow>("skill-humanizer");
    ASSERT_TRUE(everywhere);
    EXPECT_EQ(everywhere->state(), CheckRow::State::unavailable);
    EXPECT_EQ(everywhere->content().detail, QStringLiteral("Already installed"));
    EXPECT_EQ(in<CheckRow>("skill-grilling")->content().detail,
              QStringLiteral("Claude already has this. Adds it for ChatGPT Codex."));
    EXPECT_FALSE(in("skill-antivibe")) << "no developer-only skill for a non-developer";
    EXPECT_FALSE(in<CrayonButton>("add-skills")->isEnabled());

    in<CheckRow>("skill-grilling")->click();
    settle();
    EXPECT_EQ(in<CheckRow>("skill-grilling")->state(), CheckRow::State::checked);
    ASSERT_TRUE(in<CrayonButton>("add-skills")->isEnabled());
    in<CrayonButton>("add-skills")->click();
    const auto& pending = model().pendingInstall.get();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->id, "skills");
    EXPECT_EQ(pending->title, "Add skills to your AI assistant");
    EXPECT_TRUE(pending->continuesPastFailure);
    ASSERT_EQ(pending->remediations.size(), 1u);
    EXPECT_EQ(pending->remediations[0].id(), "skill:grilling");
}

TEST_F(StagePickersViewTest, SkillsSeededOnceSoAnUntickSurvivesReEntry) {
    screen();
    host(new SkillsPicker(context("skills")));
    EXPECT_TRUE(screen().selections().didSeedSkills);
    screen().selections().selectedSkills = {"humanizer", "grilling"};
    in<CheckRow>("skill-humanizer")->click();
    settle();
    host(new SkillsPicker(context("skills")));
    EXPECT_EQ(screen().selections().selectedSkills, std::set<std::string>{"grilling"});
    EXPECT_EQ(in<CheckRow>("skill-humanizer")->state(), CheckRow::State::unchecked);
    EXPECT_EQ(in<CheckRow>("skill-grilling")->content().detail,
              QStringLiteral("Needs Claude, ChatGPT, or Codex. Install one of them first."));
}

// ---- MCP connectors -------------------------------------------------------------------------

TEST_F(StagePickersViewTest, MCPKeyFieldsOnlyForTickedServersThatTakeAKey) {
    host(new MCPPicker(context("mcp-workteams")));
    EXPECT_TRUE(in("mcp-recommended-notion"));
    EXPECT_FALSE(in("mcp-key-notion")) << "an OAuth server never shows a key field";
    EXPECT_FALSE(shown("mcp-key-slack"));

    in<CheckRow>("mcp-slack")->click();
    settle();
    auto* key = in<QLineEdit>("mcp-key-slack");
    ASSERT_TRUE(key && key->isVisible());
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->placeholderText(), "API key (required)");
    EXPECT_FALSE(in<CrayonButton>("add-mcp")->isEnabled()) << "key-required without a key";
    QTest::keyClicks(key, "   ");
    EXPECT_FALSE(in<CrayonButton>("add-mcp")->isEnabled()) << "a key of spaces is none";

    in<FeldrakeLink>("mcp-signup-slack")->activate();
    EXPECT_EQ(eventsNamed("mcp_key_signup_opened"), 1);
    EXPECT_EQ(services.opener->opened(), std::vector<std::string>{"https://api.slack.com/apps"});

    key->clear();
    QTest::keyClicks(key, "xoxb-typed");
    in<CheckRow>("mcp-slack")->click();
    settle();
    EXPECT_FALSE(shown("mcp-key-slack"));
    EXPECT_EQ(screen().selections().mcpAPIKeys.at("slack"), "xoxb-typed") << "kept when unticked";
}

// A server's summary starts under its row's title, not left of it; the sign-up link is a link
// like the others (its ring, Space), in both looks.
TEST_F(StagePickersViewTest, MCPSummariesLineUpWithTheRowTitles) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        Appearance::shared().setScheme(scheme);
        screen().selections().selectedMCP.clear();
        host(new MCPPicker(context("mcp-workteams")));
        for (const char* slug : {"slack", "notion"}) {
            auto* entry = in(("mcp-entry-" + std::string(slug)).c_str());
            auto* row = in<CheckRow>(("mcp-" + std::string(slug)).c_str());
            ASSERT_TRUE(entry && row) << slug;
            auto* title = row->findChild<ThemedText*>("checkTitle");
            ThemedText* summary = nullptr;
            for (auto* text : entry->findChildren<ThemedText*>())
                if (!row->isAncestorOf(text) && !summary)
                    summary = text;
            ASSERT_TRUE(title && summary) << slug;
            EXPECT_EQ(summary->mapTo(entry, QPoint(0, 0)).x(), title->mapTo(entry, QPoint(0, 0)).x())
                << slug;
        }
        in<CheckRow>("mcp-slack")->click();
        settle();
        auto* signup = in<FeldrakeLink>("mcp-signup-slack");
        ASSERT_TRUE(signup && signup->isVisible());
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        const QImage before = test::snapshot(*signup);
        signup->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(signup->focusRingShown());
        EXPECT_NE(test::snapshot(*signup), before) << "the ring shows";
        const int opened = eventsNamed("mcp_key_signup_opened");
        QTest::keyClick(signup, Qt::Key_Space);
        EXPECT_EQ(eventsNamed("mcp_key_signup_opened"), opened + 1);
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(StagePickersViewTest, MCPInstallsTheOAuthServerAndExplainsTheKeylessOne) {
    host(new MCPPicker(context("mcp-workteams")));
    in<CheckRow>("mcp-slack")->click();
    settle();
    in<CheckRow>("mcp-notion")->click();
    settle();
    ASSERT_TRUE(in<CrayonButton>("add-mcp")->isEnabled());
    in<CrayonButton>("add-mcp")->click();
    const auto& pending = model().pendingInstall.get();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->id, "mcp-workteams");
    EXPECT_EQ(pending->title, "Add connectors");
    ASSERT_EQ(pending->remediations.size(), 1u);
    EXPECT_EQ(pending->remediations[0].id(), "mcp:notion");
    EXPECT_EQ(pending->notices,
              std::vector<std::string>{"Slack wasn't added because it needs an API key. Get a "
                                       "free key at api.slack.com/apps, then open this app again "
                                       "to add it."});
}

TEST_F(StagePickersViewTest, MCPTypedKeyIsNeverRecorded) {
    host(new MCPPicker(context("mcp-workteams")));
    in<CheckRow>("mcp-slack")->click();
    settle();
    QTest::keyClicks(in<QLineEdit>("mcp-key-slack"), "xoxb-secret-key");
    in<FeldrakeLink>("mcp-signup-slack")->activate();
    in<CrayonButton>("add-mcp")->click();
    ASSERT_TRUE(model().pendingInstall.get());
    for (const auto& event : telemetry.events())
        for (const auto& [key, value] : event.data)
            EXPECT_EQ(value.toJSON().dump().find("xoxb-secret-key"), std::string::npos)
                << event.name << " " << key;
}

TEST_F(StagePickersViewTest, MCPConfiguredServerIsAlreadyAddedWithoutKeyOrDisclosure) {
    services.fs->addFile("/Users/tester/.claude.json", R"({"mcpServers":{"slack":{"url":"x"}}})");
    screen().selections().selectedMCP = {"slack"};
    host(new MCPPicker(context("mcp-workteams")));
    EXPECT_EQ(in<CheckRow>("mcp-slack")->state(), CheckRow::State::unavailable);
    EXPECT_FALSE(shown("mcp-key-slack"));
    EXPECT_FALSE(in<CrayonButton>("add-mcp")->isEnabled());
}

// ---- Git with GitHub ------------------------------------------------------------------------

SetupProbeBundle nothingInstalled() {
    return {};
}

TEST_F(StagePickersViewTest, GitQueuesEverythingMissingWithTrimmedNames) {
    host(new GitPanel(context("git", nothingInstalled())));
    auto* name = in<QLineEdit>("git-name");
    auto* email = in<QLineEdit>("git-email");
    ASSERT_TRUE(name && email && in("git-fields-caption"));
    EXPECT_LE(in("git-fields-caption")->maximumWidth(), 360);
    EXPECT_FALSE(in<CrayonButton>("setup-git")->isEnabled());
    QTest::keyClicks(name, "   ");
    QTest::keyClicks(email, "ada@example.com");
    EXPECT_FALSE(in<CrayonButton>("setup-git")->isEnabled()) << "a name of spaces";
    name->clear();
    QTest::keyClicks(name, " \tAda Lovelace ");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(model().pendingInstall.get()) << "Return does nothing";
    ASSERT_TRUE(in<CrayonButton>("setup-git")->isEnabled());
    in<CrayonButton>("setup-git")->click();
    EXPECT_EQ(model().pendingInstall.get(),
              (SetupFlowModel::PendingInstall{
                  "git",
                  "Set up Git with GitHub",
                  {SetupRemediation::installGh(),
                   SetupRemediation::configureGit("Ada Lovelace", "ada@example.com"),
                   SetupRemediation::githubAuth()},
                  false,
                  {}}));
}

TEST_F(StagePickersViewTest, GitRefusesALineFeedAndSaysWhy) {
    host(new GitPanel(context("git", nothingInstalled())));
    in<QLineEdit>("git-name")->setText("Ada\nmalicious");
    QTest::keyClicks(in<QLineEdit>("git-email"), "ada@example.com");
    EXPECT_FALSE(in<CrayonButton>("setup-git")->isEnabled());
    EXPECT_TRUE(shown("git-fields-problem"));
    in<QLineEdit>("git-name")->setText("Ada");
    EXPECT_TRUE(in<CrayonButton>("setup-git")->isEnabled());
    EXPECT_FALSE(shown("git-fields-problem"));
}

TEST_F(StagePickersViewTest, GitAllSetQueuesAnEmptyInstall) {
    SetupProbeBundle probes;
    probes.gitIdentitySet = probes.ghPresent = probes.ghAuthed = true;
    host(new GitPanel(context("git", probes)));
    EXPECT_FALSE(in("git-name"));
    EXPECT_EQ(in<ThemedText>("git-identity-set")->text(),
              "Your Git name and email are already set. Sign in to GitHub to finish.");
    in<CrayonButton>("setup-git")->click();
    ASSERT_TRUE(model().pendingInstall.get());
    EXPECT_TRUE(model().pendingInstall.get()->remediations.empty());
    EXPECT_EQ(model().pendingInstall.get()->id, "git");
}

// ---- inside the real stage screen, for a test edition with the four picker stages -----------

class PickerStagesTest : public test::WorkflowScreenTest {
protected:
    using Kind = SpineRenderPolicy::SpecialStageKind;
    using Step = SetupFlowModel::Step;

    void enter(const std::string& first, SetupProbeBundle probes = {}) {
        ProductConfig config;
        config.spineCopy = std::make_shared<const ClaudeSpineCopyProvider>(); // with footers
        config.spinePolicy.specialStages = {
            {"user-package", Kind::userPackageInstall("Install", "e.g. ripgrep", "One at a time.",
                                                      "user-package-install")},
            {"skills", Kind::skillsMultiselect()},
            {"mcp-workteams", Kind::mcpMultiselect()},
            {"git", Kind::gitActions()}};
        edition.emplace(std::move(config));
        enterRun(test::workflowOf({{"user-package"}, {"skills"}, {"mcp-workteams"}, {"git"}}),
                 test::profileWithHomebrew(), std::move(probes), Step::stage(first));
        QApplication::setActiveWindow(&screen());
        settle();
    }
    // The stage page's widget of that name (the page may have been drawn anew).
    template <class T = QWidget> T* current(const char* name) {
        return screen().page()->findChild<T*>(QString::fromLatin1(name));
    }

    std::optional<test::ScopedEdition> edition;
};

TEST_F(PickerStagesTest, EveryPickerStageShowsItsPicker) {
    enter("user-package");
    EXPECT_TRUE(current("user-package-field"));
    for (const auto& [stage, name] : std::vector<std::pair<std::string, const char*>>{
             {"skills", "add-skills"}, {"mcp-workteams", "add-mcp"}, {"git", "setup-git"}}) {
        show(Step::stage(stage));
        EXPECT_TRUE(current(name)) << stage;
        EXPECT_TRUE(current("stage-skip")) << stage;
    }
}

TEST_F(PickerStagesTest, EachPickerIsDrawnInBothLooks) {
    enter("user-package");
    QDir().mkpath(QRVN_SCREENSHOT_DIR);
    for (const char* stage : {"user-package", "skills", "mcp-workteams", "git"}) {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Appearance::shared().setScheme(scheme);
            show(Step::stage(stage));
            const QString look = scheme == ColorScheme::dark ? "dark" : "light";
            EXPECT_TRUE(screen().grab().save(QString(QRVN_SCREENSHOT_DIR) + "/picker-" + stage +
                                             "-" + look + ".png"));
        }
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

// Every stage kind places its actions alike: right after the content while the page fits the
// window, pinned in the strip under the page once the page is taller than the window, so they
// neither jump from stage to stage nor sit far below a short list. In both looks.
TEST_F(PickerStagesTest, EveryStageKindPinsItsActionsOnlyWhenThePageOverflows) {
    using Choice = SpineRenderPolicy::CaskChoice;
    ProductConfig config;
    config.spineCopy = std::make_shared<const ClaudeSpineCopyProvider>();
    const auto row = [](const std::string& label, const std::string& id) {
        Choice choice;
        choice.label = label;
        choice.remediationID = id;
        choice.accessibilityID = "install-" + id;
        return choice;
    };
    const std::vector<Choice> rows{row("Zed", "zed"), row("Cursor", "cursor")};
    config.spinePolicy.specialStages = {
        {"user-package", Kind::userPackageInstall("Install", "e.g. ripgrep", "One at a time.",
                                                  "user-package-install")},
        {"skills", Kind::skillsMultiselect()},
        {"mcp-workteams", Kind::mcpMultiselect()},
        {"git", Kind::gitActions()},
        {"catalogue", Kind::caskMultiselect("Install selected", "install-catalogue", rows, false)},
        {"languages", Kind::languagesMultiselect()},
        {"editors", Kind::groupedInstall("Install editors", "editors-all", "install-editors")}};
    edition.emplace(std::move(config));
    const std::vector<std::string> stages{"catalogue", "languages",     "skills", "mcp-workteams",
                                          "user-package", "git", "editors"};
    std::vector<test::StageSpec> specs;
    for (const auto& stage : stages)
        specs.push_back({stage});
    enterRun(test::workflowOf(specs), test::profileWithHomebrew(), {}, Step::stage(stages[0]));

    const struct {
        const char* name;
        int height;
        bool pinned;
    } fits[] = {{"short", 1600, false}, {"long", 320, true}};
    for (const auto& stage : stages) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Appearance::shared().setScheme(scheme);
            for (const auto& fit : fits) {
                const std::string look = scheme == ColorScheme::dark ? "dark" : "light";
                SCOPED_TRACE(stage + " " + fit.name + " " + look);
                screen().resize(1000, fit.height);
                show(Step::stage(stage));
                settle();
                auto* scaffold = screen().page()->findChild<ScreenScaffold*>();
                auto* actions = current("stage-actions");
                ASSERT_TRUE(scaffold && actions);
                EXPECT_TRUE(actions->isVisible());
                EXPECT_EQ(scaffold->actionsPinned(), fit.pinned);
                auto* strip = scaffold->pinnedActionsStrip();
                ASSERT_TRUE(strip);
                if (fit.pinned) {
                    EXPECT_TRUE(strip->isVisible() && strip->isAncestorOf(actions));
                    const QRect inWindow(actions->mapTo(&screen(), QPoint(0, 0)), actions->size());
                    EXPECT_TRUE(screen().rect().contains(inWindow)) << "the actions in view";
                    EXPECT_GT(scaffold->scrollArea()->verticalScrollBar()->maximum(), 0);
                } else {
                    EXPECT_FALSE(strip->isVisible());
                    auto* body = current("stage-body");
                    ASSERT_TRUE(body);
                    const int contentEnd = body->mapTo(scaffold, QPoint(0, body->height())).y();
                    EXPECT_EQ(actions->mapTo(scaffold, QPoint(0, 0)).y() - contentEnd,
                              ScreenScaffold::kItemSpacing)
                        << "right after the content";
                }
                test::saveScreenshot(screen(), QString::fromStdString("pinned-" + stage + "-" +
                                                                      fit.name + "-" + look));
            }
        }
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(PickerStagesTest, NoTextOrButtonOfAPickerIsCut) {
    SetupProbeBundle developer; // Git's identity is set: one line above the buttons
    developer.gitIdentitySet = true;
    developer.ghPresent = true;
    enter("user-package", developer);
    screen().resize(1000, 720);
    for (const char* stage : {"user-package", "skills", "mcp-workteams", "git"}) {
        show(Step::stage(stage));
        settle();
        auto* body = current("stage-body");
        ASSERT_TRUE(body) << stage;
        // The body and the stage's actions (after it, or pinned under the page).
        std::vector<std::pair<QWidget*, QWidget*>> widgets;
        for (QWidget* part : {body, current("stage-actions")})
            if (part)
                for (QWidget* widget : part->findChildren<QWidget*>())
                    widgets.emplace_back(widget, part);
        int checked = 0;
        for (const auto& [widget, part] : widgets) {
            if (!widget->isVisible())
                continue;
            int needed = 0;
            if (auto* text = qobject_cast<ThemedText*>(widget))
                needed = text->heightForWidth(text->width());
            else if (qobject_cast<CrayonButton*>(widget) || qobject_cast<QLineEdit*>(widget))
                needed = widget->sizeHint().height();
            else
                continue;
            ++checked;
            const std::string what = std::string(stage) + " " + widget->objectName().toStdString() +
                                     " " + widget->metaObject()->className();
            EXPECT_GE(widget->height(), needed) << what;
            // Inside every box around it, up to the stage's body (or its actions).
            for (QWidget* box = widget->parentWidget(); box; box = box->parentWidget()) {
                const QRect placed(widget->mapTo(box, QPoint(0, 0)), widget->size());
                EXPECT_TRUE(box->rect().contains(placed))
                    << what << " in " << box->metaObject()->className();
                if (box == part)
                    break;
            }
        }
        EXPECT_GT(checked, 3) << stage;
    }
    auto* footer = current<ThemedText>("stage-footer");
    ASSERT_TRUE(footer) << "the Git stage's footer";
    EXPECT_GT(footer->height(), footer->fontMetrics().height()) << "it wraps";
}

TEST_F(PickerStagesTest, TextFieldsShowTheirPromptWholeInTheAppearancesColours) {
    enter("user-package");
    show(Step::stage("user-package"));
    settle();
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setScheme(scheme);
        auto* field = current<QLineEdit>("user-package-field");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->width(), 360);
        const QMargins text = field->textMargins();
        EXPECT_LT(field->fontMetrics().horizontalAdvance(field->placeholderText()),
                  field->width() - text.left() - text.right() - 8)
            << "the prompt shows whole";
        const QImage shot = field->grab().toImage(); // drawn on the card, in the ink
        EXPECT_EQ(QColor(shot.pixel(field->width() - 12, field->height() / 2)).rgb(),
                  tokenAt(QRVNTheme::card, scheme).rgb());
        EXPECT_EQ(field->palette().color(QPalette::Text), tokenAt(QRVNTheme::ink, scheme));
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(PickerStagesTest, TypedPackageSurvivesARedrawAndAResultEmptiesTheField) {
    enter("user-package");
    auto* field = current<QLineEdit>("user-package-field");
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, "ripgrap");
    field->setCursorPosition(4);

    SetupProbeBundle reprobed;
    reprobed.ghPresent = true;
    model().probes.set(reprobed); // the stage screen is drawn anew
    settle();
    auto* again = current<QLineEdit>("user-package-field");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), "ripgrap");
    EXPECT_EQ(again->cursorPosition(), 4);
    EXPECT_TRUE(again->hasFocus());

    again->setText("ripgrep");
    QTest::keyClick(again, Qt::Key_Return);
    ASSERT_TRUE(model().pendingInstall.get());
    EXPECT_EQ(model().pendingInstall.get()->title, "Install ripgrep");
    screen().dismissSheet();
    model().userPackageResults.set({{"id-1", "ripgrep", true}});
    settle();
    auto* next = current<QLineEdit>("user-package-field");
    ASSERT_TRUE(next);
    clock->advance(2.0); // the click guard that closing the sheet raised goes down
    settle();
    EXPECT_TRUE(next->text().isEmpty());
    EXPECT_TRUE(current("user-package-result-ripgrep"));
    EXPECT_TRUE(current("user-package-done"));
    EXPECT_FALSE(current("stage-skip"));
}

TEST_F(PickerStagesTest, AfterTheInstallPanelClosesTheEmptiedFieldHasTheFocusAgain) {
    stepRunHook = [](StepRunEnvironment& run) { run.services.isFixtureMode = true; };
    enter("user-package");
    struct Case {
        const char* name;
        std::optional<std::int32_t> exitCode; // none: the panel's Cancel
        QString textAfter;                    // a result line empties the field
    };
    for (const Case& c : {Case{"installed", 0, ""}, Case{"failed", 1, ""},
                          Case{"cancelled", std::nullopt, "ripgrep"}}) {
        auto* field = current<QLineEdit>("user-package-field");
        ASSERT_TRUE(field) << c.name;
        field->setFocus();
        field->setText("ripgrep");
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        ASSERT_TRUE(screen().sheet()) << c.name;
        EXPECT_FALSE(current<QLineEdit>("user-package-field")->hasFocus()) << c.name;

        if (c.exitCode) {
            heldStreams.back().send(SetupRemediationRunner::Event::completed(*c.exitCode));
            heldStreams.back().finish();
            ASSERT_TRUE(pumpUntil([&] {
                auto* done = button("setup-action-continue");
                return done && done->isVisible();
            })) << c.name;
            button("setup-action-continue")->click();
        } else {
            button("setup-action-cancel")->click();
        }
        settle();
        ASSERT_FALSE(screen().sheet()) << c.name;
        ASSERT_TRUE(model().clicksGuarded.get()) << c.name;
        clock->advance(2.0); // the click guard that closing the panel raised goes down
        settle();
        auto* after = current<QLineEdit>("user-package-field");
        ASSERT_TRUE(after) << c.name;
        EXPECT_TRUE(after->hasFocus()) << c.name;
        EXPECT_EQ(after->text(), c.textAfter) << c.name;
    }
    EXPECT_TRUE(current("user-package-result-ripgrep"));
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
