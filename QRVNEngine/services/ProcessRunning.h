#pragma once
// Running programs: to completion with captured output, or as a live stream of lines.

#include "support/Clock.h"
#include "support/EventStream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace qrvn {

class LiveProcessCancellation;

using Environment = std::map<std::string, std::string>;

struct ProcessResult {
    int32_t exitCode = 0;
    // The design's `stdout` and `stderr`, which are macros in a Mac's C library.
    std::string standardOutput;
    std::string standardError;
    bool operator==(const ProcessResult&) const = default;
};

struct ProcessStreamEvent {
    struct Line {
        std::string text;
        bool operator==(const Line&) const = default;
    };
    struct Exited {
        int32_t code = 0;
        bool operator==(const Exited&) const = default;
    };
    struct FailedToStart {
        std::string message;
        bool operator==(const FailedToStart&) const = default;
    };

    std::variant<Line, Exited, FailedToStart> value;

    static ProcessStreamEvent line(std::string text) { return {Line{std::move(text)}}; }
    static ProcessStreamEvent exited(int32_t code) { return {Exited{code}}; }
    static ProcessStreamEvent failedToStart(std::string message) {
        return {FailedToStart{std::move(message)}};
    }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const ProcessStreamEvent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ProcessStreamEvent& event);

class ProcessRunning {
public:
    virtual ~ProcessRunning() = default;

    // Runs the program to its end. `environment`, when given, is the child's whole
    // environment. Throws PlatformError when the program cannot be started.
    virtual ProcessResult run(const std::string& executable,
                              const std::vector<std::string>& arguments,
                              const std::optional<Environment>& environment = std::nullopt) = 0;

    // Like `run`, but when the time limit passes first the program and the programs it started
    // are stopped, and the result is nothing. Throws PlatformError when it cannot be started.
    virtual std::optional<ProcessResult>
    runWithTimeLimit(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::optional<Environment>& environment, Seconds timeLimit) {
        (void)timeLimit;
        return run(executable, arguments, environment);
    }

    // Like `run`, with the program attached to `cancellation` as soon as it has started, so
    // that a cancel (before or during the run) stops it and the programs it started; the result
    // is then what the program gave until it ended. Throws PlatformError when it cannot be
    // started.
    virtual ProcessResult runCancellable(const std::string& executable,
                                         const std::vector<std::string>& arguments,
                                         const std::optional<Environment>& environment,
                                         std::shared_ptr<LiveProcessCancellation> cancellation) {
        (void)cancellation;
        return run(executable, arguments, environment);
    }

    // Starts the program and streams its merged output line by line. Never throws: a launch
    // failure arrives as `failedToStart`. The program is registered with `cancellation`.
    virtual EventStream<ProcessStreamEvent>
    streamLines(const std::string& executable, const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                std::shared_ptr<LiveProcessCancellation> cancellation) = 0;
};

// The application's own environment, as a map (for callers that add variables to it).
Environment currentEnvironment();

} // namespace qrvn
