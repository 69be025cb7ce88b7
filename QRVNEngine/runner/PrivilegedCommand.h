#pragma once
// One command of a remedy run as root: "/usr/bin/sudo -A <command>" under a password session of
// `PrivilegedExecutor`, its merged output relayed line by line as `output` events, attached to
// the step's `CancellableProcess` before it starts, so that a cancel that came first stops it at
// once and a later one stops it and its tree (interrupt, then terminate after 5.0 s).
//
// The session is cleaned up (its folder and the dialog marker removed) when the
// `PrivilegedSession` that holds it ends, whatever the remedy's ending.

#include "runner/SetupRemediationRunner.h"
#include "services/PrivilegedExecutor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// A prepared password session, cleaned up once when it ends.
class PrivilegedSession {
public:
    explicit PrivilegedSession(PrivilegedExecutor::PrivilegedSetup setup)
        : setup_(std::move(setup)) {}
    ~PrivilegedSession() {
        if (setup_.cleanup)
            setup_.cleanup();
    }
    PrivilegedSession(const PrivilegedSession&) = delete;
    PrivilegedSession& operator=(const PrivilegedSession&) = delete;

    // The application's environment with the session's values laid over it, key by key.
    Environment environment() const;

private:
    PrivilegedExecutor::PrivilegedSetup setup_;
};

// The lower-cased output kept of a privileged command: its first and its last
// `privilegedOutputPartLimit` bytes at most, so that sudo's opening lines and the command's
// closing lines both stay readable whatever the command prints.
inline constexpr std::size_t privilegedOutputPartLimit = 64 * 1024;

struct PrivilegedCommandRun {
    std::int32_t exitStatus = -1; // of `exited`; -1 when none came
    // Each line lower-cased and followed by "\n", bounded as said above.
    std::string lowercasedOutput;
    std::optional<std::string> startFailure; // the launch message when sudo could not start
};

// Runs "/usr/bin/sudo" with "-A" and `command` in `environment`, sending each line unchanged as
// `output` (also after the reader left: the step's cancel stops the program). Never throws.
PrivilegedCommandRun runPrivilegedCommand(ProcessRunning& process,
                                          const std::vector<std::string>& command,
                                          const Environment& environment, CancellableProcess& step,
                                          const SetupRemediationRunner::Continuation& out);

// How long the read-back of the selected developer folder ("xcode-select -p", user rights) may
// take after a privileged change.
inline constexpr double developerFolderReadLimit = 10.0;

// The selected developer folder as "/usr/bin/xcode-select -p" prints it, trimmed of white space
// and line ends; nothing when the program cannot start or passes its time limit.
std::optional<std::string> readSelectedDeveloperFolder(ProcessRunning& process);

} // namespace qrvn
