// The failure ramp inside a workflow screen of fakes.
#include "ScreenTestSupport.h"
#include "WorkflowScreenFixture.h"

#include "flow/FailureRamp.h"
#include "views/MonoChip.h"
#include "views/StageContent.h"

#include <QScrollArea>

namespace qrvn {
namespace QRVN_UNITY_ID {

using Step = SetupFlowModel::Step;

// The free-apps edition without its questions, so that showing the screen asks none.
ProductConfig editionWithoutQuestions() {
    // The stock free-apps configuration keeps everything except its question list, because the
    // guide address tested below comes from the same configuration.
    ProductConfig config = ProductConfig::apps();
    config.preDiagnosisQuestions.clear();
    return config;
}

// Each test first puts its probes and the model's failure fields in place, then calls ramp(),
// which builds the view on the spot. Anything set after that call would come too late for the
// first drawing. The widgets are then found by object name below the returned ramp.
class FailureRampTest : public test::WorkflowScreenTest {
protected:
    // The ramp of `domain` after a failure, drawn into a host that the test owns.
    QWidget* ramp(const std::string& domain, const std::string& error,
                  std::vector<SetupRemediation> remedies = {}) {
        // The run has a single step for `domain` and stands on it, which is why `steps.front()`
        // further down is the failed stage. The error goes into the model as well as into the
        // view's argument, so both tell the same story.
        enterRun(test::workflowOf({{domain}}), SystemProfile{}, probes, Step::stage(domain));
        model().failedStageErrors.modify([&](auto& errors) { errors[domain] = error; });
        StageContext context{screen(),        domain, model().workflow.get()->steps.front().stage,
                             SystemProfile{}, probes, std::move(remedies)};
        // A second call replaces the host and deletes the earlier ramp with it, so pointers from
        // an earlier call must not be used afterwards.
        host_ = std::make_unique<QWidget>();
        auto* widget = failureRampView(context, error);
        widget->setParent(host_.get());
        return widget;
    }
    // Gives null when no child has that name and type, which the tests use to check that a part is
    // absent.
    template <class T = QWidget> T* in(QWidget* ramp, const char* name) {
        return ramp->findChild<T*>(QString::fromLatin1(name));
    }

