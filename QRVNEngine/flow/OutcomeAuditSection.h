#pragma once
// One section of the outcome screen's audit of what the Mac now has: a heading and its rows.
// The audit itself (SetupFlowModel::collectOutcomeAudit) asks a fresh login shell what runs;
// this header holds its building blocks: the check of one command, the Git row, the row of a
// chosen language that is missing, and the runtimes looked for through mise.

#include "probing/QRVNLanguage.h"
#include "services/ProcessRunning.h"
#include "support/Clock.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn {

// A check that has not ended after this long is stopped with its shell's whole tree and counts
// as not passed, so that a wedged start-up file cannot hold the outcome screen.
inline constexpr Seconds kOutcomeCheckTimeLimit{30.0};
// The output kept of one check: whole lines up to this many bytes.
inline constexpr std::size_t kOutcomeCheckOutputLimit = std::size_t{64} << 10;

// The time limit of each check and the clock it is measured on.
struct OutcomeCheckLimit {
    Seconds timeLimit = kOutcomeCheckTimeLimit;
    std::shared_ptr<Clock> clock = Clock::system();
};

struct OutcomeAuditSection {
    std::string title;
    std::vector<std::string> items; // in order
    bool operator==(const OutcomeAuditSection&) const = default;

    using CheckLimit = OutcomeCheckLimit;

    struct CheckResult {
        bool ok = false;    // exit status 0 and some output
        std::string output; // after the marker line, trimmed
        bool operator==(const CheckResult&) const = default;
    };

    // A runtime looked for through mise, with its two rows.
    struct MiseTool {
        std::string tool;
        std::string runsLine;
        std::string failsLine;
    };
    // "node", then "ruby".
    static const std::vector<MiseTool>& miseTools();

    // Runs the command in a fresh login zsh behind the output marker. Never fails: a shell that
    // cannot start, or that runs past the limit (stopped with its descendants), does not pass.
    static CheckResult runCheck(const std::string& command, ProcessRunning& process,
                                const CheckLimit& limit = {});

    // "Git installed (version <v>)" when the first line is "git version <v> …" and <v> starts
    // with a number; else "Git installed".
    static std::string gitLine(std::string_view output);

    // "<Name> isn't installed: …": the password box wasn't answered when one of the language's
    // remedies is among `passwordNotEnteredIDs`, else the step didn't finish.
    static std::string missingLanguageLine(QRVNLanguage language,
                                           const std::set<std::string>& passwordNotEnteredIDs);
};

// The title and the rows, quoted ("title": "row", "row").
std::ostream& operator<<(std::ostream& os, const OutcomeAuditSection& section);

} // namespace qrvn
