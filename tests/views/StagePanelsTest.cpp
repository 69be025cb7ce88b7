// The panels a stage shows in place of its content: damaged Command Line Tools, the
// administrator refusal and the Xcode licence. Each is built over a workflow screen on fakes.

#include "flow/PreStageScreens.h"
#include "views/CrayonButton.h"
#include "views/ScreenTestSupport.h"
#include "views/ScreenshotSupport.h"
#include "views/StageContent.h"
#include "views/ThemedText.h"
#include "views/WorkflowScreenFixture.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;

ProductConfig editionWithoutQuestions() {
    ProductConfig config = ProductConfig::current();
    config.preDiagnosisQuestions.clear(); // the run starts without asking
    return config;
}

class StagePanelsTest : public test::WorkflowScreenTest {
protected:
    test::ScopedEdition edition{editionWithoutQuestions()};

    // The panel of `make` for `domain`, on screen in a host of its own.
    template <class Make>
    QWidget* panel(const std::string& domain, std::vector<SetupRemediation> remedies, Make make) {
        if (!model().workflow.get())
            enterRun(test::workflowOf({{"clt"}, {"xcode-license"}, {"homebrew"}, {"git"}}),
                     SystemProfile{}, {}, Step::stage(domain));
        std::shared_ptr<const SetupStage> stage;
        for (const auto& step : model().workflow.get()->steps)
            if (step.stage->domainID() == domain)
                stage = step.stage;
        StageContext context{screen(), domain, stage, SystemProfile{}, {}, std::move(remedies)};
        host_ = std::make_unique<QWidget>();
        QWidget* made = make(context);
        made->setParent(host_.get());
        host_->resize(700, 500);
        host_->show();
        settle();
        return made;
    }
    CrayonButton* in(QWidget* panel, const char* name) {
        return panel->findChild<CrayonButton*>(QString::fromLatin1(name));
    }
    void click(QWidget* panel, const char* name) {
        auto* target = in(panel, name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }

private:
    std::unique_ptr<QWidget> host_;
};

QWidget* damaged(const StageContext& context) {
    return damagedToolsPanel(context);
}
QWidget* refused(const StageContext& context) {
    return adminRefusalNotice(context);
}

// ---- damaged Command Line Tools ---------------------------------------------------------------

TEST_F(StagePanelsTest, CopyPutsExactlyTheCommandOnTheClipboardAfterReportingIt) {
    auto* shown = panel("clt", {}, damaged);
    click(shown, "clt-damaged-copy-command");
    EXPECT_EQ(clipboard->texts, QStringList{"sudo rm -rf /Library/Developer/CommandLineTools"});
    EXPECT_EQ(telemetry.only("clt_damaged_action").at("action"), JSONValue::string("copy_command"));
    EXPECT_TRUE(services.workspace->requests().empty()) << "nothing is run or opened";
}

TEST_F(StagePanelsTest, ShowInFinderRevealsTheToolsFolder) {
    auto* shown = panel("clt", {}, damaged);
    click(shown, "clt-damaged-show-in-finder");
    EXPECT_EQ(services.workspace->requests(),
              std::vector<std::string>{"open -R /Library/Developer/CommandLineTools"});
    EXPECT_EQ(telemetry.only("clt_damaged_action").at("action"),
              JSONValue::string("show_in_finder"));
    EXPECT_TRUE(clipboard->texts.isEmpty());
}

TEST_F(StagePanelsTest, TheStillThereNoticeOnlyAfterACheckFoundTheToolsDamaged) {
    model().damagedToolsSurvivedReinstall.set(true);
    auto* first = panel("clt", {}, damaged);
    EXPECT_EQ(first->findChild<ThemedText*>("clt-damaged-still-there"), nullptr);
    auto* chip = first->findChild<QWidget*>("clt-damaged-command");
    ASSERT_NE(chip, nullptr);

    int probes = 0;
    model().reprobeProfileNow = [&probes] {
        ++probes;
        return std::optional<SystemProfile>();
    };
    click(first, "clt-damaged-check-again");
    EXPECT_EQ(probes, 1) << "Check again probes the Mac again";

    model().damagedToolsStillPresent.set(true); // what the check found
    auto* again = panel("clt", {}, damaged);
    auto* still = again->findChild<ThemedText*>("clt-damaged-still-there");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->text(), "The folder is still there. Run the command, then click Check again.");
}

TEST_F(StagePanelsTest, SkipLeavesTheDamagedToolsBehind) {
    model().damagedToolsSurvivedReinstall.set(true);
    model().damagedToolsStillPresent.set(true);
    auto* shown = panel("clt", {}, damaged);
    EXPECT_EQ(in(shown, "stage-skip")->style(), CrayonButton::Style::tertiary);
    click(shown, "stage-skip");
    EXPECT_FALSE(model().damagedToolsStillPresent.get());
    EXPECT_FALSE(model().damagedToolsSurvivedReinstall.get());
    EXPECT_EQ(telemetry.only("clt_damaged_action").at("action"), JSONValue::string("skipped"));
    EXPECT_NE(model().step.get(), Step::stage("clt"));
}

// ---- administrator refusal --------------------------------------------------------------------

