#pragma once
// Real programs in place of the ones the engine asks for, for tests of what happens to a real
// process tree: each mapped executable path runs a bash script instead, as
// `/bin/bash -c <script> <executable> <arguments…>` (so "$@" holds the engine's arguments),
// through a LiveProcessRunner with the engine's environment and cancellation. Unmapped
// executables run as asked.

#include "services/LiveProcessRunner.h"

#include <map>
#include <mutex>

namespace qrvn::test {

class ScriptedProgramsRunner final : public ProcessRunning {
public:
    void on(const std::string& executable, std::string script);

    ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::optional<Environment>& environment = std::nullopt) override;
    ProcessResult runCancellable(const std::string& executable,
                                 const std::vector<std::string>& arguments,
                                 const std::optional<Environment>& environment,
                                 std::shared_ptr<LiveProcessCancellation> cancellation) override;
    EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) override;

private:
    // The program and arguments that actually run.
    std::pair<std::string, std::vector<std::string>>
    resolve(const std::string& executable, const std::vector<std::string>& arguments) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> scripts_;
    LiveProcessRunner live_;
};

} // namespace qrvn::test
