/*
 * Runs the switch of the login shell to zsh against a scripted sudo, a scripted account record and
 * a manual clock. The remedy looks up the account, starts chsh through sudo with the name it found
 * and, after status 0, rereads the record until it shows /bin/zsh or six reads have passed.
 * Another status ends the run as canceled or failed, depending on what sudo printed, with no
 * reread. A test must set the process script and the account before it starts the run; switchShell
 * then collects the events and moves the clock through the pauses.
 */
#include "PrivilegedRemedyFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace qrvn {
namespace QRVN_UNITY_ID {

// The last word is the name that shell() puts in the record. The two have to agree, because the
// remedy takes the name for chsh from there. `-A` makes sudo ask for the password through a helper
// program.
constexpr const char* kChsh = "/usr/bin/sudo -A /usr/bin/chsh -s /bin/zsh alex";
constexpr const char* kFailure = "This app couldn't switch your account to zsh, so your terminal "
                                 "still uses bash. Setup will carry on.";
constexpr const char* kSuccess = "Your account now uses zsh.";

// An account record that answers from a list: the first read is the remedy's look-up of the
// user, the following ones confirm the switch; the last answer repeats.
class ScriptedAccountRecord final : public AccountRecordReading {
public:
    // Needs at least one answer, since the last index is worked out as the size minus 1.
    explicit ScriptedAccountRecord(std::vector<std::optional<AccountRecord>> answers)
        : answers_(std::move(answers)) {}
    // The index is the count before this read. With {bash, zsh}, the reads give index 0, then 1,
    // then min(2, 1) = 1 again, so zsh repeats.
    std::optional<AccountRecord> currentAccount() const override {
        std::lock_guard lock(mutex_);
        const auto index = std::min(reads_++, answers_.size() - 1);
        return answers_[index];
    }
    std::size_t reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    const std::vector<std::optional<AccountRecord>> answers_;
    // Guards the counter, which a run may raise while the test reads it. Both are mutable because
    // looking up the account is a const operation.
    mutable std::mutex mutex_;
    mutable std::size_t reads_ = 0;
};

AccountRecord shell(const std::string& path) {
    return {"alex", path};
}

class LoginShellSwitchTest : public test::PrivilegedRemedyFixture {
protected:
    // The second passes on the manual clock, so even six reads cost no real waiting.
    LoginShellSwitchTest() { runner.shellRecordRereadInterval = 1.0; }

    // Call it before a run starts. The new record begins with no reads counted, so a test that
    // loops over cases gets a fresh count for each.
    void useAccount(std::vector<std::optional<AccountRecord>> answers) {
        account = std::make_shared<ScriptedAccountRecord>(std::move(answers));
        runner.account = account;
    }
    // Reads the remedy's stream to its end, letting each pause on the clock pass.
    std::vector<Event> switchShell() {
        auto stream = runner.run(SetupRemediation::switchLoginShellToZsh(), "ignored reason");
        // Taken after the run has started, but nothing is lost: the clock is moved by the loop
        // below and not by the run.
        started = clock->now();
        std::vector<Event> events;
        bool ended = false;
        // Measured in real time, so a run that gets stuck fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            // The clock moves on by one interval when no event has come within 2 ms and somebody
            // is sleeping on it. Events that are ready are thus read first.
            if (auto event = stream.nextFor(std::chrono::milliseconds(2), &ended))
                events.push_back(std::move(*event));
            else if (clock->sleepers() > 0)
                clock->advance(runner.shellRecordRereadInterval);
        }
        // An ASSERT would not compile here, since it returns without a value and this method has
        // to return the events.
        EXPECT_TRUE(ended) << "the stream did not end";
        return events;
    }
    // The pauses taken, in intervals of the clock.
    double waits() const {
        // If the clock moved 5 seconds at an interval of 1.0, this gives 5 pauses.
        return std::chrono::duration<double>(clock->now() - started).count() /
               runner.shellRecordRereadInterval;
    }

    std::shared_ptr<ScriptedAccountRecord> account;
    Clock::TimePoint started;
};

