/*
 * Swaps the program just before launch: the three ways of running pass through `resolve`, then
 * hand the result to the live runner with the caller's environment and any cancellation. The mutex
 * covers only the script map, so a long process doesn't block `on` or another run, and a script
 * replaced later affects only the launches that follow.
 */
#include "fakes/ScriptedProgramsRunner.h"

namespace qrvn::test {

void ScriptedProgramsRunner::on(const std::string& executable, std::string script) {
    std::lock_guard lock(mutex_);
    scripts_[executable] = std::move(script);
}

std::pair<std::string, std::vector<std::string>>
ScriptedProgramsRunner::resolve(const std::string& executable,
                                const std::vector<std::string>& arguments) const {
    std::lock_guard lock(mutex_);
    const auto it = scripts_.find(executable);
    // The match is on the exact string, so a bare name doesn't find a script registered under a
    // full path.
    if (it == scripts_.end())
        return {executable, arguments};
    // Bash takes the word after the script as $0 and the rest as $1 onward. For `/opt/x` with
    // arguments a and b, $1 is a; without the executable in between, a would become $0 and be
    // missing from "$@".
    std::vector<std::string> bashArguments = {"-c", it->second, executable};
    bashArguments.insert(bashArguments.end(), arguments.begin(), arguments.end());
    return {"/bin/bash", std::move(bashArguments)};
}

ProcessResult ScriptedProgramsRunner::run(const std::string& executable,
                                          const std::vector<std::string>& arguments,
                                          const std::optional<Environment>& environment) {
    const auto [program, programArguments] = resolve(executable, arguments);
    return live_.run(program, programArguments, environment);
}

ProcessResult
ScriptedProgramsRunner::runCancellable(const std::string& executable,
                                       const std::vector<std::string>& arguments,
                                       const std::optional<Environment>& environment,
                                       std::shared_ptr<LiveProcessCancellation> cancellation) {
    const auto [program, programArguments] = resolve(executable, arguments);
    return live_.runCancellable(program, programArguments, environment, std::move(cancellation));
}

EventStream<ProcessStreamEvent>
ScriptedProgramsRunner::streamLines(const std::string& executable,
                                    const std::vector<std::string>& arguments,
                                    const std::optional<Environment>& environment,
                                    std::shared_ptr<LiveProcessCancellation> cancellation) {
    const auto [program, programArguments] = resolve(executable, arguments);
    return live_.streamLines(program, programArguments, environment, std::move(cancellation));
}

} // namespace qrvn::test
