// The login-shell notice: who sees it, what it reports, and where the switch, keep-bash and
// continue lead.

#include "flow/StartRun.h"

#include <gtest/gtest.h>

namespace qrvn {
namespace QRVN_UNITY_ID {

using test::StartRun;
using Step = SetupFlowModel::Step;
using Outcome = SetupActionProgressView::Outcome;
using Detail = SetupActionProgressView::FailureDetail;

// Places a model at the login-shell check with a chosen account and follows it until it leaves the
// notice. `checkLoginShell` comes first in these runs: it either shows the notice and reports it,
// or goes on to the first stage. From the notice, continuing, keeping bash or a finished switch
// sends an action event and may record a choice in the process-wide state. That recorded choice
// outlives the model, and a later model in the same process reads it and skips the notice. The
// profiles built here decide which of these ways is open.
SystemProfile shellProfile(Shell shell, std::optional<std::string> path, bool admin) {
    SystemProfile profile;
    profile.shell = std::move(shell);
    profile.loginShellPath = std::move(path);
    profile.isAdministrator = admin;
    return profile;
}

// Sees the notice and may also switch, so the tests of the switch start from this account.
const SystemProfile kHomebrewBashAdmin = shellProfile(Shell::bash(), "/usr/local/bin/bash", true);

// The facts of a failed switch with this reason (and refusal).
Detail failedFor(std::string reason, std::optional<AdministratorRefusal> refusal = std::nullopt) {
    Detail detail;
    detail.reason = std::move(reason);
    detail.administratorRefusal = refusal;
    return detail;
}

JSONValue text(const char* value) {
    return JSONValue::string(value);
}

// A model whose run stands at the login-shell check: `profile`, a one-stage workflow, and the
// live checks of a started run over the in-memory home folder.
struct NoticeRun : StartRun {
    // Without `shared` the run keeps the model its base made. With it, the model is made anew over
    // that state, so two runs can stand for two models in one process.
    explicit NoticeRun(std::optional<SystemProfile> profile, ProcessWideState* shared = nullptr)
        : StartRun() {
        // Has to come before the lines below, which set up the model: whatever was set on the old
        // one would be lost with it.
        if (shared)
            model = SetupFlowModel::create(ProductConfig{}, {.dispatcher = dispatcher,
                                                             .clock = clock,
                                                             .processWide = shared,
                                                             .runScreen = &runScreen});
        model->profile.set(std::move(profile));
        model->workflow.set(test::workflowOf({{"git"}}));
        // The hook keeps its own copy of the pointer and reads the folder when it is called, so a
        // file added after construction, but before the check, still counts.
        const auto fs = machine.fs;
        model->bashFilesNow = [fs] { return std::optional(LoginShell::readBashFiles(*fs)); };
    }
};

TEST(SetupFlowLoginShell, WhoSeesTheNoticeAndWhatItOffers) {
    const struct {
        const char* name;
        std::optional<SystemProfile> profile;
        // Three answers in one value: empty for no notice, false for bash and true for fish. Test
        // it for presence before reading it, as false still means that the notice is shown.
        std::optional<bool> kind;
        // Independent of the notice: zsh and a missing profile give true, although no notice
        // appears. It is false for the standard accounts here and for fish.
        bool canSwitch;
        bool notice;
    } cases[] = {
        {"zsh", shellProfile(Shell::zsh(), "/bin/zsh", true), std::nullopt, true, false},
        {"another shell", shellProfile(Shell::other("tcsh"), "/bin/tcsh", false), std::nullopt,
         false, false},
        {"a shell reported by another name",
         shellProfile(Shell::other("bash5"), std::nullopt, true), std::nullopt, true, false},
        {"no profile", std::nullopt, std::nullopt, true, false},
        {"bash, administrator", kHomebrewBashAdmin, false, true, true},
        {"bash, standard account", shellProfile(Shell::bash(), "/bin/bash", false), false, false,
         true},
        {"fish, administrator", shellProfile(Shell::fish(), "/opt/homebrew/bin/fish", true), true,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TelemetryRecorder telemetry;
        NoticeRun run(c.profile);
        EXPECT_EQ(run->loginShellNoticeKind(), c.kind);
        EXPECT_EQ(run->canSwitchToZsh(), c.canSwitch);
        run->checkLoginShell();
        // Without a notice the check itself moves on to the first stage, and no event is sent.
        EXPECT_EQ(run->step.get(), c.notice ? Step::loginShellNotice() : Step::stage("git"));
        EXPECT_EQ(test::eventsNamed(telemetry.events(), "login_shell_surfaced").size(),
                  c.notice ? 1u : 0u);
    }
}

TEST(SetupFlowLoginShell, HomebrewsBashWithoutSettingsIsReportedSo) {
    test::TelemetryRecorder telemetry;
    NoticeRun run(kHomebrewBashAdmin);
    run->checkLoginShell();
    // Compared as a whole map, so a property too many fails the test just as a missing one does.
    // `/usr/local/bin/bash` is reported as "homebrew", not as a path.
    EXPECT_EQ(telemetry.only("login_shell_surfaced"),
              (JSONProperties{{"shell", text("bash")},
                              {"bash_path", text("homebrew")},
                              {"bash_warning_silenced", JSONValue::boolean(false)},
                              {"has_bash_config", JSONValue::boolean(false)},
                              {"is_admin", JSONValue::boolean(true)}}));
    EXPECT_EQ(run->loginShellFiles.get(), LoginShell::BashFiles{});
    // With no settings files in the home folder there is nothing to warn about, even for an
    // account that can switch.
    EXPECT_EQ(run->bashSettingsNotice(), std::nullopt);
}

TEST(SetupFlowLoginShell, SettingsThatStayBehindAreNamedOnlyToThoseWhoCanSwitch) {
    const std::string silenced = "export BASH_SILENCE_DEPRECATION_WARNING=1\n";
    for (const bool admin : {true, false}) {
        test::TelemetryRecorder telemetry;
        NoticeRun run(shellProfile(Shell::bash(), "/bin/bash", admin));
        // This one line serves two expectations: the file counts as bash settings, and its content
        // as silencing the warning.
        run.machine.fs->addFile("/Users/tester/.bashrc", silenced);
        run->checkLoginShell();
        const auto surfaced = telemetry.only("login_shell_surfaced");
        EXPECT_EQ(surfaced.at("bash_path"), text("system"));
        EXPECT_EQ(surfaced.at("has_bash_config"), JSONValue::boolean(true));
        EXPECT_EQ(surfaced.at("bash_warning_silenced"), JSONValue::boolean(true));
        // The event is the same for both accounts. Only the message depends on the right to
        // switch, since settings stay behind only if the shell changes.
        if (admin)
            EXPECT_EQ(run->bashSettingsNotice(),
                      "Your own settings in `~/.bashrc` won't be moved to zsh. Copy any you still "
                      "need into `~/.zprofile`.");
        else
            EXPECT_EQ(run->bashSettingsNotice(), std::nullopt);
    }
}

TEST(SetupFlowLoginShell, ContinueRecordsTheAccountsChoiceAndMovesOn) {
    const struct {
        const char* name;
        SystemProfile profile;
        JSONProperties event;
        // One call, two meanings: continuing records `fish` for the fish user and
        // `standardAccount` for bash without administrator rights. The event names them apart in
        // the same way.
        LoginShellChoice recorded;
    } cases[] = {
        {"fish on an administrator account",
         shellProfile(Shell::fish(), std::nullopt, true),
         {{"shell", text("fish")}, {"action", text("continue")}},
         LoginShellChoice::fish},
        {"bash on a standard account",
         shellProfile(Shell::bash(), "/bin/bash", false),
         {{"shell", text("bash")}, {"action", text("standard_account")}},
         LoginShellChoice::standardAccount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TelemetryRecorder telemetry;
        NoticeRun run(c.profile);
        run->checkLoginShell();
        run->continueFromLoginShellNotice();
        EXPECT_EQ(telemetry.only("login_shell_action"), c.event);
        EXPECT_EQ(run.processWide.loginShellChoice.get(), c.recorded);
        EXPECT_EQ(run->step.get(), Step::stage("git"));
    }
}

TEST(SetupFlowLoginShell, TheSwitchOpensItsInstallPanel) {
    NoticeRun run(kHomebrewBashAdmin);
    run->checkLoginShell();
    run->startZshSwitch();
    const auto remedy = SetupRemediation::switchLoginShellToZsh();
    ASSERT_TRUE(run->pendingInstall.get());
    // Compared whole, so the panel must take its id and title from the remedy and carry no
    // notices.
    EXPECT_EQ(
        *run->pendingInstall.get(),
        (SetupFlowModel::PendingInstall{remedy.id(), remedy.displayLabel(), {remedy}, false, {}}));
}

TEST(SetupFlowLoginShell, HowTheSwitchEndedDecidesWhetherTheNoticeStays) {
    const struct {
        const char* name;
        Outcome outcome;
        std::optional<Detail> detail;
        JSONProperties event;
        // Empty means that nothing was decided and the notice stays. That holds for the two
        // password problems and for a switch cancelled or put off, which can all be tried again.
        // Another failure, or one without facts, is recorded as keeping bash and the flow goes on.
        // A switch put off is reported as "canceled".
        std::optional<LoginShellChoice> recorded;
    } cases[] = {
        {"switched",
         Outcome::success,
         std::nullopt,
         {{"shell", text("bash")}, {"action", text("switch_to_zsh")}, {"result", text("switched")}},
         LoginShellChoice::switched},
        {"password not accepted",
         Outcome::failure,
         failedFor("password_not_accepted"),
         {{"shell", text("bash")},
          {"action", text("switch_to_zsh")},
          {"result", text("failed")},
          {"reason", text("password_not_accepted")}},
         std::nullopt},
        {"password not entered",
         Outcome::failure,
         failedFor("password_not_entered"),
         {{"shell", text("bash")},
          {"action", text("switch_to_zsh")},
          {"result", text("failed")},
          {"reason", text("password_not_entered")}},
         std::nullopt},
        {"any other failure",
         Outcome::failure,
         failedFor("chsh_failed"),
         {{"shell", text("bash")},
          {"action", text("switch_to_zsh")},
          {"result", text("failed")},
          {"reason", text("chsh_failed")}},
         LoginShellChoice::keptBash},
        {"a failure without facts",
         Outcome::failure,
         std::nullopt,
         {{"shell", text("bash")}, {"action", text("switch_to_zsh")}, {"result", text("failed")}},
         LoginShellChoice::keptBash},
        {"canceled",
         Outcome::canceled,
         std::nullopt,
         {{"shell", text("bash")}, {"action", text("switch_to_zsh")}, {"result", text("canceled")}},
         std::nullopt},
        {"put off",
         Outcome::deferred,
         std::nullopt,
         {{"shell", text("bash")}, {"action", text("switch_to_zsh")}, {"result", text("canceled")}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TelemetryRecorder telemetry;
        NoticeRun run(kHomebrewBashAdmin);
        run->checkLoginShell();
        run->startZshSwitch();
        run->pendingInstall.set(std::nullopt); // the panel closed
        run->loginShellRunFinished(c.outcome, c.detail);
        EXPECT_EQ(telemetry.only("login_shell_action"), c.event);
        EXPECT_EQ(run.processWide.loginShellChoice.get(), c.recorded);
        // The expected step follows from the recorded choice: a choice leads to git, none leaves
        // the notice up.
        EXPECT_EQ(run->step.get(), c.recorded ? Step::stage("git") : Step::loginShellNotice());
    }
}

TEST(SetupFlowLoginShell, AfterAPasswordProblemKeepingBashIsStillPossible) {
    test::TelemetryRecorder telemetry;
    NoticeRun run(kHomebrewBashAdmin);
    run->checkLoginShell();
    // A password problem records no choice and leaves the notice up, which is what makes the next
    // call possible.
    run->loginShellRunFinished(Outcome::failure, failedFor("password_not_accepted"));
    run->keepBashAtLoginShellNotice();
    const auto actions = test::eventsNamed(telemetry.events(), "login_shell_action");
    // Stops here if an event is missing, as the next line reads the second one.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1], (JSONProperties{{"shell", text("bash")}, {"action", text("keep_bash")}}));
    EXPECT_EQ(run.processWide.loginShellChoice.get(), LoginShellChoice::keptBash);
    EXPECT_EQ(run->step.get(), Step::stage("git"));
}

TEST(SetupFlowLoginShell, ARefusalIsKeptEvenWhenTheReportComesLate) {
    test::TelemetryRecorder telemetry;
    NoticeRun run(kHomebrewBashAdmin);
    run->checkLoginShell();
    run->step.set(Step::stage("git")); // moved on meanwhile
    run->loginShellRunFinished(Outcome::failure,
                               failedFor("not_admin", AdministratorRefusal::sudoRefused));
    // The refusal is a fact about the account, so it is kept although the user has left the
    // notice. No choice is recorded for them any more, but the event is still sent.
    EXPECT_EQ(run->administratorRefusals.get(),
              std::set<AdministratorRefusal>{AdministratorRefusal::sudoRefused});
    EXPECT_EQ(run.processWide.loginShellChoice.get(), std::nullopt);
    EXPECT_EQ(test::eventsNamed(telemetry.events(), "login_shell_action").size(), 1u);
}

TEST(SetupFlowLoginShell, AfterASuccessfulSwitchALaterModelInTheProcessShowsNoNotice) {
    test::TelemetryRecorder telemetry;
    // Declared before both runs and so destroyed after them, as their models point to it.
    ProcessWideState process;
    NoticeRun first(kHomebrewBashAdmin, &process);
    first->checkLoginShell();
    first->loginShellRunFinished(Outcome::success, std::nullopt);
    EXPECT_EQ(first->step.get(), Step::stage("git"));

    // The profile still says bash, so nothing but the choice recorded by the first model can hold
    // the notice back. The event count of 1 belongs to that first model.
    NoticeRun second(kHomebrewBashAdmin, &process);
    second->checkLoginShell();
    EXPECT_EQ(second->step.get(), Step::stage("git"));
    EXPECT_EQ(test::eventsNamed(telemetry.events(), "login_shell_surfaced").size(), 1u);
}

TEST(SetupFlowLoginShell, TheHomebrewQuestionMayComeBeforeTheFirstStage) {
    NoticeRun run(kHomebrewBashAdmin);
    // Replaces the one-stage workflow with one that has a homebrew stage, which the question is
    // about.
    run->workflow.set(test::workflowOf({{"homebrew"}, {"git"}}));
    // Reads through the optional, which is filled here because the run was given a profile.
    run->profile.modify([](auto& p) { p->homebrewPrefix = "/opt/homebrew/bin/brew"; });
    // A fixed verdict in place of a real look at the index, so the result doesn't depend on the
    // machine running the test.
    run->brewIndexVerdictNow = [] { return HomebrewIndexFreshness::Verdict::stale(3 * 86'400); };
    run->checkLoginShell();
    run->continueFromLoginShellNotice();
    EXPECT_EQ(run->step.get(), Step::brewHousekeeping());
    // The question steps in between the notice and the first stage, so the model has to remember
    // where to go on once it is answered.
    EXPECT_EQ(run->brewHousekeepingResume, SetupFlowModel::BrewHousekeepingResume::firstStage);
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
