#pragma once
// Plays the step progress panel and the catalogue list for tests, as the screens do: the list's
// "Install selected" reports the ticked rows and sets the model's pending install; the panel
// takes the pending install, runs each remedy through a `SetupRemediationRunner` built from the
// run's services (reading its event stream to its end, at most `remedyLimit` each), reports
// each ending to telemetry, clears the pending install and hands the outcome to the model's
// `installFinished`. The model's own continuations run on its dispatcher: the test pumps it.
// Nothing here sleeps; the only waits are the bounded reads of the streams.
//
// Simpler than the panel: the failure detail carries the tail of the output and, after a
// direct download, the installer's reason; no keep-alive, escalation or pasteboard.

#include "flow/SetupFlowModel.h"
#include "runner/SetupRemediationRunner.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrvn::test {

class ProgressViewDriver {
public:
    using Outcome = SetupActionProgressView::Outcome;
    using FailureDetail = SetupActionProgressView::FailureDetail;

    // How one remedy of the panel ended.
    struct Ending {
        enum class Kind { succeeded, failed, canceled };
        std::string remediationID;
        Kind kind = Kind::failed;
        std::int32_t exitCode = -1;
        std::vector<std::string> lines;    // its output lines
        std::optional<std::string> reason; // the failure's reason code
    };
    // What the panel handed to the model.
    struct Finished {
        SetupFlowModel::PendingInstall install;
        Outcome outcome = Outcome::success;
        std::optional<FailureDetail> detail;
        std::vector<Ending> endings;
    };

    ProgressViewDriver(std::shared_ptr<SetupFlowModel> model, AppServices services,
                       std::optional<SystemProfile> fallbackProfile = std::nullopt);

    // Each remedy's stream is read at most this long (then the reader walks away, which stops it).
    std::chrono::steady_clock::duration remedyLimit = std::chrono::seconds(120);
    // Changes the runner after it was built from the services (tests put fakes in).
    std::function<void(SetupRemediationRunner&)> adjustRunner;

    // The runner the panel builds: Homebrew at its first executable place, the services, and
    // the account's administrator flag from the model's profile (true without one).
    SetupRemediationRunner makeRunner() const;

    // The catalogue list's "Install selected" on stage `domainID` with `ticked` remedy ids: the
    // offered ones, in row order, are reported as the category choice and become the pending
    // install (continuing past failures). False when none of the ticks is offered.
    bool installSelectedRows(const std::string& domainID, const std::vector<std::string>& ticked);

    // Runs the pending install and hands its outcome to the model; none when nothing is pending.
    std::optional<Finished> finishPendingInstall();

    // The outcome screen's headline for the model's verification result.
    std::string outcomeHeadline() const;

private:
    std::shared_ptr<SetupFlowModel> model_;
    AppServices services_;
    std::optional<SystemProfile> fallbackProfile_;

    Ending runRemedy(const SetupRemediationRunner& runner, const SetupRemediation& remedy,
                     std::optional<FailureDetail>& lastFailure) const;
};

} // namespace qrvn::test