TEST_F(StagePanelsTest, ARefusedStageShowsWhatItWouldHaveDoneDisabledBesideSkip) {
    const auto reinstall = SetupRemediation::reinstallCommandLineTools();
    const struct {
        const char* name;
        std::string domain;
        std::vector<SetupRemediation> remedies;
        std::optional<std::string> action;
    } cases[] = {
        {"licence", "xcode-license", {}, "Agree and continue"},
        {"first remedy",
         "clt",
         {reinstall, SetupRemediation::acceptXcodeLicense()},
         reinstall.displayLabel()},
        {"no remedies", "homebrew", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto* shown = panel(c.domain, c.remedies, refused);
        auto* warning = shown->findChild<ThemedText*>("admin-refused-warning");
        ASSERT_NE(warning, nullptr) << c.name;
        EXPECT_EQ(warning->text().toStdString(), PreStageScreens::adminRefusedText);
        auto* action = in(shown, "admin-refused-action");
        EXPECT_EQ(action != nullptr, c.action.has_value()) << c.name;
        if (action && c.action) {
            EXPECT_EQ(action->title().toStdString(), *c.action) << c.name;
            EXPECT_FALSE(action->isEnabled()) << c.name;
        }
        ASSERT_NE(in(shown, "stage-skip"), nullptr) << c.name;
        EXPECT_TRUE(in(shown, "stage-skip")->isEnabled()) << c.name;
    }
}

TEST_F(StagePanelsTest, TheRefusedStagesSkipSkipsThatStage) {
    auto* shown = panel("xcode-license", {}, refused);
    model().step.set(Step::stage("xcode-license"));
    settle();
    click(shown, "stage-skip");
    EXPECT_NE(model().step.get(), Step::stage("xcode-license"));
    EXPECT_FALSE(model().pendingInstall.get());
}

// ---- the Xcode licence ------------------------------------------------------------------------

TEST_F(StagePanelsTest, TheLicenceTextInOrderInABoxAtMost260High) {
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back("Licence line " + std::to_string(i));
    auto* shown = panel("xcode-license", {}, [&](const StageContext& context) {
        return xcodeLicensePanel(context, lines);
    });
    auto* box = shown->findChild<QWidget*>("xcode-license-text");
    ASSERT_NE(box, nullptr);
    EXPECT_LE(box->height(), 260);
    EXPECT_LE(box->maximumHeight(), 260);
    const auto labels = box->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 60);
    EXPECT_EQ(labels.front()->text(), "Licence line 0");
    EXPECT_EQ(labels.back()->text(), "Licence line 59");
}

TEST_F(StagePanelsTest, TheLicenceBoxFillsThePanelsWidthAndItsTintShowsBehindTheLines) {
    auto* shown = panel("xcode-license", {}, [](const StageContext& context) {
        return xcodeLicensePanel(context, std::vector<std::string>{"Short line", "Another"});
    });
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shown);
    host.resize(700, 400);
    host.show();
    settle();
    auto* box = shown->findChild<QWidget*>("xcode-license-text");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), shown->width());
    EXPECT_EQ(shown->width(), 700);

    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto* first = box->findChild<QLabel*>("xcode-license-line-0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width(), first->parentWidget()->width()) << "a line wraps at the box's width";
    const QPoint padding(box->width() / 2, 5); // inside the outline, above the lines
    const QPoint besideText(box->width() - 40, first->mapTo(box, first->rect().center()).y());
    EXPECT_EQ(image.pixelColor(besideText), image.pixelColor(padding))
        << "the lines are drawn on the box's tint";
}

// The box is as tall as its lines (a short licence leaves no empty band under them) up to 260,
// where the rest scrolls; in both looks.
TEST_F(StagePanelsTest, TheLicenceBoxFitsItsLinesUpTo260) {
    for (const int count : {3, 60}) {
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const std::string look = scheme == ColorScheme::dark ? "dark" : "light";
            SCOPED_TRACE(std::to_string(count) + " lines, " + look);
            Appearance::shared().setScheme(scheme);
            std::vector<std::string> lines;
            for (int i = 0; i < count; ++i)
                lines.push_back("Licence line " + std::to_string(i) + " of the agreement.");
            auto* shown = panel("xcode-license", {}, [&](const StageContext& context) {
                return xcodeLicensePanel(context, lines);
            });
            QWidget host;
            auto* layout = new QVBoxLayout(&host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(shown, 0, Qt::AlignTop);
            host.resize(700, 900);
            host.show();
            settle();
            auto* box = shown->findChild<QWidget*>("xcode-license-text");
            auto* first = box->findChild<QLabel*>("xcode-license-line-0");
            auto* last = box->findChild<QLabel*>(QStringLiteral("xcode-license-line-%1").arg(count - 1));
            ASSERT_TRUE(box && first && last);
            const int text = last->geometry().bottom() + 1 - first->geometry().top();
            if (count == 3)
                EXPECT_NEAR(box->height(), text + 2 * 9, 2) << "the box fits its lines";
            else
                EXPECT_EQ(box->height(), 260) << "the rest scrolls";
            test::saveScreenshot(host, QString::fromStdString("licence-" + std::to_string(count) +
                                                              "-lines-" + look));
        }
    }
    Appearance::shared().setScheme(ColorScheme::light);
}

TEST_F(StagePanelsTest, MissingLicenceTextHidesTheBoxAndAgreeStillStartsTheAcceptance) {
    for (const auto& lines :
         {std::optional<std::vector<std::string>>(), std::optional(std::vector<std::string>{})}) {
        model().pendingInstall.set(std::nullopt);
        auto* shown = panel("xcode-license", {}, [&](const StageContext& context) {
            return xcodeLicensePanel(context, lines);
        });
        EXPECT_EQ(shown->findChild<QWidget*>("xcode-license-text"), nullptr);
        ASSERT_NE(in(shown, "stage-skip"), nullptr);
        click(shown, "xcode-license-agree");
        EXPECT_EQ(model().pendingInstall.get(), PreStageScreens::licenseAcceptanceInstall());
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