TEST_F(LoginShellSwitchTest, ConfirmsTheSwitchInTheAccountRecord) {
    const auto bash = shell("/bin/bash"), zsh = shell("/bin/zsh");
    struct Case {
        const char* name;
        std::vector<std::optional<AccountRecord>> confirmations;
        std::vector<Event> events;
        std::size_t reads; // of the record after chsh
    };
    // Where zsh does not appear, the last answer repeats until the sixth read, with 5 pauses
    // between them, and the run ends with 3 although chsh ended with 0. The path has to be exactly
    // /bin/zsh: another zsh or a trailing slash counts as not switched.
    const std::vector<Case> cases = {
        {"shown at once", {zsh}, {Event::output(kSuccess), Event::completed(0)}, 1},
        {"shown at the third read",
         {bash, bash, zsh},
         {Event::output(kSuccess), Event::completed(0)},
         3},
        {"unreadable, then shown",
         {std::nullopt, zsh},
         {Event::output(kSuccess), Event::completed(0)},
         2},
        {"never shown", {bash}, {Event::output(kFailure), Event::completed(3)}, 6},
        {"another zsh is not the one asked for",
         {shell("/usr/local/bin/zsh")},
         {Event::output(kFailure), Event::completed(3)},
         6},
        {"a trailing slash is not the one asked for",
         {shell("/bin/zsh/")},
         {Event::output(kFailure), Event::completed(3)},
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        process = std::make_shared<test::FakeProcessRunner>();
        runner.process = process;
        process->onStream(kChsh, {Line::exited(0)});
        auto answers = c.confirmations;
        // The look-up before chsh takes the first answer, so bash goes in front and the case's own
        // answers are left for the confirmation.
        answers.insert(answers.begin(), bash);
        useAccount(answers);
        EXPECT_EQ(switchShell(), c.events);
        // Less one for that look-up.
        EXPECT_EQ(account->reads() - 1, c.reads);
        EXPECT_DOUBLE_EQ(waits(), static_cast<double>(c.reads - 1)); // one pause between reads
        expectSessionCleanedUp();
    }
}

TEST_F(LoginShellSwitchTest, AFailedChshIsCanceledOrFailedByItsOutput) {
    struct Case {
        const char* name;
        std::vector<ProcessStreamEvent> sudo;
        std::vector<Event> events;
    };
    // The output decides between outcomes that share status 1: a missing password is a cancel,
    // rejected passwords end with completed(1) and no extra sentence, and other failures add
    // kFailure. With no exit status at all the result is -1.
    const std::vector<Case> cases = {
        {"no password given",
         {Line::line("sudo: a password is required"), Line::exited(1)},
         {Event::output("sudo: a password is required"), Event::canceled()}},
        {"a rejected password: the screen explains it",
         {Line::line("Sorry, try again."), Line::line("Sorry, try again."),
          Line::line("sudo: 3 incorrect password attempts"), Line::exited(1)},
         {Event::output("Sorry, try again."), Event::output("Sorry, try again."),
          Event::output("sudo: 3 incorrect password attempts"), Event::completed(1)}},
        {"not an administrator",
         {Line::line("alex is not in the sudoers file.  This incident will be reported."),
          Line::exited(1)},
         {Event::output("alex is not in the sudoers file.  This incident will be reported."),
          Event::output(kFailure), Event::completed(1)}},
        {"chsh refuses",
         {Line::line("chsh: no changes made"), Line::exited(2)},
         {Event::output("chsh: no changes made"), Event::output(kFailure), Event::completed(2)}},
        {"no exit status", {}, {Event::output(kFailure), Event::completed(-1)}},
        {"sudo cannot start",
         {Line::failedToStart("No such file or directory")},
         {Event::output(kFailure), Event::completed(-1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        process = std::make_shared<test::FakeProcessRunner>();
        runner.process = process;
        process->onStream(kChsh, c.sudo);
        useAccount({shell("/bin/bash")});
        EXPECT_EQ(switchShell(), c.events);
        EXPECT_EQ(account->reads(), 1u); // nothing to confirm
        expectSessionCleanedUp();
    }
}

TEST_F(LoginShellSwitchTest, AnAccountWithoutANameOrShellAsksForNoPassword) {
    // chsh needs the name, and a record without a shell cannot be relied on either, so the remedy
    // stops before it starts sudo.
    for (const auto& record : std::vector<std::optional<AccountRecord>>{
             std::nullopt, AccountRecord{"", "/bin/bash"}, AccountRecord{"alex", ""}}) {
        useAccount({record});
        EXPECT_EQ(switchShell(),
                  (std::vector<Event>{Event::output(kFailure), Event::completed(-1)}));
        EXPECT_TRUE(process->calls().empty());
    }
}

TEST_F(LoginShellSwitchTest, TheUserNameReachesChshAsOneArgument) {
    const std::string name = "jo o'brien $(touch x);";
    process->onStream("/usr/bin/sudo -A /usr/bin/chsh -s /bin/zsh " + name, {Line::exited(0)});
    useAccount({AccountRecord{name, "/bin/bash"}, AccountRecord{name, "/bin/zsh"}});
    EXPECT_EQ(switchShell(), (std::vector<Event>{Event::output(kSuccess), Event::completed(0)}));
    const auto calls = callsOf("/usr/bin/sudo");
    ASSERT_EQ(calls.size(), 1u);
    // The joined command line looks the same whether the name is one argument or several, so the
    // argument list is compared. The spaces, the quote and the `$(` must arrive in a single
    // element.
    EXPECT_EQ(calls[0].arguments,
              (std::vector<std::string>{"-A", "/usr/bin/chsh", "-s", "/bin/zsh", name}));
}

TEST_F(LoginShellSwitchTest, AReaderLeavingDuringAPauseEndsItAfterOneMoreRead) {
    process->onStream(kChsh, {Line::exited(0)});
    useAccount({shell("/bin/bash")});
    auto stream = runner.run(SetupRemediation::switchLoginShellToZsh(), "");
    ASSERT_TRUE(clock->waitForSleeperDueIn(1.0));
    // Asked for while the run is paused and its session still exists; after the cancel the folder
    // goes away.
    const auto folder = sessionFolder();
    stream.cancel();
    // Nothing signals the end once the reader has left, so the test polls for the folder's
    // removal, for at most 10 real seconds. The manual clock is not moved, so it is the cancel
    // that ends the pause.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists(folder) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(std::filesystem::exists(folder)); // the run ended
    EXPECT_EQ(account->reads(), 3u);               // the look-up, the first read, one more
    EXPECT_EQ(clock->sleepers(), 0);
}

TEST_F(LoginShellSwitchTest, APauseThatCouldNotEndIsOneSecond) {
    // NaN makes every ordered comparison false, so a test such as "less than or equal to zero"
    // would let it through; it needs a case of its own.
    for (double interval : {-1.0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(interval);
        runner.shellRecordRereadInterval = interval;
        process->onStream(kChsh, {Line::exited(0)});
        useAccount({shell("/bin/bash")});
        auto stream = runner.run(SetupRemediation::switchLoginShellToZsh(), "");
        EXPECT_TRUE(clock->waitForSleeperDueIn(1.0));
        // The record goes on showing bash and the clock stands still, so without the cancel the
        // run would stay in its pause.
        stream.cancel();
    }
}

} // namespace QRVN_UNITY_ID
} // namespace qrvn
