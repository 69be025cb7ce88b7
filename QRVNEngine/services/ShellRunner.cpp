/*
 * Runs commands in a login shell, or a program directly, under a time limit, and turns a standard
 * exception from the run into an absent result. For ShellRunner::run the shell echoes a marker
 * line before the command, and the output is then cut after that line, which drops what start-up
 * files printed.
 */
#include "services/ShellRunner.h"

#include <exception>

namespace qrvn {

std::string textAfterMarker(std::string_view output) {
    const auto marker = output.find(kOutputMarker);
    if (marker == std::string_view::npos)
        return std::string(output);
    // The rest of the marker's own line is skipped up to its break. CR LF counts as one break:
    // after "hi\n__QRVN_CMD_OUTPUT__\r\nok" the result is "ok", without a stray line feed in
    // front.
    for (std::size_t i = marker + kOutputMarker.size(); i < output.size(); ++i) {
        const auto c = static_cast<unsigned char>(output[i]);
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\v' || c == '\f')
            breakLength = 1;
        else if (c == '\r')
            breakLength = (i + 1 < output.size() && output[i + 1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && i + 1 < output.size() &&
                 static_cast<unsigned char>(output[i + 1]) == 0x85)
            breakLength = 2; // U+0085
        else if (c == 0xE2 && i + 2 < output.size() &&
                 static_cast<unsigned char>(output[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(output[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(output[i + 2]) == 0xA9))
            breakLength = 3; // U+2028, U+2029
        if (breakLength)
            return std::string(output.substr(i + breakLength));
    }
    return {};
}

std::optional<ProcessResult> runInLoginShell(ProcessRunning& process, std::string_view command) {
    try {
        // The shell takes the command as one argument after -c, so it goes in whole and the shell
        // does the splitting.
        return process.runWithTimeLimit("/bin/zsh", {"-lc", std::string(command)}, std::nullopt,
                                        kLoginShellTimeLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ShellRunner::Output ShellRunner::run(const std::string& command) const {
    // The command comes last on the line, so the exit code is its own and not that of echo.
    const auto result = runInLoginShell(*process, std::string(kOutputMarkerPrefix) + command)
                            .value_or(ProcessResult{-1, "", ""});
    return Output{textAfterMarker(result.standardOutput), result.exitCode};
}

std::optional<ProcessResult> runProbeProgram(ProcessRunning& process, const std::string& executable,
                                             const std::vector<std::string>& arguments) {
    try {
        return process.runWithTimeLimit(executable, arguments, std::nullopt,
                                        kProbeProgramTimeLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace qrvn
