#pragma once
// What the Homebrew runner's files share to run `brew`: the capped text of a command's output,
// one run of an install's command, and one quick run of a query, read to its end within a time
// limit.

#include "homebrew/BrewRunner.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qrvn::brew {

// Lines, each followed by "\n", of which only the last `limit` bytes or so are kept: a failing
// `brew` says why at the end. The cut falls at the start of a line when one is in reach.
class CappedLines {
public:
    explicit CappedLines(std::size_t limit) : limit_(limit) {}
    void append(std::string_view line);
    std::string take() &&;

private:
    std::size_t limit_;
    std::string text_;
};

// Runs `brew` with the arguments and the whole environment, attached to `step` (a step
// cancelled already starts nothing: status -1, empty texts), and sends each line as `output`.
// A `brew` that cannot start sends "Homebrew couldn't start: " and the reason; status -1,
// empty texts. No time limit of its own: cancelling the step stops it.
BrewCommandResult runInstallCommand(const BrewRunner& runner,
                                    const std::vector<std::string>& arguments,
                                    const Environment& environment, CancellableProcess& step,
                                    const BrewRunner::Continuation& events);

struct QueryRun {
    std::int32_t status = -1; // of the `exited` event; -1 when none came
    bool ended = false;       // false: `brew` could not start, or was stopped
};

// Runs `brew` (the runner's `brewPath`) with the arguments and the whole environment, standard
// output and error on one stream, and hands each line to `onLine`. No step is attached; a stop
// request, or `BrewRunner::queryTimeLimit` on the runner's clock, stops the program with its
// tree.
QueryRun runQuery(const BrewRunner& runner, const std::vector<std::string>& arguments,
                  const Environment& environment,
                  const std::function<void(const std::string&)>& onLine, std::stop_token stop);

} // namespace qrvn::brew