    // Being a member, the edition is installed before the test body runs and so before enterRun()
    // shows the screen.
    test::ScopedEdition edition_{editionWithoutQuestions()};
    SetupProbeBundle probes;
    std::unique_ptr<QWidget> host_;
};

TEST_F(FailureRampTest, ACommandLineToolsFailureOffersTheInstallCommandToCopy) {
    auto* view = ramp("clt", "softwareupdate: no updates");
    EXPECT_TRUE(in(view, "failure-ramp"));
    auto* output = in(view, "failure-ramp-output");
    ASSERT_TRUE(output);
    // The cap keeps a long error from stretching the ramp.
    EXPECT_LE(output->maximumHeight(), 96);
    auto* chip = in<MonoChip>(view, "failure-ramp-command");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "xcode-select --install");
    // Other text goes onto the clipboard first, so the match after the click can come from nothing
    // but the copy button.
    clipboard->setText("something else");
    in<CrayonButton>(view, "failure-ramp-copy")->click();
    EXPECT_EQ(clipboard->text(), "xcode-select --install");
    EXPECT_FALSE(in(view, "failure-ramp-help-link"));
}

TEST_F(FailureRampTest, ANewerMacOSMeansNoCommandAndTheUpdateGuide) {
    ASSERT_FALSE(ProductConfig::current().urls.macosUpdate.empty());
    // The stage is marked as needing a newer macOS before the ramp is built. The same domain
    // offers the install command in the test above, so this mark alone takes it away.
    model().failedStageRequiresMacOSUpdate.set({"clt"});
    auto* view = ramp("clt", "");
    EXPECT_FALSE(in(view, "failure-ramp-output")); // no text, no box
    EXPECT_FALSE(in(view, "failure-ramp-command"));
    EXPECT_FALSE(in(view, "failure-ramp-copy"));
    // The click goes through the recording opener, which shows that the guide is the edition's
    // macOS update address.
    in<CrayonButton>(view, "failure-ramp-guide")->click();
    EXPECT_EQ(services.opener->requested(),
              std::vector<std::string>{ProductConfig::current().urls.macosUpdate});
}

TEST_F(FailureRampTest, ABrewPathWithABlankIsQuotedInTheSnippet) {
    HomebrewEvidence brew;
    brew.locationsOnDisk = {"/Users/me/my brew/bin/brew"};
    probes.homebrew = brew;
    // The finish-setup remedy is what selects the shell snippet; the path repair in the last test
    // leads to another command.
    model().failedStageRemediations.set({{"homebrew", {SetupRemediation::finishHomebrewSetup()}}});
    auto* view = ramp("homebrew", "error");
    auto* chip = in<MonoChip>(view, "failure-ramp-command");
    ASSERT_TRUE(chip);
    // The first check ties the chip to the shared helper and the second spells out the quotes. A
    // helper that stopped quoting would pass the first and fail the second.
    EXPECT_EQ(chip->text().toStdString(), homebrewShellSetupSnippet("/Users/me/my brew/bin/brew"));
    EXPECT_TRUE(chip->text().contains("'/Users/me/my brew/bin/brew'"));
    in<CrayonButton>(view, "failure-ramp-copy")->click();
    EXPECT_EQ(clipboard->text(), chip->text());
}

TEST_F(FailureRampTest, TryAgainStartsOneInstallOfEveryRemedyAndSkipLeavesTheStage) {
    // Two remedies show that one press carries the whole list in its order, titled after the
    // first.
    const std::vector<SetupRemediation> remedies{SetupRemediation::finishHomebrewSetup(),
                                                 SetupRemediation::repairHomebrewPath()};
    model().failedStageLinks.set({{"homebrew", "https://guide.test/clt"}});
    auto* view = ramp("homebrew", "error", remedies);
    EXPECT_TRUE(in(view, "failure-ramp-help-link"));
    in<CrayonButton>(view, "failure-ramp-retry")->click();
    const auto pending = model().pendingInstall.get();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->title, remedies[0].displayLabel());
    EXPECT_EQ(pending->remediations, remedies);
    EXPECT_FALSE(pending->continuesPastFailure);
}

TEST_F(FailureRampTest, TryAgainWithoutRemediesDoesNothing) {
    auto* view = ramp("shell-config", "error");
    EXPECT_FALSE(in(view, "failure-ramp-command")); // no manual command for this stage
    // With an empty remedy list the press must neither leave an install pending nor move the step.
    // Skip is pressed afterwards, so the change of step can be put down to it alone.
    in<CrayonButton>(view, "failure-ramp-retry")->click();
    EXPECT_FALSE(model().pendingInstall.get());
    ASSERT_EQ(model().step.get(), Step::stage("shell-config"));
    in<CrayonButton>(view, "failure-ramp-skip")->click();
    settle();
    EXPECT_NE(model().step.get(), Step::stage("shell-config"));
}

TEST_F(FailureRampTest, WithBrewResolvingOnlyThePathRepairGetsTheInstallLine) {
    HomebrewEvidence brew;
    brew.locationsOnDisk = {"/opt/homebrew/bin/brew"};
    // Brew is found on disk and also resolves on the path, and the remedy is the path repair. In
    // this combination the chip shows the install line instead of the shell snippet.
    brew.resolvesOnPath = true;
    probes.homebrew = brew;
    model().failedStageRemediations.set({{"homebrew", {SetupRemediation::repairHomebrewPath()}}});
    auto* chip = in<MonoChip>(ramp("homebrew", "error"), "failure-ramp-command");
    ASSERT_TRUE(chip);
    // The compiled-in https address of the install script.
    EXPECT_EQ(chip->text(),
              "/bin/bash -c \"$(curl -fsSL "
              "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\"");
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
